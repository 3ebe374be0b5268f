// Spectra of the physical outputs (calvera_4x4_spectral, calvera_2x2_spectral):
// every (wavelength, point) pair the bits of the single-wavelength entry
// point called with that wavelength's permittivity column, for several
// thread counts and block borders inside and between wavelengths; the counts
// that mean nothing to do; the heap used per call and thread only, and its
// failure reported through the status; and a spectrum of a silica film on a
// silicon-like substrate against the Airy formula.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "test_support.h"

// Every operator new of this program counts and can be made to fail
// (support/counting_new.h).
#include "counting_new.h"

namespace {

using calvera_test::C;
using calvera_test::g_allocations;
using calvera_test::g_fail_countdown;
using calvera_test::same_bits;
using cplx = std::complex<double>;

using calvera_test::kPi;
const double kPowerSentinel = -123.5;
const Complex kAmplitudeSentinel = C(-9.75, 4.25);
const int32_t kStatusSentinel = -7;

enum class Solver { four_by_four, two_by_two };

int outputs_per_pair(Solver s) { return s == Solver::four_by_four ? 8 : 4; }

// A stack at several wavelengths: geometry once, permittivities per
// (layer, wavelength), layer fastest.
struct Spectrum {
    int32_t n_layers = 0;
    std::vector<double> phi, theta, thickness, wavelengths;
    std::vector<Complex> eps_o, eps_e;
    std::vector<double> angles, psi;
    int32_t n_wavelengths() const { return static_cast<int32_t>(wavelengths.size()); }
    int32_t n_points() const { return static_cast<int32_t>(angles.size()); }
};

// incidence | films | exit with made-up dispersive permittivities: every
// layer's eps changes from wavelength to wavelength, the wavelengths come in
// no particular order. A uniaxial outer medium and absorbing films and exit
// medium where asked; azimuth offsets in runs of equal values (which share
// their layer preparation) broken by changes.
Spectrum random_spectrum(int32_t n_layers, int32_t n_wavelengths, int32_t n_points, uint32_t seed,
                         bool uniaxial_incidence = false) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Spectrum s;
    s.n_layers = n_layers;
    std::vector<double> base(static_cast<size_t>(n_layers)), birefringence(base.size()),
        loss(base.size());
    for (int32_t j = 0; j < n_layers; ++j) {
        const bool outer = j == 0 || j == n_layers - 1;
        base[j] = 1.4 + 1.6 * u(gen);
        birefringence[j] = outer ? 0.0 : 0.6 * u(gen) - 0.3;
        loss[j] = j == 0 ? 0.0 : 0.02 * u(gen);
        s.theta.push_back(outer ? 0.0 : kPi * u(gen));
        s.phi.push_back(2 * kPi * u(gen) - kPi);
        s.thickness.push_back(outer ? 0.0 : 0.02 + 0.3 * u(gen));
    }
    if (uniaxial_incidence) {
        birefringence[0] = 0.4;
        s.theta[0] = 0.7;
    }
    for (int32_t w = 0; w < n_wavelengths; ++w) {
        const double lambda = 0.3 + 0.9 * u(gen);
        s.wavelengths.push_back(lambda);
        for (int32_t j = 0; j < n_layers; ++j) {
            const double dispersion = 0.02 / (lambda * lambda);
            s.eps_o.push_back(C(base[j] + dispersion, loss[j] * lambda));
            s.eps_e.push_back(C(base[j] + birefringence[j] + 1.3 * dispersion, loss[j]));
        }
    }
    // Runs of one to four points share an offset.
    std::uniform_int_distribution<int32_t> run_length(1, 4);
    for (int32_t i = 0, left = 0; i < n_points; ++i, --left) {
        const double psi = left > 0 ? s.psi.back() : 2 * kPi * u(gen);
        if (left == 0) left = run_length(gen);
        s.psi.push_back(psi);
        s.angles.push_back(-0.2 + 1.6 * u(gen));
    }
    return s;
}

