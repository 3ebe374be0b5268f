// The independent reference solver of support/reference_optics.h: against
// closed forms (Fresnel, Airy, a uniaxial half-space with its axis along the
// normal), its mode classification (metals, hyperbolic media, evanescent
// waves), energy balance, reciprocity and its field profiles; then the
// output conventions of the library's two solvers pinned against it
// (optic-axis frame, conversion of the four-by-four amplitudes to E-field
// Jones matrices, the two-by-two Jones matrix).
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <stdexcept>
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
using ref::Mat22;
using ref::Real22;
using ref::Tensor;
using ref::Vec3;

using calvera_test::kPi;
const double kLambda = 0.6328;  // micrometres
const double kK0 = 2.0 * kPi / kLambda;
using calvera_test::kY0;

// Permittivities of absorbing media (Au, Al, Si at 300 nm).
using calvera_test::kAluminium;
using calvera_test::kGold;
using calvera_test::kSilicon300;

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
        {"beyond both critical angles", 4.0, 2.25, 2.4, deg(60)},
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

// ---------------------------------------------------------------------------
// Mode classification
// ---------------------------------------------------------------------------

TEST(ReferenceModes, ForwardModesCarryEnergyOrDecayTowardsPlusZ) {
    struct Case {
        const char *name;
        Tensor eps;
        double xi;
    };
    const Case cases[] = {
        {"gold", ref::isotropic(kGold), 0.8},
        {"aluminium", ref::isotropic(kAluminium), 0.3},
        {"air beyond the critical angle (evanescent)", ref::isotropic(1.0), 1.3},
        {"tilted uniaxial crystal", ref::uniaxial(2.25, 2.9, {0.3, -0.5, 0.8}), 0.7},
        {"tilted crystal, evanescent ordinary wave", ref::uniaxial(2.25, 2.9, {0.3, -0.5, 0.8}),
         1.55},
        {"hyperbolic, eps_e < 0 along z", ref::uniaxial(2.25, -4.0, {0, 0, 1}), 1.2},
        {"hyperbolic, eps_e < 0 along x, beyond sqrt(eps_o)", ref::uniaxial(2.25, -4.0, {1, 0, 0}),
         1.8},
        {"hyperbolic, eps_o < 0, tilted axis", ref::uniaxial(-3.0, 2.5, {0.6, 0.2, 0.7}), 0.9},
        {"lossy hyperbolic", ref::uniaxial(cplx(2.25, 0.05), cplx(-4.0, 0.3), {1, 0, 1}), 1.1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ref::MediumModes m = ref::medium_modes(c.eps, c.xi);
        for (const ref::Mode &f : m.forward) {
            const bool decays = f.q.imag() > 1e-9;
            EXPECT_TRUE(decays || f.sz > 0.0) << "forward q " << f.q << " Sz " << f.sz;
        }
        for (const ref::Mode &b : m.backward) {
            const bool decays = b.q.imag() < -1e-9;
            EXPECT_TRUE(decays || b.sz < 0.0) << "backward q " << b.q << " Sz " << b.sz;
        }
        // Each mode solves the plane-wave equations kappa x E = H and
        // kappa x H = -eps E.
        for (const auto *pair : {&m.forward, &m.backward})
            for (const ref::Mode &md : *pair) {
                const Vec3 k = {c.xi, 0.0, md.q};
                const Vec3 kxE = {k[1] * md.E[2] - k[2] * md.E[1], k[2] * md.E[0] - k[0] * md.E[2],
                                  k[0] * md.E[1] - k[1] * md.E[0]};
                const Vec3 kxH = {k[1] * md.H[2] - k[2] * md.H[1], k[2] * md.H[0] - k[0] * md.H[2],
                                  k[0] * md.H[1] - k[1] * md.H[0]};
                for (std::size_t i = 0; i < 3; ++i) {
                    cplx epsE = 0.0;
                    for (std::size_t j = 0; j < 3; ++j) epsE += c.eps[i][j] * md.E[j];
                    EXPECT_LT(std::abs(kxE[i] - md.H[i]), 1e-12);
                    EXPECT_LT(std::abs(kxH[i] + epsE), 1e-11);
                }
            }
    }
    // A metal: both forward roots are the decaying root of eps - xi^2.
    const ref::MediumModes gold = ref::medium_modes(ref::isotropic(kGold), 0.8);
    for (const ref::Mode &f : gold.forward)
        expect_near(f.q, ref::closed_form::forward_q(kGold, 0.8), 1e-12, "gold q");
    // Hyperbolic medium with the axis along x beyond sqrt(eps_o): the
    // extraordinary wave propagates (q real) and its energy flows to +z
    // while its phase runs towards -z (negative refraction).
    const ref::MediumModes hyp = ref::medium_modes(ref::uniaxial(2.25, -4.0, {1, 0, 0}), 1.8);
    const double qe = std::sqrt(-4.0 * (1.0 - 1.8 * 1.8 / 2.25));
    int negative = 0;
    for (const ref::Mode &f : hyp.forward)
        if (std::abs(f.q - cplx(-qe)) < 1e-12) ++negative;
    EXPECT_EQ(negative, 1);
    // The flux rule and the decay rule agree: a little loss moves the
    // forward waves continuously.
    const ref::MediumModes lossy =
        ref::medium_modes(ref::uniaxial(2.25, cplx(-4.0, 1e-6), {1, 0, 0}), 1.8);
    for (const ref::Mode &f : lossy.forward) {
        double best = 1e300;
        for (const ref::Mode &g : hyp.forward) best = std::min(best, std::abs(f.q - g.q));
        EXPECT_LT(best, 1e-5);
    }
}

TEST(ReferenceModes, ExactlyDegenerateLosslessModesAtZeroQAreRefused) {
    // At the critical angle of a lossless medium two modes merge at q = 0
    // and neither carries flux: the classification refuses to guess.
    EXPECT_THROW(ref::medium_modes(ref::isotropic(1.0), 1.0), std::runtime_error);
}

TEST(ReferenceModes, HyperbolicHalfSpaceReflectsAsItsAdmittanceSays) {
    // eps = diag(ee, eo, eo) (axis along x): p waves have q^2 = ee (1 - xi^2
    // / eo) and E_x = q H_y / ee, so r_p = (q1/e1 - q/ee) / (q1/e1 + q/ee)
    // with the root of positive flux, Re(q / ee) > 0.
    const cplx e1 = 4.0, eo = 2.25, ee = -4.0;
    const double xi = 1.8;  // n1 sin(alpha) with n1 = 2
    const ref::Stack s = stack_of(ref::isotropic(e1), {}, ref::uniaxial(eo, ee, {1, 0, 0}));
    const ref::StackSolver solver(s, xi, kK0);
    const cplx q1 = ref::closed_form::forward_q(e1, xi);
    const cplx q = -std::sqrt(ee * (1.0 - xi * xi / eo));
    const cplx rp = (q1 / e1 - q / ee) / (q1 / e1 + q / ee);
    const ref::Solution p = solver.solve_field(ref::p_vector(e1, xi, q1, false));
    const Vec3 pr = ref::p_vector(e1, xi, q1, true);
    expect_near(p.reflected_wave.E[0] * pr[0] + p.reflected_wave.E[2] * pr[2], rp, 1e-12, "rp");
    EXPECT_NEAR(-p.sz_reflected + p.sz_transmitted, p.sz_incident, 1e-12 * p.sz_incident);
    EXPECT_GT(p.sz_transmitted, 0.1 * p.sz_incident);
}

// ---------------------------------------------------------------------------
// Energy balance, reciprocity, field profiles
// ---------------------------------------------------------------------------

struct StackCase {
    const char *name;
    ref::Stack stack;
    double xi;
};

std::vector<StackCase> lossless_anisotropic_stacks() {
    const Tensor calcite_like = ref::uniaxial(2.75, 2.21, {0.4, 0.7, 0.6});
    const Tensor quartz_like = ref::uniaxial(2.39, 2.42, {0.9, -0.2, 0.3});
    const Tensor lc = ref::uniaxial(2.28, 2.89, {0.1, 0.95, -0.3});
    return {
        {"tilted film between glass and air",
         {ref::isotropic(2.25), {{lc, 0.7}}, ref::isotropic(1.0)},
         0.8},
        {"three films, uniaxial incidence and exit media",
         {calcite_like, {{lc, 0.45}, {ref::isotropic(2.0), 0.2}, {quartz_like, 1.3}}, quartz_like},
         0.9},
        {"uniaxial incidence medium, total reflection in an isotropic exit",
         {calcite_like, {{lc, 0.3}}, ref::isotropic(1.0)},
         1.2},
        {"evanescent waves inside a film",
         {ref::isotropic(3.0), {{ref::isotropic(1.0), 0.1}, {lc, 0.5}}, lc},
         1.3},
        {"hyperbolic exit medium",
         {ref::isotropic(4.0), {{quartz_like, 0.2}}, ref::uniaxial(2.25, -4.0, {1, 0, 0})},
         1.8},
        {"normal incidence",
         {ref::isotropic(1.0), {{lc, 2.0}, {calcite_like, 1.0}}, ref::isotropic(2.25)},
         0.0},
    };
}

TEST(ReferenceStack, FluxBalancesInLosslessAnisotropicStacks) {
    for (const StackCase &c : lossless_anisotropic_stacks()) {
        SCOPED_TRACE(c.name);
        const ref::StackSolver solver(c.stack, c.xi, kK0);
        for (const std::array<cplx, 2> &a :
             {std::array<cplx, 2>{1.0, 0.0}, std::array<cplx, 2>{0.0, 1.0},
              std::array<cplx, 2>{cplx(0.6, 0.3), cplx(-0.2, 0.7)}}) {
            const ref::Solution s = solver.solve_amplitudes(a);
            ASSERT_GT(s.sz_incident, 0.0);
            EXPECT_LE(s.sz_reflected, 0.0);
            EXPECT_GE(s.sz_transmitted, -1e-15);
            EXPECT_NEAR((s.sz_transmitted - s.sz_reflected) / s.sz_incident, 1.0, 1e-12);
        }
    }
}

TEST(ReferenceStack, AbsorbedFluxIsTheDropOfTheProfileFlux) {
    // An absorbing film: the flux at z = 0+ (incident plus reflected, and
    // equal to the flux just inside the film) minus the flux leaving behind
    // it is what the film absorbs, and the flux falls monotonically.
    const ref::Stack s = {ref::isotropic(1.0),
                          {{ref::uniaxial(cplx(2.3, 0.2), cplx(2.9, 0.05), {0.5, 0.5, 0.7}), 0.8}},
                          ref::isotropic(2.25)};
    const ref::StackSolver solver(s, 0.6, kK0);
    const std::array<cplx, 2> a = {cplx(0.7, 0.1), cplx(0.3, -0.6)};
    const ref::Solution sol = solver.solve_amplitudes(a);
    const ref::Wave front = solver.field_at(a, -1e-12);
    const double net_in = ref::poynting_z(front.E, front.H);
    EXPECT_NEAR(net_in, sol.sz_incident + sol.sz_reflected, 1e-9 * sol.sz_incident);
    double previous = net_in;
    for (int k = 1; k <= 16; ++k) {
        const ref::Wave w = solver.field_at(a, 0.8 * k / 16.0);
        const double sz = ref::poynting_z(w.E, w.H);
        EXPECT_LT(sz, previous);
        previous = sz;
    }
    EXPECT_NEAR(previous, sol.sz_transmitted, 1e-9 * sol.sz_incident);
    EXPECT_GT(net_in - sol.sz_transmitted, 0.05 * sol.sz_incident);
}

TEST(ReferenceStack, FieldProfileIsContinuousAndConservesFluxInLosslessFilms) {
    const StackCase c = lossless_anisotropic_stacks()[1];
    const ref::StackSolver solver(c.stack, c.xi, kK0);
    const std::array<cplx, 2> a = {cplx(0.5, -0.2), cplx(0.1, 0.8)};
    const ref::Solution sol = solver.solve_amplitudes(a);
    // Tangential E and H continuous at every interface.
    std::vector<double> faces = {0.0};
    for (const ref::Layer &l : c.stack.films) faces.push_back(faces.back() + l.thickness);
    for (double z : faces) {
        const ref::Wave lo = solver.field_at(a, z - 1e-13), hi = solver.field_at(a, z + 1e-13);
        for (std::size_t i : {0u, 1u}) {
            EXPECT_LT(std::abs(lo.E[i] - hi.E[i]), 1e-9) << "E at z = " << z;
            EXPECT_LT(std::abs(lo.H[i] - hi.H[i]), 1e-9) << "H at z = " << z;
        }
    }
    // Flux constant through the lossless stack, with forward and backward
    // waves interfering in each film.
    for (double z = -0.3; z < solver.total_thickness() + 0.3; z += 0.037) {
        const ref::Wave w = solver.field_at(a, z);
        EXPECT_NEAR(ref::poynting_z(w.E, w.H), sol.sz_transmitted, 1e-10 * sol.sz_incident)
            << "z = " << z;
    }
    // Just behind the last interface: the transmitted wave.
    const ref::Wave back = solver.field_at(a, solver.total_thickness() + 1e-13);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_LT(std::abs(back.E[i] - sol.transmitted_wave.E[i]), 1e-9);
        EXPECT_LT(std::abs(back.H[i] - sol.transmitted_wave.H[i]), 1e-9);
    }
}

