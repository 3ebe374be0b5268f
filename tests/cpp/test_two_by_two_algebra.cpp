// The two-by-two solver's complex arithmetic (Smith's quotient, infinity
// recovery only when both parts of the plain result are NaN) and its 2x2
// matrix product and inverse. Results the arithmetic fixes are compared bit
// for bit, signed zeros included.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "calvera.h"
#include "common/complex_recovering.h"
#include "test_support.h"

namespace {

using calvera_test::C;
using calvera_test::same_bits;

const double kInf = std::numeric_limits<double>::infinity();
// A quiet NaN with a clear sign bit, so that sign-copying recovery steps
// are predictable.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string show(Complex z) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.17g, %.17g)", z.re, z.im);
    return buf;
}

std::string test_name(const char *what) {
    std::string s;
    for (const char *p = what; *p; ++p)
        s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s;
}

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case> &info) {
    return test_name(info.param.what);
}

std::string show(const Mat2 &m) {
    return show(m.m[0]) + " " + show(m.m[1]) + " / " + show(m.m[2]) + " " + show(m.m[3]);
}

void expect_same_bits(const Mat2 &actual, const Mat2 &expected) {
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(same_bits(actual.m[k], expected.m[k]))
            << "element " << k << ": got " << show(actual) << ", expected " << show(expected);
}

Mat2 nan_filled() { return Mat2{{C(kNaN, kNaN), C(kNaN, kNaN), C(kNaN, kNaN), C(kNaN, kNaN)}}; }

// ---------------------------------------------------------------------------
// Scalar arithmetic

struct ScalarCase {
    const char *what;
    Complex x, y, expected;
};

class RecoveringProduct : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(RecoveringProduct, MatchesExpectedBits) {
    const ScalarCase &c = GetParam();
    const Complex z = calvera::recovering::mul(c.x, c.y);
    EXPECT_TRUE(same_bits(z, c.expected)) << c.what << ": got " << show(z);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecoveringProduct,
    ::testing::Values(
        ScalarCase{"plain product", C(1, 2), C(3, -4), C(11, 2)},
        ScalarCase{"i * i", C(0, 1), C(0, 1), C(-1, 0)},
        // (inf + i inf) * i is NaN + i NaN computed plainly; recovered to -inf + i inf.
        ScalarCase{"infinite left operand", C(kInf, kInf), C(0, 1), C(-kInf, kInf)},
        ScalarCase{"infinite right operand", C(0, 1), C(kInf, kInf), C(-kInf, kInf)},
        // inf * (NaN part) keeps the finite direction: (inf + i NaN) * 1.
        ScalarCase{"infinite operand with NaN part", C(kInf, kNaN), C(1, 0), C(kInf, kNaN)},
        // Both partial products of a part overflow with the same sign: only
        // the real part is NaN, so the plain result is kept as it is.
        ScalarCase{"overflow, one NaN part kept", C(1e300, 1e300), C(1e300, 1e300), C(kNaN, kInf)},
        // NaN in one part of an operand and overflow in the others: both
        // parts NaN, the overflow rule gives infinities.
        ScalarCase{"overflow with a NaN part", C(kNaN, 1e300), C(1e300, 1e300), C(-kInf, kInf)},
        ScalarCase{"NaN operand stays NaN", C(kNaN, kNaN), C(1, 0), C(kNaN, kNaN)},
        ScalarCase{"zero times infinity is not recovered", C(0, 0), C(kInf, 0), C(kNaN, kNaN)}),
    case_name<ScalarCase>);

