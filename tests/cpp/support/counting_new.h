// An operator new for the suites that watch the heap: every operator new
// (and new[]) of the program counts in g_allocations. g_fail_countdown, when
// >= 0, is the number of further allocations that succeed before one throws
// std::bad_alloc (then back to -1, no more failures); g_exhaust_countdown,
// when >= 0, the number that succeed before every later one throws (memory
// that runs out for good). The memory comes from malloc and goes back to
// free, so sanitizers see matching pairs.
//
// This header defines the replacement operators themselves: include it in
// exactly one source file of a test program, before any other code of it.
#ifndef CALVERA_TEST_COUNTING_NEW_H
#define CALVERA_TEST_COUNTING_NEW_H

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace calvera_test {

std::atomic<long> g_allocations{0};
std::atomic<long> g_fail_countdown{-1};
std::atomic<long> g_exhaust_countdown{-1};

void count_allocation() {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (g_exhaust_countdown.load() >= 0 && g_exhaust_countdown.fetch_sub(1) <= 0)
        throw std::bad_alloc();
    long left = g_fail_countdown.load();
    while (left >= 0) {
        if (g_fail_countdown.compare_exchange_weak(left, left - 1)) {
            if (left == 0) throw std::bad_alloc();
            break;
        }
    }
}

}  // namespace calvera_test

// GCC pairs the malloc inside these with the free of the deletes through
// inlining and warns of a mismatch that is not one: both sides are ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(std::size_t size) {
    calvera_test::count_allocation();
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) {
    calvera_test::count_allocation();
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

#endif