// Lorentz reciprocity: for two solutions at xi and -xi the bilinear flux
// (E1 x H2 - E2 x H1)_z of incident-reflected cross pairs cancels, when
// nothing enters from the exit side. With isotropic outer media it reads
// J_r(-xi) = D J_r(xi)^T D, D = diag(1, -1): r_pp and r_ss even in xi,
// r_ps(-xi) = -r_sp(xi).
cplx bilinear(const ref::Wave &a, const ref::Wave &b) {
    return a.E[0] * b.H[1] - a.E[1] * b.H[0] - b.E[0] * a.H[1] + b.E[1] * a.H[0];
}

TEST(ReferenceStack, ReflectionIsReciprocal) {
    for (const StackCase &c : lossless_anisotropic_stacks()) {
        if (c.xi == 0.0) continue;
        SCOPED_TRACE(c.name);
        // Absorbing films as well: reciprocity needs a symmetric tensor only.
        ref::Stack s = c.stack;
        for (ref::Layer &l : s.films)
            for (std::size_t i = 0; i < 3; ++i) l.eps[i][i] += cplx(0.0, 0.03);
        const ref::StackSolver plus(s, c.xi, kK0), minus(s, -c.xi, kK0);
        for (std::size_t j = 0; j < 2; ++j)
            for (std::size_t k = 0; k < 2; ++k) {
                std::array<cplx, 2> a{}, b{};
                a[j] = 1.0;
                b[k] = 1.0;
                const ref::Solution s1 = plus.solve_amplitudes(a), s2 = minus.solve_amplitudes(b);
                const cplx sum = bilinear(s1.incident_wave, s2.reflected_wave) +
                                 bilinear(s1.reflected_wave, s2.incident_wave);
                EXPECT_LT(std::abs(sum), 1e-12) << j << k;
            }
    }
    const ref::Stack iso = {ref::isotropic(2.25),
                            {{ref::uniaxial(cplx(2.3, 0.05), 2.9, {0.4, 0.3, 0.8}), 0.6},
                             {ref::uniaxial(2.1, 2.5, {-0.7, 0.6, 0.2}), 0.4}},
                            ref::isotropic(1.0)};
    const ref::IsotropicJones jp = ref::isotropic_jones(iso, 0.5, kK0);
    const ref::IsotropicJones jm = ref::isotropic_jones(iso, -0.5, kK0);
    expect_near(jm.r[0][0], jp.r[0][0], 1e-12, "rpp");
    expect_near(jm.r[1][1], jp.r[1][1], 1e-12, "rss");
    expect_near(jm.r[0][1], -jp.r[1][0], 1e-12, "rps(-xi) = -rsp(xi)");
    expect_near(jm.r[1][0], -jp.r[0][1], 1e-12, "rsp(-xi) = -rps(xi)");
    EXPECT_GT(std::abs(jp.r[1][0]), 1e-2);  // the cross terms are not trivially zero
}