struct Outputs {
    std::vector<Complex> amplitude;
    std::vector<double> power;
    std::vector<int32_t> status;
    int32_t returned = kStatusSentinel;
    long news = 0;  // operator new calls of the entry point
    Outputs(Solver solver, size_t pairs)
        : amplitude(outputs_per_pair(solver) * pairs, kAmplitudeSentinel),
          power(outputs_per_pair(solver) * pairs, kPowerSentinel),
          status(pairs, kStatusSentinel) {}
    bool untouched() const {
        for (size_t k = 0; k < power.size(); ++k)
            if (!same_bits(amplitude[k], kAmplitudeSentinel) ||
                !same_bits(power[k], kPowerSentinel))
                return false;
        return true;
    }
};

size_t pairs_of(const Spectrum &s) {
    return static_cast<size_t>(s.n_wavelengths()) * static_cast<size_t>(s.n_points());
}

// refuse >= 0: the entry point's allocation of that number (from 0) fails.
Outputs run_spectral(Solver solver, const Spectrum &s, int32_t threads, long refuse = -1) {
    Outputs out(solver, pairs_of(s));
    const int32_t n = s.n_layers, waves = s.n_wavelengths(), points = s.n_points();
    auto *entry = solver == Solver::four_by_four ? calvera_4x4_spectral : calvera_2x2_spectral;
    const long before = g_allocations.load();
    g_fail_countdown = refuse;
    out.returned =
        entry(&n, &waves, &points, s.eps_o.data(), s.eps_e.data(), s.phi.data(), s.theta.data(),
              s.thickness.data(), s.wavelengths.data(), s.angles.data(), s.psi.data(),
              out.amplitude.data(), out.power.data(), out.status.data(), &threads);
    g_fail_countdown = -1;
    out.news = g_allocations.load() - before;
    return out;
}

// The same grid by one single-wavelength call per wavelength (one thread),
// each writing its wavelength's block of the outputs.
Outputs run_per_wavelength(Solver solver, const Spectrum &s) {
    Outputs out(solver, pairs_of(s));
    const int32_t n = s.n_layers, points = s.n_points(), one = 1;
    const size_t m = static_cast<size_t>(outputs_per_pair(solver)) * points;
    auto *entry = solver == Solver::four_by_four ? calvera_4x4_physical : calvera_2x2_physical;
    out.returned = 0;
    for (int32_t w = 0; w < s.n_wavelengths(); ++w) {
        const size_t column = static_cast<size_t>(w) * n;
        const int32_t rc =
            entry(&n, &points, &s.eps_o[column], &s.eps_e[column], s.phi.data(), s.theta.data(),
                  s.thickness.data(), &s.wavelengths[w], s.angles.data(), s.psi.data(),
                  &out.amplitude[w * m], &out.power[w * m],
                  &out.status[static_cast<size_t>(w) * points], &one);
        out.returned = std::max(out.returned, rc);
    }
    return out;
}

// Where two sets of outputs first differ in their bits ("" if nowhere).
std::string first_difference(const Outputs &want, const Outputs &got) {
    if (want.returned != got.returned) return "returned value";
    if (want.status != got.status) return "status";
    for (size_t k = 0; k < want.power.size(); ++k)
        if (!same_bits(want.amplitude[k], got.amplitude[k]) ||
            !same_bits(want.power[k], got.power[k]))
            return "output " + std::to_string(k) + " (pair " +
                   std::to_string(k * want.status.size() / want.power.size()) + ")";
    return "";
}

// ---------------------------------------------------------------------------
// Bits against the single-wavelength entry points
// ---------------------------------------------------------------------------

