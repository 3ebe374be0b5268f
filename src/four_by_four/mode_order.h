// Mode order of a medium: which two of its four modes form the forward pair
// (positions 1 and 2, carried from the medium of incidence towards the exit
// medium) and which the backward pair (positions 3 and 4). Orders hold mode
// indices from 1.
#ifndef CALVERA_FOUR_BY_FOUR_MODE_ORDER_H
#define CALVERA_FOUR_BY_FOUR_MODE_ORDER_H

#include <cstdint>

#include "calvera.h"

namespace calvera {
namespace four_by_four {

// Fixed mode order of the medium of incidence and the exit medium: modes 3
// and 1 (the + roots) forward, 4 and 2 backward.
extern const int32_t kOuterModeOrder[4];

// Mode order of an inner medium from its eigenvalues q[0..3]: the eigenvalue
// ordering kernels (decreasing Im q, then the pair refinement), then one
// correction: a forward slot holding a wave that grows towards +z while the
// backward pair holds one that decays towards +z is exchanged with it (see
// mode_order.cpp).
void inner_mode_order(const Complex q[4], int32_t order[4]);

// The same without that correction: the kernels' result as such.
void inner_mode_order_uncorrected(const Complex q[4], int32_t order[4]);

// V = the columns order(1..4) of W.
inline void ordered_modes(const Mat4 &W, const int32_t order[4], Mat4 &V) {
    for (int j = 0; j < 4; ++j) {
        const Complex *src = &W.m[4 * (order[j] - 1)];
        for (int i = 0; i < 4; ++i) V.m[4 * j + i] = src[i];
    }
}

}  // namespace four_by_four
}  // namespace calvera

#endif
