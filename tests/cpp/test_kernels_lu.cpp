// Complex LU decomposition, substitution and 4x4 inverse: hand-derived
// factors compared bit for bit, the pivot and tiny-pivot rules, the zero-row
// failure with its diagnostic line, refused calls that must touch nothing,
// and scaled residuals on random well-conditioned matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "calvera.h"
#include "common/complex_plain.h"
#include "kernels/lu.h"
#include "test_support.h"

namespace {

using calvera_test::C;
using calvera_test::same_bits;
using calvera_test::StdoutCapture;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kEps = std::numeric_limits<double>::epsilon();

// Column-major n x n matrix with leading dimension n; (i, j) from 1.
struct Matrix {
    int32_t n;
    std::vector<Complex> v;
    explicit Matrix(int32_t order) : n(order), v(static_cast<size_t>(order) * order, C(0.0)) {}
    Complex &operator()(int i, int j) { return v[static_cast<size_t>(j - 1) * n + (i - 1)]; }
    Complex operator()(int i, int j) const { return v[static_cast<size_t>(j - 1) * n + (i - 1)]; }
};

Matrix from_rows(std::initializer_list<std::initializer_list<Complex>> rows) {
    Matrix m(static_cast<int32_t>(rows.size()));
    int i = 1;
    for (const auto &row : rows) {
        int j = 1;
        for (const Complex &z : row) m(i, j++) = z;
        ++i;
    }
    return m;
}

Mat4 to_mat4(const Matrix &m) {
    Mat4 out;
    for (int k = 0; k < 16; ++k) out.m[k] = m.v[k];
    return out;
}

Mat4 identity4() {
    Mat4 id;
    for (int k = 0; k < 16; ++k) id.m[k] = (k % 5 == 0) ? C(1.0) : C(0.0);
    return id;
}

Mat4 nan_mat4() {
    Mat4 m;
    for (Complex &z : m.m) z = C(kNaN, kNaN);
    return m;
}

bool same_bits(const Mat4 &x, const Mat4 &y) {
    for (int k = 0; k < 16; ++k)
        if (!same_bits(x.m[k], y.m[k])) return false;
    return true;
}

bool same_bits(const std::vector<Complex> &x, const std::vector<Complex> &y) {
    if (x.size() != y.size()) return false;
    for (size_t k = 0; k < x.size(); ++k)
        if (!same_bits(x[k], y[k])) return false;
    return true;
}

Matrix random_matrix(int32_t n, std::mt19937_64 &rng) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Matrix m(n);
    for (Complex &z : m.v) z = C(u(rng), u(rng));
    return m;
}

double norm1(const Matrix &m) {
    double best = 0.0;
    for (int j = 1; j <= m.n; ++j) {
        double s = 0.0;
        for (int i = 1; i <= m.n; ++i) s += calvera::plain::modulus(m(i, j));
        best = std::max(best, s);
    }
    return best;
}

Matrix product(const Matrix &a, const Matrix &b) {
    Matrix c(a.n);
    for (int j = 1; j <= a.n; ++j)
        for (int k = 1; k <= a.n; ++k) {
            const Complex bkj = b(k, j);
            for (int i = 1; i <= a.n; ++i)
                c(i, j) = calvera::plain::add(c(i, j), calvera::plain::mul(a(i, k), bkj));
        }
    return c;
}

// Inverse through the exported routines: one factorisation, n solves.
Matrix invert(const Matrix &a, std::vector<int32_t> &perm, int32_t &ierr) {
    Matrix lu = a;
    perm.assign(a.n, 0);
    ludcmp_(lu.v.data(), &lu.n, &lu.n, perm.data(), &ierr);
    Matrix x(a.n);
    for (int j = 1; j <= a.n; ++j) {
        x(j, j) = C(1.0);
        lubksb_(lu.v.data(), &lu.n, &lu.n, perm.data(), &x.v[static_cast<size_t>(j - 1) * a.n]);
    }
    return x;
}

// ---------------------------------------------------------------------------
// Factors derived by hand

