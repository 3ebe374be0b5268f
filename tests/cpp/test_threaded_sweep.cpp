// The threaded-sweep skeleton of common/threaded_sweep.h (per-worker state,
// fewer workers when fewer states fit, the status fill when none does, the
// worst status) and the legacy families' translations of the status
// vocabulary (common/status.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "common/status.h"
#include "common/threaded_sweep.h"

namespace {

// A worker's state: which state it is, and the items it computed.
struct Counter {
    explicit Counter(int id) : id(id) {}
    int id;
    std::vector<int64_t> items;
};

struct SweepRecord {
    int made = 0;               // states asked for
    std::set<int> states_used;  // states that ran a block
    std::vector<int> hits;      // how often each item ran
    bool ran_before_made = false;
};

// Runs a sweep of `count` items whose make() fails from the `fail_from`-th
// state on (by throwing std::bad_alloc, or by returning null).
bool run_counting(SweepRecord &r, int64_t count, int32_t threads, int fail_from, bool null_failure,
                  bool in_order = false) {
    r.hits.assign(static_cast<size_t>(count), 0);
    std::mutex mutex;
    int running = 0;
    auto make = [&]() -> Counter * {
        if (running > 0) r.ran_before_made = true;
        const int id = r.made++;
        if (id >= fail_from) {
            if (null_failure) return nullptr;
            throw std::bad_alloc();
        }
        return new Counter(id);
    };
    auto body = [&](Counter &state, int64_t begin, int64_t end) {
        std::lock_guard<std::mutex> lock(mutex);
        ++running;
        r.states_used.insert(state.id);
        for (int64_t i = begin; i < end; ++i) ++r.hits[static_cast<size_t>(i)];
    };
    return calvera::threaded_sweep<Counter>(calvera::SweepPlan{count, threads, in_order}, make,
                                            body);
}

TEST(ThreadedSweep, FewerStatesThanThreadsRunFewerWorkersOverEveryItem) {
    struct Case {
        const char *name;
        int64_t count;
        int32_t threads;
        int fail_from;  // the first state that cannot be had
        bool null_failure;
        bool in_order;    // outputs over inputs: the items in order on one thread
        int expect_made;  // states asked for: the good ones and the first failure
        int expect_used_at_most;
    };
    const Case cases[] = {
        {"all states fit", 1000, 4, 99, false, false, 4, 4},
        {"third state throws", 1000, 8, 2, false, false, 3, 2},
        {"second state is null", 1000, 8, 1, true, false, 2, 1},
        {"more threads than items", 3, 16, 99, false, false, 3, 3},
        {"outputs over inputs", 1000, 8, 99, false, true, 1, 1},
    };
    for (const Case &c : cases) {
        SweepRecord r;
        EXPECT_TRUE(run_counting(r, c.count, c.threads, c.fail_from, c.null_failure, c.in_order))
            << c.name;
        EXPECT_EQ(r.made, c.expect_made) << c.name;
        EXPECT_FALSE(r.ran_before_made) << c.name << ": a block ran before every state was made";
        EXPECT_LE(static_cast<int>(r.states_used.size()), c.expect_used_at_most) << c.name;
        for (int used : r.states_used) EXPECT_LT(used, c.fail_from) << c.name;
        for (int64_t i = 0; i < c.count; ++i)
            ASSERT_EQ(r.hits[static_cast<size_t>(i)], 1) << c.name << ": item " << i;
    }
}

TEST(ThreadedSweep, NoStateAtAllRunsNothingAndFillsNoMemory) {
    for (bool null_failure : {false, true}) {
        SweepRecord r;
        EXPECT_FALSE(run_counting(r, 50, 4, 0, null_failure));
        EXPECT_EQ(r.made, 1);
        EXPECT_TRUE(r.states_used.empty());

        std::vector<int32_t> status(50, -1);
        const int32_t worst = calvera::threaded_status_sweep<Counter>(
            calvera::SweepPlan{50, 4}, status.data(),
            [&]() -> Counter * {
                if (null_failure) return nullptr;
                throw std::bad_alloc();
            },
            [](Counter &, int64_t, int64_t) { ADD_FAILURE() << "a block ran without a state"; });
        EXPECT_EQ(worst, calvera::kNoMemory);
        for (int32_t s : status) ASSERT_EQ(s, calvera::kNoMemory);
    }
}

TEST(ThreadedSweep, EmptyPlanMakesNoStateAndSucceeds) {
    SweepRecord r;
    EXPECT_TRUE(run_counting(r, 0, 4, 0, false));
    EXPECT_EQ(r.made, 0);
}

TEST(ThreadedSweep, StatusSweepReturnsTheWorstStatusOfItsItems) {
    const int64_t n = 997;
    for (int32_t threads : {1, 3, 8}) {
        std::vector<int32_t> status(static_cast<size_t>(n), -1);
        const int32_t worst = calvera::threaded_status_sweep<Counter>(
            calvera::SweepPlan{n, threads}, status.data(), [] { return new Counter(0); },
            [&](Counter &, int64_t begin, int64_t end) {
                for (int64_t i = begin; i < end; ++i)
                    status[static_cast<size_t>(i)] = i == 500     ? calvera::kNotFinite
                                                     : i % 7 == 0 ? calvera::kSingular
                                                                  : calvera::kOk;
            });
        EXPECT_EQ(worst, calvera::kNotFinite) << threads << " threads";
        EXPECT_EQ(status[7], calvera::kSingular);
        EXPECT_EQ(status[8], calvera::kOk);
    }
}

TEST(ThreadedSweep, StatelessSweepKeepsWholeGranulesInABlock) {
    const int64_t n = 1003, granule = 8;
    std::mutex mutex;
    std::vector<int> hits(static_cast<size_t>(n), 0);
    calvera::threaded_sweep(calvera::SweepPlan{n, 4, false, granule},
                            [&](int64_t begin, int64_t end) {
                                std::lock_guard<std::mutex> lock(mutex);
                                // Every block begins on a granule; only the
                                // last may end inside one.
                                EXPECT_EQ(begin % granule, 0);
                                if (end != n) {
                                    EXPECT_EQ(end % granule, 0);
                                }
                                for (int64_t i = begin; i < end; ++i)
                                    ++hits[static_cast<size_t>(i)];
                            });
    for (int64_t i = 0; i < n; ++i) ASSERT_EQ(hits[static_cast<size_t>(i)], 1) << i;
}

// The numbers the legacy routines have always returned, family by family,
// for every status a core can report to them.
TEST(LegacyStatusCodes, EachFamilyKeepsItsNumbers) {
    struct Row {
        const char *family;
        int32_t (*translate)(int32_t);
        int32_t status;
        int32_t code;
    };
    using namespace calvera;
    const Row rows[] = {
        {"sweep", legacy::sweep_code, kOk, 0},
        {"sweep", legacy::sweep_code, kSingular, 1},
        {"sweep", legacy::sweep_code, kNoLight, 1},
        {"sweep", legacy::sweep_code, kNoMemory, 2},
        {"sweep", legacy::sweep_code, kBadStack, 3},
        {"sweep", legacy::sweep_code, kBadArgument, 4},
        {"sweep", legacy::sweep_code, kBadValue, 4},
        {"polarimetry", legacy::polarimetry_code, kOk, 0},
        {"polarimetry", legacy::polarimetry_code, kNoLight, 1},
        {"polarimetry", legacy::polarimetry_code, kNotFinite, 2},
        {"polarimetry", legacy::polarimetry_code, kBadValue, 3},
        {"polarimetry", legacy::polarimetry_code, kBadArgument, 4},
        {"fields", legacy::fields_code, kOk, 0},
        {"fields", legacy::fields_code, kSingular, 1},
        {"fields", legacy::fields_code, kNoMemory, 2},
        {"fields", legacy::fields_code, kBadStack, 3},
        {"fields", legacy::fields_code, kNotFinite, 4},
        {"fields", legacy::fields_code, kBadValue, 4},
        {"fields", legacy::fields_code, kNoLight, 4},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.translate(r.status), r.code) << r.family << " family, status " << r.status;
    // Codes outside the vocabulary never read past the tables.
    EXPECT_EQ(legacy::sweep_code(-1), legacy::kSweepBadArgument);
    EXPECT_EQ(legacy::polarimetry_code(kStatusCount), legacy::kPolarimetryBadArgument);
    EXPECT_EQ(legacy::fields_code(1000), legacy::kFieldsBadInput);
}

// A call's code is the largest translated code of its entries, so the
// order of the statuses a core reports per entry must survive translation.
TEST(LegacyStatusCodes, PerEntryOrderSurvivesTranslation) {
    using namespace calvera;
    struct Family {
        const char *name;
        int32_t (*translate)(int32_t);
        std::vector<int32_t> per_entry;  // what the family's cores report per entry, best first
    };
    const Family families[] = {
        {"sweep", legacy::sweep_code, {kOk, kSingular, kNoLight, kBadValue}},
        {"polarimetry", legacy::polarimetry_code, {kOk, kNoLight, kNotFinite, kBadValue}},
        {"fields", legacy::fields_code, {kOk, kSingular, kNoLight, kNotFinite, kBadValue}},
    };
    for (const Family &f : families) {
        for (size_t a = 0; a + 1 < f.per_entry.size(); ++a)
            EXPECT_LE(f.translate(f.per_entry[a]), f.translate(f.per_entry[a + 1])) << f.name;
        std::vector<int32_t> status(f.per_entry.rbegin(), f.per_entry.rend());
        const int32_t worst = legacy::translate_statuses(
            status.data(), static_cast<int64_t>(status.size()), f.translate);
        EXPECT_EQ(worst, f.translate(f.per_entry.back())) << f.name;
        for (size_t k = 0; k < status.size(); ++k)
            EXPECT_EQ(status[k], f.translate(f.per_entry[f.per_entry.size() - 1 - k])) << f.name;
    }
}

}  // namespace
