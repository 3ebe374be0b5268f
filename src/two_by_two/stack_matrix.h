// Stack matrix of the two-by-two solver: the product of the layer matrices
// L = Q P Q^-1, layer 0 leftmost, so that the field entering through the
// last layer is carried by that layer first and by layer 0 last. The step
// that multiplies one layer matrix into the running product is inline, for
// the sweep's hot loop; stack_matrix (the core of _lien_2x2_stack) runs it
// over a whole stack.
#ifndef CALVERA_TWO_BY_TWO_STACK_MATRIX_H
#define CALVERA_TWO_BY_TWO_STACK_MATRIX_H

#include <cstdint>

#include "calvera.h"
#include "common/complex_recovering.h"
#include "two_by_two/matrix2.h"

namespace calvera {
namespace two_by_two {

// M <- Q (P (R M)) with R = Q^-1, in the grouping that fixes the bits.
inline void multiply_layer(Mat2 &M, const Mat2 &P, const Mat2 &Q, const Mat2 &R) {
    Mat2 T, U;
    matrix_product(R, M, T);
    matrix_product(P, T, U);
    matrix_product(Q, U, M);
}

// M <- Q P Q^-1 M: one layer matrix multiplied into the running product
// from the left.
inline void advance(Mat2 &M, const Mat2 &P, const Mat2 &Q) {
    Mat2 R;
    matrix_inverse(Q, R);
    multiply_layer(M, P, Q, R);
}

// The same step for the mode matrix of a general axis, Q = [[1, q12],
// [q21, 1]] with exact ones: then a11 a22 = 1 (1 - 0 + i(0 + 0), exactly
// 1 + 0i), and the quotients a22 / det and a11 / det are one and the same,
// so each is formed once. Gives the bits of advance(M, P, Q).
inline void advance_unit_diagonal(Mat2 &M, const Mat2 &P, const Mat2 &Q) {
    using namespace recovering;
    const Complex det = sub(Complex{1.0, 0.0}, mul(Q.m[1], Q.m[2]));
    Mat2 R;
    if (det.re == 0.0 && det.im == 0.0) {
        set_zero(R);
    } else {
        const Divisor by_det = make_divisor(det);
        const Complex diagonal = divide(Complex{1.0, 0.0}, by_det);
        R.m[0] = diagonal;
        R.m[1] = divide(neg(Q.m[1]), by_det);
        R.m[2] = divide(neg(Q.m[2]), by_det);
        R.m[3] = diagonal;
    }
    multiply_layer(M, P, Q, R);
}

// Stack matrix M = L0 * L1 * ... * L(n-1), Li = Qi Pi Qi^-1. With
// n_layers <= 0 M is the identity and no array is read.
void stack_matrix(Mat2 &M, int32_t n_layers, const double *theta, const double *phi,
                  const Complex *eps_o, const Complex *eps_e, const double *thickness, double xi,
                  double k0);

}  // namespace two_by_two
}  // namespace calvera

#endif
