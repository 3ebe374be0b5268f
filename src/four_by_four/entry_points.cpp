// Exported routines of the four-by-four solver (every argument by
// reference), the wave constants derived from the wavelength, and the two
// host-level drivers over the stack model.
//
// Stacks with fewer than one layer are not a stack: model_, cinter_ and
// ainter_ then return without dereferencing any further argument and write
// nothing. model_ also returns quietly for more layers than its tables hold
// (4096), so that no call can write outside them; cinter_ reports that case
// with its own line before model_ is reached.
#include "common/diagnostic.h"
#include "common/wave_number.h"
#include "four_by_four/four_by_four.h"

namespace calvera {
namespace four_by_four {

namespace {

// Speed of light as the single-precision constant 299792448 (not 299792458);
// eps0 = 1/(mu0 c^2) for this c. Every result depends on these bits.
constexpr double kSpeedOfLight = 299792448.0;
constexpr double kMu0 = 1.2566370614359173e-06;
constexpr double kEps0 = 8.854188408308249e-12;

}  // namespace

WaveConstants wave_constants(double wavelength) {
    WaveConstants w;
    w.k0 = wave_number(wavelength);
    w.omega_mu0 = (w.k0 * kSpeedOfLight) * kMu0;
    w.omega_eps0 = (w.k0 * kEps0) * kSpeedOfLight;
    return w;
}

void single_offset(Workspace &ws, const Stack &stack, int32_t n_angles, double wavelength,
                   double *power, Complex *amplitude, const double *angles, double psi) {
    if (stack.n_layers < 1) return;
    if (stack.n_layers > kLayerCapacity) {
        diagnostic_line("rebuild fortran with more layers");
        return;
    }
    const WaveConstants w = wave_constants(wavelength);
    int32_t ierr = 0;
    // A singular matrix has been reported by the model; nothing more to do.
    stack_model(ws, stack, n_angles, psi, 1.0, w.k0, w.omega_mu0, w.omega_eps0, power, amplitude,
                angles, ierr);
}

void sweep(Workspace &ws, const Stack &stack, int32_t n_angles, double wavelength, double *power,
           Complex *amplitude, const double *angles, const double *psi) {
    if (stack.n_layers < 1 || n_angles <= 0) return;
    if (stack.n_layers > kLayerCapacity) {
        // One refusal per point, as one cinter_ call per point gives.
        for (int32_t i = 0; i < n_angles; ++i) diagnostic_line("rebuild fortran with more layers");
        return;
    }
    sweep_points(ws, stack, n_angles, wavelength, power, amplitude, angles, psi, nullptr, true);
}

}  // namespace four_by_four
}  // namespace calvera

using calvera::four_by_four::Stack;
using calvera::four_by_four::static_workspace;

extern "C" {

CALVERA_API void smat_(const double *thickness, const int32_t *n_layers, Complex *r, Complex *t,
                       const Complex *q, const Mat4 *W, int32_t *ierr) {
    calvera::four_by_four::scattering_recursion(thickness, *n_layers, r, t, q, W, *ierr,
                                                calvera::kernels::shared_lu_scale_store());
}

CALVERA_API void model_(const int32_t *n_layers, const Complex *eps_o, const Complex *eps_e,
                        const double *phi, const double *theta, const double *thickness,
                        const int32_t * /* not read */, const int32_t *n_angles, const double *psi,
                        const double *angle_unit, const double *k0, const double *omega_mu0,
                        const double *omega_eps0, double *power, Complex *amplitude,
                        const double *angles, int32_t *ierr) {
    const int32_t n = *n_layers;
    if (n < 1 || n > calvera::four_by_four::kLayerCapacity) return;
    const Stack stack{n, eps_o, eps_e, phi, theta, thickness};
    calvera::four_by_four::stack_model(static_workspace(), stack, *n_angles, *psi, *angle_unit, *k0,
                                       *omega_mu0, *omega_eps0, power, amplitude, angles, *ierr);
}

CALVERA_API void cinter_(const int32_t *n_layers, const int32_t *n_angles, const Complex *eps_o,
                         const Complex *eps_e, const double *phi, const double *theta,
                         const double *thickness, const double *wavelength, double *power,
                         Complex *amplitude, const double *angles, const double *psi) {
    const int32_t n = *n_layers;
    if (n < 1) return;
    const Stack stack{n, eps_o, eps_e, phi, theta, thickness};
    calvera::four_by_four::single_offset(static_workspace(), stack, *n_angles, *wavelength, power,
                                         amplitude, angles, *psi);
}

CALVERA_API void ainter_(const int32_t *n_layers, const int32_t *n_angles, const Complex *eps_o,
                         const Complex *eps_e, const double *phi, const double *theta,
                         const double *thickness, const double *wavelength, double *power,
                         Complex *amplitude, const double *angles, const double *psi) {
    const int32_t n = *n_layers;
    if (n < 1) return;
    const int32_t points = *n_angles;
    if (points <= 0) return;
    const Stack stack{n, eps_o, eps_e, phi, theta, thickness};
    calvera::four_by_four::sweep(static_workspace(), stack, points, *wavelength, power, amplitude,
                                 angles, psi);
}

}  // extern "C"
