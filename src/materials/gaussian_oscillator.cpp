// Gaussian oscillators made consistent with the Kramers-Kronig relations:
// the absorption of one oscillator is the difference of two Gaussians at
// +E0 and -E0 (odd in E, as eps2 of a causal response must be),
//
//   eps2(E) = A [exp(-((E - E0) / s)^2) - exp(-((E + E0) / s)^2)],
//   s = Br / (2 sqrt(ln 2))        (Br the full width at half maximum),
//
// and its transform, from the Hilbert transform of exp(-x^2), which is
// (2 / sqrt(pi)) D(x) with D Dawson's integral D(x) = exp(-x^2) int_0^x
// exp(t^2) dt:
//
//   eps1(E) - eps_inf = (2 A / sqrt(pi)) [D((E + E0) / s) - D((E - E0) / s)]
//
// (the causal Gaussian line shape of D. De Sousa Meneses, M. Malki and
// P. Echegut, J. Non-Cryst. Solids 352, 769 (2006)).
//
// Dawson's integral by Rybicki's sampling formula (G. B. Rybicki, Computers
// in Physics 3, 85 (1989)): D(x) = lim_{h -> 0} (1 / sqrt(pi)) sum over odd
// n of exp(-(x - n h)^2) / n, whose error for a step h is of the order of
// exp(-(pi / (2 h))^2); with h = 0.2 that is 1e-27, far below rounding.
// The terms with |x - n h| > 7 are below 1e-21 of the largest and are left
// out. For |x| < 0.2 the Taylor series x - 2x^3/3 + 4x^5/15 - ... is used,
// which avoids the cancellation of the two sides of the sum near 0, and for
// |x| >= 50 the asymptotic series (1/(2x)) sum (2k-1)!! / (2x^2)^k, whose
// tenth term is below 1e-30 there.
#include <cmath>

#include "common/numbers.h"
#include "materials/materials.h"

namespace calvera {
namespace materials {

double dawson(double x) {
    const double ax = std::fabs(x);
    if (ax < 0.2) {
        // sum_k (-2)^k x^(2k+1) / (2k+1)!!: 12 terms reach 1e-20 at 0.2.
        const double x2 = x * x;
        double term = x, sum = x;
        for (int k = 1; k < 12; ++k) {
            term *= -2.0 * x2 / (2.0 * k + 1.0);
            sum += term;
        }
        return sum;
    }
    if (ax >= 50.0) {
        const double y = 1.0 / (2.0 * ax * ax);
        double term = 1.0, sum = 1.0;
        for (int k = 1; k < 10; ++k) {
            term *= (2.0 * k - 1.0) * y;
            sum += term;
        }
        return sum / (2.0 * x);
    }
    constexpr double h = 0.2;
    constexpr double reach = 7.0;
    // Odd n with |ax - n h| <= reach.
    int lo = static_cast<int>(std::floor((ax - reach) / h));
    int hi = static_cast<int>(std::ceil((ax + reach) / h));
    if (lo % 2 == 0) ++lo;
    double sum = 0.0;
    for (int n = lo; n <= hi; n += 2) {
        const double d = ax - n * h;
        sum += std::exp(-d * d) / n;
    }
    const double value = sum / std::sqrt(kPi);
    return x < 0.0 ? -value : value;
}

Complex gaussian_permittivity(const double *p, int32_t n_p, double energy) {
    Complex eps{p[0], 0.0};
    const double scale = 2.0 / std::sqrt(kPi);
    for (int32_t j = 1; j + 2 < n_p; j += 3) {
        const double A = p[j], E0 = p[j + 1];
        const double s = p[j + 2] / (2.0 * std::sqrt(std::log(2.0)));
        const double u = (energy - E0) / s, v = (energy + E0) / s;
        eps.re += A * scale * (dawson(v) - dawson(u));
        eps.im += A * (std::exp(-u * u) - std::exp(-v * v));
    }
    return eps;
}

}  // namespace materials
}  // namespace calvera
