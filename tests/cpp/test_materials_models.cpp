// Dispersion models one by one: each model's own quantity against values
// worked by hand from its formula and against published values; the
// oscillator models' causality (Im eps >= 0 at every photon energy, zero
// absorption below the Tauc gap); the Tauc-Lorentz closed-form eps1 against
// a numerical Kramers-Kronig integral of its eps2.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calvera.h"
#include "materials/materials.h"
#include "test_support.h"

namespace {

using calvera::materials::evaluate_term;
using calvera::materials::kHcEvUm;
using calvera::materials::tauc_lorentz_eps1;
using calvera::materials::tauc_lorentz_eps2;
using calvera::materials::Term;
using calvera_test::kPi;

const double kInf = INFINITY;

Complex own_value(int32_t model, const std::vector<double> &p, double lambda_um) {
    const Term t{model, CALVERA_TERM_ADDS_OWN, p.data(), static_cast<int32_t>(p.size()), 0.0, kInf};
    return evaluate_term(t, lambda_um);
}

double lambda_of_ev(double energy) { return kHcEvUm / energy; }

struct HandCase {
    const char *what;
    int32_t model;
    std::vector<double> params;
    double lambda_um;
    double re, im;  // the model's own quantity: eps, or N = n + ik
    double tol;
};

// Each row worked from the model's formula with round numbers.
TEST(MaterialModels, ValuesWorkedByHand) {
    const double l2ev = lambda_of_ev(2.0);
    const std::vector<HandCase> cases = {
        {"constant eps", CALVERA_MODEL_CONSTANT_PERMITTIVITY, {2.25, 0.1}, 0.6, 2.25, 0.1, 0},
        {"constant n + ik", CALVERA_MODEL_CONSTANT_INDEX, {1.5, 0.01}, 0.6, 1.5, 0.01, 0},
        // 1.5 + 0.01/0.25 + 0.001/0.0625
        {"Cauchy", CALVERA_MODEL_CAUCHY, {1.5, 0.01, 0.001}, 0.5, 1.556, 0, 1e-15},
        {"Cauchy, one coefficient", CALVERA_MODEL_CAUCHY, {1.7}, 0.5, 1.7, 0, 0},
        // 1 + 1 * 0.25 / (0.25 - 0.1^2) = 1 + 0.25/0.24
        {"Sellmeier", CALVERA_MODEL_SELLMEIER, {1, 1, 0.1}, 0.5, 2.0416666666666667, 0, 1e-15},
        {"Sellmeier, C squared",
         CALVERA_MODEL_SELLMEIER_SQUARED,
         {1, 1, 0.01},
         0.5,
         2.0416666666666667,
         0,
         1e-15},
        {"Sellmeier, no resonance", CALVERA_MODEL_SELLMEIER, {2.1}, 0.5, 2.1, 0, 0},
        // E = 2 eV: 1 - 81/(4 + 0.2i) = 1 - 81 (4 - 0.2i)/16.04
        {"Drude",
         CALVERA_MODEL_DRUDE,
         {1, 9, 0.1},
         l2ev,
         -19.199501246882793,
         1.0099750623441397,
         1e-13},
        // E = 2 eV: 2 + 4/(9 - 4 - 1i) = 2 + 4 (5 + i)/26
        {"Lorentz", CALVERA_MODEL_LORENTZ, {2, 4, 3, 0.5}, l2ev, 2 + 20.0 / 26, 4.0 / 26, 1e-14},
        // The same oscillator as Drude's: E0 = 0, S = Ep^2.
        {"Lorentz with E0 = 0 is Drude",
         CALVERA_MODEL_LORENTZ,
         {1, 81, 0, 0.1},
         l2ev,
         -19.199501246882793,
         1.0099750623441397,
         1e-13},
        {"Lorentz, no oscillator", CALVERA_MODEL_LORENTZ, {3.0}, 0.5, 3.0, 0, 0},
        // Table rows (0.5, 1.5, 0.1) and (0.7, 1.7, 0.3): halfway.
        {"tabulated n, k, between rows",
         CALVERA_MODEL_TABULATED_NK,
         {0.5, 0.7, 1.5, 1.7, 0.1, 0.3},
         0.6,
         1.6,
         0.2,
         1e-15},
        {"tabulated n, k, first row",
         CALVERA_MODEL_TABULATED_NK,
         {0.5, 0.7, 1.5, 1.7, 0.1, 0.3},
         0.5,
         1.5,
         0.1,
         0},
        {"tabulated n, k, last row",
         CALVERA_MODEL_TABULATED_NK,
         {0.5, 0.7, 1.5, 1.7, 0.1, 0.3},
         0.7,
         1.7,
         0.3,
         0},
        {"tabulated eps, a quarter in",
         CALVERA_MODEL_TABULATED_EPS,
         {1.0, 2.0, 3.0, -10, -20, -30, 1, 2, 4},
         2.25,
         -22.5,
         2.5,
         1e-14},
        {"tabulated n", CALVERA_MODEL_TABULATED_N, {1.0, 2.0, 1.4, 1.5}, 1.5, 1.45, 0, 1e-15},
        {"tabulated k gives i k",
         CALVERA_MODEL_TABULATED_K,
         {1.0, 2.0, 0.0, 0.2},
         1.5,
         0,
         0.1,
         1e-15},
        {"tabulated, one row",
         CALVERA_MODEL_TABULATED_NK,
         {0.6328, 3.88, 0.02},
         0.6328,
         3.88,
         0.02,
         0},
        // Formulas of refractiveindex.info (n^2 unless said otherwise).
        // 1 + 0.5 + 0.25/(0.25 - 0.01)
        {"formula 1",
         CALVERA_MODEL_RII_FORMULA + 1,
         {0.5, 1, 0.1},
         0.5,
         2.5416666666666667,
         0,
         1e-15},
        {"formula 2",
         CALVERA_MODEL_RII_FORMULA + 2,
         {0.5, 1, 0.01},
         0.5,
         2.5416666666666667,
         0,
         1e-15},
        // 2 + 0.5 * 0.5^2
        {"formula 3", CALVERA_MODEL_RII_FORMULA + 3, {2, 0.5, 2}, 0.5, 2.125, 0, 1e-15},
        // 1 + 0.25/(0.25 - 0.1^2) + 0.5*0.25/(0.25 - 0.2^2) + 0.1*0.5^1
        {"formula 4",
         CALVERA_MODEL_RII_FORMULA + 4,
         {1, 1, 2, 0.1, 2, 0.5, 2, 0.2, 2, 0.1, 1},
         0.5,
         2.686904761904762,
         0,
         1e-15},
        {"formula 4, first term only",
         CALVERA_MODEL_RII_FORMULA + 4,
         {1, 1, 2, 0.1, 2},
         0.5,
         2.0416666666666667,
         0,
         1e-15},
        // n = Cauchy's 1.5 + 0.01/lambda^2 + 0.001/lambda^4
        {"formula 5 (n)",
         CALVERA_MODEL_RII_FORMULA + 5,
         {1.5, 0.01, -2, 0.001, -4},
         0.5,
         1.556,
         0,
         1e-15},
        // n = 1 + 1e-4 + 0.01/(10 - 1/0.25)
        {"formula 6 (n)",
         CALVERA_MODEL_RII_FORMULA + 6,
         {1e-4, 0.01, 10},
         0.5,
         1.0017666666666667,
         0,
         1e-15},
        // n = 1.5 + 0.01 p + 0.001 p^2 + 0.002 l^2 + 1e-4 l^4 + 1e-5 l^6, p = 1/(0.25 - 0.028)
        {"formula 7 (n)",
         CALVERA_MODEL_RII_FORMULA + 7,
         {1.5, 0.01, 0.001, 0.002, 1e-4, 1e-5},
         0.5,
         1.5658420121261465,
         0,
         1e-15},
        {"formula 7, two coefficients",
         CALVERA_MODEL_RII_FORMULA + 7,
         {1.5, 0.0222},
         0.5,
         1.6,
         0,
         1e-15},
        // x = 0.2 + 0.1*0.25/(0.25 - 0.05) + 0.01*0.25; n^2 = (1 + 2x)/(1 - x)
        {"formula 8",
         CALVERA_MODEL_RII_FORMULA + 8,
         {0.2, 0.1, 0.05, 0.01},
         0.5,
         2.4609665427509295,
         0,
         1e-15},
        // 2 + 0.1/(0.25 - 0.05) + 0.2 (0.1)/(0.01 + 0.01)
        {"formula 9",
         CALVERA_MODEL_RII_FORMULA + 9,
         {2, 0.1, 0.05, 0.2, 0.4, 0.01},
         0.5,
         3.5,
         0,
         1e-15},
    };
    for (const auto &c : cases) {
        const Complex v = own_value(c.model, c.params, c.lambda_um);
        EXPECT_NEAR(v.re, c.re, c.tol * std::fmax(1.0, std::fabs(c.re))) << c.what;
        EXPECT_NEAR(v.im, c.im, c.tol * std::fmax(1.0, std::fabs(c.im))) << c.what;
    }
    // Im eps of the Tauc-Lorentz model at E = 3 eV (A = 100, E0 = 3.5,
    // C = 1.5, Eg = 1.5): 100*3.5*1.5*1.5^2 / (((9 - 12.25)^2 + 2.25*9) * 3).
    EXPECT_NEAR(tauc_lorentz_eps2(100, 3.5, 1.5, 1.5, 3.0), 12.778904665314402, 1e-13);
}

// Published refractive indices. Malitson's fused silica and Schott's N-BK7
// at the helium d line; water (absolute index, 20 C) from the four-term
// Sellmeier of Daimon and Masumura against the IAPWS formulation.
TEST(MaterialModels, PublishedIndices) {
    const std::vector<double> silica = {0,         0.6961663, 0.0684043, 0.4079426,
                                        0.1162414, 0.8974794, 9.896161};
    const std::vector<double> bk7 = {
        0, 1.03961212, 0.00600069867, 0.231792344, 0.0200179144, 1.01046945, 103.560653};
    // I. H. Malitson, J. Opt. Soc. Am. 55, 1205 (1965): n(587.6 nm) = 1.45846.
    EXPECT_NEAR(std::sqrt(own_value(CALVERA_MODEL_RII_FORMULA + 1, silica, 0.5876).re), 1.45846,
                5e-6);
    // SCHOTT N-BK7 data sheet: n_d = 1.51680.
    EXPECT_NEAR(std::sqrt(own_value(CALVERA_MODEL_RII_FORMULA + 2, bk7, 0.5876).re), 1.51680, 5e-6);
    // The library's own Sellmeier codes give the same numbers: A = 1 + C1.
    std::vector<double> silica_a = silica, bk7_a = bk7;
    silica_a[0] = 1;
    bk7_a[0] = 1;
    EXPECT_NEAR(std::sqrt(own_value(CALVERA_MODEL_SELLMEIER, silica_a, 0.5876).re), 1.45846, 5e-6);
    EXPECT_NEAR(std::sqrt(own_value(CALVERA_MODEL_SELLMEIER_SQUARED, bk7_a, 0.5876).re), 1.51680,
                5e-6);

    // M. Daimon and A. Masumura, Appl. Opt. 46, 3811 (2007), 20 C.
    const std::vector<double> water = {0,
                                       5.684027565e-1,
                                       5.101829712e-3,
                                       1.726177391e-1,
                                       1.821153936e-2,
                                       2.086189578e-2,
                                       2.620722293e-2,
                                       1.130748688e-1,
                                       1.069792721e1};
    // IAPWS R9-97 (Harvey, Gallagher and Levelt Sengers, J. Phys. Chem. Ref.
    // Data 27, 761 (1998)) at 293.15 K, density 998.2071 kg/m^3.
    auto iapws = [](double lambda_um) {
        const double a[8] = {0.244257733,   9.74634476e-3, -3.73234996e-3, 2.68678472e-4,
                             1.58920570e-3, 2.45934259e-3, 0.900704920,    -1.66626219e-2};
        const double t = 293.15 / 273.15, rho = 0.9982071, l = lambda_um / 0.589;
        const double uv = 0.2292020, ir = 5.432937, l2 = l * l;
        const double s = rho * (a[0] + a[1] * rho + a[2] * t + a[3] * l2 * t + a[4] / l2 +
                                a[5] / (l2 - uv * uv) + a[6] / (l2 - ir * ir) + a[7] * rho * rho);
        return std::sqrt((1 + 2 * s) / (1 - s));
    };
    for (double l : {0.4861, 0.5893, 0.6563, 0.8}) {
        EXPECT_NEAR(std::sqrt(own_value(CALVERA_MODEL_RII_FORMULA + 2, water, l).re), iapws(l),
                    2e-5)
            << l;
    }
}

struct OscillatorCase {
    const char *what;
    int32_t model;
    std::vector<double> params;
};

// Im eps >= 0 at every photon energy from 0.01 to 50 eV (a passive medium
// under exp(-i omega t)), for Drude, Lorentz and Tauc-Lorentz parameter
// sets of metals, glasses and semiconductors; below the Tauc gap exactly 0.
TEST(MaterialModels, OscillatorsAbsorbNeverAmplify) {
    const std::vector<OscillatorCase> cases = {
        {"Drude, gold-like", CALVERA_MODEL_DRUDE, {1, 9.03, 0.053}},
        {"Drude, no damping", CALVERA_MODEL_DRUDE, {1, 9.0, 0.0}},
        {"Lorentz, narrow and broad", CALVERA_MODEL_LORENTZ, {1, 50, 4.3, 0.05, 300, 13, 2.2}},
        {"Lorentz with a Drude term", CALVERA_MODEL_LORENTZ, {1, 62, 0, 0.05, 2, 0.4, 0.2}},
        {"Tauc-Lorentz, a-Si-like", CALVERA_MODEL_TAUC_LORENTZ, {1.0, 1.2, 120, 3.6, 2.2}},
        {"Tauc-Lorentz, two oscillators",
         CALVERA_MODEL_TAUC_LORENTZ,
         {1.5, 4.0, 50, 6, 1, 30, 9, 5}},
        {"Tauc-Lorentz, gap above resonance", CALVERA_MODEL_TAUC_LORENTZ, {1, 5, 80, 4, 3}},
    };
    for (const auto &c : cases) {
        for (double e = 0.01; e <= 50.0; e *= 1.01) {
            const Complex eps = own_value(c.model, c.params, lambda_of_ev(e));
            ASSERT_TRUE(std::isfinite(eps.re) && std::isfinite(eps.im)) << c.what << " E " << e;
            ASSERT_GE(eps.im, 0.0) << c.what << " E " << e;
            if (c.model == CALVERA_MODEL_TAUC_LORENTZ) {
                const double gap = c.params[1];
                if (e <= gap)
                    ASSERT_EQ(eps.im, 0.0) << c.what << " E " << e;
                else
                    ASSERT_GT(eps.im, 0.0) << c.what << " E " << e;
            }
        }
    }
}

// Gauss-Legendre nodes and weights on [-1, 1] by Newton's iteration on P_n.
void gauss_legendre(int n, std::vector<double> &x, std::vector<double> &w) {
    x.assign(n, 0.0);
    w.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
        double z = std::cos(kPi * (i + 0.75) / (n + 0.5)), dp = 0;
        for (int it = 0; it < 100; ++it) {
            double p0 = 1, p1 = z;
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (z * p1 - p0) / (z * z - 1);
            const double dz = p1 / dp;
            z -= dz;
            if (std::fabs(dz) < 1e-16) break;
        }
        x[i] = z;
        w[i] = 2 / ((1 - z * z) * dp * dp);
    }
}