TEST(ReferenceStack, ForwardTransferOfAnIsotropicFilmIsItsPhase) {
    const cplx eps(2.25, 0.1);
    const double xi = 0.7, k0d = 3.3;
    const Mat22 m = ref::forward_transfer(ref::isotropic(eps), xi, k0d);
    const cplx ph = std::exp(cplx(0.0, 1.0) * k0d * ref::closed_form::forward_q(eps, xi));
    expect_near(m[0][0], ph, 1e-13, "xx");
    expect_near(m[1][1], ph, 1e-13, "yy");
    EXPECT_LT(std::abs(m[0][1]) + std::abs(m[1][0]), 1e-13);
}

TEST(ReferenceStack, RejectsAnIncidentFieldThatIsNoForwardWave) {
    const ref::StackSolver solver(stack_of(ref::isotropic(1.0), {}, ref::isotropic(2.25)), 0.5,
                                  kK0);
    // Tangential part of a forward p wave with the wrong E_z.
    EXPECT_THROW(solver.solve_field(Vec3{std::sqrt(0.75), 0.0, 0.5}), std::invalid_argument);
    EXPECT_NO_THROW(solver.solve_field(Vec3{std::sqrt(0.75), 0.0, -0.5}));
    EXPECT_THROW(
        ref::isotropic_jones(stack_of(ref::isotropic(1.0), {}, ref::uniaxial(2.0, 2.5, {1, 0, 0})),
                             0.3, kK0),
        std::invalid_argument);
}

