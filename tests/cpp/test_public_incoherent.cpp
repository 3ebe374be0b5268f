// The public functions of incoherent stacks and averaged Mueller matrices:
// calvera_solve_incoherent against calvera_incoherent_4x4 called wavelength
// by wavelength, calvera_average_mueller against calvera_mueller_average
// (aperture, band with one permittivity set per node, thickness spread),
// calvera_line_shape_nodes against calvera_spectral_nodes, bit for bit;
// optional outputs, threads and pieces; the refusals and the per-point
// statuses with NaN outputs.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "public_stack.h"
#include "test_support.h"

namespace {

using namespace calvera_test;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Air | birefringent film | thick absorbing incoherent glass slab | film |
// air: a substrate seen from both sides.
PublicStack slab_stack(int32_t n_sets) {
    PublicStack s({isotropic(C(1.0)),
                   {C(2.3, 0.002), C(2.6, 0.004), 0.6, 0.3, 0.21},
                   isotropic(C(2.25, 1e-5), 800.0),
                   isotropic(C(1.9), 0.13),
                   isotropic(C(1.0))},
                  n_sets);
    // One flag per layer, outer media included. The 0 at index 2 makes only the slab of thickness
    // 800 incoherent; the thin films at 1 and 3 keep their interference.
    s.coherent = {1, 1, 0, 1, 1};
    return s;
}

// Wavelengths times directions. Angles and azimuths are read in pairs, not crossed, so both
// vectors need the same length; n_p() counts the angles alone. The default grid gives 3 * 4 = 12
// entries, wavelength as the slow index: direction p of wavelength w is entry w * n_p() + p.
struct Grid {
    std::vector<double> wavelengths{0.55, 0.43, 0.7};
    // The angle 0.35 comes twice, with azimuths 0.0 and 1.1, so two neighbouring directions differ
    // in azimuth alone.
    std::vector<double> angles{0.0, 0.35, 0.35, 0.9};
    std::vector<double> azimuths{0.0, 0.0, 1.1, 0.4};
    int32_t n_w() const { return static_cast<int32_t>(wavelengths.size()); }
    int32_t n_p() const { return static_cast<int32_t>(angles.size()); }
    size_t entries() const { return wavelengths.size() * angles.size(); }
};

// Output buffers for e entries: 32 values of each Mueller output, 4 power fractions and one status
// per entry. They start filled with sentinels, so an entry the library never writes does not pass
// for a result.
struct Results {
    std::vector<double> mueller, normalised, power;
    std::vector<int32_t> status;
    // -1 is not a status code, so a result whose call returned nothing cannot be taken for
    // CALVERA_OK.
    int32_t returned = -1;
    explicit Results(size_t e)
        : mueller(doubles(32 * e)),
          normalised(doubles(32 * e)),
          power(doubles(4 * e)),
          status(statuses(e)) {}
    // Leaves out the return value on purpose: the legacy routines report through their arrays
    // only, so their Results keep returned at -1 while the public ones hold CALVERA_OK.
    bool same(const Results &o) const {
        return same_values(mueller, o.mueller) && same_values(normalised, o.normalised) &&
               same_values(power, o.power) && status == o.status;
    }
};

Results solve(const PublicStack &s, const Grid &g, int32_t threads = 1) {
    Results r(g.entries());
    const calvera_stack v = s.view();
    r.returned = calvera_solve_incoherent(
        &v, g.n_w(), g.wavelengths.data(), g.n_p(), g.angles.data(), g.azimuths.data(),
        r.mueller.data(), r.normalised.data(), r.power.data(), r.status.data(), threads);
    return r;
}

TEST(PublicIncoherent, BitsOfTheLegacyRoutineWavelengthByWavelength) {
    const Grid g;
    // A stack carries either one permittivity set for the whole call or one per wavelength; 3 is
    // the number of wavelengths in the default grid.
    for (int32_t sets : {1, 3}) {
        const PublicStack s = slab_stack(sets);
        const Results got = solve(s, g);
        EXPECT_EQ(got.returned, CALVERA_OK);
        Results want(g.entries());
        const int32_t n = s.n_layers(), np = g.n_p(), threads = 1;
        for (int32_t w = 0; w < g.n_w(); ++w) {
            // With a single set every wavelength reads set 0; with three, wavelength w reads set
            // w.
            const int32_t set = sets == 1 ? 0 : w;
            // First entry of wavelength w in the flat outputs. For w = 2 it is 2 * 4 = 8, so the
            // legacy call writes Mueller values from 32 * 8 = 256 and power fractions from 4 * 8 =
            // 32, where the public call put them.
            const size_t k0 = static_cast<size_t>(w) * np;
            // The legacy routine handles one wavelength per call and takes its scalars by address,
            // hence the named locals for the counts and the thread number.
            calvera_incoherent_4x4(
                &n, &np, s.eps_o_of(set), s.eps_e_of(set), s.phi.data(), s.theta.data(),
                s.thickness.data(), s.coherent.data(), &g.wavelengths[static_cast<size_t>(w)],
                g.angles.data(), g.azimuths.data(), &want.mueller[32 * k0],
                &want.normalised[32 * k0], &want.power[4 * k0], &want.status[k0], &threads);
        }
        EXPECT_TRUE(got.same(want)) << sets << " sets";
        // Reflection from the front of a lossy slab: m11 between 0 and 1.
        EXPECT_GT(got.mueller[0], 0.0);
        EXPECT_LT(got.mueller[0], 1.0);
    }
}

// A thick lossless plate in air adds its two faces' reflections by
// intensity: R = 2 r / (1 + r), T = (1 - r) / (1 + r) for each polarisation,
// r the reflectance of one face (Fresnel).
TEST(PublicIncoherent, ThickPlateAddsItsFacesByIntensity) {
    // Permittivity 2.25 without an imaginary part is the index 1.5 used in the formulas below. It
    // is the same at both wavelengths, so the expected values depend on the angle only.
    PublicStack s({isotropic(C(1.0)), isotropic(C(2.25), 1000.0), isotropic(C(1.0))});
    s.coherent = {1, 0, 1};
    Grid g;
    g.wavelengths = {0.6, 0.45};
    g.angles = {0.0, 0.5, 1.1};
    g.azimuths = {0.0, 0.3, -1.0};
    const Results got = solve(s, g);
    ASSERT_EQ(got.returned, CALVERA_OK);
    for (size_t k = 0; k < g.entries(); ++k) {
        // Directions run fastest, so k % 3 picks the angle: entry 4 is the second wavelength at
        // 0.5 rad. The azimuth drops out because every layer is isotropic.
        const double a = g.angles[k % 3], n = 1.5;
        // cb is the cosine of the refraction angle inside the plate, from Snell's law sin(b) =
        // sin(a) / n.
        const double ca = std::cos(a), cb = std::sqrt(1.0 - std::pow(std::sin(a) / n, 2));
        // At normal incidence both reflectances are (0.5 / 2.5)^2 = 0.04, which gives R = 0.08 /
        // 1.04 = 0.0769 and T = 0.96 / 1.04 = 0.9231, together 1 as a lossless plate requires.
        const double rp = std::pow((n * ca - cb) / (n * ca + cb), 2);
        const double rs = std::pow((ca - n * cb) / (ca + n * cb), 2);
        // Four fractions per entry: reflected p and s, then transmitted p and s.
        const double *p = &got.power[4 * k];
        EXPECT_NEAR(p[0], 2 * rp / (1 + rp), 1e-12) << k;
        EXPECT_NEAR(p[1], 2 * rs / (1 + rs), 1e-12) << k;
        EXPECT_NEAR(p[2], (1 - rp) / (1 + rp), 1e-12) << k;
        EXPECT_NEAR(p[3], (1 - rs) / (1 + rs), 1e-12) << k;
    }
}

TEST(PublicIncoherent, OptionalOutputsThreadsAndPieces) {
    Grid g;
    g.angles.clear();
    g.azimuths.clear();
    for (int i = 0; i < 19; ++i) {
        g.angles.push_back(0.07 * i);
        // Integer division makes runs of equal azimuth: 0.0 for i = 0 .. 5, 0.3 for 6 .. 9, 0.6
        // for 10 .. 14 and 0.9 for 15 .. 18. The largest angle, 0.07 * 18 = 1.26 rad, stays short
        // of grazing incidence.
        g.azimuths.push_back(i < 6 ? 0.0 : 0.3 * (i / 5));
    }
    const PublicStack s = slab_stack(3);
    const Results one = solve(s, g, 1);
    // The split of the 57 entries over threads must not change a single bit; 7 threads cannot
    // share them evenly.
    for (int32_t threads : {2, 7, 0}) EXPECT_TRUE(solve(s, g, threads).same(one)) << threads;

    // Only the power fractions.
    Results only(g.entries());
    const calvera_stack v = s.view();
    calvera_solve_incoherent(&v, g.n_w(), g.wavelengths.data(), g.n_p(), g.angles.data(),
                             g.azimuths.data(), nullptr, nullptr, only.power.data(),
                             only.status.data(), 2);
    EXPECT_TRUE(same_values(only.power, one.power));
    EXPECT_EQ(only.status, one.status);

    // The middle wavelength alone, points 4 .. 12.
    PublicStack middle = slab_stack(1);
    // The one set of this stack becomes a copy of set 1, the set the full solve used for
    // wavelength index 1. Without the copy the two solves need not describe the same materials.
    middle.eps_o.assign(s.eps_o_of(1), s.eps_o_of(1) + s.n_layers());
    middle.eps_e.assign(s.eps_e_of(1), s.eps_e_of(1) + s.n_layers());
    Grid sub;
    sub.wavelengths = {g.wavelengths[1]};
    sub.angles.assign(g.angles.begin() + 4, g.angles.begin() + 13);
    sub.azimuths.assign(g.azimuths.begin() + 4, g.azimuths.begin() + 13);
    const Results part = solve(middle, sub, 3);
    // Where the piece starts in the full solution: one whole wavelength of 19 directions, then 4
    // more, entry 23. Nine entries follow, since begin() + 13 is exclusive.
    const size_t k0 = 19 + 4;
    EXPECT_TRUE(same_range(part.mueller.data(), one.mueller.data() + 32 * k0, 0, 32 * 9));
    EXPECT_TRUE(same_range(part.power.data(), one.power.data() + 4 * k0, 0, 4 * 9));
}

// The averages through the public struct and through the legacy routine's
// 28 arguments.
struct AverageCase {
    const char *name;
    // The initialisers below give, in order: numerical aperture, radial and azimuthal node counts,
    // line shape, bandwidth, spectral node count, thickness layer, thickness standard deviation
    // and thickness node count.
    calvera_average average;
};

TEST(PublicIncoherent, AveragesHaveTheLegacyBits) {
    const std::vector<AverageCase> cases = {
        {"no average", {0.0, 0, 0, CALVERA_LINE_NONE, 0.0, 0, 0, 0.0, 0}},
        {"aperture", {0.2, 3, 5, CALVERA_LINE_NONE, 0.0, 0, 0, 0.0, 0}},
        {"Gaussian band", {0.0, 0, 0, CALVERA_LINE_GAUSSIAN, 0.02, 4, 0, 0.0, 0}},
        {"top-hat band, thickness spread", {0.0, 0, 0, CALVERA_LINE_TOP_HAT, 0.01, 3, 1, 0.01, 5}},
        {"all three", {0.1, 2, 3, CALVERA_LINE_GAUSSIAN, 0.01, 2, 3, 0.02, 3}},
    };
    const Grid g;
    const double wavelength = 0.6;
    for (const AverageCase &c : cases)
        for (bool per_node : {false, true}) {
            const calvera_average &a = c.average;
            const int32_t nodes = a.line_shape == CALVERA_LINE_NONE ? 1 : a.n_spectral;
            // Without a band there is one node, and one set per node is then the case already run
            // with per_node false.
            if (per_node && nodes == 1) continue;
            const PublicStack s = slab_stack(per_node ? nodes : 1);
            const calvera_stack v = s.view();
            Results got(g.angles.size()), want(g.angles.size());
            got.returned = calvera_average_mueller(
                &v, &a, wavelength, g.n_p(), g.angles.data(), g.azimuths.data(), got.mueller.data(),
                got.normalised.data(), got.power.data(), got.status.data(), 2);
            const int32_t n = s.n_layers(), np = g.n_p(), threads = 1;
            // The struct leaves the counts of an unused average at 0, while the legacy routine
            // gets one node for it. The next lines translate the same way, with layer -1 for no
            // thickness spread.
            const int32_t n_radial = a.numerical_aperture > 0 ? a.n_radial : 1;
            const int32_t n_azimuth = a.numerical_aperture > 0 ? a.n_azimuth : 1;
            const int32_t n_spectral = nodes, n_eps_sets = per_node ? nodes : 0;
            const int32_t n_thickness = a.n_thickness > 1 ? a.n_thickness : 1;
            const int32_t layer = a.n_thickness > 1 ? a.thickness_layer : -1;
            // The permittivities go in twice: as the stack's own and as the sets per node.
            // n_eps_sets tells which counts, 0 meaning that no sets per node are given.
            calvera_mueller_average(
                &n, &np, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
                s.thickness.data(), s.coherent.data(), &wavelength, g.angles.data(),
                g.azimuths.data(), &a.numerical_aperture, &n_radial, &n_azimuth, &a.line_shape,
                &a.bandwidth, &n_spectral, &n_eps_sets, s.eps_o.data(), s.eps_e.data(), &layer,
                &a.thickness_sd, &n_thickness, want.mueller.data(), want.normalised.data(),
                want.power.data(), want.status.data(), &threads);
            const std::string what = std::string(c.name) + (per_node ? ", sets per node" : "");
            EXPECT_EQ(got.returned, CALVERA_OK) << what;
            EXPECT_TRUE(got.same(want)) << what;
        }
    // No average at all is the incoherent solution.
    const PublicStack s = slab_stack(1);
    const calvera_stack v = s.view();
    const calvera_average none = {0.0, 0, 0, CALVERA_LINE_NONE, 0.0, 0, 0, 0.0, 0};
    Results avg(g.angles.size());
    calvera_average_mueller(&v, &none, 0.55, g.n_p(), g.angles.data(), g.azimuths.data(),
                            avg.mueller.data(), avg.normalised.data(), avg.power.data(),
                            avg.status.data(), 1);
    // The average takes a single wavelength, so the grid is cut to the same 0.55 with its
    // directions kept.
    Grid one = g;
    one.wavelengths = {0.55};
    EXPECT_TRUE(avg.same(solve(s, one)));
}

// An average outside its values is refused for the whole call; a cone that
// reaches grazing incidence fails its point alone.
TEST(PublicIncoherent, AverageRefusalsAndGrazingCones) {
    const PublicStack s = slab_stack(1);
    const calvera_stack v = s.view();
    const std::vector<double> angles = {0.2, 1.45}, azimuths = {0.0, 0.0};
    struct Row {
        const char *name;
        calvera_average average;
    };
    // The first aperture, 1.0, equals the index of the air in front, so equality is refused
    // already. The thickness spread of 1.0 is wide against the film's 0.21. The last row asks for
    // 256 * 1024 * 256 = 67108864 combinations of nodes.
    const Row refused[] = {
        {"aperture beyond the medium's index", {1.0, 2, 2, 0, 0.0, 0, 0, 0.0, 0}},
        {"aperture without radii", {0.2, 0, 2, 0, 0.0, 0, 0, 0.0, 0}},
        {"negative aperture", {-0.1, 2, 2, 0, 0.0, 0, 0, 0.0, 0}},
        {"unknown line shape", {0.0, 0, 0, 3, 0.01, 2, 0, 0.0, 0}},
        {"band of no nodes", {0.0, 0, 0, CALVERA_LINE_GAUSSIAN, 0.01, 0, 0, 0.0, 0}},
        {"NaN bandwidth", {0.0, 0, 0, CALVERA_LINE_TOP_HAT, kNaN, 2, 0, 0.0, 0}},
        {"spread of an outer medium", {0.0, 0, 0, 0, 0.0, 0, 0, 0.01, 3}},
        {"spread reaching negative thickness", {0.0, 0, 0, 0, 0.0, 0, 1, 1.0, 5}},
        {"too many nodes", {0.1, 256, 1024, CALVERA_LINE_GAUSSIAN, 0.01, 256, 0, 0.0, 0}},
    };
    for (const Row &row : refused) {
        Results r(2);
        r.returned = calvera_average_mueller(&v, &row.average, 0.6, 2, angles.data(),
                                             azimuths.data(), r.mueller.data(), r.normalised.data(),
                                             r.power.data(), r.status.data(), 1);
        EXPECT_EQ(r.returned, CALVERA_BAD_ARGUMENT) << row.name;
        for (int32_t st : r.status) EXPECT_EQ(st, CALVERA_BAD_ARGUMENT) << row.name;
        EXPECT_TRUE(all_nan(r.mueller.data(), 0, 64)) << row.name;
        EXPECT_TRUE(all_nan(r.power.data(), 0, 8)) << row.name;
    }
    Results null_average(2);
    EXPECT_EQ(
        calvera_average_mueller(&v, nullptr, 0.6, 2, angles.data(), azimuths.data(), nullptr,
                                nullptr, null_average.power.data(), null_average.status.data(), 1),
        CALVERA_BAD_ARGUMENT);
    EXPECT_TRUE(all_nan(null_average.power.data(), 0, 8));

    // NA 0.3 around 1.45 rad reaches past grazing incidence; around 0.2 not.
    const calvera_average cone = {0.3, 2, 4, 0, 0.0, 0, 0, 0.0, 0};
    // The cone's half-angle in air is asin(0.3) = 0.305 rad. Around 0.2 it ends at 0.505; around
    // 1.45 it would end at 1.755, past pi/2 = 1.571.
    Results r(2);
    r.returned =
        calvera_average_mueller(&v, &cone, 0.6, 2, angles.data(), azimuths.data(), r.mueller.data(),
                                r.normalised.data(), r.power.data(), r.status.data(), 1);
    EXPECT_EQ(r.status[0], CALVERA_OK);
    EXPECT_EQ(r.status[1], CALVERA_BAD_VALUE);
    // One failed point sets the return value of the call, although the other point is valid and
    // keeps its results.
    EXPECT_EQ(r.returned, CALVERA_BAD_VALUE);
    EXPECT_TRUE(std::isfinite(r.mueller[0]));
    EXPECT_TRUE(all_nan(r.mueller.data(), 32, 64));
    // A stack with one set per node needs as many nodes.
    const PublicStack three = slab_stack(3);
    const calvera_stack v3 = three.view();
    const calvera_average two_nodes = {0.0, 0, 0, CALVERA_LINE_GAUSSIAN, 0.01, 2, 0, 0.0, 0};
    // Three sets against two nodes is reported as a fault of the stack, not of the average, which
    // is valid by itself. All three result arrays may be NULL here; the status array is still
    // passed.
    EXPECT_EQ(calvera_average_mueller(&v3, &two_nodes, 0.6, 2, angles.data(), azimuths.data(),
                                      nullptr, nullptr, nullptr, r.status.data(), 1),
              CALVERA_BAD_STACK);
}

TEST(PublicIncoherent, LineShapeNodes) {
    struct Row {
        int32_t shape, n;
        double wavelength, width;
        int32_t status;
    };
    const Row rows[] = {
        {CALVERA_LINE_NONE, 1, 0.5, 0.0, CALVERA_OK},
        {CALVERA_LINE_GAUSSIAN, 5, 0.5, 0.02, CALVERA_OK},
        {CALVERA_LINE_TOP_HAT, 4, 0.5, 0.1, CALVERA_OK},
        {CALVERA_LINE_NONE, 3, 0.5, 0.0, CALVERA_BAD_ARGUMENT},
        {CALVERA_LINE_GAUSSIAN, 0, 0.5, 0.02, CALVERA_BAD_ARGUMENT},
        {CALVERA_LINE_GAUSSIAN, 257, 0.5, 0.02, CALVERA_BAD_ARGUMENT},
        {CALVERA_LINE_TOP_HAT, 3, 0.5, -0.1, CALVERA_BAD_ARGUMENT},
        {CALVERA_LINE_TOP_HAT, 3, 0.5, 1.5, CALVERA_BAD_ARGUMENT},  // a node below zero
        {7, 3, 0.5, 0.1, CALVERA_BAD_ARGUMENT},
        {CALVERA_LINE_GAUSSIAN, 3, kNaN, 0.1, CALVERA_NOT_FINITE},
    };
    for (const Row &row : rows) {
        // Buffer length for the row: a count of 0 gives empty buffers, while the refused 257 still
        // gets real ones, because a refused call writes NaN to all n nodes and weights.
        const size_t n = row.n > 0 && row.n < 300 ? static_cast<size_t>(row.n) : 0;
        std::vector<double> nodes = doubles(n), weights = doubles(n);
        std::vector<double> old_nodes = doubles(n), old_weights = doubles(n);
        const int32_t r = calvera_line_shape_nodes(row.shape, row.n, row.wavelength, row.width,
                                                   nodes.data(), weights.data());
        EXPECT_EQ(r, row.status) << row.shape << " " << row.n;
        if (r == CALVERA_OK) {
            // Compared only for accepted rows; the legacy routine has no status argument to check
            // a refusal against.
            calvera_spectral_nodes(&row.shape, &row.n, &row.wavelength, &row.width,
                                   old_nodes.data(), old_weights.data());
            EXPECT_TRUE(same_values(nodes, old_nodes));
            EXPECT_TRUE(same_values(weights, old_weights));
        } else {
            EXPECT_TRUE(all_nan(nodes.data(), 0, n));
            EXPECT_TRUE(all_nan(weights.data(), 0, n));
        }
    }
}

}  // namespace
