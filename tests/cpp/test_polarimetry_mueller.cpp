// Mueller matrices from Jones matrices: ideal elements against their
// textbook closed forms, the sixteen written-out entries against the
// Kronecker form A (J (x) conj J) A^-1, the product rule, physical
// realisability (Cloude's coherency matrix) of single and accumulated
// matrices, normalisation by m11 and the statuses of calvera_mueller.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "polarimetry/mueller.h"
#include "test_polarimetry_fixtures.h"
#include "test_support.h"

namespace {

using namespace calvera_test::polarimetry;
using calvera_test::same_bits;

double max_abs(const Mueller &m) {
    double x = 0.0;
    for (const auto &row : m)
        for (double v : row) x = std::max(x, std::fabs(v));
    return x;
}

void expect_mueller_near(const Mueller &got, const Mueller &want, double tol) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got[r][c], want[r][c], tol) << "entry (" << r + 1 << ", " << c + 1 << ")";
}

// ---------------------------------------------------------------------------
// Ideal elements
// ---------------------------------------------------------------------------

// Textbook Mueller matrices (C = cos 2 theta, S = sin 2 theta), for the
// Stokes convention S3 = 2 Im(E_p conj E_s), which makes a retarder with
// its fast axis along p [[1,0,0,0],[0,1,0,0],[0,0,cos d, sin d],
// [0,0,-sin d, cos d]].
Mueller polariser_mueller(double theta) {
    const double c = std::cos(2 * theta), s = std::sin(2 * theta);
    return Mueller{{{0.5, 0.5 * c, 0.5 * s, 0},
                    {0.5 * c, 0.5 * c * c, 0.5 * c * s, 0},
                    {0.5 * s, 0.5 * c * s, 0.5 * s * s, 0},
                    {0, 0, 0, 0}}};
}

Mueller retarder_mueller(double theta, double delta) {
    const double c = std::cos(2 * theta), s = std::sin(2 * theta);
    const double cd = std::cos(delta), sd = std::sin(delta);
    return Mueller{{{1, 0, 0, 0},
                    {0, c * c + s * s * cd, c * s * (1 - cd), -s * sd},
                    {0, c * s * (1 - cd), s * s + c * c * cd, c * sd},
                    {0, s * sd, -c * sd, cd}}};
}

Mueller rotator_mueller(double theta) {
    const double c = std::cos(2 * theta), s = std::sin(2 * theta);
    return Mueller{{{1, 0, 0, 0}, {0, c, -s, 0}, {0, s, c, 0}, {0, 0, 0, 1}}};
}

struct ElementCase {
    std::string name;
    Jones jones;
    Mueller expected;
    double tol;  // 0: exact, the Jones entries and the result being exact in binary
};

std::vector<ElementCase> element_cases() {
    const double h = 0.5;
    const cplx i(0, 1);
    std::vector<ElementCase> cases = {
        // Elements whose Jones entries are exact binary fractions.
        {"polariser along p", Jones{{{1, 0}, {0, 0}}}, polariser_mueller(0), 0},
        {"polariser along s", Jones{{{0, 0}, {0, 1}}},
         Mueller{{{h, -h, 0, 0}, {-h, h, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}}, 0},
        {"polariser at +45 degrees", Jones{{{h, h}, {h, h}}},
         Mueller{{{h, 0, h, 0}, {0, 0, 0, 0}, {h, 0, h, 0}, {0, 0, 0, 0}}}, 0},
        {"polariser at -45 degrees", Jones{{{h, -h}, {-h, h}}},
         Mueller{{{h, 0, -h, 0}, {0, 0, 0, 0}, {-h, 0, h, 0}, {0, 0, 0, 0}}}, 0},
        {"quarter-wave plate, fast axis p", Jones{{{1, 0}, {0, i}}},
         Mueller{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, -1, 0}}}, 0},
        {"half-wave plate, fast axis p", Jones{{{1, 0}, {0, -1}}},
         Mueller{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -1}}}, 0},
        {"quarter-wave plate, fast axis at +45 degrees",
         Jones{{{h * (1.0 + i), h * (1.0 - i)}, {h * (1.0 - i), h * (1.0 + i)}}},
         Mueller{{{1, 0, 0, 0}, {0, 0, 0, -1}, {0, 0, 1, 0}, {0, 1, 0, 0}}}, 0},
        {"rotator by 90 degrees", Jones{{{0, -1}, {1, 0}}},
         Mueller{{{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}}, 0},
        {"absorber of transmission 1/4", Jones{{{h, 0}, {0, h}}},
         Mueller{{{0.25, 0, 0, 0}, {0, 0.25, 0, 0}, {0, 0, 0.25, 0}, {0, 0, 0, 0.25}}}, 0},
    };
    // General orientations and retardances: within rounding of the sines
    // and cosines.
    for (double theta : {0.3, 1.1, -0.7, 2.5}) {
        cases.push_back({"polariser at " + std::to_string(theta), polariser(theta),
                         polariser_mueller(theta), 4e-16});
        cases.push_back(
            {"rotator by " + std::to_string(theta), rotator(theta), rotator_mueller(theta), 4e-16});
        for (double delta : {0.4, kPi / 2, 2.9, -1.3}) {
            cases.push_back(
                {"retarder at " + std::to_string(theta) + ", delta " + std::to_string(delta),
                 retarder(theta, delta), retarder_mueller(theta, delta), 1e-15});
        }
    }
    return cases;
}