// The factorisation compares moduli from squared moduli where those decide
// (plain::modulus_greater and its siblings); every outcome must be the one
// the hypots give. Near ties (a few units apart, in any direction of the
// complex plane), both ends of the range where squares decide, beyond it,
// and NaN, infinite, zero and subnormal parts.
TEST(ModulusComparisons, DecideAsTheHypotsDo) {
    using calvera::plain::modulus;
    using calvera::plain::squared_modulus;
    const double inf = std::numeric_limits<double>::infinity();
    const double tiny = std::numeric_limits<double>::denorm_min();
    std::vector<Complex> values = {C(0.0),        C(-0.0, -0.0), C(3.0, 4.0),   C(5.0),
                                   C(-4.0, 3.0),  C(0.0, -5.0),  C(kNaN, 1.0),  C(inf, kNaN),
                                   C(1.0, inf),   C(tiny, 0.0),  C(tiny, tiny), C(1e-20),
                                   C(1e-12, 0.0), C(0.0, 1e-20)};
    std::mt19937_64 rng(20270103);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), turn(0.0, 6.283185307179586);
    // Scales inside the range, at its ends (2^-450 and 2^500 in modulus) and
    // beyond them (2^-525: squares subnormal, with few digits left).
    const double scales[] = {1.0,     1e-20,    1e-12,    1e100,   1e-100, 0x1p-450,
                             0x1p500, 0x1p-460, 0x1p-525, 0x1p510, 1e-300, 1e300};
    for (double scale : scales)
        for (int k = 0; k < 40; ++k) {
            const Complex a = C(unit(rng) * scale, unit(rng) * scale);
            values.push_back(a);
            // The same modulus a few units up or down, turned by an angle.
            const double m = std::hypot(a.re, a.im) * (1.0 + (k % 9 - 4) * kEps);
            const double angle = turn(rng);
            values.push_back(C(m * std::cos(angle), m * std::sin(angle)));
        }
    int decided = 0;
    for (const Complex &a : values) {
        const double a2 = squared_modulus(a);
        for (const Complex &b : values) {
            const double b2 = squared_modulus(b);
            ASSERT_EQ(calvera::plain::modulus_greater(a, a2, b, b2), modulus(a) > modulus(b))
                << a.re << " " << a.im << " vs " << b.re << " " << b.im;
            ASSERT_EQ(calvera::plain::modulus_at_least(a, a2, b, b2), modulus(a) >= modulus(b))
                << a.re << " " << a.im << " vs " << b.re << " " << b.im;
            if (modulus(a) != modulus(b)) ++decided;
        }
        for (double bound : {1e-20, 1e-12, 5.0}) {
            ASSERT_EQ(calvera::plain::modulus_below(a, a2, bound, bound * bound),
                      modulus(a) < bound)
                << a.re << " " << a.im << " vs " << bound;
            ASSERT_EQ(calvera::plain::modulus_at_least_bound(a, a2, bound, bound * bound),
                      modulus(a) >= bound)
                << a.re << " " << a.im << " vs " << bound;
        }
    }
    // The table holds unequal moduli, so both outcomes were met.
    EXPECT_GT(decided, 0);
}

TEST(Ludcmp, FactorsOfASmallRealMatrixByHand) {
    // Row scales 1/2 and 1/4 give both rows of column 1 the merit 1: the tie
    // goes to row 2. Then l21 = 2/4 = 0.5 and u22 = 1 - 0.5*3 = -0.5.
    Matrix a = from_rows({{C(2), C(1)}, {C(4), C(3)}});
    int32_t perm[2] = {-7, -7};
    int32_t ierr = 0;
    const int32_t n = 2;
    ludcmp_(a.v.data(), &n, &n, perm, &ierr);
    EXPECT_EQ(perm[0], 2);
    EXPECT_EQ(perm[1], 2);
    EXPECT_EQ(ierr, 0);
    EXPECT_TRUE(same_bits(a(1, 1), C(4)));
    EXPECT_TRUE(same_bits(a(1, 2), C(3)));
    EXPECT_TRUE(same_bits(a(2, 1), C(0.5)));
    EXPECT_TRUE(same_bits(a(2, 2), C(-0.5)));
}

struct PivotCase {
    const char *what;
    Matrix a;
    std::vector<int32_t> perm;
};

