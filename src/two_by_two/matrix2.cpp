// 2x2 complex matrix product and inverse of the two-by-two solver, in the
// recovering complex arithmetic (an infinite element or an overflowing
// product stays infinite instead of turning the whole result into NaN). The
// arithmetic itself is in matrix2_inline.h, shared with the stack recursion.
#include "two_by_two/matrix2_inline.h"
#include "two_by_two/two_by_two.h"

namespace calvera {
namespace two_by_two {

void matrix_product(const Mat2 &a, const Mat2 &b, Mat2 &x) { product_inline(a, b, x); }

void matrix_inverse(const Mat2 &a, Mat2 &x) { inverse_inline(a, x); }

}  // namespace two_by_two
}  // namespace calvera

void _lien_2x2_cmm(const Mat2 *A, const Mat2 *B, Mat2 *X) {
    calvera::two_by_two::matrix_product(*A, *B, *X);
}

void _lien_2x2_cinv(const Mat2 *A, Mat2 *X) { calvera::two_by_two::matrix_inverse(*A, *X); }
