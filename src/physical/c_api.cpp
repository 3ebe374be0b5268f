// Exported routines of the physical outputs: every argument by reference.
// Each one dereferences its counts, answers the cases with nothing to
// compute, and forwards to the threaded sweeps of spectral_sweep.h; a sweep
// at one wavelength is a spectrum of one column.
#include "calvera.h"
#include "common/layer_stack.h"
#include "physical/scattering_outputs.h"
#include "physical/spectral_sweep.h"

using namespace calvera::physical;

namespace {

int32_t fill(int32_t *status, int64_t pairs, int32_t value) {
    for (int64_t k = 0; k < pairs; ++k) status[k] = value;
    return value;
}

// The checks of the counts shared by every entry point, then `sweep` (one of
// the two sweeps of spectral_sweep.h) over the stack.
template <class Sweep>
int32_t run(Sweep sweep, const int32_t *n_layers, const int32_t *n_wavelengths,
            const int32_t *n_points, const Complex *eps_o, const Complex *eps_e, const double *phi,
            const double *theta, const double *thickness, const double *wavelengths,
            const double *angles, const double *psi, Complex *amplitude, double *power,
            int32_t *status, const int32_t *n_threads) {
    const int32_t points = *n_points;
    const int32_t columns = *n_wavelengths;
    if (points <= 0 || columns <= 0) return 0;
    const int64_t pairs = static_cast<int64_t>(points) * columns;
    const int32_t n = *n_layers;
    if (n < 1) return fill(status, pairs, kPointNoStack);
    const SpectralStack stack{n, columns, thickness, theta, phi, eps_o, eps_e, wavelengths};
    // No exception may reach the host; allocation failures are handled
    // inside before anything is computed, so this is the last guard only.
    try {
        return sweep(stack, points, angles, psi, amplitude, power, status, *n_threads);
    } catch (...) {
        return fill(status, pairs, kPointNoMemory);
    }
}

const int32_t kOneWavelength = 1;

}  // namespace

extern "C" {

CALVERA_API int32_t calvera_4x4_physical(const int32_t *n_layers, const int32_t *n_points,
                                         const Complex *eps_o, const Complex *eps_e,
                                         const double *phi, const double *theta,
                                         const double *thickness, const double *wavelength,
                                         const double *angles, const double *psi,
                                         Complex *amplitude, double *power, int32_t *status,
                                         const int32_t *n_threads) {
    return run(scattering_spectral_sweep, n_layers, &kOneWavelength, n_points, eps_o, eps_e, phi,
               theta, thickness, wavelength, angles, psi, amplitude, power, status, n_threads);
}

CALVERA_API int32_t calvera_2x2_physical(const int32_t *n_layers, const int32_t *n_points,
                                         const Complex *eps_o, const Complex *eps_e,
                                         const double *phi, const double *theta,
                                         const double *thickness, const double *wavelength,
                                         const double *angles, const double *psi,
                                         Complex *amplitude, double *power, int32_t *status,
                                         const int32_t *n_threads) {
    return run(extended_jones_spectral_sweep, n_layers, &kOneWavelength, n_points, eps_o, eps_e,
               phi, theta, thickness, wavelength, angles, psi, amplitude, power, status, n_threads);
}

CALVERA_API int32_t calvera_4x4_spectral(const int32_t *n_layers, const int32_t *n_wavelengths,
                                         const int32_t *n_points, const Complex *eps_o,
                                         const Complex *eps_e, const double *phi,
                                         const double *theta, const double *thickness,
                                         const double *wavelengths, const double *angles,
                                         const double *psi, Complex *amplitude, double *power,
                                         int32_t *status, const int32_t *n_threads) {
    return run(scattering_spectral_sweep, n_layers, n_wavelengths, n_points, eps_o, eps_e, phi,
               theta, thickness, wavelengths, angles, psi, amplitude, power, status, n_threads);
}

CALVERA_API int32_t calvera_2x2_spectral(const int32_t *n_layers, const int32_t *n_wavelengths,
                                         const int32_t *n_points, const Complex *eps_o,
                                         const Complex *eps_e, const double *phi,
                                         const double *theta, const double *thickness,
                                         const double *wavelengths, const double *angles,
                                         const double *psi, Complex *amplitude, double *power,
                                         int32_t *status, const int32_t *n_threads) {
    return run(extended_jones_spectral_sweep, n_layers, n_wavelengths, n_points, eps_o, eps_e, phi,
               theta, thickness, wavelengths, angles, psi, amplitude, power, status, n_threads);
}

}  // extern "C"
