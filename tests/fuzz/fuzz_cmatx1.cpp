// Fuzz target: the complex matrix products cmatx1_ (inner dimension four,
// copied back over the left factor) and cmatxl_ (general, through BLAS).
//
// Byte 0 chooses the routine, then the order n (hostile counts included)
// and the n x n elements of a and b; all three arrays hold exactly n x n
// elements, c pre-filled with the sentinel. Properties:
//  - cmatx1_ with n < 4 (the four columns it reads would lie outside an
//    n x n array) and cmatxl_ with n < 1 touch nothing;
//  - cmatx1_ with n >= 4: columns 1..4 of c are the plain sums
//    a(i,1) b(1,j) + ... + a(i,4) b(4,j) taken left to right, bit for bit;
//    columns 5..n of c are untouched; afterwards a equals c bit for bit;
//    b is unchanged;
//  - cmatxl_ with n >= 1: a and b unchanged, every element of c written
//    (the old contents are never used) and, for moderate finite input,
//    equal to the product within the usual rounding bound.
#include <cmath>
#include <cstdint>

#include "fuzz_support.h"

using namespace calvera_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const bool general = in.byte() & 1;
    const int32_t n = in.count(-1, 7, 16);
    const int64_t count = n > 0 ? static_cast<int64_t>(n) * n : 0;
    Exact<Complex> a(count), b(count), c(count);
    for (size_t k = 0; k < a.size(); ++k) a[k] = in.complex();
    for (size_t k = 0; k < b.size(); ++k) b[k] = in.complex();
    fill_sentinel(c.data(), c.size());
    const Snapshot<Complex> a0(a.data(), a.size()), b0(b.data(), b.size());
    const std::vector<Complex> left(a.data(), a.data() + a.size());
    const size_t ld = n > 0 ? static_cast<size_t>(n) : 0;

    if (!general) {
        cmatx1_(a.data(), b.data(), c.data(), &n);
        FUZZ_REQUIRE(b0.unchanged());
        if (n < 4) {
            FUZZ_REQUIRE(a0.unchanged() && all_sentinel(c.data(), c.size()));
            return 0;
        }
        for (size_t i = 0; i < ld; ++i)
            for (size_t j = 0; j < 4; ++j) {
                Complex sum = plain_mul(left[i], b[j * ld]);
                for (size_t k = 1; k < 4; ++k)
                    sum = plain_add(sum, plain_mul(left[k * ld + i], b[j * ld + k]));
                FUZZ_REQUIRE(same_bits(c[j * ld + i], sum));
            }
        FUZZ_REQUIRE(all_sentinel(c.data() + 4 * ld, c.size() - 4 * ld));
        FUZZ_REQUIRE(identical(a.data(), c.data(), a.bytes()));
        return 0;
    }

    cmatxl_(a.data(), b.data(), c.data(), &n);
    FUZZ_REQUIRE(a0.unchanged() && b0.unchanged());
    if (n < 1) {
        FUZZ_REQUIRE(all_sentinel(c.data(), c.size()));
        return 0;
    }
    FUZZ_REQUIRE(none_sentinel(c.data(), c.size()));
    for (size_t k = 0; k < a.size(); ++k)
        if (!bounded(a[k], 1e100) || !bounded(b[k], 1e100)) return 0;
    for (size_t i = 0; i < ld; ++i)
        for (size_t j = 0; j < ld; ++j) {
            double re = 0.0, im = 0.0, bound = 0.0;
            for (size_t k = 0; k < ld; ++k) {
                const Complex p = plain_mul(a[k * ld + i], b[j * ld + k]);
                re += p.re;
                im += p.im;
                bound += std::hypot(a[k * ld + i].re, a[k * ld + i].im) *
                         std::hypot(b[j * ld + k].re, b[j * ld + k].im);
            }
            const double tol = 8.0 * (ld + 2) * 2.220446049250313e-16 * bound + 1e-290;
            FUZZ_REQUIRE(std::fabs(c[j * ld + i].re - re) <= tol);
            FUZZ_REQUIRE(std::fabs(c[j * ld + i].im - im) <= tol);
        }
    return 0;
}
