// The common basis of Calvera's physical outputs, applied to the modes of an
// outer medium (the medium of incidence or the exit medium) as the
// four-by-four layer modes give them.
//
// Frame: z the stack normal pointing into the stack, x-z the plane of
// incidence with the tangential wave vector k0 xi along +x, fields
// exp(i(k.r - omega t)), so absorbing media have Im eps > 0.
//
// Isotropic medium (eps_e equal to eps_o): slot 0 is p, slot 1 is s, with
// s = y for every wave and p = s x k-hat for the wave's own direction:
//   incident    p = ( cos a, 0, -sin a)
//   reflected   p = (-cos a, 0, -sin a)
//   transmitted p = ( cos b, 0, -sin b)
// (complex cosines cos = q / (k0 n) and sines xi / n, n = sqrt(eps) the
// principal root, for absorbing media and evanescent waves). A wave's p
// amplitude is its Z0 H_y / n, exactly the coefficient of that p vector;
// its s amplitude is E_y.
//
// Uniaxial medium (eps_e differs from eps_o): slot 0 is the extraordinary,
// slot 1 the ordinary eigenwave of the medium. A slot's amplitude is the
// coefficient of the wave's electric field on a unit vector e (Hermitian
// length 1) that is a positive multiple of
//   ordinary       c x kappa
//   extraordinary  eps^-1 (kappa x (kappa x c))
// with kappa = (xi, 0, q / k0) the wave's own normalised wave vector and c
// = (sin t sin f, -sin t cos f, cos t) the optic axis (f the azimuth plus
// the sweep offset). Where a wave travels along the optic axis (kappa x c
// vanishes to 1e-12 of |kappa|), both waves see eps_o alone and the
// isotropic p and s of index sqrt(eps_o) stand in.
//
// Power: the z component of the time-averaged Poynting vector of each wave,
// Re(E x conj(H))_z / 2; in a lossless medium (both permittivities real) a
// wave with Im q != 0 is evanescent and carries exactly none.
#ifndef CALVERA_PHYSICAL_OUTER_BASIS_H
#define CALVERA_PHYSICAL_OUTER_BASIS_H

#include "calvera.h"
#include "four_by_four/layer_modes.h"
#include "four_by_four/point_solution.h"

namespace calvera {
namespace physical {

// What the conversion needs about the four modes of an outer medium, by the
// common basis's slots: raw[k] is the recursion's slot (0 or 1) holding
// basis slot k, amplitude the coefficient of the unit field vector of that
// mode on the slot's basis vector, flux its Poynting z component (units of
// the mode vectors; only ratios are used).
struct SlotBasis {
    int raw[2];
    Complex forward_amplitude[2];
    Complex backward_amplitude[2];
    double forward_flux[2];
    double backward_flux[2];
};

// The basis of an outer medium with permittivities and axis `layer` (its
// azimuth including the point's offset) and ordered modes `modes`, at
// tangential component xi, vacuum wave number k0 and z0 = omega mu0 / k0
// (the vacuum impedance in the modes' units).
void outer_basis(const four_by_four::LayerOptics &layer, const four_by_four::OuterModes &modes,
                 double xi, double k0, double z0, SlotBasis &basis);

// Time-averaged Poynting z component of a field vector (Ex, Hy, Ey, -Hx).
double poynting_z(const Complex u[4]);

}  // namespace physical
}  // namespace calvera

#endif
