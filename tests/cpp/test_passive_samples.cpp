// Both solvers on passive samples a user meets every day, against
// references computed here: Fresnel coefficients of metal and semiconductor
// half-spaces (where the extraordinary root of a product of permittivities
// lands on the growing branch unless the forward one is chosen), metal films
// in the two-by-two solver, energy balance and agreement with the
// independent reference solver over seeded random passive stacks (metals,
// strong absorbers, hyperbolic and absorbing uniaxial films), the exact
// zeros that symmetry gives the cross terms when the optic axis lies along s,
// p or the normal, continuity across the azimuths 0 and pi, isotropic films
// with any axis, and opaque films of any thickness.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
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
using ref::Tensor;

using calvera_test::kPi;
const double kLambda = 0.6328;  // micrometres
const double kK0 = 2.0 * kPi / kLambda;

// Silver near 633 nm from Johnson & Christy, Phys. Rev. B 6, 4370 (1972)
// (Ag n = 0.056 + 4.28i); kGold, kAluminium and kSilicon300 come from
// library_stack.h.
const cplx kSilver(-18.3, 0.48);

double deg(double d) { return d * kPi / 180.0; }

using calvera_test::iso;
using calvera_test::kAluminium;
using calvera_test::kGold;
using calvera_test::kSilicon300;
using calvera_test::reference_stack;
using calvera_test::tensor_of;
using LibLayer = calvera_test::LibraryLayer;
using Arrays = calvera_test::LibraryArrays;

using calvera_test::FourByFour;

// One point through cinter_ (the static path) and calvera_4x4_sweep (the
// threaded one): both must agree bit for bit.
FourByFour run_4x4(const std::vector<LibLayer> &layers, double alpha, double psi) {
    Arrays a(layers);
    const int32_t n = static_cast<int32_t>(layers.size()), points = 1, threads = 1;
    FourByFour out{};
    out.status = -1;
    std::array<Complex, 8> amp{};
    calvera_4x4_sweep(&n, &points, a.eo.data(), a.ee.data(), a.ph.data(), a.th.data(), a.d.data(),
                      &kLambda, out.power.data(), amp.data(), &alpha, &psi, &out.status, &threads);
    for (std::size_t k = 0; k < 8; ++k) out.amplitude[k] = cplx(amp[k].re, amp[k].im);
    if (n <= 4096) {
        std::array<double, 8> p2{};
        std::array<Complex, 8> a2{};
        const int32_t one = 1;
        cinter_(&n, &one, a.eo.data(), a.ee.data(), a.ph.data(), a.th.data(), a.d.data(), &kLambda,
                p2.data(), a2.data(), &alpha, &psi);
        for (std::size_t k = 0; k < 8; ++k) {
            EXPECT_EQ(std::memcmp(&p2[k], &out.power[k], sizeof(double)), 0) << "entry " << k;
            EXPECT_EQ(std::memcmp(&a2[k], &amp[k], sizeof(Complex)), 0) << "entry " << k;
        }
    }
    return out;
}

struct TwoByTwo {
    cplx jpp, jsp, jps, jss;
};

TwoByTwo run_2x2(const std::vector<LibLayer> &layers, double alpha, double psi) {
    Arrays a(layers);
    const int32_t n = static_cast<int32_t>(layers.size()), points = 1;
    double m2[4];
    Complex j[4];
    lien_2x2_optics(&m2[0], &m2[1], &m2[2], &m2[3], &j[0], &j[1], &j[2], &j[3], &points, &alpha,
                    &psi, &kLambda, &n, a.d.data(), a.th.data(), a.ph.data(), a.eo.data(),
                    a.ee.data());
    auto z = [](Complex c) { return cplx(c.re, c.im); };
    return {z(j[0]), z(j[1]), z(j[2]), z(j[3])};
}

// The two-by-two Jones matrix of incidence medium layers[0] and films
// layers[1..] (the last one met first) from the reference's forward transfer.
TwoByTwo reference_2x2(const std::vector<LibLayer> &layers, double alpha, double psi) {
    const double xi = std::sqrt(layers[0].eps_o.real()) * std::sin(alpha), c = std::cos(alpha);
    Mat22 m = {{{1.0, 0.0}, {0.0, 1.0}}};
    for (std::size_t k = 0; k < layers.size(); ++k) {
        const Mat22 t =
            ref::forward_transfer(tensor_of(layers[k], psi), xi, kK0 * layers[k].thickness);
        Mat22 p{};
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t j = 0; j < 2; ++j) p[i][j] = m[i][0] * t[0][j] + m[i][1] * t[1][j];
        m = p;
    }
    return {m[0][0], -m[1][0] * c, -m[0][1] / c, m[1][1]};
}

