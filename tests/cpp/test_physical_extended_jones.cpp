// Extended-Jones transmission of the two-by-two solver
// (calvera_2x2_physical): exact entrance and exit interfaces, the forward
// transfer of the films between, in the common basis. Against closed forms
// of the forward-wave model (a film's two interfaces and its phase, no
// multiple reflections), the four-by-four physical outputs and the
// reference solver where reflections are weak; passivity; the order in
// which light meets the films.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "library_stack.h"
#include "reference_optics.h"
#include "test_support.h"

namespace {

namespace ref = calvera_test::reference;
using ref::cplx;
using ref::Tensor;

using calvera_test::kPi;
const double kLambda = 0.55;
const double kK0 = 2.0 * kPi / kLambda;

using calvera_test::iso;
using calvera_test::reference_stack;
using calvera_test::tensor_of;
using Layer = calvera_test::LibraryLayer;
using Arrays = calvera_test::LibraryArrays;

// Transmission of one point, [out][in], 0 = p (or extraordinary), 1 = s.
struct Transmission {
    cplx t[2][2];
    double T[2][2];
    int32_t status;
};

Transmission two_by_two(const std::vector<Layer> &layers, double alpha, double psi) {
    const Arrays a(layers);
    const int32_t n = a.n(), points = 1, threads = 1;
    std::array<Complex, 4> amp{};
    std::array<double, 4> pw{};
    Transmission out{};
    out.status = -1;
    const int32_t rc = calvera_2x2_physical(&n, &points, a.eo.data(), a.ee.data(), a.ph.data(),
                                            a.th.data(), a.d.data(), &kLambda, &alpha, &psi,
                                            amp.data(), pw.data(), &out.status, &threads);
    EXPECT_EQ(rc, out.status);
    for (int k = 0; k < 4; ++k) {
        out.t[k % 2][k / 2] = cplx(amp[k].re, amp[k].im);
        out.T[k % 2][k / 2] = pw[k];
    }
    return out;
}

Transmission four_by_four(const std::vector<Layer> &layers, double alpha, double psi) {
    const Arrays a(layers);
    const int32_t n = a.n(), points = 1, threads = 1;
    std::array<Complex, 8> amp{};
    std::array<double, 8> pw{};
    Transmission out{};
    calvera_4x4_physical(&n, &points, a.eo.data(), a.ee.data(), a.ph.data(), a.th.data(),
                         a.d.data(), &kLambda, &alpha, &psi, amp.data(), pw.data(), &out.status,
                         &threads);
    for (int k = 0; k < 4; ++k) {
        out.t[k % 2][k / 2] = cplx(amp[4 + k].re, amp[4 + k].im);
        out.T[k % 2][k / 2] = pw[4 + k];
    }
    return out;
}

void expect_near(cplx got, cplx want, double tol, const std::string &what) {
    EXPECT_LE(std::abs(got - want), tol) << what << ": got " << got << ", want " << want;
}

const char *kNames[2][2] = {{"pp", "ps"}, {"sp", "ss"}};

// Flux fractions of a transmitted p or s amplitude (flux just behind the
// exit face) between isotropic media e1 and e3.
double transmittance(cplx e1, cplx e3, double xi, cplx t, bool p) {
    const cplx q1 = ref::closed_form::forward_q(e1, xi), q3 = ref::closed_form::forward_q(e3, xi);
    if (!p) return std::real(q3) / std::real(q1) * std::norm(t);
    return std::real(q3 / e3) * std::norm(std::sqrt(e3) * t) /
           (std::real(q1 / e1) * std::norm(std::sqrt(e1)));
}

TEST(OpticsExtendedJones, IsotropicFilmIsItsTwoInterfacesAndItsPhase) {
    // Forward waves only: t = t12 exp(i k0 q2 d) t23 for each polarisation,
    // with the Fresnel coefficients of the two single interfaces.
    struct Case {
        const char *name;
        cplx e1, e2, e3;
        double d, alpha;
    };
    const Case cases[] = {
        {"glass film in air, normal incidence", 1.0, 2.25, 1.0, 2.0, 0.0},
        {"glass film in air, 60 degrees", 1.0, 2.25, 1.0, 2.0, kPi / 3.0},
        {"high-index film from glass into air", 2.25, 4.0, 1.0, 0.7, 0.5},
        {"absorbing film on glass", 1.0, cplx(3.0, 0.2), 2.25, 1.3, 0.9},
        {"film onto an absorbing exit medium", 1.0, 2.0, cplx(15.0, 0.15), 0.4, 1.1},
        {"glass film from glass into air beyond the critical angle", 2.25, 2.25, 1.0, 1.0, 0.9},
        {"no film: one interface", 1.0, 1.0, 2.25, 0.0, 0.7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Layer> layers = {iso(c.e1), iso(c.e2, c.d), iso(c.e3)};
        if (c.d == 0.0) layers = {iso(c.e1), iso(c.e3)};
        const Transmission got = two_by_two(layers, c.alpha, 0.3);
        ASSERT_EQ(got.status, 0);
        const double xi = std::sqrt(c.e1.real()) * std::sin(c.alpha);
        const auto f12 = ref::closed_form::fresnel(c.e1, c.e2, xi);
        const auto f23 = ref::closed_form::fresnel(c.e2, c.e3, xi);
        const cplx phase = std::exp(cplx(0.0, kK0 * c.d) * ref::closed_form::forward_q(c.e2, xi));
        const cplx tp = f12.tp * phase * f23.tp, ts = f12.ts * phase * f23.ts;
        expect_near(got.t[0][0], tp, 1e-12, "tpp");
        expect_near(got.t[1][1], ts, 1e-12, "tss");
        EXPECT_EQ(std::abs(got.t[0][1]) + std::abs(got.t[1][0]), 0.0);
        EXPECT_NEAR(got.T[0][0], transmittance(c.e1, c.e3, xi, tp, true), 1e-12);
        EXPECT_NEAR(got.T[1][1], transmittance(c.e1, c.e3, xi, ts, false), 1e-12);
        if (xi > std::sqrt(c.e3.real()) && c.e3.imag() == 0.0) {
            EXPECT_EQ(got.T[0][0], 0.0);
            EXPECT_EQ(got.T[1][1], 0.0);
        }
    }
}

TEST(OpticsExtendedJones, SingleInterfaceIsTheFourByFourTransmission) {
    // With no film the forward-wave model is exact.
    const std::vector<std::vector<Layer>> stacks = {
        {iso(1.0), iso(2.25)},
        {iso(2.25), {2.4, 2.9, 0.7, 0.3, 0.0}},
        {iso(1.0), {cplx(2.4, 0.2), cplx(3.0, 0.1), 1.1, -0.6, 0.0}},
    };
    for (const auto &s : stacks)
        for (double alpha : {0.0, 0.4, 1.2}) {
            const Transmission two = two_by_two(s, alpha, 0.2), four = four_by_four(s, alpha, 0.2);
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) {
                    expect_near(two.t[i][j], four.t[i][j], 1e-12, std::string("t") + kNames[i][j]);
                    EXPECT_NEAR(two.T[i][j], four.T[i][j], 1e-12) << "T" << kNames[i][j];
                }
        }
}

TEST(OpticsExtendedJones, ThinFilmBetweenMatchedMediaMatchesBothFourByFourSolvers) {
    // A weakly birefringent film whose ordinary index matches the outer
    // glass: the reflections the forward method leaves out are of the
    // order of the index step, (eps_e - eps_o) / (4 eps) ~ 2e-4 per face at
    // oblique incidence, and cancel at normal incidence. The film is thick
    // and tilted so that p and s couple strongly.
    const Layer film{2.25, 2.252, 0.9, 0.7, 40.0};
    const std::vector<Layer> s = {iso(2.25), film, iso(2.25)};
    for (double alpha : {0.0, 20.0 * kPi / 180.0}) {
        SCOPED_TRACE(alpha);
        const double psi = 0.1;
        const Transmission two = two_by_two(s, alpha, psi);
        const Transmission four = four_by_four(s, alpha, psi);
        const ref::IsotropicJones want = ref::isotropic_jones(reference_stack(s, psi), alpha, kK0);
        const double tol = alpha == 0.0 ? 1e-6 : 1e-3;
        double cross = 0.0;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                expect_near(two.t[i][j], four.t[i][j], tol, std::string("t") + kNames[i][j]);
                expect_near(two.t[i][j], want.t[i][j], tol, std::string("t") + kNames[i][j]);
                EXPECT_NEAR(two.T[i][j], want.T[i][j], tol) << "T" << kNames[i][j];
                if (i != j) cross += std::abs(want.t[i][j]);
            }
        EXPECT_GT(cross, 0.1);
    }
}

