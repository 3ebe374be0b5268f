// General n x n complex matrix product through the Fortran BLAS.
#ifndef CALVERA_KERNELS_BLAS_PRODUCT_H
#define CALVERA_KERNELS_BLAS_PRODUCT_H

#include <cstdint>

#include "calvera.h"

namespace calvera {
namespace kernels {

// c = a * b for n x n column-major matrices (n >= 1), by zgemm_. c is not
// read, so its old contents (NaN or not) cannot reach the product.
void cmatxl(const Complex *a, const Complex *b, Complex *c, int32_t n);

}  // namespace kernels
}  // namespace calvera

#endif
