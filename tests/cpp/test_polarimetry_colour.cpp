// Colour of transmission spectra (calvera_colour_of_spectra): white points of
// the illuminants as the CIE publishes them, the sRGB transfer curve, the
// interference colours of retarders between crossed polarisers (first-order
// grey of a quarter-wave plate, the first-order red of a full-wave plate),
// the same colours from the solver's own spectra, the interpolation of
// spectra given at other wavelengths, and the refusals.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "test_support.h"

namespace {

using calvera_test::kPi;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Colour {
    std::vector<double> xyz, rgb;
    std::vector<int32_t> status;
    int32_t rc;
};

// fractions: n_wavelengths x n_cells, cell fastest.
Colour colour(int32_t illuminant, const std::vector<double> &nm,
              const std::vector<double> &fractions) {
    const int32_t n_w = static_cast<int32_t>(nm.size());
    const int32_t cells = n_w == 0 ? 1 : static_cast<int32_t>(fractions.size() / nm.size());
    Colour c;
    c.xyz.assign(3 * cells, -1.0);
    c.rgb.assign(3 * cells, -1.0);
    c.status.assign(cells, -1);
    c.rc = calvera_colour_of_spectra(illuminant, n_w, nm.data(), cells, fractions.data(),
                                     c.xyz.data(), c.rgb.data(), c.status.data());
    return c;
}

std::vector<double> grid(double first, double last, double step) {
    std::vector<double> g;
    for (double x = first; x <= last + 1e-9; x += step) g.push_back(x);
    return g;
}

// Crossed polarisers with a retarder of retardation gamma (nm) at 45
// degrees between them: T = sin^2(pi gamma / lambda).
std::vector<double> retarder(const std::vector<double> &nm, double gamma) {
    std::vector<double> t;
    for (double l : nm) t.push_back(std::pow(std::sin(kPi * gamma / l), 2));
    return t;
}

double chromaticity_distance(const double *xyz, double x0, double y0) {
    const double s = xyz[0] + xyz[1] + xyz[2];
    return std::hypot(xyz[0] / s - x0, xyz[1] / s - y0);
}

TEST(PolarimetryColour, PerfectTransmitterHasTheIlluminantsWhitePoint) {
    // White points of the 1931 observer, Y = 100: D65 (95.04, 100, 108.88)
    // and A (109.85, 100, 35.58) from CIE 015:2004 Table T.3; E has equal
    // integrals of the three functions (x = y = 1/3). The spectrum is flat:
    // any sampling gives the same sum.
    struct Case {
        int32_t illuminant;
        double X, Z;
    };
    const Case cases[] = {{0, 0.9504, 1.0888}, {1, 1.0985, 0.3558}, {2, 1.0, 1.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.illuminant);
        for (const std::vector<double> &nm :
             {grid(380, 780, 5), grid(400, 700, 10), std::vector<double>{550.0}}) {
            const Colour got = colour(c.illuminant, nm, std::vector<double>(nm.size(), 1.0));
            ASSERT_EQ(got.rc, 0);
            EXPECT_NEAR(got.xyz[0], c.X, 2e-4);
            EXPECT_NEAR(got.xyz[1], 1.0, 1e-12);
            EXPECT_NEAR(got.xyz[2], c.Z, 2e-4);
        }
    }
    // D65 white is sRGB white (the standard's matrix is rounded to four
    // digits, so to about 1e-4).
    const Colour white = colour(0, grid(380, 780, 5), std::vector<double>(81, 1.0));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(white.rgb[k], 1.0, 2e-4);
}

TEST(PolarimetryColour, GreysFollowTheSrgbTransferCurve) {
    // A flat spectrum c gives c times the white point: linear sRGB c in
    // every channel, encoded 1.055 c^(1/2.4) - 0.055 above 0.0031308 and
    // 12.92 c below; a spectrum above 1 clips at 1, zero gives black.
    struct Case {
        double level, encoded;
    };
    const Case cases[] = {
        {0.5, 0.735357}, {0.18, 0.461356}, {0.002, 0.02584}, {0.0, 0.0}, {2.0, 1.0},
    };
    const std::vector<double> nm = grid(380, 780, 20);
    std::vector<double> fractions;  // one cell per case
    for (std::size_t w = 0; w < nm.size(); ++w)
        for (const Case &c : cases) fractions.push_back(c.level);
    const Colour got = colour(0, nm, fractions);
    ASSERT_EQ(got.rc, 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].level);
        EXPECT_NEAR(got.xyz[3 * i + 1], cases[i].level, 1e-12);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got.rgb[3 * i + k], cases[i].encoded, 3e-4) << "channel " << k;
    }
}

