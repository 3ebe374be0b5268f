// The 2x2 complex product and inverse of the two-by-two solver, in the
// recovering complex arithmetic (an infinite element or an overflowing
// product stays infinite instead of turning the whole result into NaN).
// Inline, so that the stack product has them next to the layer arithmetic;
// the exported _lien_2x2_cmm and _lien_2x2_cinv call these same functions,
// so every path through the solver forms a product or an inverse the one
// same way.
#ifndef CALVERA_TWO_BY_TWO_MATRIX2_H
#define CALVERA_TWO_BY_TWO_MATRIX2_H

#include "calvera.h"
#include "common/complex_recovering.h"

namespace calvera {
namespace two_by_two {

// x = a b, row by row: x_ij = a_i1 b_1j + a_i2 b_2j. All four elements are
// formed before any is stored, so x may alias a or b.
inline void matrix_product(const Mat2 &a, const Mat2 &b, Mat2 &x) {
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

// The zero matrix: what the inverse of an exactly singular matrix is here.
inline void set_zero(Mat2 &x) {
    for (Complex &e : x.m) e = Complex{0.0, 0.0};
}

inline void set_identity(Mat2 &x) {
    x.m[0] = Complex{1.0, 0.0};
    x.m[1] = Complex{0.0, 0.0};
    x.m[2] = Complex{0.0, 0.0};
    x.m[3] = Complex{1.0, 0.0};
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

// x = a^-1 (x may alias a). An exactly singular matrix (either zero sign
// counts) gives the zero matrix; a NaN determinant does not compare equal
// and goes on to the quotients, which then carry the NaN.
inline void matrix_inverse(const Mat2 &a, Mat2 &x) {
    using recovering::mul;
    using recovering::sub;
    const Complex det = sub(mul(a.m[0], a.m[3]), mul(a.m[1], a.m[2]));
    if (det.re == 0.0 && det.im == 0.0) {
        set_zero(x);
        return;
    }
    inverse_by_determinant(a, det, x);
}

}  // namespace two_by_two
}  // namespace calvera

#endif
