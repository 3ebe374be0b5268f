// The threaded two-by-two sweep calvera_2x2_sweep and the blocked sweep
// behind lien_2x2_optics: entry for entry the bits of the plain per-entry
// sweep (one stack product per entry, the route through _lien_2x2_stack)
// on seeded random stacks, for every thread count; the counts that mean
// nothing to do; outputs that overlap the inputs; concurrent calls from
// several host threads (run this suite under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "calvera.h"
#include "test_support.h"
#include "two_by_two/sweep.h"

namespace {

using calvera_test::C;
using calvera_test::same_bits;

using calvera_test::kPi;
const double kSentinel = -12345.0;

struct Stack {
    std::vector<double> thickness, theta, phi;
    std::vector<Complex> eps_o, eps_e;
    int32_t n() const { return static_cast<int32_t>(theta.size()); }
};

struct Sweep {
    std::vector<double> angles, psi;
    double wavelength = 0.55;
    int32_t N() const { return static_cast<int32_t>(angles.size()); }
};

// Outputs with two sentinel entries past the end, which must stay untouched.
struct Outputs {
    std::vector<double> jpp2, jsp2, jps2, jss2;
    std::vector<Complex> jpp, jsp, jps, jss;
    explicit Outputs(size_t n)
        : jpp2(n + 2, kSentinel),
          jsp2(n + 2, kSentinel),
          jps2(n + 2, kSentinel),
          jss2(n + 2, kSentinel),
          jpp(n + 2, C(kSentinel, kSentinel)),
          jsp(n + 2, C(kSentinel, kSentinel)),
          jps(n + 2, C(kSentinel, kSentinel)),
          jss(n + 2, C(kSentinel, kSentinel)) {}
    calvera::two_by_two::JonesOutputs view() {
        return {jpp2.data(), jsp2.data(), jps2.data(), jss2.data(),
                jpp.data(),  jsp.data(),  jps.data(),  jss.data()};
    }
    bool untouched(size_t from) const {
        for (size_t i = from; i < jpp2.size(); ++i) {
            for (double v : {jpp2[i], jsp2[i], jps2[i], jss2[i]})
                if (!same_bits(v, kSentinel)) return false;
            for (Complex z : {jpp[i], jsp[i], jps[i], jss[i]})
                if (!same_bits(z, C(kSentinel, kSentinel))) return false;
        }
        return true;
    }
};

// Index of the first entry whose twelve doubles differ from b's (NaN equal
// to NaN), or -1.
long first_difference(const Outputs &a, const Outputs &b) {
    for (size_t i = 0; i < a.jpp2.size(); ++i) {
        const bool same = same_bits(a.jpp2[i], b.jpp2[i]) && same_bits(a.jsp2[i], b.jsp2[i]) &&
                          same_bits(a.jps2[i], b.jps2[i]) && same_bits(a.jss2[i], b.jss2[i]) &&
                          same_bits(a.jpp[i], b.jpp[i]) && same_bits(a.jsp[i], b.jsp[i]) &&
                          same_bits(a.jps[i], b.jps[i]) && same_bits(a.jss[i], b.jss[i]);
        if (!same) return static_cast<long>(i);
    }
    return -1;
}

Outputs run_optics(const Stack &s, const Sweep &w) {
    Outputs o(w.angles.size());
    const int32_t n = s.n(), N = w.N();
    lien_2x2_optics(o.jpp2.data(), o.jsp2.data(), o.jps2.data(), o.jss2.data(), o.jpp.data(),
                    o.jsp.data(), o.jps.data(), o.jss.data(), &N, w.angles.data(), w.psi.data(),
                    &w.wavelength, &n, s.thickness.data(), s.theta.data(), s.phi.data(),
                    s.eps_o.data(), s.eps_e.data());
    return o;
}

Outputs run_parallel(const Stack &s, const Sweep &w, int32_t threads) {
    Outputs o(w.angles.size());
    const int32_t n = s.n(), N = w.N();
    calvera_2x2_sweep(o.jpp2.data(), o.jsp2.data(), o.jps2.data(), o.jss2.data(), o.jpp.data(),
                      o.jsp.data(), o.jps.data(), o.jss.data(), &N, w.angles.data(), w.psi.data(),
                      &w.wavelength, &n, s.thickness.data(), s.theta.data(), s.phi.data(),
                      s.eps_o.data(), s.eps_e.data(), &threads);
    return o;
}

// The plain sweep: rotated azimuths in n doubles, one stack product per entry.
Outputs run_per_entry(const Stack &s, const Sweep &w) {
    Outputs o(w.angles.size());
    std::vector<double> scratch(s.phi.size() + 1);
    const calvera::LayerStack layers{s.n(),        s.thickness.data(), s.theta.data(),
                                     s.phi.data(), s.eps_o.data(),     s.eps_e.data()};
    calvera::two_by_two::optics_sweep(o.view(), w.N(), w.angles.data(), w.psi.data(), w.wavelength,
                                      layers, scratch.data());
    return o;
}

// Seeded random stacks of the kinds the blocked sweep treats apart: films of
// one material cut into sublayers (same eps_o, often the same thickness),
// axes on the special-rule boundaries, evanescent and absorbing layers, and
// sweeps whose offsets psi come in runs.
struct Case {
    Stack stack;
    Sweep sweep;
};

Case random_case(std::mt19937_64 &rng, int n_layers, int n_points) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto pick = [&](double lo, double hi) { return lo + (hi - lo) * u(rng); };
    auto chance = [&](double p) { return u(rng) < p; };
    Case c;
    Stack &s = c.stack;
    for (int j = 0; j < n_layers; ++j) {
        double d = pick(0.0, 1.5), theta = pick(0.0, kPi), phi = pick(-kPi, kPi);
        Complex eo = C(pick(1.0, 3.5), chance(0.5) ? 0.0 : pick(0.0, 0.05));
        Complex ee = C(eo.re + pick(-0.4, 0.8), eo.im + pick(0.0, 0.02));
        if (j > 0 && chance(0.6)) {  // same material as the layer before
            eo = s.eps_o[j - 1];
            ee = s.eps_e[j - 1];
            if (chance(0.5)) d = s.thickness[j - 1];
        }
        if (chance(0.05)) theta = chance(0.5) ? 0.0 : 1e-7;  // axis along the normal
        if (chance(0.05)) phi = chance(0.5) ? 0.0 : kPi;     // axis in the x-z plane
        if (chance(0.05)) eo = ee = C(1.0);                  // evanescent (air)
        if (chance(0.03)) eo = C(-12.0, 1.5);                // metal
        s.thickness.push_back(d);
        s.theta.push_back(theta);
        s.phi.push_back(phi);
        s.eps_o.push_back(eo);
        s.eps_e.push_back(ee);
    }
    if (n_layers > 0) s.eps_o[0] = C(pick(1.0, 3.0));
    double offset = pick(-kPi, kPi);
    for (int i = 0; i < n_points; ++i) {
        c.sweep.angles.push_back(chance(0.05) ? 0.0 : pick(-1.55, 1.55));
        if (chance(0.4)) offset = pick(-kPi, kPi);
        // Now and then an offset that brings one layer's azimuth to zero.
        if (n_layers > 0 && chance(0.05)) offset = -s.phi[static_cast<size_t>(i) % n_layers];
        c.sweep.psi.push_back(offset);
    }
    c.sweep.wavelength = pick(0.3, 1.2);
    return c;
}