// ---------------------------------------------------------------------------
// Conventions of the library's solvers
// ---------------------------------------------------------------------------

// A layer as the library takes it: optic axis by tilt and azimuth, and the
// frame mapping under test, library_axis(): the axis of a layer with tilt
// theta and azimuth phi (offset included) in the reference frame; both in
// library_stack.h.
using LibLayer = calvera_test::LibraryLayer;
using calvera_test::iso;
using calvera_test::library_axis;
using calvera_test::reference_stack;
using calvera_test::tensor_of;

using calvera_test::FourByFour;

FourByFour run_4x4(const std::vector<LibLayer> &layers, double alpha, double psi) {
    const calvera_test::LibraryArrays a(layers);
    const int32_t n = static_cast<int32_t>(layers.size()), points = 1, threads = 1;
    int32_t status = -1;
    std::array<Complex, 8> amp{};
    FourByFour out{};
    calvera_4x4_sweep(&n, &points, a.eo.data(), a.ee.data(), a.ph.data(), a.th.data(), a.d.data(),
                      &kLambda, out.power.data(), amp.data(), &alpha, &psi, &status, &threads);
    EXPECT_EQ(status, 0);
    for (std::size_t k = 0; k < 8; ++k) out.amplitude[k] = cplx(amp[k].re, amp[k].im);
    return out;
}

