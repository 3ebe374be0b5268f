// Several quotients by one denominator, in the recovering arithmetic of the
// two-by-two solver. Smith's division first scales the denominator
// (r = the smaller part over the larger, s = larger + smaller * r); that
// scaling depends on the denominator alone, so it is formed once and reused.
// divide(p, make_divisor(d)) performs exactly the operations of
// recovering::div(p, d), in the same order, including the infinity recovery
// of a result that is NaN in both parts, and so gives the same bits.
#ifndef CALVERA_TWO_BY_TWO_SHARED_DIVISOR_H
#define CALVERA_TWO_BY_TWO_SHARED_DIVISOR_H

#include <cmath>

#include "calvera.h"
#include "common/complex_recovering.h"

namespace calvera {
namespace two_by_two {

struct Divisor {
    double re, im;  // the denominator itself, for the recovery rules
    double r, s;    // Smith's ratio and scale
    bool by_im;     // |Im d| > |Re d|: scaled by the imaginary part
};

inline Divisor make_divisor(Complex d) {
    Divisor v;
    v.re = d.re;
    v.im = d.im;
    v.by_im = std::fabs(d.im) > std::fabs(d.re);
    if (v.by_im) {
        v.r = d.re / d.im;
        v.s = d.im + d.re * v.r;
    } else {
        v.r = d.im / d.re;
        v.s = d.re + d.im * v.r;
    }
    return v;
}

inline Complex divide(Complex p, const Divisor &v) {
    const double a = p.re, b = p.im, c = v.re, e = v.im, r = v.r, s = v.s;
    Complex z;
    if (v.by_im)
        z = Complex{(a * r + b) / s, (b * r - a) / s};
    else
        z = Complex{(a + b * r) / s, (b - a * r) / s};
    if (std::isnan(z.re) && std::isnan(z.im)) {
        using recovering::box_infinite;
        if (c == 0.0 && e == 0.0 && (!std::isnan(a) || !std::isnan(b))) {
            // Nonzero over zero: an infinity in the direction of the numerator.
            const double inf = std::copysign(INFINITY, c);
            z = Complex{inf * a, inf * b};
        } else if ((std::isinf(a) || std::isinf(b)) && std::isfinite(c) && std::isfinite(e)) {
            // Infinite over finite.
            const double ba = box_infinite(a), bb = box_infinite(b);
            z = Complex{INFINITY * (ba * c + bb * e), INFINITY * (bb * c - ba * e)};
        } else if ((std::isinf(c) || std::isinf(e)) && std::isfinite(a) && std::isfinite(b)) {
            // Finite over infinite.
            const double bc = box_infinite(c), be = box_infinite(e);
            z = Complex{0.0 * (a * bc + b * be), 0.0 * (b * bc - a * be)};
        }
    }
    return z;
}

}  // namespace two_by_two
}  // namespace calvera

#endif
