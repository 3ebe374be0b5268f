// The 2x2 product and inverse of the two-by-two solver as inline functions,
// so that the stack recursion can have them inlined next to the layer
// arithmetic. matrix2.cpp exports these same functions; every path through
// the solver therefore computes a product or an inverse the one same way.
#ifndef CALVERA_TWO_BY_TWO_MATRIX2_INLINE_H
#define CALVERA_TWO_BY_TWO_MATRIX2_INLINE_H

#include "calvera.h"
#include "common/complex_recovering.h"

namespace calvera {
namespace two_by_two {

// x = a b, row by row: x_ij = a_i1 b_1j + a_i2 b_2j. All four elements are
// formed before any is stored, so x may alias a or b.
inline void product_inline(const Mat2 &a, const Mat2 &b, Mat2 &x) {
    using recovering::add;
    using recovering::mul;
    const Complex x11 = add(mul(a.m[0], b.m[0]), mul(a.m[1], b.m[2]));
    const Complex x12 = add(mul(a.m[0], b.m[1]), mul(a.m[1], b.m[3]));
    const Complex x21 = add(mul(a.m[2], b.m[0]), mul(a.m[3], b.m[2]));
    const Complex x22 = add(mul(a.m[2], b.m[1]), mul(a.m[3], b.m[3]));
    x.m[0] = x11;
    x.m[1] = x12;
    x.m[2] = x21;
    x.m[3] = x22;
}

// The four quotients of the inverse by the one determinant.
inline void inverse_by_determinant(const Mat2 &a, Complex det, Mat2 &x) {
    using recovering::divide;
    using recovering::neg;
    const recovering::Divisor by_det = recovering::make_divisor(det);
    const Complex x11 = divide(a.m[3], by_det);
    const Complex x12 = divide(neg(a.m[1]), by_det);
    const Complex x21 = divide(neg(a.m[2]), by_det);
    const Complex x22 = divide(a.m[0], by_det);
    x.m[0] = x11;
    x.m[1] = x12;
    x.m[2] = x21;
    x.m[3] = x22;
}

// x = a^-1. An exactly singular matrix (either zero sign counts) gives the
// zero matrix; a NaN determinant does not compare equal and goes on to the
// quotients, which then carry the NaN.
inline void inverse_inline(const Mat2 &a, Mat2 &x) {
    using recovering::mul;
    using recovering::sub;
    const Complex det = sub(mul(a.m[0], a.m[3]), mul(a.m[1], a.m[2]));
    if (det.re == 0.0 && det.im == 0.0) {
        const Complex zero{0.0, 0.0};
        x.m[0] = zero;
        x.m[1] = zero;
        x.m[2] = zero;
        x.m[3] = zero;
        return;
    }
    inverse_by_determinant(a, det, x);
}

}  // namespace two_by_two
}  // namespace calvera

#endif
