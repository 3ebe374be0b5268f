// Heap use of the two-by-two sweeps, seen by replacing malloc, calloc,
// realloc and free in this program (glibc's own allocator does the work):
// one scratch array per call whose size follows the layers and not the
// entries, none without layers, one per thread state at most in the
// threaded sweep, and what happens when the heap refuses (the per-entry
// sweep with n doubles, else nothing written). Sanitizer builds bring their
// own allocator, so there the replacement is left out and the suite skips.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "calvera.h"
#include "test_support.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CALVERA_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define CALVERA_COUNT_ALLOCATIONS 0
#endif
#endif
#if !defined(CALVERA_COUNT_ALLOCATIONS) && defined(__GLIBC__)
#define CALVERA_COUNT_ALLOCATIONS 1
#endif
#ifndef CALVERA_COUNT_ALLOCATIONS
#define CALVERA_COUNT_ALLOCATIONS 0
#endif

namespace {

// While counting: every allocation and release in the process counts; the
// first `refuse_next` allocations (or all, if refuse_all) return null.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0}, g_releases{0}, g_refuse_next{0};
std::atomic<bool> g_refuse_all{false};
std::atomic<std::size_t> g_first_size{0};

}  // namespace

#if CALVERA_COUNT_ALLOCATIONS
namespace {

bool refuse() {
    if (!g_counting.load(std::memory_order_relaxed)) return false;
    if (g_refuse_all.load(std::memory_order_relaxed)) return true;
    return g_refuse_next.fetch_sub(1, std::memory_order_relaxed) > 0;
}

void count_allocation(std::size_t size) {
    if (!g_counting.load(std::memory_order_relaxed)) return;
    if (g_allocations.fetch_add(1, std::memory_order_relaxed) == 0) g_first_size = size;
}

}  // namespace

extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void __libc_free(void *);

void *malloc(std::size_t size) {
    count_allocation(size);
    return refuse() ? nullptr : __libc_malloc(size);
}
void *calloc(std::size_t count, std::size_t size) {
    count_allocation(count * size);
    return refuse() ? nullptr : __libc_calloc(count, size);
}
void *realloc(void *p, std::size_t size) {
    count_allocation(size);
    return refuse() ? nullptr : __libc_realloc(p, size);
}
void free(void *p) {
    if (p && g_counting.load(std::memory_order_relaxed))
        g_releases.fetch_add(1, std::memory_order_relaxed);
    __libc_free(p);
}
}
#endif

namespace {

using calvera_test::C;
using calvera_test::same_bits;

struct Heap {
    long allocations, releases;
    std::size_t first_size;
};

// Runs f with counting on (and the given refusals) and returns the counts.
template <class F>
Heap counted(F f, long refuse_next = 0, bool refuse_all = false) {
    g_allocations = 0;
    g_releases = 0;
    g_first_size = 0;
    g_refuse_next = refuse_next;
    g_refuse_all = refuse_all;
    g_counting = true;
    f();
    g_counting = false;
    g_refuse_all = false;
    return Heap{g_allocations.load(), g_releases.load(), g_first_size.load()};
}

struct Problem {
    std::vector<double> thickness, theta, phi, angles, psi;
    std::vector<Complex> eps_o, eps_e;
    std::vector<double> jpp2, jsp2, jps2, jss2;
    std::vector<Complex> jpp, jsp, jps, jss;
    double wavelength = 0.55;
    int32_t n, N;
    Problem(int layers, int points) : n(layers), N(points) {
        for (int j = 0; j < layers; ++j) {
            thickness.push_back(0.02 + 0.001 * (j % 7));
            theta.push_back(0.3 + 0.9 * j / (layers + 1.0));
            phi.push_back(0.2 + 1.6 * j / (layers + 1.0));
            eps_o.push_back(C(2.31, 0.0015));
            eps_e.push_back(C(2.89, 0.003));
        }
        if (layers > 0) eps_o[0] = C(2.25);
        for (int i = 0; i < points; ++i) {
            angles.push_back(1.2 * i / (points + 1.0));
            psi.push_back(0.1 * (i % 5));
        }
        const size_t m = static_cast<size_t>(points > 0 ? points : 0);
        jpp2.assign(m, -1.0);
        jsp2.assign(m, -1.0);
        jps2.assign(m, -1.0);
        jss2.assign(m, -1.0);
        jpp.assign(m, C(-1.0, -1.0));
        jsp.assign(m, C(-1.0, -1.0));
        jps.assign(m, C(-1.0, -1.0));
        jss.assign(m, C(-1.0, -1.0));
    }
    void optics() {
        lien_2x2_optics(jpp2.data(), jsp2.data(), jps2.data(), jss2.data(), jpp.data(), jsp.data(),
                        jps.data(), jss.data(), &N, angles.data(), psi.data(), &wavelength, &n,
                        thickness.data(), theta.data(), phi.data(), eps_o.data(), eps_e.data());
    }
    void parallel(int32_t threads) {
        calvera_2x2_sweep(jpp2.data(), jsp2.data(), jps2.data(), jss2.data(), jpp.data(),
                          jsp.data(), jps.data(), jss.data(), &N, angles.data(), psi.data(),
                          &wavelength, &n, thickness.data(), theta.data(), phi.data(), eps_o.data(),
                          eps_e.data(), &threads);
    }
    std::vector<double> results() const {
        std::vector<double> r;
        for (size_t i = 0; i < jpp.size(); ++i) {
            for (double v : {jpp2[i], jsp2[i], jps2[i], jss2[i]}) r.push_back(v);
            for (Complex z : {jpp[i], jsp[i], jps[i], jss[i]}) {
                r.push_back(z.re);
                r.push_back(z.im);
            }
        }
        return r;
    }
};

bool same_results(const std::vector<double> &a, const std::vector<double> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same_bits(a[i], b[i])) return false;
    return true;
}

