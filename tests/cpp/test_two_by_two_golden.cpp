// Golden outputs of the two-by-two solver: seeded random layers and stacks
// (with absorbing, metallic and amplifying media, evanescent waves, axes on
// and near the special-rule boundaries, isotropic layers under the general
// rule, overflowing phase factors, grazing incidence and a negative incidence
// permittivity), recorded as bit patterns by
// tests/cpp/data/generate_two_by_two_golden.cpp. Every path through the
// solver must reproduce every bit, NaN payloads and zero signs included:
// the layer routine, the stack product (by the plain per-entry sweep) and
// the entry point. Bits are compared exactly except that any NaN matches any
// NaN: the sign and payload of a NaN depend on which operand the compiler
// puts first (the same source gives -nan at -O2 and +nan at -O3 for the
// negative incidence permittivity), so they carry no information. The
// pieces the faster sweep is built from (one Smith scaling shared by several
// quotients, the step for a unit-diagonal mode matrix) are checked against
// the operations they replace over grids of awkward values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calvera.h"
#include "common/complex_recovering.h"
#include "two_by_two/stack_matrix.h"
#include "two_by_two/sweep.h"

namespace {

std::string golden_path() {
    std::string here = __FILE__;
    return here.substr(0, here.find_last_of('/')) + "/data/two_by_two_golden.txt";
}

uint64_t bits_of(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

bool same_bits(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return bits_of(a) == bits_of(b);
}

double from_hex(const std::string &w) {
    const uint64_t b = std::stoull(w, nullptr, 16);
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

struct LayerCase {
    double theta, phi, d, xi, k0;
    Complex eo, ee;
    std::vector<double> expected;  // P then Q, 16 doubles
};

struct SweepCase {
    double wavelength;
    std::vector<double> d, theta, phi;
    std::vector<Complex> eo, ee;
    std::vector<double> angles, psi;
    std::vector<double> expected;  // per point: 4 squared moduli, 4 amplitudes
};

struct Golden {
    std::vector<LayerCase> layers;
    std::vector<SweepCase> sweeps;
    bool complete = false;
};

// Splits a record into its input words and, after "|", its output words.
void words(std::istringstream &in, std::vector<double> &inputs, std::vector<double> &outputs) {
    std::string w;
    bool after_bar = false;
    while (in >> w) {
        if (w == "|") {
            after_bar = true;
            continue;
        }
        (after_bar ? outputs : inputs).push_back(from_hex(w));
    }
}

Golden read_golden() {
    Golden g;
    std::ifstream file(golden_path());
    std::string line;
    if (!std::getline(file, line) || line != "calvera-2x2-golden 1") return g;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        std::vector<double> i, o;
        if (tag == "layer") {
            words(in, i, o);
            if (i.size() != 9 || o.size() != 16) return g;
            g.layers.push_back(
                {i[0], i[1], i[6], i[7], i[8], Complex{i[2], i[3]}, Complex{i[4], i[5]}, o});
        } else if (tag == "stack") {
            int n = 0, N = 0;
            in >> n >> N;
            words(in, i, o);
            if (i.size() != 1) return g;
            SweepCase s;
            s.wavelength = i[0];
            for (int j = 0; j < n; ++j) {
                if (!std::getline(file, line)) return g;
                std::istringstream l(line);
                l >> tag;
                std::vector<double> li, lo;
                words(l, li, lo);
                if (tag != "l" || li.size() != 7) return g;
                s.d.push_back(li[0]);
                s.theta.push_back(li[1]);
                s.phi.push_back(li[2]);
                s.eo.push_back(Complex{li[3], li[4]});
                s.ee.push_back(Complex{li[5], li[6]});
            }
            for (int k = 0; k < N; ++k) {
                if (!std::getline(file, line)) return g;
                std::istringstream p(line);
                p >> tag;
                std::vector<double> pi, po;
                words(p, pi, po);
                if (tag != "p" || pi.size() != 2 || po.size() != 12) return g;
                s.angles.push_back(pi[0]);
                s.psi.push_back(pi[1]);
                s.expected.insert(s.expected.end(), po.begin(), po.end());
            }
            g.sweeps.push_back(std::move(s));
        } else if (tag == "end") {
            g.complete = true;
            return g;
        } else {
            return g;
        }
    }
    return g;
}

const Golden &golden() {
    static const Golden g = read_golden();
    return g;
}

// Sweep outputs, pre-filled with a value no computation gives here.
struct Outputs {
    std::vector<double> jpp2, jsp2, jps2, jss2;
    std::vector<Complex> jpp, jsp, jps, jss;
    explicit Outputs(size_t n)
        : jpp2(n, -7.0),
          jsp2(n, -7.0),
          jps2(n, -7.0),
          jss2(n, -7.0),
          jpp(n, {-7.0, -7.0}),
          jsp(n, {-7.0, -7.0}),
          jps(n, {-7.0, -7.0}),
          jss(n, {-7.0, -7.0}) {}
    // The twelve doubles of point i, in the order of the golden file.
    std::vector<double> point(size_t i) const {
        return {jpp2[i],   jsp2[i],   jps2[i],   jss2[i],   jpp[i].re, jpp[i].im,
                jsp[i].re, jsp[i].im, jps[i].re, jps[i].im, jss[i].re, jss[i].im};
    }
};

const char *const kPointFields[12] = {"jpp2",   "jsp2",   "jps2",   "jss2",   "jpp.re", "jpp.im",
                                      "jsp.re", "jsp.im", "jps.re", "jps.im", "jss.re", "jss.im"};

// Number of doubles that differ in their bits from the golden values; the
// first few differences are reported.
int compare_points(const SweepCase &s, const Outputs &out, const std::string &what) {
    int differing = 0;
    for (size_t i = 0; i < s.angles.size(); ++i) {
        const std::vector<double> got = out.point(i);
        for (size_t f = 0; f < 12; ++f) {
            const double want = s.expected[12 * i + f];
            if (same_bits(got[f], want)) continue;
            if (++differing <= 5)
                ADD_FAILURE() << what << ": point " << i << " " << kPointFields[f] << " got "
                              << std::hexfloat << got[f] << " want " << want;
        }
    }
    return differing;
}

TEST(TwoByTwoGolden, FileIsCompleteAndCoversTheAwkwardCases) {
    const Golden &g = golden();
    ASSERT_TRUE(g.complete) << "cannot read " << golden_path();
    EXPECT_GE(g.layers.size(), 100u);
    EXPECT_GE(g.sweeps.size(), 20u);
    // The cases are only worth something if they reach the special rules and
    // the non-finite paths; count what the recorded values show.
    int rule_a = 0, rule_b = 0, non_finite_layers = 0, evanescent = 0;
    for (const LayerCase &c : g.layers) {
        const double q12_re = c.expected[10], q21_re = c.expected[12];
        if (c.expected[8] == 0.0 && q12_re == 1.0) ++rule_a;
        if (c.expected[8] == 0.0 && q12_re == -1.0 && q21_re == 1.0) ++rule_b;
        bool finite = true;
        for (double v : c.expected) finite = finite && std::isfinite(v);
        if (!finite) ++non_finite_layers;
        // |P11| < 1 with a lossless medium: a decaying evanescent wave.
        const double p11 = std::hypot(c.expected[0], c.expected[1]);
        if (c.eo.im == 0.0 && c.eo.re < c.xi * c.xi && p11 < 1.0) ++evanescent;
    }
    EXPECT_GE(rule_a, 5);
    EXPECT_GE(rule_b, 5);
    EXPECT_GE(non_finite_layers, 5);
    EXPECT_GE(evanescent, 5);
    int points = 0, nan_points = 0;
    for (const SweepCase &s : g.sweeps)
        for (size_t i = 0; i < s.angles.size(); ++i, ++points)
            if (std::isnan(s.expected[12 * i + 4])) ++nan_points;
    EXPECT_GE(points, 300);
    EXPECT_GT(nan_points, 0);
    EXPECT_LT(nan_points, points / 10);
}

TEST(TwoByTwoGolden, LayerMatricesKeepEveryBit) {
    const Golden &g = golden();
    ASSERT_TRUE(g.complete);
    int differing = 0;
    for (size_t k = 0; k < g.layers.size(); ++k) {
        const LayerCase &c = g.layers[k];
        Mat2 P, Q;
        std::memset(&P, 0xff, sizeof P);
        std::memset(&Q, 0xff, sizeof Q);
        _lien_2x2_layer(&P, &Q, c.theta, c.phi, c.eo, c.ee, c.d, c.xi, c.k0);
        double got[16];
        std::memcpy(got, &P, sizeof P);
        std::memcpy(got + 8, &Q, sizeof Q);
        for (int f = 0; f < 16; ++f) {
            if (same_bits(got[f], c.expected[f])) continue;
            if (++differing <= 5)
                ADD_FAILURE() << "layer case " << k << (f < 8 ? " P" : " Q") << " double " << f % 8
                              << " got " << std::hexfloat << got[f] << " want " << c.expected[f];
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(TwoByTwoGolden, EntryPointKeepsEveryBit) {
    const Golden &g = golden();
    ASSERT_TRUE(g.complete);
    for (size_t k = 0; k < g.sweeps.size(); ++k) {
        const SweepCase &s = g.sweeps[k];
        const int32_t n = static_cast<int32_t>(s.d.size());
        const int32_t N = static_cast<int32_t>(s.angles.size());
        Outputs out(s.angles.size());
        lien_2x2_optics(out.jpp2.data(), out.jsp2.data(), out.jps2.data(), out.jss2.data(),
                        out.jpp.data(), out.jsp.data(), out.jps.data(), out.jss.data(), &N,
                        s.angles.data(), s.psi.data(), &s.wavelength, &n, s.d.data(),
                        s.theta.data(), s.phi.data(), s.eo.data(), s.ee.data());
        EXPECT_EQ(compare_points(s, out, "lien_2x2_optics, stack " + std::to_string(k)), 0);
    }
}

TEST(TwoByTwoGolden, PerEntryStackProductKeepsEveryBit) {
    // The plain sweep: rotated azimuths in a scratch array of n doubles and
    // one stack product per entry (the route through _lien_2x2_stack).
    const Golden &g = golden();
    ASSERT_TRUE(g.complete);
    using namespace calvera::two_by_two;
    for (size_t k = 0; k < g.sweeps.size(); ++k) {
        const SweepCase &s = g.sweeps[k];
        const int32_t n = static_cast<int32_t>(s.d.size());
        Outputs out(s.angles.size());
        std::vector<double> scratch(s.d.size() + 1);
        const JonesOutputs o{out.jpp2.data(), out.jsp2.data(), out.jps2.data(), out.jss2.data(),
                             out.jpp.data(),  out.jsp.data(),  out.jps.data(),  out.jss.data()};
        const calvera::LayerStack layers{n,           s.d.data(), s.theta.data(), s.phi.data(),
                                         s.eo.data(), s.ee.data()};
        optics_sweep(o, static_cast<int32_t>(s.angles.size()), s.angles.data(), s.psi.data(),
                     s.wavelength, layers, scratch.data());
        EXPECT_EQ(compare_points(s, out, "per-entry sweep, stack " + std::to_string(k)), 0);
    }
}

// Parts of complex values for the grids: signed zeros, tiny and huge
// magnitudes, infinities, NaN.
const double kGrid[] = {0.0,     -0.0,   1.0,      -2.5,      3e-310, 1e-300,
                        7.0e300, -1e308, INFINITY, -INFINITY, NAN,    0.75};

TEST(TwoByTwoRestructuredArithmetic, SharedDivisorGivesTheQuotientsOfDiv) {
    int cases = 0, differing = 0;
    for (double pr : kGrid)
        for (double pi : kGrid)
            for (double dr : kGrid)
                for (double di : kGrid) {
                    const Complex p{pr, pi}, d{dr, di};
                    const Complex want = calvera::recovering::div(p, d);
                    const Complex got =
                        calvera::recovering::divide(p, calvera::recovering::make_divisor(d));
                    ++cases;
                    if (same_bits(got.re, want.re) && same_bits(got.im, want.im)) continue;
                    if (++differing <= 5)
                        ADD_FAILURE() << std::hexfloat << "(" << pr << ", " << pi << ") / (" << dr
                                      << ", " << di << ")";
                }
    EXPECT_EQ(cases, 12 * 12 * 12 * 12);
    EXPECT_EQ(differing, 0);
}

TEST(TwoByTwoRestructuredArithmetic, UnitDiagonalStepIsTheGeneralStep) {
    // M <- Q (P (Q^-1 M)) with Q = [[1, q12], [q21, 1]], including singular
    // Q (q12 q21 = 1), infinite and NaN elements.
    using calvera::two_by_two::advance;
    using calvera::two_by_two::advance_unit_diagonal;
    const Complex values[] = {{0.0, 0.0}, {-0.0, 0.0},     {1.0, 0.0},    {0.5, -2.0},
                              {2.0, 0.0}, {-0.3, 0.7},     {INFINITY, 0}, {1e300, -1e300},
                              {NAN, 1.0}, {1e-310, 1e-310}};
    const Mat2 M0{{{0.3, -1.2}, {2.0, 0.5}, {-0.7, 0.0}, {1.1, 0.9}}};
    const Mat2 P{{{0.6, 0.8}, {0.0, 0.0}, {0.0, 0.0}, {-0.28, 0.96}}};
    int differing = 0;
    for (const Complex &q12 : values)
        for (const Complex &q21 : values) {
            const Mat2 Q{{{1.0, 0.0}, q12, q21, {1.0, 0.0}}};
            Mat2 a = M0, b = M0;
            advance(a, P, Q);
            advance_unit_diagonal(b, P, Q);
            for (int k = 0; k < 4; ++k)
                if (!same_bits(a.m[k].re, b.m[k].re) || !same_bits(a.m[k].im, b.m[k].im)) {
                    if (++differing <= 5)
                        ADD_FAILURE() << "q12 = (" << q12.re << ", " << q12.im << "), q21 = ("
                                      << q21.re << ", " << q21.im << ") element " << k;
                    break;
                }
        }
    EXPECT_EQ(differing, 0);
    // Singular Q: the inverse is the zero matrix, so the product is zero.
    Mat2 z = M0;
    advance_unit_diagonal(z, P, Mat2{{{1.0, 0.0}, {2.0, 0.0}, {0.5, 0.0}, {1.0, 0.0}}});
    for (const Complex &e : z.m) EXPECT_TRUE(e.re == 0.0 && e.im == 0.0);
}

}  // namespace