TEST(PolarimetryColour, RetardersBetweenCrossedPolarisersShowTheirInterferenceColours) {
    // A quarter-wave plate for 550 nm (137.5 nm): the first-order grey, half
    // the light, nearly neutral (a little bluish). A full-wave plate for 550
    // nm: green is extinguished, leaving the dark purple-red "sensitive tint"
    // of first order; red and blue pass.
    const std::vector<double> nm = grid(380, 780, 5);
    const Colour quarter = colour(0, nm, retarder(nm, 137.5));
    const Colour full = colour(0, nm, retarder(nm, 550.0));
    ASSERT_EQ(quarter.rc, 0);
    ASSERT_EQ(full.rc, 0);

    EXPECT_NEAR(quarter.xyz[1], 0.5, 0.01);
    // Near the white point (about 0.05 towards blue), where the full-wave
    // plate's purple lies about 0.25 away from it.
    EXPECT_LT(chromaticity_distance(quarter.xyz.data(), 0.3127, 0.3290), 0.06);
    EXPECT_GT(chromaticity_distance(full.xyz.data(), 0.3127, 0.3290), 0.2);
    const double spread = std::fmax(std::fabs(quarter.rgb[0] - quarter.rgb[1]),
                                    std::fmax(std::fabs(quarter.rgb[1] - quarter.rgb[2]),
                                              std::fabs(quarter.rgb[0] - quarter.rgb[2])));
    EXPECT_LT(spread, 0.25);
    EXPECT_GT(quarter.rgb[2], quarter.rgb[0]);  // bluish grey

    EXPECT_LT(full.xyz[1], 0.1);
    const double s = full.xyz[0] + full.xyz[1] + full.xyz[2];
    EXPECT_LT(full.xyz[1] / s, 0.15);  // far below the white point: a purple
    EXPECT_GT(full.rgb[0], 0.3);
    EXPECT_GT(full.rgb[2], 0.3);
    EXPECT_LT(full.rgb[1], 0.1 * std::fmin(full.rgb[0], full.rgb[2]));
}

TEST(PolarimetryColour, SolverSpectraOfARetarderGiveItsColour) {
    // The plates as films between matched glass in the two-by-two solver at
    // normal incidence, axis at 45 degrees: T_sp (p in, s out) is the
    // crossed-polariser spectrum, up to reflections of about 1e-5.
    const std::vector<double> nm = grid(380, 780, 10);
    const double n_e = 1.51;
    for (double gamma : {137.5, 550.0}) {
        SCOPED_TRACE(gamma);
        const int32_t n = 3, n_w = static_cast<int32_t>(nm.size()), points = 1, threads = 2;
        std::vector<Complex> eo, ee;
        for (int32_t w = 0; w < n_w; ++w)
            for (int j = 0; j < 3; ++j) {
                eo.push_back({2.25, 0.0});
                ee.push_back({j == 1 ? n_e * n_e : 2.25, 0.0});
            }
        const double phi[3] = {0.0, kPi / 4, 0.0}, theta[3] = {0.0, kPi / 2, 0.0};
        const double d[3] = {0.0, gamma / (n_e - 1.5), 0.0};
        const double angle = 0.0, psi = 0.0;
        std::vector<Complex> amp(4 * n_w);
        std::vector<double> pw(4 * n_w);
        std::vector<int32_t> st(n_w);
        ASSERT_EQ(
            calvera_2x2_spectral(&n, &n_w, &points, eo.data(), ee.data(), phi, theta, d, nm.data(),
                                 &angle, &psi, amp.data(), pw.data(), st.data(), &threads),
            0);
        std::vector<double> t_sp;
        for (int32_t w = 0; w < n_w; ++w) t_sp.push_back(pw[4 * w + 1]);
        const Colour solver = colour(0, nm, t_sp);
        const Colour closed = colour(0, nm, retarder(nm, gamma));
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(solver.xyz[k], closed.xyz[k], 1e-4);
            EXPECT_NEAR(solver.rgb[k], closed.rgb[k], 1e-3);
        }
    }
}

TEST(PolarimetryColour, SpectraAreInterpolatedLinearlyAndHeldBeyondTheirEnds) {
    // A spectrum linear in the wavelength gives the same colour from any
    // samples of it that span 380-780 nm (interpolation is exact); one that
    // stops short is held at its end values, i.e. equals the full spectrum
    // clipped to those values.
    const auto linear = [](double l) { return 0.1 + 0.8 * (l - 380.0) / 400.0; };
    const std::vector<std::vector<double>> samplings = {
        {380.0, 780.0}, grid(380, 780, 5), {350.0, 401.3, 523.0, 523.5, 690.0, 800.0}};
    std::vector<std::array<double, 3>> results;
    for (const auto &nm : samplings) {
        std::vector<double> t;
        for (double l : nm) t.push_back(linear(l));
        const Colour got = colour(0, nm, t);
        ASSERT_EQ(got.rc, 0);
        results.push_back({got.xyz[0], got.xyz[1], got.xyz[2]});
    }
    for (std::size_t s = 1; s < results.size(); ++s)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(results[s][k], results[0][k], 1e-12);
    // Short: samples from 450 to 650 nm only.
    const std::vector<double> short_nm = {450.0, 650.0};
    const Colour held = colour(0, short_nm, {linear(450.0), linear(650.0)});
    std::vector<double> clipped;
    const std::vector<double> full = grid(380, 780, 5);
    for (double l : full) clipped.push_back(linear(std::fmin(std::fmax(l, 450.0), 650.0)));
    const Colour want = colour(0, full, clipped);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(held.xyz[k], want.xyz[k], 1e-12);
}