TEST(Spectral, EveryPairHasTheBitsOfTheSingleWavelengthCall) {
    struct Case {
        std::string name;
        Spectrum spectrum;
        int32_t singular_wavelength;  // whose pairs are all singular; -1: none
    };
    std::vector<Case> cases;
    cases.push_back({"7 layers, 13 wavelengths x 11 points", random_spectrum(7, 13, 11, 1), -1});
    cases.push_back({"40 layers, 5 wavelengths x 29 points", random_spectrum(40, 5, 29, 2), -1});
    cases.push_back({"one point per wavelength", random_spectrum(5, 31, 1, 3), -1});
    cases.push_back({"one wavelength", random_spectrum(6, 1, 37, 4), -1});
    cases.push_back({"uniaxial incidence medium",
                     random_spectrum(4, 9, 17, 5, /*uniaxial_incidence=*/true), -1});
    cases.push_back({"two layers (one interface)", random_spectrum(2, 8, 7, 6), -1});
    cases.push_back({"one layer", random_spectrum(1, 6, 5, 7), -1});
    {
        // NaN in the last film's permittivity at one wavelength: its mode
        // matrix, which both solvers invert, is all NaN there.
        Spectrum s = random_spectrum(6, 7, 9, 8);
        s.eps_o[3 * 6 + 4] = s.eps_e[3 * 6 + 4] = C(std::nan(""), 0.0);
        cases.push_back({"one wavelength singular", s, 3});
    }
    {
        // Past the exit medium's critical angle for some points, and every
        // offset the same (one preparation per wavelength and block).
        Spectrum s = random_spectrum(5, 11, 21, 9);
        for (size_t k = 0; k < s.eps_o.size(); k += 5) s.eps_o[k] = s.eps_e[k] = C(4.0);
        for (double &p : s.psi) p = 0.4;
        cases.push_back({"dense incidence, one offset", s, -1});
    }
    for (const Case &c : cases) {
        for (Solver solver : {Solver::four_by_four, Solver::two_by_two}) {
            SCOPED_TRACE(c.name + (solver == Solver::four_by_four ? ", 4x4" : ", 2x2"));
            const Outputs want = run_per_wavelength(solver, c.spectrum);
            const int32_t points = c.spectrum.n_points();
            for (size_t k = 0; k < want.status.size(); ++k)
                ASSERT_EQ(want.status[k], int64_t(k / points) == c.singular_wavelength ? 1 : 0);
            // Three threads cut the pairs into blocks of a few pairs that
            // begin inside wavelengths; 0 is one thread per hardware thread.
            for (int32_t threads : {1, 2, 3, 0}) {
                SCOPED_TRACE("threads " + std::to_string(threads));
                EXPECT_EQ(first_difference(want, run_spectral(solver, c.spectrum, threads)), "");
            }
        }
    }
}

TEST(Spectral, CountsWithNothingToComputeWriteNothing) {
    const Spectrum s = random_spectrum(4, 3, 5, 11);
    struct Case {
        const char *name;
        int32_t n_layers, n_wavelengths, n_points;
        int32_t want_return, want_status;  // want_status for every pair
    };
    const Case cases[] = {
        {"no points", 4, 3, 0, 0, kStatusSentinel},
        {"negative points", 4, 3, -2, 0, kStatusSentinel},
        {"no wavelengths", 4, 0, 5, 0, kStatusSentinel},
        {"negative wavelengths", 4, -1, 5, 0, kStatusSentinel},
        {"no layers", 0, 3, 5, 3, 3},
        {"negative layers", -4, 3, 5, 3, 3},
    };
    for (const Case &c : cases)
        for (Solver solver : {Solver::four_by_four, Solver::two_by_two}) {
            SCOPED_TRACE(c.name);
            Outputs out(solver, pairs_of(s));
            const int32_t threads = 2;
            auto *entry =
                solver == Solver::four_by_four ? calvera_4x4_spectral : calvera_2x2_spectral;
            // Without layers nothing of the stack is read: null arrays.
            const bool stack = c.n_layers > 0;
            const int32_t rc =
                entry(&c.n_layers, &c.n_wavelengths, &c.n_points, stack ? s.eps_o.data() : nullptr,
                      stack ? s.eps_e.data() : nullptr, stack ? s.phi.data() : nullptr,
                      stack ? s.theta.data() : nullptr, stack ? s.thickness.data() : nullptr,
                      stack ? s.wavelengths.data() : nullptr, s.angles.data(), s.psi.data(),
                      out.amplitude.data(), out.power.data(), out.status.data(), &threads);
            EXPECT_EQ(rc, c.want_return);
            for (int32_t st : out.status) EXPECT_EQ(st, c.want_status);
            EXPECT_TRUE(out.untouched());
        }
}

