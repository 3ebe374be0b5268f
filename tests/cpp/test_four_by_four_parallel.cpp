// The threaded four-by-four sweep calvera_4x4_sweep: point for point the
// bits of ainter_ whatever the thread count, its status codes in place of
// the diagnostic lines, the counts that mean nothing to do, stacks beyond
// ainter_'s 4096 layers, concurrent calls from several host threads (run
// this suite under ThreadSanitizer too), and the allocations of both
// sweeps, counted by replacing the global operator new in this program.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "test_support.h"

// Every operator new of this program counts (support/counting_new.h).
#include "counting_new.h"

namespace {

using calvera_test::C;
using calvera_test::g_allocations;
using calvera_test::g_exhaust_countdown;
using calvera_test::g_fail_countdown;
using calvera_test::same_bits;
using calvera_test::StdoutCapture;

using calvera_test::kPi;
const double kLambda = 0.6328;
const double kPowerSentinel = -123.5;
const Complex kAmpSentinel = C(-9.75, 4.25);
const int32_t kStatusSentinel = -7;

using Stack = calvera_test::LayerArrays;

// incidence | n - 2 random uniaxial films (small absorption) | exit.
Stack random_stack(int32_t n, uint32_t seed, Complex incidence = C(2.25), Complex exit = C(1.0),
                   double absorption = 0.01) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Stack s;
    s.add(incidence, incidence, 0.0, 0.0, 0.0);
    for (int32_t j = 1; j + 1 < n; ++j) {
        const double base = 1.5 + 1.5 * u(gen);
        s.add(C(base, absorption * u(gen)), C(base + 0.6 * u(gen) - 0.3, absorption * u(gen)),
              kPi * u(gen), 2 * kPi * u(gen) - kPi, 0.02 + 0.2 * u(gen));
    }
    if (n > 1) s.add(exit, exit, 0.0, 0.0, 0.0);
    return s;
}

// Angles across the critical angle; offsets in runs of equal values (which
// share their layer preparation) broken by changes, so that chunk borders
// fall inside and between runs.
struct Sweep {
    std::vector<double> angles, psi;
    int32_t n() const { return static_cast<int32_t>(angles.size()); }
};

Sweep random_sweep(int32_t points, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Sweep w;
    double psi = 0.0;
    for (int32_t i = 0; i < points; ++i) {
        if (u(gen) < 0.3) psi = 2 * kPi * u(gen);
        w.angles.push_back(1.5 * u(gen) - 0.2);
        w.psi.push_back(psi);
    }
    return w;
}

struct Outputs {
    std::vector<double> power;
    std::vector<Complex> amplitude;
    std::vector<int32_t> status;
    std::string text;
    explicit Outputs(int32_t points)
        : power(8 * static_cast<size_t>(points), kPowerSentinel),
          amplitude(8 * static_cast<size_t>(points), kAmpSentinel),
          status(static_cast<size_t>(points), kStatusSentinel) {}
    bool point_untouched(size_t i) const {
        for (size_t k = 8 * i; k < 8 * i + 8; ++k)
            if (!same_bits(power[k], kPowerSentinel) || !same_bits(amplitude[k], kAmpSentinel))
                return false;
        return true;
    }
    bool all_untouched() const {
        for (size_t i = 0; i < status.size(); ++i)
            if (!point_untouched(i)) return false;
        return true;
    }
};

Outputs run_ainter(const Stack &s, const Sweep &w) {
    Outputs out(w.n());
    const int32_t n = s.n(), points = w.n();
    StdoutCapture capture;
    capture.start();
    ainter_(&n, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
            s.thickness.data(), &kLambda, out.power.data(), out.amplitude.data(), w.angles.data(),
            w.psi.data());
    out.text = capture.stop();
    return out;
}

// Without capturing standard output (safe from several threads at once).
Outputs run_sweep_quiet(const Stack &s, const Sweep &w, int32_t threads, int32_t n_layers) {
    Outputs out(w.n());
    const int32_t points = w.n();
    calvera_4x4_sweep(&n_layers, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(),
                      s.theta.data(), s.thickness.data(), &kLambda, out.power.data(),
                      out.amplitude.data(), w.angles.data(), w.psi.data(), out.status.data(),
                      &threads);
    return out;
}