class RecoveringQuotient : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(RecoveringQuotient, MatchesExpectedBits) {
    const ScalarCase &c = GetParam();
    const Complex z = calvera::recovering::div(c.x, c.y);
    EXPECT_TRUE(same_bits(z, c.expected)) << c.what << ": got " << show(z);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecoveringQuotient,
    ::testing::Values(
        ScalarCase{"exact quotient, |Im d| > |Re d|", C(11, 2), C(3, -4), C(1, 2)},
        ScalarCase{"exact quotient, |Im d| > |Re d|, positive", C(-1, 3), C(1, 2), C(1, 1)},
        ScalarCase{"exact quotient, |Re d| > |Im d|", C(7, 1), C(2, 1), C(3, -1)},
        // |Re d| == |Im d| takes the r = Im d / Re d branch, which gives +0
        // here; the other branch would give -0 in the real part.
        ScalarCase{"equal magnitudes", C(0, 0), C(1, -1), C(0, 0)},
        ScalarCase{"nonzero over zero", C(1, 2), C(0, 0), C(kInf, kInf)},
        ScalarCase{"nonzero over zero, sign from Re d", C(1, -2), C(-0.0, 0), C(-kInf, kInf)},
        // inf * 0 in the zero part gives NaN there: an infinity all the same.
        ScalarCase{"real over zero", C(1, 0), C(0, 0), C(kInf, kNaN)},
        ScalarCase{"zero over zero stays NaN", C(0, 0), C(0, 0), C(kNaN, kNaN)},
        ScalarCase{"NaN over zero stays NaN", C(kNaN, kNaN), C(0, 0), C(kNaN, kNaN)},
        // (inf + i inf) / i: Smith's form gives inf*0 = NaN in both parts.
        ScalarCase{"infinite over finite", C(kInf, kInf), C(0, 1), C(kInf, -kInf)},
        // Equal infinite parts make r = inf/inf = NaN.
        ScalarCase{"finite over infinite", C(1, 1), C(kInf, kInf), C(0, 0)},
        ScalarCase{"finite over infinite, signed zeros", C(2, -3), C(-kInf, kInf), C(-0.0, 0.0)},
        // One NaN part only: not recovered, (inf + i inf)/(1 + i) plainly.
        ScalarCase{"single NaN part kept", C(kInf, kInf), C(1, 1), C(kInf, kNaN)}),
    case_name<ScalarCase>);

// Smith's scaling keeps quotients with huge parts finite where the textbook
// formula (c^2 + d^2 in the denominator) would overflow.
TEST(RecoveringQuotientScaling, HugeDenominatorStaysFinite) {
    const Complex z = calvera::recovering::div(C(1e300, 1e300), C(1e300, 1e300));
    EXPECT_TRUE(same_bits(z, C(1, 0))) << show(z);
    const Complex w = calvera::recovering::div(C(1e-300, 0), C(3e-300, 4e-300));
    EXPECT_NEAR(w.re, 0.12, 1e-15);
    EXPECT_NEAR(w.im, -0.16, 1e-15);
}

// ---------------------------------------------------------------------------
// Matrix product

struct ProductCase {
    const char *what;
    Mat2 a, b, expected;
};

class MatrixProduct : public ::testing::TestWithParam<ProductCase> {};

