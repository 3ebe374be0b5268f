// Generalised ellipsometry of a Jones matrix: three complex ratios, each
// written as tan(Psi) exp(i Delta),
//   tan Psi_pp exp(i Delta_pp) = j_pp / j_ss,
//   tan Psi_ps exp(i Delta_ps) = j_ps / j_pp,
//   tan Psi_sp exp(i Delta_sp) = j_sp / j_ss,
// the definitions of M. Schubert, Phys. Rev. B 53, 4265 (1996), with the
// first letter the outgoing polarisation (basis of mueller.h). Psi lies in
// [0, pi/2]; Delta in (-pi, pi]. With fields exp(i(k.r - omega t)) an
// absorbing isotropic substrate gives Delta_pp in (-pi, 0): the opposite
// sign to texts that write exp(+i omega t).
//
// Two conventions for Delta:
//   kDeltaBasis: the ratios of the amplitudes in the basis itself. Its
//     reflected p vector is p_r = s x k_r, so at normal incidence on a bare
//     isotropic substrate j_pp = -j_ss and Delta_pp = pi (180 degrees).
//   kDeltaReversedReflectedP: the reflected p amplitude taken along -p_r
//     (the sign convention of earlier versions of this package, whose
//     reflected p vector has the same tangential component as the
//     incident one): j_pp and j_ps change sign, so Delta_pp moves by pi
//     (0 at normal incidence on glass), while Delta_ps and Delta_sp, ratios
//     with j_pp or j_ss on both sides, do not change. It is meant for
//     reflection; for transmission the two conventions agree and the basis
//     one applies.
#ifndef CALVERA_POLARIMETRY_GENERALISED_ELLIPSOMETRY_H
#define CALVERA_POLARIMETRY_GENERALISED_ELLIPSOMETRY_H

#include <cstdint>

#include "calvera.h"

namespace calvera {
namespace polarimetry {

enum DeltaConvention : int32_t {
    kDeltaBasis = 0,
    kDeltaReversedReflectedP = 1,
};

// psi[0..2] and delta[0..2] receive (pp, ps, sp) for one Jones matrix
// (jones[0..3] = jpp, jsp, jps, jss). Psi = atan2(|num|, |den|), so a zero
// denominator gives pi/2 rather than an overflowing quotient; Psi is NaN
// when both are zero. Delta = arg(num conj(den)), NaN when either is zero
// (no phase; for instance Delta_ps and Delta_sp of an isotropic sample,
// where j_ps = j_sp = 0, or Delta_pp at the Brewster angle). Returns
// kNotFinite, with all six outputs NaN, when an entry is not
// finite.
int32_t generalised_ellipsometry(const Complex *jones, DeltaConvention convention, double *psi,
                                 double *delta);

}  // namespace polarimetry
}  // namespace calvera

#endif
