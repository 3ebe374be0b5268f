// Absorbed, reflected and transmitted power fractions: the balance
// sum A + R + T = 1 in random absorbing stacks with uniaxial films, each
// film's fraction against the reference solver's fluxes and against the
// volume integral of the dissipation (omega eps0 / 2) E^H Im(eps) E of the
// library's own field profile, nothing absorbed in lossless stacks, R and
// T against the four-by-four sweep, an opaque film, and the entry point's
// statuses and threads.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "fields/absorption.h"
#include "common/status.h"
#include "test_fields_fixtures.h"

namespace {

namespace ref = calvera_test::reference;
using calvera_test::kOpaqueFilmAngle;
using calvera_test::opaque_film_half_space;
using calvera_test::opaque_film_stack;
using calvera_test::fields::Arrays;
using calvera_test::fields::cplx;
using calvera_test::fields::deg;
using calvera_test::fields::interface_depths;
using calvera_test::fields::iso;
using calvera_test::fields::kGold;
using calvera_test::fields::kLambda;
using calvera_test::fields::kPolarisations;
using calvera_test::fields::kY0;
using calvera_test::fields::Layer;
using calvera_test::fields::library_axis;
using calvera_test::fields::LibraryWaves;
using calvera_test::fields::Polarisation;
using calvera_test::fields::ReferenceWaves;
using calvera_test::fields::stack_cases;
using calvera_test::fields::StackCase;
using calvera_test::fields::to_c;

// Results of one absorption call. The absorbed values lie point by point, so film j of point i is
// at i * n_films + j; with three films, film 1 of point 2 is element 7. The entry point's return
// value is kept in call_status, apart from the per-point codes in status.
struct Fractions {
    std::vector<double> absorbed, reflected, transmitted;
    std::vector<int32_t> status;
    int32_t call_status = -1;
    int32_t n_films = 0;
    // Adds the point's reflected and transmitted fractions to its own row of n_films absorbed
    // values, which is 1 when energy is conserved. With no films only R + T remains.
    double sum(std::size_t point) const {
        double s = reflected[point] + transmitted[point];
        for (int32_t j = 0; j < n_films; ++j) s += absorbed[point * n_films + j];
        return s;
    }
};

// Makes one call of the entry point over all (angles[i], psi[i]) pairs, which share one stack and
// one polarisation. psi must be at least as long as angles, because the number of points is taken
// from angles alone.
Fractions run(const std::vector<Layer> &layers, const std::vector<double> &angles,
              const std::vector<double> &psi, cplx e_p, cplx e_s, int32_t threads = 1,
              double wavelength = kLambda) {
    const Arrays a(layers);
    const int32_t n = a.n(), points = static_cast<int32_t>(angles.size());
    Fractions f;
    // The two outer media are not films. The clamp keeps the count at zero for an empty stack or a
    // single medium, where n - 2 would be negative and ruin the array size below.
    f.n_films = n >= 2 ? n - 2 : 0;
    // Every output starts at -7, which is neither a possible fraction nor NaN nor an expected
    // status, so an element the call leaves unwritten fails the checks of the tests.
    f.absorbed.assign(static_cast<std::size_t>(f.n_films * points), -7.0);
    f.reflected.assign(angles.size(), -7.0);
    f.transmitted.assign(angles.size(), -7.0);
    f.status.assign(angles.size(), -7);
    // The polarisation is passed as two consecutive complex numbers, p first and s second.
    const std::array<Complex, 2> pol = {to_c(e_p), to_c(e_s)};
    f.call_status = calvera_4x4_absorption(
        &n, &points, a.eo.data(), a.ee.data(), a.ph.data(), a.th.data(), a.d.data(), &wavelength,
        angles.data(), psi.data(), pol.data(), f.absorbed.data(), f.reflected.data(),
        f.transmitted.data(), f.status.data(), &threads);
    return f;
}

// Single-point form of run(): the results sit at index 0, and absorbed[j] is film j directly.
Fractions run_one(const std::vector<Layer> &layers, double alpha, double psi, cplx e_p, cplx e_s) {
    return run(layers, {alpha}, {psi}, e_p, e_s);
}

// ---------------------------------------------------------------------------
// Balance and physics
// ---------------------------------------------------------------------------

// Random stacks: a transparent isotropic incidence medium, one to six films
// (uniaxial with random axes, absorbing, now and then a metal), and an exit
// medium that is air, an absorbing dielectric (beyond its critical angle
// too) or a metal.
std::vector<Layer> random_stack(std::mt19937 &rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // The incidence permittivity is real and between 1 and 2.25 (index 1 to 1.5), so the incident
    // and reflected fluxes are separate and R is well defined.
    std::vector<Layer> layers = {iso(1.0 + 1.25 * u(rng))};
    // The cast truncates 6 u to 0..5 and the 1 added makes it one to six films; u = 0.5 gives 3
    // and so four films. The remainder keeps the count in range even if the draw rounds up to 1.
    const int films = 1 + static_cast<int>(6 * u(rng)) % 6;
    for (int k = 0; k < films; ++k) {
        if (u(rng) < 0.15) {
            // Metal films stay thinner than 0.05, so that light can still reach the layers behind
            // many of them.
            layers.push_back(iso(cplx(-20.0 * u(rng) - 2.0, 0.5 + 3.0 * u(rng)), 0.05 * u(rng)));
            continue;
        }
        // The product of two draws favours weak absorption: the imaginary part stays below 0.6 but
        // averages 0.15. Both indices are drawn separately, so either one may be the larger or the
        // more lossy.
        const cplx eo(1.5 + 2.5 * u(rng), 0.6 * u(rng) * u(rng));
        const cplx ee(1.5 + 2.5 * u(rng), 0.6 * u(rng) * u(rng));
        // The two angle ranges slightly exceed pi and 2 pi, so axes of every orientation occur.
        // The offset of 0.01 keeps the thickness away from zero.
        layers.push_back({eo, ee, 3.2 * u(rng), 6.3 * u(rng), 0.01 + 0.6 * u(rng)});
    }
    // One draw picks the kind of exit medium: air for 30 % of the stacks, a dielectric for 40 %, a
    // metal for the remaining 30 %.
    const double exit = u(rng);
    if (exit < 0.3) {
        layers.push_back(iso(1.0));
    } else if (exit < 0.7) {
        layers.push_back(iso(cplx(1.0 + 3.0 * u(rng), 0.5 * u(rng))));
    } else {
        layers.push_back(iso(cplx(-30.0 * u(rng) - 2.0, 0.3 + 3.0 * u(rng))));
    }
    return layers;
}

// The balance is a real check only if the three fractions are obtained without forcing their sum,
// so the signs are tested as well: errors that cancel in the sum can still show as a negative
// part. The fixed seed repeats the generator's sequence on every run.
TEST(Absorption, FractionsAddUpToOneInRandomAbsorbingStacks) {
    std::mt19937 rng(20260611);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int trial = 0; trial < 80; ++trial) {
        const std::vector<Layer> layers = random_stack(rng);
        std::vector<double> angles, psi;
        for (int k = 0; k < 5; ++k) {
            // Stopping at 80 degrees keeps the points away from grazing incidence, where the
            // incident normal flux, the divisor of every fraction, goes to zero.
            angles.push_back(deg(80.0) * u(rng));
            psi.push_back(6.3 * u(rng));
        }
        // The amplitudes are complex, hence generally elliptical light, and are not normalised:
        // fractions are relative to the incident flux, so a common factor drops out.
        const cplx e_p(u(rng) - 0.5, u(rng) - 0.5), e_s(u(rng) - 0.5, u(rng) - 0.5);
        const Fractions f = run(layers, angles, psi, e_p, e_s);
        SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(layers.size()) +
                     " layers");
        ASSERT_EQ(f.call_status, 0);
        for (std::size_t i = 0; i < angles.size(); ++i) {
            // The sum is held to 1e-12, while the sign checks on T and A below leave a little room
            // for rounding about zero, as behind a nearly opaque stack.
            EXPECT_NEAR(f.sum(i), 1.0, 1e-12) << "point " << i;
            EXPECT_GE(f.reflected[i], 0.0);
            EXPECT_GE(f.transmitted[i], -1e-15);
            // Passive films absorb, they do not amplify.
            for (int32_t j = 0; j < f.n_films; ++j)
                EXPECT_GE(f.absorbed[i * f.n_films + j], -1e-13) << "point " << i << ", film " << j;
        }
    }
}

