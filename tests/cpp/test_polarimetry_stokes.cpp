// Stokes vectors: the polarisation states of named ellipses (exact for the
// common ones), the round trip ellipse -> Stokes -> ellipse, the sign of S3
// against the sense of rotation of the real field, circular light from a
// quarter-wave plate, the degree of polarisation of coherent results, and
// the statuses of calvera_stokes and calvera_stokes_of_ellipse.
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "test_polarimetry_fixtures.h"

namespace {

using namespace calvera_test::polarimetry;

using Stokes = std::array<double, 4>;

Stokes ellipse_stokes(double azimuth, double ellipticity, int32_t *status_out = nullptr) {
    Stokes s{};
    int32_t n = 1, status = -1;
    calvera_stokes_of_ellipse(&n, &azimuth, &ellipticity, s.data(), &status);
    if (status_out) *status_out = status;
    return s;
}

struct Outgoing {
    Stokes s;
    double degree, azimuth, ellipticity;
    int32_t status;
};

Outgoing through(const Jones &j, const Stokes &in) {
    const std::array<Complex, 4> jones = library_order(j);
    double m[16];
    int32_t n = 1, raw = 0, status = -1;
    calvera_mueller(&n, jones.data(), m, &raw, &status);
    Outgoing out{};
    double pol[3];
    calvera_stokes(&n, m, &n, in.data(), out.s.data(), pol, &out.status);
    out.degree = pol[0];
    out.azimuth = pol[1];
    out.ellipticity = pol[2];
    return out;
}

// Stokes vector of a field (E_p, E_s) straight from the definitions.
Stokes field_stokes(cplx ep, cplx es) {
    const cplx x = ep * std::conj(es);
    return {std::norm(ep) + std::norm(es), std::norm(ep) - std::norm(es), 2 * x.real(),
            2 * x.imag()};
}

// Sense of rotation of the real field Re[(E_p p + E_s s) exp(-i w t)] about
// k: the k component of E x dE/dt (a constant for a plane wave), in units
// of omega. Positive: counter-clockwise for an observer looking towards the
// source, who sees p and s as the x and y axes of a right-handed frame.
double rotation_about_k(cplx ep, cplx es) {
    // E(0) = (Re ep, Re es); dE/dt(0) = omega (Im ep, Im es).
    return ep.real() * es.imag() - es.real() * ep.imag();
}

// ---------------------------------------------------------------------------
// Input states
// ---------------------------------------------------------------------------

TEST(PolarimetryStokes, CommonStatesAreExact) {
    const double d = kPi / 180.0;
    struct Row {
        const char *name;
        double azimuth, ellipticity;  // radians
        Stokes want;
    };
    // Angles as R converts degrees: x / 180 * pi.
    const Row rows[] = {
        {"p", 0.0, 0.0, {1, 1, 0, 0}},
        {"s", 90.0 / 180.0 * kPi, 0.0, {1, -1, 0, 0}},
        {"s, from the other side", -90.0 / 180.0 * kPi, 0.0, {1, -1, 0, 0}},
        {"+45 degrees", 45.0 / 180.0 * kPi, 0.0, {1, 0, 1, 0}},
        {"-45 degrees", -45.0 / 180.0 * kPi, 0.0, {1, 0, -1, 0}},
        {"+135 degrees, the -45 axis", 135.0 / 180.0 * kPi, 0.0, {1, 0, -1, 0}},
        {"right-handed circular", 0.0, 45.0 / 180.0 * kPi, {1, 0, 0, 1}},
        {"left-handed circular", 0.0, -45.0 / 180.0 * kPi, {1, 0, 0, -1}},
        {"circular at any azimuth", 30 * d, kPi / 4, {1, 0, 0, 1}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        int32_t status = -1;
        const Stokes s = ellipse_stokes(r.azimuth, r.ellipticity, &status);
        EXPECT_EQ(status, 0);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(s[k], r.want[k]) << "S" << k;
    }
}

// A general ellipse (azimuth a, ellipticity e): the field
// E(t) = u cos wt + v sin wt with major axis u = cos e (cos a, sin a) and
// minor axis v = sin e (sin a, -cos a), so that for e > 0 it turns from u
// towards v, clockwise for the observer facing the source. With
// exp(-i omega t) its complex amplitude is u + i v. The library's Stokes
// vector of (a, e) must be that field's, and describing it must give back
// a and e.
TEST(PolarimetryStokes, EllipsesRoundTripAndMatchTheirField) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> az(-kPi / 2, kPi / 2), el(-kPi / 4, kPi / 4);
    for (int n = 0; n < 500; ++n) {
        const double a = az(rng), e = el(rng);
        SCOPED_TRACE("azimuth " + std::to_string(a) + ", ellipticity " + std::to_string(e));
        const cplx ep(std::cos(e) * std::cos(a), std::sin(e) * std::sin(a));
        const cplx es(std::cos(e) * std::sin(a), -std::sin(e) * std::cos(a));
        EXPECT_LT(rotation_about_k(ep, es) * e, 0.0) << "e > 0 must turn clockwise";
        const Stokes s = ellipse_stokes(a, e);
        const Stokes want = field_stokes(ep, es);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(s[k], want[k], 1e-15) << "S" << k;

        const Outgoing o = through(Jones{{{1, 0}, {0, 1}}}, s);
        EXPECT_EQ(o.status, 0);
        EXPECT_NEAR(o.degree, 1.0, 1e-15);
        EXPECT_NEAR(o.azimuth, a, 1e-13);
        EXPECT_NEAR(o.ellipticity, e, 1e-15);
    }
}

// The handedness of S3 from first principles: for random fields, S3 > 0
// exactly when the real field turns clockwise for an observer looking
// towards the source.
TEST(PolarimetryStokes, PositiveS3TurnsClockwiseSeenFromTheReceiver) {
    std::mt19937_64 rng(12);
    std::normal_distribution<double> g;
    for (int n = 0; n < 200; ++n) {
        const cplx ep(g(rng), g(rng)), es(g(rng), g(rng));
        // The field as the image of a p-polarised unit input under the Jones
        // matrix [[ep, 0], [es, 0]].
        const Outgoing o = through(Jones{{{ep, 0}, {es, 0}}}, {1, 1, 0, 0});
        const double turn = rotation_about_k(ep, es);
        EXPECT_EQ(o.s[3] > 0, turn < 0) << "S3 " << o.s[3] << ", rotation " << turn;
        EXPECT_NEAR(o.s[3], -2 * turn, 1e-14 * o.s[0]);
    }
}

// A quarter-wave plate with its fast axis at +45 degrees makes p light
// right-handed circular, at -45 degrees left-handed; the real field turns
// the way the sign of S3 says.
TEST(PolarimetryStokes, QuarterWavePlateMakesCircularLight) {
    const Stokes p{1, 1, 0, 0};
    struct Row {
        const char *name;
        double axis;
        double s3, ellipticity;
    };
    const Row rows[] = {{"fast axis at +45 degrees", kPi / 4, 1, kPi / 4},
                        {"fast axis at -45 degrees", -kPi / 4, -1, -kPi / 4}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const Jones qwp = retarder(r.axis, kPi / 2);
        const Outgoing o = through(qwp, p);
        EXPECT_NEAR(o.s[0], 1.0, 1e-15);
        EXPECT_NEAR(o.s[1], 0.0, 1e-15);
        EXPECT_NEAR(o.s[2], 0.0, 1e-15);
        EXPECT_NEAR(o.s[3], r.s3, 1e-15);
        EXPECT_NEAR(o.ellipticity, r.ellipticity, 1e-8);
        EXPECT_NEAR(o.degree, 1.0, 1e-15);
        // The output field of the plate itself.
        const double turn = rotation_about_k(qwp[0][0], qwp[1][0]);
        EXPECT_LT(turn * r.s3, 0.0);
    }
    // The binary-exact plate at +45 degrees gives exactly (1, 0, 0, 1).
    const double h = 0.5;
    const Jones exact{{{cplx(h, h), cplx(h, -h)}, {cplx(h, -h), cplx(h, h)}}};
    const Outgoing o = through(exact, p);
    EXPECT_EQ(o.s, (Stokes{1, 0, 0, 1}));
    EXPECT_EQ(o.ellipticity, kPi / 4);
    EXPECT_TRUE(std::isnan(o.azimuth)) << "circular light has no major axis";
}

// ---------------------------------------------------------------------------
// Coherent results
// ---------------------------------------------------------------------------

// One coherent computation (a single Jones matrix) keeps any fully
// polarised input fully polarised; unpolarised input comes out with a
// degree between 0 and 1, that of the Mueller matrix's first column.
TEST(PolarimetryStokes, CoherentResultsAreFullyPolarised) {
    std::vector<std::pair<std::string, Jones>> cases;
    for (const StackJones &s : reference_stack_jones()) {
        cases.push_back({s.name + ", reflection", s.r});
        cases.push_back({s.name + ", transmission", s.t});
    }
    std::mt19937_64 rng(13);
    for (int n = 0; n < 50; ++n)
        cases.push_back({"random " + std::to_string(n), random_jones(rng)});
    std::uniform_real_distribution<double> az(-kPi / 2, kPi / 2), el(-kPi / 4, kPi / 4);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        for (int k = 0; k < 20; ++k) {
            const Outgoing o = through(c.second, ellipse_stokes(az(rng), el(rng)));
            EXPECT_EQ(o.status, 0);
            EXPECT_NEAR(o.degree, 1.0, 1e-13);
        }
        const Outgoing u = through(c.second, {1, 0, 0, 0});
        const Mueller m = library_mueller(c.second);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(u.s[k], m[k][0]);
        EXPECT_GE(u.degree, 0.0);
        EXPECT_LE(u.degree, 1.0 + 1e-15);
    }
}

