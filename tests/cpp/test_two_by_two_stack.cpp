// Stack product and the sweep entry point of the two-by-two solver: empty
// and one-layer stacks, the order of the layer factors, what is (not) read
// and (not) written, and physics checks (plane-wave phase of an isotropic
// layer, wave plates between crossed polarisers, unitarity of lossless
// stacks, invariance under a common rotation and a common length unit).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "calvera.h"
#include "test_support.h"
#include "two_by_two/sweep.h"

namespace {

using calvera_test::C;
using calvera_test::same_bits;
using cplx = std::complex<double>;

using calvera_test::kPi;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kSentinel = -12345.0;

cplx to_std(Complex z) { return cplx(z.re, z.im); }

std::string show(Complex z) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.17g, %.17g)", z.re, z.im);
    return buf;
}

std::string show(const Mat2 &m) {
    return show(m.m[0]) + " " + show(m.m[1]) + " / " + show(m.m[2]) + " " + show(m.m[3]);
}

Mat2 nan_filled() { return Mat2{{C(kNaN, kNaN), C(kNaN, kNaN), C(kNaN, kNaN), C(kNaN, kNaN)}}; }

// A stack as host arrays.
struct Stack {
    std::vector<double> thickness, theta, phi;
    std::vector<Complex> eps_o, eps_e;
    int32_t n() const { return static_cast<int32_t>(theta.size()); }
    void add(double d, double th, double ph, Complex eo, Complex ee) {
        thickness.push_back(d);
        theta.push_back(th);
        phi.push_back(ph);
        eps_o.push_back(eo);
        eps_e.push_back(ee);
    }
};

Mat2 stack_matrix(const Stack &s, double xi, double k0) {
    Mat2 M = nan_filled();
    _lien_2x2_stack(&M, s.n(), s.theta.data(), s.phi.data(), s.eps_o.data(), s.eps_e.data(),
                    s.thickness.data(), xi, k0);
    return M;
}

// Outputs of one sweep, filled with a sentinel beforehand.
struct Sweep {
    std::vector<double> jpp2, jsp2, jps2, jss2;
    std::vector<Complex> jpp, jsp, jps, jss;
    explicit Sweep(size_t n)
        : jpp2(n, kSentinel),
          jsp2(n, kSentinel),
          jps2(n, kSentinel),
          jss2(n, kSentinel),
          jpp(n, C(kSentinel, kSentinel)),
          jsp(n, C(kSentinel, kSentinel)),
          jps(n, C(kSentinel, kSentinel)),
          jss(n, C(kSentinel, kSentinel)) {}
    bool untouched() const {
        for (size_t i = 0; i < jpp2.size(); ++i) {
            for (double v : {jpp2[i], jsp2[i], jps2[i], jss2[i]})
                if (!same_bits(v, kSentinel)) return false;
            for (Complex z : {jpp[i], jsp[i], jps[i], jss[i]})
                if (!same_bits(z, C(kSentinel, kSentinel))) return false;
        }
        return true;
    }
};

Sweep run_sweep(const std::vector<double> &angles, const std::vector<double> &psi,
                double wavelength, const Stack &s) {
    Sweep out(angles.size());
    const int32_t n_angles = static_cast<int32_t>(angles.size());
    const int32_t n_layers = s.n();
    lien_2x2_optics(out.jpp2.data(), out.jsp2.data(), out.jps2.data(), out.jss2.data(),
                    out.jpp.data(), out.jsp.data(), out.jps.data(), out.jss.data(), &n_angles,
                    angles.data(), psi.data(), &wavelength, &n_layers, s.thickness.data(),
                    s.theta.data(), s.phi.data(), s.eps_o.data(), s.eps_e.data());
    return out;
}

double mat_distance(const Mat2 &a, const Mat2 &b) {
    double d = 0.0;
    for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(to_std(a.m[k]) - to_std(b.m[k])));
    return d;
}

