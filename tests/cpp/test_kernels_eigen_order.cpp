// Eigenvalue ordering: the index heap sort (its tie behaviour on worked
// examples, descending order and a permutation on any keys) and the
// refinement into forward and backward pairs, alone and in the sequence the
// four-by-four solver runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "calvera.h"

namespace {

// Fed to both routines: sort_ must still return a permutation with NaN keys, and sort2_ must treat
// a NaN imaginary part as not vanishing.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string show(const std::vector<int32_t> &v) {
    std::string s = "(";
    for (size_t k = 0; k < v.size(); ++k) s += (k ? ", " : "") + std::to_string(v[k]);
    return s + ")";
}

// Returns 1-based indices, so order[0] names the largest key and keys[order[0] - 1] is its value.
// The -9 fill is no valid index, so an entry that sort_ leaves unwritten fails the comparisons.
std::vector<int32_t> sorted(const std::vector<double> &keys) {
    const int32_t n = static_cast<int32_t>(keys.size());
    std::vector<int32_t> order(keys.size(), -9);
    sort_(keys.data(), &n, order.data());
    return order;
}

struct SortCase {
    std::vector<double> keys;
    std::vector<int32_t> order;
};

// The sort is not stable: keys (1, 1) give (2, 1), while (2, 1, 2, 1) give (1, 3, 4, 2). Exact tie
// orders are pinned because sort2_ can pass them on: in the solver sequence's "one lossless pair",
// indices 1 and 2 tie at zero and the expected result needs 1 first.
TEST(Sort, HeapSortTiesComeOutAsTheAlgorithmFixes) {
    const SortCase cases[] = {
        {{3, 1, 2, 5}, {4, 1, 3, 2}},
        {{1, 1, 1, 1}, {2, 3, 4, 1}},
        {{2, 1, 2, 1}, {1, 3, 4, 2}},
        {{1, 2}, {2, 1}},
        {{2, 1}, {1, 2}},
        {{1, 1}, {2, 1}},
        {{7}, {1}},
    };
    for (const SortCase &c : cases)
        EXPECT_EQ(sorted(c.keys), c.order)
            << "keys of size " << c.keys.size() << ": got " << show(sorted(c.keys));
}

// Null arrays make any access crash, so returning at all is the pass condition; the smallest
// int32_t also covers a count whose decrement would overflow.
TEST(Sort, NonPositiveCountDereferencesNothing) {
    for (int32_t n : {0, -1, std::numeric_limits<int32_t>::min()}) sort_(nullptr, &n, nullptr);
}

TEST(Sort, AnyKeysGiveADescendingPermutation) {
    // The fixed seed repeats the same keys on every run, so a failure can be reproduced.
    std::mt19937_64 rng(2024);
    std::uniform_int_distribution<int> few(0, 2);
    std::uniform_real_distribution<double> u(-1e3, 1e3);
    for (int32_t n = 2; n <= 40; ++n)
        for (int trial = 0; trial < 5; ++trial) {
            std::vector<double> keys(n);
            // Half the trials with many ties, half with distinct values.
            for (double &k : keys) k = (trial % 2) ? few(rng) : u(rng);
            const std::vector<int32_t> order = sorted(keys);
            std::vector<int32_t> seen = order;
            std::sort(seen.begin(), seen.end());
            // Fatal on purpose: the next loop uses these entries as subscripts into keys, and one
            // outside 1..n would read out of bounds.
            for (int32_t k = 0; k < n; ++k) ASSERT_EQ(seen[k], k + 1) << show(order);
            for (int32_t k = 1; k < n; ++k)
                EXPECT_GE(keys[order[k - 1] - 1], keys[order[k] - 1]) << "n=" << n << show(order);
        }
}

// NaN compares false with everything, so no descending order can be demanded here; what remains is
// that each index from 1 to n appears exactly once.
TEST(Sort, NanKeysStillGiveAPermutation) {
    const std::vector<std::vector<double>> key_sets = {
        {kNaN, 1, 2, 3}, {1, kNaN, kNaN, 0}, {kNaN, kNaN, kNaN, kNaN}, {3, 2, 1, kNaN, 5, kNaN, 0}};
    for (const auto &keys : key_sets) {
        std::vector<int32_t> order = sorted(keys);
        std::sort(order.begin(), order.end());
        for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(order[k], static_cast<int32_t>(k + 1));
    }
}

// ---------------------------------------------------------------------------
// sort2_

struct RefineCase {
    const char *what;
    double re[4], im[4];
    std::vector<int32_t> order_in, order_out;
};