TEST(Ludcmp, PivotRowsFollowTheScaledMerit) {
    const PivotCase cases[] = {
        {"equal merits go to the later row", from_rows({{C(1), C(1)}, {C(1), C(1)}}), {2, 2}},
        // Row 2's entry is larger, but relative to its own row it is small.
        {"merit is relative to the row's largest entry",
         from_rows({{C(1), C(0)}, {C(2), C(100)}}),
         {1, 2}},
        // Column 1: rows 1 and 3 tie at merit 1, row 3 pivots and row 1
        // moves to position 3 with its own scale 1. Column 2: position 3 has
        // merit 1 and wins over position 2 (merit 1/10); with row 3's old
        // scale 1/100 left behind it would lose.
        {"row scale moves with the exchanged row",
         from_rows({{C(1), C(1), C(0.1)}, {C(0), C(1), C(10)}, {C(100), C(0), C(1)}}),
         {3, 3, 3}},
    };
    for (const PivotCase &c : cases) {
        Matrix a = c.a;
        std::vector<int32_t> perm(a.n, 0);
        int32_t ierr = 0;
        ludcmp_(a.v.data(), &a.n, &a.n, perm.data(), &ierr);
        EXPECT_EQ(perm, c.perm) << c.what;
        EXPECT_EQ(ierr, 0) << c.what;
    }
}

TEST(Kernels, SumsSubtractTheirProductsInIncreasingIndex) {
    // Each fixture makes the two orders of one two-term sum round apart.
    const double two53 = 9007199254740992.0;
    const int32_t n = 3;
    {
        // Factorisation: a(3,3) = (c - l31 u13) - l32 u23 with l31 = l32 = 1,
        // u13 = P, u23 = Q; the row scales keep rows 1 and 2 as pivots.
        const double P = two53 + 2.0, Q = -(two53 - 1.0), c = 1.5e16;
        ASSERT_NE((c - P) - Q, (c - Q) - P);
        Matrix a = from_rows({{C(1), C(0), C(P)}, {C(0), C(1), C(Q)}, {C(1), C(1), C(c)}});
        int32_t perm[3];
        int32_t ierr = 0;
        ludcmp_(a.v.data(), &n, &n, perm, &ierr);
        EXPECT_EQ(perm[0], 1);
        EXPECT_EQ(perm[1], 2);
        EXPECT_EQ(a(3, 3).re, (c - P) - Q);
    }
    {
        // Forward pass: L row 3 = (1, 1), U the identity.
        const Matrix lu = from_rows({{C(1), C(0), C(0)}, {C(0), C(1), C(0)}, {C(1), C(1), C(1)}});
        const int32_t perm[3] = {1, 2, 3};
        const double b1 = two53, b2 = -(two53 - 1.0), b3 = 0.5;
        ASSERT_NE((b3 - b1) - b2, (b3 - b2) - b1);
        Complex b[3] = {C(b1), C(b2), C(b3)};
        lubksb_(lu.v.data(), &n, &n, perm, b);
        EXPECT_EQ(b[2].re, (b3 - b1) - b2);
    }
    {
        // Back pass: U row 1 = (1, 1, 1), L the identity.
        const Matrix lu = from_rows({{C(1), C(1), C(1)}, {C(0), C(1), C(0)}, {C(0), C(0), C(1)}});
        const int32_t perm[3] = {1, 2, 3};
        const double b1 = 1.0, b2 = two53, b3 = -two53;
        ASSERT_NE((b1 - b2) - b3, (b1 - b3) - b2);
        Complex b[3] = {C(b1), C(b2), C(b3)};
        lubksb_(lu.v.data(), &n, &n, perm, b);
        EXPECT_EQ(b[0].re, (b1 - b2) - b3);
    }
}

