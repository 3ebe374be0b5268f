// Golden outputs of the two-by-two solver: seeded random layers and stacks
// (with absorbing, metallic and amplifying media, evanescent waves, optic
// axes on and near the normal (a fixed mode matrix) and the x-z plane (the
// waves' fields in closed form), isotropic layers with a general axis, overflowing phase
// factors, grazing incidence and a negative incidence permittivity),
// recorded as bit patterns in tests/cpp/data/two_by_two_golden.txt by
// golden_text() below (CALVERA_WRITE_GOLDEN=1 rewrites the file: see
// support/golden_file.h). Every path through the solver must reproduce every
// bit, zero signs included: the layer routine, the stack product (by the
// plain per-entry sweep) and the entry point. Bits are compared exactly
// except that any NaN matches any NaN: the sign and payload of a NaN depend
// on which operand the compiler puts first (the same source gives -nan at
// -O2 and +nan at -O3 for the negative incidence permittivity), so they
// carry no information. The pieces the faster sweep is built from (one
// Smith scaling shared by several quotients, the step for a unit-diagonal
// mode matrix) are checked against the operations they replace over grids
// of awkward values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "calvera.h"
#include "common/complex_recovering.h"
#include "two_by_two/stack_matrix.h"
#include "two_by_two/sweep.h"
#include "golden_file.h"
#include "test_support.h"

namespace {

const char kGoldenFile[] = "two_by_two_golden.txt";

std::string golden_path() { return calvera_test::golden_file_path(kGoldenFile); }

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

// ---------------------------------------------------------------------------
// The recorded cases and the file's text
// ---------------------------------------------------------------------------
//
// Seeded random layers and stacks mixed with the awkward values, each with the
// bits the library gives for them. Every number, input or output, is written
// as the 16 hex digits of its IEEE-754 bit pattern, so the file fixes inputs
// and results exactly and the comparison needs no parsing of decimal text.
// The pseudo-random numbers come from splitmix64 and are mapped to doubles by
// hand, so the same inputs come out on every platform and standard library.
//
// File format (one record per line, fields separated by single blanks):
//   calvera-2x2-golden 1
//   layer  theta phi eo.re eo.im ee.re ee.im d xi k0 | P (8 words) Q (8 words)
//   stack  n_layers n_angles wavelength            (counts in decimal)
//   l      d theta phi eo.re eo.im ee.re ee.im     (n_layers lines)
//   p      angle psi | jpp2 jsp2 jps2 jss2 jpp jsp jps jss (12 words)
//   end
namespace record {

using calvera_test::kPi;

struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1), 53 random bits.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
};

// Appends " " and the 16 hex digits of x's bits.
void word(std::string &out, double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    char text[20];
    std::snprintf(text, sizeof text, " %016llx", static_cast<unsigned long long>(bits));
    out += text;
}
void word(std::string &out, Complex z) {
    word(out, z.re);
    word(out, z.im);
}

struct Layer {
    double d, theta, phi;
    Complex eo, ee;
};

// Tilt: mostly anywhere, often on or within rounding of the normal, where
// the mode matrix takes its fixed form (|sin theta| below 1e-6).
double draw_theta(Random &r) {
    static const double special[] = {0.0,     1e-7, -1e-7,      2e-6,   1e-6,
                                     9.99e-7, kPi,  kPi - 1e-7, kPi / 2};
    if (r.chance(25)) return special[r.below(9)];
    return r.uniform(0.0, kPi);
}

// Azimuth: mostly anywhere, often within rounding of the x-z plane (|sin
// phi| below 1e-6), the other fixed form of the mode matrix.
double draw_phi(Random &r) {
    static const double special[] = {0.0, -0.0, 1e-7, -1e-7, 2e-6, kPi, -kPi, kPi / 2, 1e-6};
    if (r.chance(25)) return special[r.below(9)];
    return r.uniform(-kPi, kPi);
}

Complex draw_eps(Random &r) {
    const int kind = r.below(100);
    if (kind < 55) return Complex{r.uniform(1.0, 4.0), r.chance(50) ? 0.0 : r.uniform(0.0, 0.05)};
    if (kind < 65) return Complex{1.0, 0.0};                                     // air: evanescent
    if (kind < 72) return Complex{r.uniform(-20.0, -1.0), r.uniform(0.1, 3.0)};  // metal
    if (kind < 78) return Complex{r.uniform(1.0, 4.0), -0.0};  // lower side of the cut
    if (kind < 84) return Complex{r.uniform(1.0, 4.0), -r.uniform(0.0, 0.05)};  // gain
    if (kind < 90) return Complex{r.uniform(0.0, 0.5), r.uniform(0.0, 0.5)};    // small
    return Complex{r.uniform(1.0, 9.0), r.uniform(0.0, 2.0)};  // strongly absorbing
}