// In a steady state the net flux along z falls only where power is absorbed, so a film's share is
// the flux of the total field at its entry face minus that at its exit face. The total field is
// needed because forward and backward waves interfere inside an absorbing film.
TEST(Absorption, EachFilmTakesTheDropOfTheReferenceFlux) {
    std::vector<StackCase> cases = stack_cases();
    cases.push_back({"opaque absorbing film", opaque_film_stack(), kOpaqueFilmAngle, 0.0});
    for (const StackCase &c : cases) {
        for (const Polarisation &pol : kPolarisations) {
            SCOPED_TRACE(std::string(c.name) + ", " + pol.name);
            const Fractions f = run_one(c.layers, c.alpha, c.psi, pol.e_p, pol.e_s);
            ASSERT_EQ(f.call_status, 0);
            const ReferenceWaves want(c.layers, c.alpha, c.psi, pol.e_p, pol.e_s);
            const double incident = want.solution.sz_incident;
            // Film j lies between faces[j] and faces[j + 1], so there is one more face than there
            // are films. The tangential fields, and with them the flux, are continuous there, so
            // it does not matter which side of a face is evaluated.
            const std::vector<double> faces = interface_depths(c.layers);
            std::vector<double> flux;
            for (double z : faces) {
                const ref::Wave w = want.at(z);
                flux.push_back(ref::poynting_z(w.E, w.H));
            }
            for (int32_t j = 0; j < f.n_films; ++j)
                EXPECT_NEAR(f.absorbed[j], (flux[j] - flux[j + 1]) / incident, 1e-10)
                    << "film " << j;
            // The reflected wave carries its flux towards -z, so sz_reflected is negative and the
            // sign is turned to give a positive fraction: -0.04 for an incident flux of 1 means R
            // = 0.04.
            EXPECT_NEAR(f.reflected[0], -want.solution.sz_reflected / incident, 1e-10);
            EXPECT_NEAR(f.transmitted[0], want.solution.sz_transmitted / incident, 1e-10);
        }
    }
}

