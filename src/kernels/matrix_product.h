// Complex matrix products with an inner dimension of four: the general
// cmatx1 (n x 4 times 4 x n, copied back over the left factor) and the 4x4
// product of the four-by-four solver's hot path, inline. Both sum each
// element the one same way, so the 4x4 product has cmatx1's bits.
#ifndef CALVERA_KERNELS_MATRIX_PRODUCT_H
#define CALVERA_KERNELS_MATRIX_PRODUCT_H

#include <cstddef>
#include <cstdint>

#include "calvera.h"
#include "common/complex_plain.h"

namespace calvera {
namespace kernels {

// Element (i, j), counted from 0, of a (leading dimension lda) times b
// (leading dimension ldb) over an inner dimension of four: the four products
// summed left to right from the first (no zero start, which could change
// the sign of a zero part).
inline Complex inner_product4(const Complex *a, std::ptrdiff_t lda, const Complex *b,
                              std::ptrdiff_t ldb, std::ptrdiff_t i, std::ptrdiff_t j) {
    Complex sum = plain::mul(a[i], b[j * ldb]);
    for (std::ptrdiff_t k = 1; k < 4; ++k)
        sum = plain::add(sum, plain::mul(a[k * lda + i], b[j * ldb + k]));
    return sum;
}

// g = x * y for 4x4 matrices.
inline void multiply4(const Mat4 &x, const Mat4 &y, Mat4 &g) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) g.m[4 * j + i] = inner_product4(x.m, 4, y.m, 4, i, j);
}

// c = a * b over the first four columns of a and the first four rows of b
// (all n x n arrays, n >= 4), then the whole n x n block of c copied back
// over a.
void cmatx1(Complex *a, const Complex *b, Complex *c, int32_t n);

}  // namespace kernels
}  // namespace calvera

#endif
