// The field in depth and the power each film absorbs in a stack of general
// layers (include/calvera/tensor.h), from the amplitudes of every medium's
// four waves.
//
// The amplitudes of film j come from two scattering matrices of the
// general-layer solver (physical/general_solver.h, tensor_block): that of
// the media 0 .. j, with a_j and b_j the forward and backward amplitudes at
// the film's entry face, a_j = S11 a_0 + S12 b_j, and the reflection G of
// the media j .. last seen from inside the film at its exit face. With Pf,
// Pb the forward and backward factors across the film (modulus at most one),
//   a_j = (I - S12 Pb G Pf)^-1 S11 a_0,   b_j(exit) = G Pf a_j,
// and the field at depth s into the film is
//   psi = sum_k a_jk exp(i q_k k0 s) v_k + b_jk exp(i q_k k0 (s - d)) v_k,
// each factor again of modulus at most one. The incidence medium's waves
// are a_0 = (E_p, E_s) and b_0 = S21 a_0 of the whole stack, the exit
// medium's forward waves S11 a_0.
#ifndef CALVERA_FIELDS_TENSOR_FIELDS_H
#define CALVERA_FIELDS_TENSOR_FIELDS_H

#include <complex>
#include <cstdint>

#include "calvera.h"

namespace calvera {
namespace fields {

// The field (Ex, Ey, Ez) at depth z (from the first interface; on an
// interface, the medium before it) into field[3], in units of the incident
// field, at vacuum wave number k0, angle of incidence alpha and azimuth
// offset, for the incident Jones vector polarisation (E_p, E_s). kOk or
// kSingular (nothing written).
int32_t tensor_field(int32_t n_layers, const calvera_complex *eps, const double *thickness,
                     double k0, double alpha, double azimuth,
                     const std::complex<double> polarisation[2], double z,
                     std::complex<double> field[3]);

// The fractions of the incident power absorbed by every film (absorbed[j],
// j from 0, n_layers - 2 values), reflected and transmitted. kOk,
// kSingular or kNoLight (an incident wave carrying no flux); on a failure
// absorbed may hold some values, reflected and transmitted are not
// written.
int32_t tensor_absorption(int32_t n_layers, const calvera_complex *eps, const double *thickness,
                          double k0, double alpha, double azimuth,
                          const std::complex<double> polarisation[2], double *absorbed,
                          double *reflected, double *transmitted);

}  // namespace fields
}  // namespace calvera

#endif
