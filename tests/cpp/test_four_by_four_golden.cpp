// Golden outputs of the four-by-four solver: the bits that ainter_, cinter_
// and model_ give on a fixed set of seeded stacks, recorded once from the
// straightforward implementation and compared bit for bit ever since, so
// that any restructuring for speed that changes a single result is caught.
//
// The set spans layer counts from 1 to 4096, absorbing and metallic films,
// tilted and rotating optic axes, every field-vector construction of the
// layer modes, the mode-order correction for growing waves, evanescent
// inner modes, total internal reflection at the exit medium, a singular
// point, grazing and beyond-grazing angles, and model_ with an angle unit.
//
// The recorded bits are in tests/cpp/data/four_by_four_golden.txt, written by
// golden_text() below; CALVERA_WRITE_GOLDEN=1 rewrites the file (see
// support/golden_file.h).
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "four_by_four/layer_modes.h"
#include "four_by_four/mode_order.h"
#include "four_by_four/stack_model.h"
#include "test_support.h"
#include "golden_file.h"

namespace {

using calvera_test::C;
using calvera_test::StdoutCapture;

using calvera_test::kPi;
const double kPowerSentinel = -123.5;
const Complex kAmpSentinel = C(-9.75, 4.25);

const char kGoldenFile[] = "four_by_four_golden.txt";

std::string golden_path() { return calvera_test::golden_file_path(kGoldenFile); }

// Uniform doubles from the 64-bit Mersenne twister, whose output sequence the
// C++ standard fixes exactly, converted by hand (the standard distributions
// may give different numbers with different standard libraries).
class Rng {
  public:
    explicit Rng(uint64_t seed) : engine_(seed) {}
    double unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }

  private:
    std::mt19937_64 engine_;
};

using Stack = calvera_test::LayerArrays;

// A random uniaxial film: birefringence up to 0.4 either sign, small
// absorption, any tilt and azimuth, thickness up to two wavelengths.
void add_random_film(Stack &s, Rng &rng, double absorption) {
    const double base = rng.uniform(1.4, 3.2);
    const Complex eo = C(base, absorption * rng.unit());
    const Complex ee = C(base + rng.uniform(-0.4, 0.4), absorption * rng.unit());
    s.add(eo, ee, rng.uniform(0.0, kPi), rng.uniform(-kPi, kPi), rng.uniform(0.0, 1.3));
}

// Glass | n - 2 random films | air.
Stack random_stack(int32_t n, uint64_t seed, double absorption) {
    Rng rng(seed);
    Stack s;
    s.add(C(2.25), C(2.25), 0.0, 0.0, 0.0);
    for (int32_t j = 1; j + 1 < n; ++j) add_random_film(s, rng, absorption);
    if (n > 1) s.add(C(1.0), C(1.0), 0.0, 0.0, 0.0);
    return s;
}

struct Sweep {
    std::vector<double> angles, psi;
};

// Angles across the whole range of a glass incidence medium (through the
// critical angle of air at 0.7297), azimuth offsets that rotate the sample.
Sweep random_sweep(int points, uint64_t seed) {
    Rng rng(seed);
    Sweep w;
    for (int i = 0; i < points; ++i) {
        w.angles.push_back(rng.uniform(-1.45, 1.45));
        w.psi.push_back(rng.uniform(-kPi, kPi));
    }
    return w;
}

// What one case writes: the outputs (prefilled with sentinels, so points the
// solver leaves alone show as such) and every byte printed.
struct Result {
    std::vector<double> power;
    std::vector<Complex> amplitude;
    std::string text;
};

using Runner = std::function<Result()>;

Result run_ainter(const Stack &s, const Sweep &w, double lambda) {
    Result r;
    const size_t points = w.angles.size();
    r.power.assign(8 * points, kPowerSentinel);
    r.amplitude.assign(8 * points, kAmpSentinel);
    const int32_t n = s.n(), na = static_cast<int32_t>(points);
    StdoutCapture capture;
    capture.start();
    ainter_(&n, &na, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
            s.thickness.data(), &lambda, r.power.data(), r.amplitude.data(), w.angles.data(),
            w.psi.data());
    r.text = capture.stop();
    return r;
}

