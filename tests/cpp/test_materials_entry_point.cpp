// calvera_material_permittivity: how terms compose (a formula for n with a
// table of k, permittivities that add, a single term giving its own
// quantity exactly), the per-point status (outside a range or a table,
// bad wavelengths, poles: NaN and a code, never an extrapolated value), the
// refusal of broken descriptions with the term at fault, and identical
// bits when several threads evaluate at once.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <thread>
#include <vector>

#include "calvera.h"
#include "test_support.h"

namespace {

using calvera_test::same_bits;
using cplx = std::complex<double>;

const double kInf = INFINITY;

struct TermSpec {
    int32_t model;
    int32_t role;
    std::vector<double> params;
    double lo = 0.0, hi = kInf;
};

// A description in the flat layout of the entry point.
struct Material {
    std::vector<int32_t> model, role, offset{0};
    std::vector<double> params, range;
    explicit Material(const std::vector<TermSpec> &terms) {
        for (const auto &t : terms) {
            model.push_back(t.model);
            role.push_back(t.role);
            params.insert(params.end(), t.params.begin(), t.params.end());
            offset.push_back(static_cast<int32_t>(params.size()));
            range.push_back(t.lo);
            range.push_back(t.hi);
        }
    }
    int32_t n_terms() const { return static_cast<int32_t>(model.size()); }
};

struct Result {
    std::vector<Complex> eps, index;
    std::vector<int32_t> status;
    int32_t outcome[2] = {99, 99};
    int32_t returned = 99;
};

Result evaluate(const Material &m, const std::vector<double> &lambda) {
    Result r;
    const int32_t n = static_cast<int32_t>(lambda.size()), terms = m.n_terms();
    r.eps.assign(lambda.size(), Complex{-7, -7});
    r.index.assign(lambda.size(), Complex{-7, -7});
    r.status.assign(lambda.size(), -7);
    r.returned = calvera_material_permittivity(
        &terms, m.model.data(), m.role.data(), m.offset.data(), m.params.data(), m.range.data(), &n,
        lambda.data(), r.eps.data(), r.index.data(), r.status.data(), r.outcome);
    return r;
}

cplx c(Complex z) { return cplx(z.re, z.im); }

// A formula for n and a table of k, as refractiveindex.info files combine
// them: N = n + ik, eps = N^2, valid where both are.
TEST(MaterialEntryPoint, FormulaForNWithTableOfK) {
    const Material m(
        {{CALVERA_MODEL_RII_FORMULA + 1, CALVERA_TERM_ADDS_INDEX, {0.5, 1, 0.1}, 0.3, 2.0},
         {CALVERA_MODEL_TABULATED_K, CALVERA_TERM_ADDS_INDEX, {0.4, 0.6, 1.0, 0.02, 0.04, 0.0}}});
    const Result r = evaluate(m, {0.5, 0.4, 1.0, 0.35, 1.2});
    EXPECT_EQ(r.returned, 2);
    EXPECT_EQ(r.outcome[0], CALVERA_MATERIAL_ERROR_NONE);
    EXPECT_EQ(r.outcome[1], -1);
    // At 0.5 um: n^2 = 2.541666..., k halfway between 0.02 and 0.04.
    const cplx n(std::sqrt(2.5416666666666667), 0.03);
    EXPECT_NEAR(r.index[0].re, n.real(), 1e-15);
    EXPECT_NEAR(r.index[0].im, n.imag(), 1e-15);
    EXPECT_NEAR(std::abs(c(r.eps[0]) - n * n), 0, 1e-14);
    EXPECT_EQ(r.status[0], CALVERA_MATERIAL_POINT_OK);
    EXPECT_EQ(r.status[1], CALVERA_MATERIAL_POINT_OK);
    EXPECT_EQ(r.index[2].im, 0.0);  // the last row of the k table
    // 0.35 um is inside the formula's range but before the k table; 1.2 um
    // is past both.
    EXPECT_EQ(r.status[3], CALVERA_MATERIAL_POINT_BELOW_RANGE);
    EXPECT_EQ(r.status[4], CALVERA_MATERIAL_POINT_ABOVE_RANGE);
    for (int i : {3, 4}) {
        EXPECT_TRUE(std::isnan(r.eps[i].re) && std::isnan(r.eps[i].im));
        EXPECT_TRUE(std::isnan(r.index[i].re) && std::isnan(r.index[i].im));
    }
}

// One term gives its own quantity bit for bit: a table of n, k its rows as
// the index, a permittivity model its eps (no square root and back).
TEST(MaterialEntryPoint, SingleTermGivesItsOwnQuantityExactly) {
    const Material table({{CALVERA_MODEL_TABULATED_NK,
                           CALVERA_TERM_ADDS_OWN,
                           {0.5, 0.6, 0.7, 0.97, 0.25, 0.13, 1.87, 2.95, 3.96}}});
    const Result t = evaluate(table, {0.5, 0.6, 0.7});
    const double n[3] = {0.97, 0.25, 0.13}, k[3] = {1.87, 2.95, 3.96};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(same_bits(t.index[i], Complex{n[i], k[i]})) << i;
        const cplx e = cplx(n[i], k[i]) * cplx(n[i], k[i]);
        EXPECT_NEAR(std::abs(c(t.eps[i]) - e), 0, 1e-14 * std::abs(e));
    }
    const Material drude({{CALVERA_MODEL_DRUDE, CALVERA_TERM_ADDS_OWN, {1, 9, 0.1}}});
    const Result d = evaluate(drude, {1.2398419843320026 / 2});
    // E = 2 eV: 1 - 81/(4 + 0.2i).
    EXPECT_NEAR(d.eps[0].re, -19.199501246882793, 1e-13);
    EXPECT_NEAR(d.eps[0].im, 1.0099750623441397, 1e-13);
    // The index of a metal: the root with n, k > 0.
    const cplx root = std::sqrt(c(d.eps[0]));
    EXPECT_GT(d.index[0].re, 0);
    EXPECT_GT(d.index[0].im, 0);
    EXPECT_NEAR(std::abs(c(d.index[0]) - root), 0, 1e-14 * std::abs(root));
}

