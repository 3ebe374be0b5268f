// Mode order of a medium: which two of its four modes form the forward pair
// (positions 1 and 2, carried from the medium of incidence towards the exit
// medium) and which the backward pair (positions 3 and 4).
#include "four_by_four/mode_order.h"

#include "common/complex_plain.h"
#include "kernels/eigen_order.h"

namespace calvera {
namespace four_by_four {

// The outer media store their + roots as modes 1 and 3.
const int32_t kOuterModeOrder[4] = {3, 1, 4, 2};

void inner_mode_order_uncorrected(const Complex q[4], int32_t order[4]) {
    double re[4], im[4];
    for (int k = 0; k < 4; ++k) {
        re[k] = q[k].re;
        im[k] = q[k].im;
    }
    kernels::sort_descending(im, 4, order);
    kernels::sort2(re, im, order);
}

// The pair refinement of sort2 lets the larger real part into the forward
// pair whenever the leading pair is lossy. In an absorbing layer where both
// pairs are evanescent and the tilted axis shifts the extraordinary real
// parts negative, that exchange puts a wave growing towards +z (Im q < 0)
// into the forward pair and a decaying one (Im q > 0) into the backward
// pair; the forward block of the interface matrix then turns singular and
// the stack's results come out NaN. Exchanging the two back restores the
// physical split. The relative margin keeps lossless and marginal cases
// (Im q at rounding level) exactly as the kernels ordered them.
void inner_mode_order(const Complex q[4], int32_t order[4]) {
    inner_mode_order_uncorrected(q, order);
    constexpr double kMargin = 1e-10;
    const Complex second = q[order[1] - 1];
    const Complex fourth = q[order[3] - 1];
    // The margins are never positive for the second and never negative for
    // the fourth mode (or NaN), so a second mode with Im q >= 0 or a fourth
    // with Im q <= 0 fails the test without its modulus being needed.
    if (second.im < 0.0 && second.im < -kMargin * plain::modulus(second) && fourth.im > 0.0 &&
        fourth.im > kMargin * plain::modulus(fourth)) {
        const int32_t t = order[1];
        order[1] = order[3];
        order[3] = t;
    }
}

}  // namespace four_by_four
}  // namespace calvera