Result run_cinter(const Stack &s, const std::vector<double> &angles, double psi, double lambda) {
    Result r;
    r.power.assign(8 * angles.size(), kPowerSentinel);
    r.amplitude.assign(8 * angles.size(), kAmpSentinel);
    const int32_t n = s.n(), na = static_cast<int32_t>(angles.size());
    StdoutCapture capture;
    capture.start();
    cinter_(&n, &na, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
            s.thickness.data(), &lambda, r.power.data(), r.amplitude.data(), angles.data(), &psi);
    r.text = capture.stop();
    return r;
}

Result run_model_degrees(const Stack &s, const std::vector<double> &degrees, double psi,
                         double lambda) {
    Result r;
    r.power.assign(8 * degrees.size(), kPowerSentinel);
    r.amplitude.assign(8 * degrees.size(), kAmpSentinel);
    const int32_t n = s.n(), na = static_cast<int32_t>(degrees.size()), one = 1;
    const double unit = kPi / 180.0;
    const auto w = calvera::four_by_four::wave_constants(lambda);
    int32_t ierr = 0;
    StdoutCapture capture;
    capture.start();
    model_(&n, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(), s.thickness.data(),
           &one, &na, &psi, &unit, &w.k0, &w.omega_mu0, &w.omega_eps0, r.power.data(),
           r.amplitude.data(), degrees.data(), &ierr);
    r.text = capture.stop();
    return r;
}

// Films that take each field-vector construction: an isotropic one, an axis
// along the normal, an axis in the plane of incidence (both "ordinary
// first"), an axis across it lying in the layer (the "extraordinary first"
// order at any incidence), an axis across it tilted (extraordinary first at
// normal incidence only, general otherwise), and a general one.
Stack construction_stack() {
    Stack s;
    s.add(C(2.25), C(2.25), 0.0, 0.0, 0.0);
    s.add(C(1.9, 0.002), C(1.9, 0.002), 0.3, 0.2, 0.41);
    s.add(C(2.1), C(2.6, 0.01), 0.0, 0.8, 0.37);
    s.add(C(2.4), C(1.95), 0.9, kPi / 2, 0.52);
    s.add(C(2.2, 0.003), C(2.7), kPi / 2, 0.0, 0.29);
    s.add(C(1.8), C(2.35, 0.004), 0.6, kPi, 0.33);
    s.add(C(2.0, 0.001), C(2.5), 1.1, 0.7, 0.44);
    s.add(C(1.0), C(1.0), 0.0, 0.0, 0.0);
    return s;
}

// Dense outer media, lossy tilted films beyond their critical angles (both
// pairs evanescent): the mode order needs its growing-wave correction.
Stack evanescent_absorbing_stack() {
    Stack s;
    s.add(C(9.0), C(9.0), 0.0, 0.0, 0.0);
    s.add(C(2.25, 0.01), C(2.89, 0.02), 0.9, kPi / 2, 0.3);
    s.add(C(1.1, 0.05), C(1.6, 0.2), 0.5, -1.2, 0.15);
    s.add(C(9.0), C(9.0), 0.0, 0.0, 0.0);
    return s;
}

// Glass | air gap | glass: frustrated total reflection with evanescent
// inner modes, and TIR at a glass | air exit for angles past 0.7297.
Stack frustrated_stack() {
    Stack s;
    s.add(C(2.25), C(2.25), 0.0, 0.0, 0.0);
    s.add(C(1.0), C(1.0), 0.0, 0.0, 0.21);
    s.add(C(2.3), C(2.5), 0.8, 0.3, 0.4);
    s.add(C(1.0), C(1.0), 0.0, 0.0, 0.0);
    return s;
}

// A metal film (negative real permittivity) and a thick absorbing layer whose
// forward factors fall to the tiny-pivot level of the LU decomposition.
Stack metal_and_thick_stack() {
    Stack s;
    s.add(C(2.25), C(2.25), 0.0, 0.0, 0.0);
    s.add(C(-11.5, 1.2), C(-11.5, 1.2), 0.0, 0.0, 0.045);
    s.add(C(2.1, 0.4), C(2.5, 0.2), 0.7, 0.9, 60.0);
    s.add(C(1.7), C(1.7), 0.0, 0.0, 0.0);
    return s;
}