class TwoByTwoAllocation : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!CALVERA_COUNT_ALLOCATIONS) GTEST_SKIP() << "allocator replaced by a sanitizer";
    }
};

TEST_F(TwoByTwoAllocation, OneScratchArrayPerCallSizedByTheLayers) {
    struct Row {
        int layers, points;
    };
    std::size_t per_layer = 0;
    for (const Row r : {Row{1, 1}, Row{10, 100}, Row{300, 1000}, Row{300, 3}, Row{4096, 2}}) {
        Problem p(r.layers, r.points);
        const Heap h = counted([&] { p.optics(); });
        EXPECT_EQ(h.allocations, 1) << r.layers << " x " << r.points;
        EXPECT_EQ(h.releases, 1) << r.layers << " x " << r.points;
        // The array grows with the layers only: the same bytes per layer.
        ASSERT_EQ(h.first_size % static_cast<std::size_t>(r.layers), 0u);
        if (per_layer == 0) per_layer = h.first_size / static_cast<std::size_t>(r.layers);
        EXPECT_EQ(h.first_size, per_layer * static_cast<std::size_t>(r.layers));
    }
}

TEST_F(TwoByTwoAllocation, NoLayersNoArrayNoEntriesStillOne) {
    Problem empty(0, 50);
    EXPECT_EQ(counted([&] { empty.optics(); }).allocations, 0);
    EXPECT_EQ(counted([&] { empty.parallel(4); }).allocations, 0);
    // With layers but no entries the array is obtained and released.
    Problem no_entries(20, 0);
    const Heap h = counted([&] { no_entries.optics(); });
    EXPECT_EQ(h.allocations, 1);
    EXPECT_EQ(h.releases, 1);
}

TEST_F(TwoByTwoAllocation, ThreadedSweepAllocatesPerThreadNotPerEntry) {
    Problem one(40, 200);
    EXPECT_EQ(counted([&] { one.parallel(1); }).allocations, 1);
    // With T threads: the array plus what the C and C++ runtimes need to
    // start each of the T - 1 extra threads (the thread's state, and at times
    // its thread-local storage), the same whatever the sizes. The first start
    // of that many threads also sets up runtime state once, so one call goes
    // before the counting.
    for (int32_t threads : {2, 4, 8}) {
        Problem warm_up(5, 50);
        warm_up.parallel(threads);
        long first = -1;
        for (auto size : {std::pair<int, int>{40, 200}, {400, 200}, {40, 2000}, {7, 9}}) {
            Problem p(size.first, size.second);
            const Heap h = counted([&] { p.parallel(threads); });
            EXPECT_EQ(h.releases, h.allocations);
            if (first < 0) first = h.allocations;
            EXPECT_EQ(h.allocations, first)
                << threads << " threads, " << size.first << " x " << size.second;
            EXPECT_LE(h.allocations, 1 + 2 * (threads - 1));
        }
    }
}

TEST_F(TwoByTwoAllocation, RefusedTableFallsBackToThePerEntrySweep) {
    Problem reference(25, 30);
    reference.optics();
    const std::vector<double> want = reference.results();
    // The table is refused: the per-entry sweep with n doubles gives the
    // same bits, for both entry points.
    for (int threads : {0, 1, 3}) {
        Problem p(25, 30);
        const Heap h = counted([&] { threads == 0 ? p.optics() : p.parallel(threads); }, 1);
        EXPECT_EQ(h.allocations, 2) << threads;
        EXPECT_EQ(h.releases, 1) << threads;
        EXPECT_TRUE(same_results(p.results(), want)) << threads;
    }
    // Nothing can be had: every output keeps the host's values.
    Problem p(25, 30);
    const std::vector<double> before = p.results();
    counted([&] { p.optics(); }, 0, true);
    EXPECT_TRUE(same_results(p.results(), before));
    counted([&] { p.parallel(4); }, 0, true);
    EXPECT_TRUE(same_results(p.results(), before));
}

}  // namespace
