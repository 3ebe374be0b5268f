// The threaded sweeps of the physical outputs (the cores of
// calvera_4x4_physical and calvera_2x2_physical): the points of a sweep of
// (angle, azimuth offset) computed on several threads through the block
// scheduler of common/parallel_for.h, each point from its own inputs alone,
// so that every point has the same bits whatever the number of threads.
#ifndef CALVERA_OPTICS_PHYSICAL_SWEEP_H
#define CALVERA_OPTICS_PHYSICAL_SWEEP_H

#include <cstdint>

#include "calvera.h"
#include "common/layer_stack.h"

namespace calvera {
namespace optics {

// Four-by-four: per point amplitude[8 i .. 8 i + 7] (r pp, sp, ps, ss, t pp,
// sp, ps, ss) and power[8 i ..] (R, T in the same order), status[i]. Needs
// n_points >= 1 and stack.n_layers >= 1. Returns the largest status.
int32_t scattering_sweep(const LayerStack &stack, int32_t n_points, double wavelength,
                         const double *angles, const double *psi, Complex *amplitude, double *power,
                         int32_t *status, int32_t requested_threads);

// Two-by-two extended Jones: per point t[4 i .. 4 i + 3] (pp, sp, ps, ss),
// T[4 i ..], status[i]. Same conditions and return value.
int32_t extended_jones_sweep(const LayerStack &stack, int32_t n_points, double wavelength,
                             const double *angles, const double *psi, Complex *t, double *T,
                             int32_t *status, int32_t requested_threads);

}  // namespace optics
}  // namespace calvera

#endif