// Permittivity-adding terms sum (a Tauc-Lorentz background plus free
// carriers, as for a conducting oxide); a mixed material adds eps_sum and
// the square of the index sum.
TEST(MaterialEntryPoint, TermsAddAsTheirRolesSay) {
    const TermSpec tl{CALVERA_MODEL_TAUC_LORENTZ, CALVERA_TERM_ADDS_OWN, {2.0, 3.0, 40, 4.5, 1.2}};
    const TermSpec free_carriers{CALVERA_MODEL_DRUDE, CALVERA_TERM_ADDS_OWN, {0.0, 1.8, 0.12}};
    const TermSpec glass{CALVERA_MODEL_CAUCHY, CALVERA_TERM_ADDS_OWN, {1.5, 0.004}};
    const std::vector<double> lambda = {0.3, 0.55, 1.5, 3.0};
    const Result a = evaluate(Material({tl}), lambda),
                 b = evaluate(Material({free_carriers}), lambda),
                 sum = evaluate(Material({tl, free_carriers}), lambda),
                 g = evaluate(Material({glass}), lambda),
                 mixed = evaluate(Material({tl, glass}), lambda);
    for (size_t i = 0; i < lambda.size(); ++i) {
        const cplx expected = c(a.eps[i]) + c(b.eps[i]);
        EXPECT_NEAR(std::abs(c(sum.eps[i]) - expected), 0, 1e-13 * std::abs(expected)) << i;
        EXPECT_NEAR(std::abs(c(sum.index[i]) - std::sqrt(expected)), 0, 1e-13) << i;
        const cplx m = c(a.eps[i]) + c(g.index[i]) * c(g.index[i]);
        EXPECT_NEAR(std::abs(c(mixed.eps[i]) - m), 0, 1e-13 * std::abs(m)) << i;
    }
    // An index model told to add its permittivity adds N^2; a permittivity
    // model told to add its index adds sqrt(eps).
    const TermSpec glass_as_eps{CALVERA_MODEL_CAUCHY, CALVERA_TERM_ADDS_PERMITTIVITY, {1.5, 0.004}};
    const TermSpec tl_as_index{
        CALVERA_MODEL_TAUC_LORENTZ, CALVERA_TERM_ADDS_INDEX, {2.0, 3.0, 40, 4.5, 1.2}};
    const Result ge = evaluate(Material({glass_as_eps}), lambda),
                 ti = evaluate(Material({tl_as_index, glass}), lambda);
    for (size_t i = 0; i < lambda.size(); ++i) {
        const cplx n = c(g.index[i]);
        EXPECT_NEAR(std::abs(c(ge.eps[i]) - n * n), 0, 1e-14) << i;
        const cplx sum_n = std::sqrt(c(a.eps[i])) + n;
        EXPECT_NEAR(std::abs(c(ti.index[i]) - sum_n), 0, 1e-13) << i;
    }
}

