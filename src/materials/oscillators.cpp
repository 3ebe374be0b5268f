// Drude and Lorentz oscillators: the permittivity of bound (Lorentz) and
// free (Drude) charges driven at photon energy E. With the time factor
// exp(-i omega t) the response of one damped oscillator is
// S / (E0^2 - E^2 - i Gamma E), whose imaginary part
// S Gamma E / ((E0^2 - E^2)^2 + Gamma^2 E^2) is >= 0 for S, Gamma >= 0: the
// medium absorbs. A free-carrier (Drude) term is the oscillator with no
// restoring force, E0 = 0 and S = Ep^2 (Ep the plasma energy):
// -Ep^2 / (E^2 + i Gamma E).
#include "common/complex_plain.h"
#include "materials/materials.h"

namespace calvera {
namespace materials {

Complex lorentz_term(double strength, double resonance, double broadening, double energy) {
    const Complex denominator{resonance * resonance - energy * energy, -broadening * energy};
    return plain::div(Complex{strength, 0.0}, denominator);
}

Complex drude_permittivity(const double *p, double energy) {
    const Complex free = lorentz_term(p[1] * p[1], 0.0, p[2], energy);
    return Complex{p[0] + free.re, free.im};
}

Complex lorentz_permittivity(const double *p, int32_t n_p, double energy) {
    Complex eps{p[0], 0.0};
    for (int32_t j = 1; j + 2 < n_p; j += 3)
        eps = plain::add(eps, lorentz_term(p[j], p[j + 1], p[j + 2], energy));
    return eps;
}

}  // namespace materials
}  // namespace calvera
