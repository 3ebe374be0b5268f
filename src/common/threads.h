// How many threads a threaded call runs: the one place that turns a host's
// request into a thread count. Every sweep asks here, so a request means
// the same in every entry point: 0 one thread per hardware thread, n > 0 at
// most n, and never more than the work items or kMaxParallelThreads.
#ifndef CALVERA_COMMON_THREADS_H
#define CALVERA_COMMON_THREADS_H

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

}  // namespace calvera

#endif