Layer draw_layer(Random &r) {
    Layer l;
    const int dk = r.below(100);
    l.d = dk < 10 ? 0.0 : dk < 16 ? r.uniform(40.0, 400.0) : r.uniform(0.0, 2.0);
    l.theta = draw_theta(r);
    l.phi = draw_phi(r);
    l.eo = draw_eps(r);
    const int ek = r.below(100);
    if (ek < 10) {
        l.ee = l.eo;  // isotropic
    } else if (ek < 20) {
        l.ee = draw_eps(r);
    } else {
        l.ee = Complex{l.eo.re + r.uniform(-0.5, 1.0), l.eo.im + r.uniform(0.0, 0.02)};
    }
    return l;
}

// A layer of a realistic stack: weakly absorbing or lossless dielectric
// (sometimes air, evanescent beyond the critical angle), finite thickness.
Layer draw_plain_layer(Random &r) {
    Layer l;
    l.d = r.chance(5) ? 0.0 : r.uniform(0.0, 2.0);
    l.theta = r.chance(10) ? draw_theta(r) : r.uniform(0.0, kPi);
    l.phi = r.chance(10) ? draw_phi(r) : r.uniform(-kPi, kPi);
    l.eo = r.chance(10) ? Complex{1.0, 0.0}
                        : Complex{r.uniform(1.0, 4.0), r.chance(50) ? 0.0 : r.uniform(0.0, 0.05)};
    l.ee = Complex{l.eo.re + r.uniform(-0.5, 1.0), l.eo.im + r.uniform(0.0, 0.02)};
    return l;
}

void layer_cases(std::string &out, Random &r, int count) {
    for (int k = 0; k < count; ++k) {
        const Layer l = draw_layer(r);
        const int xk = r.below(100);
        const double xi = xk < 10 ? 0.0 : xk < 20 ? r.uniform(2.0, 4.0) : r.uniform(0.0, 2.0);
        const double k0 = r.uniform(1.0, 30.0);
        Mat2 P, Q;
        _lien_2x2_layer(&P, &Q, l.theta, l.phi, l.eo, l.ee, l.d, xi, k0);
        out += "layer";
        word(out, l.theta);
        word(out, l.phi);
        word(out, l.eo);
        word(out, l.ee);
        word(out, l.d);
        word(out, xi);
        word(out, k0);
        out += " |";
        for (const Complex &z : P.m) word(out, z);
        for (const Complex &z : Q.m) word(out, z);
        out += "\n";
    }
}

// One sweep: the stack, then per point the inputs and the twelve outputs.
void sweep_case(std::string &out, const std::vector<Layer> &layers,
                const std::vector<double> &angles, const std::vector<double> &psi,
                double wavelength) {
    const int32_t n = static_cast<int32_t>(layers.size());
    const int32_t N = static_cast<int32_t>(angles.size());
    std::vector<double> d, th, ph;
    std::vector<Complex> eo, ee;
    for (const Layer &l : layers) {
        d.push_back(l.d);
        th.push_back(l.theta);
        ph.push_back(l.phi);
        eo.push_back(l.eo);
        ee.push_back(l.ee);
    }
    std::vector<double> jpp2(N), jsp2(N), jps2(N), jss2(N);
    std::vector<Complex> jpp(N), jsp(N), jps(N), jss(N);
    lien_2x2_optics(jpp2.data(), jsp2.data(), jps2.data(), jss2.data(), jpp.data(), jsp.data(),
                    jps.data(), jss.data(), &N, angles.data(), psi.data(), &wavelength, &n,
                    d.data(), th.data(), ph.data(), eo.data(), ee.data());
    out += "stack " + std::to_string(n) + " " + std::to_string(N);
    word(out, wavelength);
    out += "\n";
    for (const Layer &l : layers) {
        out += "l";
        word(out, l.d);
        word(out, l.theta);
        word(out, l.phi);
        word(out, l.eo);
        word(out, l.ee);
        out += "\n";
    }
    for (int32_t i = 0; i < N; ++i) {
        out += "p";
        word(out, angles[i]);
        word(out, psi[i]);
        out += " |";
        word(out, jpp2[i]);
        word(out, jsp2[i]);
        word(out, jps2[i]);
        word(out, jss2[i]);
        word(out, jpp[i]);
        word(out, jsp[i]);
        word(out, jps[i]);
        word(out, jss[i]);
        out += "\n";
    }
}

