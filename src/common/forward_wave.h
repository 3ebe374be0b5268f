// Which root of a uniaxial medium's extraordinary quadratic is the forward
// wave, shared by both solvers.
//
// At a fixed tangential wave vector the extraordinary wave's normal
// component solves eps_zz q^2 + 2 B q + C = 0; its two roots are
// q = (-B +- R) / eps_zz with R a square root of the discriminant, and
// (eps k)_z = +-R per unit k0. Which sign is physical depends on the
// branch of R, and a principal root of a product (what both solvers form)
// lands on either branch once the product's argument passes the negative
// real axis: metals, strongly absorbing semiconductors, hyperbolic media.
//
// In a passive medium exactly one root is the forward wave, the one that
//   - decays towards +z: Im q+ - Im q- = 2 Im(R / eps_zz) > 0, and
//   - carries energy towards +z: S_z is proportional to
//     Re(R / (eps_o eps_e)) (exact for a lossless medium, where the
//     time-averaged Poynting vector of the extraordinary wave is parallel to
//     eps k / (eps_o eps_e)).
// For a lossy wave both hold (the wave dissipates, so its flux points the
// way it decays); for a propagating wave of a lossless medium the first is
// exactly zero and the second decides, for an evanescent one the reverse.
// So the two indicators never disagree in exact arithmetic. When rounding
// leaves one of them a residue of the wrong sign (a nearly lossless wave, a
// nearly evanescent one), the other is the larger relative to its own
// scale, and that one decides. Media with gain (Im eps < 0) keep the
// principal root: there the decaying and the energy-carrying wave differ.
#ifndef CALVERA_COMMON_FORWARD_WAVE_H
#define CALVERA_COMMON_FORWARD_WAVE_H

#include <cmath>

#include "calvera.h"

namespace calvera {

// No gain in either permittivity (a zero imaginary part of either sign
// counts as lossless; NaN does not pass).
inline bool is_passive(Complex eps_o, Complex eps_e) { return eps_o.im >= 0.0 && eps_e.im >= 0.0; }

// m = R / eps_zz for the root R a solver has formed, w = eps_zz / (eps_o
// eps_e): true when the root with -R is the forward wave instead. NaN
// indicators keep the root formed.
inline bool other_root_is_forward(Complex m, Complex w) {
    const double decay = m.im;                      // sign of Im q+ - Im q-
    const double flux = m.re * w.re - m.im * w.im;  // sign of Re(R / (eps_o eps_e))
    if (!(decay < 0.0 || flux < 0.0)) return false;
    if (std::isnan(decay) || std::isnan(flux)) return false;
    if (decay <= 0.0 && flux <= 0.0) return true;
    // Opposite signs: the larger of |Im(R / eps_zz)| / |R / eps_zz| and
    // |Re(R / (eps_o eps_e))| / |R / (eps_o eps_e)| decides.
    return std::fabs(decay) * std::hypot(w.re, w.im) >= std::fabs(flux) ? decay < 0.0 : flux < 0.0;
}

// The ordinary wave's principal root sqrt(eps_o - xi^2) decays (Im >= 0)
// whenever Im eps_o >= 0, except on the negative real axis with a negative
// zero imaginary part, where it is the growing root: true there.
inline bool ordinary_root_grows(Complex root, Complex eps_o) {
    return root.im < 0.0 && !(eps_o.im < 0.0);
}

}  // namespace calvera

#endif
