// The interface matrix G with c_{n-1} = G c_n between two media, from the
// continuity of the tangential field vector (Ex, Hy, Ey, -Hx) across their
// interface: G = (V_prev diag(p_prev))^-1 V_cur, where the columns of V are
// a medium's ordered unit field vectors and p_prev the previous medium's
// propagation factors across its thickness. Inline, for the recursion's hot
// loop.
#ifndef CALVERA_FOUR_BY_FOUR_INTERFACE_MATRIX_H
#define CALVERA_FOUR_BY_FOUR_INTERFACE_MATRIX_H

#include <cstdint>

#include "calvera.h"
#include "common/complex_plain.h"
#include "common/diagnostic.h"
#include "four_by_four/workspace.h"
#include "kernels/lu.h"
#include "kernels/matrix_product.h"

namespace calvera {
namespace four_by_four {

// G from the ordered modes of both media. A failed inversion (a zero row)
// writes the "Singular matrix." line when the workspace reports and sets
// ierr to 1; a flag already set also stops here (after the factorisation,
// which still reports a zero row), as the exported inversion does. G is
// then not formed.
inline void interface_matrix(const Workspace &ws, const Mat4 &V_prev, const Complex p_prev[4],
                             const Mat4 &V_cur, Mat4 &G, int32_t &ierr) {
    // Field vectors of the previous medium's modes at its far face.
    Mat4 a;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) a.m[4 * j + i] = plain::mul(V_prev.m[4 * j + i], p_prev[j]);
    Mat4 inverse;
    if (!kernels::invert4(a, inverse, *ws.lu_scale)) {
        if (ws.report) diagnostic_line("Singular matrix.");
        ierr = 1;
    }
    if (ierr != 0) return;
    kernels::multiply4(inverse, V_cur, G);
}

}  // namespace four_by_four
}  // namespace calvera

#endif
