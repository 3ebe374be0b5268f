// Scattering-matrix recursion over the whole stack for one angle, from the
// mode tables of every medium (the recursion itself is in
// recursion_state.h, shared with the stack model).
#include "four_by_four/four_by_four.h"
#include "four_by_four/recursion_state.h"

namespace calvera {
namespace four_by_four {

void scattering_recursion(const double *thickness, int32_t n_layers, Complex r[4], Complex t[4],
                          const Complex *q, const Mat4 *W, int32_t &ierr,
                          kernels::LuScaleStore &lu_scale) {
    recursion::State state;
    if (n_layers > 1) {
        state.start(&q[0], W[0], thickness[0]);
        for (int32_t n = 1; n < n_layers; ++n)
            if (!state.add_medium(&q[4 * n], W[n], thickness[n], n == n_layers - 1, ierr, lu_scale,
                                  true))
                return;
    }
    state.finish(r, t);
}

}  // namespace four_by_four
}  // namespace calvera