TEST(MaterialEntryPoint, PointStatuses) {
    // A Sellmeier resonance at exactly 0.5 um: a pole, refused at that point.
    const Material m({{CALVERA_MODEL_SELLMEIER, CALVERA_TERM_ADDS_OWN, {1, 1, 0.5}, 0.2, 2.0}});
    const double nan = NAN;
    const Result r = evaluate(m, {0.5, 0.0, -1.0, nan, kInf, 0.1999999, 2.0000001, 0.2, 2.0, 1.0});
    const int32_t expected[] = {CALVERA_MATERIAL_POINT_NOT_FINITE,
                                CALVERA_MATERIAL_POINT_BAD_WAVELENGTH,
                                CALVERA_MATERIAL_POINT_BAD_WAVELENGTH,
                                CALVERA_MATERIAL_POINT_BAD_WAVELENGTH,
                                CALVERA_MATERIAL_POINT_BAD_WAVELENGTH,
                                CALVERA_MATERIAL_POINT_BELOW_RANGE,
                                CALVERA_MATERIAL_POINT_ABOVE_RANGE,
                                CALVERA_MATERIAL_POINT_OK,
                                CALVERA_MATERIAL_POINT_OK,
                                CALVERA_MATERIAL_POINT_OK};
    for (size_t i = 0; i < r.status.size(); ++i) {
        EXPECT_EQ(r.status[i], expected[i]) << i;
        if (expected[i] != CALVERA_MATERIAL_POINT_OK) {
            EXPECT_TRUE(std::isnan(r.eps[i].re) && std::isnan(r.index[i].im)) << i;
        }
    }
    EXPECT_EQ(r.returned, 7);
    // 1 um: 1 + 1/(1 - 0.25).
    EXPECT_NEAR(r.eps[9].re, 1 + 1 / 0.75, 1e-15);
    EXPECT_EQ(r.eps[9].im, 0.0);
}

// A lossless medium with eps < 0 (an undamped plasma below its plasma
// frequency) has a purely imaginary index on the branch k > 0, whatever the
// sign of the zero imaginary part the arithmetic produced.
TEST(MaterialEntryPoint, LosslessNegativePermittivityHasPositiveK) {
    const Material plasma({{CALVERA_MODEL_DRUDE, CALVERA_TERM_ADDS_OWN, {1, 9, 0}}});
    const Result r = evaluate(plasma, {0.5, 1.0, 10.0});
    for (int i = 0; i < 3; ++i) {
        EXPECT_LT(r.eps[i].re, 0) << i;
        EXPECT_FALSE(std::signbit(r.eps[i].im)) << i;
        EXPECT_EQ(r.index[i].re, 0.0) << i;
        EXPECT_GT(r.index[i].im, 0.0) << i;
    }
}

struct BrokenCase {
    const char *what;
    std::vector<TermSpec> terms;
    int32_t code;
    int32_t term;
};

