// The Cauchy model with an Urbach tail and the Kramers-Kronig-consistent
// Gaussian oscillators: values worked from their formulas, Dawson's integral
// against an independent quadrature and its asymptotic series, a numerical
// Kramers-Kronig transform of the Gaussian absorption, passivity, and the
// parameters each model refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "calvera.h"
#include "material_terms.h"
#include "materials/materials.h"

namespace {

using calvera::materials::cody_lorentz_eps1;
using calvera::materials::cody_lorentz_eps2;
using calvera::materials::dawson;
using calvera::materials::gaussian_permittivity;

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;
constexpr double kHc = 1.2398419843320026;

// One term evaluated through the public entry point.
struct Evaluated {
    std::vector<calvera_complex> eps, index;
    std::vector<int32_t> status;
    int32_t result, fault;
};

Evaluated evaluate(int32_t model, const std::vector<double> &p, const std::vector<double> &l) {
    const int32_t role = CALVERA_TERM_ADDS_OWN;
    const int32_t offset[2] = {0, static_cast<int32_t>(p.size())};
    const double range[2] = {0.0, INFINITY};
    const calvera_material m{1, &model, &role, offset, p.data(), range};
    Evaluated e;
    const size_t n = l.size();
    e.eps.resize(n);
    e.index.resize(n);
    e.status.assign(n, -99);
    e.result = calvera_material_evaluate(&m, static_cast<int32_t>(n), l.data(), e.eps.data(),
                                         e.index.data(), e.status.data(), &e.fault);
    return e;
}

TEST(DispersionModels, CauchyUrbachWorkedByHand) {
    // n = 1.9 + 0.02 / l^2 + 0.001 / l^4, k = 0.01 exp(1.5 (E - 3.2)).
    const std::vector<double> p = {3.2, 0.01, 1.5, 1.9, 0.02, 0.001};
    const std::vector<double> l = {0.3, 0.38745, 0.6, 1.5};
    const Evaluated e = evaluate(CALVERA_MODEL_CAUCHY_URBACH, p, l);
    ASSERT_EQ(e.result, CALVERA_OK);
    for (size_t i = 0; i < l.size(); ++i) {
        const double n = 1.9 + 0.02 / (l[i] * l[i]) + 0.001 / std::pow(l[i], 4);
        const double k = 0.01 * std::exp(1.5 * (kHc / l[i] - 3.2));
        EXPECT_NEAR(e.index[i].re, n, 1e-15 * n) << l[i];
        EXPECT_NEAR(e.index[i].im, k, 1e-14 * k) << l[i];
        EXPECT_NEAR(e.eps[i].re, n * n - k * k, 1e-14 * n * n);
        EXPECT_NEAR(e.eps[i].im, 2 * n * k, 1e-14 * n * k);
    }
    // At the band edge (E = Eb) k is the amplitude itself.
    const Evaluated edge = evaluate(CALVERA_MODEL_CAUCHY_URBACH, p, {kHc / 3.2});
    EXPECT_NEAR(edge.index[0].im, 0.01, 1e-16);
    // With the tail off it is the Cauchy model, bit for bit.
    const std::vector<double> lossless = {3.2, 0.0, 1.5, 1.9, 0.02, 0.001};
    const Evaluated off = evaluate(CALVERA_MODEL_CAUCHY_URBACH, lossless, l);
    const Evaluated cauchy = evaluate(CALVERA_MODEL_CAUCHY, {1.9, 0.02, 0.001}, l);
    for (size_t i = 0; i < l.size(); ++i) {
        EXPECT_EQ(off.index[i].re, cauchy.index[i].re);
        EXPECT_EQ(off.index[i].im, 0.0);
    }
}

// Dawson's integral by Gauss-Legendre quadrature of x int_0^1
// exp(x^2 (u^2 - 1)) du, on panels graded towards u = 1 where the
// integrand lives for large x.
double dawson_by_quadrature(double x) {
    static const double gx[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290,
                                 -0.1834346424956498, 0.1834346424956498,  0.5255324099163290,
                                 0.7966664774136267,  0.9602898564975363};
    static const double gw[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873,
                                 0.3626837833783620, 0.3626837833783620, 0.3137066458778873,
                                 0.2223810344533745, 0.1012285362903763};
    double sum = 0.0;
    // Panel ends 1 - 2^-j for j = 0..60, then to 1.
    double a = 0.0;
    for (int j = 1; j <= 61; ++j) {
        const double b = j == 61 ? 1.0 : 1.0 - std::ldexp(1.0, -j);
        for (int sub = 0; sub < 4; ++sub) {
            const double lo = a + (b - a) * sub / 4, hi = a + (b - a) * (sub + 1) / 4;
            for (int i = 0; i < 8; ++i) {
                const double u = 0.5 * (lo + hi) + 0.5 * (hi - lo) * gx[i];
                sum += 0.5 * (hi - lo) * gw[i] * std::exp(x * x * (u * u - 1.0));
            }
        }
        a = b;
    }
    return x * sum;
}

TEST(DispersionModels, DawsonIntegral) {
    for (double x :
         {1e-8, 0.05, 0.19999, 0.2, 0.5, 0.9241388730, 1.5, 3.0, 6.9, 7.1, 12.0, 49.9, 50.0}) {
        const double q = dawson_by_quadrature(x);
        EXPECT_NEAR(dawson(x), q, 2e-14 * q) << x;
        EXPECT_EQ(dawson(-x), -dawson(x));
    }
    // Far out: 1/(2x) (1 + 1/(2x^2) + 3/(4x^4) + 15/(8x^6) + 105/(16x^8)).
    for (double x : {40.0, 1e4}) {
        const double y = 1.0 / (x * x);
        const double series =
            (1.0 + y / 2 + 0.75 * y * y + 1.875 * y * y * y + 6.5625 * y * y * y * y) / (2 * x);
        EXPECT_NEAR(dawson(x), series, 1e-14 * series) << x;
    }
    // D(300) from nine terms of that series in exact rational arithmetic.
    EXPECT_NEAR(dawson(300.0), 0.0016666759260802512, 1e-18);
    // Its maximum, D(0.9241388730) = 0.5410442246 (to ten digits).
    EXPECT_NEAR(dawson(0.9241388730), 0.5410442246, 1e-10);
    EXPECT_EQ(dawson(0.0), 0.0);
}

// Gaussian oscillators: p = {eps_inf, A, E0, Br, ...}.
const std::vector<std::vector<double>> kGaussians = {
    {1.0, 5.0, 4.0, 1.0}, {2.2, 1.5, 0.12, 0.03}, {1.0, 3.0, 2.0, 4.0, 0.8, 6.5, 0.5}};

TEST(DispersionModels, GaussianAbsorptionWorkedByHand) {
    // At E = E0 the absorption is A (1 - exp(-(2 E0 / s)^2)), at half a
    // width away from E0 half of it (less the mirror Gaussian).
    const double A = 5.0, E0 = 4.0, Br = 1.0, s = Br / (2 * std::sqrt(std::log(2.0)));
    const Evaluated e =
        evaluate(CALVERA_MODEL_GAUSSIAN, kGaussians[0], {kHc / E0, kHc / (E0 + Br / 2), kHc / 0.5});
    ASSERT_EQ(e.result, CALVERA_OK);
    EXPECT_NEAR(e.eps[0].im, A * (1 - std::exp(-std::pow(2 * E0 / s, 2))), 1e-14);
    EXPECT_NEAR(e.eps[1].im, A * (0.5 - std::exp(-std::pow((2 * E0 + Br / 2) / s, 2))), 1e-13);
    // Far below the line the absorption vanishes and eps1 - eps_inf tends
    // to its static value (2/pi) int eps2(x)/x dx > 0.
    const double u = (0.5 - E0) / s, v = (0.5 + E0) / s;
    EXPECT_NEAR(e.eps[2].im, A * (std::exp(-u * u) - std::exp(-v * v)), 1e-28);
    EXPECT_GT(e.eps[2].re, 1.0);
}

// (2/pi) P int_0^inf x eps2(x) / (x^2 - E^2) dx by subtraction of the pole,
// as for the Tauc-Lorentz check: the remainder is smooth, integrated on
// x = u / (1 - u) with Gauss-Legendre panels split at the pole.
double kramers_kronig(const std::vector<double> &p, double E) {
    auto eps2 = [&](double x) { return gaussian_permittivity(p.data(), p.size(), x).im; };
    const double f_pole = E * eps2(E);
    static const double gx[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290,
                                 -0.1834346424956498, 0.1834346424956498,  0.5255324099163290,
                                 0.7966664774136267,  0.9602898564975363};
    static const double gw[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873,
                                 0.3626837833783620, 0.3626837833783620, 0.3137066458778873,
                                 0.2223810344533745, 0.1012285362903763};
    auto integrand = [&](double u) {
        const double x = u / (1 - u), dx = 1 / ((1 - u) * (1 - u));
        return (x * eps2(x) - f_pole) / (x * x - E * E) * dx;
    };
    double sum = 0.0;
    auto panels = [&](double a, double b, int n) {
        const double h = (b - a) / n;
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < 8; ++i)
                sum += gw[i] * h / 2 * integrand(a + h * k + h / 2 * (gx[i] + 1));
    };
    const double u_pole = E / (1 + E);
    panels(0, u_pole, 3000);
    panels(u_pole, 1, 3000);
    // P int_0^inf E / (x^2 - E^2) dx = 0.
    return 2 / kPi * sum;
}

