// Ellipsometric angles of a Mueller matrix with the block form of an
// isotropic response (no conversion between p and s):
//   M / m11 = [[1, -N, 0, 0], [-N, 1, 0, 0], [0, 0, C, -S], [0, 0, S, C]],
// N = cos 2 Psi, C = sin 2 Psi cos Delta, S = sin 2 Psi sin Delta for the
// Mueller matrix of diag(j_pp, j_ss) with tan Psi e^(i Delta) = j_pp / j_ss
// (basis and Stokes convention of mueller.h). A weighted sum of such
// matrices, the light of an incoherent substrate's back side or an average
// over a band, keeps the form but has N^2 + C^2 + S^2 < 1. Psi and Delta
// are then taken as an ellipsometer reports them from N, C and S:
//   Psi = acos(N) / 2 in [0, pi/2],  Delta = atan2(S, C) in (-pi, pi],
// with P = sqrt(N^2 + C^2 + S^2) (1 for a non-depolarising matrix), the
// degree of polarisation of the reflected light for incident light at 45
// degrees to p and s. The Delta conventions are those of
// generalised_ellipsometry.h: kDeltaReversedReflectedP reverses the
// reflected p amplitude, which changes the signs of C and S (Delta moves by
// pi).
#ifndef CALVERA_POLARIMETRY_MUELLER_ELLIPSOMETRY_H
#define CALVERA_POLARIMETRY_MUELLER_ELLIPSOMETRY_H

#include <cstdint>

#include "polarimetry/generalised_ellipsometry.h"

namespace calvera {
namespace polarimetry {

// Entries that the block form fixes (zeros and the pairs m12 = m21, m22 =
// m11, m33 = m44, m34 = -m43) may depart from it by this much relative to
// m11 before the matrix counts as converting p and s.
constexpr double kIsotropicFormTolerance = 1e-9;

// angles[0..2] = Psi, Delta, P of one Mueller matrix (16 values, column by
// column). Returns kOk; kNoLight (m11 not
// positive), kNotFinite (an entry NaN or infinite) or
// kBadValue (the matrix does not have the block form: the
// sample converts p and s, and Psi and Delta of one ratio do not describe
// it), with the three outputs NaN. Delta is NaN where C = S = 0 (no phase).
int32_t mueller_ellipsometry(const double *mueller, DeltaConvention convention, double *angles);

}  // namespace polarimetry
}  // namespace calvera

#endif
