// The threaded sweeps of the physical outputs over a grid of (wavelength,
// sweep point) pairs: the cores of calvera_4x4_spectral and
// calvera_2x2_spectral, and (with one wavelength) of calvera_4x4_physical
// and calvera_2x2_physical.
//
// The same sweep points (angle, azimuth offset) are taken at every
// wavelength; the permittivities of every layer are given per wavelength,
// the geometry (axis tilt and azimuth, thickness) once. The pairs are
// numbered point fastest, k = w * n_points + i, and cut into contiguous
// blocks for the block scheduler of common/parallel_for.h. Each pair is
// computed from its own wavelength's stack alone, with exactly the
// operations of a single-wavelength sweep, so its results are the same bits
// as those of the physical sweep at that wavelength, whatever the number of
// threads and wherever the blocks begin.
#ifndef CALVERA_PHYSICAL_WAVELENGTH_SWEEP_H
#define CALVERA_PHYSICAL_WAVELENGTH_SWEEP_H

#include <cstddef>
#include <cstdint>

#include "calvera.h"
#include "common/layer_stack.h"
#include "common/status.h"

namespace calvera {
namespace physical {

// A stack at several wavelengths: the geometry (axis tilt and azimuth,
// thickness) once, the permittivities of every wavelength, layers.eps_o and
// layers.eps_e holding n_layers x n_wavelengths values, layer fastest
// (column w the stack at wavelengths[w]).
struct SpectralStack {
    SpectralStack(const LayerStack &layers_, int32_t n_wavelengths_, const double *wavelengths_)
        : layers(layers_), n_wavelengths(n_wavelengths_), wavelengths(wavelengths_) {}
    // The arrays as the entry points take them.
    SpectralStack(int32_t n_layers, int32_t n_wavelengths_, const double *thickness,
                  const double *theta, const double *phi, const Complex *eps_o,
                  const Complex *eps_e, const double *wavelengths_)
        : layers{n_layers, thickness, theta, phi, eps_o, eps_e},
          n_wavelengths(n_wavelengths_),
          wavelengths(wavelengths_) {}

    LayerStack layers;
    int32_t n_wavelengths;
    const double *wavelengths;

    // The layers at wavelength w (0 <= w < n_wavelengths).
    LayerStack at(int32_t w) const {
        const std::size_t column =
            static_cast<std::size_t>(w) * static_cast<std::size_t>(layers.n_layers);
        LayerStack column_w = layers;
        column_w.eps_o += column;
        column_w.eps_e += column;
        return column_w;
    }
};

// Four-by-four: per pair k amplitude[8 k .. 8 k + 7] (r pp, sp, ps, ss, t pp,
// sp, ps, ss), power[8 k ..] (R, T in the same order) and status[k] (kOk,
// kSingular with the pair's outputs untouched, or kNoMemory for every pair
// when not even one worker's memory can be had), written in the numbers of
// `codes`. Needs n_points >= 1, n_wavelengths >= 1 and n_layers >= 1.
// Returns the largest status written.
int32_t scattering_spectral_sweep(const SpectralStack &stack, int32_t n_points,
                                  const double *angles, const double *psi, Complex *amplitude,
                                  double *power, int32_t *status, int32_t requested_threads,
                                  StatusCodes codes = public_codes);

// Two-by-two extended Jones: per pair k t[4 k .. 4 k + 3] (pp, sp, ps, ss),
// T[4 k ..] and status[k]. Same conditions and return value.
int32_t extended_jones_spectral_sweep(const SpectralStack &stack, int32_t n_points,
                                      const double *angles, const double *psi, Complex *t,
                                      double *T, int32_t *status, int32_t requested_threads,
                                      StatusCodes codes = public_codes);

}  // namespace physical
}  // namespace calvera

#endif
