// 2x2 complex matrix product and inverse of the two-by-two solver, in the
// recovering complex arithmetic (an infinite element or an overflowing
// product stays infinite instead of turning the whole result into NaN).
#include "common/complex_recovering.h"
#include "two_by_two/two_by_two.h"

namespace calvera {
namespace two_by_two {

using recovering::add;
using recovering::div;
using recovering::mul;
using recovering::neg;
using recovering::sub;

void matrix_product(const Mat2 &a, const Mat2 &b, Mat2 &x) {
    // Row by row: x_ij = a_i1 b_1j + a_i2 b_2j. All four elements are formed
    // before any is stored, so x may alias a or b.
    const Complex x11 = add(mul(a.m[0], b.m[0]), mul(a.m[1], b.m[2]));
    const Complex x12 = add(mul(a.m[0], b.m[1]), mul(a.m[1], b.m[3]));
    const Complex x21 = add(mul(a.m[2], b.m[0]), mul(a.m[3], b.m[2]));
    const Complex x22 = add(mul(a.m[2], b.m[1]), mul(a.m[3], b.m[3]));
    x.m[0] = x11;
    x.m[1] = x12;
    x.m[2] = x21;
    x.m[3] = x22;
}

void matrix_inverse(const Mat2 &a, Mat2 &x) {
    const Complex det = sub(mul(a.m[0], a.m[3]), mul(a.m[1], a.m[2]));
    // An exactly singular matrix (either zero sign counts) gives the zero
    // matrix; a NaN determinant does not compare equal and goes on to the
    // quotients, which then carry the NaN.
    if (det.re == 0.0 && det.im == 0.0) {
        const Complex zero{0.0, 0.0};
        x.m[0] = zero;
        x.m[1] = zero;
        x.m[2] = zero;
        x.m[3] = zero;
        return;
    }
    const Complex x11 = div(a.m[3], det);
    const Complex x12 = div(neg(a.m[1]), det);
    const Complex x21 = div(neg(a.m[2]), det);
    const Complex x22 = div(a.m[0], det);
    x.m[0] = x11;
    x.m[1] = x12;
    x.m[2] = x21;
    x.m[3] = x22;
}

}  // namespace two_by_two
}  // namespace calvera

void _lien_2x2_cmm(const Mat2 *A, const Mat2 *B, Mat2 *X) {
    calvera::two_by_two::matrix_product(*A, *B, *X);
}

void _lien_2x2_cinv(const Mat2 *A, Mat2 *X) { calvera::two_by_two::matrix_inverse(*A, *X); }
