// The reentrant, thread-parallel four-by-four sweep behind
// calvera_4x4_sweep: the points of an ainter_ sweep computed on several
// threads, each point with exactly the bits ainter_ gives it.
//
// Every thread owns a workspace sized to the stack (any number of layers,
// no 4096-layer limit), with its own row-scale store for the 4x4
// inversions, allocated by the calling thread once per call before any
// point is computed. Nothing on this path is static or shared between
// calls, and nothing is printed: a singular point is reported through the
// per-point status instead of the diagnostic lines.
//
// The points are computed in contiguous blocks that the threads take from
// the block scheduler of common/parallel_for.h whenever they are free; every
// point is a complete computation of its own (its own error
// flag, its own layer constants for its azimuth offset), so the results do
// not depend on the number of threads or on which thread takes which block.
//
// The statuses are those of common/status.h: kOk, kSingular for a singular
// interface matrix (outputs untouched), kNoMemory for every point when not
// even one workspace could be allocated.
#include "four_by_four/parallel_sweep.h"

#include <cassert>
#include <cstddef>

#include "common/byte_ranges.h"
#include "common/threaded_sweep.h"
#include "four_by_four/stack_model.h"
#include "four_by_four/workspace.h"

namespace calvera {
namespace four_by_four {

namespace {

// Whether any output array shares memory with an input: then the points are
// no longer independent (a point's results would change what later points
// read), and only the sequential order of ainter_ defines the outcome.
bool outputs_alias_inputs(const LayerStack &s, int32_t n_points, const double *power,
                          const Complex *amplitude, const double *angles, const double *psi,
                          const int32_t *status) {
    const std::size_t p = static_cast<std::size_t>(n_points);
    const SweepInputs in = sweep_inputs(s, n_points, angles, psi);
    const ByteRange out[3] = {byte_range(power, 8 * p), byte_range(amplitude, 8 * p),
                              byte_range(status, p)};
    return outputs_overlap(out, 3, in.range, SweepInputs::kCount);
}

}  // namespace

void parallel_sweep(const LayerStack &stack, int32_t n_points, double wavelength, double *power,
                    Complex *amplitude, const double *angles, const double *psi, int32_t *status,
                    int32_t requested_threads, StatusCodes codes) {
    assert(n_points >= 1 && stack.n_layers >= 1);
    const bool in_order =
        outputs_alias_inputs(stack, n_points, power, amplitude, angles, psi, status);
    // One workspace per worker, all allocated before any output is written.
    // Which worker computes a point never changes its bits: every point is
    // computed from its own inputs alone, with the same operations (a block
    // prepares its layers afresh, which gives the bits a shared preparation
    // gives).
    const SweepPlan plan{n_points, requested_threads, in_order};
    auto make = [&] { return new OwnedWorkspace(stack.n_layers); };
    auto compute = [&](OwnedWorkspace &ws, int64_t begin, int64_t end) {
        sweep_points(ws.view(), stack, static_cast<int32_t>(end - begin), wavelength,
                     &power[8 * begin], &amplitude[8 * begin], &angles[begin], &psi[begin],
                     &status[begin], codes);
    };
    threaded_status_sweep<OwnedWorkspace>(plan, status, codes, make, compute);
}

}  // namespace four_by_four
}  // namespace calvera