using calvera_test::convert_4x4;
using calvera_test::Converted;

void expect_near(cplx got, cplx want, double tol, const std::string &what) {
    EXPECT_LE(std::abs(got - want), tol) << what << ": got " << got << ", want " << want;
}

bool all_finite(const FourByFour &f) {
    for (std::size_t k = 0; k < 8; ++k)
        if (!std::isfinite(f.power[k]) || !std::isfinite(f.amplitude[k].real()) ||
            !std::isfinite(f.amplitude[k].imag()))
            return false;
    return true;
}

// Small seeded generator (the cases must not change from run to run).
struct Random {
    uint64_t state;
    double uniform(double lo, double hi) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return lo + (hi - lo) * static_cast<double>(state >> 11) * 0x1.0p-53;
    }
    int below(int n) { return std::min(n - 1, static_cast<int>(uniform(0.0, n))); }
};

// ---------------------------------------------------------------------------
// Half-spaces
// ---------------------------------------------------------------------------

struct HalfSpace {
    const char *name;
    cplx eps_in, eps_out;
};

TEST(PassiveHalfSpaces, FourByFourReflectionIsFresnelForMetalsAndAbsorbers) {
    const HalfSpace cases[] = {
        {"air | gold", 1.0, kGold},
        {"air | silver", 1.0, kSilver},
        {"air | aluminium", 1.0, kAluminium},
        {"air | silicon at 300 nm", 1.0, kSilicon300},
        {"glass | gold", 2.25, kGold},
        {"glass | aluminium", 2.25, kAluminium},
        {"air | lossless metal", 1.0, cplx(-4.0, 0.0)},
        {"air | strong absorber", 1.0, cplx(2.0, 9.0)},
    };
    for (const HalfSpace &c : cases)
        for (double a : {0.0, 20.0, 45.0, 70.0, 85.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(a) + " deg");
            const double alpha = deg(a);
            const FourByFour lib = run_4x4({iso(c.eps_in), iso(c.eps_out)}, alpha, 0.0);
            ASSERT_EQ(lib.status, 0);
            const double xi = std::sqrt(c.eps_in.real()) * std::sin(alpha);
            const auto f = ref::closed_form::fresnel(c.eps_in, c.eps_out, xi);
            // r_pp = -A[0], r_ss = A[3] (the library's reflected p is k x s);
            // the diagonal power entries are |r|^2 exactly.
            expect_near(-lib.amplitude[0], f.rp, 1e-12, "r_pp");
            expect_near(lib.amplitude[3], f.rs, 1e-12, "r_ss");
            EXPECT_NEAR(lib.power[0], std::norm(f.rp), 1e-12);
            EXPECT_NEAR(lib.power[3], std::norm(f.rs), 1e-12);
            EXPECT_EQ(lib.amplitude[1], cplx(0.0, 0.0));
            EXPECT_EQ(lib.amplitude[2], cplx(0.0, 0.0));
            if (a == 0.0) {
                EXPECT_NEAR(lib.power[0], lib.power[3], 1e-14);
            }
        }
}

// An absorbing uniaxial or hyperbolic exit half-space: the reflection Jones
// matrix of the isotropic incidence medium against the reference solver,
// from the reflected field of each incident polarisation.
Mat22 reference_reflection(const std::vector<LibLayer> &layers, double alpha, double psi) {
    const ref::Stack s = reference_stack(layers, psi);
    const cplx e1 = layers.front().eps_o;
    const double xi = std::sqrt(e1.real()) * std::sin(alpha);
    const cplx q = ref::closed_form::forward_q(e1, xi);
    const ref::StackSolver solver(s, xi, kK0);
    const ref::Vec3 p_in = ref::p_vector(e1, xi, q, false), s_in = ref::s_vector();
    const ref::Vec3 p_out = ref::p_vector(e1, xi, q, true);
    Mat22 r{};
    const ref::Vec3 incident[2] = {p_in, s_in};
    for (std::size_t j = 0; j < 2; ++j) {
        const ref::Solution sol = solver.solve_field(incident[j]);
        const ref::Vec3 &E = sol.reflected_wave.E;
        cplx along_p = 0.0, along_s = 0.0;
        for (std::size_t k = 0; k < 3; ++k) {
            along_p += E[k] * p_out[k];
            along_s += E[k] * s_in[k];
        }
        r[0][j] = along_p;
        r[1][j] = along_s;
    }
    return r;
}