// Simpson's rule for the power the field of the library's profile
// dissipates in film j, (omega eps0 / 2) E^H Im(eps) E integrated over the
// film, per unit incident flux. The normal component Ez enters with the
// tilted axis, so this checks it with the amplitudes.
double dissipated(const LibraryWaves &lib, const Layer &film, double psi, int32_t j, double entry) {
    // The sweep point's offset turns the axis about the normal, so it is added to the layer's
    // azimuth. The tensor built from this axis must be in the same frame as the field components.
    const std::array<double, 3> c = library_axis(film.theta, film.phi + psi);
    // For a real axis c, Im(eps) is im_o I + im_delta c c^T. im_delta may be negative:
    // ordinary_lossy below has 0.02 - 0.3 = -0.28, which leaves a loss of 0.3 across the axis and
    // 0.02 along it.
    const double im_o = film.eps_o.imag(), im_delta = (film.eps_e - film.eps_o).imag();
    auto density = [&](double z) {
        const std::array<cplx, 3> E = lib.electric(j, z);
        double sum = 0.0;
        for (std::size_t a = 0; a < 3; ++a)
            for (std::size_t b = 0; b < 3; ++b) {
                const double im_eps = (a == b ? im_o : 0.0) + im_delta * c[a] * c[b];
                // Im(eps) is real and symmetric, so the imaginary parts of the (a, b) and (b, a)
                // terms cancel and the real parts alone give the full quadratic form.
                sum += im_eps * std::real(std::conj(E[a]) * E[b]);
            }
        return 0.5 * lib.wave().omega_eps0 * sum;
    };
    // Simpson's rule needs an even number of intervals. With 4000 of them the step in a film of
    // thickness 0.35 is 8.75e-5, a small part of any oscillation or decay length in these stacks.
    const int intervals = 4000;
    const double h = film.thickness / intervals;
    double total = density(entry) + density(entry + film.thickness);
    // Interior nodes take weight 4 when odd and 2 when even, the two ends weight 1; four intervals
    // would give 1, 4, 2, 4, 1, a sum of 12, which times h / 3 is the full length 4 h.
    for (int k = 1; k < intervals; ++k) total += (k % 2 ? 4.0 : 2.0) * density(entry + k * h);
    return total * h / 3.0 / lib.incident().flux;
}