// Gauss-Legendre (8 points) over [a, b] cut into n panels.
template <typename F>
double gauss_panels(F f, double a, double b, int n) {
    static const double gx[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290,
                                 -0.1834346424956498, 0.1834346424956498,  0.5255324099163290,
                                 0.7966664774136267,  0.9602898564975363};
    static const double gw[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873,
                                 0.3626837833783620, 0.3626837833783620, 0.3137066458778873,
                                 0.2223810344533745, 0.1012285362903763};
    const double h = (b - a) / n;
    double sum = 0.0;
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < 8; ++i) sum += gw[i] * h / 2 * f(a + h * k + h / 2 * (gx[i] + 1));
    return sum;
}

TEST(DispersionModels, GaussianDispersionIsTheKramersKronigTransformOfItsAbsorption) {
    for (const auto &p : kGaussians) {
        for (double E : {0.05, 0.11, 0.5, 1.7, 2.0, 3.6, 4.0, 4.4, 7.0, 15.0}) {
            const double eps1 = gaussian_permittivity(p.data(), p.size(), E).re - p[0];
            const double numeric = kramers_kronig(p, E);
            EXPECT_NEAR(eps1, numeric, 1e-6 * std::fmax(std::fabs(numeric), 1e-2))
                << "oscillator " << p[1] << " E " << E;
        }
    }
}

