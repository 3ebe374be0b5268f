// Complex LU decomposition (Crout's method with implicit, row-scaled partial
// pivoting), forward and back substitution, and the 4x4 inverse built from
// them. Plain four-by-four arithmetic throughout: every sum starts from the
// stored value and subtracts its products one at a time in increasing index,
// so the factors and the inverse have fixed bits.
#include "common/complex_plain.h"
#include "kernels/kernels.h"
#include "kernels/lu_core.h"

namespace calvera {
namespace kernels {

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
    if (!core::lu_factor<0>(a, n, lda, perm, store.scale, true)) *ierr = 1;
}

void ludcmp(Complex *a, int32_t n, int32_t lda, int32_t *perm, int32_t &ierr, LuScaleStore &store) {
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

    core::forward_substitute<0>(a, n, lda, perm, b);
    core::back_substitute<0>(a, n, lda, b, [a, lda](Complex t, int32_t i) {
        return plain::div(t, a[core::at(i, i, lda)]);
    });
}

void invmat(Mat4 &a, Mat4 &work, Mat4 &ainv, int32_t &ierr, LuScaleStore &store) {
    for (int k = 0; k < 16; ++k) {
        const Complex e = (k % 5 == 0) ? Complex{1.0, 0.0} : Complex{0.0, 0.0};
        work.m[k] = e;
        ainv.m[k] = e;
    }
    int32_t p[4];
    if (!core::lu_factor<4>(a.m, 4, 4, p, store.scale, true)) ierr = 1;
    // A flag already set by an earlier failure also stops here: the inverse
    // stays the identity.
    if (ierr != 0) return;
    for (int c = 0; c < 4; ++c) {
        core::forward_substitute<4>(a.m, 4, 4, p, &ainv.m[4 * c]);
        core::back_substitute<4>(a.m, 4, 4, &ainv.m[4 * c], [&a](Complex t, int32_t i) {
            return plain::div(t, a.m[5 * (i - 1)]);
        });
    }
}

}  // namespace kernels
}  // namespace calvera