// Ties the absorbed fractions to the local field inside each film rather than to fluxes at its
// faces, so a wrong normal field component or a misplaced depth would show. Every film in the
// cases has to be lossy for the comparison to mean anything.
TEST(Absorption, EachFilmTakesWhatItsFieldDissipates) {
    const Layer tilted{cplx(2.28, 0.05), cplx(2.89, 0.2), 0.7, 0.4, 0.35};
    const Layer ordinary_lossy{cplx(2.2, 0.3), cplx(3.0, 0.02), 0.8, 1.1, 0.3};
    const StackCase cases[] = {
        {"absorbing tilted film", {iso(1.0), tilted, iso(2.25)}, 0.5, 0.3},
        {"lossy ordinary index, oblique", {iso(1.5), ordinary_lossy, tilted, iso(1.0)}, 0.6, -0.8},
        {"gold film", {iso(1.0), iso(kGold, 0.04), iso(2.25)}, deg(40), 0.0},
        {"normal incidence", {iso(1.0), ordinary_lossy, iso(2.25)}, 0.0, 0.2},
    };
    for (const StackCase &c : cases) {
        for (const Polarisation &pol : kPolarisations) {
            SCOPED_TRACE(std::string(c.name) + ", " + pol.name);
            const Fractions f = run_one(c.layers, c.alpha, c.psi, pol.e_p, pol.e_s);
            ASSERT_EQ(f.call_status, 0);
            const LibraryWaves lib(c.layers, c.alpha, c.psi, pol.e_p, pol.e_s);
            const std::vector<double> faces = interface_depths(c.layers);
            for (int32_t j = 0; j < f.n_films; ++j) {
                // The layer list and the field profile count the incidence medium as layer 0,
                // hence j + 1 for film j, while its entry face is faces[j].
                const double want = dissipated(lib, c.layers[static_cast<std::size_t>(j + 1)],
                                               c.psi, j + 1, faces[static_cast<std::size_t>(j)]);
                // Requires a sizeable loss first, so that the comparison cannot pass merely
                // because both sides are close to zero.
                EXPECT_GT(want, 1e-3);
                EXPECT_NEAR(f.absorbed[j], want, 1e-9 * std::max(1.0, want)) << "film " << j;
            }
        }
    }
}

TEST(Absorption, LosslessStacksAbsorbNothing) {
    // The two films have birefringence of opposite sign: eps_e exceeds eps_o here and is below it
    // in calcite_like.
    const Layer lc{2.3, 2.9, 1.1, -0.5, 0.6};
    const Layer calcite_like{2.75, 2.21, 0.4, 1.0, 0.25};
    const StackCase cases[] = {
        {"uniaxial films, oblique", {iso(1.0), lc, calcite_like, iso(2.25)}, 0.7, 0.3},
        {"beyond the critical angle of the exit medium",
         {iso(2.25), lc, calcite_like, iso(1.0)},
         deg(55),
         -0.2},
        {"evanescent in a film", {iso(2.25), iso(1.0, 0.2), lc, iso(2.25)}, deg(50), 0.4},
        {"normal incidence", {iso(1.0), calcite_like, lc, iso(1.0)}, 0.0, 1.3},
    };
    for (const StackCase &c : cases) {
        for (const Polarisation &pol : kPolarisations) {
            SCOPED_TRACE(std::string(c.name) + ", " + pol.name);
            const Fractions f = run_one(c.layers, c.alpha, c.psi, pol.e_p, pol.e_s);
            ASSERT_EQ(f.call_status, 0);
            for (int32_t j = 0; j < f.n_films; ++j) EXPECT_NEAR(f.absorbed[j], 0.0, 1e-14);
            EXPECT_NEAR(f.reflected[0] + f.transmitted[0], 1.0, 1e-13);
        }
    }
}

// E-field share of the four-by-four solver's unit-norm mode vectors of an
// isotropic medium (index n, direction cosine c): Ex of a p mode, Ey of an
// s mode; its power outputs are fractions of mode amplitudes, and the
// squared ratio of shares turns them into Poynting fractions.
double share(bool p, double n, double c) {
    // The magnetic part of the mode vector scales with n / c for p and n c for s, so c must not be
    // zero for p. The two agree at normal incidence; for n = c = 1 the share is about 1 - 3.5e-6,
    // far more than the 1e-12 tolerance of the comparison below.
    return 1.0 / std::sqrt(1.0 + std::pow(kY0 * n * (p ? 1.0 / c : c), 2));
}

