// Propagation and mode matrices of one homogeneous uniaxial layer for the
// two-by-two solver: the two forward eigenwaves (ordinary and extraordinary)
// at tangential wave vector k0 (0, xi, .), their normal components q_o, q_e
// and the ratios E_x / E_y of their electric fields. The arithmetic is in
// layer_terms.h, where the sweep reaches it stage by stage.
#include "two_by_two/layer_terms.h"
#include "two_by_two/two_by_two.h"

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

void _lien_2x2_layer(Mat2 *P, Mat2 *Q, double theta, double phi, Complex eps_o, Complex eps_e,
                     double thickness, double xi, double k0) {
    calvera::two_by_two::layer_matrices(*P, *Q, theta, phi, eps_o, eps_e, thickness, xi, k0);
}
