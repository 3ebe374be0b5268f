// Physical outputs of the four-by-four solver (calvera_4x4_physical):
// electric-field Jones matrices and Poynting power fractions in the common
// basis, against closed forms (Fresnel, Airy) and against the independent
// reference solver of support/reference_optics.h for anisotropic films,
// uniaxial and absorbing outer media; energy balance of lossless stacks,
// passivity, reciprocity; the raw blocks behind the outputs against ainter_.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "four_by_four/point_solution.h"
#include "four_by_four/stack_model.h"
#include "four_by_four/workspace.h"
#include "library_stack.h"
#include "reference_optics.h"
#include "test_support.h"

namespace {

namespace ref = calvera_test::reference;
using ref::cplx;
using ref::Tensor;
using ref::Vec3;

using calvera_test::kPi;
const double kLambda = 0.6328;
const double kK0 = 2.0 * kPi / kLambda;

// Silicon at 633 nm: N = 3.882 + 0.019i, Aspnes & Studna, Phys. Rev. B 27,
// 985 (1983); kSilicon300, kGold and kAluminium come from library_stack.h.
// The other absorbing media are made-up values.
const cplx kSilicon633 = std::pow(cplx(3.882, 0.019), 2);

using calvera_test::iso;
using calvera_test::kAluminium;
using calvera_test::kGold;
using calvera_test::kSilicon300;
using calvera_test::library_axis;
using calvera_test::reference_stack;
using calvera_test::tensor_of;
using Layer = calvera_test::LibraryLayer;
using Arrays = calvera_test::LibraryArrays;

// Outputs of one point, [out][in] with 0 = p (or extraordinary), 1 = s.
struct Physical {
    cplx r[2][2], t[2][2];
    double R[2][2], T[2][2];
    int32_t status;
};

Physical physical(const std::vector<Layer> &layers, double alpha, double psi,
                  double lambda = kLambda) {
    const Arrays a(layers);
    const int32_t n = a.n(), points = 1, threads = 1;
    std::array<Complex, 8> amp{};
    std::array<double, 8> pw{};
    Physical out{};
    int32_t status = -1;
    const int32_t rc = calvera_4x4_physical(&n, &points, a.eo.data(), a.ee.data(), a.ph.data(),
                                            a.th.data(), a.d.data(), &lambda, &alpha, &psi,
                                            amp.data(), pw.data(), &status, &threads);
    EXPECT_EQ(rc, status);
    out.status = status;
    for (int k = 0; k < 4; ++k) {
        const int i = k % 2, j = k / 2;
        out.r[i][j] = cplx(amp[k].re, amp[k].im);
        out.t[i][j] = cplx(amp[4 + k].re, amp[4 + k].im);
        out.R[i][j] = pw[k];
        out.T[i][j] = pw[4 + k];
    }
    return out;
}

void expect_near(cplx got, cplx want, double tol, const std::string &what) {
    EXPECT_LE(std::abs(got - want), tol) << what << ": got " << got << ", want " << want;
}

const char *kNames[2][2] = {{"pp", "ps"}, {"sp", "ss"}};

// ---------------------------------------------------------------------------
// Closed forms
// ---------------------------------------------------------------------------

struct ClosedFormCase {
    const char *name;
    cplx e1, e2;  // incidence and exit media
    bool film;
    cplx ef;  // film permittivity
    double k0d;
    double alpha;
};

// Fresnel transmittances from the fields: T_s = Re q2 / Re q1 |t_s|^2,
// T_p = Re(q2 / e2) |n2 t_p|^2 / (Re(q1 / e1) |n1|^2), with q2 and n2 of
// the exit medium (the flux just behind the interface).
double transmittance_s(cplx e1, cplx e2, double xi, cplx ts) {
    return std::real(ref::closed_form::forward_q(e2, xi)) /
           std::real(ref::closed_form::forward_q(e1, xi)) * std::norm(ts);
}
double transmittance_p(cplx e1, cplx e2, double xi, cplx tp) {
    const cplx q1 = ref::closed_form::forward_q(e1, xi), q2 = ref::closed_form::forward_q(e2, xi);
    return std::real(q2 / e2) * std::norm(std::sqrt(e2) * tp) /
           (std::real(q1 / e1) * std::norm(std::sqrt(e1)));
}

TEST(OpticsPhysical4x4, FresnelAndAiryAmplitudesAndPowers) {
    const double critical = std::asin(1.0 / 1.5);
    const double quarter = 0.5 * kPi / std::sqrt(1.38 * 1.38);
    const ClosedFormCase cases[] = {
        {"air to glass, normal incidence", 1.0, 2.25, false, 0.0, 0.0, 0.0},
        {"air to glass, 0.4 rad", 1.0, 2.25, false, 0.0, 0.0, 0.4},
        {"air to glass, 80 degrees", 1.0, 2.25, false, 0.0, 0.0, 80.0 * kPi / 180.0},
        {"glass to air, 30 degrees", 2.25, 1.0, false, 0.0, 0.0, kPi / 6.0},
        {"glass to air, 1e-4 below the critical angle", 2.25, 1.0, false, 0.0, 0.0,
         critical - 1e-4},
        {"glass to air, 1e-8 below the critical angle", 2.25, 1.0, false, 0.0, 0.0,
         critical - 1e-8},
        {"glass to air, 1e-12 below the critical angle", 2.25, 1.0, false, 0.0, 0.0,
         critical - 1e-12},
        {"glass to air, 1e-12 beyond the critical angle", 2.25, 1.0, false, 0.0, 0.0,
         critical + 1e-12},
        {"glass to air, total internal reflection", 2.25, 1.0, false, 0.0, 0.0, 1.0},
        {"air to silicon (absorbing exit medium)", 1.0, kSilicon633, false, 0.0, 0.0, 1.2},
        {"glass to absorbing dielectric", 2.25, cplx(3.0, 0.2), false, 0.0, 0.0, 0.8},
        {"quarter-wave MgF2 on glass", 1.0, 2.25, true, 1.38 * 1.38, quarter, 0.0},
        {"quarter-wave MgF2 on glass, 45 degrees", 1.0, 2.25, true, 1.38 * 1.38, quarter,
         kPi / 4.0},
        {"Fabry-Perot n = 2, 0.6 um, near grazing", 1.0, 2.25, true, 4.0, kK0 * 0.6,
         88.0 * kPi / 180.0},
        {"absorbing film on glass", 1.0, 2.25, true, cplx(4.0, 0.5), 5.0, 0.6},
        {"frustrated total reflection across an air gap", 2.25, 2.25, true, 1.0, 1.5,
         50.0 * kPi / 180.0},
        {"film into an absorbing exit medium", 1.0, kSilicon633, true, 2.13, 2.0, 1.2},
        {"air to gold, normal incidence", 1.0, kGold, false, 0.0, 0.0, 0.0},
        {"air to gold, 70 degrees", 1.0, kGold, false, 0.0, 0.0, 70.0 * kPi / 180.0},
        {"air to aluminium, 70 degrees", 1.0, kAluminium, false, 0.0, 0.0, 70.0 * kPi / 180.0},
        {"air to silicon at 300 nm, 70 degrees", 1.0, kSilicon300, false, 0.0, 0.0,
         70.0 * kPi / 180.0},
        {"SiO2 on silicon at 300 nm", 1.0, kSilicon300, true, 2.13, 1.5, 70.0 * kPi / 180.0},
        {"20 nm of gold on glass", 1.0, 2.25, true, kGold, kK0 * 0.02, 0.5},
    };
    for (const ClosedFormCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Layer> layers = {iso(c.e1)};
        if (c.film) layers.push_back(iso(c.ef, c.k0d / kK0));
        layers.push_back(iso(c.e2));
        const Physical got = physical(layers, c.alpha, 0.0);
        ASSERT_EQ(got.status, 0);
        const double xi = std::sqrt(c.e1.real()) * std::sin(c.alpha);
        const ref::closed_form::Coefficients f =
            c.film ? ref::closed_form::airy(c.e1, c.ef, c.k0d, c.e2, xi)
                   : ref::closed_form::fresnel(c.e1, c.e2, xi);
        expect_near(got.r[0][0], f.rp, 1e-12, "rpp");
        expect_near(got.r[1][1], f.rs, 1e-12, "rss");
        expect_near(got.t[0][0], f.tp, 1e-12 * std::max(1.0, std::abs(f.tp)), "tpp");
        expect_near(got.t[1][1], f.ts, 1e-12 * std::max(1.0, std::abs(f.ts)), "tss");
        EXPECT_NEAR(got.R[0][0], std::norm(f.rp), 1e-12);
        EXPECT_NEAR(got.R[1][1], std::norm(f.rs), 1e-12);
        EXPECT_NEAR(got.T[0][0], transmittance_p(c.e1, c.e2, xi, f.tp), 1e-12);
        EXPECT_NEAR(got.T[1][1], transmittance_s(c.e1, c.e2, xi, f.ts), 1e-12);
        // Isotropic media never couple p and s.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(std::abs(got.r[i][1 - i]), 0.0);
            EXPECT_EQ(std::abs(got.t[i][1 - i]), 0.0);
            EXPECT_EQ(got.R[i][1 - i], 0.0);
            EXPECT_EQ(got.T[i][1 - i], 0.0);
        }
        // Passive: never more out than in.
        EXPECT_LE(got.R[0][0] + got.T[0][0], 1.0 + 1e-12);
        EXPECT_LE(got.R[1][1] + got.T[1][1], 1.0 + 1e-12);
        const bool lossless = c.e2.imag() == 0.0 && c.ef.imag() == 0.0;
        if (lossless) {
            EXPECT_NEAR(got.R[0][0] + got.T[0][0], 1.0, 1e-12);
            EXPECT_NEAR(got.R[1][1] + got.T[1][1], 1.0, 1e-12);
        }
        // Beyond the critical angle of a lossless exit medium the evanescent
        // field is there but carries nothing: exactly zero transmission.
        if (lossless && xi > std::sqrt(c.e2.real())) {
            EXPECT_EQ(got.T[0][0], 0.0);
            EXPECT_EQ(got.T[1][1], 0.0);
            EXPECT_GT(std::abs(got.t[1][1]), 0.1);
        }
    }
    // The basis: at normal incidence on glass rpp = -rss = +0.2.
    const Physical n = physical({iso(1.0), iso(2.25)}, 0.0, 0.0);
    expect_near(n.r[0][0], 0.2, 1e-15, "rpp");
    expect_near(n.r[1][1], -0.2, 1e-15, "rss");
    EXPECT_NEAR(n.T[1][1], 0.96, 1e-15);
}

