// Uniaxial layer modes: the worked examples, the choice of construction, the
// exact zeros of the simple constructions, and every mode checked against
// Maxwell's equations in the physical frame (computed independently here
// with std::complex).
#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "four_by_four/layer_modes.h"
#include "four_by_four/stack_model.h"
#include "four_by_four/workspace.h"
#include "test_support.h"

namespace {

using calvera::four_by_four::Construction;
using calvera::four_by_four::layer_modes;
using calvera::four_by_four::LayerOptics;
using calvera::four_by_four::mode_constants;
using calvera::four_by_four::prepare_layer;
using calvera_test::C;
using calvera_test::same_bits;
using cd = std::complex<double>;

using calvera_test::kPi;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

Complex at(const Mat4 &m, int i, int j) { return m.m[4 * (j - 1) + (i - 1)]; }
cd to_cd(Complex z) { return cd(z.re, z.im); }

struct Modes {
    Construction construction;
    Complex q[4];
    Mat4 field;
};

Modes modes_of(Complex eps_o, Complex eps_e, double theta, double phi, double xi, double k0,
               double omega_mu0, double omega_eps0) {
    Modes m;
    const LayerOptics l = prepare_layer(eps_o, eps_e, phi, theta, 0.0, 1.0);
    m.construction = layer_modes(mode_constants(l, omega_eps0), xi, k0, omega_mu0, m.q, m.field);
    return m;
}

// ---------------------------------------------------------------------------
// Worked examples (ten digits)
// ---------------------------------------------------------------------------

TEST(FourByFourLayerModes, WorkedExampleGeneralConstruction) {
    const Modes m = modes_of(C(2.25), C(2.6), 0.7, 0.4, 0.5, 1.0, 1.0, 1.0);
    EXPECT_EQ(m.construction, Construction::general);
    const double q[4] = {1.4142135624, -1.4142135624, 1.4532688915, -1.4806267863};
    const double field[4][4] = {{0.5319070590, -0.4135675783, 0.0229275241, -0.3427691787},
                                {0.8462589489, 0.6579819879, 0.0170356780, 0.5444051649},
                                {-0.0175182949, -0.3633279335, 0.5666353060, 0.4284981937},
                                {-0.0247746103, 0.5138232912, 0.8234734630, -0.6344459035}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(m.q[k].re, q[k], 6e-11) << "q" << k + 1;
        EXPECT_NEAR(m.q[k].im, 0.0, 1e-15) << "q" << k + 1;
    }
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            EXPECT_NEAR(at(m.field, i, j).re, field[i - 1][j - 1], 6e-11) << i << "," << j;
            EXPECT_NEAR(at(m.field, i, j).im, 0.0, 1e-15) << i << "," << j;
        }
}

TEST(FourByFourLayerModes, WorkedExampleAxisInPlaneOfIncidence) {
    const Modes m = modes_of(C(2.25), C(2.6), 0.7, kPi / 2, 0.5, 1.0, 1.0, 1.0);
    EXPECT_EQ(m.construction, Construction::simple_ordinary_first);
    const double q[4] = {1.4142135624, -1.4142135624, 1.4278951651, -1.4981483911};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(m.q[k].re, q[k], 6e-11) << "q" << k + 1;
    const double sign[4] = {1, -1, 1, -1};
    for (int j = 1; j <= 2; ++j) {
        EXPECT_NEAR(at(m.field, 3, j).re, 0.5773502692, 6e-11);
        EXPECT_NEAR(at(m.field, 4, j).re, sign[j - 1] * 0.8164965809, 6e-11);
    }
    for (int j = 3; j <= 4; ++j) {
        EXPECT_NEAR(at(m.field, 1, j).re, 0.5231825275, 6e-11);
        EXPECT_NEAR(at(m.field, 2, j).re, sign[j - 1] * 0.8522206539, 6e-11);
    }
}

// ---------------------------------------------------------------------------
// Choice of construction and the exact zeros of the simple ones
// ---------------------------------------------------------------------------

struct BranchCase {
    const char *name;
    Complex eps_o, eps_e;
    double theta, phi, xi;
    Construction expected;
};