TEST(PassiveHalfSpaces, FourByFourReflectionFromAbsorbingUniaxialHalfSpaces) {
    struct Case {
        const char *name;
        LibLayer medium;
    };
    const Case cases[] = {
        {"hyperbolic, axis along the normal", {cplx(-6.0, 0.4), cplx(3.0, 0.1), 0.0, 0.0, 0.0}},
        {"hyperbolic, axis in the plane of incidence",
         {cplx(2.5, 0.05), cplx(-8.0, 1.0), 0.8, kPi / 2, 0.0}},
        {"metallic uniaxial, axis along s", {kGold, cplx(-3.0, 2.5), kPi / 2, 0.0, 0.0}},
        {"strongly absorbing uniaxial, tilted axis",
         {cplx(4.8, 0.1), cplx(4.8, 5.0), 0.9, 0.6, 0.0}},
    };
    for (const Case &c : cases)
        for (double a : {0.0, 35.0, 70.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(a) + " deg");
            const double alpha = deg(a);
            const std::vector<LibLayer> layers = {iso(1.0), c.medium};
            const FourByFour lib = run_4x4(layers, alpha, 0.0);
            ASSERT_EQ(lib.status, 0);
            const Mat22 want = reference_reflection(layers, alpha, 0.0);
            const Converted got = convert_4x4(lib, 1.0, 1.0, alpha);  // r needs n1 only
            for (std::size_t i = 0; i < 2; ++i)
                for (std::size_t j = 0; j < 2; ++j)
                    expect_near(got.r[i][j], want[i][j], 1e-10,
                                "r" + std::to_string(i) + std::to_string(j));
            for (std::size_t k = 0; k < 4; ++k) EXPECT_LE(lib.power[k], 1.0 + 1e-12);
        }
}

// ---------------------------------------------------------------------------
// Two-by-two films
// ---------------------------------------------------------------------------

TEST(PassiveFilms, TwoByTwoMetalFilmAttenuatesAsItsIndexSays) {
    const cplx metals[] = {kGold, kSilver, kAluminium, kSilicon300, cplx(-4.0, 0.0)};
    for (const cplx eps : metals) {
        SCOPED_TRACE(eps);
        const double d = 0.03;  // 30 nm
        const TwoByTwo lib = run_2x2({iso(1.0), iso(eps, d)}, 0.0, 0.0);
        // Normal incidence: both polarisations gather exp(i k0 n d), n with
        // Im n > 0, so |j| = exp(-k0 Im(n) d) < 1.
        const cplx phase = std::exp(cplx(0.0, 1.0) * kK0 * d * std::sqrt(eps));
        expect_near(lib.jpp, phase, 1e-12, "jpp");
        expect_near(lib.jss, phase, 1e-12, "jss");
        EXPECT_EQ(lib.jsp, cplx(0.0, 0.0));
        EXPECT_EQ(lib.jps, cplx(0.0, 0.0));
        // Oblique, from glass: against the reference's forward transfer.
        for (double a : {20.0, 50.0}) {
            const std::vector<LibLayer> layers = {iso(2.25), iso(eps, d)};
            const TwoByTwo got = run_2x2(layers, deg(a), 0.0);
            const TwoByTwo want = reference_2x2(layers, deg(a), 0.0);
            expect_near(got.jpp, want.jpp, 1e-10, "oblique jpp");
            expect_near(got.jss, want.jss, 1e-10, "oblique jss");
            EXPECT_LT(std::abs(got.jpp), 1.0);
        }
    }
}