TEST(OpticsExtendedJones, LightCrossesTheFilmsInTheOrderOfTheStack) {
    // A dichroic polariser (absorbing along its axis, here along p) and then
    // a half-wave plate at 22.5 degrees: only s passes the polariser, and
    // the plate turns it by 45 degrees, so Tsp = 0 and Tps > 0; in the other
    // order the plate turns p light first and the polariser keeps its s
    // part, so Tps = 0 and Tsp > 0. Glass on both sides and a plate of
    // small birefringence keep the neglected reflections small (the
    // continuous tangential field across the polariser-plate interface is
    // an error of the order of the plate's index step); the reference
    // solver has them all.
    const Layer polariser{cplx(2.25, 0.0005), cplx(2.25, 0.3), kPi / 2, kPi / 2, 20.0};
    const double dn = std::sqrt(2.26) - 1.5;
    const Layer plate{2.25, 2.26, kPi / 2, 22.5 * kPi / 180.0, kLambda / (2.0 * dn)};
    const std::vector<Layer> forward = {iso(2.25), polariser, plate, iso(2.25)};
    const std::vector<Layer> backward = {iso(2.25), plate, polariser, iso(2.25)};
    for (double alpha : {0.0, 0.3}) {
        SCOPED_TRACE(alpha);
        const Transmission f = two_by_two(forward, alpha, 0.0);
        const Transmission b = two_by_two(backward, alpha, 0.0);
        EXPECT_LT(f.T[1][0], 1e-9);
        EXPECT_GT(f.T[0][1], 0.2);
        EXPECT_LT(b.T[0][1], 1e-9);
        EXPECT_GT(b.T[1][0], 0.2);
        const ref::IsotropicJones wf =
            ref::isotropic_jones(reference_stack(forward, 0.0), alpha, kK0);
        const ref::IsotropicJones wb =
            ref::isotropic_jones(reference_stack(backward, 0.0), alpha, kK0);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                EXPECT_NEAR(f.T[i][j], wf.T[i][j], 5e-3) << "forward T" << kNames[i][j];
                EXPECT_NEAR(b.T[i][j], wb.T[i][j], 5e-3) << "backward T" << kNames[i][j];
            }
    }
}

