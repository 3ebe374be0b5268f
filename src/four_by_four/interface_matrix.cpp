// The interface matrix G with c_{n-1} = G c_n, from the continuity of the
// tangential field vector (Ex, Hy, Ey, -Hx) across the interface.
#include "four_by_four/four_by_four.h"
#include "four_by_four/recursion_state.h"

namespace calvera {
namespace four_by_four {

void interface_matrix(const Mat4 &V_prev, const Complex p_prev[4], const Mat4 &V_cur, Mat4 &G,
                      int32_t &ierr, kernels::LuScaleStore &lu_scale) {
    recursion::interface_matrix_inline(V_prev, p_prev, V_cur, G, ierr, lu_scale, true);
}

}  // namespace four_by_four
}  // namespace calvera
