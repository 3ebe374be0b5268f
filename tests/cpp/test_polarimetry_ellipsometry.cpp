// Generalised ellipsometry: isotropic samples against Fresnel's
// coefficients (Psi_ps = Psi_sp = 0, Delta_pp = pi at normal incidence on
// glass, the Brewster angle), both Delta conventions, the three ratios of
// anisotropic stacks, the range of Delta, agreement with the normalised
// Mueller matrix an ellipsometer reports, and the statuses of
// calvera_generalised_ellipsometry.
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "reference_optics.h"
#include "test_polarimetry_fixtures.h"
#include "test_support.h"

namespace {

using namespace calvera_test::polarimetry;
namespace ref = calvera_test::reference;
using calvera_test::same_bits;

struct Angles {
    std::array<double, 3> psi, delta;  // pp, ps, sp
    int32_t status;
};

Angles ellipsometry(const Jones &j, int32_t convention = 0) {
    const std::array<Complex, 4> jones = library_order(j);
    Angles a{};
    int32_t n = 1;
    calvera_generalised_ellipsometry(&n, jones.data(), &convention, a.psi.data(), a.delta.data(),
                                     &a.status);
    return a;
}

// The difference of two phases, wrapped into (-pi, pi].
double phase_difference(double a, double b) {
    double d = std::remainder(a - b, 2 * kPi);
    return d == -kPi ? kPi : d;
}

const double kK0 = 2 * kPi / 0.6328;

// Isotropic samples: Psi_pp and Delta_pp are those of Fresnel's (or
// Airy's) rp / rs, and the cross ratios vanish (Psi_ps = Psi_sp = 0, no
// phase). The Jones matrices come from the reference solver's full stack
// solution; the expected ratio from the closed forms.
TEST(PolarimetryEllipsometry, IsotropicSamplesFollowFresnel) {
    struct Row {
        const char *name;
        cplx e1, e2, e3;  // e3 = e2: a half-space; otherwise a film of e2 on e3
        double k0d, alpha;
    };
    const cplx gold(-11.6, 1.2), silicon(15.1, 0.15);  // 632.8 nm, sources in the fixtures
    const Row rows[] = {
        {"air | glass, 30 degrees", 1.0, 2.25, 2.25, 0, kPi / 6},
        {"air | glass, 70 degrees (beyond Brewster)", 1.0, 2.25, 2.25, 0, 70 * kPi / 180},
        {"air | silicon, 70 degrees", 1.0, silicon, silicon, 0, 70 * kPi / 180},
        {"air | gold, 45 degrees", 1.0, gold, gold, 0, kPi / 4},
        {"air | 100 nm oxide | silicon, 65 degrees", 1.0, 2.13, silicon, kK0 * 0.1, 65 * kPi / 180},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ref::Stack stack{ref::isotropic(r.e1), {}, ref::isotropic(r.e3)};
        if (r.k0d > 0) stack.films.push_back({ref::isotropic(r.e2), r.k0d / kK0});
        const ref::IsotropicJones j = ref::isotropic_jones(stack, r.alpha, kK0);
        const double xi = std::sqrt(r.e1.real()) * std::sin(r.alpha);
        const auto f = r.k0d > 0 ? ref::closed_form::airy(r.e1, r.e2, r.k0d, r.e3, xi)
                                 : ref::closed_form::fresnel(r.e1, r.e2, xi);
        const cplx rho = f.rp / f.rs;
        const Angles a = ellipsometry(from_reference(j.r));
        EXPECT_EQ(a.status, 0);
        EXPECT_NEAR(a.psi[0], std::atan(std::abs(rho)), 1e-12);
        EXPECT_NEAR(phase_difference(a.delta[0], std::arg(rho)), 0.0, 1e-12);
        // Absorbing substrates: with exp(-i omega t), Delta in (-pi, 0).
        if (r.e2.imag() > 0 && r.k0d == 0) {
            EXPECT_LT(a.delta[0], 0.0);
            EXPECT_GT(a.delta[0], -kPi);
        }
        for (int k = 1; k < 3; ++k) EXPECT_LE(a.psi[k], 1e-12) << "cross ratio " << k;
    }
}

// Normal incidence on glass: rp = -rs in the basis, so Delta_pp = pi
// (convention 0) or 0 (convention 1, reflected p reversed), Psi_pp = pi/4
// either way; below the Brewster angle Delta_pp stays pi, above it 0 (and
// the other way round in convention 1); at the Brewster angle rp = 0 and
// Delta_pp has no value.
TEST(PolarimetryEllipsometry, DeltaConventionsOnGlass) {
    const double brewster = std::atan(1.5);
    struct Row {
        const char *name;
        double alpha;
        double delta_basis, delta_reversed;  // NaN: undefined
    };
    const Row rows[] = {
        {"normal incidence", 0.0, kPi, 0.0},
        {"40 degrees", 40 * kPi / 180, kPi, 0.0},
        {"75 degrees", 75 * kPi / 180, 0.0, kPi},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const auto f = ref::closed_form::fresnel(1.0, 2.25, std::sin(r.alpha));
        const Jones j{{{f.rp, 0}, {0, f.rs}}};
        const Angles basis = ellipsometry(j, 0), reversed = ellipsometry(j, 1);
        EXPECT_EQ(basis.delta[0], r.delta_basis);
        EXPECT_EQ(reversed.delta[0], r.delta_reversed);
        EXPECT_TRUE(same_bits(basis.psi[0], reversed.psi[0]));
        if (r.alpha == 0.0) {
            EXPECT_NEAR(basis.psi[0], kPi / 4, 1e-15);
        }
    }
    // At the Brewster angle (rp of the closed form is a rounding residue, so
    // the Jones matrix is written with rp exactly 0).
    const auto f = ref::closed_form::fresnel(1.0, 2.25, std::sin(brewster));
    EXPECT_LT(std::abs(f.rp), 1e-15);
    const Angles a = ellipsometry(Jones{{{0.0, 0}, {0, f.rs}}});
    EXPECT_EQ(a.psi[0], 0.0);
    EXPECT_TRUE(std::isnan(a.delta[0]));
}

// Anisotropic stacks: the three ratios tan Psi exp(i Delta) are rpp/rss,
// rps/rpp and rsp/rss (first letter outgoing); reversing the reflected p
// amplitude turns Delta_pp by pi and leaves the cross ratios' angles bit
// for bit; every Delta lies in (-pi, pi].
TEST(PolarimetryEllipsometry, AnisotropicRatiosAndConventions) {
    std::vector<std::pair<std::string, Jones>> cases;
    for (const StackJones &s : reference_stack_jones()) cases.push_back({s.name, s.r});
    std::mt19937_64 rng(21);
    for (int n = 0; n < 200; ++n)
        cases.push_back({"random " + std::to_string(n), random_jones(rng)});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        const Jones &j = c.second;
        const cplx ratio[3] = {j[0][0] / j[1][1], j[0][1] / j[0][0], j[1][0] / j[1][1]};
        const Angles a = ellipsometry(j, 0), b = ellipsometry(j, 1);
        for (int k = 0; k < 3; ++k) {
            if (std::abs(ratio[k]) < 1e-12) continue;  // the isotropic sample's cross terms
            const cplx rebuilt = std::tan(a.psi[k]) * std::exp(cplx(0, a.delta[k]));
            EXPECT_LE(std::abs(rebuilt - ratio[k]), 1e-13 * std::abs(ratio[k])) << "ratio " << k;
            EXPECT_GT(a.delta[k], -kPi);
            EXPECT_LE(a.delta[k], kPi);
            EXPECT_GT(b.delta[k], -kPi);
            EXPECT_LE(b.delta[k], kPi);
            EXPECT_TRUE(same_bits(a.psi[k], b.psi[k]));
        }
        EXPECT_NEAR(std::fabs(phase_difference(a.delta[0], b.delta[0])), kPi, 1e-15);
        for (int k = 1; k < 3; ++k) EXPECT_TRUE(same_bits(a.delta[k], b.delta[k]));
    }
}