TEST(OpticsExtendedJones, OneFilmIsPassive) {
    // Any single film, lossless or absorbing, between any two isotropic
    // media: the power fractions of each incident wave add up to at most 1
    // (exactly 1 minus the two faces' reflection losses for a lossless film).
    std::mt19937 gen(31u);
    auto u = [&gen](double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(gen);
    };
    for (int k = 0; k < 400; ++k) {
        const double loss = k % 2 == 0 ? 0.0 : 0.3;
        const Layer film{cplx(u(1.2, 4.0), loss * u(0, 1)), cplx(u(1.2, 4.0), loss * u(0, 1)),
                         u(0, kPi), u(-kPi, kPi), u(0.1, 30.0)};
        const std::vector<Layer> s = {iso(u(1.0, 3.0)), film, iso(u(1.0, 3.0))};
        const double alpha = u(-1.45, 1.45), psi = u(-kPi, kPi);
        const Transmission got = two_by_two(s, alpha, psi);
        ASSERT_EQ(got.status, 0);
        for (int j = 0; j < 2; ++j) {
            EXPECT_LE(got.T[0][j] + got.T[1][j], 1.0 + 1e-12) << "film " << k;
            EXPECT_GE(got.T[0][j], 0.0);
            EXPECT_GE(got.T[1][j], 0.0);
        }
    }
}

