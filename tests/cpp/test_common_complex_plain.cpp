// The plain complex arithmetic shared by the four-by-four solver and the
// kernels gives, to the bit, what its scalar forms give: the sums,
// differences, products and Smith quotients are written for packed
// registers where the target has them, and every lane must do the scalar
// operation on the same operands in the same order. Signed zeros,
// infinities and NaNs of either sign are where a rewritten form (x + (-y)
// for x - y, say) shows: the values agree, the sign of a NaN does not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "common/complex_plain.h"

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(Complex a, Complex b) { return same_bits(a.re, b.re) && same_bits(a.im, b.im); }

// The scalar forms, written out; volatile keeps the compiler from
// rewriting them.
Complex scalar_mul(Complex a, Complex b) {
    volatile double p1 = a.re * b.re, p2 = a.im * b.im, p3 = a.re * b.im, p4 = a.im * b.re;
    return Complex{p1 - p2, p3 + p4};
}

Complex scalar_div(Complex p, Complex d) {
    volatile double r, s, a, b;
    if (std::fabs(d.im) > std::fabs(d.re)) {
        r = d.re / d.im;
        s = d.im + d.re * r;
        a = p.re * r + p.im;
        b = p.im * r - p.re;
    } else {
        r = d.im / d.re;
        s = d.re + d.im * r;
        a = p.re + p.im * r;
        b = p.im - p.re * r;
    }
    return Complex{a / s, b / s};
}

std::vector<double> parts() {
    const double inf = std::numeric_limits<double>::infinity();
    return {0.0, -0.0, 1.5, -2.25, 3e-310, -7e300, inf, -inf};
}

TEST(PlainComplex, PackedFormsGiveTheScalarFormsBits) {
    const std::vector<double> v = parts();
    for (double ar : v)
        for (double ai : v)
            for (double br : v)
                for (double bi : v) {
                    const Complex a{ar, ai}, b{br, bi};
                    SCOPED_TRACE(testing::Message() << "(" << ar << ", " << ai << ") and (" << br
                                                    << ", " << bi << ")");
                    EXPECT_TRUE(same_bits(calvera::plain::mul(a, b), scalar_mul(a, b)));
                    volatile double s1 = ar + br, s2 = ai + bi, d1 = ar - br, d2 = ai - bi;
                    EXPECT_TRUE(same_bits(calvera::plain::add(a, b), Complex{s1, s2}));
                    EXPECT_TRUE(same_bits(calvera::plain::sub(a, b), Complex{d1, d2}));
                    volatile double c1 = ar * br, c2 = ai * br;
                    EXPECT_TRUE(same_bits(calvera::plain::scale(a, br), Complex{c1, c2}));
                    EXPECT_TRUE(same_bits(calvera::plain::div(a, b), scalar_div(a, b)));
                }
}

}  // namespace
