// C++ core of the complex matrix kernels. The exported C routines
// (ludcmp_, lubksb_, invmat_, cmatx1_, cmatxl_, sort_, sort2_) are thin
// wrappers over these; the four-by-four solver calls these directly.
// Matrices are column-major with leading dimension lda; element (i, j),
// counted from 1, is a[(j-1)*lda + (i-1)]. Permutations hold indices from 1.
#ifndef CALVERA_KERNELS_KERNELS_H
#define CALVERA_KERNELS_KERNELS_H

#include <cstdint>

#include "calvera.h"
#include "kernels/lu_core.h"

namespace calvera {
namespace kernels {

// Largest order the row-scale store of the LU decomposition serves.
constexpr int kMaxLuOrder = 4096;

// Row scale factors of one LU decomposition. Every entry a call reads was
// written earlier in the same call, so the store carries nothing over.
struct LuScaleStore {
    Complex scale[kMaxLuOrder];
};

// The one store behind the exported ludcmp_ (and so invmat_): static,
// which makes those two routines non-reentrant.
LuScaleStore &shared_lu_scale_store();

void ludcmp(Complex *a, int32_t n, int32_t lda, int32_t *perm, int32_t &ierr, LuScaleStore &store);
// The same factorisation with the flag by pointer, for the exported ludcmp_:
// ierr is dereferenced only when it is written (a failure or a refused call).
// Orders above kMaxLuOrder or lda < n are refused with ierr = 1 and nothing
// else touched; n < 1 touches nothing at all.
void ludcmp_host(Complex *a, int32_t n, int32_t lda, int32_t *perm, int32_t *ierr,
                 LuScaleStore &store);
void lubksb(const Complex *a, int32_t n, int32_t lda, const int32_t *perm, Complex *b);
void invmat(Mat4 &a, Mat4 &work, Mat4 &ainv, int32_t &ierr, LuScaleStore &store);

void cmatx1(Complex *a, const Complex *b, Complex *c, int32_t n);

// The 4x4 inverse and product of the four-by-four solver's hot path, inline:
// the same operations as invmat and cmatx1 with n = 4, so the same bits,
// without invmat's scratch identity and cmatx1's copy-back, which the
// solver never reads. invert4 returns false on a zero row (ainv is then the
// identity); the "Singular matrix." line is written only when `report` is
// set, so that a quiet caller can report the failure its own way.
inline bool invert4(Mat4 &a, Mat4 &ainv, LuScaleStore &store, bool report) {
    return core::invert4(a, ainv, store.scale, report);
}
inline void multiply4(const Mat4 &a, const Mat4 &b, Mat4 &c) { core::multiply4(a, b, c); }
void cmatxl(const Complex *a, const Complex *b, Complex *c, int32_t n);

void sort_descending(const double *keys, int32_t n, int32_t *order);
void sort2(const double *re, const double *im, int32_t *order);

}  // namespace kernels
}  // namespace calvera

#endif