// Positions 1, 2 and 3, 4 form the two pairs. Each pair first puts its larger |im| in front. If
// the imaginary parts at positions 1 and 2 both vanish, the order is rebuilt from the real parts,
// descending with the last two exchanged: re (1, 4, 2, 3) sorts to (2, 4, 3, 1) and becomes (2, 4,
// 1, 3). If neither vanishes, positions 2 and 4 are exchanged when re is larger at 4.
TEST(Sort2, RefinesAGivenOrder) {
    const RefineCase cases[] = {
        {"equal magnitudes keep their place in both pairs",
         {0, 0, 0, 0},
         {0.5, -0.5, 0.1, -0.1},
         {1, 2, 3, 4},
         {1, 2, 3, 4}},
        {"larger magnitude moves to the front of each pair",
         {0, 0, 0, 0},
         {0.1, -0.5, 0.1, -0.2},
         {1, 2, 3, 4},
         {2, 1, 4, 3}},
        {"lossy leading pair: larger real part of 2 and 4 to position 2",
         {0, 1, 0, 2},
         {0.5, 0.4, 0.3, 0.2},
         {1, 2, 3, 4},
         {1, 4, 3, 2}},
        {"NaN at position 2 counts as not vanishing",
         {1, 2, 3, 4},
         {kNaN, 0.5, 0.2, 0.1},
         {2, 1, 3, 4},
         {2, 4, 3, 1}},
        // (step 4 would exchange 2 and 4 here, since re(4) > re(2))
        {"only position 2 vanishing leaves step 2's order",
         {1, 2, 3, 4},
         {0.5, 0, 0.2, 0.1},
         {2, 1, 3, 4},
         {1, 2, 3, 4}},
        {"both vanishing discard the incoming order",
         {1, 4, 2, 3},
         {0, 0, 0, 0},
         {4, 3, 2, 1},
         {2, 4, 1, 3}},
        {"not a permutation of 1..4: left alone",
         {1, 2, 3, 4},
         {0, 0, 0, 0},
         {1, 2, 5, 4},
         {1, 2, 5, 4}},
        {"entry zero: left alone", {1, 2, 3, 4}, {0, 0, 0, 0}, {0, 2, 3, 4}, {0, 2, 3, 4}},
    };
    for (const RefineCase &c : cases) {
        std::vector<int32_t> order = c.order_in;
        sort2_(c.re, c.im, nullptr, order.data());  // the count is not read
        EXPECT_EQ(order, c.order_out) << c.what << ": got " << show(order);
    }
}

struct SequenceCase {
    const char *what;
    double re[4], im[4];
    std::vector<int32_t> order;
};

// What the four-by-four solver does for each inner medium.
std::vector<int32_t> solver_sequence(const SequenceCase &c) {
    const int32_t n = 4;
    std::vector<int32_t> order(4, -1);
    // sort_ has to run first, since sort2_ refines the order it finds in place. For "lossy pairs"
    // the descending imaginary parts give (1, 2, 3, 4), the second pair turns to (4, 3) as |-0.5|
    // > |-0.2|, and re 3 > 2 exchanges positions 2 and 4, ending at (1, 3, 4, 2).
    sort_(c.im, &n, order.data());
    sort2_(c.re, c.im, &n, order.data());
    return order;
}

TEST(Sort2, SolverSequenceOnEigenvalueSets) {
    const SequenceCase cases[] = {
        {"lossy pairs", {1, 2, 3, 4}, {0.5, 0.2, -0.2, -0.5}, {1, 3, 4, 2}},
        {"all real", {-1, 2, 1, -2}, {0, 0, 0, 0}, {2, 3, 4, 1}},
        {"one lossless pair", {1, -1, 0.5, -0.5}, {0, 0, 0.3, -0.3}, {3, 1, 4, 2}},
        {"imaginary parts below 1e-30", {1.5, -1.5, 2, -2}, {1e-31, -1e-31, 0, 0}, {3, 1, 4, 2}},
        // 1e-30 itself does not vanish: step 4 exchanges positions 2 and 4
        // (a threshold of <= would sort by real part to (4, 3, 1, 2)).
        {"imaginary parts exactly 1e-30", {1, 2, 3, 4}, {1e-30, 1e-30, 0, 0}, {1, 4, 3, 2}},
    };
    for (const SequenceCase &c : cases)
        EXPECT_EQ(solver_sequence(c), c.order) << c.what << ": got " << show(solver_sequence(c));
}

}  // namespace