// ---------------------------------------------------------------------------
// Heap use
// ---------------------------------------------------------------------------

TEST(Spectral, HeapIsUsedPerCallAndThreadOnly) {
    const Spectrum small = random_spectrum(5, 1, 3, 12), large = random_spectrum(5, 40, 30, 13);
    const Spectrum deep = random_spectrum(90, 40, 30, 14);
    for (Solver solver : {Solver::four_by_four, Solver::two_by_two})
        for (int32_t threads : {1, 3}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            const long base = run_spectral(solver, small, threads).news;
            EXPECT_GT(base, 0);
            EXPECT_EQ(run_spectral(solver, large, threads).news, base);
            EXPECT_EQ(run_spectral(solver, deep, threads).news, base);
        }
}

// Every allocation of a call refused in turn: a worker's storage refused
// means status 2 for every pair and nothing written; a thread that cannot
// be started leaves its blocks to the others, with the same bits.
TEST(Spectral, RefusedMemoryIsReportedThroughTheStatus) {
    const Spectrum s = random_spectrum(9, 6, 7, 15);
    for (Solver solver : {Solver::four_by_four, Solver::two_by_two}) {
        const Outputs want = run_per_wavelength(solver, s);
        const long total = run_spectral(solver, s, 3).news;
        ASSERT_GT(total, 3);
        int refused = 0, completed = 0;
        for (long k = 0; k < total; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " refused");
            const Outputs got = run_spectral(solver, s, 3, k);
            if (got.returned == 2) {
                ++refused;
                for (int32_t st : got.status) EXPECT_EQ(st, 2);
                EXPECT_TRUE(got.untouched());
            } else {
                ++completed;
                EXPECT_EQ(first_difference(want, got), "");
            }
        }
        EXPECT_GT(refused, 0);
        EXPECT_GT(completed, 0);
    }
}

// ---------------------------------------------------------------------------
// Physics: silica on a silicon-like substrate against the Airy formula
// ---------------------------------------------------------------------------

// Fused silica, Sellmeier formula of I. H. Malitson, J. Opt. Soc. Am. 55,
// 1205 (1965), lambda in micrometres (valid 0.21 to 3.71 um).
cplx silica(double lambda) {
    const double B[3] = {0.6961663, 0.4079426, 0.8974794};
    const double L[3] = {0.0684043, 0.1162414, 9.896161};
    const double l2 = lambda * lambda;
    double eps = 1.0;
    for (int k = 0; k < 3; ++k) eps += B[k] * l2 / (l2 - L[k] * L[k]);
    return eps;
}

// A silicon-like absorbing substrate made up for this test (not fitted to
// data): a Cauchy index with an extinction coefficient growing towards the
// ultraviolet, N = 3.60 + 0.07/l^2 + 0.02/l^4 + i 0.005/l^3.
cplx silicon_like(double lambda) {
    const double l2 = lambda * lambda;
    const cplx N(3.60 + 0.07 / l2 + 0.02 / (l2 * l2), 0.005 / (l2 * lambda));
    return N * N;
}

// Normal wave-vector component over k0 of a forward wave, Im >= 0.
cplx normal_component(cplx eps, double xi) {
    cplx q = std::sqrt(eps - xi * xi);
    if (q.imag() < 0.0 || (q.imag() == 0.0 && q.real() < 0.0)) q = -q;
    return q;
}

// Film between ambient and substrate by the Airy formula: the multiply
// reflected waves in the film summed in closed form. Each polarisation's
// interface coefficients are those of its tangential-field admittance Y (q
// for s, q / eps for p, which makes the p amplitudes those of H_y and so of
// the basis p vectors in the incidence medium); the transmitted p amplitude
// turns into the p-vector amplitude by the index ratio n_ambient / n_sub.
struct Airy {
    cplx rp, rs, tp, ts;
    double Tp, Ts;
};