TEST(Ludcmp, RowScaleIsTheReciprocalOfTheLeftmostLargestEntry) {
    // Row 1 holds 3+4i, 4+3i and 5, all of modulus 5: the leftmost sets the
    // scale. Row 2's largest entry is its last. No exchange happens (row 1
    // has merit 1 in column 1, rows 2 and 3 less; row 2 then leads column 2),
    // so the store still holds each row's scale afterwards.
    Matrix a = from_rows(
        {{C(3, 4), C(4, 3), C(5)}, {C(0.1), C(1, 1), C(-2, 0.5)}, {C(0.2), C(0.1), C(1)}});
    int32_t perm[3];
    auto store = std::make_unique<calvera::kernels::LuScaleStore>();
    calvera::kernels::ludcmp(a.v.data(), 3, 3, perm, *store);
    EXPECT_EQ(perm[0], 1);
    EXPECT_EQ(perm[1], 2);
    EXPECT_TRUE(same_bits(store->scale[0], calvera::plain::recip(C(3, 4))));
    EXPECT_TRUE(same_bits(store->scale[1], calvera::plain::recip(C(-2, 0.5))));
    EXPECT_TRUE(same_bits(store->scale[2], calvera::plain::recip(C(1))));
}

TEST(Ludcmp, OrderOneLeavesTheEntryAndRecordsNoExchange) {
    Matrix a = from_rows({{C(-3e-20, 4e-20)}});  // modulus 5e-20, above the threshold
    int32_t perm = 0;
    int32_t ierr = 0;
    const int32_t n = 1;
    ludcmp_(a.v.data(), &n, &n, &perm, &ierr);
    EXPECT_EQ(perm, 1);
    EXPECT_EQ(ierr, 0);
    EXPECT_TRUE(same_bits(a(1, 1), C(-3e-20, 4e-20)));
}

// ---------------------------------------------------------------------------
// Tiny pivots: not reported, replaced by 1e-20

TEST(Ludcmp, TwoEqualRowsGiveAPivotOfOneEMinus20AndNoMessage) {
    Mat4 a = to_mat4(from_rows({{C(1), C(2), C(0), C(1)},
                                {C(1), C(2), C(0), C(1)},
                                {C(0), C(1), C(3), C(0)},
                                {C(2), C(0), C(1), C(1)}}));
    Mat4 lu = a;
    int32_t perm[4];
    int32_t ierr = 0;
    const int32_t n = 4;
    StdoutCapture out;
    out.start();
    ludcmp_(lu.m, &n, &n, perm, &ierr);
    EXPECT_EQ(out.stop(), "");
    EXPECT_EQ(ierr, 0);
    EXPECT_TRUE(same_bits(lu.m[15], C(1e-20, 0.0)));

    Mat4 work, ainv;
    out.start();
    invmat_(&a, &work, &ainv, &ierr);
    EXPECT_EQ(out.stop(), "");
    EXPECT_EQ(ierr, 0);
    double largest = 0.0;
    for (const Complex &z : ainv.m) largest = std::max(largest, calvera::plain::modulus(z));
    EXPECT_GT(largest, 1e19);
    EXPECT_LT(largest, 1e21);
}

TEST(Ludcmp, ZeroColumnIsHandledByTheTinyPivotRule) {
    // Column 1: merits 1/2, 3/4, 5/6, row 3 pivots. Column 2 is zero after
    // elimination, every merit 0: the last row wins the tie and the pivot
    // becomes 1e-20.
    Matrix a = from_rows({{C(1), C(0), C(2)}, {C(3), C(0), C(4)}, {C(5), C(0), C(6)}});
    int32_t perm[3] = {0, 0, 0};
    int32_t ierr = 0;
    const int32_t n = 3;
    StdoutCapture out;
    out.start();
    ludcmp_(a.v.data(), &n, &n, perm, &ierr);
    EXPECT_EQ(out.stop(), "");
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(perm[0], 3);
    EXPECT_EQ(perm[1], 3);
    EXPECT_EQ(perm[2], 3);
    EXPECT_TRUE(same_bits(a(2, 2), C(1e-20, 0.0)));
}

// ---------------------------------------------------------------------------
// Zero rows: one line, the flag set, nothing modified

struct ZeroRowCase {
    const char *what;
    double entry;   // every entry of row 2 (the other rows random)
    bool nan_at_1;  // a(2, 1) NaN instead
};

class ZeroRow : public ::testing::TestWithParam<ZeroRowCase> {};

