// Complex matrix product with an inner dimension of four (the interface
// matrix of the four-by-four solver: inverse mode matrix times the next
// medium's mode matrix), written into c and then copied back over a.
#include "kernels/matrix_product.h"

#include <cassert>
#include <cstddef>

namespace calvera {
namespace kernels {

void cmatx1(Complex *a, const Complex *b, Complex *c, int32_t n) {
    assert(n >= 4);
    const std::ptrdiff_t ld = n;
    for (std::ptrdiff_t i = 0; i < ld; ++i)
        for (std::ptrdiff_t j = 0; j < 4; ++j) c[j * ld + i] = inner_product4(a, ld, b, ld, i, j);
    // The copy-back covers the whole n x n block: for n > 4 columns 5..n of
    // a receive whatever the caller left in those columns of c.
    const std::ptrdiff_t count = ld * ld;
    for (std::ptrdiff_t k = 0; k < count; ++k) a[k] = c[k];
}

}  // namespace kernels
}  // namespace calvera