// Uniaxial outer media: the general construction on both sides.
Stack anisotropic_outer_stack() {
    Stack s;
    s.add(C(2.4), C(2.9), 0.6, 0.5, 0.1);
    s.add(C(1.9, 0.01), C(2.2), 1.2, -0.4, 0.3);
    s.add(C(2.0), C(2.3, 0.02), 0.4, 2.0, 0.0);
    return s;
}

// Incidence medium eps = 4 isotropic: at pi/2 its mode matrix has a zero row.
Stack singular_stack() {
    Stack s;
    s.add(C(4.0), C(4.0), 0.0, 0.0, 0.0);
    s.add(C(2.3, 0.01), C(2.8), 0.7, 0.4, 0.35);
    s.add(C(2.25), C(2.25), 0.0, 0.0, 0.0);
    return s;
}

struct Case {
    std::string name;
    Runner run;
};

std::vector<Case> golden_cases() {
    std::vector<Case> cases;
    const double lambda = 0.6328;
    // Seeded random stacks over a range of layer counts.
    const struct {
        int32_t n;
        int points;
        double absorption;
    } counts[] = {{1, 6, 0.0},   {2, 8, 0.0},    {3, 12, 0.02},  {5, 12, 0.0},
                  {9, 12, 0.05}, {33, 10, 0.01}, {160, 6, 0.03}, {700, 4, 0.01}};
    uint64_t seed = 1000;
    for (const auto &c : counts) {
        const Stack s = random_stack(c.n, seed, c.absorption);
        const Sweep w = random_sweep(c.points, seed + 1);
        cases.push_back({"random_n" + std::to_string(c.n),
                         [s, w, lambda] { return run_ainter(s, w, lambda); }});
        seed += 17;
    }
    // The full table capacity, two points.
    {
        const Stack s = random_stack(4096, 77, 0.002);
        const Sweep w = random_sweep(2, 78);
        cases.push_back({"random_n4096", [s, w, lambda] { return run_ainter(s, w, lambda); }});
    }
    // Constructions: normal incidence (xi = 0) and oblique ones, psi = 0 so
    // the axes keep the azimuths above; then the same rotated.
    {
        const Stack s = construction_stack();
        Sweep w;
        for (double a : {0.0, 0.25, -0.6, 0.7, 1.0, 1.3}) {
            w.angles.push_back(a);
            w.psi.push_back(0.0);
        }
        for (double p : {0.3, kPi / 2, -1.1}) {
            w.angles.push_back(0.45);
            w.psi.push_back(p);
        }
        cases.push_back({"constructions", [s, w, lambda] { return run_ainter(s, w, lambda); }});
    }
    {
        const Stack s = evanescent_absorbing_stack();
        Sweep w;
        for (double a : {0.2, 0.9, 1.1, 1.2, 1.3, 1.4}) {
            w.angles.push_back(a);
            w.psi.push_back(0.0);
        }
        w.angles.push_back(1.2);
        w.psi.push_back(0.4);
        cases.push_back(
            {"evanescent_absorbing", [s, w, lambda] { return run_ainter(s, w, lambda); }});
    }
    {
        const Stack s = frustrated_stack();
        Sweep w;
        for (double a : {0.0, 0.5, 0.7297, 0.74, 0.9, 1.2, 1.5}) {
            w.angles.push_back(a);
            w.psi.push_back(0.1);
        }
        cases.push_back({"frustrated_tir", [s, w, lambda] { return run_ainter(s, w, lambda); }});
    }
    {
        const Stack s = metal_and_thick_stack();
        Sweep w = random_sweep(8, 4242);
        cases.push_back({"metal_thick", [s, w, lambda] { return run_ainter(s, w, lambda); }});
    }
    {
        const Stack s = anisotropic_outer_stack();
        Sweep w = random_sweep(8, 5151);
        cases.push_back({"anisotropic_outer", [s, w, lambda] { return run_ainter(s, w, lambda); }});
    }
    // The singular point among regular ones, grazing incidence, and angles
    // beyond pi/2 (negative cosine: NaN factors).
    {
        const Stack s = singular_stack();
        Sweep w;
        w.angles = {0.3, kPi / 2, 0.6, -kPi / 2, 1.8, 2.9, 1.1};
        w.psi = {0.0, 0.2, 0.4, 0.6, 0.8, 0.9, 1.0};
        cases.push_back({"singular_point", [s, w, lambda] { return run_ainter(s, w, lambda); }});
    }
    {
        const Stack s = random_stack(6, 909, 0.0);
        Sweep w;
        w.angles = {kPi / 2, -kPi / 2, 1.57, 2.0};
        w.psi = {0.0, 0.5, 1.0, 1.5};
        cases.push_back({"grazing", [s, w, lambda] { return run_ainter(s, w, lambda); }});
    }
    // A zero wavelength: infinite wave constants, non-finite results.
    {
        const Stack s = random_stack(4, 5353, 0.01);
        const Sweep w = random_sweep(3, 5354);
        cases.push_back({"zero_wavelength", [s, w] { return run_ainter(s, w, 0.0); }});
    }
    // cinter_ with a list: a singular angle stops the rest of the call.
    {
        const Stack s = singular_stack();
        const std::vector<double> angles = {0.2, 0.9, kPi / 2, 0.5};
        cases.push_back({"cinter_singular_list",
                         [s, angles, lambda] { return run_cinter(s, angles, 0.3, lambda); }});
    }
    {
        const Stack s = random_stack(12, 3131, 0.02);
        const std::vector<double> angles = {0.0, 0.15, 0.3, 0.45, 0.6, 0.75, 0.9, 1.05, 1.2};
        cases.push_back(
            {"cinter_list", [s, angles, lambda] { return run_cinter(s, angles, -0.7, lambda); }});
    }
    {
        const Stack s = random_stack(7, 2727, 0.01);
        const std::vector<double> degrees = {0.0, 10.0, 35.0, 41.8, 60.0, 80.0};
        cases.push_back(
            {"model_degrees", [s, degrees] { return run_model_degrees(s, degrees, 20.0, 0.55); }});
    }
    return cases;
}