TEST(PolarimetryColour, InterpolationStaysBetweenNeighboursOfVeryDifferentSize) {
    // A sample far larger than its neighbour, outside the colour tables'
    // range (200 nm), and the neighbour on the tables' first node (380 nm):
    // every node takes the neighbour's value, 2, so Y (whose weights add up
    // to 1) is 2. Interpolated from the farther end the 380 nm node was
    // huge + (2 - huge) = 0, and Y fell below the smallest sample.
    for (double huge : {1e20, 1e188, 1e300}) {
        const std::vector<double> nm = {200.0, 380.0, 500.0, 780.0};
        const Colour got = colour(0, nm, {huge, 2.0, 2.0, 2.0});
        ASSERT_EQ(got.rc, 0) << huge;
        EXPECT_NEAR(got.xyz[1], 2.0, 1e-14) << huge;
        // A node between two samples of very different size stays between
        // them: the large one at 505 nm, on a node, carries that node's
        // weight alone.
        const std::vector<double> on_node = {380.0, 500.0, 505.0, 510.0, 780.0};
        const Colour peak = colour(0, on_node, {0.0, 0.0, huge, 0.0, 0.0});
        EXPECT_NEAR(peak.xyz[1] / huge, colour(0, on_node, {0, 0, 1, 0, 0}).xyz[1], 1e-15) << huge;
    }
}

TEST(PolarimetryColour, RefusesWhatItCannotColour) {
    const std::vector<double> nm = {400.0, 500.0, 600.0};
    // Argument rows: every cell refused (7), outputs NaN.
    struct Row {
        const char *name;
        int32_t illuminant;
        std::vector<double> nm;
    };
    const Row rows[] = {
        {"unknown illuminant", 3, nm},
        {"negative illuminant", -1, nm},
        {"no wavelength", 0, {}},
        {"wavelengths not increasing", 0, {400.0, 400.0, 600.0}},
        {"wavelengths decreasing", 0, {600.0, 500.0, 400.0}},
        {"NaN wavelength", 0, {400.0, kNaN, 600.0}},
        {"infinite wavelength", 0, {400.0, 500.0, INFINITY}},
        {"zero wavelength", 0, {0.0, 500.0, 600.0}},
        {"negative wavelength", 0, {-400.0, 500.0, 600.0}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const int32_t n_w = static_cast<int32_t>(r.nm.size());
        std::vector<double> f(2 * std::max<int32_t>(n_w, 1), 0.5), xyz(6, 0.0), rgb(6, 0.0);
        std::vector<int32_t> st(2, -1);
        EXPECT_EQ(calvera_colour_of_spectra(r.illuminant, n_w, r.nm.data(), 2, f.data(), xyz.data(),
                                            rgb.data(), st.data()),
                  7);
        for (int k = 0; k < 6; ++k) {
            EXPECT_TRUE(std::isnan(xyz[k]));
            EXPECT_TRUE(std::isnan(rgb[k]));
        }
        EXPECT_EQ(st[0], 7);
        EXPECT_EQ(st[1], 7);
    }
    // Cell rows: the bad cell alone is refused.
    struct CellRow {
        const char *name;
        double value;
        int32_t status;
    };
    const CellRow cells[] = {
        {"NaN fraction", kNaN, 4},
        {"infinite fraction", INFINITY, 4},
        {"negative fraction", -0.01, 5},
    };
    for (const CellRow &c : cells) {
        SCOPED_TRACE(c.name);
        // Two cells; the second has the bad value at the middle wavelength.
        const std::vector<double> f = {0.5, 0.5, 0.5, c.value, 0.5, 0.5};
        const Colour got = colour(0, nm, f);
        EXPECT_EQ(got.rc, c.status);
        EXPECT_EQ(got.status[0], 0);
        EXPECT_EQ(got.status[1], c.status);
        EXPECT_NEAR(got.xyz[1], 0.5, 1e-12);
        for (int k = 3; k < 6; ++k) {
            EXPECT_TRUE(std::isnan(got.xyz[k]));
            EXPECT_TRUE(std::isnan(got.rgb[k]));
        }
    }
    // Counts: no cell reads and writes nothing; a negative count is refused.
    int32_t st = -1;
    EXPECT_EQ(calvera_colour_of_spectra(0, 3, nm.data(), 0, nullptr, nullptr, nullptr, &st), 0);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(calvera_colour_of_spectra(0, 3, nm.data(), -2, nullptr, nullptr, nullptr, &st), 7);
    EXPECT_EQ(st, -1);
    // Optional outputs: rgb alone.
    const std::vector<double> half = {0.5, 0.5, 0.5};
    double rgb[3] = {0, 0, 0};
    EXPECT_EQ(calvera_colour_of_spectra(0, 3, nm.data(), 1, half.data(), nullptr, rgb, &st), 0);
    EXPECT_NEAR(rgb[1], 0.735357, 3e-4);
}

}  // namespace
