// The Tauc-Lorentz model of amorphous semiconductors and dielectrics
// (G. E. Jellison Jr. and F. A. Modine, Appl. Phys. Lett. 69, 371 (1996),
// with the erratum Appl. Phys. Lett. 69, 2137 (1996)): a Lorentz oscillator
// multiplied by the Tauc joint density of states above the gap Eg,
//
//   eps2(E) = A E0 C (E - Eg)^2 / ((E^2 - E0^2)^2 + C^2 E^2) / E   (E > Eg)
//   eps2(E) = 0                                                   (E <= Eg),
//
// and eps1 - eps_inf its Kramers-Kronig transform
// (2/pi) P int_Eg^inf x eps2(x) / (x^2 - E^2) dx in closed form. With
//   alpha = sqrt(4 E0^2 - C^2),  gamma^2 = E0^2 - C^2/2,
//   zeta^4 = (E^2 - gamma^2)^2 + alpha^2 C^2 / 4,
// the transform is the sum of five terms (see tauc_lorentz_eps1). The last
// two carry ln|E - Eg| with the weights -(E^2 + Eg^2)/E and 2 Eg, which add
// to -(E - Eg)^2 / E: they are evaluated together in that form, which is
// finite (and continuous) at E = Eg, where the two logarithms taken apart
// would each be infinite.
#include <cmath>

#include "common/numbers.h"
#include "materials/materials.h"

namespace calvera {
namespace materials {

namespace {

// x^2 ln|x|, continued by its limit 0 at x = 0.
double square_log(double x) { return x == 0.0 ? 0.0 : x * x * std::log(std::fabs(x)); }
}  // namespace

double tauc_lorentz_eps2(double amplitude, double resonance, double broadening, double gap,
                         double energy) {
    if (!(energy > gap)) return 0.0;
    const double e2 = energy * energy;
    const double d = e2 - resonance * resonance;
    const double excess = energy - gap;
    return amplitude * resonance * broadening * excess * excess /
           ((d * d + broadening * broadening * e2) * energy);
}

double tauc_lorentz_eps1(double amplitude, double resonance, double broadening, double gap,
                         double energy) {
    const double A = amplitude, E0 = resonance, C = broadening, Eg = gap, E = energy;
    const double E2 = E * E, E02 = E0 * E0, Eg2 = Eg * Eg, C2 = C * C;
    const double alpha = std::sqrt(4.0 * E02 - C2);
    const double gamma2 = E02 - 0.5 * C2;
    const double shifted = E2 - gamma2;
    const double zeta4 = shifted * shifted + 0.25 * alpha * alpha * C2;

    const double a_ln = (Eg2 - E02) * E2 + Eg2 * C2 - E02 * (E02 + 3.0 * Eg2);
    const double a_atan = (E2 - E02) * (E02 + Eg2) + Eg2 * C2;

    const double t1 = A * C * a_ln / (2.0 * kPi * zeta4 * alpha * E0) *
                      std::log((E02 + Eg2 + alpha * Eg) / (E02 + Eg2 - alpha * Eg));
    const double t2 = -A * a_atan / (kPi * zeta4 * E0) *
                      (kPi - std::atan((2.0 * Eg + alpha) / C) + std::atan((alpha - 2.0 * Eg) / C));
    const double t3 = 2.0 * A * E0 * Eg / (kPi * zeta4 * alpha) * shifted *
                      (kPi + 2.0 * std::atan(2.0 * (gamma2 - Eg2) / (alpha * C)));
    // The two logarithmic terms of |E - Eg| and E + Eg, combined as said above.
    const double q = (E02 - Eg2) * (E02 - Eg2) + Eg2 * C2;
    const double t45 = A * E0 * C / (kPi * zeta4) *
                       ((square_log(E + Eg) - square_log(E - Eg)) / E - Eg * std::log(q));
    return t1 + t2 + t3 + t45;
}

Complex tauc_lorentz_permittivity(const double *p, int32_t n_p, double energy) {
    const double gap = p[1];
    Complex eps{p[0], 0.0};
    for (int32_t j = 2; j + 2 < n_p; j += 3) {
        eps.re += tauc_lorentz_eps1(p[j], p[j + 1], p[j + 2], gap, energy);
        eps.im += tauc_lorentz_eps2(p[j], p[j + 1], p[j + 2], gap, energy);
    }
    return eps;
}

}  // namespace materials
}  // namespace calvera