TEST(PassiveFilms, TwoByTwoAbsorbingUniaxialFilmsMatchTheReference) {
    // Metals, hyperbolic and strongly absorbing uniaxial films with axes
    // anywhere, on the x-z plane (phi 0 or pi) included.
    const LibLayer films[] = {
        {kGold, cplx(-3.0, 2.5), 0.7, 0.4, 0.05},
        {cplx(2.5, 0.05), cplx(-8.0, 1.0), 0.8, 0.0, 0.04},
        {cplx(-6.0, 0.4), cplx(3.0, 0.1), 1.1, kPi, 0.06},
        {cplx(4.8, 0.1), cplx(4.8, 5.0), kPi / 2, 0.0, 0.33},
        {2.25, cplx(2.6, 0.3), 0.7, 0.0, 2.0 * kLambda / 1.5},
        {2.25, cplx(2.6, 0.3), 0.7, kPi, 0.5},
        {cplx(2.0, 1.0), cplx(7.4, 42.0), 0.3, -2.0, 0.1},
    };
    for (const LibLayer &f : films)
        for (double a : {0.0, 20.0, 45.0})
            for (double psi : {0.0, 0.3}) {
                SCOPED_TRACE("film eps_o " + std::to_string(f.eps_o.real()) + " theta " +
                             std::to_string(f.theta) + " phi " + std::to_string(f.phi) + " alpha " +
                             std::to_string(a) + " psi " + std::to_string(psi));
                const std::vector<LibLayer> layers = {iso(1.0), f};
                const TwoByTwo got = run_2x2(layers, deg(a), psi);
                const TwoByTwo want = reference_2x2(layers, deg(a), psi);
                expect_near(got.jpp, want.jpp, 1e-9, "jpp");
                expect_near(got.jsp, want.jsp, 1e-9, "jsp");
                expect_near(got.jps, want.jps, 1e-9, "jps");
                expect_near(got.jss, want.jss, 1e-9, "jss");
            }
}

TEST(PassiveFilms, TwoByTwoIsotropicFilmWithAnyAxisIsItsPhase) {
    const cplx media[] = {1.0, 2.25, cplx(2.0, 1.0), kGold};
    const double axes[][2] = {{0.3, 0.5}, {1.2, -2.0}, {kPi / 2, 1.0}, {0.0, 0.0}, {0.9, 0.0}};
    for (const cplx eps : media)
        for (const auto &axis : axes)
            for (double a : {0.0, 30.0}) {
                SCOPED_TRACE("eps " + std::to_string(eps.real()) + " theta " +
                             std::to_string(axis[0]) + " phi " + std::to_string(axis[1]));
                const double d = 0.4, alpha = deg(a);
                const TwoByTwo got =
                    run_2x2({iso(2.25), {eps, eps, axis[0], axis[1], d}}, alpha, 0.0);
                const double xi = 1.5 * std::sin(alpha);
                const cplx q = ref::closed_form::forward_q(eps, xi);
                const cplx phase = std::exp(cplx(0.0, 1.0) * kK0 * d * q);
                expect_near(got.jpp, phase, 1e-12, "jpp");
                expect_near(got.jss, phase, 1e-12, "jss");
                EXPECT_EQ(got.jsp, cplx(0.0, 0.0));
                EXPECT_EQ(got.jps, cplx(0.0, 0.0));
            }
}

// ---------------------------------------------------------------------------
// Random passive stacks
// ---------------------------------------------------------------------------

cplx draw_passive(Random &r) {
    switch (r.below(6)) {
        case 0:
            return cplx(r.uniform(-60.0, -1.0), r.uniform(0.05, 25.0));  // metal
        case 1:
            return cplx(r.uniform(1.0, 15.0), r.uniform(2.0, 45.0));  // strong absorber
        case 2:
            return cplx(r.uniform(1.0, 5.0), r.uniform(0.0, 0.3));  // dielectric
        case 3:
            return cplx(r.uniform(-10.0, -1.0), r.uniform(0.0, 2.0));  // lossy negative
        case 4:
            return cplx(r.uniform(1.0, 5.0), r.uniform(0.5, 10.0));  // absorbing
        default:
            return cplx(r.uniform(1.0, 4.0), 0.0);  // lossless
    }
}

double draw_angle(Random &r, const double *special, int n_special) {
    if (r.below(3) == 0) return special[r.below(n_special)];
    return r.uniform(-kPi, kPi);
}

LibLayer draw_film(Random &r) {
    static const double tilts[] = {0.0, kPi / 2, kPi};
    static const double azimuths[] = {0.0, kPi, kPi / 2, -kPi / 2};
    LibLayer l;
    l.eps_o = draw_passive(r);
    const int kind = r.below(4);
    l.eps_e = kind == 0   ? l.eps_o
              : kind == 1 ? l.eps_o + cplx(r.uniform(-0.5, 1.0), r.uniform(0.0, 6.0))
                          : draw_passive(r);
    l.theta = draw_angle(r, tilts, 3);
    l.phi = draw_angle(r, azimuths, 4);
    const int dk = r.below(10);
    l.thickness = dk == 0 ? r.uniform(20.0, 2000.0) : r.uniform(0.0, 1.0);
    return l;
}