// The sweep reports each outgoing polarisation separately, whereas the absorption call gives
// totals, so the two outgoing parts are converted to Poynting fractions and then added. This needs
// transparent isotropic outer media and an angle below the critical one.
TEST(Absorption, ReflectedAndTransmittedFractionsAreThoseOfTheFourByFourSweep) {
    const Layer tilted{cplx(2.28, 0.02), cplx(2.89, 0.05), 0.7, 0.4, 0.35};
    const Layer lc{2.3, 2.9, 1.1, -0.5, 0.6};
    const StackCase cases[] = {
        {"air, tilted absorbing film, glass", {iso(1.0), tilted, iso(2.25)}, 0.5, 0.3},
        {"glass, two films, air", {iso(2.25), lc, tilted, iso(1.0)}, 0.3, -0.2},
        {"air, gold, glass", {iso(1.0), iso(kGold, 0.03), iso(2.25)}, deg(60), 0.0},
        {"bare interface", {iso(1.0), iso(2.25)}, 0.9, 0.0},
    };
    for (const StackCase &c : cases) {
        const Arrays a(c.layers);
        const int32_t n = a.n(), points = 1, threads = 1;
        std::array<double, 8> power{};
        std::array<Complex, 8> amplitude{};
        int32_t status = -1;
        calvera_4x4_sweep(&n, &points, a.eo.data(), a.ee.data(), a.ph.data(), a.th.data(),
                          a.d.data(), &kLambda, power.data(), amplitude.data(), &c.alpha, &c.psi,
                          &status, &threads);
        ASSERT_EQ(status, 0);
        const double n1 = std::sqrt(c.layers.front().eps_o.real());
        const double n2 = std::sqrt(c.layers.back().eps_o.real());
        // Snell's law gives the exit angle. For the glass to air case s2 = 1.5 sin(0.3) = 0.443
        // and c2 = 0.896; a value of s2 above 1 would make the root NaN.
        const double c1 = std::cos(c.alpha), s2 = n1 * std::sin(c.alpha) / n2;
        const double c2 = std::sqrt(1.0 - s2 * s2);
        for (const bool p_in : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (p_in ? ", p" : ", s"));
            const Fractions f =
                run_one(c.layers, c.alpha, c.psi, p_in ? 1.0 : 0.0, p_in ? 0.0 : 1.0);
            ASSERT_EQ(f.call_status, 0);
            // Entries k = 0..3 of each block: (out, in) = (p,p), (s,p), (p,s), (s,s).
            double R = 0.0, T = 0.0;
            // Incident p uses entries 0 and 1, incident s entries 2 and 3; within each pair the
            // even entry is p out and the odd one s out.
            for (int k = p_in ? 0 : 2; k < (p_in ? 2 : 4); ++k) {
                const bool p_out = k % 2 == 0;
                const double in_share = share(p_in, n1, c1);
                // The outgoing share belongs to the medium the wave leaves in: n1, c1 for
                // reflection and n2, c2 for transmission. When the polarisation is kept on
                // reflection the ratio is exactly 1.
                R += power[k] * std::pow(share(p_out, n1, c1) / in_share, 2);
                T += power[4 + k] * std::pow(share(p_out, n2, c2) / in_share, 2);
            }
            EXPECT_NEAR(f.reflected[0], R, 1e-12);
            EXPECT_NEAR(f.transmitted[0], T, 1e-12);
        }
    }
}

// k0 Im q d ~ 1e3: nothing gets through, the film absorbs what the
// half-space of its medium does not reflect.
TEST(Absorption, OpaqueFilmAbsorbsWhatItDoesNotReflect) {
    const std::vector<Layer> layers = opaque_film_stack();
    const std::vector<Layer> half_space = opaque_film_half_space();
    for (const Polarisation &pol : kPolarisations) {
        SCOPED_TRACE(pol.name);
        const Fractions f = run_one(layers, kOpaqueFilmAngle, 0.0, pol.e_p, pol.e_s);
        ASSERT_EQ(f.call_status, 0);
        // No wave returns from the far side of an opaque film, so the reference for its reflection
        // is a single interface to a half-space of the same medium, at the same angle and
        // polarisation.
        const ReferenceWaves bulk(half_space, kOpaqueFilmAngle, 0.0, pol.e_p, pol.e_s);
        const double R = -bulk.solution.sz_reflected / bulk.solution.sz_incident;
        EXPECT_NEAR(f.reflected[0], R, 1e-12);
        EXPECT_NEAR(f.absorbed[0], 1.0 - R, 1e-12);
        // Power falls as exp(-2 k0 Im q d), about exp(-2000) or 10^-869 here, far below the
        // smallest double, so the fraction underflows; the growing counterpart of that factor
        // would overflow.
        EXPECT_LE(f.transmitted[0], 1e-300);
    }
}