uint64_t bits_of(double x) {
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

double from_bits(uint64_t u) {
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// One line per point: 8 power words, then 8 (re, im) amplitude word pairs,
// each the 16 hexadecimal digits of the double's bits.
std::string format_case(const Case &c, const Result &r) {
    std::ostringstream out;
    const size_t points = r.power.size() / 8;
    std::string printed;
    for (char ch : r.text) printed += (ch == '\n') ? '|' : ch;
    out << "case " << c.name << ' ' << points << " text=" << printed << '\n';
    char word[20];
    for (size_t i = 0; i < points; ++i) {
        std::string line;
        for (int k = 0; k < 8; ++k) {
            std::snprintf(word, sizeof word, "%016" PRIx64 " ", bits_of(r.power[8 * i + k]));
            line += word;
        }
        for (int k = 0; k < 8; ++k) {
            const Complex z = r.amplitude[8 * i + k];
            std::snprintf(word, sizeof word, "%016" PRIx64 " ", bits_of(z.re));
            line += word;
            std::snprintf(word, sizeof word, "%016" PRIx64 " ", bits_of(z.im));
            line += word;
        }
        line.pop_back();
        out << line << '\n';
    }
    return out.str();
}

// The whole golden file as the library computes it now. The reader skips the
// comment lines at the top; they stay fixed so that a rewrite on unchanged
// results leaves the file byte for byte the same.
std::string golden_text() {
    std::string text =
        "# Four-by-four golden outputs, written by test_four_by_four_golden "
        "(CALVERA_WRITE_GOLDEN=1).\n"
        "# Per case: a header (name, points, printed text with | for line ends), then\n"
        "# per point 8 power words and 8 (re, im) amplitude word pairs, as the\n"
        "# hexadecimal bits of each double.\n";
    for (const Case &c : golden_cases()) text += format_case(c, c.run());
    return text;
}

struct GoldenCase {
    std::string header;
    std::vector<std::vector<uint64_t>> points;  // 24 words each
};

std::vector<GoldenCase> read_golden() {
    std::istringstream in(calvera_test::golden_file_text(kGoldenFile, golden_text));
    std::vector<GoldenCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.compare(0, 5, "case ") == 0) {
            cases.push_back({line, {}});
            continue;
        }
        if (cases.empty()) continue;
        std::istringstream words(line);
        std::vector<uint64_t> point;
        std::string w;
        while (words >> w) point.push_back(std::stoull(w, nullptr, 16));
        cases.back().points.push_back(point);
    }
    return cases;
}

