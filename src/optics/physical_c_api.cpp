// Exported routines of the physical outputs: every argument by reference.
// Each one dereferences its counts, answers the cases with nothing to
// compute, and forwards to the threaded sweeps of physical_sweep.h.
#include "calvera.h"
#include "common/layer_stack.h"
#include "optics/physical_sweep.h"
#include "optics/scattering_outputs.h"

using namespace calvera::optics;

namespace {

int32_t no_stack(int32_t *status, int32_t points) {
    for (int32_t i = 0; i < points; ++i) status[i] = kPointNoStack;
    return kPointNoStack;
}

int32_t no_memory(int32_t *status, int32_t points) {
    for (int32_t i = 0; i < points; ++i) status[i] = kPointNoMemory;
    return kPointNoMemory;
}

}  // namespace

extern "C" {

CALVERA_API int32_t calvera_4x4_physical(const int32_t *n_layers, const int32_t *n_points,
                                         const Complex *eps_o, const Complex *eps_e,
                                         const double *phi, const double *theta,
                                         const double *thickness, const double *wavelength,
                                         const double *angles, const double *psi,
                                         Complex *amplitude, double *power, int32_t *status,
                                         const int32_t *n_threads) {
    const int32_t points = *n_points;
    if (points <= 0) return 0;
    const int32_t n = *n_layers;
    if (n < 1) return no_stack(status, points);
    const calvera::LayerStack stack{n, thickness, theta, phi, eps_o, eps_e};
    // No exception may reach the host; allocation failures are handled
    // inside before anything is computed, so this is the last guard only.
    try {
        return scattering_sweep(stack, points, *wavelength, angles, psi, amplitude, power, status,
                                *n_threads);
    } catch (...) {
        return no_memory(status, points);
    }
}

CALVERA_API int32_t calvera_2x2_physical(const int32_t *n_layers, const int32_t *n_points,
                                         const Complex *eps_o, const Complex *eps_e,
                                         const double *phi, const double *theta,
                                         const double *thickness, const double *wavelength,
                                         const double *angles, const double *psi,
                                         Complex *amplitude, double *power, int32_t *status,
                                         const int32_t *n_threads) {
    const int32_t points = *n_points;
    if (points <= 0) return 0;
    const int32_t n = *n_layers;
    if (n < 1) return no_stack(status, points);
    const calvera::LayerStack stack{n, thickness, theta, phi, eps_o, eps_e};
    try {
        return extended_jones_sweep(stack, points, *wavelength, angles, psi, amplitude, power,
                                    status, *n_threads);
    } catch (...) {
        return no_memory(status, points);
    }
}

}  // extern "C"