TEST_P(MatrixProduct, MatchesExpectedBits) {
    const ProductCase &c = GetParam();
    Mat2 x = nan_filled();
    _lien_2x2_cmm(&c.a, &c.b, &x);
    SCOPED_TRACE(c.what);
    expect_same_bits(x, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixProduct,
    ::testing::Values(
        // Right multiplication by the exchange matrix swaps the columns.
        ProductCase{"column exchange", Mat2{{C(1), C(2), C(3), C(4)}},
                    Mat2{{C(0), C(1), C(1), C(0)}}, Mat2{{C(2), C(1), C(4), C(3)}}},
        // Left multiplication swaps the rows.
        ProductCase{"row exchange", Mat2{{C(0), C(1), C(1), C(0)}}, Mat2{{C(1), C(2), C(3), C(4)}},
                    Mat2{{C(3), C(4), C(1), C(2)}}},
        ProductCase{"complex entries", Mat2{{C(1, 1), C(2), C(0), C(0, -1)}},
                    Mat2{{C(1), C(0, 1), C(3), C(1, -1)}},
                    Mat2{{C(7, 1), C(1, -1), C(0, -3), C(-1, -1)}}},
        // An infinite element survives a product with a finite matrix:
        // (inf + i inf) * i recovers to -inf + i inf instead of NaN, while
        // (inf + i inf) * 0 has no direction and stays NaN.
        ProductCase{"infinite element recovered", Mat2{{C(kInf, kInf), C(0), C(0), C(1)}},
                    Mat2{{C(0, 1), C(0), C(0), C(1)}},
                    Mat2{{C(-kInf, kInf), C(kNaN, kNaN), C(0), C(1)}}}),
    case_name<ProductCase>);

TEST(MatrixProductIdentity, ReproducesFiniteMatrixOnEitherSide) {
    const Mat2 a{{C(0.3, -1.7), C(-2.5e-8, 4.0), C(1e200, -3.0), C(-0.0, 0.125)}};
    const Mat2 id{{C(1), C(0), C(0), C(1)}};
    Mat2 left = nan_filled(), right = nan_filled();
    _lien_2x2_cmm(&id, &a, &left);
    _lien_2x2_cmm(&a, &id, &right);
    for (int k = 0; k < 4; ++k) {
        // Values equal; a zero part may come out with the other sign.
        EXPECT_EQ(left.m[k].re, a.m[k].re) << k;
        EXPECT_EQ(left.m[k].im, a.m[k].im) << k;
        EXPECT_EQ(right.m[k].re, a.m[k].re) << k;
        EXPECT_EQ(right.m[k].im, a.m[k].im) << k;
    }
}

// The output may be one of the inputs: every element is formed first.
TEST(MatrixProductOverlap, OutputMayAliasEitherInput) {
    const Mat2 a{{C(1, 2), C(-3, 0.5), C(0.25, -1), C(4, 4)}};
    const Mat2 b{{C(-1, 1), C(2, 0), C(0, -3), C(0.5, 0.5)}};
    Mat2 expected;
    _lien_2x2_cmm(&a, &b, &expected);

    Mat2 x = a;
    _lien_2x2_cmm(&x, &b, &x);
    expect_same_bits(x, expected);

    Mat2 y = b;
    _lien_2x2_cmm(&a, &y, &y);
    expect_same_bits(y, expected);

    Mat2 sq_expected, z = a;
    _lien_2x2_cmm(&a, &a, &sq_expected);
    _lien_2x2_cmm(&z, &z, &z);
    expect_same_bits(z, sq_expected);
}

// ---------------------------------------------------------------------------
// Matrix inverse

struct InverseCase {
    const char *what;
    Mat2 a, expected;
};

class MatrixInverse : public ::testing::TestWithParam<InverseCase> {};

TEST_P(MatrixInverse, MatchesExpectedBits) {
    const InverseCase &c = GetParam();
    Mat2 x = nan_filled();
    _lien_2x2_cinv(&c.a, &x);
    SCOPED_TRACE(c.what);
    expect_same_bits(x, c.expected);
}

const Mat2 kZeroMatrix{{C(0), C(0), C(0), C(0)}};

INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixInverse,
    ::testing::Values(
        // Negating the zero off-diagonal elements gives -0, which the real
        // part of the quotient keeps.
        InverseCase{"identity", Mat2{{C(1), C(0), C(0), C(1)}},
                    Mat2{{C(1), C(-0.0, 0.0), C(-0.0, 0.0), C(1)}}},
        InverseCase{"i times identity", Mat2{{C(0, 1), C(0), C(0), C(0, 1)}},
                    Mat2{{C(-0.0, -1), C(-0.0, 0.0), C(-0.0, 0.0), C(-0.0, -1)}}},
        InverseCase{"unit determinant", Mat2{{C(2), C(1), C(1), C(1)}},
                    Mat2{{C(1), C(-1), C(-1), C(2)}}},
        // Singular: exactly the zero matrix, +0 in all eight doubles.
        InverseCase{"determinant zero", Mat2{{C(1), C(2), C(2), C(4)}}, kZeroMatrix},
        InverseCase{"zero matrix", kZeroMatrix, kZeroMatrix},
        // (1+i)^2 - 2i cancels exactly.
        InverseCase{"complex singular", Mat2{{C(1, 1), C(2), C(0, 1), C(1, 1)}}, kZeroMatrix},
        // det = (-1)(0) - 0 = -0 + 0i: still compares equal to zero.
        InverseCase{"determinant (-0, +0)", Mat2{{C(-1), C(0), C(0), C(0)}}, kZeroMatrix},
        // A NaN determinant is not zero: the four quotients, all NaN.
        InverseCase{"NaN determinant", Mat2{{C(kNaN), C(0), C(0), C(1)}},
                    Mat2{{C(kNaN, kNaN), C(kNaN, kNaN), C(kNaN, kNaN), C(kNaN, kNaN)}}}),
    case_name<InverseCase>);

