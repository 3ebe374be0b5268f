// Exported routines of the two-by-two solver. Each one dereferences its
// by-reference arguments and forwards to the C++ core: the 2x2 algebra
// (matrix2.h), the layer and stack matrices (layer_matrix.h,
// stack_matrix.h) and the sweep (sweep.h). Every count and every pointer
// the host passes is acceptable to the cores (a count below one is an empty
// stack or an empty sweep), so nothing is refused here.
#include "calvera.h"
#include "common/layer_stack.h"
#include "two_by_two/layer_matrix.h"
#include "two_by_two/matrix2.h"
#include "two_by_two/stack_matrix.h"
#include "two_by_two/sweep.h"

using namespace calvera::two_by_two;

void _lien_2x2_cmm(const Mat2 *A, const Mat2 *B, Mat2 *X) { matrix_product(*A, *B, *X); }

void _lien_2x2_cinv(const Mat2 *A, Mat2 *X) { matrix_inverse(*A, *X); }

void _lien_2x2_layer(Mat2 *P, Mat2 *Q, double theta, double phi, Complex eps_o, Complex eps_e,
                     double thickness, double xi, double k0) {
    layer_matrices(*P, *Q, theta, phi, eps_o, eps_e, thickness, xi, k0);
}

void _lien_2x2_stack(Mat2 *M, int32_t n_layers, const double *theta, const double *phi,
                     const Complex *eps_o, const Complex *eps_e, const double *thickness, double xi,
                     double k0) {
    stack_matrix(*M, n_layers, theta, phi, eps_o, eps_e, thickness, xi, k0);
}

void lien_2x2_optics(double *jpp2, double *jsp2, double *jps2, double *jss2, Complex *jpp,
                     Complex *jsp, Complex *jps, Complex *jss, const int32_t *n_angles,
                     const double *angles, const double *psi, const double *wavelength,
                     const int32_t *n_layers, const double *thickness, const double *theta,
                     const double *phi, const Complex *eps_o, const Complex *eps_e) {
    const JonesOutputs out{jpp2, jsp2, jps2, jss2, jpp, jsp, jps, jss};
    const calvera::LayerStack stack{*n_layers, thickness, theta, phi, eps_o, eps_e};
    run_sweep(out, *n_angles, angles, psi, wavelength, stack, 1);
}

// The sweep of lien_2x2_optics on several threads: all threads read the one
// layer table of the call (built before they start, never written after)
// and each entry is written by exactly one of them, so every entry has the
// bits lien_2x2_optics gives it, whatever the number of threads.
void calvera_2x2_sweep(double *jpp2, double *jsp2, double *jps2, double *jss2, Complex *jpp,
                       Complex *jsp, Complex *jps, Complex *jss, const int32_t *n_angles,
                       const double *angles, const double *psi, const double *wavelength,
                       const int32_t *n_layers, const double *thickness, const double *theta,
                       const double *phi, const Complex *eps_o, const Complex *eps_e,
                       const int32_t *n_threads) {
    const JonesOutputs out{jpp2, jsp2, jps2, jss2, jpp, jsp, jps, jss};
    const calvera::LayerStack stack{*n_layers, thickness, theta, phi, eps_o, eps_e};
    run_sweep(out, *n_angles, angles, psi, wavelength, stack, *n_threads);
}