// What a Mueller-matrix ellipsometer reports for an isotropic sample, the
// normalised matrix, is fixed by Psi and Delta: with N = cos 2 Psi,
// C = sin 2 Psi cos Delta, S = sin 2 Psi sin Delta,
//   [[1, -N, 0, 0], [-N, 1, 0, 0], [0, 0, C, -S], [0, 0, S, C]]
// (in the sign convention of S3 and of Delta used here). Both are computed
// by the library along separate paths (Mueller entries from the Jones
// products, Psi and Delta from the ratio); they must agree.
TEST(PolarimetryEllipsometry, NormalisedMuellerMatrixOfIsotropicSamples) {
    for (const auto &e2 : {cplx(2.25, 0), cplx(15.1, 0.15), cplx(-11.6, 1.2), cplx(3.2, 1.9)}) {
        for (double alpha : {0.2, 0.9, 1.3}) {
            SCOPED_TRACE("eps " + std::to_string(e2.real()) + "+" + std::to_string(e2.imag()) +
                         "i at " + std::to_string(alpha));
            const auto f = ref::closed_form::fresnel(1.0, e2, std::sin(alpha));
            const Jones j{{{f.rp, 0}, {0, f.rs}}};
            const Angles a = ellipsometry(j);
            const Mueller m = library_mueller(j, 1);
            const double N = std::cos(2 * a.psi[0]);
            const double C = std::sin(2 * a.psi[0]) * std::cos(a.delta[0]);
            const double S = std::sin(2 * a.psi[0]) * std::sin(a.delta[0]);
            const Mueller want{{{1, -N, 0, 0}, {-N, 1, 0, 0}, {0, 0, C, -S}, {0, 0, S, C}}};
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) EXPECT_NEAR(m[r][c], want[r][c], 1e-14);
        }
    }
}

