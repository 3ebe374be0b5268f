// The public material evaluation and the functions of types.h: the bits
// of calvera_material_permittivity on the same descriptions, the statuses
// of calvera_status with NaN for every failed wavelength, the description
// faults with the term at fault, optional outputs; the version and the
// status sentences.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "public_stack.h"
#include "test_support.h"

namespace {

using namespace calvera_test;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A Sellmeier index of fused silica (I. H. Malitson, J. Opt. Soc. Am. 55,
// 1205 (1965)) valid 0.21 .. 6.7 um, plus a table of k in three rows, the
// table's columns one block after the other.
struct Material {
    std::vector<int32_t> model{CALVERA_MODEL_SELLMEIER, CALVERA_MODEL_TABULATED_K};
    std::vector<int32_t> role{CALVERA_TERM_ADDS_INDEX, CALVERA_TERM_ADDS_INDEX};
    std::vector<int32_t> offset{0, 7, 13};
    std::vector<double> params{1.0,      0.6961663, 0.0684043, 0.4079426, 0.1162414, 0.8974794,
                               9.896161,  // Sellmeier: A, B1, C1, B2, C2, B3, C3
                               0.3,      0.6,       1.2,       1e-6,      2e-6,      4e-6};
    std::vector<double> range{0.21, 6.7, 0.0, kInf};
    calvera_material view() const {
        return calvera_material{static_cast<int32_t>(model.size()),
                                model.data(),
                                role.data(),
                                offset.data(),
                                params.data(),
                                range.data()};
    }
};

TEST(PublicMaterials, EvaluationHasTheLegacyBitsAndPublicStatuses) {
    const Material mat;
    const calvera_material m = mat.view();
    // In range; on a table row; beyond the table; below the formula's
    // range; NaN; infinite; negative; zero.
    const std::vector<double> wl = {0.5, 0.6, 1.1, 1.3, 0.2, kNaN, kInf, -0.5, 0.0};
    const std::vector<int32_t> want = {
        CALVERA_OK,           CALVERA_OK,           CALVERA_OK,
        CALVERA_OUT_OF_RANGE, CALVERA_OUT_OF_RANGE, CALVERA_NOT_FINITE,
        CALVERA_NOT_FINITE,   CALVERA_BAD_VALUE,    CALVERA_BAD_VALUE};
    const int32_t n = static_cast<int32_t>(wl.size());
    std::vector<Complex> eps = complexes(wl.size()), index = complexes(wl.size());
    std::vector<int32_t> st = statuses(wl.size());
    int32_t fault = 99;
    EXPECT_EQ(
        calvera_material_evaluate(&m, n, wl.data(), eps.data(), index.data(), st.data(), &fault),
        CALVERA_BAD_VALUE);  // the largest of the statuses
    EXPECT_EQ(st, want);
    EXPECT_EQ(fault, -1);

    std::vector<Complex> old_eps = complexes(wl.size()), old_index = complexes(wl.size());
    std::vector<int32_t> old_st(wl.size()), outcome(2);
    const int32_t terms = m.n_terms;
    calvera_material_permittivity(&terms, m.model, m.role, m.param_offset, m.params, m.range_um, &n,
                                  wl.data(), old_eps.data(), old_index.data(), old_st.data(),
                                  outcome.data());
    for (size_t i = 0; i < wl.size(); ++i) {
        if (want[i] == CALVERA_OK) {
            EXPECT_TRUE(same_bits(eps[i], old_eps[i])) << i;
            EXPECT_TRUE(same_bits(index[i], old_index[i])) << i;
        } else {
            EXPECT_TRUE(written_nan(eps[i]) && written_nan(index[i])) << i;
        }
    }
    // k on the table's row at 0.6 um, n from the Sellmeier formula.
    EXPECT_EQ(index[1].im, 2e-6);
    EXPECT_NEAR(index[0].re, 1.4623, 1e-4);

    // Either output may be NULL.
    std::vector<Complex> only = complexes(wl.size());
    calvera_material_evaluate(&m, n, wl.data(), nullptr, only.data(), st.data(), nullptr);
    EXPECT_TRUE(same_values(only, index));
}

TEST(PublicMaterials, PolesAreNotFinite) {
    // A Sellmeier term with its resonance at 1 um, evaluated there.
    const std::vector<int32_t> model{CALVERA_MODEL_SELLMEIER}, role{CALVERA_TERM_ADDS_OWN},
        offset{0, 3};
    const std::vector<double> params{1.0, 0.5, 1.0}, range{0.0, kInf};
    const calvera_material m{1,           model.data(), role.data(), offset.data(), params.data(),
                             range.data()};
    const double wl = 1.0;
    Complex eps;
    int32_t st;
    EXPECT_EQ(calvera_material_evaluate(&m, 1, &wl, &eps, nullptr, &st, nullptr),
              CALVERA_NOT_FINITE);
    EXPECT_TRUE(written_nan(eps));
}

// A description that is not valid: every entry CALVERA_BAD_ARGUMENT with NaN
// outputs and the term at fault.
TEST(PublicMaterials, DescriptionFaults) {
    struct Row {
        const char *name;
        void (*spoil)(Material &);
        int32_t fault_term;
    };
    const Row rows[] = {
        {"unknown model", [](Material &m) { m.model[1] = 55; }, 1},
        {"unknown role", [](Material &m) { m.role[0] = 3; }, 0},
        {"parameter NaN", [](Material &m) { m.params[2] = kNaN; }, 0},
        {"table not increasing", [](Material &m) { m.params[8] = 0.2; }, 1},
        {"range reversed", [](Material &m) { std::swap(m.range[0], m.range[1]); }, 0},
        {"wrong parameter count", [](Material &m) { m.offset[1] = 6; }, 0},
    };
    const std::vector<double> wl = {0.5, 0.7};
    for (const Row &row : rows) {
        Material mat;
        row.spoil(mat);
        const calvera_material m = mat.view();
        std::vector<Complex> eps = complexes(2);
        std::vector<int32_t> st = statuses(2);
        int32_t fault = 99;
        EXPECT_EQ(
            calvera_material_evaluate(&m, 2, wl.data(), eps.data(), nullptr, st.data(), &fault),
            CALVERA_BAD_ARGUMENT)
            << row.name;
        EXPECT_EQ(fault, row.fault_term) << row.name;
        EXPECT_EQ(st, (std::vector<int32_t>{CALVERA_BAD_ARGUMENT, CALVERA_BAD_ARGUMENT}));
        EXPECT_TRUE(all_nan(eps.data(), 0, 2)) << row.name;
    }
    // No terms, no material, a negative count; no wavelengths checks the
    // description alone.
    Material ok;
    calvera_material none = ok.view();
    none.n_terms = 0;
    EXPECT_EQ(calvera_material_evaluate(&none, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
              CALVERA_BAD_ARGUMENT);
    EXPECT_EQ(calvera_material_evaluate(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
              CALVERA_BAD_ARGUMENT);
    const calvera_material m = ok.view();
    EXPECT_EQ(calvera_material_evaluate(&m, -1, wl.data(), nullptr, nullptr, nullptr, nullptr),
              CALVERA_BAD_ARGUMENT);
    EXPECT_EQ(calvera_material_evaluate(&m, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
              CALVERA_OK);
}

TEST(PublicTypes, VersionAndStatusSentences) {
    EXPECT_EQ(calvera_version(),
              CALVERA_VERSION_MAJOR * 10000 + CALVERA_VERSION_MINOR * 100 + CALVERA_VERSION_PATCH);
    EXPECT_EQ(calvera_version(), 200);
    std::set<std::string> sentences;
    for (int32_t code = CALVERA_OK; code <= CALVERA_NO_MEMORY; ++code) {
        const char *text = calvera_status_string(code);
        ASSERT_NE(text, nullptr);
        EXPECT_NE(std::string(text), "unknown status") << code;
        sentences.insert(text);
    }
    EXPECT_EQ(sentences.size(), 9u);  // one sentence of its own per code
    for (int32_t code : {-1, 9, 1000}) EXPECT_STREQ(calvera_status_string(code), "unknown status");
}

}  // namespace
