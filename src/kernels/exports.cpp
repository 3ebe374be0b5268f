// Exported kernel routines: every argument by reference, as the host's
// foreign-function interface passes them. They read the counts, apply the
// limits and forward to the C++ core; an argument the case does not need is
// never dereferenced (a host may pass a null pointer there).
#include "kernels/kernels.h"

using namespace calvera::kernels;

extern "C" {

CALVERA_API void ludcmp_(Complex *a, const int32_t *n, const int32_t *lda, int32_t *perm,
                         int32_t *ierr) {
    if (*n < 1) return;
    ludcmp_host(a, *n, *lda, perm, ierr, shared_lu_scale_store());
}

CALVERA_API void lubksb_(const Complex *a, const int32_t *n, const int32_t *lda,
                         const int32_t *perm, Complex *b) {
    if (*n < 1) return;
    lubksb(a, *n, *lda, perm, b);
}

CALVERA_API void invmat_(Mat4 *a, Mat4 *work, Mat4 *ainv, int32_t *ierr) {
    invmat(*a, *work, *ainv, *ierr, shared_lu_scale_store());
}

CALVERA_API void cmatx1_(Complex *a, const Complex *b, Complex *c, const int32_t *n) {
    cmatx1(a, b, c, *n);
}

CALVERA_API void cmatxl_(const Complex *a, const Complex *b, Complex *c, const int32_t *n) {
    cmatxl(a, b, c, *n);
}

CALVERA_API void sort_(const double *keys, const int32_t *n, int32_t *order) {
    sort_descending(keys, *n, order);
}

// n is not read: the refinement always works on four eigenvalues.
CALVERA_API void sort2_(const double *re, const double *im, const int32_t * /* n */,
                        int32_t *order) {
    sort2(re, im, order);
}

}  // extern "C"