// ---------------------------------------------------------------------------
// Bits

TEST(TwoByTwoSweepBits, BlockedSweepMatchesPerEntrySweep) {
    // lien_2x2_optics (layer table, blocks of entries, shared terms) against
    // the plain per-entry stack products, on many stacks and point counts
    // around the block size.
    std::mt19937_64 rng(20061);
    for (int k = 0; k < 150; ++k) {
        const int n = 1 + static_cast<int>(rng() % 30);
        const int N = 1 + static_cast<int>(rng() % 27);
        const Case c = random_case(rng, n, N);
        const Outputs want = run_per_entry(c.stack, c.sweep);
        const Outputs got = run_optics(c.stack, c.sweep);
        EXPECT_EQ(first_difference(got, want), -1) << "case " << k << ", " << n << " layers";
        EXPECT_TRUE(got.untouched(static_cast<size_t>(N)));
    }
}

TEST(TwoByTwoSweepBits, EveryThreadCountGivesTheBitsOfLien2x2Optics) {
    std::mt19937_64 rng(777);
    for (int k = 0; k < 12; ++k) {
        const int n = 1 + static_cast<int>(rng() % 60);
        const int N = 1 + static_cast<int>(rng() % 70);
        const Case c = random_case(rng, n, N);
        const Outputs want = run_optics(c.stack, c.sweep);
        // 0: all hardware threads; negative: one; more threads than points.
        for (int32_t threads : {1, 2, 3, 8, 0, -4, N + 5, 1000}) {
            const Outputs got = run_parallel(c.stack, c.sweep, threads);
            EXPECT_EQ(first_difference(got, want), -1)
                << "case " << k << ", " << N << " points, " << threads << " threads";
        }
    }
}