// Cody-Lorentz: p = {eps_inf, A, E0, Gamma, Eg, Ep, Et, Eu}; an
// amorphous-silicon-like film and variants (no tail; a wide tail; a sharp one).
const std::vector<std::vector<double>> kCodyLorentz = {
    {1.0, 80.0, 3.7, 2.4, 1.6, 1.2, 1.8, 0.05},
    {1.5, 40.0, 5.0, 1.0, 3.0, 0.5, 3.0, 0.1},
    {1.0, 120.0, 3.4, 3.0, 1.2, 2.0, 1.7, 0.3},
    // A sharp band edge far below a sharp tail (Eg + 20 Ep < Et - 40 Eu).
    {1.0, 80.0, 3.7, 2.4, 1.0, 0.02, 2.2, 0.01}};

TEST(DispersionModels, CodyLorentzAbsorptionWorkedByHand) {
    const std::vector<double> &p = kCodyLorentz[0];
    const double A = p[1], E0 = p[2], G = p[3], Eg = p[4], Ep = p[5], Et = p[6], Eu = p[7];
    auto band = [&](double E) {
        const double g = (E - Eg) * (E - Eg) / ((E - Eg) * (E - Eg) + Ep * Ep);
        return g * A * E0 * G * E / (std::pow(E * E - E0 * E0, 2) + G * G * E * E);
    };
    const double E1 = Et * band(Et);
    for (double E : {2.0, 3.0, 3.7, 6.0}) {
        EXPECT_NEAR(cody_lorentz_eps2(p.data(), E), band(E), 1e-13 * band(E)) << E;
    }
    for (double E : {0.5, 1.6, 1.75}) {
        const double urbach = E1 / E * std::exp((E - Et) / Eu);
        EXPECT_NEAR(cody_lorentz_eps2(p.data(), E), urbach, 1e-13 * urbach) << E;
    }
    // Continuous at Et, and at E = 3 eV: G = 1.96/3.4, L = 80*3.7*2.4*3/(4.69^2 + 51.84).
    EXPECT_NEAR(cody_lorentz_eps2(p.data(), Et * (1 + 1e-12)), cody_lorentz_eps2(p.data(), Et),
                1e-9);
    EXPECT_NEAR(cody_lorentz_eps2(p.data(), 3.0), 1.96 / 3.4 * 2131.2 / (21.9961 + 51.84), 1e-12);
}