// Product in std::complex, independent of the library's arithmetic.
Mat2 reference_product(const Mat2 &a, const Mat2 &b) {
    Mat2 x;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const cplx v =
                to_std(a.m[2 * i]) * to_std(b.m[j]) + to_std(a.m[2 * i + 1]) * to_std(b.m[2 + j]);
            x.m[2 * i + j] = C(v.real(), v.imag());
        }
    return x;
}

Mat2 reference_inverse(const Mat2 &a) {
    const cplx det = to_std(a.m[0]) * to_std(a.m[3]) - to_std(a.m[1]) * to_std(a.m[2]);
    const cplx x11 = to_std(a.m[3]) / det, x12 = -to_std(a.m[1]) / det, x21 = -to_std(a.m[2]) / det,
               x22 = to_std(a.m[0]) / det;
    return Mat2{{C(x11.real(), x11.imag()), C(x12.real(), x12.imag()), C(x21.real(), x21.imag()),
                 C(x22.real(), x22.imag())}};
}

// A birefringent stack whose layers do not commute.
Stack twisted_stack() {
    Stack s;
    s.add(0.8, 0.9, 0.3, C(2.25, 0.01), C(2.89, 0.02));
    s.add(1.3, 1.4, 1.7, C(2.4), C(2.1));
    s.add(0.5, 0.4, -0.9, C(2.0, 0.05), C(2.6));
    return s;
}

// ---------------------------------------------------------------------------
// Stack product

TEST(StackProduct, NoLayersGivesIdentityWithoutReadingArrays) {
    for (int32_t n : {0, -1, -7}) {
        Mat2 M = nan_filled();
        _lien_2x2_stack(&M, n, nullptr, nullptr, nullptr, nullptr, nullptr, kNaN, kNaN);
        EXPECT_TRUE(same_bits(M.m[0], C(1.0, 0.0))) << show(M);
        EXPECT_TRUE(same_bits(M.m[1], C(0.0, 0.0))) << show(M);
        EXPECT_TRUE(same_bits(M.m[2], C(0.0, 0.0))) << show(M);
        EXPECT_TRUE(same_bits(M.m[3], C(1.0, 0.0))) << show(M);
    }
}

TEST(StackProduct, OneLayerIsQPQinverse) {
    const double theta = 0.9, phi = 0.3, d = 0.8, xi = 0.7, k0 = 5.0;
    const Complex eo = C(2.25, 0.01), ee = C(2.89, 0.02);
    Mat2 P, Q;
    _lien_2x2_layer(&P, &Q, theta, phi, eo, ee, d, xi, k0);
    const Mat2 expected = reference_product(reference_product(Q, P), reference_inverse(Q));
    Stack s;
    s.add(d, theta, phi, eo, ee);
    EXPECT_LT(mat_distance(stack_matrix(s, xi, k0), expected), 1e-14);
}

TEST(StackProduct, LayerZeroIsTheLeftmostFactor) {
    // Three retarders (about a quarter wave each) at different azimuths.
    Stack s;
    s.add(0.44, kPi / 2, 0.3, C(2.25), C(3.24));
    s.add(0.40, 1.2, 1.1, C(2.25, 0.02), C(3.24));
    s.add(0.50, 0.9, -0.6, C(3.0), C(2.2, 0.01));
    const double xi = 0.6, k0 = 12.0;
    Mat2 L[3];
    for (int i = 0; i < 3; ++i) {
        Stack one;
        one.add(s.thickness[i], s.theta[i], s.phi[i], s.eps_o[i], s.eps_e[i]);
        L[i] = stack_matrix(one, xi, k0);
    }
    const Mat2 forward = reference_product(reference_product(L[0], L[1]), L[2]);
    const Mat2 backward = reference_product(reference_product(L[2], L[1]), L[0]);
    const Mat2 M = stack_matrix(s, xi, k0);
    EXPECT_LT(mat_distance(M, forward), 1e-13) << show(M);
    // The layers really do not commute, so the check above has teeth.
    EXPECT_GT(mat_distance(forward, backward), 0.1);
}

