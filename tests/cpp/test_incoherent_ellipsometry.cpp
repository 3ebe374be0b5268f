// Ellipsometric angles of Mueller matrices (calvera_mueller_ellipsometry):
// non-depolarising matrices of isotropic samples against the generalised
// ellipsometry of their Jones matrices, the depolarising matrix of a
// substrate with its back side against the closed-form incoherent sums,
// refusals of samples that convert p and s, statuses.
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "reference_optics.h"
#include "test_incoherent_fixtures.h"

namespace {

using namespace calvera_test::incoherent;
namespace closed = calvera_test::reference::closed_form;

struct Angles {
    std::vector<double> values;  // Psi, Delta, P per point
    std::vector<int32_t> status;
    int32_t result;
};

Angles mueller_angles(const std::vector<double> &mueller, int32_t convention) {
    const int32_t n = static_cast<int32_t>(mueller.size() / 16);
    Angles a{std::vector<double>(3 * n, -7.0), std::vector<int32_t>(n, -7), -7};
    a.result = calvera_mueller_ellipsometry(&n, mueller.data(), &convention, a.values.data(),
                                            a.status.data());
    return a;
}

std::vector<double> column_major(const Mueller &m) {
    std::vector<double> v(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) v[4 * c + r] = m[r][c];
    return v;
}

TEST(MuellerEllipsometry, NonDepolarisingMatricesGiveTheJonesMatrixAngles) {
    struct Case {
        const char *name;
        cplx eps;
        double alpha;
    };
    // Silicon at 633 nm: eps = 15.1 + 0.15i (D. E. Aspnes and A. A. Studna,
    // Phys. Rev. B 27, 985 (1983)); gold: eps = -11.6 + 1.2i (P. B. Johnson
    // and R. W. Christy, Phys. Rev. B 6, 4370 (1972)).
    const Case cases[] = {{"glass, 30 degrees", 2.25, deg(30.0)},
                          {"glass, 70 degrees", 2.25, deg(70.0)},
                          {"silicon, 70 degrees", cplx(15.1, 0.15), deg(70.0)},
                          {"gold, 45 degrees", cplx(-11.6, 1.2), deg(45.0)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const closed::Coefficients f = closed::fresnel(1.0, c.eps, std::sin(c.alpha));
        const Jones j{{{f.rp, 0.0}, {0.0, f.rs}}};
        const std::vector<double> m = column_major(stokes_mueller(j));
        const std::array<Complex, 4> jones = {Complex{f.rp.real(), f.rp.imag()}, Complex{0, 0},
                                              Complex{0, 0}, Complex{f.rs.real(), f.rs.imag()}};
        for (int32_t convention : {0, 1}) {
            const Angles a = mueller_angles(m, convention);
            ASSERT_EQ(a.result, 0);
            const int32_t one = 1;
            double psi[3], delta[3];
            int32_t status = -1;
            calvera_generalised_ellipsometry(&one, jones.data(), &convention, psi, delta, &status);
            EXPECT_NEAR(a.values[0], psi[0], 1e-12);
            EXPECT_NEAR(std::remainder(a.values[1] - delta[0], 2.0 * kPi), 0.0, 1e-12);
            EXPECT_NEAR(a.values[2], 1.0, 1e-12);
        }
    }
}

// A glass slab with its back side: N from the intensities, tan^2 Psi =
// R_p / R_s; Delta the phase of the summed p-s coherence; P below 1, the
// depolarisation of the back side's light.
TEST(MuellerEllipsometry, SubstrateWithItsBackSideAgainstTheIncoherentSums) {
    for (double alpha : {deg(40.0), deg(65.0), deg(75.0)}) {
        SCOPED_TRACE(alpha);
        const std::vector<Layer> layers = {iso(1.0), iso(2.25, 1000.0, 0), iso(1.0)};
        const Outputs out = run_incoherent(layers, {alpha}, {0.0});
        ASSERT_EQ(out.result, 0);
        const std::vector<double> reflection(out.mueller.begin(), out.mueller.begin() + 16);
        const Angles a = mueller_angles(reflection, 0);
        ASSERT_EQ(a.result, 0);
        const SlabSums s = slab_sums(1.0, 2.25, 1.0, 1000.0, alpha);
        EXPECT_NEAR(a.values[0], std::atan(std::sqrt(s.Rp / s.Rs)), 1e-12);
        EXPECT_NEAR(std::remainder(a.values[1] - std::arg(s.Cr), 2.0 * kPi), 0.0, 1e-11);
        const double N = (s.Rs - s.Rp) / (s.Rs + s.Rp),
                     C2 = 4.0 * std::norm(s.Cr) / ((s.Rs + s.Rp) * (s.Rs + s.Rp));
        EXPECT_NEAR(a.values[2], std::sqrt(N * N + C2), 1e-12);
        EXPECT_LT(a.values[2], 1.0 - 1e-4);
    }
}

TEST(MuellerEllipsometry, Statuses) {
    // A tilted uniaxial film converts p and s: no single Psi and Delta.
    const std::vector<Layer> film = {iso(1.0), uni(2.28, 2.89, deg(50.0), deg(30.0), 0.3),
                                     iso(2.25)};
    const Outputs out = run_incoherent(film, {deg(60.0)}, {0.4});
    std::vector<double> m(out.mueller.begin(), out.mueller.begin() + 16);
    // Then: no light, a NaN entry, and a good glass point.
    std::vector<double> dark(16, 0.0),
        broken = column_major(stokes_mueller(Jones{{{0.2, 0.0}, {0.0, -0.3}}}));
    broken[5] = NAN;
    const std::vector<double> good =
        column_major(stokes_mueller(Jones{{{cplx(0.1, 0.05), 0.0}, {0.0, -0.4}}}));
    m.insert(m.end(), dark.begin(), dark.end());
    m.insert(m.end(), broken.begin(), broken.end());
    m.insert(m.end(), good.begin(), good.end());
    const Angles a = mueller_angles(m, 0);
    EXPECT_EQ(a.result, 3);
    const int32_t expected[] = {3, 1, 2, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.status[i], expected[i]) << i;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(std::isnan(a.values[3 * i + k]), i < 3) << i;
    }
    const Angles refused = mueller_angles(good, 2);
    EXPECT_EQ(refused.result, 4);
    EXPECT_EQ(refused.status[0], 4);
    EXPECT_TRUE(std::isnan(refused.values[0]));
    // No phase: Delta is NaN where C = S = 0 (a p-only reflection).
    const Angles no_phase =
        mueller_angles(column_major(stokes_mueller(Jones{{{0.5, 0.0}, {0.0, 0.0}}})), 0);
    EXPECT_EQ(no_phase.result, 0);
    EXPECT_NEAR(no_phase.values[0], kPi / 2, 1e-15);
    EXPECT_TRUE(std::isnan(no_phase.values[1]));
    // Nothing to do for no points.
    const int32_t zero = 0, convention = 0;
    double untouched = -7.0;
    int32_t status = -7;
    EXPECT_EQ(calvera_mueller_ellipsometry(&zero, m.data(), &convention, &untouched, &status), 0);
    EXPECT_EQ(untouched, -7.0);
}

}  // namespace
