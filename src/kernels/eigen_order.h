// Ordering of a medium's four eigenvalues into a forward pair (positions 1
// and 2) and a backward pair (positions 3 and 4).
#ifndef CALVERA_KERNELS_EIGEN_ORDER_H
#define CALVERA_KERNELS_EIGEN_ORDER_H

#include <cstdint>

namespace calvera {
namespace kernels {

// Index heap sort: order receives 1..n such that keys(order(1)) >=
// keys(order(2)) >= ... (keys indexed from 1). n < 1 writes nothing.
void sort_descending(const double *keys, int32_t n, int32_t *order);

// True when order[0..3] all lie within 1..4, the indices of four modes.
inline bool is_four_mode_order(const int32_t order[4]) {
    for (int k = 0; k < 4; ++k)
        if (order[k] < 1 || order[k] > 4) return false;
    return true;
}

// Refines an order of four eigenvalues (re, im: their parts; order: indices
// 1..4, as sort_descending leaves them) into the forward and the backward
// pair.
void sort2(const double *re, const double *im, int32_t *order);

}  // namespace kernels
}  // namespace calvera

#endif