TEST(StackProduct, RunningProductIsGroupedQTimesPTimesQinvTimesM) {
    // Bit for bit: M <- Q (P (Q^-1 M)), last layer first.
    const Stack s = twisted_stack();
    const double xi = 0.6, k0 = 4.0;
    Mat2 expected{{C(1), C(0), C(0), C(1)}}, other = expected;
    for (int i = s.n() - 1; i >= 0; --i) {
        Mat2 P, Q, R, T, U;
        _lien_2x2_layer(&P, &Q, s.theta[i], s.phi[i], s.eps_o[i], s.eps_e[i], s.thickness[i], xi,
                        k0);
        _lien_2x2_cinv(&Q, &R);
        _lien_2x2_cmm(&R, &expected, &T);
        _lien_2x2_cmm(&P, &T, &U);
        _lien_2x2_cmm(&Q, &U, &expected);
        // Another grouping, ((Q P) Q^-1) M, of the same product.
        Mat2 QP, L, V;
        _lien_2x2_cmm(&Q, &P, &QP);
        _lien_2x2_cmm(&QP, &R, &L);
        _lien_2x2_cmm(&L, &other, &V);
        other = V;
    }
    const Mat2 M = stack_matrix(s, xi, k0);
    bool grouping_matters = false;
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(same_bits(M.m[k], expected.m[k])) << k << ": " << show(M);
        grouping_matters = grouping_matters || !same_bits(other.m[k], expected.m[k]);
    }
    EXPECT_TRUE(grouping_matters) << "this stack does not tell the groupings apart";
}

TEST(StackProduct, ZeroThicknessLayersGiveIdentity) {
    Stack s = twisted_stack();
    for (double &d : s.thickness) d = 0.0;
    const Mat2 M = stack_matrix(s, 0.6, 4.0);
    const Mat2 id{{C(1), C(0), C(0), C(1)}};
    EXPECT_LT(mat_distance(M, id), 1e-14) << show(M);
}

TEST(StackProduct, IsotropicLayerWithAxisAlongNormalIsDiagonal) {
    // An axis along the normal puts the extraordinary wave on the first axis
    // (y), the ordinary one on the second (x); for an isotropic layer both
    // phases agree.
    const double eps = 2.1, xi = 0.8, d = 1.3, k0 = 3.0;
    Stack s;
    s.add(d, 0.0, 0.5, C(eps), C(eps));
    const Mat2 M = stack_matrix(s, xi, k0);
    const cplx phase = std::exp(cplx(0.0, k0 * d * std::sqrt(eps - xi * xi)));
    EXPECT_LT(std::abs(to_std(M.m[0]) - phase), 1e-14);
    EXPECT_LT(std::abs(to_std(M.m[3]) - phase), 1e-14);
    EXPECT_EQ(std::abs(to_std(M.m[1])), 0.0);
    EXPECT_EQ(std::abs(to_std(M.m[2])), 0.0);
}

TEST(StackProduct, IsotropicLayerWithTiltedAxisIsItsPhase) {
    // With eps_e == eps_o the two waves are one, whatever the axis: the layer
    // multiplies the stack by its phase exp(i k0 d q) and mixes nothing (the
    // general mode ratios would be 0/0 here; they used to give NaN).
    for (double xi : {0.0, 0.5}) {
        const double d = 1.0, k0 = 3.0;
        const Mat2 M0 = stack_matrix(twisted_stack(), xi, k0);
        Stack s = twisted_stack();
        s.add(d, 0.7, 0.4, C(2.25), C(2.25));
        const Mat2 M = stack_matrix(s, xi, k0);
        const cplx phase = std::exp(cplx(0.0, k0 * d * std::sqrt(2.25 - xi * xi)));
        for (int k = 0; k < 4; ++k)
            EXPECT_LT(std::abs(to_std(M.m[k]) - to_std(M0.m[k]) * phase), 1e-14) << show(M);
    }
}