Outputs run_sweep(const Stack &s, const Sweep &w, int32_t threads) {
    StdoutCapture capture;
    capture.start();
    Outputs out = run_sweep_quiet(s, w, threads, s.n());
    out.text = capture.stop();
    return out;
}

void expect_same_outputs(const Outputs &want, const Outputs &got) {
    ASSERT_EQ(want.power.size(), got.power.size());
    for (size_t k = 0; k < want.power.size(); ++k) {
        ASSERT_TRUE(same_bits(want.power[k], got.power[k])) << "power entry " << k;
        ASSERT_TRUE(same_bits(want.amplitude[k], got.amplitude[k])) << "amplitude entry " << k;
    }
}

// ---------------------------------------------------------------------------
// Bits against ainter_
// ---------------------------------------------------------------------------

TEST(FourByFourParallel, EveryThreadCountGivesTheBitsOfAinter) {
    // Random stacks of various depths; the dense incidence medium of the
    // second sends some points beyond the exit's critical angle, the third
    // has a singular point (eps 4 incidence at pi/2) in the middle.
    struct Case {
        std::string name;
        Stack stack;
        Sweep sweep;
    };
    std::vector<Case> cases;
    cases.push_back({"5 layers", random_stack(5, 1), random_sweep(41, 2)});
    cases.push_back({"60 layers, TIR", random_stack(60, 3, C(3.2), C(1.0)), random_sweep(37, 4)});
    {
        Stack s = random_stack(9, 5, C(4.0), C(2.25));
        Sweep w = random_sweep(23, 6);
        w.angles[11] = kPi / 2;
        cases.push_back({"singular point", s, w});
    }
    cases.push_back({"2 layers", random_stack(2, 7), random_sweep(16, 8)});
    cases.push_back({"1 layer", random_stack(1, 9), random_sweep(5, 10)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outputs want = run_ainter(c.stack, c.sweep);
        for (int32_t threads : {1, 2, 3, 8, 0, 64}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            const Outputs got = run_sweep(c.stack, c.sweep, threads);
            expect_same_outputs(want, got);
            EXPECT_EQ(got.text, "");
            for (size_t i = 0; i < got.status.size(); ++i)
                EXPECT_EQ(got.status[i], want.point_untouched(i) ? 1 : 0) << "point " << i;
        }
    }
    // The singular case really has one untouched point and ainter_ said so.
    const Outputs singular = run_ainter(cases[2].stack, cases[2].sweep);
    EXPECT_TRUE(singular.point_untouched(11));
    EXPECT_EQ(singular.text, " Singular matrix.\n Angle =    1.5707963267948966     \n");
}

TEST(FourByFourParallel, MoreThreadsThanPointsAndOddCounts) {
    const Stack s = random_stack(12, 11);
    for (int32_t points : {1, 2, 3, 7}) {
        const Sweep w = random_sweep(points, 12 + points);
        const Outputs want = run_ainter(s, w);
        for (int32_t threads : {-3, 1, 5, 16, 300}) {
            SCOPED_TRACE(std::to_string(points) + " points, " + std::to_string(threads) +
                         " threads");
            const Outputs got = run_sweep(s, w, threads);
            expect_same_outputs(want, got);
            for (int32_t st : got.status) EXPECT_EQ(st, 0);
        }
    }
}

// A host whose output array also holds inputs (here the optic-axis azimuths
// and the angles lie inside the power array) makes each point read what
// earlier points wrote. ainter_ defines the outcome by its order; the
// threaded sweep detects the overlap and follows that order on one thread,
// and neither shares one preparation of the layers between points then.
TEST(FourByFourParallel, OutputsOverlappingInputsFollowTheOrderOfAinter) {
    const Stack s = random_stack(5, 41);
    const int32_t n = s.n(), points = 6;
    auto fill = [&](std::vector<double> &buf) {
        buf.assign(8 * points, 0.0);
        for (int32_t j = 0; j < n; ++j) buf[8 + j] = s.phi[j];       // point 1's power slots
        for (int32_t i = 0; i < points; ++i) buf[20 + i] = 0.1 * i;  // angles from point 2 on
    };
    std::vector<double> buf_a, buf_b;
    fill(buf_a);
    fill(buf_b);
    const std::vector<double> psi(points, 0.3);
    std::vector<Complex> amp_a(8 * points), amp_b(8 * points);
    std::vector<int32_t> status(points, kStatusSentinel);
    ainter_(&n, &points, s.eps_o.data(), s.eps_e.data(), &buf_a[8], s.theta.data(),
            s.thickness.data(), &kLambda, buf_a.data(), amp_a.data(), &buf_a[20], psi.data());
    const int32_t threads = 4;
    calvera_4x4_sweep(&n, &points, s.eps_o.data(), s.eps_e.data(), &buf_b[8], s.theta.data(),
                      s.thickness.data(), &kLambda, buf_b.data(), amp_b.data(), &buf_b[20],
                      psi.data(), status.data(), &threads);
    for (size_t k = 0; k < buf_a.size(); ++k) ASSERT_TRUE(same_bits(buf_a[k], buf_b[k])) << k;
    for (size_t k = 0; k < amp_a.size(); ++k) ASSERT_TRUE(same_bits(amp_a[k], amp_b[k])) << k;
    // ainter_ is by definition one cinter_ call per point, each reading the
    // stack afresh.
    std::vector<double> buf_c;
    fill(buf_c);
    std::vector<Complex> amp_c(8 * points);
    const int32_t one = 1;
    for (int32_t i = 0; i < points; ++i)
        cinter_(&n, &one, s.eps_o.data(), s.eps_e.data(), &buf_c[8], s.theta.data(),
                s.thickness.data(), &kLambda, &buf_c[8 * i], &amp_c[8 * i], &buf_c[20 + i],
                &psi[i]);
    for (size_t k = 0; k < buf_a.size(); ++k) ASSERT_TRUE(same_bits(buf_a[k], buf_c[k])) << k;
    for (size_t k = 0; k < amp_a.size(); ++k) ASSERT_TRUE(same_bits(amp_a[k], amp_c[k])) << k;
    // The overlap did change later points: point 2 on a stack whose azimuths
    // are point 1's powers differs from the same point on the host's stack.
    Sweep w;
    w.angles = {buf_a[20 + 2]};
    w.psi = {0.3};
    const Outputs clean = run_ainter(s, w);
    EXPECT_FALSE(same_bits(clean.power[0], buf_a[16]));
}

// ---------------------------------------------------------------------------
// Counts and stacks ainter_ does not take
// ---------------------------------------------------------------------------

TEST(FourByFourParallel, NothingToDo) {
    const Stack s = random_stack(4, 13);
    const Sweep w = random_sweep(3, 14);
    // No points: nothing is read or written, status included (null inputs).
    for (int32_t points : {0, -2}) {
        Outputs out(3);
        const int32_t n = s.n(), threads = 2;
        calvera_4x4_sweep(&n, &points, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          out.power.data(), out.amplitude.data(), nullptr, nullptr,
                          out.status.data(), &threads);
        EXPECT_TRUE(out.all_untouched());
        for (int32_t st : out.status) EXPECT_EQ(st, kStatusSentinel);
    }
    // No stack: status 3 everywhere, outputs untouched, no layer array read.
    for (int32_t n : {0, -1}) {
        Outputs out(w.n());
        const int32_t points = w.n(), threads = 2;
        calvera_4x4_sweep(&n, &points, nullptr, nullptr, nullptr, nullptr, nullptr, &kLambda,
                          out.power.data(), out.amplitude.data(), w.angles.data(), w.psi.data(),
                          out.status.data(), &threads);
        EXPECT_TRUE(out.all_untouched());
        for (int32_t st : out.status) EXPECT_EQ(st, 3);
    }
}

// Lossless stack: reflected plus transmitted power of p or s light is 1,
// with the outputs turned from unit mode vectors (magnetic parts included)
// into unit tangential electric fields.
double energy_balance(const Outputs &o, size_t i, int pol, double n_in, double n_out,
                      double alpha) {
    const double z0 = 299792448.0 * 1.2566370614359173e-06;
    auto p_norm2 = [z0](double n, double c) { return 1 + std::pow(n / (z0 * c), 2); };
    auto s_norm2 = [z0](double n, double c) { return 1 + std::pow(n * c / z0, 2); };
    const double ca = std::cos(alpha), sb = n_in * std::sin(alpha) / n_out;
    const double in[2] = {p_norm2(n_in, ca), s_norm2(n_in, ca)};
    const double *p = &o.power[8 * i];
    double sum = p[2 * pol] * in[pol] / in[0] + p[1 + 2 * pol] * in[pol] / in[1];
    if (sb < 1) {
        const double cb = std::sqrt(1 - sb * sb);
        const double out[2] = {p_norm2(n_out, cb), s_norm2(n_out, cb)};
        sum += p[4 + 2 * pol] * in[pol] / out[0] + p[5 + 2 * pol] * in[pol] / out[1];
    }
    return sum;
}

TEST(FourByFourParallel, StacksBeyondTheTablesOfAinter) {
    Sweep w;
    for (double a : {0.0, 0.3, 0.6, 0.9, 1.2}) {
        w.angles.push_back(a);
        w.psi.push_back(0.4 * a);
    }
    // At 4096 layers, the most ainter_ takes, the bits are its bits.
    const Stack base = random_stack(4096, 21, C(2.25), C(1.0), 0.001);
    const Outputs at_limit = run_ainter(base, w);
    expect_same_outputs(at_limit, run_sweep(base, w, 4));

    // 5000 layers: the same stack with 904 air layers of no thickness before
    // the exit (each interface between equal media is the identity up to
    // rounding) gives the same results to rounding ...
    Stack longer = base;
    for (int k = 0; k < 904; ++k) {
        longer.eps_o.insert(longer.eps_o.end() - 1, C(1.0));
        longer.eps_e.insert(longer.eps_e.end() - 1, C(1.0));
        longer.theta.insert(longer.theta.end() - 1, 0.0);
        longer.phi.insert(longer.phi.end() - 1, 0.0);
        longer.thickness.insert(longer.thickness.end() - 1, 0.0);
    }
    ASSERT_EQ(longer.n(), 5000);
    const Outputs five = run_sweep(longer, w, 3);
    for (size_t i = 0; i < w.angles.size(); ++i) {
        EXPECT_EQ(five.status[i], 0);
        for (int k = 0; k < 8; ++k) {
            EXPECT_TRUE(std::isfinite(five.power[8 * i + k]));
            EXPECT_NEAR(five.power[8 * i + k], at_limit.power[8 * i + k], 1e-10)
                << "point " << i << " entry " << k;
            EXPECT_NEAR(five.amplitude[8 * i + k].re, at_limit.amplitude[8 * i + k].re, 1e-10);
            EXPECT_NEAR(five.amplitude[8 * i + k].im, at_limit.amplitude[8 * i + k].im, 1e-10);
        }
    }
    // ... where ainter_ refuses the stack, once per point, and writes nothing.
    const Outputs refused = run_ainter(longer, w);
    EXPECT_TRUE(refused.all_untouched());
    std::string lines;
    for (size_t i = 0; i < w.angles.size(); ++i) lines += " rebuild fortran with more layers\n";
    EXPECT_EQ(refused.text, lines);

    // 5000 lossless tilted films conserve energy, and the thread count does
    // not change a bit.
    const Stack lossless = random_stack(5000, 22, C(2.25), C(1.0), 0.0);
    const Outputs one = run_sweep(lossless, w, 1);
    expect_same_outputs(one, run_sweep(lossless, w, 5));
    for (size_t i = 0; i < w.angles.size(); ++i) {
        ASSERT_EQ(one.status[i], 0);
        for (int pol = 0; pol < 2; ++pol)
            EXPECT_NEAR(energy_balance(one, i, pol, 1.5, 1.0, w.angles[i]), 1.0, 1e-9)
                << "point " << i << " pol " << pol;
        // Beyond the critical angle of the exit (0.73) nothing is transmitted.
        if (w.angles[i] > 0.75) {
            for (int k = 4; k < 8; ++k) EXPECT_EQ(one.power[8 * i + k], 0.0);
        }
    }
}

// ---------------------------------------------------------------------------
// Reentrancy
// ---------------------------------------------------------------------------

TEST(FourByFourParallel, ConcurrentCallsFromSeveralHostThreads) {
    // Each host thread sweeps its own stack twice with threads of its own;
    // every result must be the one computed alone beforehand.
    const int kHosts = 4;
    std::vector<Stack> stacks;
    std::vector<Sweep> sweeps;
    std::vector<Outputs> alone;
    for (int h = 0; h < kHosts; ++h) {
        Stack s = random_stack(20 + 15 * h, 100 + h, h == 2 ? C(4.0) : C(2.25), C(1.0));
        Sweep w = random_sweep(30, 200 + h);
        if (h == 2) w.angles[7] = kPi / 2;  // a singular point in one of them
        stacks.push_back(s);
        sweeps.push_back(w);
        alone.push_back(run_sweep_quiet(s, w, 1, s.n()));
    }
    std::vector<std::vector<Outputs>> concurrent(kHosts);
    std::vector<std::thread> hosts;
    for (int h = 0; h < kHosts; ++h)
        hosts.emplace_back([&, h] {
            for (int r = 0; r < 2; ++r)
                concurrent[h].push_back(
                    run_sweep_quiet(stacks[h], sweeps[h], 1 + h % 3, stacks[h].n()));
        });
    for (auto &t : hosts) t.join();
    for (int h = 0; h < kHosts; ++h)
        for (const Outputs &o : concurrent[h]) {
            SCOPED_TRACE("host " + std::to_string(h));
            expect_same_outputs(alone[h], o);
            EXPECT_EQ(o.status, alone[h].status);
        }
    EXPECT_EQ(alone[2].status[7], 1);
}

// ---------------------------------------------------------------------------
// Allocations
// ---------------------------------------------------------------------------

long allocations_of(const std::function<void()> &f) {
    const long before = g_allocations.load();
    f();
    return g_allocations.load() - before;
}

TEST(FourByFourParallel, AllocationsDoNotGrowWithPointsOrLayers) {
    const Stack small = random_stack(10, 31), large = random_stack(300, 32);
    const Sweep few = random_sweep(8, 33), many = random_sweep(400, 34);
    auto sweep = [](const Stack &s, const Sweep &w, int32_t threads, Outputs &out) {
        return [&s, &w, threads, &out] {
            const int32_t n = s.n(), points = w.n();
            calvera_4x4_sweep(&n, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(),
                              s.theta.data(), s.thickness.data(), &kLambda, out.power.data(),
                              out.amplitude.data(), w.angles.data(), w.psi.data(),
                              out.status.data(), &threads);
        };
    };
    auto ainter = [](const Stack &s, const Sweep &w, Outputs &out) {
        return [&s, &w, &out] {
            const int32_t n = s.n(), points = w.n();
            ainter_(&n, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
                    s.thickness.data(), &kLambda, out.power.data(), out.amplitude.data(),
                    w.angles.data(), w.psi.data());
        };
    };
    Outputs a(few.n()), b(many.n()), c(few.n()), d(many.n());
    // ainter_ allocates nothing at all.
    EXPECT_EQ(allocations_of(ainter(small, few, a)), 0);
    EXPECT_EQ(allocations_of(ainter(large, many, b)), 0);
    // The threaded sweep allocates per call and thread only: the same count
    // for 8 or 400 points and for 10 or 300 layers.
    for (int32_t threads : {1, 3}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const long base = allocations_of(sweep(small, few, threads, c));
        EXPECT_GT(base, 0);
        EXPECT_EQ(allocations_of(sweep(small, many, threads, d)), base);
        EXPECT_EQ(allocations_of(sweep(large, few, threads, c)), base);
        EXPECT_EQ(allocations_of(sweep(large, many, threads, d)), base);
    }
}

// Every allocation of a call failing in turn: when the first workspace
// fails, status 2 for every point and no output written; a later workspace
// or a thread that cannot be had leaves its points to the others, with the
// same bits.
TEST(FourByFourParallel, AllocationFailureIsReportedThroughTheStatus) {
    const Stack s = random_stack(15, 51);
    const Sweep w = random_sweep(12, 52);
    const Outputs want = run_ainter(s, w);
    const int32_t n = s.n(), points = w.n(), threads = 3;
    auto call = [&](Outputs &out) {
        calvera_4x4_sweep(&n, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
                          s.thickness.data(), &kLambda, out.power.data(), out.amplitude.data(),
                          w.angles.data(), w.psi.data(), out.status.data(), &threads);
    };
    Outputs probe(points);
    const long total = allocations_of([&] { call(probe); });
    ASSERT_GT(total, 3);
    int refused = 0, completed = 0;
    for (long k = 0; k < total; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
        Outputs out(points);
        g_fail_countdown = k;
        call(out);
        g_fail_countdown = -1;
        if (out.status[0] == 2) {
            ++refused;
            for (int32_t st : out.status) EXPECT_EQ(st, 2);
            EXPECT_TRUE(out.all_untouched());
        } else {
            ++completed;
            for (int32_t st : out.status) EXPECT_EQ(st, 0);
            expect_same_outputs(want, out);
        }
    }
    // The workspaces (first allocations) and the thread states (last) both
    // had their turn.
    EXPECT_GT(refused, 0);
    EXPECT_GT(completed, 0);
}

// Memory for a few workspaces but not for as many as threads asked for:
// the sweep runs on as many threads as it could equip (down to the calling
// thread alone) and computes every point; it used to give status 2 for
// every point as soon as one workspace could not be had.
TEST(FourByFourParallel, MemoryForFewerWorkspacesThanThreadsComputesEveryPoint) {
    const Stack s = random_stack(15, 61);
    const Sweep w = random_sweep(40, 62);
    const Outputs want = run_ainter(s, w);
    const int32_t n = s.n(), points = w.n(), threads = 8;
    // Room for one, two or three workspaces of the allocations a call makes.
    Outputs probe(points);
    const int32_t one = 1;
    const long per_workspace = allocations_of([&] {
        calvera_4x4_sweep(&n, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
                          s.thickness.data(), &kLambda, probe.power.data(), probe.amplitude.data(),
                          w.angles.data(), w.psi.data(), probe.status.data(), &one);
    });
    ASSERT_GT(per_workspace, 0);
    for (long allowed : {per_workspace, 2 * per_workspace, 3 * per_workspace + 1}) {
        SCOPED_TRACE(std::to_string(allowed) + " allocations succeed");
        Outputs out(points);
        g_exhaust_countdown = allowed;
        calvera_4x4_sweep(&n, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
                          s.thickness.data(), &kLambda, out.power.data(), out.amplitude.data(),
                          w.angles.data(), w.psi.data(), out.status.data(), &threads);
        g_exhaust_countdown = -1;
        for (int32_t st : out.status) EXPECT_EQ(st, 0);
        expect_same_outputs(want, out);
    }
    // Not even one workspace: nothing computed.
    Outputs out(points);
    g_exhaust_countdown = per_workspace - 1;
    calvera_4x4_sweep(&n, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
                      s.thickness.data(), &kLambda, out.power.data(), out.amplitude.data(),
                      w.angles.data(), w.psi.data(), out.status.data(), &threads);
    g_exhaust_countdown = -1;
    for (int32_t st : out.status) EXPECT_EQ(st, 2);
    EXPECT_TRUE(out.all_untouched());
}

}  // namespace
