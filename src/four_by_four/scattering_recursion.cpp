// Scattering-matrix recursion over the whole stack for one angle, from the
// host's mode tables of every medium (the core of smat_).
#include "four_by_four/scattering_recursion.h"

#include <cstddef>

namespace calvera {
namespace four_by_four {

void scattering_recursion(const Workspace &ws, const double *thickness, int32_t n_layers,
                          Complex r[4], Complex t[4], const Complex *q, const Mat4 *W,
                          int32_t &ierr) {
    recursion::State state;
    if (n_layers > 1) {
        state.start(&q[0], W[0], thickness[0]);
        for (int32_t n = 1; n < n_layers; ++n)
            if (!state.add_medium(ws, &q[4 * static_cast<std::ptrdiff_t>(n)], W[n], thickness[n],
                                  n == n_layers - 1, ierr))
                return;
    }
    state.finish(r, t);
}

}  // namespace four_by_four
}  // namespace calvera