// ---------------------------------------------------------------------------
// Sweep: what is read and what is written

TEST(Sweep, NoEntriesWritesNothing) {
    const Stack s = twisted_stack();
    for (int32_t n_angles : {0, -3}) {
        Sweep out(2);
        const int32_t n_layers = s.n();
        const double wavelength = 0.5;
        // Angles and offsets are not read either.
        lien_2x2_optics(out.jpp2.data(), out.jsp2.data(), out.jps2.data(), out.jss2.data(),
                        out.jpp.data(), out.jsp.data(), out.jps.data(), out.jss.data(), &n_angles,
                        nullptr, nullptr, &wavelength, &n_layers, s.thickness.data(),
                        s.theta.data(), s.phi.data(), s.eps_o.data(), s.eps_e.data());
        EXPECT_TRUE(out.untouched()) << n_angles;
    }
}

TEST(Sweep, NoLayersGivesIdentityJonesMatrixWithoutReadingLayerArrays) {
    // Layer arrays, psi and the wavelength are never dereferenced here.
    const std::vector<double> angles = {0.0, 0.4, -1.2, 2.5};
    for (int32_t n_layers : {0, -2}) {
        Sweep out(angles.size());
        const int32_t n_angles = static_cast<int32_t>(angles.size());
        lien_2x2_optics(out.jpp2.data(), out.jsp2.data(), out.jps2.data(), out.jss2.data(),
                        out.jpp.data(), out.jsp.data(), out.jps.data(), out.jss.data(), &n_angles,
                        angles.data(), nullptr, nullptr, &n_layers, nullptr, nullptr, nullptr,
                        nullptr, nullptr);
        for (size_t i = 0; i < angles.size(); ++i) {
            SCOPED_TRACE(angles[i]);
            EXPECT_TRUE(same_bits(out.jpp[i], C(1.0, 0.0))) << show(out.jpp[i]);
            EXPECT_TRUE(same_bits(out.jss[i], C(1.0, 0.0))) << show(out.jss[i]);
            // A zero part takes the sign of cos(alpha).
            const double zero = std::copysign(0.0, std::cos(angles[i]));
            EXPECT_TRUE(same_bits(out.jsp[i], C(zero, zero))) << show(out.jsp[i]);
            EXPECT_TRUE(same_bits(out.jps[i], C(zero, zero))) << show(out.jps[i]);
            EXPECT_TRUE(same_bits(out.jpp2[i], 1.0));
            EXPECT_TRUE(same_bits(out.jsp2[i], 0.0));
            EXPECT_TRUE(same_bits(out.jps2[i], 0.0));
            EXPECT_TRUE(same_bits(out.jss2[i], 1.0));
        }
    }
}

TEST(Sweep, MissingScratchArrayWritesNothing) {
    // The core sweep with layers but no scratch array (what the entry point
    // does when the allocation fails) leaves every output as it was.
    const Stack s = twisted_stack();
    const std::vector<double> angles = {0.1, 0.2}, psi = {0.0, 0.3};
    Sweep out(2);
    const calvera::two_by_two::JonesOutputs o{out.jpp2.data(), out.jsp2.data(), out.jps2.data(),
                                              out.jss2.data(), out.jpp.data(),  out.jsp.data(),
                                              out.jps.data(),  out.jss.data()};
    const calvera::LayerStack layers{s.n(),        s.thickness.data(), s.theta.data(),
                                     s.phi.data(), s.eps_o.data(),     s.eps_e.data()};
    calvera::two_by_two::optics_sweep(o, 2, angles.data(), psi.data(), 0.5, layers, nullptr);
    EXPECT_TRUE(out.untouched());
    // With no layers no scratch is needed and the outputs are produced.
    const calvera::LayerStack empty{0, nullptr, nullptr, nullptr, nullptr, nullptr};
    calvera::two_by_two::optics_sweep(o, 2, angles.data(), nullptr, kNaN, empty, nullptr);
    EXPECT_TRUE(same_bits(out.jpp2[1], 1.0));
    EXPECT_TRUE(same_bits(out.jss[1], C(1.0, 0.0)));
}

