// Propagation and mode matrices of one uniaxial layer: which mode-matrix rule
// applies (and its exact zeros and ones), the normal wave-vector components
// against their defining equations, the mode fields against the wave
// equation, and the propagation factors in the evanescent and zero-thickness
// cases. Reference values are computed independently with std::complex.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <complex>
#include <limits>
#include <string>

#include "calvera.h"
#include "test_support.h"

namespace {

using calvera_test::C;
using calvera_test::same_bits;
using cplx = std::complex<double>;

using calvera_test::kPi;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

cplx to_std(Complex z) { return cplx(z.re, z.im); }

std::string show(Complex z) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.17g, %.17g)", z.re, z.im);
    return buf;
}

std::string show(const Mat2 &m) {
    return show(m.m[0]) + " " + show(m.m[1]) + " / " + show(m.m[2]) + " " + show(m.m[3]);
}

std::string test_name(const char *what) {
    std::string s;
    for (const char *p = what; *p; ++p)
        s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s;
}

struct Layer {
    double theta, phi;
    Complex eps_o, eps_e;
    double thickness, xi, k0;
};

// Runs the layer with both outputs filled with NaN beforehand, so that any
// element the routine forgets to write shows up.
void run_layer(const Layer &l, Mat2 &P, Mat2 &Q) {
    for (int k = 0; k < 4; ++k) {
        P.m[k] = C(kNaN, kNaN);
        Q.m[k] = C(kNaN, kNaN);
    }
    _lien_2x2_layer(&P, &Q, l.theta, l.phi, l.eps_o, l.eps_e, l.thickness, l.xi, l.k0);
}

void expect_off_diagonal_exact_zero(const Mat2 &P) {
    EXPECT_TRUE(same_bits(P.m[1], C(0.0, 0.0))) << show(P);
    EXPECT_TRUE(same_bits(P.m[2], C(0.0, 0.0))) << show(P);
}

// Permittivity tensor eps_o I + (eps_e - eps_o) n n^T, computed here on its own.
struct Tensor {
    cplx xx, yy, zz, xy, xz, yz;
};

Tensor tensor_of(const Layer &l) {
    const double n[3] = {std::sin(l.theta) * std::cos(l.phi), std::sin(l.theta) * std::sin(l.phi),
                         std::cos(l.theta)};
    const cplx eo = to_std(l.eps_o), d = to_std(l.eps_e) - eo;
    return Tensor{eo + d * n[0] * n[0], eo + d * n[1] * n[1], eo + d * n[2] * n[2],
                  d * n[0] * n[1],      d * n[0] * n[2],      d * n[1] * n[2]};
}

// Normal component q of a wave from its propagation factor exp(i k0 d q),
// for k0 d = 1 and |Re q| < pi.
cplx q_from_factor(Complex p) { return cplx(0.0, -1.0) * std::log(to_std(p)); }

// ---------------------------------------------------------------------------
// Which rule builds the mode matrix

enum class Rule { AxisNormal, AxisInXZ, General };

struct RuleCase {
    const char *what;
    double theta, phi;
    Rule expected;
};

class ModeMatrixRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ModeMatrixRule, PicksRuleWithExactEntries) {
    const RuleCase &c = GetParam();
    const Layer l{c.theta, c.phi, C(2.25), C(2.89), 0.3, 0.5, 10.0};
    Mat2 P, Q;
    run_layer(l, P, Q);
    expect_off_diagonal_exact_zero(P);
    switch (c.expected) {
        case Rule::AxisNormal:
            EXPECT_TRUE(same_bits(Q.m[0], C(0.0, 0.0))) << show(Q);
            EXPECT_TRUE(same_bits(Q.m[1], C(1.0, 0.0))) << show(Q);
            EXPECT_TRUE(same_bits(Q.m[2], C(1.0, 0.0))) << show(Q);
            EXPECT_TRUE(same_bits(Q.m[3], C(0.0, 0.0))) << show(Q);
            break;
        case Rule::AxisInXZ: {
            // The waves' fields in closed form (no fixed pattern: at phi = 0
            // the ordinary wave is the one polarised in the plane of
            // incidence). Column 1: ordinary E ~ k x n; column 2: the
            // extraordinary E ~ eps^-1 (k (k.n) - n (k.k)); rows (E_y, E_x),
            // compared as ratios. A NaN tilt makes them NaN.
            const double a = std::sin(c.theta) * std::cos(c.phi);
            const double b = std::sin(c.theta) * std::sin(c.phi), cz = std::cos(c.theta);
            if (std::isnan(a)) {
                for (const Complex &z : Q.m) EXPECT_TRUE(std::isnan(z.re)) << show(Q);
                break;
            }
            const double xi = l.xi;
            const cplx eo = to_std(l.eps_o), qo = std::sqrt(eo - xi * xi);
            const Tensor t = tensor_of(l);
            // eps_zz q^2 + 2 eps_yz xi q + eps_yy xi^2 = eps_o eps_e, forward root.
            const cplx disc =
                t.yz * t.yz * xi * xi - t.zz * (t.yy * xi * xi - eo * to_std(l.eps_e));
            const cplx qe = (-t.yz * xi + std::sqrt(disc)) / t.zz;
            const cplx ko[3] = {0.0, xi, qo}, ke[3] = {0.0, xi, qe};
            const double n[3] = {a, b, cz};
            const cplx Eo_x = ko[1] * n[2] - ko[2] * n[1], Eo_y = ko[2] * n[0] - ko[0] * n[2];
            const cplx kn = ke[1] * n[1] + ke[2] * n[2], kk = ke[1] * ke[1] + ke[2] * ke[2];
            const cplx D[3] = {-n[0] * kk, ke[1] * kn - n[1] * kk, ke[2] * kn - n[2] * kk};
            const cplx nD = n[0] * D[0] + n[1] * D[1] + n[2] * D[2];
            const cplx g = (1.0 / to_std(l.eps_e) - 1.0 / eo) * nD;
            const cplx Ee_x = D[0] / eo + g * n[0], Ee_y = D[1] / eo + g * n[1];
            EXPECT_LE(std::abs(to_std(Q.m[2]) / to_std(Q.m[0]) - Eo_x / Eo_y), 1e-13) << show(Q);
            EXPECT_LE(std::abs(to_std(Q.m[1]) / to_std(Q.m[3]) - Ee_y / Ee_x), 1e-13) << show(Q);
            break;
        }
        case Rule::General:
            EXPECT_TRUE(same_bits(Q.m[0], C(1.0, 0.0))) << show(Q);
            EXPECT_TRUE(same_bits(Q.m[3], C(1.0, 0.0))) << show(Q);
            // The mode ratios are genuinely computed, not a fixed pattern.
            EXPECT_FALSE(same_bits(Q.m[1], C(0.0, 0.0)) || same_bits(Q.m[1], C(1.0, 0.0)) ||
                         same_bits(Q.m[1], C(-1.0, 0.0)))
                << show(Q);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModeMatrixRule,
    ::testing::Values(RuleCase{"theta 0", 0.0, 0.3, Rule::AxisNormal},
                      RuleCase{"theta pi", kPi, 0.3, Rule::AxisNormal},
                      RuleCase{"theta 1e-7", 1e-7, 0.4, Rule::AxisNormal},
                      RuleCase{"theta -1e-7", -1e-7, 0.4, Rule::AxisNormal},
                      // sin(1e-06) lies just below 1e-06: the test is on the sine.
                      RuleCase{"theta 1e-6", 1e-6, 0.4, Rule::AxisNormal},
                      RuleCase{"theta just above 1e-6, sine below", std::nextafter(1e-6, 1.0), 0.4,
                               Rule::AxisNormal},
                      RuleCase{"theta 1.000001e-6, sine above", 1.000001e-6, 0.4, Rule::General},
                      RuleCase{"theta 2e-6", 2e-6, 0.4, Rule::General},
                      // An axis along the normal is tested before one in the x-z plane.
                      RuleCase{"theta 0 and phi 0", 0.0, 0.0, Rule::AxisNormal},
                      RuleCase{"phi 0", 0.5, 0.0, Rule::AxisInXZ},
                      RuleCase{"phi pi", 0.5, kPi, Rule::AxisInXZ},
                      RuleCase{"phi minus pi", 0.5, -kPi, Rule::AxisInXZ},
                      RuleCase{"phi 2 pi", 0.5, 2.0 * kPi, Rule::AxisInXZ},
                      RuleCase{"phi 1e-6", 0.5, 1e-6, Rule::AxisInXZ},
                      RuleCase{"phi 2e-6", 0.5, 2e-6, Rule::General},
                      RuleCase{"theta and phi pi over 2", kPi / 2, kPi / 2, Rule::General},
                      // A NaN sine satisfies neither test.
                      RuleCase{"theta NaN phi 0", kNaN, 0.0, Rule::AxisInXZ},
                      RuleCase{"theta NaN", kNaN, 0.4, Rule::General},
                      RuleCase{"phi NaN", 0.5, kNaN, Rule::General},
                      RuleCase{"theta 0 phi NaN", 0.0, kNaN, Rule::AxisNormal}),
    [](const ::testing::TestParamInfo<RuleCase> &info) { return test_name(info.param.what); });

TEST(ModeMatrixRuleBoundary, SineEqualToThresholdFailsTheStrictTest) {
    // An angle whose sine is exactly the double 1e-06, and the one below it.
    double at = std::asin(1e-06);
    for (int k = 0; k < 8 && std::sin(at) != 1e-06; ++k)
        at = std::nextafter(at, std::sin(at) < 1e-06 ? 1.0 : 0.0);
    ASSERT_EQ(std::sin(at), 1e-06) << "no angle with that sine near asin(1e-06)";
    const double below = std::nextafter(at, 0.0);
    ASSERT_LT(std::sin(below), 1e-06);

    Mat2 P, Q;
    run_layer(Layer{at, 0.4, C(2.25), C(2.89), 0.3, 0.5, 10.0}, P, Q);
    EXPECT_TRUE(same_bits(Q.m[0], C(1.0, 0.0))) << "tilt at threshold: " << show(Q);
    run_layer(Layer{below, 0.4, C(2.25), C(2.89), 0.3, 0.5, 10.0}, P, Q);
    EXPECT_TRUE(same_bits(Q.m[1], C(1.0, 0.0))) << "tilt below threshold: " << show(Q);
    run_layer(Layer{0.5, at, C(2.25), C(2.89), 0.3, 0.5, 10.0}, P, Q);
    EXPECT_TRUE(same_bits(Q.m[0], C(1.0, 0.0))) << "azimuth at threshold: " << show(Q);
    run_layer(Layer{0.5, below, C(2.25), C(2.89), 0.3, 0.5, 10.0}, P, Q);
    // Below it the fields in closed form: the extraordinary E_x is eps_o a.
    const double a = std::sin(0.5) * std::cos(below);
    EXPECT_TRUE(same_bits(Q.m[3], C(2.25 * a, 0.0 * a))) << "azimuth below threshold: " << show(Q);
}

// ---------------------------------------------------------------------------
// Normal components of the two waves

struct WaveCase {
    const char *what;
    double theta, phi;
    Complex eps_o, eps_e;
    double xi;
    bool propagating;  // lossless with real q: the forward root is the larger one
};

class WaveNumbers : public ::testing::TestWithParam<WaveCase> {};

TEST_P(WaveNumbers, SatisfyTheirDefiningEquations) {
    const WaveCase &c = GetParam();
    const Layer l{c.theta, c.phi, c.eps_o, c.eps_e, 1.0, c.xi, 1.0};
    Mat2 P, Q;
    run_layer(l, P, Q);
    expect_off_diagonal_exact_zero(P);
    const cplx q_o = q_from_factor(P.m[0]);
    const cplx q_e = q_from_factor(P.m[3]);
    const cplx eo = to_std(c.eps_o), ee = to_std(c.eps_e);
    const double xi2 = c.xi * c.xi;

    // Ordinary: q_o^2 + xi^2 = eps_o, with the root of non-negative real part.
    EXPECT_LT(std::abs(q_o * q_o + xi2 - eo), 1e-13 * (std::abs(eo) + xi2)) << q_o;
    EXPECT_GE(q_o.real(), -1e-15) << q_o;

    // Extraordinary: eps_zz q^2 + 2 eps_yz xi q + eps_yy xi^2 = eps_o eps_e.
    const Tensor t = tensor_of(l);
    const cplx residual = t.zz * q_e * q_e + 2.0 * t.yz * c.xi * q_e + t.yy * xi2 - eo * ee;
    const double size = std::abs(t.zz) * std::norm(q_e) + 2.0 * std::abs(t.yz * c.xi * q_e) +
                        std::abs(t.yy) * xi2 + std::abs(eo * ee);
    EXPECT_LT(std::abs(residual), 1e-13 * size) << q_e;

    if (c.propagating) {
        // The two roots are centre +- w; the forward wave is the + one.
        const cplx centre = -t.yz * c.xi / t.zz;
        EXPECT_GT(q_e.real(), centre.real()) << q_e;
        EXPECT_NEAR(q_e.imag(), 0.0, 1e-15);
        EXPECT_NEAR(q_o.imag(), 0.0, 1e-15);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaveNumbers,
    ::testing::Values(WaveCase{"positive birefringence", 0.7, 0.9, C(2.25), C(2.89), 0.6, true},
                      WaveCase{"negative birefringence", 0.3, -0.8, C(2.89), C(2.25), 0.9, true},
                      WaveCase{"axis in the plane of incidence", 0.9, kPi / 2, C(2.25), C(2.6), 1.2,
                               true},
                      WaveCase{"axis along the normal", 0.0, 0.3, C(2.25), C(2.89), 0.5, true},
                      WaveCase{"axis in x-z plane", 0.6, 0.0, C(2.25), C(2.89), 0.8, true},
                      WaveCase{"normal incidence", kPi / 2, kPi / 4, C(2.25), C(2.4025), 0.0, true},
                      WaveCase{"absorbing", 1.2, 2.5, C(2.25, 0.1), C(3.0, 0.3), 1.1, false},
                      WaveCase{"evanescent ordinary", 1.0, 0.5, C(2.25), C(2.89), 1.6, false},
                      WaveCase{"metal-like", 0.8, 1.1, C(-5.0, 0.5), C(-3.0, 1.0), 0.7, false}),
    [](const ::testing::TestParamInfo<WaveCase> &info) { return test_name(info.param.what); });

TEST(WaveNumbersAxisNormal, ExtraordinaryRootHasClosedForm) {
    // Axis along z: q_e = (sqrt(eps_o eps_e) / eps_e) sqrt(eps_e - xi^2).
    const Complex eo = C(2.25, 0.02), ee = C(2.9, 0.05);
    for (double xi : {0.0, 0.4, 1.3, 1.9}) {
        const Layer l{0.0, 0.7, eo, ee, 1.0, xi, 1.0};
        Mat2 P, Q;
        run_layer(l, P, Q);
        const cplx expected =
            std::sqrt(to_std(eo) * to_std(ee)) / to_std(ee) * std::sqrt(to_std(ee) - xi * xi);
        EXPECT_LT(std::abs(q_from_factor(P.m[3]) - expected), 1e-14) << "xi " << xi;
        EXPECT_LT(std::abs(q_from_factor(P.m[0]) - std::sqrt(to_std(eo) - xi * xi)), 1e-14);
    }
}

// ---------------------------------------------------------------------------
// Mode fields: each column of Q (E_y, E_x), with E_z and q from the layer,
// solves k x (k x E) + eps E = 0 for k = (0, xi, q).

struct ModeCase {
    const char *what;
    double theta, phi;
    Complex eps_o, eps_e;
    double xi;
};

double wave_equation_residual(const Tensor &t, double xi, cplx q, cplx ey, cplx ex) {
    const cplx ez = -((q * xi + t.yz) * ey + t.xz * ex) / (t.zz - xi * xi);
    const cplx kk = xi * xi + q * q;
    const cplx kdote = xi * ey + q * ez;
    const cplx rx = -kk * ex + t.xx * ex + t.xy * ey + t.xz * ez;
    const cplx ry = xi * kdote - kk * ey + t.xy * ex + t.yy * ey + t.yz * ez;
    const double scale = (std::abs(kk) + std::abs(t.xx) + std::abs(t.yy) + std::abs(t.zz)) *
                         (std::abs(ex) + std::abs(ey) + std::abs(ez));
    return (std::abs(rx) + std::abs(ry)) / scale;
}

class ModeFields : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeFields, ColumnsSolveTheWaveEquation) {
    const ModeCase &c = GetParam();
    const Layer l{c.theta, c.phi, c.eps_o, c.eps_e, 1.0, c.xi, 1.0};
    Mat2 P, Q;
    run_layer(l, P, Q);
    const Tensor t = tensor_of(l);
    // Column 1 pairs with P11 (ordinary), column 2 with P22 (extraordinary).
    const double r_o =
        wave_equation_residual(t, c.xi, q_from_factor(P.m[0]), to_std(Q.m[0]), to_std(Q.m[2]));
    const double r_e =
        wave_equation_residual(t, c.xi, q_from_factor(P.m[3]), to_std(Q.m[1]), to_std(Q.m[3]));
    EXPECT_LT(r_o, 1e-12) << show(Q);
    EXPECT_LT(r_e, 1e-12) << show(Q);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModeFields,
    ::testing::Values(ModeCase{"general lossless", 0.7, 0.9, C(2.25), C(2.89), 0.6},
                      ModeCase{"general negative birefringence", 1.3, -2.2, C(2.89), C(2.25), 1.0},
                      ModeCase{"general absorbing", 1.2, 2.5, C(2.25, 0.1), C(3.0, 0.3), 1.1},
                      ModeCase{"general evanescent", 1.0, 0.5, C(2.25), C(2.89), 1.6},
                      ModeCase{"general normal incidence", 0.4, 0.3, C(2.25), C(2.89), 0.0},
                      ModeCase{"phi just above threshold", 0.8, 3e-6, C(2.25), C(2.89), 0.7},
                      ModeCase{"axis along the normal", 0.0, 0.3, C(2.25), C(2.89), 0.9},
                      ModeCase{"axis along the normal, absorbing", kPi, 1.0, C(2.0, 0.2),
                               C(3.0, 0.1), 1.2}),
    [](const ::testing::TestParamInfo<ModeCase> &info) { return test_name(info.param.what); });

TEST(ModeMatrixNormalIncidence, GeneralRuleGivesRotationByPhi) {
    // At xi = 0 the ordinary field is (E_y, E_x) = (1, -tan phi) and the
    // extraordinary one (tan phi, 1): Q = [[1, tan phi], [-tan phi, 1]].
    struct Case {
        double theta, phi;
        Complex eps_o, eps_e;
    };
    const Case cases[] = {{0.5, 0.3, C(2.25), C(2.89)},
                          {kPi / 2, kPi / 4, C(2.25), C(2.4025)},
                          {1.0, 2.0, C(2.25, 0.1), C(3.0, 0.4)},
                          {0.2, -1.3, C(2.89), C(2.25)}};
    for (const Case &c : cases) {
        Mat2 P, Q;
        run_layer(Layer{c.theta, c.phi, c.eps_o, c.eps_e, 0.7, 0.0, 4.0}, P, Q);
        const double t = std::tan(c.phi);
        const double tol = 1e-13 * (1.0 + std::fabs(t));
        EXPECT_NEAR(Q.m[1].re, t, tol) << show(Q);
        EXPECT_NEAR(Q.m[1].im, 0.0, tol) << show(Q);
        EXPECT_NEAR(Q.m[2].re, -t, tol) << show(Q);
        EXPECT_NEAR(Q.m[2].im, 0.0, tol) << show(Q);
    }
}

// ---------------------------------------------------------------------------
// Propagation factors

TEST(PropagationFactors, EvanescentOrdinaryWaveDecays) {
    // xi^2 > Re eps_o with Im eps_o = +0: q_o = +i sqrt(xi^2 - eps_o), so the
    // factor is exactly real and below one.
    const double xi = 2.0, d = 0.5, k0 = 3.0;
    Mat2 P, Q;
    run_layer(Layer{0.8, 0.6, C(2.25, 0.0), C(2.89), d, xi, k0}, P, Q);
    const double expected = std::exp(-k0 * d * std::sqrt(xi * xi - 2.25));
    EXPECT_NEAR(P.m[0].re, expected, 1e-15 * expected);
    EXPECT_TRUE(same_bits(P.m[0].im, 0.0)) << show(P.m[0]);
    EXPECT_LT(P.m[0].re, 1.0);
}

TEST(PropagationFactors, NegativeZeroImaginaryPartStillDecays) {
    // A lossless eps_o written with Im = -0 puts the principal root on the
    // growing side of the cut; the forward wave is the decaying one all the
    // same (this changed: the factor used to be exp(+k0 d sqrt(xi^2 - eps))).
    const double xi = 2.0, d = 0.5, k0 = 3.0;
    Mat2 P, Q;
    run_layer(Layer{0.8, 0.6, C(2.25, -0.0), C(2.89), d, xi, k0}, P, Q);
    const double expected = std::exp(-k0 * d * std::sqrt(xi * xi - 2.25));
    EXPECT_NEAR(P.m[0].re, expected, 1e-15 * expected);
    EXPECT_LT(P.m[0].re, 1.0);
}

TEST(PropagationFactors, IsotropicPhaseMatchesPlaneWave) {
    const double eps = 2.25, xi = 0.9, d = 1.7, k0 = 2.0 * kPi / 0.63;
    Mat2 P, Q;
    run_layer(Layer{0.0, 0.0, C(eps), C(eps), d, xi, k0}, P, Q);
    const cplx expected = std::exp(cplx(0.0, k0 * d * std::sqrt(eps - xi * xi)));
    EXPECT_LT(std::abs(to_std(P.m[0]) - expected), 1e-13);
    EXPECT_LT(std::abs(to_std(P.m[3]) - expected), 1e-13);
}

TEST(PropagationFactors, ZeroThicknessGivesUnitFactors) {
    const Layer layers[] = {{0.7, 0.9, C(2.25), C(2.89), 0.0, 0.6, 10.0},
                            {0.0, 0.0, C(2.25, 0.3), C(1.5, 0.1), 0.0, 1.1, 10.0},
                            {1.0, 0.5, C(2.25), C(2.89), 0.0, 1.6, 10.0}};
    for (const Layer &l : layers) {
        Mat2 P, Q;
        run_layer(l, P, Q);
        // A zero part may carry either sign.
        EXPECT_EQ(P.m[0].re, 1.0);
        EXPECT_EQ(P.m[0].im, 0.0);
        EXPECT_EQ(P.m[3].re, 1.0);
        EXPECT_EQ(P.m[3].im, 0.0);
        expect_off_diagonal_exact_zero(P);
    }
}

TEST(PropagationFactors, OffDiagonalIsPositiveZeroEvenForNaNInputs) {
    const Layer layers[] = {{0.7, 0.9, C(2.25), C(2.89), 1.0, kNaN, 10.0},
                            {0.7, 0.9, C(kNaN, kNaN), C(2.89), 1.0, 0.3, 10.0},
                            {0.7, 0.9, C(2.25), C(2.89), kNaN, 0.3, 10.0}};
    for (const Layer &l : layers) {
        Mat2 P, Q;
        run_layer(l, P, Q);
        expect_off_diagonal_exact_zero(P);
        EXPECT_TRUE(std::isnan(P.m[0].re) || std::isnan(P.m[3].re)) << show(P);
    }
}

}  // namespace
