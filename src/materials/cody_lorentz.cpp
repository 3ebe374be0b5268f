// The Cody-Lorentz model of amorphous semiconductors (A. S. Ferlauto,
// G. M. Ferreira, J. M. Pearce, C. R. Wronski, R. W. Collins, X. Deng and
// G. Ganguly, J. Appl. Phys. 92, 2424 (2002)): a Lorentz oscillator times
// the Cody band edge above the transition energy Et, an Urbach tail below
// it,
//
//   eps2(E) = G(E) L(E)                       E > Et
//   eps2(E) = (E1 / E) exp((E - Et) / Eu)     0 < E <= Et
//   G(E) = (E - Eg)^2 / ((E - Eg)^2 + Ep^2)
//   L(E) = A E0 Gamma E / ((E^2 - E0^2)^2 + Gamma^2 E^2)
//   E1 = Et G(Et) L(Et)                       (eps2 continuous at Et),
//
// and eps1 = eps_inf + (2/pi) P int_0^inf x eps2(x) / (x^2 - E^2) dx, the
// Kramers-Kronig transform, integrated numerically. The pole is removed by
// subtracting E eps2(E) / (x^2 - E^2) on (0, X), whose principal value is
// E eps2(E) ln((X - E) / (X + E)) / (2E); the remainder is smooth and is
// integrated with 20-point Gauss-Legendre panels split at 0, Et, E, E0,
// Eg + 20 Ep and X: panels of Eu across the Urbach tail, of Ep / 4 across
// the rise of the band edge, of Gamma / 4 (at most 0.1 eV) elsewhere, and
// growing geometrically away from Et on the side of Et away from E (where
// the remainder, continued across the kink at Et, is singular at E). Beyond X (where eps2 falls as
// x^-3) the substitution x = X / t turns the tail into a smooth integral over t in (0, 1]. The
// quadrature reaches about 1e-12 relative on the parameter ranges of films; it is a fixed rule, so
// the same inputs give the same bits.
#include <algorithm>
#include <cmath>

#include "common/numbers.h"
#include "materials/materials.h"

namespace calvera {
namespace materials {

namespace {

// 20-point Gauss-Legendre rule on [-1, 1]: the positive nodes and their
// weights (the rule is symmetric).
constexpr double kNode[10] = {0.99312859918509488, 0.96397192727791381, 0.91223442825132595,
                              0.83911697182221878, 0.7463319064601508,  0.63605368072651502,
                              0.51086700195082713, 0.37370608871541955, 0.22778585114164507,
                              0.076526521133497338};
constexpr double kWeight[10] = {0.017614007139152118, 0.040601429800386939, 0.062672048334109068,
                                0.083276741576704755, 0.10193011981724044,  0.11819453196151841,
                                0.13168863844917664,  0.14209610931838204,  0.14917298647260374,
                                0.15275338713072584};

struct CodyLorentz {
    double A, E0, Gamma, Eg, Ep, Et, Eu, E1;

