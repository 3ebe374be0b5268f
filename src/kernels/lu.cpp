// Complex LU decomposition (Crout's method with implicit, row-scaled partial
// pivoting), forward and back substitution, and the 4x4 inverse built from
// them. Plain four-by-four arithmetic throughout: every sum starts from the
// stored value and subtracts its products one at a time in increasing index,
// so the factors and the inverse have fixed bits.
#include <cstddef>

#include "common/complex_plain.h"
#include "common/diagnostic.h"
#include "kernels/kernels.h"

namespace calvera {
namespace kernels {

using plain::modulus;
using plain::mul;
using plain::recip;
using plain::sub;

namespace {

// A row whose largest entry is smaller than this counts as a zero row; a
// pivot smaller than this is replaced by it.
constexpr double kTiny = 1e-20;
// Forward substitution ignores leading right-hand-side values below this.
constexpr double kForwardStart = 1e-12;

// Column-major element (i, j), both counted from 1. Index arithmetic in
// ptrdiff_t so that large orders cannot overflow 32 bits.
inline std::ptrdiff_t at(std::ptrdiff_t i, std::ptrdiff_t j, std::ptrdiff_t lda) {
    return (j - 1) * lda + (i - 1);
}

}  // namespace

LuScaleStore &shared_lu_scale_store() {
    static LuScaleStore store;
    return store;
}

// ierr as a pointer: it is written only on failure, and a host that passes
// no flag for a call that cannot fail must not have it dereferenced.
static void ludcmp_impl(Complex *a, int32_t n, int32_t lda, int32_t *perm, int32_t *ierr,
                        LuScaleStore &store) {
    if (n < 1) return;
    // Orders beyond the row-scale store, or a leading dimension shorter than
    // a column, would read or write outside the arrays. Such a call is
    // refused before anything is touched and flagged like a failed
    // factorisation, without the singular-matrix line (the matrix was never
    // looked at).
    if (n > kMaxLuOrder || lda < n) {
        *ierr = 1;
        return;
    }
    Complex *s = store.scale;

    // Row scales: 1 / (entry of largest modulus), the leftmost among equals.
    // A NaN modulus never compares greater, so a row of zeros and NaNs is
    // still a zero row. Nothing of a or perm is modified before this check.
    for (int32_t i = 1; i <= n; ++i) {
        Complex biggest{0.0, 0.0};
        double biggest_modulus = 0.0;
        for (int32_t j = 1; j <= n; ++j) {
            const Complex v = a[at(i, j, lda)];
            const double m = modulus(v);
            if (m > biggest_modulus) {
                biggest_modulus = m;
                biggest = v;
            }
        }
        if (biggest_modulus < kTiny) {
            diagnostic_line("Singular matrix.");
            *ierr = 1;
            return;
        }
        s[i - 1] = recip(biggest);
    }

    for (int32_t j = 1; j <= n; ++j) {
        // Upper triangle of column j (row 1 has an empty sum).
        for (int32_t i = 2; i < j; ++i) {
            Complex sum = a[at(i, j, lda)];
            for (int32_t k = 1; k < i; ++k)
                sum = sub(sum, mul(a[at(i, k, lda)], a[at(k, j, lda)]));
            a[at(i, j, lda)] = sum;
        }
        // Diagonal and below, with the pivot search on the scaled modulus
        // |a(i, j)| / (largest |entry| of input row i). The test is >=, so the
        // later of equal candidates wins. A NaN merit never wins; if no row
        // wins at all, the column keeps its own row as pivot, so perm stays
        // within 1..n whatever the input holds.
        double best = 0.0;
        int32_t p = j;
        for (int32_t i = j; i <= n; ++i) {
            Complex sum = a[at(i, j, lda)];
            for (int32_t k = 1; k < j; ++k)
                sum = sub(sum, mul(a[at(i, k, lda)], a[at(k, j, lda)]));
            a[at(i, j, lda)] = sum;
            const double merit = modulus(mul(s[i - 1], sum));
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
        if (modulus(pivot) < kTiny) pivot = Complex{kTiny, 0.0};
        if (j < n) {
            const Complex r = recip(pivot);
            for (int32_t i = j + 1; i <= n; ++i) a[at(i, j, lda)] = mul(a[at(i, j, lda)], r);
        }
    }
}

void ludcmp(Complex *a, int32_t n, int32_t lda, int32_t *perm, int32_t &ierr,
            LuScaleStore &store) {
    ludcmp_impl(a, n, lda, perm, &ierr, store);
}

void ludcmp_host(Complex *a, int32_t n, int32_t lda, int32_t *perm, int32_t *ierr,
                         LuScaleStore &store) {
    ludcmp_impl(a, n, lda, perm, ierr, store);
}

void lubksb(const Complex *a, int32_t n, int32_t lda, const int32_t *perm, Complex *b) {
    if (n < 1) return;
    // A leading dimension shorter than a column, or a pivot record that is
    // not from ludcmp (an entry outside 1..n), would reach outside the
    // arrays: such a call leaves b as it is. The check costs n comparisons
    // against the n^2 of the substitution.
    if (lda < n) return;
    for (int32_t i = 0; i < n; ++i)
        if (perm[i] < 1 || perm[i] > n) return;

    // Forward pass with L, undoing the row exchanges as it goes. Leading
    // values below 1e-12 count as zero: they stay in place but take no part
    // in the sums of later rows, which start at the first row that counted.
    int32_t first = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t l = perm[i - 1];
        Complex t = b[l - 1];
        b[l - 1] = b[i - 1];
        if (first != 0) {
            for (int32_t j = first; j < i; ++j) t = sub(t, mul(a[at(i, j, lda)], b[j - 1]));
        } else if (modulus(t) >= kForwardStart) {
            first = i;
        }
        b[i - 1] = t;
    }
    // Back pass with U.
    for (int32_t i = n; i >= 1; --i) {
        Complex t = b[i - 1];
        for (int32_t j = i + 1; j <= n; ++j) t = sub(t, mul(a[at(i, j, lda)], b[j - 1]));
        b[i - 1] = plain::div(t, a[at(i, i, lda)]);
    }
}

void invmat(Mat4 &a, Mat4 &work, Mat4 &ainv, int32_t &ierr, LuScaleStore &store) {
    for (int k = 0; k < 16; ++k) {
        const Complex e = (k % 5 == 0) ? Complex{1.0, 0.0} : Complex{0.0, 0.0};
        work.m[k] = e;
        ainv.m[k] = e;
    }
    int32_t p[4];
    ludcmp(a.m, 4, 4, p, ierr, store);
    // A flag already set by an earlier failure also stops here: the inverse
    // stays the identity.
    if (ierr != 0) return;
    for (int c = 0; c < 4; ++c) lubksb(a.m, 4, 4, p, &ainv.m[4 * c]);
}

}  // namespace kernels
}  // namespace calvera