TEST(MatrixInverseInfinity, FiniteOverInfiniteDeterminantRecoversToZero) {
    // det = inf + i NaN. A finite element over it recovers to zero (Smith's
    // ratio NaN/inf alone would give NaN); the infinite element over it has
    // no defined quotient and stays NaN. (The signs of the off-diagonal
    // zeros depend on the sign of the NaN the hardware makes, so they are
    // not pinned here.)
    const Mat2 a{{C(kInf), C(0), C(0), C(1)}};
    Mat2 x = nan_filled();
    _lien_2x2_cinv(&a, &x);
    EXPECT_TRUE(same_bits(x.m[0], C(0, 0))) << show(x);
    EXPECT_EQ(x.m[1].re, 0.0);
    EXPECT_EQ(x.m[1].im, 0.0);
    EXPECT_EQ(x.m[2].re, 0.0);
    EXPECT_EQ(x.m[2].im, 0.0);
    EXPECT_TRUE(std::isnan(x.m[3].re) && std::isnan(x.m[3].im)) << show(x);
}

TEST(MatrixInverseDeterminant, NegativeZeroCaseReallyHasNegativeZero) {
    // Guards the table row above: the determinant really is (-0, +0).
    using namespace calvera::recovering;
    const Complex det = sub(mul(C(-1), C(0)), mul(C(0), C(0)));
    EXPECT_TRUE(same_bits(det, C(-0.0, 0.0))) << show(det);
}

TEST(MatrixInverseAccuracy, InverseTimesMatrixIsIdentity) {
    const Mat2 cases[] = {
        Mat2{{C(1, 1), C(0, 1), C(0, 1), C(2)}},
        Mat2{{C(1e-150, 3e-150), C(2e-150, 0), C(-1e-150, 1e-150), C(5e-151, -2e-150)}},
        Mat2{{C(3e140, -1e140), C(1e140, 2e140), C(-2e140, 0), C(1e140, 1e140)}},
    };
    for (const Mat2 &a : cases) {
        Mat2 inv, prod;
        _lien_2x2_cinv(&a, &inv);
        _lien_2x2_cmm(&inv, &a, &prod);
        const Complex id[4] = {C(1), C(0), C(0), C(1)};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(prod.m[k].re, id[k].re, 1e-14) << show(a) << " element " << k;
            EXPECT_NEAR(prod.m[k].im, id[k].im, 1e-14) << show(a) << " element " << k;
        }
    }
}

TEST(MatrixInverseOverlap, InPlaceInverseMatchesSeparateOutput) {
    const Mat2 a{{C(1, 2), C(-3, 0.5), C(0.25, -1), C(4, 4)}};
    Mat2 expected;
    _lien_2x2_cinv(&a, &expected);
    Mat2 x = a;
    _lien_2x2_cinv(&x, &x);
    expect_same_bits(x, expected);

    Mat2 singular{{C(1), C(2), C(2), C(4)}};
    _lien_2x2_cinv(&singular, &singular);
    expect_same_bits(singular, kZeroMatrix);
}

}  // namespace