    double band(double E) const {
        const double d = E - Eg;
        const double g = d * d / (d * d + Ep * Ep);
        const double q = E * E - E0 * E0;
        return g * A * E0 * Gamma * E / (q * q + Gamma * Gamma * E * E);
    }
    double eps2(double E) const {
        if (!(E > 0.0)) return 0.0;
        if (E > Et) return band(E);
        return E1 == 0.0 ? 0.0 : E1 / E * std::exp((E - Et) / Eu);
    }
    // x eps2(x), finite at x = 0.
    double x_eps2(double x) const {
        if (x > Et) return x * band(x);
        return E1 == 0.0 ? 0.0 : E1 * std::exp((x - Et) / Eu);
    }
};

CodyLorentz oscillator(const double *p) {
    CodyLorentz c{p[1], p[2], p[3], p[4], p[5], p[6], p[7], 0.0};
    c.E1 = c.Et > 0.0 ? c.Et * c.band(c.Et) : 0.0;
    return c;
}

// Gauss-Legendre sum of f over [a, b] cut into n equal panels.
template <typename F>
double panels(F f, double a, double b, int n) {
    if (!(b > a)) return 0.0;
    const double h = (b - a) / n;
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
        const double mid = a + h * (k + 0.5), half = 0.5 * h;
        double s = 0.0;
        for (int i = 0; i < 10; ++i)
            s += kWeight[i] * (f(mid - half * kNode[i]) + f(mid + half * kNode[i]));
        sum += half * s;
    }
    return sum;
}

}  // namespace

double cody_lorentz_eps2(const double *p, double energy) { return oscillator(p).eps2(energy); }

double cody_lorentz_eps1(const double *p, double energy) {
    const CodyLorentz c = oscillator(p);
    const double E = energy;
    const double fE = E * c.eps2(E);
    const double X = 2.0 * std::max({E, c.E0 + 10.0 * c.Gamma, c.Et + 10.0 * c.Ep, 1.0});
    auto remainder = [&](double x) { return (c.x_eps2(x) - fE) / ((x - E) * (x + E)); };

    // Breakpoints of (0, X): the kink at Et, the pole at E, the line at E0,
    // the end of the band edge's rise at Eg + 20 Ep.
    double cuts[6] = {0.0, c.Et, E, c.E0, std::min(c.Eg + 20.0 * c.Ep, X), X};
    std::sort(cuts, cuts + 6);
    // The kink of eps2 at Et makes the remainder, continued across Et, singular
    // at E: next to Et on the side away from E the panels grow geometrically
    // from Et, the first as wide as |E - Et|, so that each panel's width stays
    // below its distance from E.
    const double d = std::fabs(E - c.Et);
    double sum = 0.0;
    for (int j = 0; j < 5; ++j) {
        double a = cuts[j], b = cuts[j + 1];
        if (!(b > a)) continue;
        const bool tail = b <= c.Et && c.E1 > 0.0;
        const bool edge = !tail && b <= c.Eg + 20.0 * c.Ep;
        // Panels of Eu across the Urbach tail, of Ep / 4 across the rise of
        // the band edge, of Gamma / 4 (at most 0.1 eV) elsewhere.
        const double step = tail ? c.Eu : (edge ? c.Ep / 4.0 : std::min(c.Gamma / 4.0, 0.1));
        if (d > 0.0 && a == c.Et && E < c.Et) {
            for (double w = d; w < step && a < b; w *= 2.0) {
                const double end = std::min(b, a + w);
                sum += panels(remainder, a, end, 1);
                a = end;
            }
        } else if (d > 0.0 && b == c.Et && E > c.Et) {
            for (double w = d; w < step && a < b; w *= 2.0) {
                const double start = std::max(a, b - w);
                sum += panels(remainder, start, b, 1);
                b = start;
            }
        }
        if (!(b > a)) continue;
        if (tail) {
            // Below the last 40 Eu the tail is below exp(-40) of its top.
            const double start = std::min(b, std::max(a, c.Et - 40.0 * c.Eu));
            sum += panels(remainder, a, start, 8);
            a = start;
        }
        // At most 4000 panels (also when the count is not finite).
        const double count = std::ceil((b - a) / step);
        const int n = count < 4000.0 ? std::max(2, static_cast<int>(count)) : 4000;
        if (b > a) sum += panels(remainder, a, b, n);
    }
    // The subtracted pole term on (0, X), and the tail beyond X.
    const double pole = E > 0.0 ? fE * std::log((X - E) / (X + E)) / (2.0 * E) : 0.0;
    auto tail = [&](double t) {
        const double x = X / t;
        return X * X * c.eps2(x) / (t * (X * X - E * E * t * t));
    };
    const double beyond = panels(tail, 0.0, 1.0, 8);
    return 2.0 / kPi * (sum + pole + beyond);
}

Complex cody_lorentz_permittivity(const double *p, double energy) {
    return Complex{p[0] + cody_lorentz_eps1(p, energy), cody_lorentz_eps2(p, energy)};
}

}  // namespace materials
}  // namespace calvera