TEST_P(ZeroRow, WritesOneLineSetsTheFlagAndModifiesNothing) {
    const ZeroRowCase &c = GetParam();
    std::mt19937_64 rng(11);
    Matrix m = random_matrix(4, rng);
    for (int j = 1; j <= 4; ++j) m(2, j) = C(c.entry, -c.entry);
    if (c.nan_at_1) m(2, 1) = C(kNaN, 0.0);
    // The moduli are entry*sqrt(2); keep them below 1e-20.
    Mat4 a = to_mat4(m);
    const Mat4 before = a;
    Mat4 work = nan_mat4(), ainv = nan_mat4();
    int32_t ierr = 0;
    StdoutCapture out;
    out.start();
    invmat_(&a, &work, &ainv, &ierr);
    EXPECT_EQ(out.stop(), " Singular matrix.\n");
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(same_bits(a, before));
    EXPECT_TRUE(same_bits(ainv, identity4()));
    EXPECT_TRUE(same_bits(work, identity4()));

    // ludcmp_ directly: perm keeps what the caller put there.
    Mat4 b = before;
    int32_t perm[4] = {-5, -6, -7, -8};
    ierr = 0;
    const int32_t n = 4;
    out.start();
    ludcmp_(b.m, &n, &n, perm, &ierr);
    EXPECT_EQ(out.stop(), " Singular matrix.\n");
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(same_bits(b, before));
    EXPECT_EQ(perm[0], -5);
    EXPECT_EQ(perm[1], -6);
    EXPECT_EQ(perm[2], -7);
    EXPECT_EQ(perm[3], -8);
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, ZeroRow,
    ::testing::Values(ZeroRowCase{"zeros", 0.0, false},
                      ZeroRowCase{"entries_of_modulus_below_1e_20", 7e-22, false},
                      ZeroRowCase{"zeros_and_a_NaN_never_the_largest", 0.0, true}),
    [](const ::testing::TestParamInfo<ZeroRowCase> &i) { return std::string(i.param.what); });

TEST(Ludcmp, RowOfModulusOneEMinus21IsAZeroRow) {
    Matrix a = from_rows({{C(1e-21), C(0, 1e-21)}, {C(1), C(2)}});
    const Matrix before = a;
    int32_t perm[2] = {0, 0};
    int32_t ierr = 0;
    const int32_t n = 2;
    StdoutCapture out;
    out.start();
    ludcmp_(a.v.data(), &n, &n, perm, &ierr);
    EXPECT_EQ(out.stop(), " Singular matrix.\n");
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(same_bits(a.v, before.v));
}

TEST(Ludcmp, OrderOneBelowTheThresholdIsAZeroRow) {
    Complex a = C(9e-21);
    int32_t perm = 0, ierr = 0;
    const int32_t n = 1;
    StdoutCapture out;
    out.start();
    ludcmp_(&a, &n, &n, &perm, &ierr);
    EXPECT_EQ(out.stop(), " Singular matrix.\n");
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(perm, 0);
}

