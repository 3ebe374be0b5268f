// The stack matrix of a whole stack, one layer after the other from the
// last (the core of _lien_2x2_stack).
#include "two_by_two/stack_matrix.h"

#include "two_by_two/flatten.h"
#include "two_by_two/layer_matrix.h"

namespace calvera {
namespace two_by_two {

CALVERA_FLATTEN void stack_matrix(Mat2 &M, int32_t n_layers, const double *theta, const double *phi,
                                  const Complex *eps_o, const Complex *eps_e,
                                  const double *thickness, double xi, double k0) {
    set_identity(M);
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