// An isotropic reflection (diagonal Jones matrix) at oblique incidence
// polarises unpolarised light partly, towards s: degree |Rs - Rp| / (Rs +
// Rp), azimuth pi/2 (s) where |rs| > |rp|.
TEST(PolarimetryStokes, ReflectionPolarisesUnpolarisedLightTowardsS) {
    const cplx rp(0.12, 0.03), rs(-0.35, 0.1);
    const Outgoing o = through(Jones{{{rp, 0}, {0, rs}}}, {1, 0, 0, 0});
    const double Rp = std::norm(rp), Rs = std::norm(rs);
    EXPECT_NEAR(o.degree, (Rs - Rp) / (Rs + Rp), 1e-15);
    EXPECT_EQ(o.azimuth, kPi / 2);
    EXPECT_EQ(o.ellipticity, 0.0);
}

// ---------------------------------------------------------------------------
// Statuses
// ---------------------------------------------------------------------------

TEST(PolarimetryStokes, EllipseEntryPointRefusesImpossibleStates) {
    struct Row {
        const char *name;
        double azimuth, ellipticity;
        int32_t status;
    };
    const Row rows[] = {
        {"ellipticity just beyond pi/4", 0.0, std::nextafter(kPi / 4, 1.0), 3},
        {"ellipticity -1", 0.3, -1.0, 3},
        {"NaN azimuth", NAN, 0.0, 2},
        {"infinite ellipticity", 0.0, INFINITY, 2},
        {"azimuth of many turns", 40.0, 0.1, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        int32_t status = -1;
        const Stokes s = ellipse_stokes(r.azimuth, r.ellipticity, &status);
        EXPECT_EQ(status, r.status);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(std::isnan(s[k]), r.status != 0);
    }
}

TEST(PolarimetryStokes, StokesEntryPointReportsEveryOutcome) {
    // Four Mueller matrices: identity, zero (no light), NaN (a point that
    // was not computed), a p polariser.
    std::vector<double> m(64, 0.0);
    for (int k = 0; k < 4; ++k) m[5 * k] = 1.0;
    m[32] = NAN;
    m[48] = m[49] = m[52] = m[53] = 0.5;
    const int32_t n = 4;
    std::vector<double> out(16), pol(12);
    std::vector<int32_t> status(4, -1);

    const Stokes circular{1, 0, 0, 1};
    const int32_t one = 1;
    EXPECT_EQ(
        calvera_stokes(&n, m.data(), &one, circular.data(), out.data(), pol.data(), status.data()),
        2);
    EXPECT_EQ(status, (std::vector<int32_t>{0, 1, 2, 0}));
    EXPECT_EQ(pol[0], 1.0);           // identity: fully polarised
    EXPECT_TRUE(std::isnan(pol[3]));  // no light: no degree
    for (int k = 8; k < 12; ++k) EXPECT_TRUE(std::isnan(out[k]));
    EXPECT_EQ(out[12], 0.5);  // half the circular light passes
    EXPECT_EQ(pol[9], 1.0);
    EXPECT_EQ(pol[10], 0.0);  // ... linearly polarised along p

    // One input per point; an unphysical one is refused at its point.
    const std::vector<double> inputs = {1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.8, 0.8, 0};
    EXPECT_EQ(
        calvera_stokes(&n, m.data(), &n, inputs.data(), out.data(), pol.data(), status.data()), 3);
    EXPECT_EQ(status, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 1.0);
    for (int k = 12; k < 16; ++k) EXPECT_TRUE(std::isnan(out[k]));

    // A count of inputs that is neither 1 nor the points.
    const int32_t two = 2;
    EXPECT_EQ(
        calvera_stokes(&n, m.data(), &two, inputs.data(), out.data(), pol.data(), status.data()),
        4);
    EXPECT_EQ(status, (std::vector<int32_t>(4, 4)));
    for (double x : out) EXPECT_TRUE(std::isnan(x));

    const int32_t none = 0;
    EXPECT_EQ(calvera_stokes(&none, nullptr, &one, nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace
