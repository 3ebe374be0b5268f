// The public polarimetry functions: the bits of the release-0.1 routines on
// the same inputs with the statuses of calvera_status; the failure rule
// (every output of a failed entry NaN, switches and counts refused for
// every entry); and the transmission between two linear polarisers against
// Malus's law, a half-wave plate and the Jones calculus of the same sample.
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "public_stack.h"
#include "test_support.h"

namespace {

using namespace calvera_test;
using cplx = std::complex<double>;

const double kPi = 3.14159265358979323846;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Jones matrices jpp, jsp, jps, jss: random ones, a zero matrix (m11 = 0),
// a diagonal one (no conversion: ratios with a zero numerator), and
// matrices with a NaN and an infinite entry.
std::vector<Complex> jones_cases() {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<Complex> j;
    for (int k = 0; k < 5 * 4; ++k) j.push_back(C(u(gen), u(gen)));
    const Complex zero = C(0.0);
    j.insert(j.end(), {zero, zero, zero, zero});
    j.insert(j.end(), {C(0.3, -0.2), zero, zero, C(-0.5, 0.1)});
    j.insert(j.end(), {C(kNaN), zero, zero, C(1.0)});
    j.insert(j.end(), {C(0.2), C(0.0, kInf), zero, C(1.0)});
    return j;
}

// Legacy codes 0..4 as public statuses.
int32_t public_code(int32_t legacy) {
    const int32_t codes[] = {CALVERA_OK, CALVERA_NO_LIGHT, CALVERA_NOT_FINITE, CALVERA_BAD_VALUE,
                             CALVERA_BAD_ARGUMENT};
    return codes[legacy];
}

// Entry k of a public output (width values) against the legacy output: the
// same bits when the entry is OK, NaN when it is not; the statuses mapped.
void expect_entries(const std::vector<double> &got, const std::vector<double> &legacy,
                    const std::vector<int32_t> &got_status,
                    const std::vector<int32_t> &legacy_status, size_t width, const char *what) {
    for (size_t k = 0; k < got_status.size(); ++k) {
        EXPECT_EQ(got_status[k], public_code(legacy_status[k])) << what << " entry " << k;
        if (got_status[k] == CALVERA_OK)
            EXPECT_TRUE(same_range(got.data() + width * k, legacy.data() + width * k, 0, width))
                << what << " entry " << k;
        else
            EXPECT_TRUE(all_nan(got.data(), width * k, width * (k + 1))) << what << " entry " << k;
    }
}

TEST(PublicPolarimetry, MuellerOfJonesHasTheLegacyBits) {
    const std::vector<Complex> j = jones_cases();
    const int32_t n = static_cast<int32_t>(j.size() / 4);
    for (int32_t normalise : {0, 1}) {
        std::vector<double> got = doubles(16 * n), old = doubles(16 * n);
        std::vector<int32_t> s = statuses(n), old_s = statuses(n);
        const int32_t r = calvera_mueller_of_jones(n, j.data(), normalise, got.data(), s.data());
        calvera_mueller(&n, j.data(), old.data(), &normalise, old_s.data());
        expect_entries(got, old, s, old_s, 16, normalise ? "normalised" : "raw");
        EXPECT_EQ(r, CALVERA_NOT_FINITE);
        EXPECT_EQ(s[5], normalise ? CALVERA_NO_LIGHT : CALVERA_OK);  // the zero matrix
    }
}

TEST(PublicPolarimetry, StokesHaveTheLegacyBits) {
    const std::vector<Complex> j = jones_cases();
    const int32_t n = static_cast<int32_t>(j.size() / 4);
    std::vector<double> m(16 * n);
    std::vector<int32_t> ms(n);
    calvera_mueller_of_jones(n, j.data(), 0, m.data(), ms.data());
    // One input for all, then one per entry (the last one not physical).
    std::vector<double> one = {1.0, 0.6, 0.0, 0.8};
    std::vector<double> each;
    for (int32_t k = 0; k < n; ++k)
        each.insert(each.end(), {1.0, 0.0, 0.0, k == n - 1 ? 1.5 : 1.0});
    for (std::vector<double> *in : {&one, &each}) {
        const int32_t n_in = in == &one ? 1 : n;
        std::vector<double> out = doubles(4 * n), pol = doubles(3 * n);
        std::vector<double> old_out = doubles(4 * n), old_pol = doubles(3 * n);
        std::vector<int32_t> s = statuses(n), old_s = statuses(n);
        calvera_stokes_of_mueller(n, m.data(), n_in, in->data(), out.data(), pol.data(), s.data());
        calvera_stokes(&n, m.data(), &n_in, in->data(), old_out.data(), old_pol.data(),
                       old_s.data());
        expect_entries(out, old_out, s, old_s, 4, "stokes");
        expect_entries(pol, old_pol, s, old_s, 3, "polarisation");
        // No light out of the zero matrix: the failure rule makes S_out NaN
        // as well, where the legacy routine wrote zeros.
        EXPECT_EQ(s[5], CALVERA_NO_LIGHT);
        if (in == &each) {
            EXPECT_EQ(s[static_cast<size_t>(n - 1)], CALVERA_BAD_VALUE);
        }
        // polarisation may be NULL.
        std::vector<double> out2 = doubles(4 * n);
        std::vector<int32_t> s2 = statuses(n);
        calvera_stokes_of_mueller(n, m.data(), n_in, in->data(), out2.data(), nullptr, s2.data());
        EXPECT_TRUE(same_values(out2, out));
        EXPECT_EQ(s2, s);
    }
}

TEST(PublicPolarimetry, EllipsesAndEllipsometryHaveTheLegacyBits) {
    const std::vector<double> az = {0.0, kPi / 4, -0.3, 1.0, kNaN, 0.2};
    const std::vector<double> el = {0.0, kPi / 4, 0.1, -0.7, 0.0, 0.8};  // 0.8 > pi/4
    const int32_t ne = static_cast<int32_t>(az.size());
    std::vector<double> st = doubles(4 * ne), old = doubles(4 * ne);
    std::vector<int32_t> s = statuses(ne), old_s = statuses(ne);
    calvera_stokes_of_ellipses(ne, az.data(), el.data(), st.data(), s.data());
    calvera_stokes_of_ellipse(&ne, az.data(), el.data(), old.data(), old_s.data());
    expect_entries(st, old, s, old_s, 4, "ellipses");
    EXPECT_EQ(s[4], CALVERA_NOT_FINITE);
    EXPECT_EQ(s[5], CALVERA_BAD_VALUE);

    const std::vector<Complex> j = jones_cases();
    const int32_t n = static_cast<int32_t>(j.size() / 4);
    for (int32_t convention : {0, 1}) {
        std::vector<double> psi = doubles(3 * n), delta = doubles(3 * n);
        std::vector<double> old_psi = doubles(3 * n), old_delta = doubles(3 * n);
        std::vector<int32_t> os = statuses(n);
        s.assign(static_cast<size_t>(n), kStatusSentinel);
        calvera_ellipsometry_of_jones(n, j.data(), convention, psi.data(), delta.data(), s.data());
        calvera_generalised_ellipsometry(&n, j.data(), &convention, old_psi.data(),
                                         old_delta.data(), os.data());
        expect_entries(psi, old_psi, s, os, 3, "psi");
        expect_entries(delta, old_delta, s, os, 3, "delta");
        // A ratio with a zero numerator has Psi = 0 and no Delta; the entry
        // stays OK.
        EXPECT_EQ(s[6], CALVERA_OK);
        EXPECT_EQ(psi[3 * 6 + 1], 0.0);
        EXPECT_TRUE(std::isnan(delta[3 * 6 + 1]) && std::isfinite(delta[3 * 6]));

        std::vector<double> m(16 * n);
        std::vector<int32_t> ms(n);
        calvera_mueller_of_jones(n, j.data(), 0, m.data(), ms.data());
        std::vector<double> angles = doubles(3 * n), old_angles = doubles(3 * n);
        std::vector<int32_t> as = statuses(n), old_as = statuses(n);
        calvera_ellipsometry_of_mueller(n, m.data(), convention, angles.data(), as.data());
        calvera_mueller_ellipsometry(&n, m.data(), &convention, old_angles.data(), old_as.data());
        expect_entries(angles, old_angles, as, old_as, 3, "mueller angles");
        EXPECT_EQ(as[6], CALVERA_OK);         // the diagonal Jones matrix has the block form
        EXPECT_EQ(as[0], CALVERA_BAD_VALUE);  // a converting one does not
        EXPECT_EQ(as[5], CALVERA_NO_LIGHT);   // m11 = 0
    }
}

// Switches outside 0/1 and input counts that fit nothing: every entry
// CALVERA_BAD_ARGUMENT with NaN outputs; negative counts: nothing written.
TEST(PublicPolarimetry, SwitchesAndCountsAreRefusedForEveryEntry) {
    const std::vector<Complex> j = jones_cases();
    const int32_t n = 3;
    std::vector<double> a = doubles(16 * n), b = doubles(16 * n);
    std::vector<int32_t> s = statuses(n);
    auto all_refused = [&](int32_t returned, size_t width_a, size_t width_b) {
        EXPECT_EQ(returned, CALVERA_BAD_ARGUMENT);
        for (int32_t st : s) EXPECT_EQ(st, CALVERA_BAD_ARGUMENT);
        EXPECT_TRUE(all_nan(a.data(), 0, width_a * n));
        if (width_b) {
            EXPECT_TRUE(all_nan(b.data(), 0, width_b * n));
        }
    };
    all_refused(calvera_mueller_of_jones(n, j.data(), 2, a.data(), s.data()), 16, 0);
    all_refused(calvera_ellipsometry_of_jones(n, j.data(), -1, a.data(), b.data(), s.data()), 3, 3);
    all_refused(calvera_ellipsometry_of_mueller(n, a.data(), 5, b.data(), s.data()), 0, 3);
    const double in[4] = {1, 0, 0, 0};
    std::vector<double> m(16 * n, 0.0);
    all_refused(calvera_stokes_of_mueller(n, m.data(), 2, in, a.data(), b.data(), s.data()), 4, 3);
    // NULL arrays with entries to compute.
    all_refused(calvera_mueller_of_jones(n, nullptr, 0, a.data(), s.data()), 16, 0);
    all_refused(calvera_transmission_between_polarisers(n, nullptr, 0.0, 0.0, a.data(), s.data()),
                1, 0);

    std::vector<double> untouched = doubles(16);
    std::vector<int32_t> st = statuses(1);
    EXPECT_EQ(calvera_mueller_of_jones(-1, j.data(), 0, untouched.data(), st.data()),
              CALVERA_BAD_ARGUMENT);
    EXPECT_EQ(calvera_stokes_of_ellipses(-5, m.data(), m.data(), untouched.data(), st.data()),
              CALVERA_BAD_ARGUMENT);
    EXPECT_TRUE(is_sentinel(untouched[0]) && st[0] == kStatusSentinel);
    EXPECT_EQ(calvera_mueller_of_jones(0, nullptr, 0, nullptr, nullptr), CALVERA_OK);
}

// The Mueller matrix of a Jones matrix J (in units of squared amplitude).
std::vector<double> mueller_of(const cplx J[4]) {
    const Complex j[4] = {C(J[0].real(), J[0].imag()), C(J[1].real(), J[1].imag()),
                          C(J[2].real(), J[2].imag()), C(J[3].real(), J[3].imag())};
    std::vector<double> m(16);
    int32_t s;
    calvera_mueller_of_jones(1, j, 0, m.data(), &s);
    return m;
}

double transmitted(const std::vector<double> &m, double polariser, double analyser,
                   int32_t *status_out = nullptr) {
    double t = sentinel();
    int32_t s = kStatusSentinel;
    calvera_transmission_between_polarisers(1, m.data(), polariser, analyser, &t, &s);
    if (status_out) *status_out = s;
    return t;
}

TEST(PublicPolarimetry, TransmissionBetweenPolarisers) {
    const cplx identity[4] = {1.0, 0.0, 0.0, 1.0};
    const std::vector<double> open = mueller_of(identity);
    // Malus: cos^2 of the angle between polariser and analyser; parallel 1
    // and crossed 0 exactly, also at multiples of pi/4.
    for (double p : {0.0, 0.3, kPi / 4, -1.2})
        for (double d : {0.0, 0.2, kPi / 3, 1.0})
            EXPECT_NEAR(transmitted(open, p, p + d), std::pow(std::cos(d), 2), 1e-15)
                << p << " " << d;
    EXPECT_EQ(transmitted(open, 0.0, kPi / 2), 0.0);
    EXPECT_EQ(transmitted(open, kPi / 4, -kPi / 4), 0.0);
    EXPECT_EQ(transmitted(open, kPi / 4, kPi / 4), 1.0);
    // A half-wave plate with its axis along p (jpp = 1, jss = -1) turns
    // linear light at azimuth P to -P: an analyser at -P passes all of it,
    // and at P = pi/4 (light turned to -pi/4) a parallel analyser nothing.
    const cplx half_wave[4] = {1.0, 0.0, 0.0, -1.0};
    EXPECT_NEAR(transmitted(mueller_of(half_wave), 0.4, -0.4), 1.0, 1e-15);
    EXPECT_NEAR(transmitted(mueller_of(half_wave), kPi / 4, kPi / 4), 0.0, 1e-16);

    // Any non-depolarising sample: |a . J p|^2 with the unit Jones vectors of
    // the two polarisers, p = (cos P, sin P), a = (cos A, sin A).
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 20; ++trial) {
        cplx J[4];
        for (cplx &z : J) z = cplx(u(gen), u(gen));
        const double P = 2.0 * u(gen), A = 2.0 * u(gen);
        // J = [[jpp, jps], [jsp, jss]] with entries jpp, jsp, jps, jss.
        const cplx out_p = J[0] * std::cos(P) + J[2] * std::sin(P);
        const cplx out_s = J[1] * std::cos(P) + J[3] * std::sin(P);
        const double want = std::norm(std::cos(A) * out_p + std::sin(A) * out_s);
        EXPECT_NEAR(transmitted(mueller_of(J), P, A), want, 1e-14) << trial;
    }

