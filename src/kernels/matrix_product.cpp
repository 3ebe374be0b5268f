// Complex matrix product with an inner dimension of four (the interface
// matrix of the four-by-four solver: inverse mode matrix times the next
// medium's mode matrix), written into c and then copied back over a.
#include <cstddef>

#include "common/complex_plain.h"
#include "kernels/kernels.h"

namespace calvera {
namespace kernels {

void cmatx1(Complex *a, const Complex *b, Complex *c, int32_t n) {
    if (n <= 0) return;
    // With fewer than four rows the four columns of a and the 4x4 block of b
    // (leading dimension n) lie outside n x n arrays: refused, nothing touched.
    if (n < 4) return;
    const std::ptrdiff_t ld = n;
    for (std::ptrdiff_t i = 0; i < ld; ++i) {
        for (std::ptrdiff_t j = 0; j < 4; ++j) {
            // Left to right from the first product (no zero start, which
            // could change the sign of a zero part).
            Complex sum = plain::mul(a[i], b[j * ld]);
            for (std::ptrdiff_t k = 1; k < 4; ++k)
                sum = plain::add(sum, plain::mul(a[k * ld + i], b[j * ld + k]));
            c[j * ld + i] = sum;
        }
    }
    // The copy-back covers the whole n x n block: for n > 4 columns 5..n of
    // a receive whatever the caller left in those columns of c.
    const std::ptrdiff_t count = ld * ld;
    for (std::ptrdiff_t k = 0; k < count; ++k) a[k] = c[k];
}

}  // namespace kernels
}  // namespace calvera