using calvera_test::convert_4x4;
using calvera_test::Converted;

struct LibCase {
    const char *name;
    std::vector<LibLayer> layers;
    double alpha, psi;
    bool anisotropic;
};

std::vector<LibCase> isotropic_outer_cases() {
    const LibLayer tilted{2.28, 2.89, 0.7, 0.4, 0.9};
    return {
        {"air to glass", {iso(1.0), iso(2.25)}, 0.4, 0.0, false},
        {"glass to air below the critical angle", {iso(2.25), iso(1.0)}, 0.5, 0.0, false},
        {"isotropic film", {iso(1.0), iso(4.0, 0.3), iso(2.25)}, 0.8, 0.0, false},
        {"tilted uniaxial film, oblique, offset psi",
         {iso(1.0), tilted, iso(2.25)},
         0.5,
         0.3,
         true},
        {"tilted uniaxial film at normal incidence",
         {iso(1.0), tilted, iso(2.25)},
         0.0,
         0.25,
         true},
        {"two films from glass into air",
         {iso(2.25), {2.2, 2.6, 0.5, 1.0, 0.6}, {2.4, 2.1, 1.2, -0.6, 0.4}, iso(1.0)},
         0.3,
         -0.2,
         true},
        {"weakly absorbing film, axis near the plane of incidence",
         {iso(1.0), {cplx(2.3, 0.01), cplx(2.8, 0.02), 1.0, 2.0, 0.7}, iso(2.25)},
         0.9,
         0.1,
         true},
    };
}

