// Incidence within rounding of grazing.
//
// The solvers take the tangential component xi = n sin(alpha) of the
// incident wave (n = sqrt(Re eps) of the incidence medium) and form every
// normal component from it, q^2 = eps - xi^2. For the incidence medium
// itself q^2 = n^2 cos^2(alpha), which that difference resolves only while
// cos^2(alpha) is well above the rounding of n^2: once cos^2(alpha) <=
// kGrazingCosine2 the incident wave's normal component, and with it the
// flux it carries, is rounding alone (zero, or evanescent: 0/0 power
// fractions). There the outputs take their limit at grazing incidence.
//
// The limit: as cos(alpha) -> 0 the incident p wave's admittance grows
// without bound and the s wave's vanishes, against the finite admittances
// of the stack behind them, so r -> -1 for both (in the common basis, as
// the Fresnel forms give it), the cross terms and t -> 0, R -> 1 and T -> 0
// (to order cos(alpha) / |q_j|, |q_j| the smallest normal component of the
// waves behind the first interface). When some layer behind the first
// interface has a wave grazing as well (|q_j|^2 below kGrazingMatch of the
// incidence permittivity: the same medium again, or one matched to it at
// grazing), the limit depends on digits the angle does not give, and the
// point has no resolved answer.
#ifndef CALVERA_PHYSICAL_GRAZING_H
#define CALVERA_PHYSICAL_GRAZING_H

#include "calvera.h"
#include "common/layer_stack.h"

namespace calvera {
namespace physical {

constexpr double kGrazingCosine2 = 8.881784197001252e-16;  // 4 x 2^-52
constexpr double kGrazingMatch = 1e-06;

enum class Grazing {
    resolved,    // not within rounding of grazing (or not a transparent
                 // isotropic incidence medium): computed as usual
    limit,       // the grazing limit applies
    unresolved,  // within rounding of grazing, with another wave grazing too
};

// Whether the point at angle alpha and azimuth offset psi is within rounding
// of grazing incidence, and if so whether its limit applies.
Grazing grazing_incidence(const LayerStack &stack, double alpha, double psi);

}  // namespace physical
}  // namespace calvera

#endif
