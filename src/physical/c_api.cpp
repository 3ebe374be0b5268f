// Exported routines of the physical outputs: every argument by reference.
// Each one dereferences its counts, answers the cases with nothing to
// compute, and forwards to the threaded sweeps of spectral_sweep.h; a sweep
// at one wavelength is a spectrum of one column. The sweeps write their
// statuses in the codes of the sweep family (common/status.h).
#include "calvera.h"
#include "common/layer_stack.h"
#include "common/status.h"
#include "physical/spectral_sweep.h"

using namespace calvera::physical;
namespace legacy = calvera::legacy;

namespace {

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
    if (n < 1) return calvera::fill_status(status, pairs, legacy::kSweepNoStack);
    const SpectralStack stack{{n, thickness, theta, phi, eps_o, eps_e}, columns, wavelengths};
    // No exception may reach the host; allocation failures are handled
    // inside before anything is computed, so this is the last guard only.
    try {
        return sweep(stack, points, angles, psi, amplitude, power, status, *n_threads,
                     legacy::sweep_code);
    } catch (...) {
        return calvera::fill_status(status, pairs, legacy::kSweepNoMemory);
    }
}

const int32_t kOneWavelength = 1;

}  // namespace

// The argument lists of the four routines as include/calvera.h declares
// them: the layers, then the sweep points and the outputs; the
// one-wavelength routines take `wavelength`, the spectral ones
// `n_wavelengths` after `n_layers` and `wavelengths`.
#define LAYER_ARGUMENTS                                                                 \
    const Complex *eps_o, const Complex *eps_e, const double *phi, const double *theta, \
        const double *thickness
#define POINT_ARGUMENTS                                                                          \
    const double *angles, const double *psi, Complex *amplitude, double *power, int32_t *status, \
        const int32_t *n_threads
#define ONE_WAVELENGTH_ARGUMENTS                                                                 \
    const int32_t *n_layers, const int32_t *n_points, LAYER_ARGUMENTS, const double *wavelength, \
        POINT_ARGUMENTS
#define SPECTRAL_ARGUMENTS                                                          \
    const int32_t *n_layers, const int32_t *n_wavelengths, const int32_t *n_points, \
        LAYER_ARGUMENTS, const double *wavelengths, POINT_ARGUMENTS

extern "C" {

CALVERA_API int32_t calvera_4x4_physical(ONE_WAVELENGTH_ARGUMENTS) {
    return run(scattering_spectral_sweep, n_layers, &kOneWavelength, n_points, eps_o, eps_e, phi,
               theta, thickness, wavelength, angles, psi, amplitude, power, status, n_threads);
}

CALVERA_API int32_t calvera_2x2_physical(ONE_WAVELENGTH_ARGUMENTS) {
    return run(extended_jones_spectral_sweep, n_layers, &kOneWavelength, n_points, eps_o, eps_e,
               phi, theta, thickness, wavelength, angles, psi, amplitude, power, status, n_threads);
}

CALVERA_API int32_t calvera_4x4_spectral(SPECTRAL_ARGUMENTS) {
    return run(scattering_spectral_sweep, n_layers, n_wavelengths, n_points, eps_o, eps_e, phi,
               theta, thickness, wavelengths, angles, psi, amplitude, power, status, n_threads);
}

CALVERA_API int32_t calvera_2x2_spectral(SPECTRAL_ARGUMENTS) {
    return run(extended_jones_spectral_sweep, n_layers, n_wavelengths, n_points, eps_o, eps_e, phi,
               theta, thickness, wavelengths, angles, psi, amplitude, power, status, n_threads);
}

}  // extern "C"