// (2/pi) P int_Eg^inf x eps2(x)/(x^2 - E^2) dx. The pole is taken out by
// subtracting E eps2(E) / (x^2 - E^2), whose principal value integral over
// (Eg, inf) is eps2(E) ln((E + Eg)/|E - Eg|) / 2; the smooth remainder is
// integrated with Gauss-Legendre panels on x = Eg + u/(1 - u), u in [0, 1),
// split at the pole so that no node falls on it.
double kramers_kronig_eps1(double A, double E0, double C, double Eg, double E) {
    auto eps2 = [&](double x) { return tauc_lorentz_eps2(A, E0, C, Eg, x); };
    const double f_pole = E * eps2(E);
    auto integrand = [&](double u) {
        const double x = Eg + u / (1 - u), dx = 1 / ((1 - u) * (1 - u));
        return (x * eps2(x) - f_pole) / (x * x - E * E) * dx;
    };
    std::vector<double> gx, gw;
    gauss_legendre(20, gx, gw);
    const double u_pole = E > Eg ? (E - Eg) / (1 + E - Eg) : 0.0;
    double sum = 0;
    auto panels = [&](double a, double b, int n) {
        const double h = (b - a) / n;
        for (int p = 0; p < n; ++p)
            for (size_t i = 0; i < gx.size(); ++i)
                sum += gw[i] * h / 2 * integrand(a + h * p + h / 2 * (gx[i] + 1));
    };
    if (u_pole > 0) panels(0, u_pole, 400);
    panels(u_pole, 1, 800);
    const double pole = E > Eg ? eps2(E) * std::log((E + Eg) / (E - Eg)) / 2 : 0.0;
    return 2 / kPi * (sum + pole);
}