Airy airy(cplx eps_ambient, cplx eps_film, cplx eps_sub, double k0_d, double xi) {
    const cplx q[3] = {normal_component(eps_ambient, xi), normal_component(eps_film, xi),
                       normal_component(eps_sub, xi)};
    const cplx eps[3] = {eps_ambient, eps_film, eps_sub};
    const cplx phase = std::exp(cplx(0.0, 1.0) * k0_d * q[1]);
    Airy a{};
    for (int p = 0; p < 2; ++p) {
        cplx Y[3];
        for (int m = 0; m < 3; ++m) Y[m] = p == 0 ? q[m] / eps[m] : q[m];
        const cplx r01 = (Y[0] - Y[1]) / (Y[0] + Y[1]), r12 = (Y[1] - Y[2]) / (Y[1] + Y[2]);
        const cplx t01 = 2.0 * Y[0] / (Y[0] + Y[1]), t12 = 2.0 * Y[1] / (Y[1] + Y[2]);
        const cplx round_trip = r01 * r12 * phase * phase;
        const cplx r = (r01 + r12 * phase * phase) / (1.0 + round_trip);
        const cplx t = t01 * t12 * phase / (1.0 + round_trip);
        const double T = std::real(Y[2]) / std::real(Y[0]) * std::norm(t);
        if (p == 0) {
            a.rp = r;
            a.tp = t * std::sqrt(eps_ambient) / std::sqrt(eps_sub);
            a.Tp = T;
        } else {
            a.rs = r;
            a.ts = t;
            a.Ts = T;
        }
    }
    return a;
}

TEST(Spectral, SilicaOnSiliconFollowsTheAiryFormula) {
    // Air | 100 nm of silica | substrate, lengths in micrometres; 29
    // wavelengths from 0.3 to 1.0 um at three ellipsometric angles.
    const double d = 0.1;
    const double angles_deg[] = {55.0, 65.0, 75.0};
    Spectrum s;
    s.n_layers = 3;
    s.phi = {0.0, 0.0, 0.0};
    s.theta = {0.0, 0.0, 0.0};
    s.thickness = {0.0, d, 0.0};
    for (int w = 0; w <= 28; ++w) {
        const double lambda = 0.3 + 0.025 * w;
        s.wavelengths.push_back(lambda);
        for (cplx e : {cplx(1.0), silica(lambda), silicon_like(lambda)}) {
            s.eps_o.push_back(C(e.real(), e.imag()));
            s.eps_e.push_back(C(e.real(), e.imag()));
        }
    }
    for (double a : angles_deg) {
        s.angles.push_back(a * kPi / 180.0);
        s.psi.push_back(0.0);
    }
    const Outputs out = run_spectral(Solver::four_by_four, s, 0);
    ASSERT_EQ(out.returned, 0);
    const int32_t points = s.n_points();
    for (int32_t w = 0; w < s.n_wavelengths(); ++w)
        for (int32_t i = 0; i < points; ++i) {
            const double lambda = s.wavelengths[w];
            SCOPED_TRACE("lambda " + std::to_string(lambda) + " um, angle " +
                         std::to_string(angles_deg[i]));
            const Airy want = airy(1.0, silica(lambda), silicon_like(lambda),
                                   2.0 * kPi / lambda * d, std::sin(s.angles[i]));
            const size_t k = static_cast<size_t>(w) * points + i;
            const Complex *amp = &out.amplitude[8 * k];
            const double *pw = &out.power[8 * k];
            auto got = [&](int m) { return cplx(amp[m].re, amp[m].im); };
            EXPECT_LE(std::abs(got(0) - want.rp), 1e-12);
            EXPECT_LE(std::abs(got(3) - want.rs), 1e-12);
            EXPECT_LE(std::abs(got(4) - want.tp), 1e-12);
            EXPECT_LE(std::abs(got(7) - want.ts), 1e-12);
            EXPECT_NEAR(pw[0], std::norm(want.rp), 1e-12);
            EXPECT_NEAR(pw[3], std::norm(want.rs), 1e-12);
            EXPECT_NEAR(pw[4], want.Tp, 1e-12);
            EXPECT_NEAR(pw[7], want.Ts, 1e-12);
            // Isotropic layers couple nothing.
            for (int m : {1, 2, 5, 6}) EXPECT_EQ(std::abs(got(m)), 0.0);
        }
}

}  // namespace
