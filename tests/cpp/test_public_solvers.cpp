// The public solvers calvera_solve_4x4 and calvera_solve_2x2: the bits of
// the spectral entry points on the same inputs (one permittivity set per
// wavelength, and one set shared by every wavelength), whatever the optional
// outputs, the thread count and the split of the grid into calls; a
// single interface against the Fresnel formulas; and the failure rule:
// NaN and the status for every entry whose inputs are outside their domain,
// for every entry of a call refused as a whole.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "library_stack.h"
#include "public_stack.h"
#include "reference_optics.h"
#include "test_support.h"

namespace {

using namespace calvera_test;

const double kPi = 3.14159265358979323846;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

enum class Solver { four_by_four, two_by_two };

// The stacks of the comparisons: isotropic and tilted uniaxial films,
// absorbing media, a uniaxial medium of incidence and a metal film.
struct StackCase {
    const char *name;
    std::vector<PublicLayer> layers;
};

std::vector<StackCase> stack_cases() {
    const PublicLayer air = isotropic(C(1.0));
    const PublicLayer glass = isotropic(C(2.25));
    return {
        {"bare interface", {air, glass}},
        {"tilted absorbing uniaxial film on glass",
         {air, {C(2.3, 0.01), C(2.6, 0.02), 0.7, 0.4, 0.31}, glass}},
        {"three films, absorbing exit medium",
         {air,
          isotropic(C(1.9), 0.12),
          {C(2.2), C(2.5), 1.1, -0.3, 0.2},
          isotropic(C(-11.6, 1.2), 0.03),
          isotropic(C(7.4, 4.2))}},
        {"uniaxial incidence medium",
         {{C(2.4), C(2.9), 0.5, 0.2, 0.0}, isotropic(C(1.7), 0.25), isotropic(C(1.2))}},
    };
}

// A grid: wavelengths in no particular order, points with runs of equal
// azimuths broken by changes.
struct Grid {
    std::vector<double> wavelengths{0.55, 0.41, 0.72};
    std::vector<double> angles{0.0, 0.3, 0.3, 0.9, 1.2};
    std::vector<double> azimuths{0.0, 0.0, 0.7, 0.7, -2.0};
    int32_t n_w() const { return static_cast<int32_t>(wavelengths.size()); }
    int32_t n_p() const { return static_cast<int32_t>(angles.size()); }
    size_t entries() const { return wavelengths.size() * angles.size(); }
};

// The public call's outputs.
struct Results {
    std::vector<Complex> r, t;
    std::vector<double> R, T;
    std::vector<int32_t> status;
    int32_t returned = -1;
    explicit Results(size_t entries)
        : r(complexes(4 * entries)),
          t(complexes(4 * entries)),
          R(doubles(4 * entries)),
          T(doubles(4 * entries)),
          status(statuses(entries)) {}
};

Results solve(Solver solver, const calvera_stack &stack, const Grid &g, int32_t threads = 1) {
    Results out(g.entries());
    if (solver == Solver::four_by_four)
        out.returned = calvera_solve_4x4(
            &stack, g.n_w(), g.wavelengths.data(), g.n_p(), g.angles.data(), g.azimuths.data(),
            out.r.data(), out.t.data(), out.R.data(), out.T.data(), out.status.data(), threads);
    else
        out.returned = calvera_solve_2x2(&stack, g.n_w(), g.wavelengths.data(), g.n_p(),
                                         g.angles.data(), g.azimuths.data(), out.t.data(),
                                         out.T.data(), out.status.data(), threads);
    return out;
}

// The legacy spectral entry point's outputs, split into the public layout:
// amplitude and power hold 8 (or 4) values per pair, reflection first.
Results legacy(Solver solver, const PublicStack &s, const Grid &g, bool shared_set) {
    const int32_t n = s.n_layers();
    const int32_t nw = g.n_w(), np = g.n_p();
    std::vector<Complex> eps_o, eps_e;
    for (int32_t w = 0; w < nw; ++w) {
        const int32_t set = shared_set ? 0 : w;
        eps_o.insert(eps_o.end(), s.eps_o_of(set), s.eps_o_of(set) + n);
        eps_e.insert(eps_e.end(), s.eps_e_of(set), s.eps_e_of(set) + n);
    }
    const int per = solver == Solver::four_by_four ? 8 : 4;
    std::vector<Complex> amplitude(per * g.entries());
    std::vector<double> power(per * g.entries());
    Results out(g.entries());
    const int32_t threads = 1;
    auto call = solver == Solver::four_by_four ? calvera_4x4_spectral : calvera_2x2_spectral;
    out.returned =
        call(&n, &nw, &np, eps_o.data(), eps_e.data(), s.phi.data(), s.theta.data(),
             s.thickness.data(), g.wavelengths.data(), g.angles.data(), g.azimuths.data(),
             amplitude.data(), power.data(), out.status.data(), &threads);
    for (size_t k = 0; k < g.entries(); ++k)
        for (int m = 0; m < 4; ++m) {
            if (per == 8) {
                out.r[4 * k + m] = amplitude[8 * k + m];
                out.R[4 * k + m] = power[8 * k + m];
            }
            out.t[4 * k + m] = amplitude[per * k + per - 4 + m];
            out.T[4 * k + m] = power[per * k + per - 4 + m];
        }
    return out;
}

void expect_same(const Results &a, const Results &b, Solver solver, const std::string &what) {
    std::string where;
    if (solver == Solver::four_by_four) {
        EXPECT_TRUE(same_range(a.r.data(), b.r.data(), 0, a.r.size(), &where))
            << what << " r " << where;
        EXPECT_TRUE(same_range(a.R.data(), b.R.data(), 0, a.R.size(), &where))
            << what << " R " << where;
    }
    EXPECT_TRUE(same_range(a.t.data(), b.t.data(), 0, a.t.size(), &where))
        << what << " t " << where;
    EXPECT_TRUE(same_range(a.T.data(), b.T.data(), 0, a.T.size(), &where))
        << what << " T " << where;
    EXPECT_EQ(a.status, b.status) << what;
}

const Solver kSolvers[] = {Solver::four_by_four, Solver::two_by_two};

TEST(PublicSolvers, BitsOfTheSpectralEntryPoints) {
    const Grid g;
    for (Solver solver : kSolvers)
        for (const StackCase &c : stack_cases())
            for (bool shared : {false, true}) {
                const PublicStack s(c.layers, shared ? 1 : g.n_w());
                const Results got = solve(solver, s.view(), g);
                const Results want = legacy(solver, s, g, shared);
                const std::string what = std::string(c.name) + (shared ? ", one set" : ", sets");
                expect_same(got, want, solver, what);
                EXPECT_EQ(got.returned, CALVERA_OK) << what;
                for (int32_t st : got.status) EXPECT_EQ(st, CALVERA_OK) << what;
            }
}

// The two-by-two solver writes no reflection: r and R stay as they were.
TEST(PublicSolvers, TwoByTwoLeavesNoReflection) {
    const Grid g;
    const PublicStack s(stack_cases()[1].layers);
    const Results got = solve(Solver::two_by_two, s.view(), g);
    for (Complex z : got.r) EXPECT_TRUE(is_sentinel(z.re) && is_sentinel(z.im));
}

// Against the independent reference solver, entry by entry: each
// wavelength's own permittivity set, each point's own angle and azimuth, the
// four Jones entries in the order jpp, jsp, jps, jss (first letter the
// outgoing polarisation) and reflection before transmission.
TEST(PublicSolvers, FourByFourMatchesTheReferenceSolver) {
    namespace ref = calvera_test::reference;
    const Grid g;
    const std::vector<StackCase> cases = stack_cases();
    for (size_t c : {size_t{1}, size_t{2}}) {
        const StackCase &sc = cases[c];
        const PublicStack s(sc.layers, g.n_w());
        const Results got = solve(Solver::four_by_four, s.view(), g);
        double cross = 0.0;
        for (int32_t w = 0; w < g.n_w(); ++w) {
            std::vector<LibraryLayer> layers;
            for (int32_t j = 0; j < s.n_layers(); ++j) {
                const Complex eo = s.eps_o_of(w)[j], ee = s.eps_e_of(w)[j];
                layers.push_back({{eo.re, eo.im},
                                  {ee.re, ee.im},
                                  s.theta[static_cast<size_t>(j)],
                                  s.phi[static_cast<size_t>(j)],
                                  s.thickness[static_cast<size_t>(j)]});
            }
            const double k0 = 2.0 * kPi / g.wavelengths[static_cast<size_t>(w)];
            for (int32_t i = 0; i < g.n_p(); ++i) {
                const size_t k = static_cast<size_t>(w * g.n_p() + i);
                const ref::IsotropicJones want = ref::isotropic_jones(
                    reference_stack(layers, g.azimuths[static_cast<size_t>(i)]),
                    g.angles[static_cast<size_t>(i)], k0);
                const int out_of[4] = {0, 1, 0, 1}, in_of[4] = {0, 0, 1, 1};
                for (int m = 0; m < 4; ++m) {
                    const ref::cplx r = want.r[out_of[m]][in_of[m]],
                                    t = want.t[out_of[m]][in_of[m]];
                    SCOPED_TRACE(std::string(sc.name) + ", entry " + std::to_string(k) +
                                 ", Jones entry " + std::to_string(m));
                    EXPECT_NEAR(got.r[4 * k + m].re, r.real(), 1e-11);
                    EXPECT_NEAR(got.r[4 * k + m].im, r.imag(), 1e-11);
                    EXPECT_NEAR(got.t[4 * k + m].re, t.real(), 1e-11);
                    EXPECT_NEAR(got.t[4 * k + m].im, t.imag(), 1e-11);
                    EXPECT_NEAR(got.R[4 * k + m], want.R[out_of[m]][in_of[m]], 1e-11);
                    EXPECT_NEAR(got.T[4 * k + m], want.T[out_of[m]][in_of[m]], 1e-11);
                    if (out_of[m] != in_of[m]) cross += std::abs(r) + std::abs(t);
                }
            }
        }
        // The tilted film couples p and s enough for a swap of jsp and jps
        // to show.
        EXPECT_GT(cross, 0.05) << sc.name;
    }
}

// Air to glass: r_p = (n2 cos a - n1 cos b) / (n2 cos a + n1 cos b), r_s =
// (n1 cos a - n2 cos b) / (n1 cos a + n2 cos b), R + T = 1, no conversion.
TEST(PublicSolvers, SingleInterfaceFollowsFresnel) {
    const double n1 = 1.0, n2 = 1.5;
    const PublicStack s({isotropic(C(n1 * n1)), isotropic(C(n2 * n2))});
    Grid g;
    g.wavelengths = {0.6};
    g.angles = {0.0, 0.4, 0.98279372324732905, 1.3};  // the third is Brewster's angle
    g.azimuths = {0.0, 0.3, 0.0, 1.0};
    const Results got = solve(Solver::four_by_four, s.view(), g);
    for (int32_t i = 0; i < g.n_p(); ++i) {
        const double a = g.angles[static_cast<size_t>(i)];
        const double ca = std::cos(a), cb = std::sqrt(1.0 - std::pow(n1 / n2 * std::sin(a), 2));
        const double rp = (n2 * ca - n1 * cb) / (n2 * ca + n1 * cb);
        const double rs = (n1 * ca - n2 * cb) / (n1 * ca + n2 * cb);
        const Complex *r = &got.r[4 * static_cast<size_t>(i)];
        const double *R = &got.R[4 * static_cast<size_t>(i)];
        const double *T = &got.T[4 * static_cast<size_t>(i)];
        EXPECT_NEAR(r[0].re, rp, 1e-14) << i;
        EXPECT_NEAR(r[3].re, rs, 1e-14) << i;
        EXPECT_NEAR(std::hypot(r[1].re, r[1].im) + std::hypot(r[2].re, r[2].im), 0.0, 1e-14);
        EXPECT_NEAR(R[0], rp * rp, 1e-14) << i;
        EXPECT_NEAR(R[0] + T[0], 1.0, 1e-14) << i;
        EXPECT_NEAR(R[3] + T[3], 1.0, 1e-14) << i;
    }
}

// The outer media are half-spaces: their thicknesses change nothing (the
// release-0.1 four-by-four routines took the incidence medium's as the
// distance of the phases' reference plane).
TEST(PublicSolvers, OuterThicknessesAreNotRead) {
    const Grid g;
    for (Solver solver : kSolvers) {
        PublicStack s(stack_cases()[2].layers, g.n_w());
        const Results zero = solve(solver, s.view(), g);
        s.thickness.front() = 5.0;
        s.thickness.back() = std::numeric_limits<double>::quiet_NaN();
        expect_same(solve(solver, s.view(), g), zero, solver, "outer thicknesses");
    }
}

// Any output may be NULL; the others keep their bits.
TEST(PublicSolvers, OptionalOutputs) {
    const Grid g;
    const PublicStack s(stack_cases()[2].layers, g.n_w());
    const calvera_stack v = s.view();
    const Results full = solve(Solver::four_by_four, v, g);
    const size_t e = g.entries();
    Results only(e);
    calvera_solve_4x4(&v, g.n_w(), g.wavelengths.data(), g.n_p(), g.angles.data(),
                      g.azimuths.data(), nullptr, only.t.data(), only.R.data(), nullptr,
                      only.status.data(), 1);
    EXPECT_TRUE(same_values(only.t, full.t));
    EXPECT_TRUE(same_values(only.R, full.R));
    EXPECT_EQ(only.status, full.status);
    Results none(e);
    EXPECT_EQ(calvera_solve_4x4(&v, g.n_w(), g.wavelengths.data(), g.n_p(), g.angles.data(),
                                g.azimuths.data(), nullptr, nullptr, nullptr, nullptr,
                                none.status.data(), 1),
              CALVERA_OK);
    EXPECT_EQ(none.status, full.status);
    Results two(e);
    calvera_solve_2x2(&v, g.n_w(), g.wavelengths.data(), g.n_p(), g.angles.data(),
                      g.azimuths.data(), nullptr, two.T.data(), two.status.data(), 1);
    EXPECT_TRUE(same_values(two.T, solve(Solver::two_by_two, v, g).T));
}

// The same bits for 1, 2 and 7 threads (0 too: every hardware thread), and
// for the grid cut into sub-grids of wavelengths and of points.
TEST(PublicSolvers, ThreadsAndPiecesGiveTheSameBits) {
    Grid g;
    g.wavelengths = {0.5, 0.61, 0.44, 0.8};
    g.angles.clear();
    g.azimuths.clear();
    for (int i = 0; i < 23; ++i) {
        g.angles.push_back(0.06 * i);
        g.azimuths.push_back(i < 9 ? 0.0 : 0.2 * (i / 4));
    }
    for (Solver solver : kSolvers)
        for (bool shared : {false, true}) {
            const PublicStack s(stack_cases()[1].layers, shared ? 1 : g.n_w());
            const Results one = solve(solver, s.view(), g, 1);
            for (int32_t threads : {2, 7, 0})
                expect_same(solve(solver, s.view(), g, threads), one, solver,
                            std::to_string(threads) + " threads");
            // Pieces: wavelengths one by one, points in three runs.
            Results pieced(g.entries());
            const size_t np = g.angles.size();
            for (size_t w = 0; w < g.wavelengths.size(); ++w)
                for (auto [i0, i1] : {std::pair<size_t, size_t>{0, 5}, {5, 6}, {6, 23}}) {
                    Grid sub;
                    sub.wavelengths = {g.wavelengths[w]};
                    sub.angles.assign(g.angles.begin() + i0, g.angles.begin() + i1);
                    sub.azimuths.assign(g.azimuths.begin() + i0, g.azimuths.begin() + i1);
                    PublicStack one_set(stack_cases()[1].layers, 1);
                    if (!shared) {  // this wavelength's set alone
                        const int32_t n = s.n_layers();
                        one_set.eps_o.assign(s.eps_o_of(w), s.eps_o_of(w) + n);
                        one_set.eps_e.assign(s.eps_e_of(w), s.eps_e_of(w) + n);
                    }
                    const Results part = solve(solver, one_set.view(), sub, 3);
                    const size_t k0 = w * np + i0;
                    for (size_t k = 0; k < i1 - i0; ++k) {
                        pieced.status[k0 + k] = part.status[k];
                        for (int m = 0; m < 4; ++m) {
                            pieced.r[4 * (k0 + k) + m] = part.r[4 * k + m];
                            pieced.t[4 * (k0 + k) + m] = part.t[4 * k + m];
                            pieced.R[4 * (k0 + k) + m] = part.R[4 * k + m];
                            pieced.T[4 * (k0 + k) + m] = part.T[4 * k + m];
                        }
                    }
                }
            expect_same(pieced, one, solver, shared ? "pieces, one set" : "pieces, sets");
        }
}

// Reentrant: host threads calling at once, each with threads of its own,
// get the bits of a call alone.
TEST(PublicSolvers, ConcurrentCallersGetTheBitsOfACallAlone) {
    const Grid g;
    const PublicStack s(stack_cases()[2].layers, g.n_w());
    for (Solver solver : kSolvers) {
        const Results alone = solve(solver, s.view(), g);
        std::vector<Results> got(4, Results(g.entries()));
        std::vector<std::thread> callers;
        for (size_t c = 0; c < got.size(); ++c)
            callers.emplace_back([&, c] { got[c] = solve(solver, s.view(), g, 2); });
        for (std::thread &t : callers) t.join();
        for (const Results &r : got) expect_same(r, alone, solver, "concurrent caller");
    }
}

// Grids larger than the library's own pieces, both ways: many points at one
// wavelength, many wavelengths of few points sharing one set.
TEST(PublicSolvers, LargeGridsKeepTheBits) {
    const PublicStack s(stack_cases()[1].layers, 1);
    for (auto [nw, np] : {std::pair<int, int>{1, 40000}, {9000, 3}}) {
        Grid g;
        g.wavelengths.clear();
        g.angles.clear();
        g.azimuths.clear();
        for (int w = 0; w < nw; ++w) g.wavelengths.push_back(0.4 + 0.4 * w / nw);
        for (int i = 0; i < np; ++i) {
            g.angles.push_back(1.5 * i / np);
            g.azimuths.push_back(i % 7 == 0 ? 0.1 * i : 0.0);
        }
        const Results got = solve(Solver::four_by_four, s.view(), g, 4);
        const Results want = legacy(Solver::four_by_four, s, g, true);
        expect_same(got, want, Solver::four_by_four,
                    std::to_string(nw) + " x " + std::to_string(np));
    }
}

// Entries whose own inputs are outside their domain: NaN outputs and the
// status for those entries alone; the others keep the bits of a call
// without them.
TEST(PublicSolvers, FailedEntriesAreNaNWithTheirStatus) {
    Grid g;
    g.wavelengths = {0.5, kNaN, -0.5, 0.0, kInf, 0.6};
    g.angles = {0.2, kNaN, 1.5707963267948966, -1.6, 0.4, 0.1};
    g.azimuths = {0.0, 0.0, 0.0, 0.0, 0.3, -kInf};
    // Status of wavelength w, point i.
    const int32_t point_codes[] = {CALVERA_OK,        CALVERA_NOT_FINITE, CALVERA_BAD_VALUE,
                                   CALVERA_BAD_VALUE, CALVERA_OK,         CALVERA_NOT_FINITE};
    const int32_t row_codes[] = {CALVERA_OK,        CALVERA_NOT_FINITE, CALVERA_BAD_VALUE,
                                 CALVERA_BAD_VALUE, CALVERA_NOT_FINITE, CALVERA_OK};
    const PublicStack s(stack_cases()[1].layers, 1);
    for (Solver solver : kSolvers) {
        const Results got = solve(solver, s.view(), g, 2);
        EXPECT_EQ(got.returned, CALVERA_BAD_VALUE);  // the largest of the statuses
        for (size_t w = 0; w < 6; ++w)
            for (size_t i = 0; i < 6; ++i) {
                const size_t k = w * 6 + i;
                const int32_t want = row_codes[w] != CALVERA_OK ? row_codes[w] : point_codes[i];
                EXPECT_EQ(got.status[k], want) << w << ", " << i;
                if (want != CALVERA_OK) {
                    EXPECT_TRUE(all_nan(got.t.data(), 4 * k, 4 * k + 4)) << k;
                    EXPECT_TRUE(all_nan(got.T.data(), 4 * k, 4 * k + 4)) << k;
                    if (solver == Solver::four_by_four) {
                        EXPECT_TRUE(all_nan(got.r.data(), 4 * k, 4 * k + 4)) << k;
                        EXPECT_TRUE(all_nan(got.R.data(), 4 * k, 4 * k + 4)) << k;
                    }
                } else {
                    Grid one;
                    one.wavelengths = {g.wavelengths[w]};
                    one.angles = {g.angles[i]};
                    one.azimuths = {g.azimuths[i]};
                    const Results alone = solve(solver, s.view(), one);
                    EXPECT_TRUE(same_range(got.T.data() + 4 * k, alone.T.data(), 0, 4)) << k;
                }
            }
    }
}

}  // namespace