TEST(TwoByTwoSweepBits, ThickStackOnManyThreads) {
    // 1000 layers of one film over an odd number of points: chunks of
    // unequal length, every block boundary moved by the chunking.
    std::mt19937_64 rng(4242);
    const Case c = random_case(rng, 1000, 37);
    const Outputs want = run_per_entry(c.stack, c.sweep);
    for (int32_t threads : {1, 4, 7, 15}) {
        EXPECT_EQ(first_difference(run_parallel(c.stack, c.sweep, threads), want), -1)
            << threads << " threads";
    }
}

// One entry of the sweep on its own: a call of lien_2x2_optics with one
// point, which has no neighbour to share any step with.
Outputs run_one_at_a_time(const Stack &s, const Sweep &w) {
    Outputs o(w.angles.size());
    const int32_t n = s.n(), one = 1;
    for (size_t i = 0; i < w.angles.size(); ++i) {
        lien_2x2_optics(&o.jpp2[i], &o.jsp2[i], &o.jps2[i], &o.jss2[i], &o.jpp[i], &o.jsp[i],
                        &o.jps[i], &o.jss[i], &one, &w.angles[i], &w.psi[i], &w.wavelength, &n,
                        s.thickness.data(), s.theta.data(), s.phi.data(), s.eps_o.data(),
                        s.eps_e.data());
    }
    return o;
}

bool all_finite(const Outputs &o, size_t i) {
    for (double v : {o.jpp2[i], o.jsp2[i], o.jps2[i], o.jss2[i], o.jpp[i].re, o.jpp[i].im,
                     o.jsp[i].re, o.jsp[i].im, o.jps[i].re, o.jps[i].im, o.jss[i].re, o.jss[i].im})
        if (!std::isfinite(v)) return false;
    return true;
}

bool has_infinity(const Outputs &o, size_t i) {
    for (double v : {o.jpp2[i], o.jsp2[i], o.jps2[i], o.jss2[i], o.jpp[i].re, o.jpp[i].im,
                     o.jsp[i].re, o.jsp[i].im, o.jps[i].re, o.jps[i].im, o.jss[i].re, o.jss[i].im})
        if (std::isinf(v)) return true;
    return false;
}

TEST(TwoByTwoSweepBits, NeighbouringEntriesGiveTheBitsOfOneEntryAtATime) {
    // Neighbouring entries of a group share the layer step of a general
    // axis; an entry whose step takes the recovering arithmetic's second
    // chance must come out as it does alone, and so must its neighbour.
    // The medium of incidence is a film with gain, 300 um thick, with a
    // general axis, before anisotropic layers: near normal incidence its
    // phase factor stays finite, at grazing incidence it overflows, and the
    // last products of the stack (this layer is taken last) meet infinite
    // operands with NaN in both parts of the plain product, which the
    // recovery rules turn into infinities. NaN angles and offsets (NaN in
    // both parts of every product) and points with the axis of one layer
    // in the plane of incidence (its ordinary ratio's factorised
    // denominator) come in between.
    Stack s;
    auto layer = [&](double d, double theta, double phi, Complex eo, Complex ee) {
        s.thickness.push_back(d);
        s.theta.push_back(theta);
        s.phi.push_back(phi);
        s.eps_o.push_back(eo);
        s.eps_e.push_back(ee);
    };
    layer(300.0, 1.1, -0.8, C(2.2, -0.3), C(2.6, -0.3));
    layer(0.4, 0.7, 0.3, C(2.25), C(2.6, 0.01));
    layer(0.25, 0.5, 2.0, C(1.9, 0.02), C(2.4, 0.02));
    layer(0.6, 1.3, 0.9, C(2.0), C(2.9));

    const double nan = std::nan("");
    // Kinds of point: normal incidence side, grazing side (overflow), NaN.
    const std::vector<double> near_normal = {0.0, 0.1, -0.2, 0.15, 0.05, -0.1, 0.25};
    const std::vector<double> grazing = {1.45, -1.2, 1.5, 1.3};
    for (int N = 1; N <= 19; ++N) {
        Sweep w;
        w.wavelength = 0.55;
        std::mt19937_64 rng(static_cast<unsigned>(N));
        for (int i = 0; i < N; ++i) {
            const unsigned kind = static_cast<unsigned>(rng() % 8);
            double angle = near_normal[static_cast<size_t>(i) % near_normal.size()];
            double psi = 0.1 * (i / 2);
            if (kind == 1 || kind == 2) angle = grazing[static_cast<size_t>(i) % grazing.size()];
            if (kind == 3) angle = nan;
            if (kind == 4) psi = nan;
            // The axis of the last layer in the plane of incidence
            // (phi + psi = pi/2, so cos(phi + psi) is a rounding residue).
            if (kind == 5) psi = kPi / 2 - 0.9;
            w.angles.push_back(angle);
            w.psi.push_back(psi);
        }
        const Outputs want = run_one_at_a_time(s, w);
        const Outputs got = run_optics(s, w);
        EXPECT_EQ(first_difference(got, want), -1) << N << " points";
        EXPECT_EQ(first_difference(run_per_entry(s, w), want), -1) << N << " points";
        for (int32_t threads : {2, 3})
            EXPECT_EQ(first_difference(run_parallel(s, w, threads), want), -1)
                << N << " points, " << threads << " threads";
        EXPECT_TRUE(got.untouched(static_cast<size_t>(N)));
    }

    // The fixture reaches what it is meant to: finite results near normal
    // incidence, infinities (kept by the recovery rules) at grazing
    // incidence.
    Sweep probe;
    probe.angles = {0.0, 0.2, 1.2, 1.45};
    probe.psi = {0.0, 0.0, 0.0, 0.0};
    const Outputs o = run_optics(s, probe);
    EXPECT_TRUE(all_finite(o, 0) && all_finite(o, 1));
    EXPECT_TRUE(has_infinity(o, 2) && has_infinity(o, 3));
}

