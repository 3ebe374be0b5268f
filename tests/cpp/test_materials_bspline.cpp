// The B-spline absorption model: Im eps against de Boor's recursion written
// here, the partition of unity, the Kramers-Kronig dispersion against the
// transform of a hat function worked by hand and against an adaptive
// quadrature with the pole subtracted, the limits at low and high photon
// energy (the tail's sum rule), passivity, and the blocks the library
// refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "calvera.h"
#include "material_terms.h"
#include "materials/materials.h"

namespace {

using calvera::materials::bspline_check;
using calvera::materials::bspline_eps1;
using calvera::materials::bspline_eps2;

constexpr double kPi = 3.14159265358979323846;
constexpr double kHc = 1.2398419843320026;

// A spline: degree, knots, coefficients (knots.size() - degree - 1 of them).
struct Case {
    const char *what;
    int degree;
    std::vector<double> knots;
    std::vector<double> coef;
};

std::vector<double> block(const Case &c, double eps_inf = 1.0) {
    std::vector<double> p = {eps_inf, static_cast<double>(c.degree),
                             static_cast<double>(c.knots.size())};
    p.insert(p.end(), c.knots.begin(), c.knots.end());
    p.insert(p.end(), c.coef.begin(), c.coef.end());
    return p;
}

// B_(j,k)(x) by the Cox-de Boor recursion, half-open support [t_j, t_(j+k+1)).
double cox_de_boor(const std::vector<double> &t, int j, int k, double x) {
    if (k == 0) return t[j] <= x && x < t[j + 1] ? 1.0 : 0.0;
    double v = 0.0;
    v += (x - t[j]) / (t[j + k] - t[j]) * cox_de_boor(t, j, k - 1, x);
    v += (t[j + k + 1] - x) / (t[j + k + 1] - t[j + 1]) * cox_de_boor(t, j + 1, k - 1, x);
    return v;
}

double spline(const Case &c, double x) {
    double v = 0.0;
    for (size_t j = 0; j < c.coef.size(); ++j)
        v += c.coef[j] * cox_de_boor(c.knots, j, c.degree, x);
    return v;
}

// 7-point Gauss / 15-point Kronrod, bisected until the two agree.
const double kXgk[8] = {0.991455371120812639, 0.949107912342758525, 0.864864423359769073,
                        0.741531185599394440, 0.586087235467691130, 0.405845151377397167,
                        0.207784955007898468, 0.000000000000000000};
const double kWgk[8] = {0.022935322010529225, 0.063092092629978553, 0.104790010322250184,
                        0.140653259715525919, 0.169004726639267903, 0.190350578064785410,
                        0.204432940075298892, 0.209482141084727828};
const double kWg[4] = {0.129484966168869693, 0.279705391489276668, 0.381830050505118945,
                       0.417959183673469388};

double adaptive(const std::function<double(double)> &f, double a, double b, double tol,
                int depth = 0) {
    const double c = 0.5 * (a + b), h = 0.5 * (b - a);
    double k = kWgk[7] * f(c), g = kWg[3] * f(c);
    for (int i = 0; i < 7; ++i) {
        const double s = f(c - h * kXgk[i]) + f(c + h * kXgk[i]);
        k += kWgk[i] * s;
        if (i % 2 == 1) g += kWg[i / 2] * s;
    }
    k *= h;
    g *= h;
    // |k - g| bounds the error of g; that of k is far smaller. A floor
    // relative to k keeps rounding from driving the bisection.
    if (std::fabs(k - g) <= std::fmax(tol, 1e-14 * std::fabs(k)) || depth > 30) return k;
    return adaptive(f, a, c, 0.5 * tol, depth + 1) + adaptive(f, c, b, 0.5 * tol, depth + 1);
}

// eps1 - eps_inf = (2/pi) P int x s(x) / (x^2 - E^2) dx, the pole removed:
// (x s(x) - E s(E)) / (x^2 - E^2) integrated piecewise between the knots
// and E, plus E s(E) P int_0^T dx / (x^2 - E^2) = s(E) ln|(T - E)/(T + E)| / 2.
double kramers_kronig(const Case &c, double E) {
    const double T = c.knots.back();
    const double sE = E < T ? spline(c, E) : 0.0;
    auto g = [&](double x) { return (x * spline(c, x) - E * sE) / ((x - E) * (x + E)); };
    std::vector<double> cuts = c.knots;
    if (E > c.knots.front() && E < T) cuts.push_back(E);
    std::sort(cuts.begin(), cuts.end());
    double sum = 0.0;
    // Below the first knot s = 0 and the remainder is -E s(E) / (x^2 - E^2).
    if (c.knots.front() > 0.0) sum += adaptive(g, 0.0, c.knots.front(), 1e-13);
    for (size_t i = 0; i + 1 < cuts.size(); ++i)
        if (cuts[i + 1] > cuts[i]) sum += adaptive(g, cuts[i], cuts[i + 1], 1e-13);
    if (sE != 0.0) sum += 0.5 * sE * std::log(std::fabs((T - E) / (T + E)));
    return 2.0 / kPi * sum;
}

const std::vector<Case> kCases = {
    {"cubic, uneven knots",
     3,
     {0.7, 1.1, 1.6, 1.9, 2.6, 3.0, 3.2, 4.1, 5.5},
     {2.0, 0.5, 3.1, 0.0, 1.2}},
    {"linear hats", 1, {1.0, 1.5, 2.5, 3.0, 4.5}, {1.0, 4.0, 0.3}},
    {"quadratic from zero", 2, {0.0, 0.4, 1.3, 2.0, 2.2, 3.7}, {0.8, 2.2, 1.5}},
    {"quintic, uniform", 5, {1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5}, {0.2, 3.0, 1.0, 0.7}},
    {"narrow cubic line", 3, {2.000, 2.001, 2.002, 2.003, 2.004}, {50.0}},
};

TEST(BSpline, AbsorptionIsDeBoorsSpline) {
    for (const Case &c : kCases) {
        const std::vector<double> p = block(c);
        ASSERT_EQ(bspline_check(p.data(), p.size()), CALVERA_MATERIAL_ERROR_NONE) << c.what;
        const double lo = c.knots.front(), hi = c.knots.back();
        for (int i = -5; i <= 405; ++i) {
            const double E = lo + (hi - lo) * i / 400.0 + 1e-7 * (hi - lo);
            const double expected = E >= lo && E < hi ? spline(c, E) : 0.0;
            EXPECT_NEAR(bspline_eps2(p.data(), p.size(), E), expected, 1e-13 * (1 + expected))
                << c.what << " E " << E;
        }
        // Zero at and beyond the ends, whatever the coefficients.
        EXPECT_EQ(bspline_eps2(p.data(), p.size(), lo), 0.0) << c.what;
        EXPECT_EQ(bspline_eps2(p.data(), p.size(), hi), 0.0) << c.what;
        EXPECT_EQ(bspline_eps2(p.data(), p.size(), 0.5 * lo), 0.0) << c.what;
        EXPECT_EQ(bspline_eps2(p.data(), p.size(), 2.0 * hi), 0.0) << c.what;
    }
}

TEST(BSpline, UnitCoefficientsAddUpToOneInsideTheSpan) {
    for (const Case &base : kCases) {
        Case c = base;
        c.coef.assign(c.coef.size(), 1.0);
        const std::vector<double> p = block(c);
        // Every B-spline is present on [t_d, t_(K-d)].
        const double lo = c.knots[c.degree], hi = c.knots[c.knots.size() - 1 - c.degree];
        for (int i = 0; i <= 50; ++i) {
            const double E = lo + (hi - lo) * i / 50.0;
            if (E >= hi) continue;
            EXPECT_NEAR(bspline_eps2(p.data(), p.size(), E), 1.0, 1e-14) << c.what << " " << E;
        }
    }
}

TEST(BSpline, UniformKnotsFromTheEnds) {
    // {first, last} and q coefficients: q + d + 1 knots evenly spaced.
    const std::vector<double> coef = {0.4, 2.0, 1.1, 0.0, 0.6};
    const int d = 3;
    const int K = coef.size() + d;
    Case given{"uniform", d, {}, coef};
    for (int k = 0; k <= K; ++k) given.knots.push_back(1.0 + 4.0 * k / K);
    std::vector<double> ends = {1.5, 3.0, 2.0, 1.0, 5.0};
    ends.insert(ends.end(), coef.begin(), coef.end());
    ASSERT_EQ(bspline_check(ends.data(), ends.size()), CALVERA_MATERIAL_ERROR_NONE);
    const std::vector<double> full = block(given);
    for (double E : {0.5, 1.2, 2.0, 2.6, 3.3, 4.99, 7.0, 12.0, 40.0}) {
        EXPECT_NEAR(bspline_eps2(ends.data(), ends.size(), E), spline(given, E), 1e-13) << E;
        EXPECT_NEAR(bspline_eps1(ends.data(), ends.size(), E),
                    bspline_eps1(full.data(), full.size(), E), 1e-13)
            << E;
    }
}

TEST(BSpline, HatFunctionTransformWorkedByHand) {
    // The degree-1 B-spline on a < b < c: P int s / (x - y) dx =
    // (y - a)/(b - a) ln|(b - y)/(a - y)| + (c - y)/(c - b) ln|(c - y)/(b - y)|.
    // A broad hat, and a narrow one far from zero, where an interval placed
    // one rounding away from its knots would cost 1e-13 of eps1.
    struct Hat {
        double a, b, c, A;
        std::vector<double> energies;
    };
    const std::vector<Hat> hats = {
        {1.3,
         2.1,
         3.8,
         2.5,
         {0.05, 0.9, 1.29, 1.31, 1.7, 2.0, 2.2, 3.0, 3.79, 3.81, 5.0, 7.5, 9.0}},
        {2.001, 2.002, 2.003, 40.0, {1.9993, 2.0011, 2.0014, 2.00199, 2.0022, 2.0028, 2.0031, 2.9}},
    };
    for (const Hat &h : hats) {
        const Case hat{"hat", 1, {h.a, h.b, h.c}, {h.A}};
        const std::vector<double> p = block(hat, 0.0);
        // ln|(q - y)/(p - y)| = ln|1 + (q - p)/(p - y)|, by log1p where the
        // ratio is close to 1 (at y = -E, far from the hat).
        auto ln_ratio = [](double q, double p, double y) {
            const double x = (q - p) / (p - y);
            return 1 + x > 0 ? std::log1p(x) : std::log(std::fabs((q - y) / (p - y)));
        };
        auto F = [&](double y) {
            return (y - h.a) / (h.b - h.a) * ln_ratio(h.b, h.a, y) +
                   (h.c - y) / (h.c - h.b) * ln_ratio(h.c, h.b, y);
        };
        for (double E : h.energies) {
            const double expected = h.A / kPi * (F(E) + F(-E));
            EXPECT_NEAR(bspline_eps1(p.data(), p.size(), E), expected,
                        2e-14 * (1 + std::fabs(expected)))
                << h.b << " " << E;
        }
    }
}

TEST(BSpline, DispersionIsTheKramersKronigTransformOfItsAbsorption) {
    for (const Case &c : kCases) {
        const std::vector<double> p = block(c);
        const double T = c.knots.back();
        std::vector<double> energies = {
            1e-6, 0.01, 0.3, 1.99 * T, 2.0 * T, 2.0 * T * (1 + 1e-15), 2.01 * T, 3.0 * T, 8.0 * T};
        // At every knot, just beside it, and inside each interval.
        for (size_t k = 0; k < c.knots.size(); ++k) {
            const double t = c.knots[k];
            for (double e : {t, t * (1 - 1e-9), t * (1 + 1e-9), t + 1e-4}) energies.push_back(e);
            if (k + 1 < c.knots.size()) energies.push_back(0.37 * t + 0.63 * c.knots[k + 1]);
        }
        for (double E : energies) {
            if (!(E > 0.0)) continue;
            const double numeric = kramers_kronig(c, E);
            const double eps1 = bspline_eps1(p.data(), p.size(), E);
            EXPECT_NEAR(eps1, numeric, 1e-10 * std::fmax(1.0, std::fabs(numeric)))
                << c.what << " E " << E;
        }
    }
}

TEST(BSpline, LowEnergyLimitIsFiniteAndEven) {
    for (const Case &c : kCases) {
        const std::vector<double> p = block(c);
        const double at0 = bspline_eps1(p.data(), p.size(), 0.0);
        ASSERT_TRUE(std::isfinite(at0)) << c.what;
        // (2/pi) int s(x) / x dx, positive: a static dielectric contribution.
        EXPECT_GT(at0, 0.0) << c.what;
        EXPECT_NEAR(bspline_eps1(p.data(), p.size(), 1e-9), at0, 1e-13 * at0) << c.what;
        EXPECT_EQ(bspline_eps1(p.data(), p.size(), -0.2), bspline_eps1(p.data(), p.size(), 0.2))
            << c.what;
        // Even in E: eps1(E) - eps1(0) grows as E^2 (ratio 4 when E doubles),
        // well below the first knot. (A spline that starts at E = 0 adds
        // E^2 ln E, from the integral of s(x) / x^3 near 0.)
        if (c.knots.front() == 0.0) continue;
        const double h = 1e-3 * std::fmax(c.knots.front(), 0.05);
        const double r = (bspline_eps1(p.data(), p.size(), 2 * h) - at0) /
                         (bspline_eps1(p.data(), p.size(), h) - at0);
        EXPECT_NEAR(r, 4.0, 1e-3) << c.what;
    }
}

TEST(BSpline, HighEnergyTailFollowsTheSumRule) {
    // E^2 (eps1 - eps_inf) -> -(2/pi) (M1 + M3 / E^2 + M5 / E^4 + ...),
    // M_q = int x^q s dx (Gauss-Kronrod integrals of the test's spline).
    for (const Case &c : kCases) {
        const std::vector<double> p = block(c);
        double M1 = 0.0, M3 = 0.0, M5 = 0.0;
        for (size_t k = 0; k + 1 < c.knots.size(); ++k) {
            M1 += adaptive([&](double x) { return x * spline(c, x); }, c.knots[k], c.knots[k + 1],
                           1e-15);
            M3 += adaptive([&](double x) { return x * x * x * spline(c, x); }, c.knots[k],
                           c.knots[k + 1], 1e-15);
            M5 += adaptive([&](double x) { return std::pow(x, 5) * spline(c, x); }, c.knots[k],
                           c.knots[k + 1], 1e-15);
        }
        const double T = c.knots.back();
        for (double f : {1e3, 1e5, 1e9, 1e150}) {
            const double E = f * T;
            const double tail = -2.0 / kPi * (M1 + M3 / (E * E) + M5 / (E * E * E * E));
            EXPECT_NEAR(E * E * bspline_eps1(p.data(), p.size(), E), tail, 1e-12 * std::fabs(tail))
                << c.what << " E " << E;
        }
    }
    // One B-spline on uniform knots: M1 = centre * width / (d + 1), its
    // closed-form integral times its centre of mass.
    const Case one{"one cubic", 3, {2.0, 2.5, 3.0, 3.5, 4.0}, {1.0}};
    const std::vector<double> p = block(one, 0.0);
    const double E = 1e7;
    EXPECT_NEAR(E * E * bspline_eps1(p.data(), p.size(), E), -2.0 / kPi * 3.0 * (2.0 / 4.0), 1e-10);
}

TEST(BSpline, PassiveThroughThePublicEntryPoint) {
    const Case &c = kCases[0];
    const std::vector<double> p = block(c, 2.2);
    const int32_t model = CALVERA_MODEL_BSPLINE, role = CALVERA_TERM_ADDS_OWN;
    const int32_t offset[2] = {0, static_cast<int32_t>(p.size())};
    const double range[2] = {0.0, INFINITY};
    const calvera_material m{1, &model, &role, offset, p.data(), range};
    std::vector<double> l;
    for (double x = 0.05; x < 30; x *= 1.01) l.push_back(x);
    for (double t : c.knots) l.push_back(kHc / t);
    std::vector<calvera_complex> eps(l.size()), index(l.size());
    std::vector<int32_t> status(l.size());
    int32_t fault = -99;
    ASSERT_EQ(calvera_material_evaluate(&m, l.size(), l.data(), eps.data(), index.data(),
                                        status.data(), &fault),
              CALVERA_OK);
    EXPECT_EQ(fault, -1);
    for (size_t i = 0; i < l.size(); ++i) {
        const double E = kHc / l[i];
        EXPECT_GE(eps[i].im, 0.0) << l[i];
        EXPECT_GE(index[i].im, 0.0) << l[i];
        EXPECT_EQ(eps[i].re, 2.2 + bspline_eps1(p.data(), p.size(), E)) << l[i];
        EXPECT_EQ(eps[i].im, bspline_eps2(p.data(), p.size(), E)) << l[i];
    }
}

TEST(BSpline, BadBlocksNameTheTerm) {
    const double nan = NAN, inf = INFINITY;
    struct Row {
        const char *what;
        std::vector<double> p;
        int32_t code;
    };
    const int32_t kCount = CALVERA_MATERIAL_ERROR_PARAM_COUNT;
    const int32_t kValue = CALVERA_MATERIAL_ERROR_PARAM_VALUE;
    const std::vector<Row> rows = {
        {"knots decreasing", {1, 1, 4, 1.0, 2.0, 1.5, 3.0, 1, 1}, kValue},
        {"two knots equal", {1, 1, 4, 1.0, 2.0, 2.0, 3.0, 1, 1}, kValue},
        {"first knot negative", {1, 1, 4, -1.0, 2.0, 2.5, 3.0, 1, 1}, kValue},
        {"uniform ends reversed", {1, 3, 2, 5.0, 1.0, 1, 1}, kValue},
        {"fewer than degree + 2 knots", {1, 3, 4, 1, 2, 3, 4}, kCount},
        {"a coefficient too many", {1, 1, 4, 1, 2, 3, 4, 1, 1, 1}, kCount},
        {"a coefficient short", {1, 1, 4, 1, 2, 3, 4, 1}, kCount},
        {"more knots than the block holds", {1, 1, 9, 1, 2, 3}, kCount},
        {"one knot", {1, 1, 1, 1, 2, 3}, kCount},
        {"no coefficients", {1, 3, 2, 1.0, 5.0}, kCount},
        {"knot count not whole", {1, 1, 3.5, 1, 2, 3, 1}, kCount},
        {"second coefficient negative", {1, 1, 4, 1, 2, 3, 4, 1, -0.1}, kValue},
        {"negative coefficient, uniform knots", {1, 3, 2, 1.0, 5.0, 1, -2, 1}, kValue},
        {"coefficient not finite", {1, 1, 4, 1, 2, 3, 4, nan, 1}, kValue},
        {"knot infinite", {1, 1, 4, 1, 2, 3, inf, 1, 1}, kValue},
        {"eps_inf not finite", {nan, 1, 4, 1, 2, 3, 4, 1, 1}, kValue},
        {"degree zero", {1, 0, 3, 1, 2, 3, 1, 1}, kValue},
        {"degree six", {1, 6, 2, 1, 9, 1}, kValue},
        {"degree not whole", {1, 2.5, 2, 1, 9, 1}, kValue},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(bspline_check(row.p.data(), row.p.size()), row.code) << row.what;
        // The bad term second, after a good one: the library names it.
        calvera_test::expect_second_term_refused(CALVERA_MODEL_BSPLINE, row.p, row.what);
    }
}

}  // namespace