TEST(MaterialEntryPoint, BrokenDescriptionsAreRefusedWithTheTermAtFault) {
    const TermSpec ok{CALVERA_MODEL_CONSTANT_INDEX, CALVERA_TERM_ADDS_OWN, {1.5, 0}};
    const std::vector<BrokenCase> cases = {
        {"unknown model", {ok, {99, 0, {1}}}, CALVERA_MATERIAL_ERROR_MODEL, 1},
        {"formula 10", {{CALVERA_MODEL_RII_FORMULA + 10, 0, {1}}}, CALVERA_MATERIAL_ERROR_MODEL, 0},
        {"formula 0", {{CALVERA_MODEL_RII_FORMULA, 0, {1}}}, CALVERA_MATERIAL_ERROR_MODEL, 0},
        {"unknown role",
         {{CALVERA_MODEL_CONSTANT_INDEX, 3, {1.5, 0}}},
         CALVERA_MATERIAL_ERROR_ROLE,
         0},
        {"constant with one value",
         {{CALVERA_MODEL_CONSTANT_INDEX, 0, {1.5}}},
         CALVERA_MATERIAL_ERROR_PARAM_COUNT,
         0},
        {"Sellmeier pair incomplete",
         {{CALVERA_MODEL_SELLMEIER, 0, {1, 1}}},
         CALVERA_MATERIAL_ERROR_PARAM_COUNT,
         0},
        {"Cauchy without coefficients",
         {{CALVERA_MODEL_CAUCHY, 0, {}}},
         CALVERA_MATERIAL_ERROR_PARAM_COUNT,
         0},
        {"Lorentz triple incomplete",
         {{CALVERA_MODEL_LORENTZ, 0, {1, 2, 3}}},
         CALVERA_MATERIAL_ERROR_PARAM_COUNT,
         0},
        {"Tauc-Lorentz without oscillator",
         {{CALVERA_MODEL_TAUC_LORENTZ, 0, {1, 2}}},
         CALVERA_MATERIAL_ERROR_PARAM_COUNT,
         0},
        {"table with a missing value",
         {{CALVERA_MODEL_TABULATED_NK, 0, {0.5, 0.6, 1, 1, 0}}},
         CALVERA_MATERIAL_ERROR_PARAM_COUNT,
         0},
        {"formula 1, even count",
         {{CALVERA_MODEL_RII_FORMULA + 1, 0, {0, 1}}},
         CALVERA_MATERIAL_ERROR_PARAM_COUNT,
         0},
        {"formula 4, seven coefficients",
         {{CALVERA_MODEL_RII_FORMULA + 4, 0, {1, 1, 2, 0, 2, 1, 2}}},
         CALVERA_MATERIAL_ERROR_PARAM_COUNT,
         0},
        {"formula 7, seven coefficients",
         {{CALVERA_MODEL_RII_FORMULA + 7, 0, {1, 0, 0, 0, 0, 0, 0}}},
         CALVERA_MATERIAL_ERROR_PARAM_COUNT,
         0},
        {"formula 8, two coefficients",
         {{CALVERA_MODEL_RII_FORMULA + 8, 0, {0.2, 0.1}}},
         CALVERA_MATERIAL_ERROR_PARAM_COUNT,
         0},
        {"formula 9, five coefficients",
         {{CALVERA_MODEL_RII_FORMULA + 9, 0, {1, 1, 1, 1, 1}}},
         CALVERA_MATERIAL_ERROR_PARAM_COUNT,
         0},
        {"parameter NaN",
         {ok, {CALVERA_MODEL_CAUCHY, 0, {1.5, NAN}}},
         CALVERA_MATERIAL_ERROR_PARAM_VALUE,
         1},
        {"Drude with negative damping",
         {{CALVERA_MODEL_DRUDE, 0, {1, 9, -0.1}}},
         CALVERA_MATERIAL_ERROR_PARAM_VALUE,
         0},
        {"Lorentz with negative strength",
         {{CALVERA_MODEL_LORENTZ, 0, {1, -2, 3, 0.1}}},
         CALVERA_MATERIAL_ERROR_PARAM_VALUE,
         0},
        {"Tauc-Lorentz with C = 2 E0",
         {{CALVERA_MODEL_TAUC_LORENTZ, 0, {1, 1, 50, 3, 6}}},
         CALVERA_MATERIAL_ERROR_PARAM_VALUE,
         0},
        {"Tauc-Lorentz with negative gap",
         {{CALVERA_MODEL_TAUC_LORENTZ, 0, {1, -1, 50, 3, 1}}},
         CALVERA_MATERIAL_ERROR_PARAM_VALUE,
         0},
        {"table not increasing",
         {{CALVERA_MODEL_TABULATED_N, 0, {0.5, 0.5, 1.4, 1.5}}},
         CALVERA_MATERIAL_ERROR_TABLE,
         0},
        {"table at zero wavelength",
         {{CALVERA_MODEL_TABULATED_N, 0, {0.0, 0.5, 1.4, 1.5}}},
         CALVERA_MATERIAL_ERROR_TABLE,
         0},
        {"range reversed",
         {{CALVERA_MODEL_CONSTANT_INDEX, 0, {1.5, 0}, 2.0, 1.0}},
         CALVERA_MATERIAL_ERROR_RANGE,
         0},
        {"range NaN",
         {ok, {CALVERA_MODEL_CONSTANT_INDEX, 0, {1.5, 0}, NAN, 1.0}},
         CALVERA_MATERIAL_ERROR_RANGE,
         1},
        {"range negative",
         {{CALVERA_MODEL_CONSTANT_INDEX, 0, {1.5, 0}, -1.0, 1.0}},
         CALVERA_MATERIAL_ERROR_RANGE,
         0},
    };
    for (const auto &bc : cases) {
        const Material m(bc.terms);
        const Result r = evaluate(m, {0.55, 0.6});
        EXPECT_EQ(r.returned, bc.code) << bc.what;
        EXPECT_EQ(r.outcome[0], bc.code) << bc.what;
        EXPECT_EQ(r.outcome[1], bc.term) << bc.what;
        // Nothing written on a fault.
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(r.status[i], -7) << bc.what;
            EXPECT_EQ(r.eps[i].re, -7) << bc.what;
            EXPECT_EQ(r.index[i].re, -7) << bc.what;
        }
    }
    // No terms, and offsets that run backwards.
    Material none({});
    EXPECT_EQ(evaluate(none, {0.5}).outcome[0], CALVERA_MATERIAL_ERROR_NO_TERMS);
    Material backwards(
        {{CALVERA_MODEL_CONSTANT_INDEX, 0, {1.5, 0}}, {CALVERA_MODEL_CAUCHY, 0, {1.5}}});
    backwards.offset = {0, 2, 1};
    const Result b = evaluate(backwards, {0.5});
    EXPECT_EQ(b.outcome[0], CALVERA_MATERIAL_ERROR_OFFSETS);
    EXPECT_EQ(b.outcome[1], 1);
}