TEST(TwoByTwoSweepBits, NegativeIncidencePermittivityGivesNaNEverywhere) {
    std::mt19937_64 rng(99);
    Case c = random_case(rng, 5, 11);
    c.stack.eps_o[0] = C(-2.0, 0.0);
    const Outputs got = run_parallel(c.stack, c.sweep, 3);
    for (size_t i = 0; i < c.sweep.angles.size(); ++i) {
        for (double v :
             {got.jpp2[i], got.jsp2[i], got.jps2[i], got.jss2[i], got.jpp[i].re, got.jss[i].im})
            EXPECT_TRUE(std::isnan(v)) << i;
    }
    EXPECT_EQ(first_difference(got, run_per_entry(c.stack, c.sweep)), -1);
}

// ---------------------------------------------------------------------------
// Counts

TEST(TwoByTwoSweepCounts, NoEntriesWritesNothingAndReadsNoArrays) {
    std::mt19937_64 rng(5);
    const Case c = random_case(rng, 4, 3);
    for (int32_t N : {0, -3}) {
        Outputs o(0);
        const int32_t n = c.stack.n(), threads = 4;
        const double wavelength = 0.5;
        calvera_2x2_sweep(o.jpp2.data(), o.jsp2.data(), o.jps2.data(), o.jss2.data(), o.jpp.data(),
                          o.jsp.data(), o.jps.data(), o.jss.data(), &N, nullptr, nullptr,
                          &wavelength, &n, c.stack.thickness.data(), c.stack.theta.data(),
                          c.stack.phi.data(), c.stack.eps_o.data(), c.stack.eps_e.data(), &threads);
        EXPECT_TRUE(o.untouched(0)) << N;
    }
}

TEST(TwoByTwoSweepCounts, NoLayersGivesIdentityWithoutReadingLayerArrays) {
    const std::vector<double> angles = {0.0, 0.4, -1.2, 2.5, 0.7};
    for (int32_t n : {0, -2, INT32_MIN}) {
        Outputs o(angles.size());
        const int32_t N = static_cast<int32_t>(angles.size()), threads = 3;
        calvera_2x2_sweep(o.jpp2.data(), o.jsp2.data(), o.jps2.data(), o.jss2.data(), o.jpp.data(),
                          o.jsp.data(), o.jps.data(), o.jss.data(), &N, angles.data(), nullptr,
                          nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr, &threads);
        for (size_t i = 0; i < angles.size(); ++i) {
            const double zero = std::copysign(0.0, std::cos(angles[i]));
            EXPECT_TRUE(same_bits(o.jpp[i], C(1.0, 0.0)));
            EXPECT_TRUE(same_bits(o.jss[i], C(1.0, 0.0)));
            EXPECT_TRUE(same_bits(o.jsp[i], C(zero, zero)));
            EXPECT_TRUE(same_bits(o.jps[i], C(zero, zero)));
            EXPECT_TRUE(same_bits(o.jpp2[i], 1.0) && same_bits(o.jss2[i], 1.0));
            EXPECT_TRUE(same_bits(o.jsp2[i], 0.0) && same_bits(o.jps2[i], 0.0));
        }
        EXPECT_TRUE(o.untouched(angles.size()));
    }
}

