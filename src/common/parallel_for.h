// A small fork-join loop on standard-library threads: [0, count) is cut into
// `threads` contiguous chunks of nearly equal size (chunk c is
// [c * count / threads, (c + 1) * count / threads)), chunk 0 runs on the
// calling thread and every other chunk on a thread of its own, and the call
// returns when all are done. The chunks depend only on count and threads,
// and each item is handled by exactly one call of body, so a body that
// writes only its own items gives results that do not depend on how many
// threads ran.
//
// If a thread cannot be started (the system refuses one, or its state cannot
// be allocated), its chunk runs on the calling thread instead: the work is
// always done, only with less parallelism. body must not throw.
#ifndef CALVERA_COMMON_PARALLEL_FOR_H
#define CALVERA_COMMON_PARALLEL_FOR_H

#include <array>
#include <cstdint>
#include <thread>

namespace calvera {

// The most threads one call uses; requests above it are cut to it.
constexpr int kMaxParallelThreads = 256;

// Threads for a request of `requested` (0: one per hardware thread; a
// negative request counts as 1) over `count` items: at least 1, at most
// count and at most kMaxParallelThreads.
inline int resolve_thread_count(int64_t requested, int64_t count) {
    int64_t threads = requested;
    if (threads == 0) threads = static_cast<int64_t>(std::thread::hardware_concurrency());
    if (threads < 1) threads = 1;
    if (threads > kMaxParallelThreads) threads = kMaxParallelThreads;
    if (threads > count) threads = count < 1 ? 1 : count;
    return static_cast<int>(threads);
}

// First item of chunk c of `threads` chunks over [0, count).
inline int64_t chunk_begin(int64_t count, int threads, int c) {
    return count / threads * c + count % threads * c / threads;
}

template <class Body>
void parallel_for(int64_t count, int threads, const Body &body) {
    if (count <= 0) return;
    if (threads > kMaxParallelThreads) threads = kMaxParallelThreads;
    if (threads > count) threads = static_cast<int>(count);
    if (threads <= 1) {
        body(int64_t{0}, count);
        return;
    }
    std::array<std::thread, kMaxParallelThreads> workers;
    for (int c = 1; c < threads; ++c) {
        const int64_t begin = chunk_begin(count, threads, c);
        const int64_t end = chunk_begin(count, threads, c + 1);
        try {
            workers[c] = std::thread([&body, begin, end] { body(begin, end); });
        } catch (...) {
            body(begin, end);
        }
    }
    body(int64_t{0}, chunk_begin(count, threads, 1));
    for (int c = 1; c < threads; ++c)
        if (workers[c].joinable()) workers[c].join();
}

}  // namespace calvera

#endif
