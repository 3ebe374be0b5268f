// Exported routines of the four-by-four solver: every argument by
// reference. Each one dereferences what it needs, refuses what the host must
// not pass, and forwards to the C++ core with the one static workspace (or,
// for calvera_4x4_sweep, to the reentrant parallel sweep).
//
// Stacks with fewer than one layer are not a stack: model_, cinter_ and
// ainter_ then return without dereferencing any further argument and write
// nothing. More layers than the static tables hold (4096) would be written
// outside them: model_ returns quietly, cinter_ writes the line "rebuild
// fortran with more layers" and ainter_ writes it once per point (one
// cinter_ call per point), all before anything else is read.
#include "calvera.h"
#include "common/diagnostic.h"
#include "common/layer_stack.h"
#include "common/status.h"
#include "four_by_four/parallel_sweep.h"
#include "four_by_four/scattering_recursion.h"
#include "four_by_four/stack_model.h"
#include "four_by_four/workspace.h"

using namespace calvera::four_by_four;

namespace {

// Refuses a stack beyond the static tables with one diagnostic line per
// point the host asked for; true when it did.
bool refuse_beyond_capacity(int32_t n_layers, int32_t lines) {
    if (n_layers <= kLayerCapacity) return false;
    for (int32_t i = 0; i < lines; ++i)
        calvera::diagnostic_line("rebuild fortran with more layers");
    return true;
}

}  // namespace

extern "C" {

CALVERA_API void smat_(const double *thickness, const int32_t *n_layers, Complex *r, Complex *t,
                       const Complex *q, const Mat4 *W, int32_t *ierr) {
    scattering_recursion(static_workspace(), thickness, *n_layers, r, t, q, W, *ierr);
}

CALVERA_API void model_(const int32_t *n_layers, const Complex *eps_o, const Complex *eps_e,
                        const double *phi, const double *theta, const double *thickness,
                        const int32_t * /* not read */, const int32_t *n_angles, const double *psi,
                        const double *angle_unit, const double *k0, const double *omega_mu0,
                        const double *omega_eps0, double *power, Complex *amplitude,
                        const double *angles, int32_t *ierr) {
    const int32_t n = *n_layers;
    if (n < 1 || n > kLayerCapacity) return;
    const calvera::LayerStack stack{n, thickness, theta, phi, eps_o, eps_e};
    stack_model(static_workspace(), stack, *n_angles, *psi, *angle_unit, *k0, *omega_mu0,
                *omega_eps0, power, amplitude, angles, *ierr);
}

CALVERA_API void cinter_(const int32_t *n_layers, const int32_t *n_angles, const Complex *eps_o,
                         const Complex *eps_e, const double *phi, const double *theta,
                         const double *thickness, const double *wavelength, double *power,
                         Complex *amplitude, const double *angles, const double *psi) {
    const int32_t n = *n_layers;
    if (n < 1 || refuse_beyond_capacity(n, 1)) return;
    const calvera::LayerStack stack{n, thickness, theta, phi, eps_o, eps_e};
    single_offset(static_workspace(), stack, *n_angles, *wavelength, power, amplitude, angles,
                  *psi);
}

CALVERA_API void ainter_(const int32_t *n_layers, const int32_t *n_angles, const Complex *eps_o,
                         const Complex *eps_e, const double *phi, const double *theta,
                         const double *thickness, const double *wavelength, double *power,
                         Complex *amplitude, const double *angles, const double *psi) {
    const int32_t n = *n_layers;
    if (n < 1) return;
    const int32_t points = *n_angles;
    if (points <= 0 || refuse_beyond_capacity(n, points)) return;
    const calvera::LayerStack stack{n, thickness, theta, phi, eps_o, eps_e};
    sweep_points(static_workspace(), stack, points, *wavelength, power, amplitude, angles, psi,
                 nullptr);
}

CALVERA_API void calvera_4x4_sweep(const int32_t *n_layers, const int32_t *n_points,
                                   const Complex *eps_o, const Complex *eps_e, const double *phi,
                                   const double *theta, const double *thickness,
                                   const double *wavelength, double *power, Complex *amplitude,
                                   const double *angles, const double *psi, int32_t *status,
                                   const int32_t *n_threads) {
    const int32_t points = *n_points;
    if (points <= 0) return;
    const int32_t n = *n_layers;
    if (n < 1) {
        calvera::fill_status(status, points, calvera::legacy::kSweepNoStack);
        return;
    }
    const calvera::LayerStack stack{n, thickness, theta, phi, eps_o, eps_e};
    // No exception may reach the host. Allocation failure is handled inside
    // before anything is computed; a thread that cannot be started leaves
    // its points to the others, and the points themselves neither allocate
    // nor throw. This is the last guard only.
    try {
        parallel_sweep(stack, points, *wavelength, power, amplitude, angles, psi, status,
                       *n_threads, calvera::legacy::sweep_code);
    } catch (...) {
        calvera::fill_status(status, points, calvera::legacy::kSweepNoMemory);
    }
}

}  // extern "C"
