// C++ core of the two-by-two (Jones-type) stack solver. The exported C
// routines _lien_2x2_cmm, _lien_2x2_cinv, _lien_2x2_layer, _lien_2x2_stack
// and lien_2x2_optics only unpack their arguments and forward to these.
//
// Geometry: z is the layer normal, y the tangential wave vector (in the plane
// of incidence), x normal to the plane of incidence. Every 2x2 matrix acts on
// the tangential electric field (E_y, E_x), i.e. (p, s) components. All
// complex arithmetic is the recovering convention of complex_recovering.h.
// Nothing here allocates, and nothing keeps state.
#ifndef CALVERA_TWO_BY_TWO_TWO_BY_TWO_H
#define CALVERA_TWO_BY_TWO_TWO_BY_TWO_H

#include <cstdint>

#include "calvera.h"

namespace calvera {
namespace two_by_two {

// 2x2 algebra. Both compute every element before storing any, so the output
// may be the same matrix as an input.
void matrix_product(const Mat2 &a, const Mat2 &b, Mat2 &x);  // x = a * b
void matrix_inverse(const Mat2 &a, Mat2 &x);                 // x = a^-1, zero matrix if det a == 0

// Propagation matrix P = diag(exp(i k0 d q_o), exp(i k0 d q_e)) and mode
// matrix Q (columns: tangential fields of the ordinary and the extraordinary
// forward wave) of one uniaxial layer at tangential component xi (units of k0).
void layer_matrices(Mat2 &P, Mat2 &Q, double theta, double phi, Complex eps_o, Complex eps_e,
                    double thickness, double xi, double k0);

// Stack matrix M = L0 * L1 * ... * L(n-1), Li = Qi Pi Qi^-1. With n <= 0 M is
// the identity and no array is read.
void stack_matrix(Mat2 &M, int32_t n_layers, const double *theta, const double *phi,
                  const Complex *eps_o, const Complex *eps_e, const double *thickness, double xi,
                  double k0);

// The layers of a stack, as the host passes them (arrays of n_layers).
struct LayerStack {
    int32_t n_layers;
    const double *thickness;
    const double *theta;
    const double *phi;
    const Complex *eps_o;
    const Complex *eps_e;
};

// Per-entry outputs of the sweep: the Jones matrix in the p/s basis and the
// squared moduli of its four elements (arrays of n_angles).
struct JonesOutputs {
    double *jpp2;
    double *jsp2;
    double *jps2;
    double *jss2;
    Complex *jpp;
    Complex *jsp;
    Complex *jps;
    Complex *jss;
};

// The sweep over n_angles directions of incidence. scratch must hold
// n_layers doubles (it receives the rotated azimuths of the current entry);
// when the stack has layers and scratch is null, nothing is written at all.
// With no layers neither scratch, psi, wavelength nor any layer array is read.
void optics_sweep(const JonesOutputs &out, int32_t n_angles, const double *angles,
                  const double *psi, double wavelength, const LayerStack &stack, double *scratch);

}  // namespace two_by_two
}  // namespace calvera

#endif