TEST(MaterialEntryPoint, NoPointsOnlyChecksTheDescription) {
    const Material m({{CALVERA_MODEL_CONSTANT_INDEX, 0, {1.5, 0}}});
    EXPECT_EQ(evaluate(m, {}).returned, 0);
    const Material bad({{CALVERA_MODEL_CONSTANT_INDEX, 0, {1.5}}});
    EXPECT_EQ(evaluate(bad, {}).returned, CALVERA_MATERIAL_ERROR_PARAM_COUNT);
}

// No hidden state: threads evaluating different materials at the same time
// get the bits of a lone evaluation.
TEST(MaterialEntryPoint, ConcurrentCallsGiveTheSameBits) {
    std::vector<double> lambda;
    for (int i = 0; i < 4000; ++i) lambda.push_back(0.21 + 1e-3 * i);
    const std::vector<Material> materials = {
        Material({{CALVERA_MODEL_RII_FORMULA + 1,
                   0,
                   {0, 0.6961663, 0.0684043, 0.4079426, 0.1162414, 0.8974794, 9.896161}}}),
        Material({{CALVERA_MODEL_TAUC_LORENTZ, 0, {1.0, 1.2, 120, 3.6, 2.2}},
                  {CALVERA_MODEL_DRUDE, 0, {0, 1.5, 0.1}}}),
        Material({{CALVERA_MODEL_TABULATED_NK, 0, {0.2, 1.0, 5.0, 1.4, 0.2, 3.0, 0.1, 6.0, 30.0}}}),
        Material({{CALVERA_MODEL_LORENTZ, 0, {1, 62, 0, 0.05, 2, 0.4, 0.2}}})};
    std::vector<Result> alone;
    for (const auto &m : materials) alone.push_back(evaluate(m, lambda));
    std::vector<Result> together(materials.size() * 3);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < together.size(); ++t)
        threads.emplace_back(
            [&, t] { together[t] = evaluate(materials[t % materials.size()], lambda); });
    for (auto &th : threads) th.join();
    for (size_t t = 0; t < together.size(); ++t) {
        const Result &a = alone[t % materials.size()], &b = together[t];
        ASSERT_EQ(a.status, b.status);
        for (size_t i = 0; i < lambda.size(); ++i) {
            ASSERT_TRUE(same_bits(a.eps[i], b.eps[i])) << t << " " << i;
            ASSERT_TRUE(same_bits(a.index[i], b.index[i])) << t << " " << i;
        }
    }
}

}  // namespace