TEST(FourByFourLayerModes, ConstructionChoiceAndZeroPattern) {
    const BranchCase cases[] = {
        {"isotropic", C(2.25, 0.1), C(2.25, 0.1), 0.7, 0.4, 0.5,
         Construction::simple_ordinary_first},
        {"axis along the normal", C(2.25), C(2.6), 0.0, 0.4, 0.5,
         Construction::simple_ordinary_first},
        {"axis in the plane of incidence", C(2.25), C(2.6, 0.2), 1.1, kPi / 2, 0.8,
         Construction::simple_ordinary_first},
        {"axis in the plane of incidence, phi = -pi/2", C(2.25), C(2.6), 0.3, -kPi / 2, 0.8,
         Construction::simple_ordinary_first},
        {"axis across the plane, normal incidence", C(2.25), C(2.6), 0.7, 0.0, 0.0,
         Construction::simple_extraordinary_first},
        {"axis across the plane, phi = pi, normal incidence", C(2.25), C(2.6), 0.7, kPi, 0.0,
         Construction::simple_extraordinary_first},
        {"axis across the plane and in the layer", C(2.25), C(2.6), kPi / 2, 0.0, 0.5,
         Construction::simple_extraordinary_first},
        {"axis across the plane, oblique", C(2.25), C(2.6), 0.7, 0.0, 0.5, Construction::general},
        {"general orientation", C(2.25, 0.01), C(2.89, 0.02), 0.9, 1.3, 1.2, Construction::general},
        {"NaN permittivity", C(2.25), C(kNaN), 0.7, 0.4, 0.5, Construction::general},
        // The first test alone would take the simple construction here.
        {"NaN tangential component", C(2.25), C(2.6), 0.7, kPi / 2, kNaN, Construction::general},
    };
    for (const BranchCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Modes m = modes_of(c.eps_o, c.eps_e, c.theta, c.phi, c.xi, 2.0, 3.0, 4.0 / 3.0);
        ASSERT_EQ(m.construction, c.expected);
        if (c.expected == Construction::general) continue;
        // (Ey, -Hx) waves in columns 1-2, (Ex, Hy) waves in columns 3-4: the
        // other components are exact (positive) zeros.
        for (int j = 1; j <= 4; ++j) {
            const int zero_rows[2] = {j <= 2 ? 1 : 3, j <= 2 ? 2 : 4};
            for (int i : zero_rows)
                EXPECT_TRUE(same_bits(at(m.field, i, j), C(0.0))) << i << "," << j;
        }
        // Ordinary and extraordinary pairs in the stated columns.
        const Complex qo = C(2.0 * std::sqrt(to_cd(c.eps_o) - c.xi * c.xi).real(),
                             2.0 * std::sqrt(to_cd(c.eps_o) - c.xi * c.xi).imag());
        const int ordinary = c.expected == Construction::simple_ordinary_first ? 0 : 2;
        EXPECT_TRUE(same_bits(m.q[ordinary], qo));
        EXPECT_TRUE(same_bits(m.q[ordinary + 1], C(-qo.re, -qo.im)));
    }
}

TEST(FourByFourLayerModes, IsotropicLayerHasOrdinaryRootsInBothPairs) {
    const Modes m = modes_of(C(2.25), C(2.25), 0.4, 0.9, 0.6, 1.7, 1.1, 1.7 * 1.7 / 1.1);
    ASSERT_EQ(m.construction, Construction::simple_ordinary_first);
    const double qo = 1.7 * std::sqrt(2.25 - 0.36);
    const double expected[4] = {qo, -qo, qo, -qo};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(m.q[k].re, expected[k], 4e-16 * qo) << k;
        EXPECT_EQ(m.q[k].im, 0.0) << k;
    }
}

TEST(FourByFourLayerModes, EvanescentOrdinaryWaveDecaysTowardsPlusZ) {
    // Re eps_o < xi^2 with Im eps_o = +0: qo on the positive imaginary axis.
    const Modes m = modes_of(C(1.0, 0.0), C(1.3), 0.5, 0.3, 1.2, 1.0, 1.0, 1.0);
    EXPECT_TRUE(same_bits(m.q[0].re, 0.0));
    EXPECT_NEAR(m.q[0].im, std::sqrt(1.44 - 1.0), 1e-15);
    EXPECT_GT(m.q[0].im, 0.0);
    EXPECT_LT(m.q[1].im, 0.0);
}

