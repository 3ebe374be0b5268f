// The block scheduler (common/parallel_for.h), the thread count of a
// request (common/threads.h), the threaded-sweep skeleton of
// common/threaded_sweep.h (per-worker state, fewer workers when fewer states
// fit, the status fill when none does, the worst status) and the legacy
// families' translations of the status vocabulary (common/status.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/parallel_for.h"
#include "common/status.h"
#include "common/threaded_sweep.h"
#include "common/threads.h"

namespace {

// ---------------------------------------------------------------------------
// The block scheduler and the thread count

TEST(ParallelFor, BlocksCoverEveryItemOnceInOrderOfTheirStart) {
    for (int64_t count : {1, 2, 7, 8, 100, 1001}) {
        for (int threads : {1, 2, 3, 8, 15, 300}) {
            for (int64_t block : {1, 3, 64}) {
                const int effective = static_cast<int>(
                    std::min<int64_t>({threads, count, calvera::kMaxParallelThreads}));
                std::mutex mutex;
                std::vector<int> hits(static_cast<size_t>(count), 0);
                std::vector<std::tuple<int64_t, int64_t, int>> blocks;  // begin, end, worker
                std::vector<int> prepared;
                const bool done = calvera::parallel_blocks(
                    count, threads, block,
                    [&](int worker) {
                        // On the calling thread, before any block runs.
                        EXPECT_TRUE(blocks.empty());
                        prepared.push_back(worker);
                        return true;
                    },
                    [&](int worker, int64_t begin, int64_t end) {
                        std::lock_guard<std::mutex> lock(mutex);
                        for (int64_t i = begin; i < end; ++i) ++hits[static_cast<size_t>(i)];
                        blocks.emplace_back(begin, end, worker);
                    });
                const std::string where = std::to_string(count) + " items, " +
                                          std::to_string(threads) + " threads, blocks of " +
                                          std::to_string(block);
                EXPECT_TRUE(done) << where;
                for (int64_t i = 0; i < count; ++i)
                    ASSERT_EQ(hits[static_cast<size_t>(i)], 1) << where << ", item " << i;
                // Every worker prepared once, in order, and only those work.
                ASSERT_EQ(prepared.size(), static_cast<size_t>(effective)) << where;
                for (int w = 0; w < effective; ++w) EXPECT_EQ(prepared[w], w) << where;
                // The blocks are [k block, min((k + 1) block, count)).
                std::sort(blocks.begin(), blocks.end());
                int64_t next = 0;
                for (const auto &b : blocks) {
                    EXPECT_EQ(std::get<0>(b), next) << where;
                    EXPECT_EQ(std::get<1>(b), std::min(next + block, count)) << where;
                    EXPECT_LT(std::get<2>(b), effective) << where;
                    next = std::get<1>(b);
                }
                EXPECT_EQ(next, count) << where;
            }
        }
    }
}

TEST(ParallelFor, FailedPreparationRunsNoBlock) {
    // Worker 2 of 4 cannot have its resources: nothing is computed at all,
    // and the workers after it are not prepared either.
    std::vector<int> prepared;
    int blocks = 0;
    const bool done = calvera::parallel_blocks(
        100, 4, 5,
        [&](int worker) {
            prepared.push_back(worker);
            return worker != 2;
        },
        [&](int, int64_t, int64_t) { ++blocks; });
    EXPECT_FALSE(done);
    EXPECT_EQ(prepared, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(blocks, 0);
    // Nothing to do: nothing prepared, nothing run, done.
    EXPECT_TRUE(calvera::parallel_blocks(
        0, 4, 5, [&](int) { return false; }, [&](int, int64_t, int64_t) { ++blocks; }));
    EXPECT_EQ(blocks, 0);
}

TEST(ParallelFor, BlockSizes) {
    struct Row {
        int64_t count;
        int threads;
        int64_t granule, expected;
    };
    const Row rows[] = {
        {1000, 1, 1, 1000},  // one thread: one block
        {1000, 1, 8, 1000},  //
        {3, 1, 8, 8},        // at least one granule
        {1000, 4, 1, 15},    // 1000 / 64
        {1000, 4, 8, 16},    // 15 rounded up to whole groups of 8
        {10000, 8, 8, 80},   // 78 rounded up
        {50, 8, 1, 1},       // fewer items than 16 per thread
        {50, 8, 8, 8},       //
        {1 << 20, 2, 8, 32768},
    };
    for (const Row &r : rows)
        EXPECT_EQ(calvera::block_size(r.count, r.threads, r.granule), r.expected)
            << r.count << " items on " << r.threads << " threads, granule " << r.granule;
}

TEST(ParallelFor, ThreadCountResolution) {
    const int hardware = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    struct Row {
        int64_t requested, count;
        int expected;
    };
    const Row rows[] = {
        {1, 100, 1},
        {4, 100, 4},
        {-1, 100, 1},
        {-1000, 100, 1},
        {0, 100000, std::min(hardware, calvera::kMaxParallelThreads)},
        {8, 3, 3},  // no more threads than items
        {8, 0, 1},  // nothing to do: one thread
        {100000, 100000, calvera::kMaxParallelThreads},
        {int64_t{1} << 40, 5, 5},
    };
    for (const Row &r : rows)
        EXPECT_EQ(calvera::resolve_thread_count(r.requested, r.count), r.expected)
            << r.requested << " for " << r.count;
}

// ---------------------------------------------------------------------------
// The threaded-sweep skeleton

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
            calvera::SweepPlan{50, 4}, status.data(), calvera::public_codes,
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
            calvera::SweepPlan{n, threads}, status.data(), calvera::public_codes,
            [] { return new Counter(0); },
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

// A call's code is the largest code its entries were written with, so the
// order of the statuses a core reports per entry must survive the family's
// numbers; and a call refused for memory writes the family's number too.
TEST(LegacyStatusCodes, StatusSweepWritesAFamilysNumbersInOrder) {
    using namespace calvera;
    struct Family {
        const char *name;
        StatusCodes codes;
        std::vector<int32_t> per_entry;  // what the family's cores report per entry, best first
        int32_t no_memory;
    };
    const Family families[] = {
        {"sweep", legacy::sweep_code, {kOk, kSingular, kNoLight, kBadValue}, 2},
        {"fields", legacy::fields_code, {kOk, kSingular, kNoLight, kNotFinite, kBadValue}, 2},
        {"public", public_codes, {kOk, kSingular, kNoLight, kNotFinite, kBadValue}, kNoMemory},
    };
    for (const Family &f : families) {
        for (size_t a = 0; a + 1 < f.per_entry.size(); ++a)
            EXPECT_LE(f.codes(f.per_entry[a]), f.codes(f.per_entry[a + 1])) << f.name;
        const int64_t n = 101;
        std::vector<int32_t> status(static_cast<size_t>(n), -1);
        auto entry = [&](int64_t i) {
            return f.per_entry[static_cast<size_t>(i) % f.per_entry.size()];
        };
        const int32_t worst = threaded_status_sweep<Counter>(
            SweepPlan{n, 4}, status.data(), f.codes, [] { return new Counter(0); },
            [&](Counter &, int64_t begin, int64_t end) {
                for (int64_t i = begin; i < end; ++i)
                    status[static_cast<size_t>(i)] = f.codes(entry(i));
            });
        EXPECT_EQ(worst, f.codes(f.per_entry.back())) << f.name;
        for (int64_t i = 0; i < n; ++i)
            ASSERT_EQ(status[static_cast<size_t>(i)], f.codes(entry(i)))
                << f.name << ", entry " << i;

        const int32_t refused = threaded_status_sweep<Counter>(
            SweepPlan{n, 4}, status.data(), f.codes, []() -> Counter * { return nullptr; },
            [](Counter &, int64_t, int64_t) {});
        EXPECT_EQ(refused, f.no_memory) << f.name;
        for (int32_t code : status) ASSERT_EQ(code, f.no_memory) << f.name;
    }
}

}  // namespace
