// The reentrant, thread-parallel four-by-four sweep (the core of
// calvera_4x4_sweep): the points of an ainter_ sweep computed on several
// threads, each point with exactly the bits ainter_ gives it.
#ifndef CALVERA_FOUR_BY_FOUR_PARALLEL_SWEEP_H
#define CALVERA_FOUR_BY_FOUR_PARALLEL_SWEEP_H

#include <cstdint>

#include "calvera.h"
#include "common/layer_stack.h"
#include "common/status.h"

namespace calvera {
namespace four_by_four {

// The sweep of n_points >= 1 points of a stack of n_layers >= 1 layers (any
// number, no 4096-layer limit) on up to requested_threads threads (0: one
// per hardware thread; negative: 1; never more than the points or 256).
// Every thread gets a workspace sized to the stack, allocated before any
// point is computed; when memory holds fewer workspaces than threads, only
// that many threads run (kNoMemory for every point only when not even one
// fits). Nothing is printed, status[i] tells what happened to point i
// (kOk, kSingular or kNoMemory of common/status.h). The points go out in
// contiguous blocks to
// whichever thread is free, which balances cores of unequal speed without
// changing a bit. Outputs that overlap an input make the points depend on
// each other: the sweep then runs on one thread in ainter_'s order.
void parallel_sweep(const LayerStack &stack, int32_t n_points, double wavelength, double *power,
                    Complex *amplitude, const double *angles, const double *psi, int32_t *status,
                    int32_t requested_threads, StatusCodes codes = public_codes);

}  // namespace four_by_four
}  // namespace calvera

#endif