TEST(Sweep, EntriesAreTheStackMatrixInThePsBasis) {
    // Bit for bit against the stack product: xi = sin(alpha) sqrt(Re eps_o[0])
    // from the first layer only, azimuths phi + psi, then m21 c and m12 / c.
    Stack s = twisted_stack();
    s.eps_o[1] = C(-7.0, 3.0);  // other layers never change xi
    const std::vector<double> angles = {0.0, 0.35, -0.8, 1.2};
    const std::vector<double> psi = {0.0, 0.7, -2.0, 4.0};
    const double wavelength = 0.63;
    const Sweep out = run_sweep(angles, psi, wavelength, s);
    const double k0 = 6.283185307179586 / wavelength;
    for (size_t i = 0; i < angles.size(); ++i) {
        SCOPED_TRACE(i);
        Stack rotated = s;
        for (double &p : rotated.phi) p += psi[i];
        const double xi = std::sin(angles[i]) * std::sqrt(s.eps_o[0].re);
        const Mat2 M = stack_matrix(rotated, xi, k0);
        const double c = std::cos(angles[i]);
        const Complex jsp{M.m[2].re * c, M.m[2].im * c};
        const Complex jps{M.m[1].re / c, M.m[1].im / c};
        EXPECT_TRUE(same_bits(out.jpp[i], M.m[0]));
        EXPECT_TRUE(same_bits(out.jsp[i], jsp));
        EXPECT_TRUE(same_bits(out.jps[i], jps));
        EXPECT_TRUE(same_bits(out.jss[i], M.m[3]));
        EXPECT_TRUE(same_bits(out.jpp2[i], M.m[0].re * M.m[0].re + M.m[0].im * M.m[0].im));
        EXPECT_TRUE(same_bits(out.jsp2[i], jsp.re * jsp.re + jsp.im * jsp.im));
        EXPECT_TRUE(same_bits(out.jps2[i], jps.re * jps.re + jps.im * jps.im));
        EXPECT_TRUE(same_bits(out.jss2[i], M.m[3].re * M.m[3].re + M.m[3].im * M.m[3].im));
        if (angles[i] == 0.0) {
            EXPECT_TRUE(same_bits(out.jsp[i], M.m[2]));
            EXPECT_TRUE(same_bits(out.jps[i], M.m[1]));
        }
    }
}

TEST(Sweep, NegativeIncidencePermittivityGivesNaNEverywhere) {
    Stack s = twisted_stack();
    s.eps_o[0] = C(-2.25, 0.1);
    const Sweep out = run_sweep({0.0, 0.5}, {0.0, 0.2}, 0.6, s);
    for (size_t i = 0; i < 2; ++i) {
        for (double v : {out.jpp2[i], out.jsp2[i], out.jps2[i], out.jss2[i]})
            EXPECT_TRUE(std::isnan(v)) << i;
        for (Complex z : {out.jpp[i], out.jsp[i], out.jps[i], out.jss[i]})
            EXPECT_TRUE(std::isnan(z.re) && std::isnan(z.im)) << i << " " << show(z);
    }
}

// ---------------------------------------------------------------------------
// Physics