TEST(PolarimetryEllipsometry, EntryPointReportsEveryOutcome) {
    const std::vector<Complex> jones = {
        {0.2, 0}, {0, 0}, {0, 0}, {-0.2, 0},  // normal incidence on glass
        {NAN, 0}, {0, 0}, {0, 0}, {1, 0},     // a point that was not computed
        {0, 0},   {0, 0}, {0, 0}, {0, 0},     // nothing reflected
    };
    const int32_t n = 3;
    std::vector<double> psi(9, 7.0), delta(9, 7.0);
    std::vector<int32_t> status(3, -1);
    const int32_t basis = 0;
    EXPECT_EQ(calvera_generalised_ellipsometry(&n, jones.data(), &basis, psi.data(), delta.data(),
                                               status.data()),
              2);
    EXPECT_EQ(status, (std::vector<int32_t>{0, 2, 0}));
    EXPECT_EQ(delta[0], kPi);
    EXPECT_EQ(psi[1], 0.0);             // rps = 0: Psi_ps = 0 ...
    EXPECT_TRUE(std::isnan(delta[1]));  // ... without a phase
    for (int k = 3; k < 9; ++k) {
        EXPECT_TRUE(std::isnan(psi[k])) << k;  // NaN input, or 0 / 0
        EXPECT_TRUE(std::isnan(delta[k])) << k;
    }
    for (int32_t bad : {2, -1}) {
        EXPECT_EQ(calvera_generalised_ellipsometry(&n, jones.data(), &bad, psi.data(), delta.data(),
                                                   status.data()),
                  4);
        EXPECT_EQ(status, (std::vector<int32_t>(3, 4)));
        for (int k = 0; k < 9; ++k) EXPECT_TRUE(std::isnan(psi[k]) && std::isnan(delta[k]));
    }
    const int32_t none = 0;
    EXPECT_EQ(calvera_generalised_ellipsometry(&none, nullptr, &basis, nullptr, nullptr, nullptr),
              0);
}

}  // namespace