void sweep_cases(std::string &out, Random &r, int count) {
    // Point counts around the sizes a blocked or chunked sweep would split at.
    static const int point_counts[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33};
    for (int k = 0; k < count; ++k) {
        const int n = k == 0 ? 0 : k % 7 == 0 ? 20 + r.below(20) : 1 + r.below(12);
        // Mostly well-behaved layers (with some evanescent and some with the
        // axis near the normal or the x-z plane), plus at most one layer of
        // any kind: one layer that gives NaN spreads it through the whole
        // stack and hides the rest.
        std::vector<Layer> layers;
        for (int j = 0; j < n; ++j) layers.push_back(draw_plain_layer(r));
        if (n > 0 && r.chance(40)) layers[r.below(n)] = draw_layer(r);
        // Every third stack is a film of few materials: runs of layers with
        // the same permittivities, often the same thickness too, as a
        // tilted or twisted film cut into sublayers is.
        if (k % 3 == 1)
            for (int j = 1; j < n; ++j)
                if (r.chance(70)) {
                    layers[j].eo = layers[j - 1].eo;
                    layers[j].ee = layers[j - 1].ee;
                    if (r.chance(60)) layers[j].d = layers[j - 1].d;
                }
        // Layer 0 sets the index of incidence: usually a glass-like real
        // permittivity, sometimes absorbing, once negative (NaN everywhere).
        if (n > 0) {
            if (k == 5)
                layers[0].eo = Complex{-2.0, 0.1};
            else if (r.chance(70))
                layers[0].eo = Complex{r.uniform(1.0, 3.0), 0.0};
        }
        const int N = point_counts[r.below(11)];
        std::vector<double> angles, psi;
        const int pk = r.below(3);  // psi: all distinct, in runs, or constant
        double run_psi = r.uniform(-kPi, kPi);
        for (int i = 0; i < N; ++i) {
            const int ak = r.below(100);
            double a = r.uniform(-1.55, 1.55);
            if (ak < 8)
                a = 0.0;
            else if (ak < 12)
                a = kPi / 2;
            else if (ak < 15)
                a = -kPi / 2;
            else if (ak < 20)
                a = r.uniform(1.5, 1.5707963);
            angles.push_back(a);
            if (pk == 0 || (pk == 1 && r.chance(30))) run_psi = r.uniform(-kPi, kPi);
            // Now and then an offset that turns one layer's azimuth to zero.
            if (n > 0 && r.chance(10)) run_psi = -layers[r.below(n)].phi;
            psi.push_back(run_psi);
        }
        const double wavelength = r.chance(80) ? r.uniform(0.3, 1.5) : r.uniform(0.01, 0.05);
        sweep_case(out, layers, angles, psi, wavelength);
    }
}

// The whole golden file as the library computes it now. The committed file
// was recorded from the solver as it was before its performance work; the
// present solver gives the other NaN sign in a few doubles of the sweeps,
// which the comparisons ignore (any NaN matches any NaN), so a rewrite from
// unchanged code changes only those sign bits.
std::string golden_text() {
    Random r{0x2b2b2b2b20060001ULL};
    std::string out = "calvera-2x2-golden 1\n";
    layer_cases(out, r, 120);
    sweep_cases(out, r, 30);
    out += "end\n";
    return out;
}

}  // namespace record

Golden read_golden() {
    Golden g;
    std::istringstream file(calvera_test::golden_file_text(kGoldenFile, record::golden_text));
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
    // The cases are only worth something if they reach the fixed mode
    // matrix of an axis along the normal ([[0, 1], [1, 0]]), an axis in the
    // x-z plane (fields in closed form; an isotropic layer keeps [[0, -1],
    // [1, 0]]), isotropic layers with a general axis (finite: the unit mode
    // matrix) and evanescent waves; count what the inputs and the recorded
    // values show.
    int axis_normal = 0, axis_in_xz = 0, isotropic_general = 0, evanescent = 0;
    for (const LayerCase &c : g.layers) {
        const double q12_re = c.expected[10];
        if (c.expected[8] == 0.0 && q12_re == 1.0) ++axis_normal;
        const bool tilted = !(std::fabs(std::sin(c.theta)) < 1e-6);
        const bool in_xz = std::fabs(std::sin(c.phi)) < 1e-6;
        const bool isotropic = c.eo.re == c.ee.re && c.eo.im == c.ee.im;
        if (tilted && in_xz && !isotropic) ++axis_in_xz;
        if (tilted && !in_xz && isotropic && std::isfinite(c.theta) && std::isfinite(c.phi)) {
            ++isotropic_general;
            for (double v : c.expected) EXPECT_TRUE(std::isfinite(v));
        }
        // |P11| < 1 with a lossless medium: a decaying evanescent wave.
        const double p11 = std::hypot(c.expected[0], c.expected[1]);
        if (c.eo.im == 0.0 && c.eo.re < c.xi * c.xi && p11 < 1.0) ++evanescent;
    }
    EXPECT_GE(axis_normal, 5);
    EXPECT_GE(axis_in_xz, 5);
    EXPECT_GE(isotropic_general, 5);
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
