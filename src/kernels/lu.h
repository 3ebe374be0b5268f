// Complex LU decomposition (Crout's method with implicit, row-scaled partial
// pivoting), forward and back substitution, and the 4x4 inverse built from
// them.
//
// The bodies are inline templates shared by the routines for any order
// (ludcmp, lubksb, invmat in lu.cpp, behind the exported ludcmp_, lubksb_
// and invmat_) and by the four-by-four solver's hot path (order 4, fixed at
// compile time so that every loop unrolls). One body serves both, so the
// order of every operation, and with it every bit, is the same on both
// roads.
//
// Plain four-by-four arithmetic throughout: every sum starts from the
// stored value and subtracts its products one at a time in increasing
// index. Matrices are column-major with leading dimension lda; element
// (i, j), counted from 1, is a[(j-1)*lda + (i-1)]. Pivot records hold row
// indices from 1.
#ifndef CALVERA_KERNELS_LU_H
#define CALVERA_KERNELS_LU_H

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "calvera.h"
#include "common/complex_plain.h"

namespace calvera {
namespace kernels {

// Largest order the row-scale store of the LU decomposition serves.
constexpr int kMaxLuOrder = 4096;

// Row scale factors of one LU decomposition. Every entry a call reads was
// written earlier in the same call, so the store carries nothing over.
struct LuScaleStore {
    Complex scale[kMaxLuOrder];
};

// The one store behind the exported ludcmp_ and invmat_ (and the
// four-by-four solver's static workspace): static, which makes those
// routines non-reentrant.
LuScaleStore &shared_lu_scale_store();

// A row whose largest entry is smaller than this counts as a zero row; a
// pivot smaller than this is replaced by it.
constexpr double kTiny = 1e-20;
// Forward substitution ignores leading right-hand-side values below this.
constexpr double kForwardStart = 1e-12;

// Column-major element (i, j), both counted from 1.
inline std::ptrdiff_t at(std::ptrdiff_t i, std::ptrdiff_t j, std::ptrdiff_t lda) {
    return (j - 1) * lda + (i - 1);
}

// True when perm[0 .. n-1] all lie within 1..n, as the pivot records of
// lu_factor do: only then does a substitution stay inside its arrays.
inline bool is_pivot_record(const int32_t *perm, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (perm[i] < 1 || perm[i] > n) return false;
    return true;
}

// Crout factorisation with implicit (row-scaled) partial pivoting of the
// order-n block of a, in place; the store receives the row scales. kN > 0
// fixes n = lda = kN at compile time (the arguments n and lda are then
// ignored). Needs 1 <= n <= kMaxLuOrder and lda >= n. Returns false on a
// zero row (a row whose largest entry is below kTiny), with a and perm
// unchanged; it writes nothing to the console, its callers say what
// failed.
template <int32_t kN>
inline bool lu_factor(Complex *a, int32_t n_arg, int32_t lda_arg, int32_t *perm,
                      LuScaleStore &store) {
    const int32_t n = kN > 0 ? kN : n_arg;
    const std::ptrdiff_t lda = kN > 0 ? kN : lda_arg;
    assert(n >= 1 && n <= kMaxLuOrder && lda >= n);
    Complex *s = store.scale;

    // Row scales: 1 / (entry of largest modulus), the leftmost among equals.
    // A NaN modulus never compares greater, so a row of zeros and NaNs is
    // still a zero row. Nothing of a or perm is modified before this check.
    // The comparisons of moduli are decided from squared moduli where those
    // decide them (common/complex_plain.h): the outcome, and every bit, is
    // that of comparing the hypots.
    for (int32_t i = 1; i <= n; ++i) {
        Complex biggest{0.0, 0.0};
        double biggest2 = 0.0;
        for (int32_t j = 1; j <= n; ++j) {
            const Complex v = a[at(i, j, lda)];
            const double v2 = plain::squared_modulus(v);
            if (plain::modulus_greater(v, v2, biggest, biggest2)) {
                biggest2 = v2;
                biggest = v;
            }
        }
        if (plain::modulus_below(biggest, biggest2, kTiny, kTiny * kTiny)) return false;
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
        Complex best{0.0, 0.0};
        double best2 = 0.0;
        int32_t p = j;
        for (int32_t i = j; i <= n; ++i) {
            Complex sum = a[at(i, j, lda)];
            for (int32_t k = 1; k < j; ++k)
                sum = plain::sub(sum, plain::mul(a[at(i, k, lda)], a[at(k, j, lda)]));
            a[at(i, j, lda)] = sum;
            if (j == n) break;
            const Complex merit = plain::mul(s[i - 1], sum);
            const double merit2 = plain::squared_modulus(merit);
            if (plain::modulus_at_least(merit, merit2, best, best2)) {
                p = i;
                best = merit;
                best2 = merit2;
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
        if (plain::modulus_below(pivot, plain::squared_modulus(pivot), kTiny, kTiny * kTiny))
            pivot = Complex{kTiny, 0.0};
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
        } else if (plain::modulus_at_least_bound(t, plain::squared_modulus(t), kForwardStart,
                                                 kForwardStart * kForwardStart)) {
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

inline void set_identity(Mat4 &m) {
    for (int k = 0; k < 16; ++k) m.m[k] = (k % 5 == 0) ? Complex{1.0, 0.0} : Complex{0.0, 0.0};
}

// Inverse of the 4x4 matrix a (replaced by its LU factors) into ainv: the
// identity, the factorisation, then one substitution per column of the
// identity. On a zero row returns false with ainv the identity (and a
// unchanged). The four-by-four solver's hot path calls this directly;
// invmat adds the exported routine's scratch matrix, flag and diagnostic.
inline bool invert4(Mat4 &a, Mat4 &ainv, LuScaleStore &store) {
    set_identity(ainv);
    int32_t p[4];
    if (!lu_factor<4>(a.m, 4, 4, p, store)) return false;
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

// The factorisation for any order (1 <= n <= kMaxLuOrder, lda >= n). On a
// zero row writes the "Singular matrix." line and returns false, with a and
// perm unchanged.
bool ludcmp(Complex *a, int32_t n, int32_t lda, int32_t *perm, LuScaleStore &store);

// Solves A x = b in place with the factors and pivot record of ludcmp
// (n >= 1, lda >= n, every perm entry within 1..n).
void lubksb(const Complex *a, int32_t n, int32_t lda, const int32_t *perm, Complex *b);

// The exported 4x4 inverse: work and ainv receive the identity, a its LU
// factors, ainv then the inverse. A zero row writes the "Singular matrix."
// line and sets ierr to 1; a flag already set (by an earlier failure) keeps
// ainv at the identity.
void invmat(Mat4 &a, Mat4 &work, Mat4 &ainv, int32_t &ierr, LuScaleStore &store);

}  // namespace kernels
}  // namespace calvera

#endif