TEST(PassiveStacks, RandomStacksConserveEnergyAndMatchTheReference) {
    Random r{0x5eed0f9a55170001ULL};
    int compared = 0;
    for (int k = 0; k < 3000; ++k) {
        const double n1 = r.below(2) == 0 ? 1.0 : r.uniform(1.0, 1.8);
        const double n2 = r.uniform(1.0, 1.8);
        std::vector<LibLayer> layers = {iso(n1 * n1)};
        const int films = 1 + r.below(4);
        for (int j = 0; j < films; ++j) layers.push_back(draw_film(r));
        layers.push_back(iso(n2 * n2));
        const double alpha = r.below(5) == 0 ? 0.0 : r.uniform(0.0, 1.45);
        const double psi = r.below(2) == 0 ? 0.0 : r.uniform(-kPi, kPi);
        std::string description = "random stack " + std::to_string(k) + ":";
        for (const LibLayer &l : layers)
            description += " [" + std::to_string(l.eps_o.real()) + "," +
                           std::to_string(l.eps_o.imag()) + "i / " +
                           std::to_string(l.eps_e.real()) + "," + std::to_string(l.eps_e.imag()) +
                           "i th " + std::to_string(l.theta) + " ph " + std::to_string(l.phi) +
                           " d " + std::to_string(l.thickness) + "]";
        description += " alpha " + std::to_string(alpha) + " psi " + std::to_string(psi);
        SCOPED_TRACE(description);
        const FourByFour lib = run_4x4(layers, alpha, psi);
        ASSERT_EQ(lib.status, 0);
        ASSERT_TRUE(all_finite(lib));
        const Converted got = convert_4x4(lib, n1, n2, alpha);
        // The normal components carry a rounding of a few 1e-16 relative,
        // in the imaginary part too: across a thick, nearly transparent
        // film that is a gain or loss of 2 k0 d |Im q|, of order 1e-12 for
        // a thousand wavelengths.
        double phase = 0.0;
        for (const LibLayer &l : layers) phase += kK0 * l.thickness * std::sqrt(std::abs(l.eps_o));
        const double excess = 1e-12 + 4e-16 * phase;
        for (std::size_t j = 0; j < 2; ++j) {
            double total = 0.0;
            for (std::size_t i = 0; i < 2; ++i) {
                EXPECT_GE(got.R[i][j], 0.0);
                EXPECT_GE(got.T[i][j], 0.0);
                EXPECT_LE(got.R[i][j], 1.0 + excess);
                EXPECT_LE(got.T[i][j], 1.0 + excess);
                total += got.R[i][j] + got.T[i][j];
            }
            EXPECT_LE(total, 1.0 + excess) << "incident " << (j == 0 ? "p" : "s");
        }
        ref::IsotropicJones want;
        try {
            want = ref::isotropic_jones(reference_stack(layers, psi), alpha, kK0);
        } catch (const std::runtime_error &) {
            continue;  // a lossless film exactly at a critical angle
        }
        ++compared;
        // The library sets block elements of modulus up to 1e-8 to zero; a
        // raw element z becomes the output sqrt(f) z, with f the factor of
        // the outer media, and the conversion multiplies by the shares.
        const double c1 = std::cos(alpha), sin2 = n1 * std::sin(alpha) / n2;
        const bool total_reflection = sin2 >= 1.0;
        const double c2 = total_reflection ? 1.0 : std::sqrt(1.0 - sin2 * sin2), rho = n2 / n1;
        const double f_r[4] = {1.0, c1 * c1, 1.0 / (c1 * c1), 1.0};
        const double f_t[4] = {rho * c1 / c2, rho * c2 * c1, rho / (c1 * c2), rho * c2 / c1};
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t i = k % 2, j = k / 2;
            const double a1 =
                calvera_test::mode_share_p(n1, c1) / calvera_test::mode_share_s(n1, c1);
            const double ratio = i == j ? 1.0 : (i == 0 ? a1 : 1.0 / a1);
            const double cut_r =
                lib.amplitude[k] == cplx(0.0, 0.0) ? 1.01e-8 * std::sqrt(f_r[k]) * ratio : 0.0;
            // 1e-7: a film some tens of decay lengths thick (factors up to
            // 2^26 in the interface matrix, beside waves of modulus 1)
            // costs the recursion up to about 1e-8 of accuracy.
            expect_near(got.r[i][j], want.r[i][j], 1e-7 + cut_r, "r" + std::to_string(k));
            EXPECT_NEAR(got.R[i][j], want.R[i][j], 2e-7) << "R" << k;
            // Beyond the exit medium's critical angle the transmitted wave is
            // evanescent: no power, and the library's transmission entries 0.
            if (total_reflection) continue;
            const double cut_t =
                lib.amplitude[4 + k] == cplx(0.0, 0.0) ? 1.01e-8 * std::sqrt(f_t[k]) * 2.0 : 0.0;
            expect_near(got.t[i][j], want.t[i][j], 1e-7 + cut_t, "t" + std::to_string(k));
            EXPECT_NEAR(got.T[i][j], want.T[i][j], 2e-7) << "T" << k;
        }
    }
    EXPECT_GT(compared, 2950);
}