TEST(Ludcmp, FlagIsNeverCleared) {
    Matrix a = from_rows({{C(2), C(1)}, {C(4), C(3)}});
    int32_t perm[2];
    int32_t ierr = 1;
    const int32_t n = 2;
    ludcmp_(a.v.data(), &n, &n, perm, &ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(same_bits(a(2, 2), C(-0.5)));  // factorised all the same
}

// ---------------------------------------------------------------------------
// Calls outside the routine's domain touch nothing

TEST(Ludcmp, NonPositiveOrderDereferencesNothing) {
    for (int32_t n : {0, -1, std::numeric_limits<int32_t>::min()})
        ludcmp_(nullptr, &n, nullptr, nullptr, nullptr);
}

TEST(Ludcmp, RefusesShortLeadingDimensionWithoutTouchingTheArrays) {
    Complex a[4] = {C(1), C(2), C(3), C(4)};
    int32_t perm[2] = {-1, -1};
    int32_t ierr = 0;
    const int32_t n = 2, lda = 1;
    StdoutCapture out;
    out.start();
    ludcmp_(a, &n, &lda, perm, &ierr);
    EXPECT_EQ(out.stop(), "");
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(same_bits(a[0], C(1)));
    EXPECT_TRUE(same_bits(a[3], C(4)));
    EXPECT_EQ(perm[0], -1);
    EXPECT_EQ(perm[1], -1);
}

TEST(Ludcmp, OrderLimitIsTheRowScaleStore) {
    // 4097 is refused before the matrix is looked at (a one-element array
    // suffices); 4096 is accepted, which the zero first row makes cheap to
    // see: the scan of row 1 finds it and reports it.
    {
        Complex a = C(1);
        int32_t perm = -3, ierr = 0;
        const int32_t n = 4097;
        StdoutCapture out;
        out.start();
        ludcmp_(&a, &n, &n, &perm, &ierr);
        EXPECT_EQ(out.stop(), "");
        EXPECT_EQ(ierr, 1);
        EXPECT_EQ(perm, -3);
        EXPECT_TRUE(same_bits(a, C(1)));
    }
    {
        const int32_t n = 4096;
        // calloc: untouched pages stay unmapped, only row 1 is read.
        Complex *a =
            static_cast<Complex *>(std::calloc(static_cast<size_t>(n) * n, sizeof(Complex)));
        ASSERT_NE(a, nullptr);
        int32_t ierr = 0;
        StdoutCapture out;
        out.start();
        ludcmp_(a, &n, &n, nullptr, &ierr);
        EXPECT_EQ(out.stop(), " Singular matrix.\n");
        EXPECT_EQ(ierr, 1);
        std::free(a);
    }
}

TEST(Ludcmp, NanColumnKeepsTheDiagonalRowAsPivot) {
    // Column 1 all NaN: no row wins, row 1 is taken; every later column still
    // records a pivot row within 1..n.
    Matrix a = from_rows({{C(kNaN), C(1), C(2)}, {C(kNaN), C(3), C(1)}, {C(kNaN), C(1), C(5)}});
    int32_t perm[3] = {0, 0, 0};
    int32_t ierr = 0;
    const int32_t n = 3;
    ludcmp_(a.v.data(), &n, &n, perm, &ierr);
    EXPECT_EQ(perm[0], 1);
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(perm[k], 1);
        EXPECT_LE(perm[k], 3);
    }
    EXPECT_EQ(ierr, 0);
}

TEST(Ludcmp, RandomNanEntriesKeepPermWithinRange) {
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<int> pick(0, 63);
    for (int trial = 0; trial < 50; ++trial) {
        Matrix a = random_matrix(8, rng);
        for (int k = 0; k < 6; ++k) a.v[pick(rng)] = C(kNaN, 0.5);
        int32_t perm[8];
        int32_t ierr = 0;
        const int32_t n = 8;
        ludcmp_(a.v.data(), &n, &n, perm, &ierr);
        for (int k = 0; k < 8; ++k) {
            EXPECT_GE(perm[k], k + 1);  // exchanges only with later rows
            EXPECT_LE(perm[k], 8);
        }
    }
}

// ---------------------------------------------------------------------------
// Substitution

TEST(Lubksb, LeadingValuesBelowOneEMinus12TakeNoPartInTheElimination) {
    // Factored form with l21 = 0.5 and U the identity.
    const Matrix lu = from_rows({{C(1), C(0)}, {C(0.5), C(1)}});
    const int32_t perm[2] = {1, 2};
    const int32_t n = 2;
    struct Row {
        Complex b1, b2, x1, x2;
    };
    const Row rows[] = {
        {C(1e-13), C(1), C(1e-13), C(1)},
        {C(1e-11), C(1), C(1e-11), C(1.0 - 0.5 * 1e-11)},
        // 1e-12 itself starts the elimination (greater or equal).
        {C(1e-12), C(1), C(1e-12), C(1.0 - 0.5 * 1e-12)},
        // Modulus counts, not the real part alone.
        {C(0, 1e-11), C(1), C(0, 1e-11), C(1, -0.5 * 1e-11)},
    };
    for (const Row &r : rows) {
        Complex b[2] = {r.b1, r.b2};
        lubksb_(lu.v.data(), &n, &n, perm, b);
        EXPECT_TRUE(same_bits(b[0], r.x1)) << r.b1.re << " " << r.b1.im;
        EXPECT_TRUE(same_bits(b[1], r.x2)) << r.b1.re << " " << r.b1.im;
    }
}

