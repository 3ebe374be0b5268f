// The LU routines for any order behind the exported ludcmp_, lubksb_ and
// invmat_: the shared row-scale store, the factorisation with its
// diagnostic, the substitution, and the 4x4 inverse with its scratch matrix
// and flag. The arithmetic is the inline bodies of lu.h.
#include "kernels/lu.h"

#include <cassert>

#include "common/complex_plain.h"
#include "common/diagnostic.h"

namespace calvera {
namespace kernels {

LuScaleStore &shared_lu_scale_store() {
    static LuScaleStore store;
    return store;
}

bool ludcmp(Complex *a, int32_t n, int32_t lda, int32_t *perm, LuScaleStore &store) {
    if (lu_factor<0>(a, n, lda, perm, store)) return true;
    diagnostic_line("Singular matrix.");
    return false;
}

void lubksb(const Complex *a, int32_t n, int32_t lda, const int32_t *perm, Complex *b) {
    assert(n >= 1 && lda >= n && is_pivot_record(perm, n));
    forward_substitute<0>(a, n, lda, perm, b);
    back_substitute<0>(a, n, lda, b,
                       [a, lda](Complex t, int32_t i) { return plain::div(t, a[at(i, i, lda)]); });
}

void invmat(Mat4 &a, Mat4 &work, Mat4 &ainv, int32_t &ierr, LuScaleStore &store) {
    // The scratch matrix holds the identity afterwards; nothing reads it.
    set_identity(work);
    if (!invert4(a, ainv, store)) {
        diagnostic_line("Singular matrix.");
        ierr = 1;
        return;
    }
    // A flag already set by an earlier failure also stops here: the inverse
    // stays the identity.
    if (ierr != 0) set_identity(ainv);
}

}  // namespace kernels
}  // namespace calvera
