// Effective-medium mixtures through the public entry point: each rule
// against its two-component closed form worked here with std::complex (not
// the library's arithmetic), the limits at fractions 0 and 1, the choice of
// the physical Bruggeman root along a metal-void sweep, mixtures of three
// and more components against the equation they solve, and refused inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "calvera.h"

namespace {

using cd = std::complex<double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Mixed {
    std::vector<cd> eps;
    std::vector<int32_t> status;
    int32_t result;
    int32_t fault;
};

// Mixes one set of components per entry (entries[w] the components of w).
Mixed mix(int32_t rule, const std::vector<double> &f, const std::vector<std::vector<cd>> &entries) {
    const int32_t k = static_cast<int32_t>(f.size());
    std::vector<calvera_complex> in;
    for (const auto &e : entries)
        for (const cd &z : e) in.push_back(calvera_complex{z.real(), z.imag()});
    const int32_t n = static_cast<int32_t>(entries.size());
    std::vector<calvera_complex> out(n), index(n);
    Mixed m;
    m.status.assign(n, -99);
    m.fault = -99;
    m.result = calvera_effective_permittivity(rule, k, f.data(), n, in.data(), out.data(),
                                              index.data(), m.status.data(), &m.fault);
    for (int32_t w = 0; w < n; ++w) {
        m.eps.push_back(cd(out[w].re, out[w].im));
        // The index is the principal root of the permittivity: n >= 0, and
        // k >= 0 with it.
        const cd root = std::sqrt(m.eps.back());
        if (m.status[w] == CALVERA_OK) {
            EXPECT_LE(std::abs(cd(index[w].re, index[w].im) - root), 1e-15 * std::abs(root));
            EXPECT_GE(index[w].im, 0.0);
        } else {
            EXPECT_TRUE(std::isnan(index[w].re) && std::isnan(index[w].im));
        }
    }
    return m;
}

cd mix_one(int32_t rule, const std::vector<double> &f, const std::vector<cd> &e) {
    const Mixed m = mix(rule, f, {e});
    EXPECT_EQ(m.result, CALVERA_OK);
    return m.eps[0];
}

// Residual of Bruggeman's equation, relative to the size of its terms.
double bruggeman_residual(const std::vector<double> &f, const std::vector<cd> &e, cd x) {
    cd sum = 0.0;
    double scale = 0.0;
    for (size_t i = 0; i < f.size(); ++i) {
        const cd term = f[i] * (e[i] - x) / (e[i] + 2.0 * x);
        sum += term;
        scale += std::abs(term);
    }
    return std::abs(sum) / std::max(scale, 1e-300);
}

void expect_close(cd got, cd want, double rel) {
    EXPECT_LE(std::abs(got - want), rel * std::abs(want)) << "got " << got << " want " << want;
}

// Component pairs spanning dielectrics, absorbers and metals.
const std::vector<std::pair<cd, cd>> kPairs = {
    {cd(1.0, 0.0), cd(4.0, 0.0)},   {cd(2.25, 0.0), cd(12.0, 0.5)}, {cd(1.0, 0.0), cd(-10.0, 1.5)},
    {cd(-30.0, 2.0), cd(2.1, 0.0)}, {cd(15.0, 5.0), cd(1.0, 0.0)},  {cd(-2.0, 0.3), cd(3.0, 0.01)}};

TEST(EffectiveMedium, LosslessBruggemanWorkedByHand) {
    // Void and eps = 4 in equal parts: 2 e^2 - 2.5 e - 4 = 0, the positive
    // root (2.5 + sqrt(38.25)) / 4.
    const cd e = mix_one(CALVERA_MIXTURE_BRUGGEMAN, {0.5, 0.5}, {cd(1.0), cd(4.0)});
    EXPECT_NEAR(e.real(), 2.1711646096066226, 1e-15);
    EXPECT_EQ(e.imag(), 0.0);
    // Maxwell-Garnett of the same pair, void host: 1 * (4 + 2 + 3) / (4 + 2 - 1.5).
    const cd mg = mix_one(CALVERA_MIXTURE_MAXWELL_GARNETT, {0.5, 0.5}, {cd(1.0), cd(4.0)});
    EXPECT_NEAR(mg.real(), 2.0, 1e-15);
    // Looyenga: ((1 + 4^(1/3)) / 2)^3.
    const cd lo = mix_one(CALVERA_MIXTURE_LOOYENGA, {0.5, 0.5}, {cd(1.0), cd(4.0)});
    EXPECT_NEAR(lo.real(), std::pow((1.0 + std::cbrt(4.0)) / 2.0, 3), 1e-14);
    const cd li = mix_one(CALVERA_MIXTURE_LINEAR, {0.25, 0.75}, {cd(1.0), cd(4.0, 2.0)});
    expect_close(li, cd(3.25, 1.5), 1e-15);
}

TEST(EffectiveMedium, TwoComponentRulesMatchTheirClosedForms) {
    for (const auto &pair : kPairs) {
        for (double f1 : {0.05, 0.3, 0.5, 0.7, 0.95}) {
            const cd e1 = pair.first, e2 = pair.second;
            const double f2 = 1.0 - f1;
            SCOPED_TRACE(::testing::Message() << e1 << " " << e2 << " f1 " << f1);
            // Bruggeman: the two roots of the quadratic; the physical one is
            // passive and satisfies the equation.
            const cd b = (3.0 * f1 - 1.0) * e1 + (3.0 * f2 - 1.0) * e2;
            const cd s = std::sqrt(b * b + 8.0 * e1 * e2);
            const cd r1 = (b + s) / 4.0, r2 = (b - s) / 4.0;
            const cd br = mix_one(CALVERA_MIXTURE_BRUGGEMAN, {f1, f2}, {e1, e2});
            EXPECT_GE(br.imag(), 0.0);
            EXPECT_LE(std::min(std::abs(br - r1), std::abs(br - r2)), 1e-13 * std::abs(br));
            EXPECT_LE(bruggeman_residual({f1, f2}, {e1, e2}, br), 1e-13);
            // The order of the components does not matter.
            expect_close(mix_one(CALVERA_MIXTURE_BRUGGEMAN, {f2, f1}, {e2, e1}), br, 1e-13);

            const cd mg =
                e1 * (e2 + 2.0 * e1 + 2.0 * f2 * (e2 - e1)) / (e2 + 2.0 * e1 - f2 * (e2 - e1));
            expect_close(mix_one(CALVERA_MIXTURE_MAXWELL_GARNETT, {f1, f2}, {e1, e2}), mg, 1e-13);
            const cd lo =
                std::pow(f1 * std::pow(e1, 1.0 / 3.0) + f2 * std::pow(e2, 1.0 / 3.0), 3.0);
            expect_close(mix_one(CALVERA_MIXTURE_LOOYENGA, {f1, f2}, {e1, e2}), lo, 1e-12);
            expect_close(mix_one(CALVERA_MIXTURE_LINEAR, {f1, f2}, {e1, e2}), f1 * e1 + f2 * e2,
                         1e-15);
        }
    }
}

TEST(EffectiveMedium, FractionsZeroAndOneGiveTheComponents) {
    for (int32_t rule : {CALVERA_MIXTURE_LINEAR, CALVERA_MIXTURE_BRUGGEMAN,
                         CALVERA_MIXTURE_MAXWELL_GARNETT, CALVERA_MIXTURE_LOOYENGA}) {
        for (const auto &pair : kPairs) {
            SCOPED_TRACE(::testing::Message() << "rule " << rule << " " << pair.first);
            EXPECT_EQ(mix_one(rule, {1.0, 0.0}, {pair.first, pair.second}), pair.first);
            EXPECT_EQ(mix_one(rule, {0.0, 1.0}, {pair.first, pair.second}), pair.second);
            // Nearly pure: within a small step of the component, by continuity.
            const cd near = mix_one(rule, {1.0 - 1e-9, 1e-9}, {pair.first, pair.second});
            EXPECT_LE(std::abs(near - pair.first), 1e-6 * std::abs(pair.first));
        }
    }
}

TEST(EffectiveMedium, BruggemanFollowsThePhysicalRootAcrossAMetalVoidSweep) {
    // Gold-like grains in void, from all void to all metal: the root must
    // stay passive and move continuously (a wrong branch jumps), and at low
    // metal content agree with Maxwell-Garnett to first order in f.
    const cd metal(-11.0, 1.2), vacuum(1.0, 0.0);
    cd last = vacuum;
    for (int i = 0; i <= 1000; ++i) {
        const double f = i / 1000.0;
        const cd e = mix_one(CALVERA_MIXTURE_BRUGGEMAN, {1.0 - f, f}, {vacuum, metal});
        EXPECT_GE(e.imag(), 0.0) << f;
        EXPECT_LE(std::abs(e - last), 0.25) << "jump at f = " << f;
        last = e;
        if (f > 0.0 && f <= 0.01) {
            const cd mg = mix_one(CALVERA_MIXTURE_MAXWELL_GARNETT, {1.0 - f, f}, {vacuum, metal});
            EXPECT_LE(std::abs(e - mg), 50.0 * f * f) << f;
        }
    }
    expect_close(last, metal, 0.0);
}

TEST(EffectiveMedium, ManyComponentsSolveTheirEquations) {
    const std::vector<cd> e = {cd(1.0), cd(11.9, 0.3), cd(-8.0, 1.0), cd(2.1)};
    const std::vector<double> f = {0.4, 0.3, 0.1, 0.2};
    const cd br = mix_one(CALVERA_MIXTURE_BRUGGEMAN, f, e);
    EXPECT_GE(br.imag(), 0.0);
    EXPECT_LE(bruggeman_residual(f, e, br), 1e-12);
    // A component split in two equal halves, or given with fraction 0, is
    // the two-component mixture.
    const cd two = mix_one(CALVERA_MIXTURE_BRUGGEMAN, {0.35, 0.65}, {cd(1.0), cd(11.9, 0.3)});
    expect_close(mix_one(CALVERA_MIXTURE_BRUGGEMAN, {0.35, 0.325, 0.325},
                         {cd(1.0), cd(11.9, 0.3), cd(11.9, 0.3)}),
                 two, 1e-12);
    expect_close(mix_one(CALVERA_MIXTURE_BRUGGEMAN, {0.35, 0.0, 0.65},
                         {cd(1.0), cd(-8.0, 1.0), cd(11.9, 0.3)}),
                 two, 1e-12);
    // Lossless dielectrics: a real root between the smallest and largest.
    const cd real3 =
        mix_one(CALVERA_MIXTURE_BRUGGEMAN, {0.2, 0.5, 0.3}, {cd(1.0), cd(2.0), cd(9.0)});
    EXPECT_EQ(real3.imag(), 0.0);
    EXPECT_LE(bruggeman_residual({0.2, 0.5, 0.3}, {cd(1.0), cd(2.0), cd(9.0)}, real3), 1e-14);
    EXPECT_TRUE(real3.real() > 1.0 && real3.real() < 9.0);

    // Maxwell-Garnett with two kinds of inclusion in a host, against its
    // formula; Looyenga and linear likewise.
    cd sum = 0.0;
    for (int i = 1; i < 4; ++i) sum += f[i] * (e[i] - e[0]) / (e[i] + 2.0 * e[0]);
    expect_close(mix_one(CALVERA_MIXTURE_MAXWELL_GARNETT, f, e),
                 e[0] * (1.0 + 2.0 * sum) / (1.0 - sum), 1e-13);
    cd cube = 0.0, lin = 0.0;
    for (int i = 0; i < 4; ++i) {
        cube += f[i] * std::pow(e[i], 1.0 / 3.0);
        lin += f[i] * e[i];
    }
    expect_close(mix_one(CALVERA_MIXTURE_LOOYENGA, f, e), std::pow(cube, 3.0), 1e-12);
    expect_close(mix_one(CALVERA_MIXTURE_LINEAR, f, e), lin, 1e-15);
}

TEST(EffectiveMedium, EntriesAreMixedIndependently) {
    // One call over several wavelengths gives what separate calls give, and
    // a bad entry fails alone.
    const std::vector<std::vector<cd>> entries = {{cd(1.0), cd(4.0, 0.1)},
                                                  {cd(1.0), cd(kNaN, 0.0)},
                                                  {cd(1.0), cd(2.0, -0.1)},
                                                  {cd(2.0), cd(-4.0, 0.0)},
                                                  {cd(1.0), cd(-9.0, 0.2)}};
    const Mixed bg = mix(CALVERA_MIXTURE_BRUGGEMAN, {0.6, 0.4}, entries);
    EXPECT_EQ(bg.status, (std::vector<int32_t>{CALVERA_OK, CALVERA_NOT_FINITE, CALVERA_BAD_VALUE,
                                               CALVERA_OK, CALVERA_OK}));
    EXPECT_EQ(bg.result, CALVERA_BAD_VALUE);
    EXPECT_TRUE(std::isnan(bg.eps[1].real()) && std::isnan(bg.eps[1].imag()));
    EXPECT_TRUE(std::isnan(bg.eps[2].real()) && std::isnan(bg.eps[2].imag()));
    EXPECT_EQ(bg.eps[0], mix_one(CALVERA_MIXTURE_BRUGGEMAN, {0.6, 0.4}, entries[0]));
    EXPECT_EQ(bg.eps[4], mix_one(CALVERA_MIXTURE_BRUGGEMAN, {0.6, 0.4}, entries[4]));
    // Maxwell-Garnett of an inclusion at eps = -2 eps_host has a pole.
    const Mixed mg = mix(CALVERA_MIXTURE_MAXWELL_GARNETT, {0.6, 0.4}, {entries[3]});
    EXPECT_EQ(mg.status[0], CALVERA_NOT_FINITE);
    EXPECT_TRUE(std::isnan(mg.eps[0].real()));
}

TEST(EffectiveMedium, RefusedArguments) {
    struct Row {
        const char *what;
        int32_t rule;
        std::vector<double> f;
        int32_t fault;
    };
    const std::vector<Row> rows = {
        {"unknown rule", 4, {0.5, 0.5}, -1},
        {"negative rule", -1, {0.5, 0.5}, -1},
        {"one component", CALVERA_MIXTURE_LINEAR, {1.0}, -1},
        {"fraction below 0", CALVERA_MIXTURE_BRUGGEMAN, {-0.1, 1.1}, 0},
        {"fraction above 1", CALVERA_MIXTURE_BRUGGEMAN, {0.0, 1.5, -0.5}, 1},
        {"fraction NaN", CALVERA_MIXTURE_LOOYENGA, {0.5, kNaN}, 1},
        {"sum 1.1", CALVERA_MIXTURE_MAXWELL_GARNETT, {0.5, 0.6}, 2},
        {"sum off by 1e-11", CALVERA_MIXTURE_LINEAR, {0.5, 0.5 + 1e-11}, 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::vector<cd>> entries(2, std::vector<cd>(row.f.size(), cd(2.0)));
        const Mixed m = mix(row.rule, row.f, entries);
        EXPECT_EQ(m.result, CALVERA_BAD_ARGUMENT);
        EXPECT_EQ(m.fault, row.fault);
        for (size_t w = 0; w < 2; ++w) {
            EXPECT_EQ(m.status[w], CALVERA_BAD_ARGUMENT);
            EXPECT_TRUE(std::isnan(m.eps[w].real()) && std::isnan(m.eps[w].imag()));
        }
        // n = 0 checks the arguments all the same.
        int32_t fault = -99;
        EXPECT_EQ(calvera_effective_permittivity(row.rule, static_cast<int32_t>(row.f.size()),
                                                 row.f.data(), 0, nullptr, nullptr, nullptr,
                                                 nullptr, &fault),
                  CALVERA_BAD_ARGUMENT);
        EXPECT_EQ(fault, row.fault);
    }
    // A sum within 1e-12 of 1 is accepted.
    EXPECT_EQ(mix(CALVERA_MIXTURE_LINEAR, {0.5, 0.5 + 5e-13}, {{cd(1.0), cd(2.0)}}).result,
              CALVERA_OK);
    // Missing arrays and counts out of their values.
    const double f[2] = {0.5, 0.5};
    const calvera_complex e[2] = {{1.0, 0.0}, {2.0, 0.0}};
    calvera_complex out[4];
    int32_t status[4] = {-99, -99, -99, -99};
    EXPECT_EQ(calvera_effective_permittivity(1, 2, nullptr, 1, e, out, nullptr, status, nullptr),
              CALVERA_BAD_ARGUMENT);
    EXPECT_EQ(status[0], CALVERA_BAD_ARGUMENT);
    EXPECT_EQ(calvera_effective_permittivity(1, 2, f, 1, nullptr, out, nullptr, status, nullptr),
              CALVERA_BAD_ARGUMENT);
    EXPECT_EQ(calvera_effective_permittivity(1, 2, f, -1, e, out, nullptr, status, nullptr),
              CALVERA_BAD_ARGUMENT);
    EXPECT_EQ(calvera_effective_permittivity(1, -2, f, 1, e, out, nullptr, status, nullptr),
              CALVERA_BAD_ARGUMENT);
    // 4 entries of 2^30 components: more than 2^31 - 1 values in all.
    EXPECT_EQ(calvera_effective_permittivity(1, 1 << 30, f, 4, e, out, nullptr, status, nullptr),
              CALVERA_BAD_ARGUMENT);
    EXPECT_EQ(status[3], CALVERA_BAD_ARGUMENT);
}

}  // namespace