TEST(MaterialKramersKronig, TaucLorentzClosedFormIsTheTransformOfItsAbsorption) {
    struct Oscillator {
        double A, E0, C, Eg;
    };
    const Oscillator oscillators[] = {
        {100, 3.5, 1.5, 1.5}, {122, 3.45, 2.54, 1.2}, {20, 8.0, 1.0, 5.0}, {60, 2.0, 3.9, 0.2}};
    for (const auto &o : oscillators) {
        for (double e :
             {0.3, 1.0, o.Eg * 0.999, o.Eg * 1.001, o.Eg + 0.5, o.E0, o.E0 + 0.7, 9.0, 25.0}) {
            const double closed = tauc_lorentz_eps1(o.A, o.E0, o.C, o.Eg, e);
            const double numeric = kramers_kronig_eps1(o.A, o.E0, o.C, o.Eg, e);
            EXPECT_NEAR(closed, numeric, 1e-7 * std::fmax(1.0, std::fabs(numeric)))
                << "A " << o.A << " E0 " << o.E0 << " C " << o.C << " Eg " << o.Eg << " E " << e;
        }
        // At the gap itself the closed form is finite and continuous.
        const double at = tauc_lorentz_eps1(o.A, o.E0, o.C, o.Eg, o.Eg);
        const double near = tauc_lorentz_eps1(o.A, o.E0, o.C, o.Eg, o.Eg * (1 + 1e-9));
        EXPECT_TRUE(std::isfinite(at));
        EXPECT_NEAR(at, near, 1e-6 * std::fabs(at));
    }
}

}  // namespace
