// The one skeleton of every threaded sweep: the thread count of the request
// (common/threads.h), one working state per worker made on the calling
// thread before any item is computed, fewer workers when memory holds fewer
// states than threads, the items cut into blocks for the scheduler of
// common/parallel_for.h, and the statuses of the items: every one
// kNoMemory when not even one state could be made, else the worst of them.
//
// A body that computes every item from its own inputs, with its worker's
// state as scratch only, and writes only that item's outputs gives the same
// bits whatever the number of workers and whoever takes which block.
#ifndef CALVERA_COMMON_THREADED_SWEEP_H
#define CALVERA_COMMON_THREADED_SWEEP_H

#include <array>
#include <cstdint>
#include <memory>
#include <new>

#include "common/parallel_for.h"
#include "common/status.h"
#include "common/threads.h"

namespace calvera {

// The items of one sweep and how they may be shared out.
struct SweepPlan {
    int64_t count;              // items [0, count)
    int64_t requested_threads;  // the host's request (see resolve_thread_count)
    bool in_order = false;      // the items must run one after the other on the
                                // calling thread (outputs that overlap inputs)
    int64_t granule = 1;        // blocks hold whole groups of this many items
};

// Runs body(state, begin, end) for every block of [0, plan.count), state
// being the working state of the worker that runs the block. make() gives a
// new state (a State *, or an exception std::bad_alloc or a null pointer
// when memory refuses it); the states are made one per worker, on the
// calling thread, before any block runs, and as many workers run as states
// could be made. Returns false, with nothing run, only when not even one
// could be made (true at once for an empty plan).
template <class State, class Make, class Body>
bool threaded_sweep(const SweepPlan &plan, const Make &make, const Body &body) {
    if (plan.count <= 0) return true;
    const int threads =
        plan.in_order ? 1 : resolve_thread_count(plan.requested_threads, plan.count);
    std::array<std::unique_ptr<State>, kMaxParallelThreads> states;
    int made = 0;
    for (; made < threads; ++made) {
        try {
            states[static_cast<std::size_t>(made)].reset(make());
        } catch (const std::bad_alloc &) {
            break;
        }
        if (!states[static_cast<std::size_t>(made)]) break;
    }
    if (made == 0) return false;
    parallel_blocks(plan.count, made, block_size(plan.count, made, plan.granule),
                    [&](int worker, int64_t begin, int64_t end) {
                        body(*states[static_cast<std::size_t>(worker)], begin, end);
                    });
    return true;
}

// The same for a body(begin, end) that needs no state of its own.
template <class Body>
void threaded_sweep(const SweepPlan &plan, const Body &body) {
    if (plan.count <= 0) return;
    const int threads =
        plan.in_order ? 1 : resolve_thread_count(plan.requested_threads, plan.count);
    parallel_blocks(plan.count, threads, block_size(plan.count, threads, plan.granule),
                    [&](int, int64_t begin, int64_t end) { body(begin, end); });
}

// A sweep whose items each write status[item] (in the numbers of `codes`):
// runs as threaded_sweep and returns the worst status of the items, or, when
// no state could be made, writes codes(kNoMemory) to every item's status and
// returns it.
template <class State, class Make, class Body>
int32_t threaded_status_sweep(const SweepPlan &plan, int32_t *status, StatusCodes codes,
                              const Make &make, const Body &body) {
    if (!threaded_sweep<State>(plan, make, body))
        return fill_status(status, plan.count, codes(kNoMemory));
    return worst_status(status, plan.count);
}

}  // namespace calvera

#endif