TEST(SweepPhysics, IsotropicLayerIsAPlaneWavePhase) {
    const double eps = 2.25, d = 1.7, wavelength = 0.55;
    Stack s;
    s.add(d, 0.0, 0.3, C(eps), C(eps));
    const std::vector<double> angles = {0.0, 0.3, -0.7, 1.2, 1.5};
    const Sweep out = run_sweep(angles, std::vector<double>(angles.size(), 0.4), wavelength, s);
    const double k0 = 2.0 * kPi / wavelength;
    for (size_t i = 0; i < angles.size(); ++i) {
        SCOPED_TRACE(angles[i]);
        const cplx expected = std::exp(cplx(0.0, k0 * d * std::sqrt(eps) * std::cos(angles[i])));
        EXPECT_LT(std::abs(to_std(out.jpp[i]) - expected), 1e-12);
        EXPECT_LT(std::abs(to_std(out.jss[i]) - expected), 1e-12);
        EXPECT_EQ(std::abs(to_std(out.jsp[i])), 0.0);
        EXPECT_EQ(std::abs(to_std(out.jps[i])), 0.0);
        EXPECT_NEAR(out.jpp2[i], 1.0, 1e-13);
        EXPECT_NEAR(out.jss2[i], 1.0, 1e-13);
        EXPECT_EQ(out.jsp2[i], 0.0);
        EXPECT_EQ(out.jps2[i], 0.0);
    }
}

// A plate with its optic axis in the layer plane, at normal incidence.
struct WavePlateCase {
    const char *what;
    double retardance;  // k0 d (n_e - n_o)
    double axis;        // phi + psi
    double jpp2, jsp2;  // |jpp|^2, |jsp|^2 from Jones calculus
};

class WavePlate : public ::testing::TestWithParam<WavePlateCase> {};