TEST(Lubksb, LaterSumsStartAtTheFirstRowThatCounted) {
    // L with l21 = 0.5, l31 = 0.25, l32 = 0.5, U the identity. b1 = 1e-13 is
    // skipped, so row 3 subtracts only l32 * b2: x3 = 1 - 0.5 exactly.
    const Matrix lu =
        from_rows({{C(1), C(0), C(0)}, {C(0.5), C(1), C(0)}, {C(0.25), C(0.5), C(1)}});
    const int32_t perm[3] = {1, 2, 3};
    const int32_t n = 3;
    Complex b[3] = {C(1e-13), C(1), C(1)};
    lubksb_(lu.v.data(), &n, &n, perm, b);
    EXPECT_TRUE(same_bits(b[0], C(1e-13)));
    EXPECT_TRUE(same_bits(b[1], C(1)));
    EXPECT_EQ(b[2].re, 0.5);
}

TEST(Lubksb, UndoesTheRowExchangesOfTheFactorisation) {
    // A = [[2, 1], [4, 3]]: factors [[4, 3], [0.5, -0.5]], perm (2, 2).
    // A x = (3, 7) has x = (1, 1): forward y = (7, 3 - 0.5*7 = -0.5), back
    // x2 = (-0.5 + 0i) / (-0.5 + 0i) = 1 - 0i (Smith's quotient gives the
    // imaginary part 0 / -0.5), x1 = (7 - 3) / 4 = 1, all exact.
    Matrix a = from_rows({{C(2), C(1)}, {C(4), C(3)}});
    int32_t perm[2];
    int32_t ierr = 0;
    const int32_t n = 2;
    ludcmp_(a.v.data(), &n, &n, perm, &ierr);
    Complex b[2] = {C(3), C(7)};
    lubksb_(a.v.data(), &n, &n, perm, b);
    EXPECT_TRUE(same_bits(b[0], C(1)));
    EXPECT_TRUE(same_bits(b[1], C(1, -0.0)));
}