TEST(LibraryConventions, FourByFourAmplitudesConvertToReferenceJones) {
    for (const LibCase &c : isotropic_outer_cases()) {
        SCOPED_TRACE(c.name);
        const FourByFour lib = run_4x4(c.layers, c.alpha, c.psi);
        const double n1 = std::sqrt(c.layers.front().eps_o.real());
        const double n2 = std::sqrt(c.layers.back().eps_o.real());
        const Converted got = convert_4x4(lib, n1, n2, c.alpha);
        const ref::IsotropicJones want =
            ref::isotropic_jones(reference_stack(c.layers, c.psi), c.alpha, kK0);
        const char *names[2][2] = {{"pp", "ps"}, {"sp", "ss"}};
        double cross = 0.0;
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t j = 0; j < 2; ++j) {
                expect_near(got.r[i][j], want.r[i][j], 1e-10, std::string("r") + names[i][j]);
                expect_near(got.t[i][j], want.t[i][j], 1e-10, std::string("t") + names[i][j]);
                EXPECT_NEAR(got.R[i][j], want.R[i][j], 1e-10) << "R" << names[i][j];
                EXPECT_NEAR(got.T[i][j], want.T[i][j], 1e-10) << "T" << names[i][j];
                if (i != j) cross += std::abs(want.r[i][j]) + std::abs(want.t[i][j]);
            }
        // Anisotropic cases couple p and s strongly enough that a mirrored
        // axis (the sign of every cross term) would show.
        if (c.anisotropic) {
            EXPECT_GT(cross, 0.02);
        }
    }
    // The shares are what separates the library's power outputs from the
    // Fresnel transmittances (relative 1e-5 at air/glass, alpha = 0.4).
    const FourByFour lib = run_4x4({iso(1.0), iso(2.25)}, 0.4, 0.0);
    const ref::IsotropicJones want =
        ref::isotropic_jones(reference_stack({iso(1.0), iso(2.25)}, 0.0), 0.4, kK0);
    const double deviation = lib.power[4] / want.T[0][0] - 1.0;
    EXPECT_GT(deviation, 5e-6);
    EXPECT_LT(deviation, 2e-5);
}

// The library's modes of a uniaxial outer medium, rebuilt from the
// reference's: slot 0 the extraordinary, slot 1 the ordinary wave, each
// scaled to unit norm of (Ex, Y0 Hy, Ey, -Y0 Hx). Phase: Ex real positive
// (slot 0), Ey real positive (slot 1), the choice of the library's modes
// when the axis has no component across the plane of incidence.
struct LibraryModes {
    std::array<double, 2> scale;  // library mode = scale * phase * reference mode
    std::array<cplx, 2> phase;
    std::array<std::size_t, 2> index;  // reference mode of each slot
};

LibraryModes library_modes(const std::array<ref::Mode, 2> &modes, cplx q_ordinary) {
    LibraryModes out;
    const bool first_is_o = std::abs(modes[0].q - q_ordinary) < std::abs(modes[1].q - q_ordinary);
    out.index = {first_is_o ? 1u : 0u, first_is_o ? 0u : 1u};
    for (std::size_t slot = 0; slot < 2; ++slot) {
        const ref::Mode &m = modes[out.index[slot]];
        const double norm2 = std::norm(m.E[0]) + std::norm(m.E[1]) +
                             kY0 * kY0 * (std::norm(m.H[0]) + std::norm(m.H[1]));
        out.scale[slot] = 1.0 / std::sqrt(norm2);
        const cplx lead = slot == 0 ? m.E[0] : m.E[1];
        out.phase[slot] = std::abs(lead) / lead;
    }
    return out;
}