TEST_P(WavePlate, ConvertsPolarisationAsJonesCalculusSays) {
    // Retarder with fast/slow axes at angle x from s (x measured from s
    // towards p): |jsp|^2 = sin^2(2x) sin^2(G/2), |jpp|^2 = 1 - |jsp|^2.
    const WavePlateCase &c = GetParam();
    const double n_o = 1.5, n_e = 1.55, wavelength = 0.6;
    const double d = c.retardance * wavelength / (2.0 * kPi * (n_e - n_o));
    Stack s;
    s.add(d, kPi / 2, c.axis - 0.3, C(n_o * n_o), C(n_e * n_e));
    const Sweep out = run_sweep({0.0}, {0.3}, wavelength, s);
    EXPECT_NEAR(out.jpp2[0], c.jpp2, 1e-12);
    EXPECT_NEAR(out.jsp2[0], c.jsp2, 1e-12);
    EXPECT_NEAR(out.jps2[0], c.jsp2, 1e-12);
    EXPECT_NEAR(out.jss2[0], c.jpp2, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WavePlate,
    ::testing::Values(
        // Half-wave plate at 45 degrees between crossed polarisers: p -> s fully.
        WavePlateCase{"half_wave_at_45", kPi, kPi / 4, 0.0, 1.0},
        WavePlateCase{"quarter_wave_at_45", kPi / 2, kPi / 4, 0.5, 0.5},
        WavePlateCase{"half_wave_at_22_5", kPi, kPi / 8, 0.5, 0.5},
        WavePlateCase{"quarter_wave_at_22_5", kPi / 2, kPi / 8, 0.75, 0.25},
        WavePlateCase{"full_wave_at_45", 2 * kPi, kPi / 4, 1.0, 0.0},
        WavePlateCase{"half_wave_at_minus_30", kPi, -kPi / 6, 0.25, 0.75},
        WavePlateCase{"half_wave_axis_along_p", kPi, kPi / 2, 1.0, 0.0}),
    [](const ::testing::TestParamInfo<WavePlateCase> &info) { return info.param.what; });

TEST(SweepPhysics, LosslessStackIsUnitaryAtNormalIncidence) {
    Stack s;
    s.add(0.8, 0.9, 0.3, C(2.25), C(2.89));
    s.add(1.3, 1.4, 1.7, C(2.4), C(2.1));
    s.add(0.5, 0.4, -0.9, C(2.0), C(2.6));
    s.add(2.1, kPi / 2, 2.6, C(1.9), C(2.3));
    const std::vector<double> psi = {0.0, 0.4, 1.9};
    const Sweep out = run_sweep(std::vector<double>(psi.size(), 0.0), psi, 0.5, s);
    for (size_t i = 0; i < psi.size(); ++i) {
        // Columns of J = [[jpp, jps], [jsp, jss]] orthonormal.
        const cplx pp = to_std(out.jpp[i]), ps = to_std(out.jps[i]), sp = to_std(out.jsp[i]),
                   ss = to_std(out.jss[i]);
        EXPECT_NEAR(std::norm(pp) + std::norm(sp), 1.0, 1e-13) << i;
        EXPECT_NEAR(std::norm(ps) + std::norm(ss), 1.0, 1e-13) << i;
        EXPECT_LT(std::abs(std::conj(pp) * ps + std::conj(sp) * ss), 1e-13) << i;
        // The layers do couple p and s here.
        EXPECT_GT(out.jsp2[i], 1e-3) << i;
    }
}

TEST(SweepPhysics, AbsorbingStackOnlyLosesPower) {
    Stack s = twisted_stack();
    const Sweep out = run_sweep({0.0}, {0.2}, 0.5, s);
    EXPECT_LT(out.jpp2[0] + out.jsp2[0], 1.0);
    EXPECT_LT(out.jps2[0] + out.jss2[0], 1.0);
}

TEST(SweepInvariance, CommonRotationMovedFromPhiToPsi) {
    const Stack s = twisted_stack();
    const std::vector<double> angles = {0.0, 0.4, -0.9, 1.1};
    const std::vector<double> psi = {0.2, -1.0, 0.7, 3.0};
    const double shift = 0.83;
    Stack shifted = s;
    for (double &p : shifted.phi) p += shift;
    std::vector<double> psi_shifted = psi;
    for (double &p : psi_shifted) p -= shift;
    const Sweep a = run_sweep(angles, psi, 0.6, s);
    const Sweep b = run_sweep(angles, psi_shifted, 0.6, shifted);
    for (size_t i = 0; i < angles.size(); ++i) {
        EXPECT_LT(std::abs(to_std(a.jpp[i]) - to_std(b.jpp[i])), 1e-13) << i;
        EXPECT_LT(std::abs(to_std(a.jsp[i]) - to_std(b.jsp[i])), 1e-13) << i;
        EXPECT_LT(std::abs(to_std(a.jps[i]) - to_std(b.jps[i])), 1e-13) << i;
        EXPECT_LT(std::abs(to_std(a.jss[i]) - to_std(b.jss[i])), 1e-13) << i;
    }
    // psi does act on the stack.
    const Sweep c = run_sweep(angles, std::vector<double>(angles.size(), 0.0), 0.6, s);
    EXPECT_GT(std::abs(to_std(a.jsp[1]) - to_std(c.jsp[1])), 1e-3);
}

TEST(SweepInvariance, CommonLengthUnit) {
    const Stack s = twisted_stack();
    Stack scaled = s;
    for (double &d : scaled.thickness) d *= 1000.0;
    const std::vector<double> angles = {0.0, 0.5, -1.0}, psi = {0.0, 0.3, 1.2};
    const Sweep a = run_sweep(angles, psi, 0.55, s);
    const Sweep b = run_sweep(angles, psi, 550.0, scaled);
    for (size_t i = 0; i < angles.size(); ++i) {
        EXPECT_LT(std::abs(to_std(a.jpp[i]) - to_std(b.jpp[i])), 1e-13) << i;
        EXPECT_LT(std::abs(to_std(a.jsp[i]) - to_std(b.jsp[i])), 1e-13) << i;
        EXPECT_LT(std::abs(to_std(a.jps[i]) - to_std(b.jps[i])), 1e-13) << i;
        EXPECT_LT(std::abs(to_std(a.jss[i]) - to_std(b.jss[i])), 1e-13) << i;
        EXPECT_NEAR(a.jsp2[i], b.jsp2[i], 1e-13) << i;
    }
}

}  // namespace
