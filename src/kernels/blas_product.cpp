// General n x n complex matrix product c = a*b through the Fortran BLAS.
#include "kernels/blas_product.h"

#include <cassert>
#include <cstddef>

// Fortran ZGEMM: thirteen arguments by reference, then the hidden lengths of
// the two option strings (size_t in the gfortran calling convention).
extern "C" void zgemm_(const char *transa, const char *transb, const int *m, const int *n,
                       const int *k, const Complex *alpha, const Complex *a, const int *lda,
                       const Complex *b, const int *ldb, const Complex *beta, Complex *c,
                       const int *ldc, size_t transa_len, size_t transb_len);

namespace calvera {
namespace kernels {

void cmatxl(const Complex *a, const Complex *b, Complex *c, int32_t n) {
    // A reference BLAS answers n < 0 (and n = 0, whose leading dimension 0
    // is below its minimum of 1) through XERBLA, which stops the whole
    // process.
    assert(n >= 1);
    const int order = n;
    const Complex one{1.0, 0.0};
    // beta = 0: the BLAS does not read c, so its old contents (NaN or not)
    // cannot reach the product.
    const Complex zero{0.0, 0.0};
    zgemm_("n", "n", &order, &order, &order, &one, a, &order, b, &order, &zero, c, &order, 1, 1);
}

}  // namespace kernels
}  // namespace calvera
