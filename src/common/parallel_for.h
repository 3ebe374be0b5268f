// The one block scheduler of the threaded sweeps. The items [0, count) are
// cut into contiguous blocks of a fixed size (the last may be shorter),
// which a shared counter hands out in increasing order to whichever worker
// asks first: worker 0 is the calling thread, every other worker a thread of
// its own. A thread on a slower core (or one the system runs less often)
// simply takes fewer blocks. Each item lies in exactly one block and each
// block goes to exactly one worker, so a body that computes every item from
// its own inputs and writes only that item gives the same bits whatever the
// number of threads and whoever takes which block.
//
// Per-worker resources (a workspace, say) are set up by a prepare step on
// the calling thread before any thread starts: when one cannot be had, no
// block runs at all. If a thread cannot be started (the system refuses one,
// or its state cannot be allocated), the other workers, the calling thread
// at least, take its blocks: the work is always done, only with less
// parallelism. The body must not throw.
#ifndef CALVERA_COMMON_PARALLEL_FOR_H
#define CALVERA_COMMON_PARALLEL_FOR_H

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "common/threads.h"

namespace calvera {

// Blocks per thread when the items are shared: about sixteen keeps the wait
// for the last blocks short while the counter is touched rarely.
constexpr int64_t kBlocksPerThread = 16;

// Items per block for `count` items on `threads` threads: all of them on a
// single thread; otherwise a sixteenth of a thread's share rounded up to a
// multiple of `granule` (a body that works on groups of items), at least
// one granule.
inline int64_t block_size(int64_t count, int threads, int64_t granule = 1) {
    if (granule < 1) granule = 1;
    if (threads <= 1) return count > granule ? count : granule;
    const int64_t share = count / (static_cast<int64_t>(threads) * kBlocksPerThread);
    const int64_t granules = (share + granule - 1) / granule;
    return (granules > 1 ? granules : 1) * granule;
}

// The shared counter: [0, count) in consecutive blocks of `block` items.
class BlockQueue {
  public:
    BlockQueue(int64_t count, int64_t block) : count_(count), block_(block < 1 ? 1 : block) {}
    BlockQueue(const BlockQueue &) = delete;
    BlockQueue &operator=(const BlockQueue &) = delete;

    // Claims the next block as [begin, end); false once every block has
    // been claimed. A worker calls this between two blocks and nowhere
    // else, so a check that ends the work early (a cancellation flag or
    // callback polled between blocks) belongs here: returning false stops
    // the worker after the block it has finished.
    bool claim(int64_t &begin, int64_t &end) {
        const int64_t first = next_.fetch_add(block_, std::memory_order_relaxed);
        if (first >= count_) return false;
        begin = first;
        end = count_ - first > block_ ? first + block_ : count_;
        return true;
    }

  private:
    const int64_t count_;
    const int64_t block_;
    std::atomic<int64_t> next_{0};
};

// Runs body(worker, begin, end) for every block of [0, count) on up to
// `threads` workers (cut to the items and to kMaxParallelThreads). First,
// on the calling thread, prepare(worker) for every worker 0 .. threads-1:
// when one returns false, nothing else happens and the result is false.
// Returns true once every block has run (at once for count <= 0).
template <class Prepare, class Body>
bool parallel_blocks(int64_t count, int threads, int64_t block, const Prepare &prepare,
                     const Body &body) {
    if (count <= 0) return true;
    if (threads > kMaxParallelThreads) threads = kMaxParallelThreads;
    if (threads > count) threads = static_cast<int>(count);
    if (threads < 1) threads = 1;
    for (int worker = 0; worker < threads; ++worker)
        if (!prepare(worker)) return false;

    BlockQueue queue(count, block);
    auto work = [&queue, &body](int worker) {
        int64_t begin, end;
        while (queue.claim(begin, end)) body(worker, begin, end);
    };
    std::array<std::thread, kMaxParallelThreads> workers;
    for (int worker = 1; worker < threads; ++worker) {
        try {
            workers[worker] = std::thread(work, worker);
        } catch (...) {
            // Not started: the other workers take its blocks.
        }
    }
    work(0);
    for (int worker = 1; worker < threads; ++worker)
        if (workers[worker].joinable()) workers[worker].join();
    return true;
}

// The same with nothing to prepare.
template <class Body>
void parallel_blocks(int64_t count, int threads, int64_t block, const Body &body) {
    parallel_blocks(
        count, threads, block, [](int) { return true; }, body);
}

}  // namespace calvera

#endif