    int32_t s;
    std::vector<double> bad = open;
    bad[7] = kNaN;
    EXPECT_TRUE(written_nan(transmitted(bad, 0.0, 0.0, &s)));
    EXPECT_EQ(s, CALVERA_NOT_FINITE);
    EXPECT_TRUE(written_nan(transmitted(open, kInf, 0.0, &s)));
    EXPECT_EQ(s, CALVERA_NOT_FINITE);
}

// The Mueller matrix of a transmission in units of power, from the solver's
// E-field Jones matrix and power fractions, against the incoherent solver's
// transmission Mueller matrix of the same coherent stack (computed from the
// fluxes of the recursion's waves, another path): glass, a tilted uniaxial
// film and a thin metal film, into glass, at several directions.
TEST(PublicPolarimetry, MuellerOfTransmissionInUnitsOfPower) {
    const PublicStack stack({isotropic(C(2.25)),
                             {C(2.4, 0.0), C(2.9, 0.001), 0.7, 0.3, 0.35},
                             isotropic(C(-8.0, 1.2), 0.012),
                             isotropic(C(2.1))});
    const calvera_stack view = stack.view();
    const double wavelength = 0.55;
    const std::vector<double> angles{0.0, 0.3, 0.6, 0.75}, azimuths{0.0, 0.4, 1.1, -0.7};
    const int32_t n = 4;
    std::vector<Complex> t(4 * n);
    std::vector<double> T(4 * n), reference(32 * n), m(16 * n);
    std::vector<int32_t> status(n);
    ASSERT_EQ(calvera_solve_4x4(&view, 1, &wavelength, n, angles.data(), azimuths.data(), nullptr,
                                t.data(), nullptr, T.data(), status.data(), 1),
              CALVERA_OK);
    ASSERT_EQ(calvera_solve_incoherent(&view, 1, &wavelength, n, angles.data(), azimuths.data(),
                                       reference.data(), nullptr, nullptr, status.data(), 1),
              CALVERA_OK);
    ASSERT_EQ(calvera_mueller_of_transmission(n, t.data(), T.data(), m.data(), status.data()),
              CALVERA_OK);
    for (int32_t k = 0; k < n; ++k) {
        const double *want = &reference[32 * k + 16];
        for (int e = 0; e < 16; ++e)
            EXPECT_NEAR(m[16 * k + e], want[e], 1e-13 * want[0]) << "point " << k << " entry " << e;
        // m11 is the power fraction of unpolarised light.
        EXPECT_NEAR(m[16 * k], 0.5 * (T[4 * k] + T[4 * k + 1] + T[4 * k + 2] + T[4 * k + 3]),
                    1e-15);
    }
    // No amplitude leaves: zero; a NaN: NaN and its status.
    const Complex dark[4] = {C(0.0), C(0.0), C(0.0), C(0.0)};
    const double none[4] = {0.0, 0.0, 0.0, 0.0}, bad[4] = {0.1, kNaN, 0.0, 0.1};
    double out[16];
    int32_t code;
    EXPECT_EQ(calvera_mueller_of_transmission(1, dark, none, out, &code), CALVERA_OK);
    for (double v : out) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(calvera_mueller_of_transmission(1, dark, bad, out, &code), CALVERA_NOT_FINITE);
    for (double v : out) EXPECT_TRUE(std::isnan(v));
}

}  // namespace