TEST(Lubksb, RefusedCallsLeaveTheRightHandSide) {
    const Matrix lu = from_rows({{C(1), C(0)}, {C(0.5), C(1)}});
    const int32_t n = 2;
    struct Row {
        const char *what;
        int32_t lda;
        int32_t perm[2];
    };
    const Row rows[] = {{"lda below n", 1, {1, 2}},
                        {"perm entry zero", 2, {0, 2}},
                        {"perm entry above n", 2, {1, 3}},
                        {"perm entry negative", 2, {-4, 2}}};
    for (const Row &r : rows) {
        Complex b[2] = {C(5, 6), C(7, 8)};
        lubksb_(lu.v.data(), &n, &r.lda, r.perm, b);
        EXPECT_TRUE(same_bits(b[0], C(5, 6))) << r.what;
        EXPECT_TRUE(same_bits(b[1], C(7, 8))) << r.what;
    }
    for (int32_t m : {0, -3}) lubksb_(nullptr, &m, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Scaled residuals on random matrices

class RandomInverse : public ::testing::TestWithParam<int32_t> {};

TEST_P(RandomInverse, ScaledResidualsBelowThirty) {
    const int32_t n = GetParam();
    std::mt19937_64 rng(1000 + n);
    const Matrix a = random_matrix(n, rng);
    std::vector<int32_t> perm;
    int32_t ierr = 0;
    const Matrix x = invert(a, perm, ierr);
    EXPECT_EQ(ierr, 0);

    // |I - X A| / (n |A| |X| eps)
    Matrix r = product(x, a);
    for (int i = 1; i <= n; ++i) r(i, i) = calvera::plain::sub(r(i, i), C(1.0));
    const double inverse_residual = norm1(r) / (n * norm1(a) * norm1(x) * kEps);
    EXPECT_LT(inverse_residual, 30.0) << "n = " << n;

    // One solve: |b - A y| / (n |A| |y| eps), with the factors reused.
    Matrix lu = a;
    std::vector<int32_t> p(n);
    ludcmp_(lu.v.data(), &n, &n, p.data(), &ierr);
    std::vector<Complex> b(n), y(n);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (Complex &z : b) z = C(u(rng), u(rng));
    y = b;
    lubksb_(lu.v.data(), &n, &n, p.data(), y.data());
    double rnorm = 0.0, ynorm = 0.0;
    for (int i = 1; i <= n; ++i) {
        Complex s = b[i - 1];
        for (int j = 1; j <= n; ++j)
            s = calvera::plain::sub(s, calvera::plain::mul(a(i, j), y[j - 1]));
        rnorm += calvera::plain::modulus(s);
        ynorm += calvera::plain::modulus(y[i - 1]);
    }
    EXPECT_LT(rnorm / (n * norm1(a) * ynorm * kEps), 30.0) << "n = " << n;
}

INSTANTIATE_TEST_SUITE_P(Kernels, RandomInverse,
                         ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8, 10, 50, 512));

TEST(Invmat, RandomFourByFourTimesItsInverseIsTheIdentity) {
    std::mt19937_64 rng(42);
    for (int trial = 0; trial < 20; ++trial) {
        const Matrix m = random_matrix(4, rng);
        Mat4 a = to_mat4(m);
        Mat4 work = nan_mat4(), ainv = nan_mat4();
        int32_t ierr = 0;
        invmat_(&a, &work, &ainv, &ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_TRUE(same_bits(work, identity4()));
        Matrix inv(4);
        for (int k = 0; k < 16; ++k) inv.v[k] = ainv.m[k];
        const Matrix p = product(inv, m);
        // About 1e-14 for entries of modulus about 1; the margin covers the
        // condition number of an unlucky draw.
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) {
                const Complex e = calvera::plain::sub(p(i, j), C(i == j ? 1.0 : 0.0));
                EXPECT_LT(calvera::plain::modulus(e), 5e-14) << trial << " " << i << "," << j;
            }
    }
}

TEST(Invmat, InverseColumnsAreTheSolvesOfTheIdentityColumns) {
    std::mt19937_64 rng(3);
    const Matrix m = random_matrix(4, rng);
    Mat4 a = to_mat4(m);
    Mat4 work, ainv;
    int32_t ierr = 0;
    invmat_(&a, &work, &ainv, &ierr);

    Mat4 lu = to_mat4(m);
    int32_t perm[4];
    int32_t ierr2 = 0;
    const int32_t n = 4;
    ludcmp_(lu.m, &n, &n, perm, &ierr2);
    EXPECT_TRUE(same_bits(a, lu));  // a holds the factors
    for (int c = 0; c < 4; ++c) {
        Complex col[4] = {C(0), C(0), C(0), C(0)};
        col[c] = C(1);
        lubksb_(lu.m, &n, &n, perm, col);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(same_bits(ainv.m[4 * c + i], col[i]));
    }
}

TEST(Invmat, FlagSetOnEntryLeavesFactorsInAAndTheIdentityInAinv) {
    std::mt19937_64 rng(8);
    const Matrix m = random_matrix(4, rng);
    Mat4 a = to_mat4(m);
    Mat4 work = nan_mat4(), ainv = nan_mat4();
    int32_t ierr = 1;
    invmat_(&a, &work, &ainv, &ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(same_bits(ainv, identity4()));
    EXPECT_TRUE(same_bits(work, identity4()));

    Mat4 lu = to_mat4(m);
    int32_t perm[4];
    int32_t ierr2 = 0;
    const int32_t n = 4;
    ludcmp_(lu.m, &n, &n, perm, &ierr2);
    EXPECT_TRUE(same_bits(a, lu));
}

TEST(Invmat, CoreWithItsOwnStoreMatchesTheExportedRoutine) {
    // The four-by-four solver passes its own row-scale store.
    std::mt19937_64 rng(21);
    const Mat4 m = to_mat4(random_matrix(4, rng));
    Mat4 a1 = m, a2 = m, w1, w2, inv1, inv2;
    int32_t e1 = 0, e2 = 0;
    invmat_(&a1, &w1, &inv1, &e1);
    auto store = std::make_unique<calvera::kernels::LuScaleStore>();
    calvera::kernels::invmat(a2, w2, inv2, e2, *store);
    EXPECT_TRUE(same_bits(a1, a2));
    EXPECT_TRUE(same_bits(inv1, inv2));
    EXPECT_EQ(e1, e2);
}

}  // namespace