// ---------------------------------------------------------------------------
// Symmetry and continuity
// ---------------------------------------------------------------------------

TEST(PassiveStacks, AxisAlongSOrPOrTheNormalLeavesNoCrossTerms) {
    // With the axis along s (theta = pi/2, phi + psi = 0 or pi), along the
    // in-plane tangential direction (phi + psi = +-pi/2) or along the
    // normal, every film is its own mirror image in the plane of incidence:
    // p and s do not mix.
    const cplx eps_e[] = {cplx(4.8, 5.0), cplx(4.8, 0.5), cplx(4.8, 12.0), cplx(-9.0, 3.0), kGold};
    const double axes[][2] = {
        {kPi / 2, 0.0}, {kPi / 2, kPi}, {kPi / 2, kPi / 2}, {kPi / 2, -kPi / 2}, {0.0, 0.7}};
    for (const cplx ee : eps_e)
        for (const auto &axis : axes)
            for (double alpha : {0.0, 0.3, 0.9}) {
                SCOPED_TRACE("eps_e " + std::to_string(ee.real()) + "+" +
                             std::to_string(ee.imag()) + "i, phi " + std::to_string(axis[1]) +
                             ", alpha " + std::to_string(alpha));
                const LibLayer film{cplx(4.8, 0.1), ee, axis[0], axis[1], 0.33};
                const FourByFour lib = run_4x4({iso(2.25), film, iso(1.0)}, alpha, 0.0);
                ASSERT_EQ(lib.status, 0);
                for (std::size_t k : {1, 2, 5, 6}) {
                    EXPECT_EQ(lib.amplitude[k], cplx(0.0, 0.0)) << "entry " << k;
                    EXPECT_EQ(lib.power[k], 0.0) << "entry " << k;
                }
                for (std::size_t k = 0; k < 8; ++k) EXPECT_LE(lib.power[k], 1.0) << k;
                const TwoByTwo two = run_2x2({iso(2.25), film}, alpha, 0.0);
                EXPECT_LE(std::abs(two.jsp), 1e-15);
                EXPECT_LE(std::abs(two.jps), 1e-15);
            }
}