TEST(OpticsExtendedJones, TwistedCellBetweenGlassFollowsTheReference) {
    // A 90-degree twisted nematic cell, 40 sublayers of one material, at
    // normal and oblique incidence: the forward transfer of the sublayers
    // against the full reference solution with glass outside (reflections
    // at the cell's index step, ~ 1e-3 in power, are what is left out).
    std::vector<Layer> s = {iso(2.25)};
    const int sublayers = 40;
    for (int k = 0; k < sublayers; ++k) {
        const double twist = 0.5 * kPi * (k + 0.5) / sublayers;
        s.push_back({2.28, 2.89, 0.5 * kPi - 0.03, twist, 5.0 / sublayers});
    }
    s.push_back(iso(2.25));
    for (double alpha : {0.0, 0.35}) {
        SCOPED_TRACE(alpha);
        const Transmission got = two_by_two(s, alpha, 0.2);
        const ref::IsotropicJones want = ref::isotropic_jones(reference_stack(s, 0.2), alpha, kK0);
        for (int j = 0; j < 2; ++j) {
            EXPECT_LE(got.T[0][j] + got.T[1][j], 1.0 + 1e-12);
            for (int i = 0; i < 2; ++i)
                EXPECT_NEAR(got.T[i][j], want.T[i][j], 1e-2) << "T" << kNames[i][j];
        }
    }
}

TEST(OpticsExtendedJones, ConoscopeOfALosslessPlateStaysBelowOne) {
    // A uniaxial plate in air over a cone of directions up to 80 degrees:
    // the transmitted power of any incident polarisation is at most 1.
    const std::vector<Layer> s = {iso(1.0), {2.31, 2.89, 0.4, 0.3, 25.0}, iso(1.0)};
    std::vector<double> angles, psi;
    for (int i = 0; i <= 40; ++i)
        for (int j = 0; j < 36; ++j) {
            angles.push_back(80.0 * kPi / 180.0 * i / 40.0);
            psi.push_back(2.0 * kPi * j / 36.0);
        }
    const Arrays a(s);
    const int32_t n = a.n(), points = static_cast<int32_t>(angles.size()), threads = 4;
    std::vector<Complex> t(4 * angles.size());
    std::vector<double> T(4 * angles.size());
    std::vector<int32_t> status(angles.size());
    ASSERT_EQ(calvera_2x2_physical(&n, &points, a.eo.data(), a.ee.data(), a.ph.data(), a.th.data(),
                                   a.d.data(), &kLambda, angles.data(), psi.data(), t.data(),
                                   T.data(), status.data(), &threads),
              0);
    double highest = 0.0;
    for (std::size_t i = 0; i < angles.size(); ++i) {
        // Air on both sides: the transmitted power of an incident Jones
        // vector a is |t a|^2, at most the largest eigenvalue of t^H t.
        const cplx a00(t[4 * i].re, t[4 * i].im), a10(t[4 * i + 1].re, t[4 * i + 1].im);
        const cplx a01(t[4 * i + 2].re, t[4 * i + 2].im), a11(t[4 * i + 3].re, t[4 * i + 3].im);
        const double h00 = std::norm(a00) + std::norm(a10), h11 = std::norm(a01) + std::norm(a11);
        const cplx h01 = std::conj(a00) * a01 + std::conj(a10) * a11;
        const double largest =
            0.5 * (h00 + h11) + std::sqrt(0.25 * (h00 - h11) * (h00 - h11) + std::norm(h01));
        highest = std::max(highest, largest);
        for (int j = 0; j < 2; ++j)
            EXPECT_NEAR(T[4 * i + 2 * j] + T[4 * i + 2 * j + 1], j == 0 ? h00 : h11, 1e-12);
    }
    EXPECT_LE(highest, 1.0 + 1e-12);
    EXPECT_GT(highest, 0.8);
}

}  // namespace
