// Incoherent layers (calvera_incoherent_4x4): a stack without incoherent
// layers against the coherent physical outputs; an isotropic slab against
// the closed-form incoherent sums of its interfaces' Fresnel coefficients;
// slabs with anisotropic films on either side, and uniaxial slabs whose
// waves do not convert, against the independent reference solver averaged
// over the slab's thickness; one slab cut into two; realisability and the
// energy balance of stacks whose slabs convert their waves; statuses.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "reference_optics.h"
#include "test_incoherent_fixtures.h"

namespace {

using namespace calvera_test::incoherent;
namespace closed = calvera_test::reference::closed_form;

// Sapphire at 633 nm: n_o = 1.7659, n_e = 1.7579 (I. H. Malitson and
// M. J. Dodge, J. Opt. Soc. Am. 62, 1405 (1972)). The other media are
// made-up values.
const cplx kSapphireO = 1.7659 * 1.7659, kSapphireE = 1.7579 * 1.7579;

// ---------------------------------------------------------------------------
// Without incoherent layers the result is the coherent solution's.
// ---------------------------------------------------------------------------

TEST(IncoherentStack, WithoutIncoherentLayersItIsTheCoherentSolution) {
    struct Case {
        const char *name;
        std::vector<Layer> layers;
    };
    const std::vector<Case> cases = {
        {"air | film | glass", {iso(1.0), iso(2.1, 0.4), iso(2.25)}},
        {"glass | tilted uniaxial film | air",
         {iso(2.25), uni(2.28, 2.89, 0.7, 0.4, 0.9), iso(1.0)}},
        {"air | absorbing uniaxial film | silicon",
         {iso(1.0), uni(cplx(2.3, 0.02), cplx(2.9, 0.4), 0.5, 1.1, 0.1), iso(cplx(15.1, 0.15))}},
        {"air | film | uniaxial exit", {iso(1.0), iso(2.0, 0.3), uni(2.4, 2.9, 0.6, 0.8, 0.0)}},
        {"air | thick flagged outer media", {iso(1.0, 0.0, 0), iso(2.0, 0.3), iso(2.25, 0.0, 0)}},
    };
    const std::vector<double> angles = {0.0, deg(30.0), deg(65.0)};
    const std::vector<double> psi = {0.3, 0.3, -1.0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outputs out = run_incoherent(c.layers, angles, psi);
        ASSERT_EQ(out.result, 0);
        Arrays a(c.layers);
        const int32_t n = a.n(), points = 3, one = 1;
        const double lambda = kLambda;
        std::vector<Complex> amplitude(8 * points);
        std::vector<double> power(8 * points);
        std::vector<int32_t> status(points);
        ASSERT_EQ(calvera_4x4_physical(&n, &points, a.eo.data(), a.ee.data(), a.ph.data(),
                                       a.th.data(), a.d.data(), &lambda, angles.data(), psi.data(),
                                       amplitude.data(), power.data(), status.data(), &one),
                  0);
        for (std::size_t i = 0; i < angles.size(); ++i) {
            for (int which = 0; which < 2; ++which) {
                // Each Jones entry scaled to power: |j_ij| -> sqrt(P_ij), its
                // phase kept; that is W_out^1/2 J W_in^-1/2.
                Jones j{};
                for (int k = 0; k < 4; ++k) {
                    const Complex z = amplitude[8 * i + 4 * which + k];
                    const cplx v(z.re, z.im);
                    const double p = power[8 * i + 4 * which + k];
                    j[k % 2][k / 2] = std::abs(v) > 0.0 ? v * (std::sqrt(p) / std::abs(v)) : 0.0;
                }
                const Mueller expected = stokes_mueller(j);
                EXPECT_LE(max_difference(out.matrix(i, which), expected), 1e-12 * expected[0][0])
                    << "point " << i << (which ? " transmission" : " reflection");
                // Power fractions for p and s light: the columns' sums.
                const double *pw = &power[8 * i + 4 * which];
                EXPECT_NEAR(out.power[4 * i + 2 * which], pw[0] + pw[1], 1e-13);
                EXPECT_NEAR(out.power[4 * i + 2 * which + 1], pw[2] + pw[3], 1e-13);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// An isotropic slab: the closed-form incoherent sums.
// ---------------------------------------------------------------------------

// The Mueller matrix of intensities Ip, Is and coherence C = <a_p conj a_s>:
// S2 + i S3 is multiplied by C.
Mueller diagonal_mueller(double Ip, double Is, cplx C) {
    Mueller m{};
    m[0][0] = m[1][1] = 0.5 * (Ip + Is);
    m[0][1] = m[1][0] = 0.5 * (Ip - Is);
    m[2][2] = m[3][3] = C.real();
    m[2][3] = -C.imag();
    m[3][2] = C.imag();
    return m;
}

TEST(IncoherentStack, IsotropicSlabIsTheClosedFormIncoherentSum) {
    struct Case {
        const char *name;
        cplx e0, e1, e2;
        double d, alpha;
    };
    const Case cases[] = {
        {"1 mm glass in air, normal incidence", 1.0, 2.25, 1.0, 1000.0, 0.0},
        {"1 mm glass in air, 60 degrees", 1.0, 2.25, 1.0, 1000.0, deg(60.0)},
        {"absorbing slab, 45 degrees", 1.0, cplx(2.4, 0.002), 1.0, 500.0, deg(45.0)},
        {"absorbing slab on water, 70 degrees", 1.0, cplx(3.0, 0.0004), 1.77, 800.0, deg(70.0)},
        {"from glass onto a sapphire slab in air", 2.25, kSapphireO, 1.0, 430.0, deg(20.0)},
        {"opaque slab", 1.0, cplx(2.25, 0.05), 1.0, 1000.0, deg(30.0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Layer> layers = {iso(c.e0), iso(c.e1, c.d, 0), iso(c.e2)};
        const Outputs out = run_incoherent(layers, {c.alpha}, {0.4});
        ASSERT_EQ(out.result, 0);
        const SlabSums s = slab_sums(c.e0, c.e1, c.e2, c.d, c.alpha);
        EXPECT_NEAR(out.power[0], s.Rp, 1e-12);
        EXPECT_NEAR(out.power[1], s.Rs, 1e-12);
        EXPECT_NEAR(out.power[2], s.Tp, 1e-12);
        EXPECT_NEAR(out.power[3], s.Ts, 1e-12);
        EXPECT_LT(max_difference(out.matrix(0, 0), diagonal_mueller(s.Rp, s.Rs, s.Cr)), 1e-12);
        EXPECT_LT(max_difference(out.matrix(0, 1), diagonal_mueller(s.Tp, s.Ts, s.Ct)), 1e-12);
    }
}

// ---------------------------------------------------------------------------
// Against the coherent reference averaged over the slab's thickness.
// ---------------------------------------------------------------------------

// The reference's power Mueller matrices averaged over a Gaussian
// distribution (standard deviation sigma) of the thickness of layer `slab`,
// by the trapezoidal rule of step h out to 7 sigma. The slab's thickness
// enters as the phases of its waves' passes, exp(i q d): with sigma q_min >>
// 1 for every difference q_min of the phases of two distinct sets of passes,
// those interferences average out, and only what the incoherent treatment
// keeps remains. The step resolves the fastest phase that still carries
// weight (some ten round trips).
MuellerPair thickness_average(std::vector<Layer> layers, std::size_t slab, double sigma, double h,
                              double alpha, double psi) {
    const double d0 = layers[slab].thickness;
    const int half = static_cast<int>(std::ceil(7.0 * sigma / h));
    MuellerPair sum{};
    double total = 0.0;
    for (int k = -half; k <= half; ++k) {
        const double x = k * h;
        const double w = std::exp(-0.5 * x * x / (sigma * sigma));
        layers[slab].thickness = d0 + x;
        const MuellerPair m = reference_mueller(layers, alpha, psi);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                sum.r[r][c] += w * m.r[r][c];
                sum.t[r][c] += w * m.t[r][c];
            }
        total += w;
    }
    return {scaled(sum.r, 1.0 / total), scaled(sum.t, 1.0 / total)};
}

TEST(IncoherentStack, SlabsAgreeWithTheThicknessAveragedCoherentSolution) {
    const Layer film = uni(2.28, 2.89, deg(50.0), deg(30.0), 0.3);
    const Layer film2 = uni(2.5, 2.2, deg(70.0), deg(-60.0), 0.45);
    struct Case {
        const char *name;
        std::vector<Layer> layers;
        std::size_t slab;
        double sigma, h, alpha, psi, tolerance;
        double transmission_tolerance = 0.0;  // 0: the same as for reflection
    };
    // q ~ k0 n ~ 15 to 20 per um: round trips at 30 to 40 per um, steps of
    // 0.006 um. The uniaxial slabs (eps_e = 4 against eps_o = 2.25) have
    // waves whose q differ by more than 1.2 per um: sigma 7 um puts their
    // interference below exp(-35). Their faces do not convert one wave into
    // the other: where they do, passes that cross as the two waves in a
    // different order have the same phase, which a thickness average keeps
    // and the incoherent treatment, whose every crossing loses the waves'
    // coherence, does not. The weakly absorbing slab's passes are
    // attenuated by exp(-a d) with a ~ 4e-4 per um, which the distribution
    // turns into exp(-a d0 + (k a sigma)^2 / 2) for k passes: sigma 0.3 um
    // keeps that below 1e-8.
    const std::vector<Case> cases = {
        {"air | uniaxial film | glass slab | air",
         {iso(1.0), film, iso(2.25, 1000.0, 0), iso(1.0)},
         2,
         0.5,
         0.006,
         deg(45.0),
         0.2,
         1e-9},
        {"air | glass slab | uniaxial film | air",
         {iso(1.0), iso(2.25, 1000.0, 0), film, iso(1.0)},
         1,
         0.5,
         0.006,
         deg(35.0),
         -0.7,
         1e-9},
        {"air | film | weakly absorbing slab | film | water",
         {iso(1.0), film, iso(cplx(2.25, 5e-5), 1000.0, 0), film2, iso(1.77)},
         2,
         0.3,
         0.006,
         deg(55.0),
         1.1,
         1e-8},
        {"air | uniaxial slab, axis in the plane of incidence | air",
         {iso(1.0), uni(2.25, 4.0, deg(40.0), deg(-90.0), 500.0, 0), iso(1.0)},
         1,
         7.0,
         0.006,
         deg(40.0),
         0.0,
         1e-9},
        {"air | c-cut slab | glass, oblique",
         {iso(1.0), uni(2.25, 4.0, 0.0, 0.0, 500.0, 0), iso(2.25)},
         1,
         7.0,
         0.006,
         deg(60.0),
         0.5,
         1e-9},
        // This slab converts its waves at both faces, which reflect weakly
        // (|r|^2 <= 2e-3). In reflection the passes that cross it twice in
        // different orders differ in phase and average out; only those that
        // cross it four times keep interferences that the incoherent
        // treatment drops, at |r|^6 ~ 1e-8, while the front face's back-side
        // matrices (the uniaxial waves leaving towards the glass) enter at
        // |r|^2. In transmission, passes that cross it three times in
        // different orders already interfere, at |r|^4 ~ 1e-5.
        {"glass | weakly reflecting converting slab | glass",
         {iso(2.25), uni(2.31, 2.7, deg(45.0), deg(30.0), 500.0, 0), iso(2.25)},
         1,
         12.0,
         0.006,
         deg(45.0),
         0.3,
         1e-7,
         1e-4},
        {"air | film | c-cut slab | air, normal incidence (both waves share q)",
         {iso(1.0), film, uni(2.25, 4.0, 0.0, 0.0, 500.0, 0), iso(1.0)},
         2,
         0.5,
         0.006,
         0.0,
         0.5,
         1e-9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outputs out = run_incoherent(c.layers, {c.alpha}, {c.psi});
        ASSERT_EQ(out.result, 0);
        const MuellerPair expected =
            thickness_average(c.layers, c.slab, c.sigma, c.h, c.alpha, c.psi);
        EXPECT_LT(max_difference(out.matrix(0, 0), expected.r), c.tolerance);
        EXPECT_LT(max_difference(out.matrix(0, 1), expected.t),
                  c.transmission_tolerance > 0.0 ? c.transmission_tolerance : c.tolerance);
    }
}

// ---------------------------------------------------------------------------
// The algebra of several incoherent layers.
// ---------------------------------------------------------------------------

// Cutting an incoherent layer into two adjacent ones of the same medium
// adds a block with no interface in it (r = 0, t = 1): nothing may change.
// With the cut repeated, this runs the closed-form sums with back-side
// matrices of every kind of block.
TEST(IncoherentStack, SlabCutInTwoIsTheSameSlab) {
    const Layer film = uni(2.28, 2.89, deg(50.0), deg(30.0), 0.3);
    struct Case {
        const char *name;
        Layer slab;
    };
    const Case cases[] = {
        {"glass", iso(2.25)},
        {"absorbing glass", iso(cplx(2.25, 0.001))},
        {"sapphire, tilted axis", uni(kSapphireO, kSapphireE, deg(35.0), deg(20.0), 0.0)},
        {"absorbing uniaxial", uni(cplx(2.4, 0.0005), cplx(2.9, 0.001), deg(60.0), deg(-40.0), 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Layer whole = c.slab, part1 = c.slab, part2 = c.slab, part3 = c.slab;
        whole.thickness = 900.0;
        part1.thickness = 200.0;
        part2.thickness = 300.0;
        part3.thickness = 400.0;
        whole.coherent = part1.coherent = part2.coherent = part3.coherent = 0;
        const std::vector<Layer> one = {iso(1.0), film, whole, film, iso(1.0)};
        const std::vector<Layer> three = {iso(1.0), film, part1, part2, part3, film, iso(1.0)};
        const std::vector<double> angles = {0.0, deg(40.0)}, psi = {0.3, 1.2};
        const Outputs a = run_incoherent(one, angles, psi);
        const Outputs b = run_incoherent(three, angles, psi);
        ASSERT_EQ(a.result, 0);
        ASSERT_EQ(b.result, 0);
        for (std::size_t i = 0; i < angles.size(); ++i)
            for (int which = 0; which < 2; ++which)
                EXPECT_LT(max_difference(a.matrix(i, which), b.matrix(i, which)), 1e-13)
                    << "point " << i << " matrix " << which;
    }
}

// Fully polarised unit-power states: p, s, +-45 degrees, both circulars.
const std::array<double, 4> kPolarisedStates[] = {{1, 1, 0, 0},  {1, -1, 0, 0}, {1, 0, 1, 0},
                                                  {1, 0, -1, 0}, {1, 0, 0, 1},  {1, 0, 0, -1}};

// Every result is a physically realisable Mueller matrix, and a lossless
// stack sends all the power it receives back or through: the first rows of
// R and T add up to (1, 0, 0, 0) for every incident Stokes vector. The
// stacks include slabs whose waves convert into each other at their faces
// and several incoherent layers in a row.
TEST(IncoherentStack, RealisableAndEnergyConserving) {
    const Layer film = uni(2.28, 2.89, deg(50.0), deg(30.0), 0.3);
    const Layer sapphire = uni(kSapphireO, kSapphireE, deg(57.0), deg(25.0), 430.0, 0);
    struct Case {
        const char *name;
        std::vector<Layer> layers;
        bool lossless;
    };
    const std::vector<Case> cases = {
        {"air | film | sapphire slab, tilted axis | air",
         {iso(1.0), film, sapphire, iso(1.0)},
         true},
        {"air | sapphire | film | glass | film | air",
         {iso(1.0), sapphire, film, iso(2.25, 1000.0, 0), film, iso(1.0)},
         true},
        {"air | glass | sapphire | air (adjacent slabs)",
         {iso(1.0), iso(2.25, 700.0, 0), sapphire, iso(1.0)},
         true},
        {"glass | strongly birefringent slab | film | silicon",
         {iso(2.25), uni(2.3, 2.9, deg(30.0), deg(80.0), 300.0, 0), film, iso(cplx(15.1, 0.15))},
         false},
        {"air | absorbing uniaxial slab | air",
         {iso(1.0), uni(cplx(2.4, 0.0005), cplx(2.9, 0.002), deg(60.0), deg(-40.0), 200.0, 0),
          iso(1.0)},
         false},
    };
    std::vector<double> angles, psi;
    for (double a : {0.0, 20.0, 45.0, 70.0})
        for (double p : {0.0, 0.7, 2.0}) {
            angles.push_back(deg(a));
            psi.push_back(p);
        }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outputs out = run_incoherent(c.layers, angles, psi);
        ASSERT_EQ(out.result, 0);
        for (std::size_t i = 0; i < angles.size(); ++i) {
            const Mueller R = out.matrix(i, 0), T = out.matrix(i, 1);
            EXPECT_GT(realisability(R), -1e-12) << "point " << i;
            EXPECT_GT(realisability(T), -1e-12) << "point " << i;
            if (c.lossless) {
                for (int col = 0; col < 4; ++col)
                    EXPECT_NEAR(R[0][col] + T[0][col], col == 0 ? 1.0 : 0.0, 1e-12)
                        << "point " << i << " column " << col;
            } else {
                // Passive: never more power out than in, for any incident light.
                for (const std::array<double, 4> &in : kPolarisedStates) {
                    double out_power = 0.0;
                    for (int col = 0; col < 4; ++col)
                        out_power += (R[0][col] + T[0][col]) * in[col];
                    EXPECT_LE(out_power, 1.0 + 1e-12) << "point " << i;
                }
            }
        }
    }
}

// A uniaxial slab loses the coherence of its two waves: p light, at 45
// degrees to them, comes out depolarised, light along one of them stays
// polarised, and through an isotropic slab of the same thickness all light
// stays fully polarised.
TEST(IncoherentStack, BirefringentSlabDepolarisesIsotropicSlabDoesNot) {
    const std::array<double, 4> p = {1.0, 1.0, 0.0, 0.0}, diagonal = {1.0, 0.0, 1.0, 0.0};
    const std::vector<Layer> uniaxial = {iso(1.0), uni(2.25, 2.6, deg(90.0), deg(45.0), 500.0, 0),
                                         iso(1.0)};
    const std::vector<Layer> isotropic = {iso(1.0), iso(2.25, 500.0, 0), iso(1.0)};
    const Outputs u = run_incoherent(uniaxial, {0.0}, {0.0});
    const Outputs i = run_incoherent(isotropic, {0.0}, {0.0});
    ASSERT_EQ(u.result, 0);
    ASSERT_EQ(i.result, 0);
    // Axis at 45 degrees in the layer plane, along -45 degrees from p: p
    // light splits evenly into the two waves, whose coherence is gone, so
    // it leaves polarised only by the difference of their transmittances
    // (each the incoherent slab's of its own index); light at 45 degrees is
    // the ordinary wave alone.
    const double Te = slab_sums(1.0, 2.6, 1.0, 500.0, 0.0).Ts;
    const double To = slab_sums(1.0, 2.25, 1.0, 500.0, 0.0).Ts;
    EXPECT_NEAR(degree_of_polarisation(u.matrix(0, 1), p), std::fabs(Te - To) / (Te + To), 1e-12);
    EXPECT_NEAR(degree_of_polarisation(u.matrix(0, 1), diagonal), 1.0, 1e-12);
    for (const std::array<double, 4> &in : kPolarisedStates) {
        EXPECT_NEAR(degree_of_polarisation(i.matrix(0, 1), in), 1.0, 1e-12);
        EXPECT_NEAR(degree_of_polarisation(i.matrix(0, 0), in), 1.0, 1e-12);
    }
}

// A film on a 1 mm glass substrate across 1 nm of wavelength: coherently,
// the substrate's round trips put fringes some 0.1 nm apart into every
// ratio an ellipsometer measures; incoherently the light from the back side
// adds without them, and what changes over the scan is the film's own
// slow change with k0 (no dispersion is modelled).
TEST(IncoherentStack, SubstrateBackSideWithoutFringes) {
    std::vector<Layer> layers = {iso(1.0), iso(2.1, 0.3), iso(2.25, 1000.0, 0), iso(1.0)};
    auto psi_ratio = [](const Outputs &o, std::size_t i) {
        return o.mueller[32 * i + 1] / o.mueller[32 * i];  // m12 / m11 = -cos 2 Psi
    };
    std::vector<double> coherent_ratio, incoherent_ratio;
    for (int k = 0; k <= 40; ++k) {
        const double lambda = 0.6 + 0.001 * k / 40;
        layers[2].coherent = 0;
        const Outputs inc = run_incoherent(layers, {deg(70.0)}, {0.0}, 1, lambda);
        layers[2].coherent = 1;
        const Outputs coh = run_incoherent(layers, {deg(70.0)}, {0.0}, 1, lambda);
        ASSERT_EQ(inc.result, 0);
        ASSERT_EQ(coh.result, 0);
        incoherent_ratio.push_back(psi_ratio(inc, 0));
        coherent_ratio.push_back(psi_ratio(coh, 0));
    }
    double coherent_step = 0.0, incoherent_step = 0.0;
    for (std::size_t k = 1; k < coherent_ratio.size(); ++k) {
        coherent_step =
            std::max(coherent_step, std::fabs(coherent_ratio[k] - coherent_ratio[k - 1]));
        incoherent_step =
            std::max(incoherent_step, std::fabs(incoherent_ratio[k] - incoherent_ratio[k - 1]));
    }
    EXPECT_GT(coherent_step, 0.05);
    EXPECT_LT(incoherent_step, 1e-4);
    // The back side's light is there: the ratio differs from that of the
    // film on a glass half-space.
    const std::vector<Layer> half_space = {iso(1.0), iso(2.1, 0.3), iso(2.25)};
    const Outputs front = run_incoherent(half_space, {deg(70.0)}, {0.0}, 1, 0.6);
    EXPECT_GT(std::fabs(psi_ratio(front, 0) - incoherent_ratio[0]), 0.01);
}

// ---------------------------------------------------------------------------
// Statuses.
// ---------------------------------------------------------------------------

TEST(IncoherentStack, Statuses) {
    const std::vector<Layer> good = {iso(1.0), iso(2.25, 1000.0, 0), iso(1.0)};
    {
        SCOPED_TRACE("a flag other than 0 or 1: nothing computed, NaN outputs");
        std::vector<Layer> bad = good;
        bad[1].coherent = 2;
        const Outputs out = run_incoherent(bad, {0.1, 0.2}, {0.0, 0.0});
        EXPECT_EQ(out.result, 4);
        for (int32_t s : out.status) EXPECT_EQ(s, 4);
        for (double v : out.mueller) EXPECT_TRUE(std::isnan(v));
        for (double v : out.normalised) EXPECT_TRUE(std::isnan(v));
        for (double v : out.power) EXPECT_TRUE(std::isnan(v));
    }
    {
        SCOPED_TRACE("grazing incidence: no incident flux at that point alone");
        const Outputs out = run_incoherent(good, {0.3, kPi / 2}, {0.0, 0.0});
        EXPECT_EQ(out.result, 1);
        EXPECT_EQ(out.status[0], 0);
        EXPECT_EQ(out.status[1], 1);
        EXPECT_FALSE(std::isnan(out.mueller[0]));
        EXPECT_TRUE(std::isnan(out.mueller[32]));
    }
    {
        SCOPED_TRACE("a bad wavelength");
        const Outputs out = run_incoherent(good, {0.1}, {0.0}, 1, -1.0);
        EXPECT_EQ(out.result, 4);
    }
    {
        SCOPED_TRACE("opaque transmission: NaN normalised matrix, zero power");
        const std::vector<Layer> opaque = {iso(1.0), iso(cplx(2.25, 1.0), 1000.0, 0), iso(1.0)};
        const Outputs out = run_incoherent(opaque, {0.2}, {0.0});
        EXPECT_EQ(out.result, 0);
        EXPECT_EQ(out.power[2], 0.0);
        EXPECT_TRUE(std::isnan(out.normalised[16]));
        EXPECT_EQ(out.normalised[0], 1.0);
    }
    {
        SCOPED_TRACE("no layers, no points");
        Arrays a(good);
        const int32_t zero = 0, points = 1, one = 1;
        const double lambda = kLambda, angle = 0.0, psi = 0.0;
        double m[32], norm[32], p[4];
        int32_t status = -1;
        EXPECT_EQ(calvera_incoherent_4x4(&zero, &points, a.eo.data(), a.ee.data(), a.ph.data(),
                                         a.th.data(), a.d.data(), a.coherent.data(), &lambda,
                                         &angle, &psi, m, norm, p, &status, &one),
                  3);
        EXPECT_EQ(status, 3);
        status = -1;
        const int32_t n = a.n();
        EXPECT_EQ(calvera_incoherent_4x4(&n, &zero, a.eo.data(), a.ee.data(), a.ph.data(),
                                         a.th.data(), a.d.data(), a.coherent.data(), &lambda,
                                         &angle, &psi, m, norm, p, &status, &one),
                  0);
        EXPECT_EQ(status, -1);
    }
}

}  // namespace
