// Propagation and mode matrices of one uniaxial layer in a single call
// (the core of _lien_2x2_layer): the three stages of layer_matrix.h in turn.
#include "two_by_two/layer_matrix.h"

namespace calvera {
namespace two_by_two {

void layer_matrices(Mat2 &P, Mat2 &Q, double theta, double phi, Complex eps_o, Complex eps_e,
                    double thickness, double xi, double k0) {
    const LayerConstants L = layer_constants(theta, phi, eps_o, eps_e, thickness, k0);
    const AzimuthTerms t = azimuth_terms(L, phi);
    wave_matrices(P, Q, L, t, xi, xi * xi);
}

}  // namespace two_by_two
}  // namespace calvera
