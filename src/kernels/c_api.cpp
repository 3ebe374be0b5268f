// Exported kernel routines: every argument by reference, as the host's
// foreign-function interface passes them. Each reads its arguments, refuses
// the counts and records that would reach outside the host's arrays (or
// that a reference BLAS would answer by stopping the process), and forwards
// to the C++ core. An argument the case does not need is never dereferenced
// (a host may pass a null pointer there).
#include "calvera.h"
#include "kernels/blas_product.h"
#include "kernels/eigen_order.h"
#include "kernels/lu.h"
#include "kernels/matrix_product.h"

using namespace calvera::kernels;

extern "C" {

CALVERA_API void ludcmp_(Complex *a, const int32_t *n, const int32_t *lda, int32_t *perm,
                         int32_t *ierr) {
    const int32_t order = *n;
    if (order < 1) return;
    // Orders beyond the row-scale store, or a leading dimension shorter than
    // a column, would read or write outside the arrays. Such a call is
    // refused before anything is touched and flagged like a failed
    // factorisation, without the singular-matrix line (the matrix was never
    // looked at). ierr is dereferenced only when it is written: a host that
    // passes no flag for a call that cannot fail must not have it read.
    const int32_t leading = *lda;
    if (order > kMaxLuOrder || leading < order) {
        *ierr = 1;
        return;
    }
    if (!ludcmp(a, order, leading, perm, shared_lu_scale_store())) *ierr = 1;
}

CALVERA_API void lubksb_(const Complex *a, const int32_t *n, const int32_t *lda,
                         const int32_t *perm, Complex *b) {
    const int32_t order = *n;
    if (order < 1) return;
    // A leading dimension shorter than a column, or a pivot record that is
    // not from ludcmp_ (an entry outside 1..n), would reach outside the
    // arrays: such a call leaves b as it is. The check costs n comparisons
    // against the n^2 of the substitution.
    const int32_t leading = *lda;
    if (leading < order || !is_pivot_record(perm, order)) return;
    lubksb(a, order, leading, perm, b);
}

CALVERA_API void invmat_(Mat4 *a, Mat4 *work, Mat4 *ainv, int32_t *ierr) {
    invmat(*a, *work, *ainv, *ierr, shared_lu_scale_store());
}

CALVERA_API void cmatx1_(Complex *a, const Complex *b, Complex *c, const int32_t *n) {
    // With fewer than four rows the four columns of a and the 4x4 block of b
    // (leading dimension n) lie outside n x n arrays: refused, nothing
    // touched (an empty or negative order included).
    const int32_t order = *n;
    if (order < 4) return;
    cmatx1(a, b, c, order);
}

CALVERA_API void cmatxl_(const Complex *a, const Complex *b, Complex *c, const int32_t *n) {
    // An empty or negative order is an empty product: a reference BLAS would
    // stop the whole process through XERBLA.
    const int32_t order = *n;
    if (order < 1) return;
    cmatxl(a, b, c, order);
}

CALVERA_API void sort_(const double *keys, const int32_t *n, int32_t *order) {
    sort_descending(keys, *n, order);
}

// n is not read: the refinement always works on four eigenvalues. An order
// with an entry outside 1..4 would index outside re and im: it is left as
// it is.
CALVERA_API void sort2_(const double *re, const double *im, const int32_t * /* n */,
                        int32_t *order) {
    if (!is_four_mode_order(order)) return;
    sort2(re, im, order);
}

}  // extern "C"