// ---------------------------------------------------------------------------
// The entry point
// ---------------------------------------------------------------------------

std::vector<Layer> three_films() {
    // A tilted absorbing film, a thin gold film and a lossless uniaxial film, between air and
    // glass. The tests below change single layers by position, counting the air as layer 0.
    return {iso(1.0),
            {cplx(2.28, 0.02), cplx(2.89, 0.05), 0.7, 0.4, 0.35},
            iso(kGold, 0.02),
            {2.3, 2.9, 1.1, -0.5, 0.6},
            iso(2.25)};
}

// Results must not depend on how points are shared among threads or on what was computed before
// them. 301 points do not divide evenly by 2, 3 or 8, so the shares are unequal too.
TEST(AbsorptionEntryPoint, EveryThreadCountGivesTheSameBits) {
    std::vector<double> angles, psi;
    for (int k = 0; k < 301; ++k) {
        angles.push_back(1.4 * k / 300.0);
        // Integer division makes the offset constant for 40 points at a time: points 0 to 39 have
        // 0, point 40 starts 0.25, and the last run, at 1.75, has 21 points.
        psi.push_back(0.25 * (k / 40));  // runs of equal offsets
    }
    const Fractions one = run(three_films(), angles, psi, cplx(0.6, 0.3), cplx(-0.2, 0.7), 1);
    ASSERT_EQ(one.call_status, 0);
    for (const int32_t threads : {2, 3, 8, 0, -4}) {
        SCOPED_TRACE(threads);
        const Fractions many =
            run(three_films(), angles, psi, cplx(0.6, 0.3), cplx(-0.2, 0.7), threads);
        EXPECT_EQ(many.call_status, 0);
        EXPECT_EQ(many.status, one.status);
        // Comparing bytes is stricter than comparing values: it tells -0.0 from 0.0 and would
        // accept a NaN only with the same bits.
        EXPECT_EQ(std::memcmp(many.absorbed.data(), one.absorbed.data(),
                              one.absorbed.size() * sizeof(double)),
                  0);
        EXPECT_EQ(std::memcmp(many.reflected.data(), one.reflected.data(),
                              one.reflected.size() * sizeof(double)),
                  0);
        EXPECT_EQ(std::memcmp(many.transmitted.data(), one.transmitted.data(),
                              one.transmitted.size() * sizeof(double)),
                  0);
    }
    // A point computed on its own has its bits within the sweep.
    for (const std::size_t i : {0u, 39u, 40u, 177u, 300u}) {
        // The chosen points include both ends of the sweep and both sides of the first change of
        // offset, 39 and 40, where anything carried over from the preceding point would show.
        const Fractions alone =
            run(three_films(), {angles[i]}, {psi[i]}, cplx(0.6, 0.3), cplx(-0.2, 0.7));
        for (int32_t j = 0; j < 3; ++j)
            EXPECT_EQ(std::memcmp(&alone.absorbed[j], &one.absorbed[3 * i + j], sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&alone.reflected[0], &one.reflected[i], sizeof(double)), 0);
    }
}

TEST(AbsorptionEntryPoint, PointsOutsideTheirDomainAreMarkedAlone) {
    const std::vector<double> angles = {0.3, NAN, 0.5, 0.2}, psi = {0.0, 0.0, INFINITY, 0.1};
    const Fractions f = run(three_films(), angles, psi, 1.0, 0.0);
    // The call as a whole reports bad input although two of its points are good, so a caller has
    // to read the per-point statuses to find the usable results.
    EXPECT_EQ(f.call_status, calvera::legacy::kFieldsBadInput);
    const std::vector<int32_t> want = {0, 4, 4, 0};
    EXPECT_EQ(f.status, want);
    for (const std::size_t i : {1u, 2u}) {
        EXPECT_TRUE(std::isnan(f.reflected[i]) && std::isnan(f.transmitted[i]));
        // The whole row of a bad point is NaN, three films wide, and the rows on either side of it
        // keep their values.
        for (int32_t j = 0; j < 3; ++j) EXPECT_TRUE(std::isnan(f.absorbed[3 * i + j]));
    }
    for (const std::size_t i : {0u, 3u}) EXPECT_NEAR(f.sum(i), 1.0, 1e-12);
}

