// Stack matrix of the two-by-two solver: the product of the layer matrices
// Q P Q^-1, layer 0 leftmost, so that the field entering through the last
// layer is carried by that layer first and by layer 0 last.
#include "common/flatten.h"
#include "two_by_two/layer_terms.h"
#include "two_by_two/two_by_two.h"

namespace calvera {
namespace two_by_two {

CALVERA_FLATTEN void stack_matrix(Mat2 &M, int32_t n_layers, const double *theta, const double *phi,
                                  const Complex *eps_o, const Complex *eps_e,
                                  const double *thickness, double xi, double k0) {
    M.m[0] = Complex{1.0, 0.0};
    M.m[1] = Complex{0.0, 0.0};
    M.m[2] = Complex{0.0, 0.0};
    M.m[3] = Complex{1.0, 0.0};
    // Any count below one is an empty stack (and n_layers - 1 must not be
    // formed for the most negative count).
    if (n_layers <= 0) return;

    // Last layer first; each step multiplies the running product from the
    // left, grouped as M <- Q (P (Q^-1 M)) so that the bits do not depend on
    // how a compiler might reassociate a longer expression.
    const double xi2 = xi * xi;
    for (int32_t i = n_layers - 1; i >= 0; --i) {
        const LayerConstants L =
            layer_constants(theta[i], phi[i], eps_o[i], eps_e[i], thickness[i], k0);
        Mat2 P, Q;
        wave_matrices(P, Q, L, azimuth_terms(L, phi[i]), xi, xi2);
        advance(M, P, Q);
    }
}

}  // namespace two_by_two
}  // namespace calvera

void _lien_2x2_stack(Mat2 *M, int32_t n_layers, const double *theta, const double *phi,
                     const Complex *eps_o, const Complex *eps_e, const double *thickness, double xi,
                     double k0) {
    calvera::two_by_two::stack_matrix(*M, n_layers, theta, phi, eps_o, eps_e, thickness, xi, k0);
}
