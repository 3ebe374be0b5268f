// Fuzz target: the eigenvalue ordering kernels sort_ and sort2_.
//
// Byte 0 chooses the routine.
//   sort_: a count n (hostile counts included) and n keys; keys and order
//     hold exactly n elements. Properties: keys unchanged; n <= 0 leaves
//     order untouched; otherwise order is a permutation of 1..n, and when
//     no key is NaN the keys it lists never increase.
//   sort2_: four real and four imaginary parts and an incoming order of
//     four entries in -1..6 (often a permutation, sometimes not); the count
//     argument is not read (it is passed as a null pointer). Properties:
//     re and im unchanged; an order that is not a permutation of 1..4 is
//     left untouched when an entry lies outside 1..4 (it would index
//     outside the four values), and repeated indices stay within 1..4;
//     a permutation stays a permutation; positions 1 and 3 hold the
//     leaders (larger |Im|) of the incoming pairs unless the leading pair
//     is lossless (both |Im| < 1e-30), in which case the real parts,
//     descending with the last two exchanged, decide; position 2 takes the
//     larger real part of positions 2 and 4 exactly when its mode is lossy.
#include <cmath>
#include <cstdint>

#include "fuzz_support.h"

using namespace calvera_fuzz;

namespace {

bool is_permutation(const int32_t *order, int32_t n) {
    std::vector<bool> seen(static_cast<size_t>(n), false);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t v = order[k];
        if (v < 1 || v > n || seen[static_cast<size_t>(v - 1)]) return false;
        seen[static_cast<size_t>(v - 1)] = true;
    }
    return true;
}

void check_sort(FuzzInput &in) {
    const int32_t n = in.count(-1, 12, 64);
    Exact<double> keys(n);
    for (size_t k = 0; k < keys.size(); ++k) keys[k] = in.value();
    Exact<int32_t> order(n);
    fill_sentinel(order.data(), order.size());
    const Snapshot<double> k0(keys.data(), keys.size());
    sort_(keys.data(), &n, order.data());
    FUZZ_REQUIRE(k0.unchanged());
    if (n <= 0) return;  // nothing allocated, nothing to be written
    FUZZ_REQUIRE(is_permutation(order.data(), n));
    bool any_nan = false;
    for (size_t k = 0; k < keys.size(); ++k) any_nan = any_nan || std::isnan(keys[k]);
    if (any_nan) return;
    for (int32_t k = 1; k < n; ++k) FUZZ_REQUIRE(keys[order[k - 1] - 1] >= keys[order[k] - 1]);
}

void check_sort2(FuzzInput &in) {
    Exact<double> re(4), im(4);
    for (int k = 0; k < 4; ++k) {
        re[k] = in.value();
        im[k] = in.value();
    }
    Exact<int32_t> order(4);
    const uint8_t shape = in.byte();
    if (shape & 1) {
        // A permutation: the 24 orders by index.
        int32_t pool[4] = {1, 2, 3, 4};
        int r = in.byte() % 24;
        for (int k = 0; k < 4; ++k) {
            const int pick = r % (4 - k);
            r /= (4 - k);
            order[k] = pool[pick];
            for (int m = pick; m < 3 - k; ++m) pool[m] = pool[m + 1];
        }
    } else {
        for (int k = 0; k < 4; ++k) order[k] = static_cast<int32_t>(in.byte() % 8) - 1;
    }
    const int32_t before[4] = {order[0], order[1], order[2], order[3]};
    const Snapshot<double> re0(re.data(), 4), im0(im.data(), 4);
    sort2_(re.data(), im.data(), nullptr, order.data());
    FUZZ_REQUIRE(re0.unchanged() && im0.unchanged());
    bool in_range = true;
    for (int k = 0; k < 4; ++k) in_range = in_range && before[k] >= 1 && before[k] <= 4;
    if (!in_range) {
        for (int k = 0; k < 4; ++k) FUZZ_REQUIRE(order[k] == before[k]);
        return;
    }
    if (!is_permutation(before, 4)) {
        // Repeated indices are safe to use; they stay indices.
        for (int k = 0; k < 4; ++k) FUZZ_REQUIRE(order[k] >= 1 && order[k] <= 4);
        return;
    }
    FUZZ_REQUIRE(is_permutation(order.data(), 4));

    auto mag = [&](int32_t index) { return std::fabs(im[index - 1]); };
    auto real = [&](int32_t index) { return re[index - 1]; };
    // Steps 1 and 2: within each incoming pair the larger |Im| leads (ties
    // and NaN keep the incoming order).
    const int32_t lead12 = mag(before[1]) > mag(before[0]) ? before[1] : before[0];
    const int32_t rest12 = lead12 == before[0] ? before[1] : before[0];
    const int32_t lead34 = mag(before[3]) > mag(before[2]) ? before[3] : before[2];
    const int32_t rest34 = lead34 == before[2] ? before[3] : before[2];
    if (mag(lead12) < 1e-30 && mag(rest12) < 1e-30) {
        // Lossless leading pair: the order is rebuilt by descending real
        // part and the backward pair exchanged.
        const double r1 = real(order[0]), r2 = real(order[1]), r3 = real(order[2]),
                     r4 = real(order[3]);
        if (!std::isnan(r1) && !std::isnan(r2) && !std::isnan(r3) && !std::isnan(r4))
            FUZZ_REQUIRE(r1 >= r2 && r2 >= r4 && r4 >= r3);
        return;
    }
    // Otherwise positions 1 and 3 keep the pair leaders; positions 2 and 4
    // hold the two others, exchanged only to bring the larger real part
    // forward when the second mode is lossy (or its |Im| is NaN).
    FUZZ_REQUIRE(order[0] == lead12 && order[2] == lead34);
    FUZZ_REQUIRE((order[1] == rest12 && order[3] == rest34) ||
                 (order[1] == rest34 && order[3] == rest12));
    if (!(mag(rest12) < 1e-30)) {
        FUZZ_REQUIRE(!(real(order[3]) > real(order[1])));
    } else {
        FUZZ_REQUIRE(order[1] == rest12 && order[3] == rest34);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    if (in.byte() & 1)
        check_sort2(in);
    else
        check_sort(in);
    return 0;
}