// ---------------------------------------------------------------------------
// Overlapping arrays

TEST(TwoByTwoSweepOverlap, OutputOverInputIsTakenEntryAfterEntry) {
    // jpp2 written over the thickness array and jss2 over the angles: each
    // entry must read the stack as the earlier entries left it, as the
    // per-entry sweep does, on any thread count.
    std::mt19937_64 rng(31);
    const Case c = random_case(rng, 12, 12);
    auto run = [&](int mode) {
        Stack s = c.stack;
        Sweep w = c.sweep;
        Outputs o(w.angles.size());
        calvera::two_by_two::JonesOutputs v = o.view();
        v.jpp2 = s.thickness.data();
        v.jss2 = w.angles.data();
        const int32_t n = s.n(), N = w.N(), threads = 4;
        if (mode == 0) {
            std::vector<double> scratch(s.phi.size());
            const calvera::LayerStack layers{n,
                                             s.thickness.data(),
                                             s.theta.data(),
                                             s.phi.data(),
                                             s.eps_o.data(),
                                             s.eps_e.data()};
            calvera::two_by_two::optics_sweep(v, N, w.angles.data(), w.psi.data(), w.wavelength,
                                              layers, scratch.data());
        } else if (mode == 1) {
            lien_2x2_optics(v.jpp2, v.jsp2, v.jps2, v.jss2, v.jpp, v.jsp, v.jps, v.jss, &N,
                            w.angles.data(), w.psi.data(), &w.wavelength, &n, s.thickness.data(),
                            s.theta.data(), s.phi.data(), s.eps_o.data(), s.eps_e.data());
        } else {
            calvera_2x2_sweep(v.jpp2, v.jsp2, v.jps2, v.jss2, v.jpp, v.jsp, v.jps, v.jss, &N,
                              w.angles.data(), w.psi.data(), &w.wavelength, &n, s.thickness.data(),
                              s.theta.data(), s.phi.data(), s.eps_o.data(), s.eps_e.data(),
                              &threads);
        }
        std::vector<double> all = s.thickness;
        all.insert(all.end(), w.angles.begin(), w.angles.end());
        for (size_t i = 0; i < o.jpp.size(); ++i)
            for (Complex z : {o.jpp[i], o.jsp[i], o.jps[i], o.jss[i]}) {
                all.push_back(z.re);
                all.push_back(z.im);
            }
        return all;
    };
    const std::vector<double> want = run(0);
    for (int mode : {1, 2}) {
        const std::vector<double> got = run(mode);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_TRUE(same_bits(got[i], want[i])) << "mode " << mode << " double " << i;
    }
    // The overlap did change something: the thickness array holds outputs.
    EXPECT_FALSE(same_bits(want[0], c.stack.thickness[0]));
}

// ---------------------------------------------------------------------------
// Concurrency

TEST(TwoByTwoSweepConcurrency, HostThreadsCallingAtOnceGetTheirOwnBits) {
    // Several host threads each run threaded sweeps and lien_2x2_optics on
    // their own stacks at the same time; no call may see another's data.
    std::mt19937_64 rng(123);
    std::vector<Case> cases;
    std::vector<Outputs> want;
    for (int k = 0; k < 6; ++k) {
        cases.push_back(random_case(rng, 20 + 7 * k, 40 + 3 * k));
        want.push_back(run_optics(cases.back().stack, cases.back().sweep));
    }
    std::vector<long> mismatch(cases.size(), -2);
    std::vector<std::thread> hosts;
    for (size_t k = 0; k < cases.size(); ++k) {
        hosts.emplace_back([&, k] {
            long result = -1;
            for (int repeat = 0; repeat < 3 && result == -1; ++repeat) {
                const Outputs a =
                    run_parallel(cases[k].stack, cases[k].sweep, 1 + (k + repeat) % 4);
                const Outputs b = run_optics(cases[k].stack, cases[k].sweep);
                result = first_difference(a, want[k]);
                if (result == -1) result = first_difference(b, want[k]);
            }
            mismatch[k] = result;
        });
    }
    for (std::thread &t : hosts) t.join();
    for (size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(mismatch[k], -1) << "host thread " << k;
}

}  // namespace
