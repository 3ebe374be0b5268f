// The independent reference solver of support/reference_optics.h: against
// closed forms (Fresnel, Airy, a uniaxial half-space with its axis along the
// normal), its mode classification (metals, hyperbolic media, evanescent
// waves), energy balance, reciprocity and its field profiles; then the
// output conventions of the library's two solvers pinned against it
// (optic-axis frame, conversion of the four-by-four amplitudes to E-field
// Jones matrices, the two-by-two Jones matrix).
#include <array>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "reference_optics.h"

namespace {

namespace ref = calvera_test::reference;
using ref::cplx;
using ref::Mat22;
using ref::Tensor;
using ref::Vec3;

const double kPi = 3.14159265358979323846;
const double kLambda = 0.6328;  // micrometres
const double kK0 = 2.0 * kPi / kLambda;
// Vacuum admittance for the library's constants, 1 / (c mu0): its magnetic
// field components are Y0 times the Z0 H of the reference.
const double kY0 = 1.0 / (299792448.0 * 1.2566370614359173e-06);

// Permittivities of absorbing media. Au and Al near 633 nm: Johnson &
// Christy, Phys. Rev. B 6, 4370 (1972); Rakic, Appl. Opt. 34, 4755 (1995).
// Si at 300 nm: Aspnes & Studna, Phys. Rev. B 27, 985 (1983).
const cplx kGold(-11.6, 1.2);
const cplx kAluminium(-56.0, 21.0);
const cplx kSilicon300(7.4, 42.0);

double deg(double d) { return d * kPi / 180.0; }

void expect_near(cplx got, cplx want, double tol, const std::string &what) {
    EXPECT_LE(std::abs(got - want), tol) << what << ": got " << got << ", want " << want;
}

ref::Stack stack_of(const Tensor &in, std::vector<ref::Layer> films, const Tensor &out) {
    return ref::Stack{in, std::move(films), out};
}

// ---------------------------------------------------------------------------
// Reference against closed forms
// ---------------------------------------------------------------------------

struct InterfaceCase {
    const char *name;
    cplx e1, e2;
    double alpha;
};

TEST(ReferenceClosedForms, SingleIsotropicInterfaceMatchesFresnel) {
    const InterfaceCase cases[] = {
        {"air to glass, oblique", 1.0, 2.25, 0.4},
        {"air to glass, normal", 1.0, 2.25, 0.0},
        {"glass to air, below critical", 2.25, 1.0, deg(30)},
        {"glass to air, total internal reflection", 2.25, 1.0, deg(60)},
        {"glass to absorbing dielectric", 2.25, cplx(3.0, 0.2), deg(50)},
        {"air to gold", 1.0, kGold, deg(65)},
        {"glass to aluminium", 2.25, kAluminium, deg(45)},
        {"air to silicon at 300 nm", 1.0, kSilicon300, deg(70)},
    };
    for (const InterfaceCase &c : cases) {
        SCOPED_TRACE(c.name);
        const ref::IsotropicJones j = ref::isotropic_jones(
            stack_of(ref::isotropic(c.e1), {}, ref::isotropic(c.e2)), c.alpha, kK0);
        const double xi = std::sqrt(c.e1.real()) * std::sin(c.alpha);
        const auto f = ref::closed_form::fresnel(c.e1, c.e2, xi);
        expect_near(j.r[0][0], f.rp, 1e-12, "rpp");
        expect_near(j.r[1][1], f.rs, 1e-12, "rss");
        expect_near(j.t[0][0], f.tp, 1e-12, "tpp");
        expect_near(j.t[1][1], f.ts, 1e-12, "tss");
        for (const Mat22 *m : {&j.r, &j.t}) {
            EXPECT_LT(std::abs((*m)[0][1]), 1e-13);
            EXPECT_LT(std::abs((*m)[1][0]), 1e-13);
        }
        // Fluxes: R = |r|^2, T from the normal Poynting component.
        const cplx q1 = ref::closed_form::forward_q(c.e1, xi);
        const cplx q2 = ref::closed_form::forward_q(c.e2, xi);
        const cplx n1 = std::sqrt(c.e1), n2 = std::sqrt(c.e2);
        EXPECT_NEAR(j.R[0][0], std::norm(f.rp), 1e-12);
        EXPECT_NEAR(j.R[1][1], std::norm(f.rs), 1e-12);
        EXPECT_NEAR(j.T[1][1], std::real(q2) / std::real(q1) * std::norm(f.ts), 1e-12);
        EXPECT_NEAR(j.T[0][0],
                    std::real(q2 / c.e2) / std::real(q1 / c.e1) * std::norm(n2 / n1 * f.tp), 1e-12);
        if (c.e2.imag() == 0.0) {  // lossless: the fluxes balance
            EXPECT_NEAR(j.R[0][0] + j.T[0][0], 1.0, 1e-12);
            EXPECT_NEAR(j.R[1][1] + j.T[1][1], 1.0, 1e-12);
        }
    }
    // Sanity of the closed form itself at normal incidence: r_p = -r_s.
    const auto f = ref::closed_form::fresnel(1.0, 2.25, 0.0);
    expect_near(f.rs, -0.2, 1e-15, "rs");
    expect_near(f.rp, 0.2, 1e-15, "rp");
}

struct FilmCase {
    const char *name;
    cplx e1, e2;
    double k0d;
    cplx e3;
    double alpha;
};

TEST(ReferenceClosedForms, IsotropicFilmMatchesAiry) {
    const FilmCase cases[] = {
        {"quarter-wave layer on glass", 1.0, 1.9, 0.5 * kPi / std::sqrt(1.9), 2.25, 0.0},
        {"high-index film, oblique", 1.0, 6.0, 3.7, 2.25, deg(55)},
        {"silica on silicon", 1.0, 2.13, 2.0, kSilicon300, deg(70)},
        {"absorbing film", 2.25, cplx(4.0, 0.5), 5.0, 1.0, deg(20)},
        {"20 nm of gold", 2.25, kGold, 0.2, 1.0, deg(30)},
        {"frustrated total reflection in an air gap", 2.25, 1.0, 1.5, 2.25, deg(50)},
        {"opaque absorbing film (k0 d = 5000)", 1.0, cplx(2.0, 0.5), 5000.0, 2.25, deg(40)},
        {"opaque aluminium film", 1.0, kAluminium, 300.0, 2.25, deg(10)},
    };
    for (const FilmCase &c : cases) {
        SCOPED_TRACE(c.name);
        const ref::Stack s = stack_of(ref::isotropic(c.e1), {{ref::isotropic(c.e2), c.k0d / kK0}},
                                      ref::isotropic(c.e3));
        const ref::IsotropicJones j = ref::isotropic_jones(s, c.alpha, kK0);
        const double xi = std::sqrt(c.e1.real()) * std::sin(c.alpha);
        const auto a = ref::closed_form::airy(c.e1, c.e2, c.k0d, c.e3, xi);
        expect_near(j.r[0][0], a.rp, 1e-11, "rpp");
        expect_near(j.r[1][1], a.rs, 1e-11, "rss");
        expect_near(j.t[0][0], a.tp, 1e-11, "tpp");
        expect_near(j.t[1][1], a.ts, 1e-11, "tss");
        EXPECT_LT(std::abs(j.r[0][1]) + std::abs(j.r[1][0]), 1e-12);
        EXPECT_LT(std::abs(j.t[0][1]) + std::abs(j.t[1][0]), 1e-12);
        if (c.e2.imag() == 0.0 && c.e3.imag() == 0.0) {
            EXPECT_NEAR(j.R[0][0] + j.T[0][0], 1.0, 1e-12);
            EXPECT_NEAR(j.R[1][1] + j.T[1][1], 1.0, 1e-12);
        }
    }
}

TEST(ReferenceClosedForms, OpaqueFilmReflectsLikeItsHalfSpace) {
    // k0 d = 1e5 of an absorbing film: the transmitted wave underflows to
    // zero (no overflow, no NaN), and reflection is that of the half-space.
    const cplx e2(2.0, 0.5);
    const ref::Stack s =
        stack_of(ref::isotropic(1.0), {{ref::isotropic(e2), 1e5 / kK0}}, ref::isotropic(2.25));
    const ref::IsotropicJones j = ref::isotropic_jones(s, deg(40), kK0);
    const auto f = ref::closed_form::fresnel(1.0, e2, std::sin(deg(40)));
    expect_near(j.r[0][0], f.rp, 1e-13, "rpp");
    expect_near(j.r[1][1], f.rs, 1e-13, "rss");
    EXPECT_EQ(std::abs(j.t[0][0]), 0.0);
    EXPECT_EQ(std::abs(j.t[1][1]), 0.0);
}

TEST(ReferenceClosedForms, UniaxialHalfSpaceWithAxisAlongTheNormal) {
    struct Case {
        const char *name;
        cplx e1, eo, ee;
        double alpha;
    };
    const Case cases[] = {
        {"positive crystal from air", 1.0, 2.25, 2.89, deg(50)},
        {"negative crystal from glass", 2.25, 2.7, 2.2, deg(35)},
        {"beyond the extraordinary critical angle", 4.0, 2.25, 2.4, deg(60)},
        {"absorbing crystal", 1.0, cplx(2.25, 0.1), cplx(3.0, 0.3), deg(45)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ref::Stack s =
            stack_of(ref::isotropic(c.e1), {}, ref::uniaxial(c.eo, c.ee, {0.0, 0.0, 1.0}));
        const double xi = std::sqrt(c.e1.real()) * std::sin(c.alpha);
        const auto u = ref::closed_form::uniaxial_normal_axis(c.e1, c.eo, c.ee, xi);
        const ref::StackSolver solver(s, xi, kK0);
        const cplx q1 = ref::closed_form::forward_q(c.e1, xi);
        const cplx n1 = std::sqrt(c.e1);
        const Vec3 pi = ref::p_vector(c.e1, xi, q1, false), pr = ref::p_vector(c.e1, xi, q1, true);
        const ref::Solution p = solver.solve_field(pi);
        const ref::Solution sw = solver.solve_field(ref::s_vector());
        const cplx rpp = p.reflected_wave.E[0] * pr[0] + p.reflected_wave.E[2] * pr[2];
        expect_near(rpp, u.rp, 1e-12, "rpp");
        expect_near(p.reflected_wave.E[1], 0.0, 1e-13, "rsp");
        expect_near(sw.reflected_wave.E[1], u.rs, 1e-12, "rss");
        expect_near(p.transmitted_wave.H[1] / n1, u.tp, 1e-12, "tp (H_y ratio)");
        expect_near(sw.transmitted_wave.E[1], u.ts, 1e-12, "tss");
        // The two forward normal components are q_o and q_e.
        const cplx qo = ref::closed_form::forward_q(c.eo, xi);
        cplx qe = std::sqrt(c.eo * (1.0 - xi * xi / c.ee));
        if (qe.imag() < 0.0 || (qe.imag() == 0.0 && qe.real() < 0.0)) qe = -qe;
        const auto &f = solver.exit_modes().forward;
        const bool first_is_o = std::abs(f[0].q - qo) < std::abs(f[1].q - qo);
        expect_near(f[first_is_o ? 0 : 1].q, qo, 1e-12, "q_o");
        expect_near(f[first_is_o ? 1 : 0].q, qe, 1e-12, "q_e");
    }
}

}  // namespace
