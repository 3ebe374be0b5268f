// Incidence within rounding of grazing (see grazing.h).
#include "physical/grazing.h"

#include <cmath>

#include "common/complex_plain.h"
#include "common/same_bits.h"

namespace calvera {
namespace physical {

namespace {

double modulus(Complex z) { return std::hypot(z.re, z.im); }

// Whether a wave of layer j grazes as well at xi^2 = e0: the ordinary one
// (q^2 = eps_o - xi^2) or, for a uniaxial layer, the extraordinary one,
// whose normal components have the product (eps_xx xi^2 - eps_o eps_e) /
// eps_zz with eps_xx = eps_o + delta c_x^2 (c_x the axis's component along
// the tangential wave vector).
bool grazes_too(const LayerStack &s, int32_t j, double e0, double psi) {
    const Complex eo = s.eps_o[j], ee = s.eps_e[j];
    if (!(modulus(Complex{eo.re - e0, eo.im}) > kGrazingMatch * e0)) return true;
    if (same_bits(eo.re, ee.re) && same_bits(eo.im, ee.im)) return false;
    const double cx = std::sin(s.theta[j]) * std::sin(s.phi[j] + psi);
    const Complex eps_xx = plain::add(eo, plain::scale(plain::sub(ee, eo), cx * cx));
    const Complex product = plain::mul(eo, ee);
    const Complex residue = plain::sub(plain::scale(eps_xx, e0), product);
    return !(modulus(residue) > kGrazingMatch * modulus(product));
}

}  // namespace

Grazing grazing_incidence(const LayerStack &stack, double alpha, double psi) {
    const double c = std::cos(alpha);
    if (!(c >= 0.0 && c * c <= kGrazingCosine2)) return Grazing::resolved;
    const Complex e = stack.eps_o[0];
    const bool transparent_isotropic = e.im == 0.0 && e.re > 0.0 && std::isfinite(e.re) &&
                                       same_bits(e.re, stack.eps_e[0].re) &&
                                       same_bits(e.im, stack.eps_e[0].im);
    if (!transparent_isotropic) return Grazing::resolved;
    for (int32_t j = 1; j < stack.n_layers; ++j)
        if (grazes_too(stack, j, e.re, psi)) return Grazing::unresolved;
    // A single medium is its own exit medium: nothing behind the incident
    // wave but itself.
    if (stack.n_layers == 1) return Grazing::unresolved;
    return Grazing::limit;
}

}  // namespace physical
}  // namespace calvera