TEST(PolarimetryMueller, IdealElementsMatchTheirClosedForms) {
    for (const ElementCase &c : element_cases()) {
        SCOPED_TRACE(c.name);
        const Mueller m = library_mueller(c.jones);
        if (c.tol == 0.0) {
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(m[r][k], c.expected[r][k])
                        << "entry (" << r + 1 << ", " << k + 1 << ")";
        } else {
            expect_mueller_near(m, c.expected, c.tol);
        }
    }
}

// Mueller of a product of elements = product of their Mueller matrices: a
// chain of ideal elements, and products of random Jones matrices.
TEST(PolarimetryMueller, MuellerOfAProductIsTheProductOfMuellers) {
    std::mt19937_64 rng(20240611);
    std::vector<std::vector<Jones>> chains = {
        {polariser(0.0), retarder(kPi / 4, kPi / 2), polariser(kPi / 2)},
        {rotator(0.4), retarder(0.3, 1.7), polariser(1.2), retarder(-0.8, 0.6)},
    };
    for (int k = 0; k < 20; ++k) chains.push_back({random_jones(rng), random_jones(rng)});
    for (int k = 0; k < 5; ++k)
        chains.push_back({random_jones(rng), random_jones(rng), random_jones(rng, 0.3)});
    for (size_t n = 0; n < chains.size(); ++n) {
        SCOPED_TRACE("chain " + std::to_string(n));
        Jones j = chains[n][0];
        Mueller m = library_mueller(chains[n][0]);
        for (size_t e = 1; e < chains[n].size(); ++e) {
            j = product(j, chains[n][e]);
            m = product(m, library_mueller(chains[n][e]));
        }
        const Mueller direct = library_mueller(j);
        expect_mueller_near(direct, m, 1e-14 * (1.0 + max_abs(m)));
    }
}

// The written-out entries against M = A (J (x) conj J) A^-1, with A taking
// (E_p E_p*, E_p E_s*, E_s E_p*, E_s E_s*) to (S0, S1, S2, S3).
TEST(PolarimetryMueller, EntriesMatchTheKroneckerForm) {
    const cplx i(0, 1);
    const cplx A[4][4] = {{1, 0, 0, 1}, {1, 0, 0, -1}, {0, 1, 1, 0}, {0, -i, i, 0}};
    const cplx A_inv[4][4] = {
        {0.5, 0.5, 0, 0}, {0, 0, 0.5, 0.5 * i}, {0, 0, 0.5, -0.5 * i}, {0.5, -0.5, 0, 0}};
    std::mt19937_64 rng(77);
    for (int n = 0; n < 200; ++n) {
        SCOPED_TRACE("random Jones matrix " + std::to_string(n));
        const Jones j = random_jones(rng, n % 2 ? 1.0 : 1e-3);
        cplx kron[4][4];
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                for (int c = 0; c < 2; ++c)
                    for (int d = 0; d < 2; ++d)
                        kron[2 * a + b][2 * c + d] = j[a][c] * std::conj(j[b][d]);
        Mueller want{};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                cplx x = 0;
                for (int k = 0; k < 4; ++k)
                    for (int l = 0; l < 4; ++l) x += A[r][k] * kron[k][l] * A_inv[l][c];
                EXPECT_LE(std::fabs(x.imag()), 1e-15 * (1.0 + std::abs(x)));
                want[r][c] = x.real();
            }
        expect_mueller_near(library_mueller(j), want, 1e-15 * max_abs(want));
    }
}