TEST(LibraryConventions, FourByFourRawBlocksAreAmplitudesOfUnitNormModesOfUniaxialOuterMedia) {
    struct Case {
        const char *name;
        std::vector<LibLayer> layers;
        double alpha, psi;
        bool phases_known;  // axis with no component across the plane of incidence
    };
    const Case cases[] = {
        {"axes along the normal and in the plane of incidence",
         {{2.25, 2.6, 0.0, 0.0, 0.0}, {2.3, 2.9, 0.6, 0.8, 0.5}, {2.0, 2.4, 0.8, kPi / 2, 0.0}},
         0.6,
         0.0,
         true},
        {"general axes",
         {{2.25, 2.6, 0.6, 0.3, 0.0}, {2.3, 2.9, 0.6, 0.8, 0.5}, {2.0, 2.4, 1.1, -0.7, 0.0}},
         0.5,
         0.15,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FourByFour lib = run_4x4(c.layers, c.alpha, c.psi);
        // Raw blocks: undo the library's isotropic factors, which use the
        // indices sqrt(Re eps_o) of the outer media.
        const double n1 = std::sqrt(c.layers.front().eps_o.real());
        const double n2 = std::sqrt(c.layers.back().eps_o.real());
        const double ca = std::cos(c.alpha), sb = n1 * std::sin(c.alpha) / n2;
        const double cb = std::sqrt(1.0 - sb * sb), rho = n2 / n1;
        const double f8 = rho * cb / ca;
        const std::array<double, 8> f = {1.0,
                                         ca * ca,
                                         1.0 / (ca * ca),
                                         1.0,
                                         f8 * ca * ca / (cb * cb),
                                         f8 * ca * ca,
                                         f8 / (cb * cb),
                                         f8};
        Mat22 zr, zt;
        for (std::size_t k = 0; k < 4; ++k) {
            zr[k % 2][k / 2] = lib.amplitude[k] / std::sqrt(f[k]);
            zt[k % 2][k / 2] = lib.amplitude[4 + k] / std::sqrt(f[4 + k]);
        }
        // The same blocks from the reference.
        const double xi = n1 * std::sin(c.alpha);
        const ref::StackSolver solver(reference_stack(c.layers, c.psi), xi, kK0);
        const cplx qo1 = ref::closed_form::forward_q(c.layers.front().eps_o, xi);
        const cplx qo2 = ref::closed_form::forward_q(c.layers.back().eps_o, xi);
        const LibraryModes in = library_modes(solver.incidence_modes().forward, qo1);
        const LibraryModes back = library_modes(solver.incidence_modes().backward, -qo1);
        const LibraryModes out = library_modes(solver.exit_modes().forward, qo2);
        const Mat22 r = solver.reflection_modes(), t = solver.transmission_modes();
        Mat22 wr, wt;
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t j = 0; j < 2; ++j) {
                const cplx inc = in.scale[j] * in.phase[j];
                wr[i][j] = r[back.index[i]][in.index[j]] * inc / (back.scale[i] * back.phase[i]);
                wt[i][j] = t[out.index[i]][in.index[j]] * inc / (out.scale[i] * out.phase[i]);
            }
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t j = 0; j < 2; ++j) {
                if (c.phases_known) {
                    expect_near(zr[i][j], wr[i][j], 1e-10, "r");
                    expect_near(zt[i][j], wt[i][j], 1e-10, "t");
                } else {
                    EXPECT_NEAR(std::abs(zr[i][j]), std::abs(wr[i][j]), 1e-10);
                    EXPECT_NEAR(std::abs(zt[i][j]), std::abs(wt[i][j]), 1e-10);
                }
                EXPECT_GT(std::abs(wr[i][j]), 1e-3);  // every entry takes part
            }
        // Physical flux fractions from the library's raw blocks:
        // |z_ij|^2 Sz(e_i) / Sz(e_j) with the Sz of its unit-norm modes.
        auto sz = [](const ref::Mode &m, double scale) { return scale * scale * m.sz; };
        for (std::size_t j = 0; j < 2; ++j) {
            std::array<cplx, 2> a{};
            a[in.index[j]] = 1.0;
            const ref::Solution sol = solver.solve_amplitudes(a);
            const double sz_in = sz(solver.incidence_modes().forward[in.index[j]], in.scale[j]);
            double R = 0.0, T = 0.0;
            for (std::size_t i = 0; i < 2; ++i) {
                R -= std::norm(zr[i][j]) *
                     sz(solver.incidence_modes().backward[back.index[i]], back.scale[i]) / sz_in;
                T += std::norm(zt[i][j]) *
                     sz(solver.exit_modes().forward[out.index[i]], out.scale[i]) / sz_in;
            }
            EXPECT_NEAR(R, -sol.sz_reflected / sol.sz_incident, 1e-10);
            EXPECT_NEAR(T, sol.sz_transmitted / sol.sz_incident, 1e-10);
            EXPECT_NEAR(R + T, 1.0, 1e-10);
        }
        // Phase-free cross ratios pin the rest in the general case.
        auto ratio = [](const Mat22 &m) { return m[0][0] * m[1][1] / (m[0][1] * m[1][0]); };
        expect_near(ratio(zr), ratio(wr), 1e-8 * std::abs(ratio(wr)), "r cross ratio");
        expect_near(ratio(zt), ratio(wt), 1e-8 * std::abs(ratio(wt)), "t cross ratio");
    }
}

