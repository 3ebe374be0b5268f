// The four-by-four solution of a stack of general layers (a full complex
// permittivity tensor per layer, include/calvera/tensor.h) between two
// isotropic outer media: the check of such a stack, and the electric-field
// Jones matrices and Poynting power fractions of one point in the basis of
// the physical outputs (outer_basis.h, isotropic media).
//
// The modes of every inner layer come from four_by_four/general_modes.h
// (an exactly isotropic film, a multiple of the identity, takes the p and s
// waves below instead, unit-normalised). Those of the outer media are
// their p and s waves written out, so that the mode amplitudes are the
// Jones coefficients themselves:
//   forward  p: psi = (q / n,  n, 0, 0),  s: psi = (0, 0, 1,  q)
//   backward p: psi = (-q / n, n, 0, 0),  s: psi = (0, 0, 1, -q)
// (psi = (Ex, Hy, Ey, -Hx), H as Z0 H, n = sqrt(eps), q = sqrt(eps - xi^2)
// the root that decays towards +z or is positive). The layers are folded
// into a scattering matrix one interface at a time, with every amplitude
// referred to the face of its layer towards which its wave decays, so only
// factors of modulus at most one enter the arithmetic.
#ifndef CALVERA_PHYSICAL_GENERAL_SOLVER_H
#define CALVERA_PHYSICAL_GENERAL_SOLVER_H

#include <complex>
#include <cstdint>

#include "calvera.h"
#include "common/stack_check.h"
#include "four_by_four/general_modes.h"

namespace calvera {
namespace physical {

// kOk, or kBadStack with the first rule broken in *fault (tensor.h states
// the rules; n_sets as in StackRules).
// With `incoherent`, inner layers may be flagged 0 (incoherent) as well.
int32_t check_tensor_stack(const calvera_tensor_stack *stack, int32_t n_sets,
                           StackFault *fault = nullptr, bool incoherent = false);

// One point: the layers' tensors `eps` (9 per layer, column by column),
// thicknesses (the outer media's not read), vacuum wave number k0 (in the
// inverse unit of the thicknesses), angle of incidence alpha in the medium
// of incidence and azimuth offset. Writes r[0..3], t[0..3] (jpp, jsp, jps,
// jss), R[0..3], T[0..3] and returns kOk, or kSingular with nothing
// written. Allocates nothing.
int32_t tensor_point(int32_t n_layers, const calvera_complex *eps, const double *thickness,
                     double k0, double alpha, double azimuth, std::complex<double> r[4],
                     std::complex<double> t[4], double R[4], double T[4]);

// The waves of one medium of a tensor stack at tangential component xi:
// q[0], q[1] and columns 0, 1 of `field` the forward pair, q[2], q[3] and
// columns 2, 3 the backward pair, flux[k] the Poynting z component of
// column k. An isotropic medium (a multiple of the identity, not zero)
// takes its p and s waves in the order p, s, written out as for the outer
// media above (so that amplitudes on them are Jones coefficients);
// `unit` normalises those columns to unit length (as inner films take
// them). Any other medium takes general_modes of its tensor turned about z
// by the azimuth offset. False when its modes cannot be separated.
struct MediumWaves {
    std::complex<double> q[4];
    four_by_four::general::Matrix4 field;
    double flux[4];
};
bool medium_waves(const calvera_complex *eps, double xi, double azimuth, bool unit,
                  MediumWaves &waves);

// The scattering matrix of the block of layers 0 .. n_layers - 1 of `eps`
// (9 values per layer, thickness[j] for the inner ones, k0 the vacuum wave
// number in its inverse unit;
// the outer two are not crossed), between the waves `front` of its first
// medium and `back` of its last: with a the forward amplitudes at the
// first face and at the last, b the backward ones,
//   a_back = s11 a_front + s12 b_back,   b_front = s21 a_front + s22 b_back,
// each block 2x2, column by column (entry (o, i) at 2 i + o). The inner
// layers take their waves as tensor_point does. False (kSingular) when a
// layer's modes cannot be separated or an interface has no solution.
// Allocates nothing.
struct BlockScattering {
    std::complex<double> s11[4], s12[4], s21[4], s22[4];
};
bool tensor_block(int32_t n_layers, const calvera_complex *eps, const double *thickness, double k0,
                  double xi, double azimuth, const MediumWaves &front, const MediumWaves &back,
                  BlockScattering &out);

}  // namespace physical
}  // namespace calvera

#endif
