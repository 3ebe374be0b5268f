// Per-medium and per-interface quantities of the scattering recursion: the
// ordered eigenvector matrix, the propagation factors across a medium, and
// the interface matrix G with c_{n-1} = G c_n, from the continuity of the
// tangential field vector (Ex, Hy, Ey, -Hx) across the interface.
#include "common/complex_functions.h"
#include "common/complex_plain.h"
#include "four_by_four/four_by_four.h"

namespace calvera {
namespace four_by_four {

void ordered_modes(const Mat4 &W, const int32_t order[4], Mat4 &V) {
    for (int j = 0; j < 4; ++j) {
        const Complex *src = &W.m[4 * (order[j] - 1)];
        for (int i = 0; i < 4; ++i) V.m[4 * j + i] = src[i];
    }
}

void propagation_factors(const Complex q[4], const int32_t order[4], double thickness,
                         Complex p[4]) {
    for (int j = 0; j < 4; ++j) {
        const Complex qj = q[order[j] - 1];
        // i * thickness * q: the phase thickness * Re q, the decay thickness * Im q.
        p[j] = cexp(Complex{-thickness * qj.im, thickness * qj.re});
    }
}

void interface_matrix(const Mat4 &V_prev, const Complex p_prev[4], const Mat4 &V_cur,
                      Mat4 &G, int32_t &ierr, kernels::LuScaleStore &lu_scale) {
    // Field vectors of the previous medium's modes at its far face.
    Mat4 a;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) a.m[4 * j + i] = plain::mul(V_prev.m[4 * j + i], p_prev[j]);
    Mat4 work, inverse;
    kernels::invmat(a, work, inverse, ierr, lu_scale);
    if (ierr != 0) return;
    kernels::cmatx1(inverse.m, V_cur.m, G.m, 4);
}

}  // namespace four_by_four
}  // namespace calvera