TEST(PassiveStacks, BothSolversAreContinuousAcrossAzimuthsZeroAndPi) {
    // Film theta 0.7, eps_o 2.25, eps_e 2.6 + 0.3i, two wavelengths thick:
    // every output changes by O(phi) across phi = 0 and phi = pi, through the
    // azimuths where |sin phi| passes 1e-6 as well.
    const double offsets[] = {-2e-6, -1e-6, -1e-9, -0.0, 0.0, 1e-9, 9.99e-7, 1e-6, 2e-6};
    for (double base : {0.0, kPi})
        for (double a : {0.0, 20.0, 50.0}) {
            SCOPED_TRACE("phi near " + std::to_string(base) + ", alpha " + std::to_string(a));
            const double alpha = deg(a);
            const auto film = [&](double phi) {
                return LibLayer{2.25, cplx(2.6, 0.3), 0.7, phi, 2.0 * kLambda / 1.5};
            };
            const TwoByTwo two0 = run_2x2({iso(1.0), film(base)}, alpha, 0.0);
            const FourByFour four0 = run_4x4({iso(1.0), film(base), iso(1.0)}, alpha, 0.0);
            const TwoByTwo ref0 = reference_2x2({iso(1.0), film(base)}, alpha, 0.0);
            expect_near(two0.jpp, ref0.jpp, 1e-10, "jpp against the reference");
            expect_near(two0.jsp, ref0.jsp, 1e-10, "jsp against the reference");
            expect_near(two0.jps, ref0.jps, 1e-10, "jps against the reference");
            expect_near(two0.jss, ref0.jss, 1e-10, "jss against the reference");
            for (double off : offsets) {
                const TwoByTwo two = run_2x2({iso(1.0), film(base + off)}, alpha, 0.0);
                const FourByFour four = run_4x4({iso(1.0), film(base + off), iso(1.0)}, alpha, 0.0);
                const double tol = 4.0 * std::fabs(off) + 1e-12;
                expect_near(two.jpp, two0.jpp, tol, "jpp");
                expect_near(two.jsp, two0.jsp, tol, "jsp");
                expect_near(two.jps, two0.jps, tol, "jps");
                expect_near(two.jss, two0.jss, tol, "jss");
                for (std::size_t k = 0; k < 8; ++k)
                    expect_near(four.amplitude[k], four0.amplitude[k], tol + 1e-9,
                                "four-by-four entry " + std::to_string(k));
            }
        }
}

// ---------------------------------------------------------------------------
// Opaque films
// ---------------------------------------------------------------------------

TEST(PassiveStacks, ThickAbsorbingFilmsSettleToTheHalfSpace) {
    struct Case {
        const char *name;
        LibLayer film;
    };
    const Case cases[] = {
        {"gold", iso(kGold)},
        {"eps 2 + 1i", iso(cplx(2.0, 1.0))},
        {"weak absorber 2.25 + 0.01i", iso(cplx(2.25, 0.01))},
        {"tilted absorbing uniaxial", {cplx(2.3, 0.05), cplx(2.9, 0.4), 0.8, 0.5, 0.0}},
        {"hyperbolic", {cplx(2.5, 0.05), cplx(-8.0, 1.0), 0.8, 0.3, 0.0}},
    };
    for (const Case &c : cases)
        for (double alpha : {0.0, 0.6}) {
            SCOPED_TRACE(std::string(c.name) + ", alpha " + std::to_string(alpha));
            // The film as exit medium: the half-space's own reflection.
            const FourByFour half = run_4x4({iso(2.25), c.film}, alpha, 0.2);
            ASSERT_EQ(half.status, 0);
            double previous = -1.0;
            for (double waves = 1.0; waves <= 1e7; waves *= 10.0) {
                SCOPED_TRACE(std::to_string(waves) + " wavelengths");
                LibLayer film = c.film;
                film.thickness = waves * kLambda;
                const FourByFour lib = run_4x4({iso(2.25), film, iso(1.0)}, alpha, 0.2);
                ASSERT_EQ(lib.status, 0);
                ASSERT_TRUE(all_finite(lib));
                for (std::size_t k = 0; k < 8; ++k) EXPECT_LE(lib.power[k], 1.0 + 1e-12);
                double diff = 0.0, transmitted = 0.0;
                for (std::size_t k = 0; k < 4; ++k) {
                    diff += std::abs(lib.amplitude[k] - half.amplitude[k]);
                    transmitted += lib.power[4 + k];
                }
                // Once the film is opaque (the weak absorber from 1e4
                // wavelengths on, the others at once) it reflects as the
                // half-space and transmits nothing.
                if (waves >= 1e5) {
                    EXPECT_LE(diff, 1e-12);
                    EXPECT_LE(transmitted, 1e-30);
                }
                if (previous >= 0.0 && waves >= 1e3) {
                    EXPECT_LE(diff, previous + 1e-12);
                }
                previous = diff;
            }
        }
}

TEST(PassiveStacks, OpaqueFilmIsOpaqueInTheTwoByTwoSolverToo) {
    for (double waves : {1e3, 1e6}) {
        const TwoByTwo t = run_2x2({iso(2.25), iso(kGold, waves * kLambda)}, 0.3, 0.0);
        EXPECT_EQ(t.jpp, cplx(0.0, 0.0));
        EXPECT_EQ(t.jss, cplx(0.0, 0.0));
    }
}

}  // namespace