// ---------------------------------------------------------------------------
// Anisotropic films between isotropic media: the reference solver
// ---------------------------------------------------------------------------

struct StackCase {
    const char *name;
    std::vector<Layer> layers;
    double alpha, psi;
};

std::vector<StackCase> isotropic_outer_cases() {
    const Layer tilted{2.28, 2.89, 0.7, 0.4, 0.9};
    return {
        {"tilted uniaxial film, oblique, offset psi", {iso(1.0), tilted, iso(2.25)}, 0.5, 0.3},
        {"tilted uniaxial film at normal incidence", {iso(1.0), tilted, iso(2.25)}, 0.0, 0.25},
        {"two films from glass into air",
         {iso(2.25), {2.2, 2.6, 0.5, 1.0, 0.6}, {2.4, 2.1, 1.2, -0.6, 0.4}, iso(1.0)},
         0.3,
         -0.2},
        {"absorbing tilted film on silicon",
         {iso(1.0), {cplx(2.3, 0.05), cplx(2.9, 0.2), 1.0, 2.0, 0.3}, iso(kSilicon633)},
         1.22,
         0.1},
        {"two films into glass beyond the film's critical angles",
         {iso(3.0), {2.25, 2.4, 0.9, 0.3, 0.2}, iso(1.0, 0.05), iso(2.25)},
         1.2,
         0.4},
        {"axis exactly across the plane of incidence", {iso(1.0), tilted, iso(2.25)}, 0.5, -0.4},
    };
}