// Two-by-two: Jones outputs of a stack as the reference's forward transfer
// of the tangential (Ex, Ey), with the layer order reversed and s flipped.
struct TwoByTwo {
    cplx jpp, jsp, jps, jss;
};

TwoByTwo run_2x2(const std::vector<LibLayer> &layers, double alpha, double psi) {
    const calvera_test::LibraryArrays a(layers);
    const int32_t n = static_cast<int32_t>(layers.size()), points = 1;
    double m2[4];
    Complex j[4];
    lien_2x2_optics(&m2[0], &m2[1], &m2[2], &m2[3], &j[0], &j[1], &j[2], &j[3], &points, &alpha,
                    &psi, &kLambda, &n, a.d.data(), a.th.data(), a.ph.data(), a.eo.data(),
                    a.ee.data());
    auto z = [](Complex c) { return cplx(c.re, c.im); };
    return {z(j[0]), z(j[1]), z(j[2]), z(j[3])};
}

TEST(LibraryConventions, TwoByTwoIsTheForwardTransferOfTheReversedStackWithSFlipped) {
    const std::vector<LibLayer> layers = {iso(2.25),  // sets the index, contributes nothing
                                          {2.2, 2.6, 0.6, 0.9, 0.8},
                                          {cplx(2.3, 0.01), 2.5, 1.2, -0.5, 1.1}};
    for (double alpha : {0.0, 0.35, 0.7}) {
        SCOPED_TRACE(alpha);
        const double psi = 0.2, xi = 1.5 * std::sin(alpha), c = std::cos(alpha);
        const TwoByTwo lib = run_2x2(layers, alpha, psi);
        // Light meets the last layer first: M = T(layer 1) T(layer 2).
        Mat22 m{};
        const Mat22 t1 =
            ref::forward_transfer(tensor_of(layers[1], psi), xi, kK0 * layers[1].thickness);
        const Mat22 t2 =
            ref::forward_transfer(tensor_of(layers[2], psi), xi, kK0 * layers[2].thickness);
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t j = 0; j < 2; ++j) m[i][j] = t1[i][0] * t2[0][j] + t1[i][1] * t2[1][j];
        expect_near(lib.jpp, m[0][0], 1e-12, "jpp");
        expect_near(lib.jps, -m[0][1] / c, 1e-12, "jps");
        expect_near(lib.jsp, -m[1][0] * c, 1e-12, "jsp");
        expect_near(lib.jss, m[1][1], 1e-12, "jss");
        EXPECT_GT(std::abs(m[0][1]), 1e-2);
        EXPECT_GT(std::abs(m[1][0]), 1e-2);
    }
}

TEST(LibraryConventions, TwoByTwoMatchesFourByFourTransmissionBetweenMatchedMedia) {
    // Weakly birefringent thick films (eps_e - eps_o = 0.002) whose ordinary
    // index matches the outer glass, with O(1) cross terms. The two-by-two
    // keeps only the tangential E continuous across each interface and
    // drops the reflected waves: an error of first order in the mismatch,
    // ~ (eps_e - eps_o) / (4 eps) = 2e-4 per interface at oblique incidence,
    // which cancels between the entry and exit faces at normal incidence.
    // J_2x2 = S J_4x4 S, S = diag(1, -1), within that.
    const LibLayer a{2.25, 2.252, 0.9, 0.7, 300.0}, b{2.25, 2.252, 1.3, -0.4, 170.0};
    for (double alpha : {0.0, 0.4, 0.7}) {
        SCOPED_TRACE(alpha);
        const double psi = 0.1;
        const TwoByTwo two = run_2x2({iso(2.25), a, b}, alpha, psi);
        const FourByFour four = run_4x4({iso(2.25), b, a, iso(2.25)}, alpha, psi);
        const double tol = alpha == 0.0 ? 1e-6 : 1e-3;
        expect_near(two.jpp, four.amplitude[4], tol, "pp");
        expect_near(two.jsp, -four.amplitude[5], tol, "sp");
        expect_near(two.jps, -four.amplitude[6], tol, "ps");
        expect_near(two.jss, four.amplitude[7], tol, "ss");
        EXPECT_GT(std::abs(two.jsp), 0.1);
        EXPECT_GT(std::abs(two.jps), 0.1);
    }
}

}  // namespace