TEST(FourByFourGolden, EveryCaseGivesTheRecordedBits) {
    const std::vector<GoldenCase> golden = read_golden();
    const std::vector<Case> cases = golden_cases();
    ASSERT_EQ(golden.size(), cases.size()) << "golden file " << golden_path();
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(cases[c].name);
        const Result r = cases[c].run();
        const std::string expected = format_case(cases[c], r);
        // The header carries the name, the point count and the printed text.
        EXPECT_EQ(golden[c].header, expected.substr(0, expected.find('\n')));
        const size_t points = r.power.size() / 8;
        ASSERT_EQ(golden[c].points.size(), points);
        for (size_t i = 0; i < points; ++i) {
            ASSERT_EQ(golden[c].points[i].size(), 24u);
            for (int k = 0; k < 8; ++k) {
                EXPECT_TRUE(
                    calvera_test::same_bits(r.power[8 * i + k], from_bits(golden[c].points[i][k])))
                    << "point " << i << " power " << k;
                const Complex want{from_bits(golden[c].points[i][8 + 2 * k]),
                                   from_bits(golden[c].points[i][9 + 2 * k])};
                EXPECT_TRUE(calvera_test::same_bits(r.amplitude[8 * i + k], want))
                    << "point " << i << " amplitude " << k;
            }
        }
    }
}

// The set must keep exercising what it claims to: every construction of the
// layer modes, the growing-wave correction of the mode order, TIR, NaN
// results and untouched (singular) points all occur somewhere.
TEST(FourByFourGolden, CasesCoverTheBranchesTheyAreMeantFor) {
    using namespace calvera::four_by_four;
    bool seen[3] = {false, false, false};
    bool corrected = false;
    auto visit = [&](const Stack &s, double angle, double psi) {
        const double xi = std::sqrt(s.eps_o[0].re) * std::sin(angle);
        for (int32_t j = 0; j < s.n(); ++j) {
            const LayerOptics l =
                prepare_layer(s.eps_o[j], s.eps_e[j], s.phi[j], s.theta[j], psi, 1.0);
            Complex q[4];
            Mat4 field;
            seen[static_cast<int>(layer_modes(mode_constants(l, 1.0), xi, 10.0, 1.0, q, field))] =
                true;
            int32_t a[4], b[4];
            inner_mode_order(q, a);
            inner_mode_order_uncorrected(q, b);
            if (j > 0 && j + 1 < s.n() && (a[1] != b[1] || a[3] != b[3])) corrected = true;
        }
    };
    for (double a : {0.0, 0.45}) visit(construction_stack(), a, 0.0);
    for (double a : {1.1, 1.2, 1.3}) visit(evanescent_absorbing_stack(), a, 0.0);
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
    EXPECT_TRUE(corrected);

    const std::vector<GoldenCase> golden = read_golden();
    bool tir = false, nan = false, untouched = false;
    for (const GoldenCase &g : golden)
        for (const auto &p : g.points) {
            if (p[4] == 0 && p[7] == 0 && p[0] != 0) tir = true;
            for (uint64_t w : p)
                if (std::isnan(from_bits(w))) nan = true;
            if (p[0] == bits_of(kPowerSentinel)) untouched = true;
        }
    EXPECT_TRUE(tir);
    EXPECT_TRUE(nan);
    EXPECT_TRUE(untouched);
}

}  // namespace