// ---------------------------------------------------------------------------
// Physical realisability
// ---------------------------------------------------------------------------

// Sanity of the check itself: a sum of Jones-derived matrices passes, a
// matrix that reverses only the circular handedness (no passive element
// does that) fails.
TEST(PolarimetryRealisability, CoherencyCheckTellsPhysicalFromUnphysical) {
    const Mueller handedness_flip{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, -1}}};
    EXPECT_LT(coherency_eigenvalues(handedness_flip)[0], -0.4);
    const Mueller depolariser{{{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
    const Eigen::Vector4d e = coherency_eigenvalues(depolariser);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(e[k], 0.25, 1e-15);
}

// One Jones matrix: H has rank one, its one nonzero eigenvalue m11, and
// no eigenvalue below -1e-12 m11 (random matrices, ideal elements, and
// reflection and transmission of real stacks).
TEST(PolarimetryRealisability, EveryMuellerMatrixOfAJonesMatrixIsPure) {
    std::vector<std::pair<std::string, Jones>> cases;
    std::mt19937_64 rng(5);
    for (int n = 0; n < 300; ++n)
        cases.push_back({"random " + std::to_string(n), random_jones(rng)});
    for (const ElementCase &c : element_cases()) cases.push_back({c.name, c.jones});
    for (const StackJones &s : reference_stack_jones()) {
        cases.push_back({s.name + ", reflection", s.r});
        cases.push_back({s.name + ", transmission", s.t});
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        const Mueller m = library_mueller(c.second);
        const Eigen::Vector4d e = coherency_eigenvalues(m);
        const double tol = 1e-12 * m[0][0];
        EXPECT_GE(e[0], -tol);
        EXPECT_LE(std::fabs(e[1]), tol);
        EXPECT_LE(std::fabs(e[2]), tol);
        EXPECT_NEAR(e[3], m[0][0], 1e-14 * m[0][0]);
    }
}

// Weighted sums of Mueller matrices of Jones matrices (incoherent
// combinations) stay realisable and are in general depolarising. A
// rotator averaged over N equally spaced angles in [0, pi) (N >= 3)
// is the ideal linear depolariser diag(1, 0, 0, 1).
TEST(PolarimetryRealisability, AccumulatedMuellerMatricesStayPhysical) {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> weight(0.0, 2.0);
    for (int n = 0; n < 100; ++n) {
        SCOPED_TRACE("sum " + std::to_string(n));
        double sum[16] = {};
        const int terms = 2 + n % 5;
        for (int k = 0; k < terms; ++k) {
            const std::array<Complex, 4> j = library_order(random_jones(rng));
            double m[16];
            calvera::polarimetry::mueller_from_jones(j.data(), m);
            calvera::polarimetry::accumulate_mueller(m, weight(rng), sum);
        }
        Mueller s{};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) s[r][c] = sum[4 * c + r];
        const Eigen::Vector4d e = coherency_eigenvalues(s);
        EXPECT_GE(e[0], -1e-12 * s[0][0]);
        EXPECT_GT(e[2], 1e-6 * s[0][0]) << "a sum of unrelated elements should depolarise";
    }

    const int n = 7;
    double sum[16] = {};
    for (int k = 0; k < n; ++k) {
        const std::array<Complex, 4> j = library_order(rotator(kPi * k / n));
        double m[16];
        calvera::polarimetry::mueller_from_jones(j.data(), m);
        calvera::polarimetry::accumulate_mueller(m, 1.0 / n, sum);
    }
    const double want[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(sum[k], want[k], 1e-15) << "entry " << k;
}

// ---------------------------------------------------------------------------
// Normalisation and the entry point's statuses
// ---------------------------------------------------------------------------

TEST(PolarimetryMueller, NormalisedMatricesAreRawOnesDividedByM11) {
    std::mt19937_64 rng(3);
    std::vector<Complex> jones;
    for (int n = 0; n < 50; ++n) {
        const std::array<Complex, 4> j = library_order(random_jones(rng, n < 25 ? 1.0 : 1e-150));
        jones.insert(jones.end(), j.begin(), j.end());
    }
    const int32_t n = 50, raw = 0, normalised = 1;
    std::vector<double> m_raw(16 * n), m_norm(16 * n);
    std::vector<int32_t> status(n, -1);
    EXPECT_EQ(calvera_mueller(&n, jones.data(), m_raw.data(), &raw, status.data()), 0);
    EXPECT_EQ(calvera_mueller(&n, jones.data(), m_norm.data(), &normalised, status.data()), 0);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        EXPECT_EQ(status[i], 0);
        EXPECT_EQ(m_norm[16 * i], 1.0);
        for (int k = 1; k < 16; ++k) {
            EXPECT_TRUE(same_bits(m_norm[16 * i + k], m_raw[16 * i + k] / m_raw[16 * i]));
            // A non-depolarising matrix has |m_ij| <= m11.
            EXPECT_LE(std::fabs(m_norm[16 * i + k]), 1.0 + 1e-15);
        }
    }
}

TEST(PolarimetryMueller, EntryPointReportsEveryOutcome) {
    const Complex nan{NAN, 0.0}, inf{INFINITY, 0.0};
    const std::vector<Complex> jones = {
        {1, 0},   {0, 0}, {0, 0}, {0, 1},  // a retarder: computed
        {0, 0},   {0, 0}, {0, 0}, {0, 0},  // no light out: m11 = 0
        {1, 0},   nan,    {0, 0}, {1, 0},  // a point the solver left NaN
        {0.5, 0}, {0, 0}, {0, 0}, inf,     // an overflowing entry
    };
    const int32_t n = 4;
    struct Row {
        int32_t normalise;
        std::vector<int32_t> status;
        int32_t returned;
    };
    const Row rows[] = {
        {0, {0, 0, 2, 2}, 2},
        {1, {0, 1, 2, 2}, 2},
        {2, {4, 4, 4, 4}, 4},
        {-1, {4, 4, 4, 4}, 4},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("normalise " + std::to_string(row.normalise));
        std::vector<double> m(16 * n, 7.0);
        std::vector<int32_t> status(n, -1);
        EXPECT_EQ(calvera_mueller(&n, jones.data(), m.data(), &row.normalise, status.data()),
                  row.returned);
        EXPECT_EQ(status, row.status);
        for (int i = 0; i < n; ++i) {
            const bool all_nan = row.status[i] != 0;
            for (int k = 0; k < 16; ++k) {
                if (all_nan) {
                    EXPECT_TRUE(std::isnan(m[16 * i + k])) << "point " << i << " entry " << k;
                } else {
                    EXPECT_TRUE(std::isfinite(m[16 * i + k])) << "point " << i << " entry " << k;
                }
            }
        }
        // The zero Jones matrix, raw, is the zero Mueller matrix.
        if (row.normalise == 0) {
            for (int k = 0; k < 16; ++k) EXPECT_EQ(m[16 + k], 0.0);
        }
    }

    // No points: nothing read, nothing written.
    const int32_t none = 0, zero_or_negative = -3, raw = 0;
    int32_t untouched = 5;
    EXPECT_EQ(calvera_mueller(&none, nullptr, nullptr, &raw, &untouched), 0);
    EXPECT_EQ(calvera_mueller(&zero_or_negative, nullptr, nullptr, &raw, &untouched), 0);
    EXPECT_EQ(untouched, 5);
}

}  // namespace