TEST(DispersionModels, CodyLorentzWithoutEdgeIsALorentzOscillator) {
    // Eg = Et = 0 and Ep small: G = 1 but within Ep of zero, no tail, and
    // the model is the Lorentz oscillator of strength A E0, whose
    // dispersion is known in closed form: the numerical transform must
    // give it.
    for (const auto &q : kCodyLorentz) {
        const double A = q[1], E0 = q[2], G = q[3];
        const std::vector<double> p = {1.0, A, E0, G, 0.0, 1e-4, 0.0, 0.1};
        for (double E : {0.2, 1.0, 2.5, E0, E0 + 0.3, 8.0, 30.0}) {
            const cd lorentz = 1.0 + A * E0 / cd(E0 * E0 - E * E, -G * E);
            const Complex e = calvera::materials::cody_lorentz_permittivity(p.data(), E);
            EXPECT_NEAR(e.re, lorentz.real(), 1e-6 * std::abs(lorentz))
                << "E0 " << E0 << " E " << E;
            EXPECT_NEAR(e.im, lorentz.imag(), 1e-7 * std::abs(lorentz))
                << "E0 " << E0 << " E " << E;
        }
    }
}

// (2/pi) P int_0^inf x eps2(x)/(x^2 - E^2) dx for Cody-Lorentz, by the
// mapping x = u/(1 - u) with the pole subtracted, panels split at the pole
// and at the kink Et.
double kramers_kronig_cody(const std::vector<double> &p, double E) {
    auto eps2 = [&](double x) { return cody_lorentz_eps2(p.data(), x); };
    const double f_pole = E * eps2(E);
    auto integrand = [&](double u) {
        const double x = u / (1 - u), dx = 1 / ((1 - u) * (1 - u));
        return (x * eps2(x) - f_pole) / (x * x - E * E) * dx;
    };
    double cuts[4] = {0.0, E / (1 + E), p[6] / (1 + p[6]), 1.0};
    std::sort(cuts, cuts + 4);
    double sum = 0.0;
    for (int j = 0; j < 3; ++j)
        if (cuts[j + 1] > cuts[j]) sum += gauss_panels(integrand, cuts[j], cuts[j + 1], 4000);
    return 2 / kPi * sum;
}

TEST(DispersionModels, CodyLorentzDispersionIsTheKramersKronigTransformOfItsAbsorption) {
    for (const auto &p : kCodyLorentz) {
        for (double E : {0.3, 1.0, p[4], p[6] - 0.01, p[6], p[6] + 0.01, 2.5, p[2], 6.0, 20.0}) {
            const double eps1 = cody_lorentz_eps1(p.data(), E);
            const double numeric = kramers_kronig_cody(p, E);
            EXPECT_NEAR(eps1, numeric, 1e-9 * std::fmax(std::fabs(numeric), 1.0))
                << "A " << p[1] << " E " << E;
        }
        // Passive everywhere through the public entry point.
        std::vector<double> l;
        for (double x = 0.03; x < 40; x *= 1.2) l.push_back(x);
        const Evaluated e = evaluate(CALVERA_MODEL_CODY_LORENTZ, p, l);
        ASSERT_EQ(e.result, CALVERA_OK);
        for (size_t i = 0; i < l.size(); ++i) {
            EXPECT_GE(e.eps[i].im, 0.0);
            EXPECT_GE(e.index[i].im, 0.0);
        }
    }
}

TEST(DispersionModels, NewModelsAbsorbNeverAmplify) {
    std::vector<double> l;
    for (double x = 0.05; x < 30; x *= 1.13) l.push_back(x);
    for (const auto &p : kGaussians) {
        const Evaluated e = evaluate(CALVERA_MODEL_GAUSSIAN, p, l);
        for (size_t i = 0; i < l.size(); ++i) {
            EXPECT_GE(e.eps[i].im, 0.0) << l[i];
            EXPECT_GE(e.index[i].im, 0.0) << l[i];
        }
    }
    const Evaluated u = evaluate(CALVERA_MODEL_CAUCHY_URBACH, {3.0, 0.2, 2.0, 1.6, 0.01}, l);
    for (size_t i = 0; i < l.size(); ++i) EXPECT_GE(u.index[i].im, 0.0);
}