// A fault in the stack, wavelength or polarisation concerns every point, so unlike a bad angle it
// marks them all. Zero amplitudes count as bad input because the fractions would be divided by a
// zero incident flux.
TEST(AbsorptionEntryPoint, RefusesStacksAndWavesOutsideTheirDomain) {
    struct Case {
        const char *name;
        std::vector<Layer> layers;
        double wavelength;
        cplx e_p, e_s;
        int32_t status;
    };
    std::vector<Layer> negative = three_films();
    negative[2].thickness = -0.01;
    std::vector<Layer> nan_axis = three_films();
    nan_axis[3].phi = NAN;
    const Case cases[] = {
        {"no layers", {}, kLambda, 1.0, 0.0, calvera::legacy::kFieldsNoStack},
        {"negative wavelength", three_films(), -0.5, 1.0, 0.0, calvera::legacy::kFieldsBadInput},
        {"negative thickness", negative, kLambda, 1.0, 0.0, calvera::legacy::kFieldsBadInput},
        {"NaN axis", nan_axis, kLambda, 1.0, 0.0, calvera::legacy::kFieldsBadInput},
        {"NaN polarisation", three_films(), kLambda, cplx(NAN, 0.0), 0.0,
         calvera::legacy::kFieldsBadInput},
        {"no incident light", three_films(), kLambda, 0.0, 0.0, calvera::legacy::kFieldsBadInput},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both points are valid in themselves, so the status can only come from the shared input.
        // The empty stack has no absorbed values to look at; the other cases have two rows of
        // three.
        const Fractions f = run(c.layers, {0.3, 0.6}, {0.0, 0.1}, c.e_p, c.e_s, 1, c.wavelength);
        EXPECT_EQ(f.call_status, c.status);
        EXPECT_EQ(f.status, std::vector<int32_t>(2, c.status));
        for (double v : f.reflected) EXPECT_TRUE(std::isnan(v));
        for (double v : f.transmitted) EXPECT_TRUE(std::isnan(v));
        for (double v : f.absorbed) EXPECT_TRUE(std::isnan(v));
    }
}

TEST(AbsorptionEntryPoint, StacksWithoutFilms) {
    // A bare interface: nothing to absorb in, R + T = 1; one medium: all of
    // the light goes on. No absorbed array is read or written.
    const Arrays bare({iso(1.0), iso(2.25)});
    const Arrays alone({iso(2.25)});
    for (const Arrays *a : {&bare, &alone}) {
        const int32_t n = a->n(), points = 2, threads = 1;
        const double angles[2] = {0.2, 1.0}, psi[2] = {0.0, 0.0};
        // Elliptical light of unit norm, 0.36 + 0.64 = 1, with s a quarter period out of phase
        // with p, so both polarisations are exercised in one call.
        const Complex pol[2] = {{0.6, 0.0}, {0.0, 0.8}};
        double reflected[2], transmitted[2];
        int32_t status[2];
        EXPECT_EQ(calvera_4x4_absorption(&n, &points, a->eo.data(), a->ee.data(), a->ph.data(),
                                         a->th.data(), a->d.data(), &kLambda, angles, psi, pol,
                                         nullptr, reflected, transmitted, status, &threads),
                  0);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(reflected[i] + transmitted[i], 1.0, 1e-14);
            if (n == 1) {
                // Without an interface nothing can reflect, so the zero is required exactly and
                // not just within rounding.
                EXPECT_EQ(reflected[i], 0.0);
            }
        }
    }
    // No points: nothing read or written.
    const int32_t n = 3, none = 0, threads = 1;
    // One variable stands in for all three output arrays, so a write to any of them changes it.
    // The input pointers are null, which means the point count has to be looked at before any of
    // them is dereferenced.
    double untouched = -7.0;
    int32_t status = -7;
    EXPECT_EQ(calvera_4x4_absorption(&n, &none, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, &untouched, &untouched,
                                     &untouched, &status, &threads),
              0);
    EXPECT_EQ(untouched, -7.0);
    EXPECT_EQ(status, -7);
}

}  // namespace