TEST(FourByFourLayerModes, ZeroNormalComponentsKeepExactZerosBesideNaN) {
    // Isotropic eps = 4 at grazing incidence from itself: xi = 2, every q is
    // 0 and eta = 0, so the (Ex, Hy) columns have an undefined magnetic
    // component. Their zero components must stay zero, the (Ey, -Hx)
    // columns must be exactly (0, 0, 1, 0).
    const double xi = std::sqrt(4.0) * std::sin(kPi / 2);
    const Modes m = modes_of(C(4.0), C(4.0), 0.0, 0.0, xi, 3.0, 5.0, 1.8);
    ASSERT_EQ(m.construction, Construction::simple_ordinary_first);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(std::hypot(m.q[k].re, m.q[k].im), 0.0);
    for (int j = 1; j <= 2; ++j) {
        EXPECT_TRUE(same_bits(at(m.field, 1, j), C(0.0)));
        EXPECT_TRUE(same_bits(at(m.field, 2, j), C(0.0)));
        EXPECT_TRUE(same_bits(at(m.field, 3, j), C(1.0)));
        EXPECT_EQ(std::hypot(at(m.field, 4, j).re, at(m.field, 4, j).im), 0.0);
    }
    for (int j = 3; j <= 4; ++j) {
        EXPECT_TRUE(std::isnan(at(m.field, 1, j).re));
        EXPECT_TRUE(std::isnan(at(m.field, 2, j).re));
        EXPECT_TRUE(same_bits(at(m.field, 3, j), C(0.0)));
        EXPECT_TRUE(same_bits(at(m.field, 4, j), C(0.0)));
    }
}

// ---------------------------------------------------------------------------
// Every mode solves Maxwell's equations with its q and has unit norm
// ---------------------------------------------------------------------------

// Largest of the four scaled residuals of k x E = w mu0 H and
// k x H = -w eps0 eps E for mode k, the z components used to recover Ez, Hz.
double maxwell_residual(const Modes &m, int k, Complex eps_o_c, Complex eps_e_c, double theta,
                        double phi, double xi, double k0, double wmu, double weps) {
    const cd eps_o = to_cd(eps_o_c), delta = to_cd(eps_e_c) - eps_o;
    const double c[3] = {std::sin(theta) * std::sin(phi), -std::sin(theta) * std::cos(phi),
                         std::cos(theta)};
    cd eps[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) eps[i][j] = (i == j ? eps_o : cd(0)) + delta * c[i] * c[j];
    const cd q = to_cd(m.q[k]);
    const double kx = k0 * xi;
    const cd Ex = to_cd(at(m.field, 1, k + 1)), Hy = to_cd(at(m.field, 2, k + 1));
    const cd Ey = to_cd(at(m.field, 3, k + 1)), Hx = -to_cd(at(m.field, 4, k + 1));
    const cd Hz = kx * Ey / wmu;
    const cd Ez = (-kx * Hy / weps - eps[2][0] * Ex - eps[2][1] * Ey) / eps[2][2];
    const cd E[3] = {Ex, Ey, Ez};
    cd dE[3];
    for (int i = 0; i < 3; ++i) dE[i] = eps[i][0] * E[0] + eps[i][1] * E[1] + eps[i][2] * E[2];
    const double e_size = std::max({std::abs(Ex), std::abs(Ey), std::abs(Ez)});
    const double h_size = std::max({std::abs(Hx), std::abs(Hy), std::abs(Hz)});
    const double k_size = std::max(std::abs(q), kx);
    double eps_size = 0.0;
    for (auto &row : eps)
        for (cd v : row) eps_size = std::max(eps_size, std::abs(v));
    const double s1 = k_size * e_size + wmu * h_size;
    const double s2 = k_size * h_size + weps * eps_size * e_size;
    const double r[4] = {
        std::abs(-q * Ey - wmu * Hx) / s1, std::abs(q * Ex - kx * Ez - wmu * Hy) / s1,
        std::abs(-q * Hy + weps * dE[0]) / s2, std::abs(q * Hx - kx * Hz + weps * dE[1]) / s2};
    return std::max({r[0], r[1], r[2], r[3]});
}

struct MaxwellCase {
    Complex eps_o, eps_e;
    double theta, phi, xi;
};

