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

namespace calvera {
namespace physical {

// kOk, or kBadStack with the first rule broken in *fault (tensor.h states
// the rules; n_sets as in StackRules).
int32_t check_tensor_stack(const calvera_tensor_stack *stack, int32_t n_sets,
                           StackFault *fault = nullptr);

// One point: the layers' tensors `eps` (9 per layer, column by column),
// thicknesses (the outer media's not read), vacuum wave number k0 (in the
// inverse unit of the thicknesses), angle of incidence alpha in the medium
// of incidence and azimuth offset. Writes r[0..3], t[0..3] (jpp, jsp, jps,
// jss), R[0..3], T[0..3] and returns kOk, or kSingular with nothing
// written. Allocates nothing.
int32_t tensor_point(int32_t n_layers, const calvera_complex *eps, const double *thickness,
                     double k0, double alpha, double azimuth, std::complex<double> r[4],
                     std::complex<double> t[4], double R[4], double T[4]);

}  // namespace physical
}  // namespace calvera

#endif