TEST(DispersionModels, NonPhysicalParametersNameTheTerm) {
    struct Row {
        const char *what;
        int32_t model;
        std::vector<double> p;
    };
    const std::vector<Row> rows = {
        {"Urbach amplitude negative (gain)", CALVERA_MODEL_CAUCHY_URBACH, {3.0, -0.01, 1.0, 1.5}},
        {"Urbach exponent negative", CALVERA_MODEL_CAUCHY_URBACH, {3.0, 0.01, -1.0, 1.5}},
        {"Urbach without Cauchy terms", CALVERA_MODEL_CAUCHY_URBACH, {3.0, 0.01, 1.0}},
        {"Urbach edge not finite", CALVERA_MODEL_CAUCHY_URBACH, {NAN, 0.01, 1.0, 1.5}},
        {"Gaussian amplitude negative", CALVERA_MODEL_GAUSSIAN, {1.0, -2.0, 4.0, 1.0}},
        {"Gaussian energy negative", CALVERA_MODEL_GAUSSIAN, {1.0, 2.0, -4.0, 1.0}},
        {"Gaussian width zero", CALVERA_MODEL_GAUSSIAN, {1.0, 2.0, 4.0, 0.0}},
        {"Gaussian width negative", CALVERA_MODEL_GAUSSIAN, {1.0, 2.0, 4.0, -1.0}},
        {"second Gaussian width negative", CALVERA_MODEL_GAUSSIAN, {1, 2, 4, 1, 1, 5, -1}},
        {"Gaussian incomplete", CALVERA_MODEL_GAUSSIAN, {1.0, 2.0, 4.0}},
        {"Gaussian without oscillators", CALVERA_MODEL_GAUSSIAN, {1.0}},
        {"Cody-Lorentz amplitude negative",
         CALVERA_MODEL_CODY_LORENTZ,
         {1, -80, 3.7, 2.4, 1.6, 1.2, 1.8, 0.05}},
        {"Cody-Lorentz E0 zero", CALVERA_MODEL_CODY_LORENTZ, {1, 80, 0, 2.4, 1.6, 1.2, 1.8, 0.05}},
        {"Cody-Lorentz width negative",
         CALVERA_MODEL_CODY_LORENTZ,
         {1, 80, 3.7, -2.4, 1.6, 1.2, 1.8, 0.05}},
        {"Cody-Lorentz gap negative",
         CALVERA_MODEL_CODY_LORENTZ,
         {1, 80, 3.7, 2.4, -1.6, 1.2, 1.8, 0.05}},
        {"Cody-Lorentz Ep zero", CALVERA_MODEL_CODY_LORENTZ, {1, 80, 3.7, 2.4, 1.6, 0, 1.8, 0.05}},
        {"Cody-Lorentz Et below the gap",
         CALVERA_MODEL_CODY_LORENTZ,
         {1, 80, 3.7, 2.4, 1.6, 1.2, 1.5, 0.05}},
        {"Cody-Lorentz Urbach energy zero",
         CALVERA_MODEL_CODY_LORENTZ,
         {1, 80, 3.7, 2.4, 1.6, 1.2, 1.8, 0}},
        {"Cody-Lorentz one parameter short",
         CALVERA_MODEL_CODY_LORENTZ,
         {1, 80, 3.7, 2.4, 1.6, 1.2, 1.8}},
    };
    for (const Row &row : rows) {
        // The bad term second, after a good one: the fault names it.
        calvera_test::expect_second_term_refused(row.model, row.p, row.what);
    }
    // An Urbach tail that overflows is a value that is not finite there.
    const Evaluated big = evaluate(CALVERA_MODEL_CAUCHY_URBACH, {1.0, 1.0, 800.0, 1.5}, {0.1, 2.0});
    EXPECT_EQ(big.status[0], CALVERA_NOT_FINITE);
    EXPECT_EQ(big.status[1], CALVERA_OK);
}

}  // namespace