TEST(FourByFourLayerModes, EveryModeSolvesMaxwellWithUnitNorm) {
    const MaxwellCase cases[] = {
        {C(2.25), C(2.6), 0.7, 0.4, 0.5},
        {C(2.25), C(2.6), 0.7, 0.0, 0.5},  // across the plane, oblique
        {C(2.25, 0.01), C(2.89, 0.02), 0.9, 1.3, 1.2},
        {C(2.25, 0.01), C(2.89, 0.02), 0.9, kPi / 2, 2.5},  // both pairs evanescent
        {C(1.5), C(4.0), 1.2, 2.2, 1.4},                    // ordinary pair evanescent
        {C(-10.0, 1.0), C(2.0, 0.5), 0.5, 0.8, 0.3},        // metal-like ordinary axis
        {C(2.6), C(2.25), 0.3, -0.7, 0.9},                  // negative anisotropy
        {C(2.25), C(2.6), 0.0, 0.4, 0.5},                   // simple, ordinary first
        {C(2.25), C(2.6), kPi / 2, 0.0, 0.5},               // simple, extraordinary first
        {C(2.25), C(2.6), 0.7, 0.0, 0.0},                   // simple, extraordinary first
    };
    // SI constants at 632.8 nm, lengths in metres: (w mu0)(w eps0) = k0^2.
    struct {
        double k0, omega_mu0, omega_eps0;
    } w;
    const double c0 = 299792458.0, mu0 = 4e-7 * kPi;
    w.k0 = 2 * kPi / 0.6328e-6;
    w.omega_mu0 = w.k0 * c0 * mu0;
    w.omega_eps0 = w.k0 / (c0 * mu0);
    for (const MaxwellCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.theta) + " " + std::to_string(c.phi) + " " +
                     std::to_string(c.xi));
        const Modes m =
            modes_of(c.eps_o, c.eps_e, c.theta, c.phi, c.xi, w.k0, w.omega_mu0, w.omega_eps0);
        for (int k = 0; k < 4; ++k) {
            EXPECT_LT(maxwell_residual(m, k, c.eps_o, c.eps_e, c.theta, c.phi, c.xi, w.k0,
                                       w.omega_mu0, w.omega_eps0),
                      1e-13)
                << "mode " << k + 1;
            double norm2 = 0.0;
            for (int i = 1; i <= 4; ++i) norm2 += std::norm(to_cd(at(m.field, i, k + 1)));
            EXPECT_NEAR(norm2, 1.0, 1e-15) << "mode " << k + 1;
        }
        // The ordinary + root is the principal one: for a passive medium it
        // propagates or decays towards +z. (The extraordinary + root is only
        // the + sign of the square root and may grow towards +z.)
        EXPECT_GE(m.q[0].re, 0.0);
        EXPECT_GE(m.q[0].im, 0.0);
    }
}

// ---------------------------------------------------------------------------
// Layer tables
// ---------------------------------------------------------------------------

TEST(FourByFourLayerModes, TablesGiveTheSameBitsAsOneLayerAtATime) {
    // The stack model's table of mode constants, prepared once for the whole
    // stack, against the modes of each layer prepared on its own.
    using calvera::four_by_four::OwnedWorkspace;
    const Complex eps_o[3] = {C(1.0), C(2.25, 0.01), C(2.4)};
    const Complex eps_e[3] = {C(1.0), C(2.89, 0.02), C(2.4)};
    const double phi[3] = {10.0, 35.0, 0.0};
    const double theta[3] = {0.0, 50.0, 20.0};
    const double thickness[3] = {0.0, 1.0, 0.0};
    const double psi = 12.0, unit = kPi / 180.0, xi = 0.6;
    OwnedWorkspace owned(3);
    calvera::four_by_four::Workspace &ws = owned.view();
    const calvera::LayerStack stack{3, thickness, theta, phi, eps_o, eps_e};
    calvera::four_by_four::prepare_constants(ws, stack, psi, unit, 4.0 / 3.0);
    for (int j = 0; j < 3; ++j) {
        Complex table_q[4];
        Mat4 table_field;
        layer_modes(ws.constants[j], xi, 2.0, 3.0, table_q, table_field);
        Modes m;
        const LayerOptics l = prepare_layer(eps_o[j], eps_e[j], phi[j], theta[j], psi, unit);
        m.construction = layer_modes(mode_constants(l, 4.0 / 3.0), xi, 2.0, 3.0, m.q, m.field);
        for (int k = 0; k < 4; ++k) EXPECT_TRUE(same_bits(table_q[k], m.q[k]));
        for (int e = 0; e < 16; ++e) EXPECT_TRUE(same_bits(table_field.m[e], m.field.m[e]));
        // Degrees with the offset added agree with radians to rounding.
        const LayerOptics r =
            prepare_layer(eps_o[j], eps_e[j], (phi[j] + psi) * unit, theta[j] * unit, 0.0, 1.0);
        EXPECT_NEAR(l.sin_phi, r.sin_phi, 1e-15);
        EXPECT_NEAR(l.cos_theta, r.cos_theta, 1e-15);
    }
    // eps_zz is the zz element eps_o + cos^2(theta) delta.
    const double ct = std::cos(50.0 * unit);
    const cd zz = to_cd(eps_o[1]) + ct * ct * (to_cd(eps_e[1]) - to_cd(eps_o[1]));
    const LayerOptics &film = ws.constants[1].layer;
    EXPECT_NEAR(film.eps_zz.re, zz.real(), 1e-15);
    EXPECT_NEAR(film.eps_zz.im, zz.imag(), 1e-15);
    const cd inv = 1.0 / zz;
    EXPECT_NEAR(film.inv_eps_zz.re, inv.real(), 1e-15);
    EXPECT_NEAR(film.inv_eps_zz.im, inv.imag(), 1e-15);
}

}  // namespace
