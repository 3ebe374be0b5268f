// Inline cores of the complex LU decomposition, the substitution and the 4x4
// inverse, shared by the exported kernels (any order, checked arguments)
// and by the four-by-four solver's hot path (order 4, fixed at compile
// time so that every loop unrolls). One body serves both, so the order of
// every operation, and with it every bit, is the same on both roads.
//
// Plain four-by-four arithmetic throughout: every sum starts from the
// stored value and subtracts its products one at a time in increasing
// index.
#ifndef CALVERA_KERNELS_LU_CORE_H
#define CALVERA_KERNELS_LU_CORE_H

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "calvera.h"
#include "common/complex_plain.h"
#include "common/diagnostic.h"

namespace calvera {
namespace kernels {
namespace core {

// A row whose largest entry is smaller than this counts as a zero row; a
// pivot smaller than this is replaced by it.
constexpr double kTiny = 1e-20;
// Forward substitution ignores leading right-hand-side values below this.
constexpr double kForwardStart = 1e-12;

// Column-major element (i, j), both counted from 1.
inline std::ptrdiff_t at(std::ptrdiff_t i, std::ptrdiff_t j, std::ptrdiff_t lda) {
    return (j - 1) * lda + (i - 1);
}

// Crout factorisation with implicit (row-scaled) partial pivoting of the
// order-n block of a, in place; s receives the row scales. kN > 0 fixes
// n = lda = kN at compile time (the arguments n and lda are then ignored).
// Returns false on a zero row, after writing the "Singular matrix." line
// when report is set; a and perm are then unchanged.
template <int32_t kN>
inline bool lu_factor(Complex *a, int32_t n_arg, int32_t lda_arg, int32_t *perm, Complex *s,
                      bool report) {
    const int32_t n = kN > 0 ? kN : n_arg;
    const std::ptrdiff_t lda = kN > 0 ? kN : lda_arg;

    // Row scales: 1 / (entry of largest modulus), the leftmost among equals.
    // A NaN modulus never compares greater, so a row of zeros and NaNs is
    // still a zero row. Nothing of a or perm is modified before this check.
    for (int32_t i = 1; i <= n; ++i) {
        Complex biggest{0.0, 0.0};
        double biggest_modulus = 0.0;
        for (int32_t j = 1; j <= n; ++j) {
            const Complex v = a[at(i, j, lda)];
            const double m = plain::modulus(v);
            if (m > biggest_modulus) {
                biggest_modulus = m;
                biggest = v;
            }
        }
        if (biggest_modulus < kTiny) {
            if (report) diagnostic_line("Singular matrix.");
            return false;
        }
        s[i - 1] = plain::recip(biggest);
    }

    for (int32_t j = 1; j <= n; ++j) {
        // Upper triangle of column j (row 1 has an empty sum).
        for (int32_t i = 2; i < j; ++i) {
            Complex sum = a[at(i, j, lda)];
            for (int32_t k = 1; k < i; ++k)
                sum = plain::sub(sum, plain::mul(a[at(i, k, lda)], a[at(k, j, lda)]));
            a[at(i, j, lda)] = sum;
        }
        // Diagonal and below, with the pivot search on the scaled modulus
        // |a(i, j)| / (largest |entry| of input row i). The test is >=, so the
        // later of equal candidates wins. A NaN merit never wins; if no row
        // wins at all, the column keeps its own row as pivot, so perm stays
        // within 1..n whatever the input holds.
        // In the last column the only candidate is row n itself, which is the
        // pivot whatever its merit (>= 0, or NaN): no merit is needed there.
        double best = 0.0;
        int32_t p = j;
        for (int32_t i = j; i <= n; ++i) {
            Complex sum = a[at(i, j, lda)];
            for (int32_t k = 1; k < j; ++k)
                sum = plain::sub(sum, plain::mul(a[at(i, k, lda)], a[at(k, j, lda)]));
            a[at(i, j, lda)] = sum;
            if (j == n) break;
            const double merit = plain::modulus(plain::mul(s[i - 1], sum));
            if (merit >= best) {
                p = i;
                best = merit;
            }
        }
        if (p != j) {
            for (int32_t k = 1; k <= n; ++k) {
                const Complex t = a[at(p, k, lda)];
                a[at(p, k, lda)] = a[at(j, k, lda)];
                a[at(j, k, lda)] = t;
            }
            // Row j's scale moves with it; row p's old scale is no longer needed.
            s[p - 1] = s[j - 1];
        }
        perm[j - 1] = p;
        Complex &pivot = a[at(j, j, lda)];
        if (plain::modulus(pivot) < kTiny) pivot = Complex{kTiny, 0.0};
        if (j < n) {
            const Complex r = plain::recip(pivot);
            for (int32_t i = j + 1; i <= n; ++i) a[at(i, j, lda)] = plain::mul(a[at(i, j, lda)], r);
        }
    }
    return true;
}

// Forward pass with L, undoing the row exchanges as it goes. Leading values
// below 1e-12 count as zero: they stay in place but take no part in the
// sums of later rows, which start at the first row that counted.
template <int32_t kN>
inline void forward_substitute(const Complex *a, int32_t n_arg, int32_t lda_arg,
                               const int32_t *perm, Complex *b) {
    const int32_t n = kN > 0 ? kN : n_arg;
    const std::ptrdiff_t lda = kN > 0 ? kN : lda_arg;
    int32_t first = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t l = perm[i - 1];
        Complex t = b[l - 1];
        b[l - 1] = b[i - 1];
        if (first != 0) {
            for (int32_t j = first; j < i; ++j)
                t = plain::sub(t, plain::mul(a[at(i, j, lda)], b[j - 1]));
        } else if (plain::modulus(t) >= kForwardStart) {
            first = i;
        }
        b[i - 1] = t;
    }
}

// Back pass with U; divide_by_diagonal(t, i) is t / a(i, i).
template <int32_t kN, typename Divide>
inline void back_substitute(const Complex *a, int32_t n_arg, int32_t lda_arg, Complex *b,
                            Divide divide_by_diagonal) {
    const int32_t n = kN > 0 ? kN : n_arg;
    const std::ptrdiff_t lda = kN > 0 ? kN : lda_arg;
    for (int32_t i = n; i >= 1; --i) {
        Complex t = b[i - 1];
        for (int32_t j = i + 1; j <= n; ++j)
            t = plain::sub(t, plain::mul(a[at(i, j, lda)], b[j - 1]));
        b[i - 1] = divide_by_diagonal(t, i);
    }
}

// Inverse of the 4x4 matrix a (replaced by its LU factors) into ainv: the
// identity, the factorisation, then one substitution per column of the
// identity. On a zero row returns false with ainv the identity. The scratch
// matrix of the exported invmat_ is not needed here.
inline bool invert4(Mat4 &a, Mat4 &ainv, Complex *scale, bool report) {
    for (int k = 0; k < 16; ++k) ainv.m[k] = (k % 5 == 0) ? Complex{1.0, 0.0} : Complex{0.0, 0.0};
    int32_t p[4];
    if (!lu_factor<4>(a.m, 4, 4, p, scale, report)) return false;
    // The four diagonal divisors are shared by the four columns.
    plain::SmithDivisor d[4];
    for (int i = 0; i < 4; ++i) d[i] = plain::smith_divisor(a.m[5 * i]);
    for (int c = 0; c < 4; ++c) {
        Complex *b = &ainv.m[4 * c];
        forward_substitute<4>(a.m, 4, 4, p, b);
        back_substitute<4>(a.m, 4, 4, b,
                           [&d](Complex t, int32_t i) { return plain::divide(t, d[i - 1]); });
    }
    return true;
}

// G = x * y for 4x4 matrices, each element the four products summed left to
// right from the first (no zero start, which could change a zero's sign).
inline void multiply4(const Mat4 &x, const Mat4 &y, Mat4 &g) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            Complex sum = plain::mul(x.m[i], y.m[4 * j]);
            for (int k = 1; k < 4; ++k)
                sum = plain::add(sum, plain::mul(x.m[4 * k + i], y.m[4 * j + k]));
            g.m[4 * j + i] = sum;
        }
}

}  // namespace core
}  // namespace kernels
}  // namespace calvera

#endif
