// Complex arithmetic of the two-by-two solver.
//
// Sums, differences, negation and real scaling act part by part, with the
// plain arithmetic's bits (common/complex_plain.h). Products are the textbook
// (ac - bd) + i(ad + bc); quotients use Smith's scaled division. When the
// straightforward result is NaN in *both* parts, the operation is redone
// with infinity recovery, so that an infinite operand or an overflowing
// product still gives an infinity, a finite nonzero value over zero gives
// an infinity and a finite value over an infinity gives zero. A result with
// only one NaN part is kept as it is.
//
// These are written out here, once, instead of relying on std::complex,
// whose division and special-value handling depend on compiler and flags.
#ifndef CALVERA_COMMON_COMPLEX_RECOVERING_H
#define CALVERA_COMMON_COMPLEX_RECOVERING_H

#include <cmath>

#include "calvera.h"
#include "common/complex_plain.h"

namespace calvera {
namespace recovering {

// Part by part, as the plain arithmetic's (which packs both parts where
// SSE2 is there: the same bits, but it measured slower in this solver).
inline Complex add(Complex a, Complex b) { return Complex{a.re + b.re, a.im + b.im}; }
inline Complex sub(Complex a, Complex b) { return Complex{a.re - b.re, a.im - b.im}; }
inline Complex scale(Complex a, double s) { return Complex{a.re * s, a.im * s}; }
using plain::neg;

// Replaces an infinite part by +-1 and a finite part by +-0 (keeping signs):
// the "box" of an infinite operand used by the recovery rules.
inline double box_infinite(double x) { return std::copysign(std::isinf(x) ? 1.0 : 0.0, x); }
inline double nan_to_signed_zero(double x) { return std::isnan(x) ? std::copysign(0.0, x) : x; }

// When the operand (x, y) is infinite: boxes it and turns the NaN parts of
// the other operand (u, v) into signed zeros. Returns whether it did.
inline bool box_infinite_operand(double &x, double &y, double &u, double &v) {
    if (!std::isinf(x) && !std::isinf(y)) return false;
    x = box_infinite(x);
    y = box_infinite(y);
    u = nan_to_signed_zero(u);
    v = nan_to_signed_zero(v);
    return true;
}

inline Complex mul(Complex x, Complex y) {
    const double a = x.re, b = x.im, c = y.re, d = y.im;
    const double ac = a * c, bd = b * d, ad = a * d, bc = b * c;
    Complex z{ac - bd, ad + bc};
    if (std::isnan(z.re) && std::isnan(z.im)) {
        double ra = a, rb = b, rc = c, rd = d;
        // Left operand first, then the right one (as the left one left it).
        const bool left_infinite = box_infinite_operand(ra, rb, rc, rd);
        const bool right_infinite = box_infinite_operand(rc, rd, ra, rb);
        bool recompute = left_infinite || right_infinite;
        if (!recompute && (std::isinf(ac) || std::isinf(bd) || std::isinf(ad) || std::isinf(bc))) {
            // Finite operands whose partial products overflowed.
            ra = nan_to_signed_zero(ra);
            rb = nan_to_signed_zero(rb);
            rc = nan_to_signed_zero(rc);
            rd = nan_to_signed_zero(rd);
            recompute = true;
        }
        if (recompute) {
            z.re = INFINITY * (ra * rc - rb * rd);
            z.im = INFINITY * (ra * rd + rb * rc);
        }
    }
    return z;
}

// Smith's scaling of a divisor d depends on d alone, and it is the same
// scaling as in the plain arithmetic, so it is prepared by that code once
// and may serve several numerators; divide() then performs exactly the
// operations of a fresh quotient, recovery included.
struct Divisor {
    double re, im;              // the denominator itself, for the recovery rules
    plain::SmithDivisor scale;  // Smith's ratio and scale
};

inline Divisor make_divisor(Complex d) { return Divisor{d.re, d.im, plain::smith_divisor(d)}; }

inline Complex divide(Complex p, const Divisor &v) {
    const double a = p.re, b = p.im, c = v.re, e = v.im;
    Complex z = plain::divide_parts(p, v.scale);
    if (std::isnan(z.re) && std::isnan(z.im)) {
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

inline Complex div(Complex p, Complex d) { return divide(p, make_divisor(d)); }

}  // namespace recovering
}  // namespace calvera

#endif
