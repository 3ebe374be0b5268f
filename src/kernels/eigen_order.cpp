// Ordering of a medium's four eigenvalues into a forward pair (positions 1
// and 2) and a backward pair (positions 3 and 4): an index heap sort by
// descending key, and the refinement by imaginary and real parts.
#include "kernels/eigen_order.h"

#include <cassert>
#include <cmath>

namespace calvera {
namespace kernels {

void sort_descending(const double *keys, int32_t n, int32_t *order) {
    for (int32_t j = 1; j <= n; ++j) order[j - 1] = j;
    // A single key is already in order; the heap loop needs two.
    if (n < 2) return;

    // Heap sort on 1-based positions with the smallest key at the root; each
    // pass moves the root to the end, so the result is descending. Both
    // comparisons are strict (a NaN compares false), which fixes how ties
    // come out.
    auto key_at = [&](int64_t pos) { return keys[order[pos - 1] - 1]; };
    int64_t left = n / 2 + 1;
    int64_t right = n;
    for (;;) {
        int32_t t;
        double q;
        if (left > 1) {
            --left;
            t = order[left - 1];
            q = keys[t - 1];
        } else {
            t = order[right - 1];
            order[right - 1] = order[0];
            --right;
            if (right == 1) {
                order[0] = t;
                return;
            }
            q = keys[t - 1];
        }
        int64_t i = left;
        int64_t m = 2 * left;
        while (m <= right) {
            // The child with the smaller key; the left one on equal keys.
            if (m < right && key_at(m) > key_at(m + 1)) ++m;
            if (q > key_at(m)) {
                order[i - 1] = order[m - 1];
                i = m;
                m = 2 * m;
            } else {
                break;
            }
        }
        order[i - 1] = t;
    }
}

void sort2(const double *re, const double *im, int32_t *order) {
    // The entries index re and im.
    assert(is_four_mode_order(order));

    constexpr double kVanishing = 1e-30;
    auto swap = [&](int x, int y) {
        const int32_t t = order[x - 1];
        order[x - 1] = order[y - 1];
        order[y - 1] = t;
    };
    auto im_of = [&](int pos) { return std::fabs(im[order[pos - 1] - 1]); };
    auto re_of = [&](int pos) { return re[order[pos - 1] - 1]; };

    // Within each pair the mode with the larger |Im| comes first.
    if (im_of(2) > im_of(1)) swap(1, 2);
    if (im_of(4) > im_of(3)) swap(3, 4);
    if (im_of(2) < kVanishing) {
        // Both leading modes lossless: the real parts decide the order
        // afresh, the backward pair taken in reverse.
        if (im_of(1) < kVanishing) {
            sort_descending(re, 4, order);
            swap(3, 4);
        }
    } else if (re_of(4) > re_of(2)) {
        // Also reached when |Im| of position 2 is NaN.
        swap(2, 4);
    }
}

}  // namespace kernels
}  // namespace calvera
