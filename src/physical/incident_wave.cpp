// The incident wave for a Jones vector (E_p, E_s): a 2x2 solve for the
// amplitudes of the incidence medium's forward waves from the projections
// of their electric fields on p and s (see incident_wave.h).
#include "physical/incident_wave.h"

#include <cmath>

#include "common/complex_plain.h"

namespace calvera {
namespace physical {

using plain::mul;
using plain::scale;
using plain::sub;

bool incident_wave(const MediumWaves &incidence, const four_by_four::LayerOptics &layer,
                   const Direction &d, Complex e_p, Complex e_s, IncidentWave &out) {
    // Projections of the two forward waves' unit-amplitude fields:
    // on p = (cos alpha, 0, -sin alpha) and on s = y.
    Complex on_p[2], on_s[2];
    for (int k = 0; k < 2; ++k) {
        Complex E[3];
        electric_field(layer, d.kx_over_omega_eps0, &incidence.modes.m[4 * k], E);
        on_p[k] = sub(scale(E[0], d.cos_alpha), scale(E[2], d.sin_alpha));
        on_s[k] = E[1];
    }
    const Complex det = sub(mul(on_p[0], on_s[1]), mul(on_p[1], on_s[0]));
    if (det.re == 0.0 && det.im == 0.0) return false;
    const plain::SmithDivisor by_det = plain::smith_divisor(det);
    out.amplitude[0] = plain::divide(sub(mul(on_s[1], e_p), mul(on_p[1], e_s)), by_det);
    out.amplitude[1] = plain::divide(sub(mul(on_p[0], e_s), mul(on_s[0], e_p)), by_det);
    Complex psi[4];
    combine_modes<0, 2>(incidence.modes, out.amplitude, psi);
    out.flux = normal_flux(psi);
    for (const Complex &a : out.amplitude)
        if (!std::isfinite(a.re) || !std::isfinite(a.im)) return false;
    return std::isfinite(out.flux);
}

}  // namespace physical
}  // namespace calvera