TEST(OpticsPhysical4x4, AnisotropicFilmsMatchTheReferenceSolver) {
    for (const StackCase &c : isotropic_outer_cases()) {
        SCOPED_TRACE(c.name);
        const Physical got = physical(c.layers, c.alpha, c.psi);
        ASSERT_EQ(got.status, 0);
        const ref::IsotropicJones want =
            ref::isotropic_jones(reference_stack(c.layers, c.psi), c.alpha, kK0);
        double cross = 0.0;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const std::string ij = kNames[i][j];
                expect_near(got.r[i][j], want.r[i][j], 1e-11, "r" + ij);
                expect_near(got.t[i][j], want.t[i][j], 1e-11, "t" + ij);
                EXPECT_NEAR(got.R[i][j], want.R[i][j], 1e-11) << "R" << ij;
                EXPECT_NEAR(got.T[i][j], want.T[i][j], 1e-11) << "T" << ij;
                if (i != j) cross += std::abs(want.r[i][j]) + std::abs(want.t[i][j]);
            }
        // The films couple p and s strongly enough for a sign to show.
        EXPECT_GT(cross, 0.02);
    }
}

// ---------------------------------------------------------------------------
// Uniaxial outer media
// ---------------------------------------------------------------------------

Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
cplx bilinear(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
cplx hermitian(const Vec3 &a, const Vec3 &b) {
    return std::conj(a[0]) * b[0] + std::conj(a[1]) * b[1] + std::conj(a[2]) * b[2];
}

// The basis vector of a wave of a uniaxial medium: a positive multiple of
// c x kappa (ordinary) or eps^-1 kappa x (kappa x c) (extraordinary), unit
// Hermitian length.
Vec3 uniaxial_unit_vector(const Layer &l, double psi, double xi, cplx q, bool extraordinary) {
    const std::array<double, 3> a = library_axis(l.theta, l.phi + psi);
    const Vec3 c = {a[0], a[1], a[2]}, kappa = {xi, 0.0, q};
    Vec3 v;
    if (!extraordinary) {
        v = cross(c, kappa);
    } else {
        const Vec3 w = cross(kappa, cross(kappa, c));
        const Tensor eps = tensor_of(l, psi);
        // eps^-1 w by solving eps v = w (Cramer's rule).
        auto det3 = [](const Tensor &m) {
            return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                   m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        };
        const cplx d = det3(eps);
        for (std::size_t k = 0; k < 3; ++k) {
            Tensor m = eps;
            for (std::size_t i = 0; i < 3; ++i) m[i][k] = w[i];
            v[k] = det3(m) / d;
        }
    }
    const double length = std::sqrt(std::real(hermitian(v, v)));
    for (cplx &x : v) x /= length;
    return v;
}

// The reference's amplitudes of a uniaxial medium's waves on the basis
// vectors: slot 0 the extraordinary, slot 1 the ordinary wave.
struct UniaxialSlots {
    std::array<std::size_t, 2> mode;  // reference mode of each slot
    std::array<Vec3, 2> unit;         // basis vector of each slot
};

UniaxialSlots slots_of(const std::array<ref::Mode, 2> &modes, const Layer &l, double psi, double xi,
                       cplx q_ordinary) {
    UniaxialSlots s;
    const bool first_is_o = std::abs(modes[0].q - q_ordinary) < std::abs(modes[1].q - q_ordinary);
    s.mode = {first_is_o ? 1u : 0u, first_is_o ? 0u : 1u};
    for (std::size_t k = 0; k < 2; ++k)
        s.unit[k] = uniaxial_unit_vector(l, psi, xi, modes[s.mode[k]].q, k == 0);
    return s;
}

Vec3 scaled(const Vec3 &v, cplx a) { return {a * v[0], a * v[1], a * v[2]}; }

// Flux of a plane wave E with normal component q (Z0 H = kappa x E).
double plane_wave_flux(const Vec3 &E, cplx q, double xi) {
    const Vec3 H = {-q * E[1], q * E[0] - xi * E[2], xi * E[1]};
    return ref::poynting_z(E, H);
}

TEST(OpticsPhysical4x4, UniaxialOuterMediaGiveModeFluxesAndAmplitudes) {
    const Layer calcite_like{2.75, 2.21, 0.9, 0.3, 0.0};
    const Layer sapphire_c{3.1, 3.07, 0.0, 0.0, 0.0};
    const Layer lc{2.28, 2.89, 1.1, -0.7, 0.0};
    const std::vector<StackCase> cases = {
        {"isotropic into a tilted uniaxial half-space", {iso(1.0), lc}, 0.6, 0.15},
        {"uniaxial incidence medium, film, uniaxial exit",
         {{2.25, 2.6, 0.6, 0.3, 0.0}, {2.3, 2.9, 0.6, 0.8, 0.5}, calcite_like},
         0.5,
         0.15},
        {"c-cut exit medium", {iso(1.0), {2.3, 2.9, 0.6, 0.8, 0.5}, sapphire_c}, 0.7, 0.0},
        {"axis across the plane of incidence in the layer plane",
         {iso(1.0), {2.3, 2.9, 0.6, 0.8, 0.5}, {2.0, 2.4, kPi / 2, 0.0, 0.0}},
         0.4,
         0.0},
        {"uniaxial exit medium at normal incidence",
         {iso(2.25), {2.0, 2.4, 1.1, -0.7, 0.0}},
         0.0,
         0.2},
        {"absorbing uniaxial exit medium",
         {iso(1.0), {2.3, 2.9, 0.6, 0.8, 0.5}, {cplx(2.4, 0.1), cplx(3.0, 0.3), 0.8, 0.5, 0.0}},
         0.8,
         0.0},
    };
    for (const StackCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Physical got = physical(c.layers, c.alpha, c.psi);
        ASSERT_EQ(got.status, 0);
        const Layer &first = c.layers.front(), &last = c.layers.back();
        const double xi = std::sqrt(first.eps_o.real()) * std::sin(c.alpha);
        const ref::StackSolver solver(reference_stack(c.layers, c.psi), xi, kK0);
        const cplx qo1 = ref::closed_form::forward_q(first.eps_o, xi);
        const cplx qo2 = ref::closed_form::forward_q(last.eps_o, xi);
        const bool iso_in = first.eps_o == first.eps_e, iso_out = last.eps_o == last.eps_e;

        // Slots of each outer medium: reference mode and basis vector.
        auto slots = [&](const std::array<ref::Mode, 2> &m, const Layer &l, cplx qo, bool is_iso,
                         bool reflected) {
            UniaxialSlots s;
            if (!is_iso) return slots_of(m, l, c.psi, xi, qo);
            // Isotropic: the reference's modes need not be p and s; the
            // projections below take care of that, with p and s as vectors.
            s.mode = {0, 1};
            s.unit[0] = ref::p_vector(l.eps_o, xi, reflected ? -m[0].q : m[0].q, reflected);
            s.unit[1] = ref::s_vector();
            return s;
        };
        const UniaxialSlots in = slots(solver.incidence_modes().forward, first, qo1, iso_in, false);
        const UniaxialSlots back =
            slots(solver.incidence_modes().backward, first, -qo1, iso_in, true);
        const UniaxialSlots out = slots(solver.exit_modes().forward, last, qo2, iso_out, false);
        // Amplitude of a field on a slot: for uniaxial media the Hermitian
        // projection on the unit vector, for isotropic ones the bilinear
        // coefficient of p (p.p = 1) or s.
        auto amplitude = [](const Vec3 &E, const Vec3 &unit, bool is_iso) {
            return is_iso ? bilinear(E, unit) : hermitian(unit, E);
        };
        for (std::size_t j = 0; j < 2; ++j) {
            // Incident: a unit amplitude on slot j.
            Vec3 E_in = in.unit[j];
            if (!iso_in) {
                // The wave of that slot itself (the vector is along it).
                E_in = solver.incidence_modes().forward[in.mode[j]].E;
                const cplx a = hermitian(in.unit[j], E_in);
                for (cplx &x : E_in) x /= a;
            }
            const ref::Solution sol = solver.solve_field(E_in);
            double r_sum = 0.0, t_sum = 0.0;
            for (std::size_t i = 0; i < 2; ++i) {
                const ref::Mode &bm = solver.incidence_modes().backward[back.mode[i]];
                const ref::Mode &tm = solver.exit_modes().forward[out.mode[i]];
                const cplx rb = sol.reflected[back.mode[i]], tt = sol.transmitted[out.mode[i]];
                // For isotropic media the slots are projections of the whole
                // reflected or transmitted wave.
                const cplx r_want = iso_in ? amplitude(sol.reflected_wave.E, back.unit[i], true)
                                           : rb * amplitude(bm.E, back.unit[i], false);
                const cplx t_want = iso_out ? amplitude(sol.transmitted_wave.E, out.unit[i], true)
                                            : tt * amplitude(tm.E, out.unit[i], false);
                expect_near(got.r[i][j], r_want, 1e-10, std::string("r") + kNames[i][j]);
                expect_near(got.t[i][j], t_want, 1e-10, std::string("t") + kNames[i][j]);
                // Each outgoing wave's own flux over the incident flux.
                const double R_want = iso_in
                                          ? -plane_wave_flux(scaled(back.unit[i], r_want), -qo1, xi)
                                          : -std::norm(rb) * bm.sz;
                const double T_want = iso_out
                                          ? plane_wave_flux(scaled(out.unit[i], t_want), qo2, xi)
                                          : std::norm(tt) * tm.sz;
                EXPECT_NEAR(got.R[i][j], R_want / sol.sz_incident, 1e-11) << "R" << kNames[i][j];
                EXPECT_NEAR(got.T[i][j], T_want / sol.sz_incident, 1e-11) << "T" << kNames[i][j];
                r_sum += got.R[i][j];
                t_sum += got.T[i][j];
                EXPECT_GE(got.R[i][j], 0.0);
                EXPECT_GE(got.T[i][j], 0.0);
            }
            // In a transparent medium distinct waves carry their fluxes
            // independently: the per-wave fractions add up to the total
            // outgoing fluxes. (In an absorbing anisotropic exit medium the
            // two transmitted waves also exchange flux through cross terms,
            // so there only each wave's own fraction is defined.)
            EXPECT_NEAR(r_sum, -sol.sz_reflected / sol.sz_incident, 1e-11);
            if (last.eps_o.imag() == 0.0 && last.eps_e.imag() == 0.0) {
                EXPECT_NEAR(t_sum, sol.sz_transmitted / sol.sz_incident, 1e-11);
                EXPECT_NEAR(r_sum + t_sum, 1.0, 1e-12);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Energy balance, passivity, reciprocity over seeded random stacks
// ---------------------------------------------------------------------------

struct RandomStacks {
    std::mt19937 gen;
    explicit RandomStacks(unsigned seed) : gen(seed) {}
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(gen); }
    Layer uniaxial(double lo, double hi, double thickness, double loss = 0.0) {
        const double eo = uniform(lo, hi), ee = uniform(lo, hi);
        return {cplx(eo, loss * uniform(0.0, 1.0)), cplx(ee, loss * uniform(0.0, 1.0)),
                uniform(0.0, kPi), uniform(-kPi, kPi), thickness};
    }
    // Incidence medium, 1-4 films, exit medium; uniaxial outer media with
    // eps_e > eps_o for the incidence medium (both its waves propagate).
    std::vector<Layer> stack(bool uniaxial_outer, double loss) {
        std::vector<Layer> s;
        if (uniaxial_outer) {
            const double eo = uniform(1.5, 3.0);
            s.push_back({eo, eo + uniform(0.05, 0.6), uniform(0.0, kPi), uniform(-kPi, kPi), 0.0});
        } else {
            s.push_back(iso(uniform(1.0, 3.0)));
        }
        const int films = static_cast<int>(uniform(1.0, 5.0));
        for (int k = 0; k < films; ++k) s.push_back(uniaxial(1.2, 4.0, uniform(0.01, 1.0), loss));
        if (uniaxial_outer) {
            s.push_back(uniaxial(1.0, 3.5, 0.0));
        } else {
            s.push_back(iso(uniform(1.0, 3.0)));
        }
        return s;
    }
};

std::string describe(const std::vector<Layer> &s) {
    std::string out;
    for (const Layer &l : s)
        out += "\n  eps_o " + std::to_string(l.eps_o.real()) + " eps_e " +
               std::to_string(l.eps_e.real()) + " theta " + std::to_string(l.theta) + " phi " +
               std::to_string(l.phi) + " d " + std::to_string(l.thickness);
    return out;
}

TEST(OpticsPhysical4x4, LosslessStacksConserveEnergy) {
    RandomStacks random(20240611u);
    double worst = 0.0;
    for (int k = 0; k < 400; ++k) {
        const bool uniaxial_outer = k % 2 == 1;
        const double alpha = random.uniform(-1.5, 1.5), psi = random.uniform(-kPi, kPi);
        const std::vector<Layer> s = random.stack(uniaxial_outer, 0.0);
        const Physical got = physical(s, alpha, psi);
        ASSERT_EQ(got.status, 0) << "stack " << k;
        for (int j = 0; j < 2; ++j) {
            const double sum = got.R[0][j] + got.R[1][j] + got.T[0][j] + got.T[1][j];
            worst = std::max(worst, std::abs(sum - 1.0));
            EXPECT_NEAR(sum, 1.0, 1e-12) << "stack " << k << ", incident slot " << j << ", alpha "
                                         << alpha << ", psi " << psi << describe(s);
            for (int i = 0; i < 2; ++i) {
                EXPECT_GE(got.R[i][j], 0.0);
                EXPECT_GE(got.T[i][j], 0.0);
            }
        }
    }
    RecordProperty("worst_energy_balance_error", std::to_string(worst));
}

TEST(OpticsPhysical4x4, AbsorbingStacksArePassiveAndMatchTheReference) {
    RandomStacks random(77u);
    for (int k = 0; k < 200; ++k) {
        const double alpha = random.uniform(-1.4, 1.4), psi = random.uniform(-kPi, kPi);
        std::vector<Layer> s = random.stack(false, 0.8);
        // An absorbing exit medium as well, every other stack; metals and
        // strong absorbers as the exit medium or as a thin film now and then.
        if (k % 2 == 0) s.back().eps_o = s.back().eps_e = cplx(random.uniform(4.0, 6.0), 0.5);
        const cplx strong[3] = {kGold, kAluminium, kSilicon300};
        if (k % 5 == 1) s.back().eps_o = s.back().eps_e = strong[k % 3];
        if (k % 7 == 3) s.insert(s.begin() + 1, iso(strong[(k / 7) % 3], 0.01));
        const Physical got = physical(s, alpha, psi);
        ASSERT_EQ(got.status, 0);
        for (int j = 0; j < 2; ++j) {
            const double sum = got.R[0][j] + got.R[1][j] + got.T[0][j] + got.T[1][j];
            EXPECT_LE(sum, 1.0 + 1e-12) << "stack " << k;
            for (int i = 0; i < 2; ++i) {
                EXPECT_GE(got.R[i][j], 0.0);
                EXPECT_GE(got.T[i][j], 0.0);
            }
        }
        if (k % 10 == 0 || k % 5 == 1) {
            const ref::IsotropicJones want =
                ref::isotropic_jones(reference_stack(s, psi), alpha, kK0);
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) {
                    EXPECT_NEAR(got.R[i][j], want.R[i][j], 1e-10) << "stack " << k;
                    EXPECT_NEAR(got.T[i][j], want.T[i][j], 1e-10) << "stack " << k;
                }
        }
    }
}

TEST(OpticsPhysical4x4, ReflectionIsReciprocal) {
    // Lorentz reciprocity with isotropic outer media: in this basis
    // r(-alpha) = D r(alpha)^T D, D = diag(1, -1): rpp and rss even,
    // rps(-alpha) = -rsp(alpha).
    RandomStacks random(5u);
    for (int k = 0; k < 60; ++k) {
        const double alpha = random.uniform(0.1, 1.3), psi = random.uniform(-kPi, kPi);
        const std::vector<Layer> s = random.stack(false, 0.3);
        const Physical plus = physical(s, alpha, psi), minus = physical(s, -alpha, psi);
        const double scale = 1e-12 * (1.0 + std::abs(plus.r[0][0]) + std::abs(plus.r[1][1]));
        expect_near(minus.r[0][0], plus.r[0][0], scale, "rpp");
        expect_near(minus.r[1][1], plus.r[1][1], scale, "rss");
        expect_near(minus.r[0][1], -plus.r[1][0], scale, "rps(-a) = -rsp(a)");
        expect_near(minus.r[1][0], -plus.r[0][1], scale, "rsp(-a) = -rps(a)");
    }
}

// ---------------------------------------------------------------------------
// The raw blocks behind the outputs are those of ainter_
// ---------------------------------------------------------------------------

// The extended-Jones transmission builds its interfaces from the
// closed-form inverse of the previous medium's mode matrix (V^-1 =
// D^-1 V^T J), the exported routines by LU inversion. Through the whole
// recursion, on the random stacks, both must give the
// scattering blocks to 1e-13 of their size, and the closed form must
// actually have served (the bits differ). Where modes nearly coincide
// (nearly isotropic films, propagation along the optic axis, an isotropic
// film) the closed form is not exact and the LU inversion takes over: the
// same agreement holds there.
struct InterfaceCase {
    std::string name;
    std::vector<Layer> stack;
    double alpha, psi;
};

double largest_block_difference(const std::vector<Layer> &s, double alpha, double psi,
                                bool &bits_differ) {
    namespace fb = calvera::four_by_four;
    const Arrays a(s);
    const calvera::LayerStack stack{a.n(),       a.d.data(),  a.th.data(),
                                    a.ph.data(), a.eo.data(), a.ee.data()};
    const fb::WaveConstants w = fb::wave_constants(kLambda);
    const double xi = std::sqrt(a.eo.front().re) * std::sin(alpha);
    fb::PointSolution by_lu, closed;
    fb::OwnedWorkspace lu_ws(a.n()), closed_ws(a.n());
    closed_ws.view().closed_form_interfaces = true;
    fb::prepare_constants(lu_ws.view(), stack, psi, 1.0, w.omega_eps0);
    fb::prepare_constants(closed_ws.view(), stack, psi, 1.0, w.omega_eps0);
    fb::point_solution(lu_ws.view(), stack, xi, w.k0, w.omega_mu0, by_lu,
                       fb::OuterFields::polarisations);
    fb::point_solution(closed_ws.view(), stack, xi, w.k0, w.omega_mu0, closed,
                       fb::OuterFields::polarisations);
    EXPECT_EQ(by_lu.ierr, 0);
    EXPECT_EQ(closed.ierr, 0);
    double size = 0.0, difference = 0.0;
    bits_differ = false;
    for (int e = 0; e < 8; ++e) {
        const Complex u = e < 4 ? by_lu.r[e] : by_lu.t[e - 4];
        const Complex v = e < 4 ? closed.r[e] : closed.t[e - 4];
        size = std::max(size, std::hypot(u.re, u.im));
        difference = std::max(difference, std::hypot(u.re - v.re, u.im - v.im));
        bits_differ = bits_differ || u.re != v.re || u.im != v.im;
    }
    return difference / size;
}

TEST(OpticsPhysical4x4, ClosedFormInterfacesAgreeWithTheLuInversion) {
    RandomStacks random(31337u);
    int differing = 0, stacks = 0;
    for (int k = 0; k < 120; ++k, ++stacks) {
        const double alpha = random.uniform(-1.4, 1.4), psi = random.uniform(-kPi, kPi);
        const std::vector<Layer> s = random.stack(k % 3 == 0, k % 2 == 0 ? 0.0 : 0.5);
        bool differ = false;
        EXPECT_LE(largest_block_difference(s, alpha, psi, differ), 1e-13) << describe(s);
        differing += differ ? 1 : 0;
    }
    EXPECT_GT(differing, stacks / 2);

    const Layer glass = iso(2.25), air = iso(1.0);
    const std::vector<InterfaceCase> degenerate = {
        {"film eps_e = eps_o (1 + 1e-11)",
         {glass, {cplx(2.4, 1e-3), cplx(2.4 * (1.0 + 1e-11), 1e-3), 0.7, 0.3, 0.4}, air},
         0.5,
         0.2},
        {"film eps_e = eps_o (1 + 1e-7)",
         {glass, {cplx(2.4, 0.0), cplx(2.4 * (1.0 + 1e-7), 0.0), 1.1, -0.4, 0.3}, air},
         0.3,
         1.0},
        {"axis along the normal, normal incidence (o and e waves one)",
         {air, {cplx(2.3, 1e-3), cplx(2.9, 2e-3), 0.0, 0.0, 0.5}, glass},
         0.0,
         0.0},
        {"axis along the normal, near-normal incidence",
         {air, {cplx(2.3, 0.0), cplx(2.9, 0.0), 0.0, 0.0, 0.5}, glass},
         1e-9,
         0.4},
        {"isotropic film between uniaxial media",
         {{cplx(2.2, 0.0), cplx(2.6, 0.0), 0.5, 0.1, 0.0},
          iso(cplx(3.1, 0.2), 0.2),
          {cplx(1.9, 0.0), cplx(2.4, 0.0), 1.2, -0.6, 0.0}},
         0.4,
         0.7}};
    for (const InterfaceCase &c : degenerate) {
        bool differ = false;
        EXPECT_LE(largest_block_difference(c.stack, c.alpha, c.psi, differ), 1e-13) << c.name;
    }
}

// Where the closed form gives way to the LU inversion, medium by medium:
// films nearly isotropic (eps_e - eps_o from 1e-16 to 1e-6 of eps_o, where
// the ordinary and extraordinary waves nearly coincide), the axis along the
// normal (the two waves one at normal incidence, close near it), and films
// in which a pair of waves nearly grazes (q near zero: the forward and the
// backward wave cross). Every row: the closed-form road's raw blocks
// against the LU inversion's, and the physical outputs against the
// reference solver. The reference takes a pair of eigenvalues closer than
// 1e-8 of its matrix's scale as one (its mean), which costs it digits in
// proportion to the split; where the split is that small the reference
// values are those its accurate neighbours give: for a film of anisotropy
// a, the isotropic film plus a / a1 times the change up to a1 = 1e-6 (the
// outputs are smooth in a; the neglected second order is below
// a a1 ~ 1e-14); for the axis along the normal, whose outputs are even in
// the angle, normal incidence plus (alpha / alpha1)^2 times the change up
// to alpha1 = 1e-3.

// Largest difference of the outputs from those of the reference, over the
// largest reference amplitude.
double reference_error(const Physical &got, const ref::IsotropicJones &want) {
    double size = 0.0, error = 0.0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            size = std::max({size, std::abs(want.r[i][j]), std::abs(want.t[i][j])});
            error = std::max(
                {error, std::abs(got.r[i][j] - want.r[i][j]), std::abs(got.t[i][j] - want.t[i][j]),
                 std::abs(got.R[i][j] - want.R[i][j]), std::abs(got.T[i][j] - want.T[i][j])});
        }
    return error / size;
}

// a + w (b - a), entry by entry.
ref::IsotropicJones blend(const ref::IsotropicJones &a, const ref::IsotropicJones &b, double w) {
    ref::IsotropicJones c = a;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            c.r[i][j] += w * (b.r[i][j] - a.r[i][j]);
            c.t[i][j] += w * (b.t[i][j] - a.t[i][j]);
            c.R[i][j] += w * (b.R[i][j] - a.R[i][j]);
            c.T[i][j] += w * (b.T[i][j] - a.T[i][j]);
        }
    return c;
}

TEST(OpticsPhysical4x4, FallbackRegionMatchesTheReferenceAndTheLuInversion) {
    const Layer glass = iso(2.25), air = iso(1.0);
    const auto check = [](const InterfaceCase &c, const ref::IsotropicJones &want) {
        SCOPED_TRACE(c.name);
        bool differ = false;
        EXPECT_LE(largest_block_difference(c.stack, c.alpha, c.psi, differ), 1e-13);
        const Physical got = physical(c.stack, c.alpha, c.psi);
        ASSERT_EQ(got.status, 0);
        EXPECT_LE(reference_error(got, want), 1e-13);
    };
    const auto reference = [](const InterfaceCase &c) {
        return ref::isotropic_jones(reference_stack(c.stack, c.psi), c.alpha, kK0);
    };

    // Nearly isotropic films: anisotropy a on eps_e = eps_o (1 + a).
    const auto absorbing = [&](double a) {
        return InterfaceCase{
            "absorbing tilted film, anisotropy " + std::to_string(a),
            {glass, {cplx(2.4, 1e-3), cplx(2.4 * (1.0 + a), 1e-3), 0.7, 0.3, 0.4}, air},
            0.5,
            0.2};
    };
    const auto lossless = [&](double a) {
        return InterfaceCase{"lossless film under a second one, anisotropy " + std::to_string(a),
                             {air,
                              {cplx(2.1, 0.0), cplx(2.1 * (1.0 + a), 0.0), 1.1, -0.4, 0.3},
                              {2.3, 2.8, 0.4, 0.9, 0.2},
                              glass},
                             0.3,
                             1.0};
    };
    for (const auto &film : {std::function<InterfaceCase(double)>(absorbing),
                             std::function<InterfaceCase(double)>(lossless)}) {
        const ref::IsotropicJones isotropic = reference(film(0.0));
        const ref::IsotropicJones at_1e6 = reference(film(1e-6));
        for (const double a : {1e-16, 1e-14, 1e-12, 1e-10, 1e-8, 1e-6})
            check(film(a), blend(isotropic, at_1e6, a / 1e-6));
    }

    // The axis along the normal.
    const auto along_normal = [&](double alpha) {
        return InterfaceCase{"axis along the normal, alpha " + std::to_string(alpha),
                             {air, {cplx(2.3, 1e-3), cplx(2.9, 2e-3), 0.0, 0.0, 0.5}, glass},
                             alpha,
                             0.4};
    };
    const ref::IsotropicJones normal = reference(along_normal(0.0));
    const ref::IsotropicJones at_1e3 = reference(along_normal(1e-3));
    for (const double alpha : {1e-9, 1e-5})
        check(along_normal(alpha), blend(normal, at_1e3, (alpha / 1e-3) * (alpha / 1e-3)));
    check(along_normal(0.0), normal);
    check(along_normal(0.3), reference(along_normal(0.3)));

    // From glass at 0.9 rad (beyond the glass-air critical angle: the
    // lossless stack reflects everything), xi^2 = 2.25 sin^2(0.9): a film
    // with eps_o just above it has an ordinary pair near grazing. Close to
    // it the problem itself loses digits: the forward and backward vectors
    // of the pair nearly coincide, so the mode matrix has a condition of
    // order 1 / |q|, 1 / sqrt(margin), and the two roads (which also round
    // their square roots and lengths differently) agree to some ten units
    // of rounding times that; at a margin of 1e-12 both balance energy to
    // some 1e-11 only. So the rows are held to the LU road within
    // 1e-15 / sqrt(margin), the rows from 1e-8 to the energy balance, the
    // farthest also to the reference.
    const double xi2 = 2.25 * std::sin(0.9) * std::sin(0.9);
    for (const double margin : {1e-12, 1e-8, 1e-4}) {
        const InterfaceCase c{
            "ordinary waves near grazing, eps_o = xi^2 (1 + " + std::to_string(margin) + ")",
            {glass, {cplx(xi2 * (1.0 + margin), 0.0), 2.0, 0.6, 0.3, 0.25}, air},
            0.9,
            0.1};
        SCOPED_TRACE(c.name);
        bool differ = false;
        EXPECT_LE(largest_block_difference(c.stack, c.alpha, c.psi, differ),
                  1e-15 / std::sqrt(margin));
        const Physical got = physical(c.stack, c.alpha, c.psi);
        ASSERT_EQ(got.status, 0);
        if (margin >= 1e-8) {
            for (int j = 0; j < 2; ++j) EXPECT_NEAR(got.R[0][j] + got.R[1][j], 1.0, 1e-12);
        }
        if (margin >= 1e-4) {
            EXPECT_LE(reference_error(got, reference(c)), 1e-13);
        }
    }
}

TEST(OpticsPhysical4x4, RawBlocksAreThoseBehindTheExportedAmplitudes) {
    // ainter_'s amplitudes are the raw blocks z times sqrt(f) with the
    // outer media's obliquity and refraction factors f, after the cut of
    // |z|^2 <= 1.0000000168623835e-16: rebuilt here from the point
    // solution, they must come out bit for bit.
    RandomStacks random(99u);
    namespace fb = calvera::four_by_four;
    fb::OwnedWorkspace owned(16);
    for (int k = 0; k < 40; ++k) {
        const double alpha = random.uniform(-1.2, 1.2), psi = random.uniform(-kPi, kPi);
        const std::vector<Layer> s = random.stack(k % 2 == 1, 0.2);
        const Arrays a(s);
        const int32_t n = a.n(), one = 1;
        std::array<double, 8> power{};
        std::array<Complex, 8> amp{};
        ainter_(&n, &one, a.eo.data(), a.ee.data(), a.ph.data(), a.th.data(), a.d.data(), &kLambda,
                power.data(), amp.data(), &alpha, &psi);

        const calvera::LayerStack stack{n,           a.d.data(),  a.th.data(),
                                        a.ph.data(), a.eo.data(), a.ee.data()};
        const fb::WaveConstants w = fb::wave_constants(kLambda);
        fb::prepare_constants(owned.view(), stack, psi, 1.0, w.omega_eps0);
        const double n_in = std::sqrt(a.eo.front().re), n_out = std::sqrt(a.eo.back().re);
        const double sin_a = std::sin(alpha);
        fb::PointSolution p;
        fb::point_solution(owned.view(), stack, n_in * sin_a, w.k0, w.omega_mu0, p);
        ASSERT_EQ(p.ierr, 0);

        const double c = std::cos(alpha);
        double f[8];
        f[0] = 1.0;
        f[2] = 1.0 / (c * c);
        f[1] = 1.0 / f[2];
        f[3] = 1.0;
        const double rs = (n_in / n_out) * sin_a, cos2 = 1.0 - rs * rs;
        if (cos2 < 0.0) {
            f[4] = f[5] = f[6] = f[7] = 0.0;  // beyond the exit medium's critical angle
        } else {
            const double cb = std::sqrt(cos2);
            f[7] = (n_out / n_in) * cb / c;
            f[4] = f[7] * (c * c) / (cb * cb);
            f[5] = f[7] * (c * c);
            f[6] = f[7] / (cb * cb);
        }
        for (int e = 0; e < 8; ++e) {
            Complex z = e < 4 ? p.r[e] : p.t[e - 4];
            if (z.re * z.re + z.im * z.im <= 1.0000000168623835e-16) z = Complex{0.0, 0.0};
            const double root = std::sqrt(f[e]);
            EXPECT_EQ(z.re * root, amp[e].re) << "stack " << k << " entry " << e;
            EXPECT_EQ(z.im * root, amp[e].im) << "stack " << k << " entry " << e;
        }
    }
}

}  // namespace
