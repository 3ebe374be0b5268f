// Complex arithmetic of the matrix kernels and the four-by-four solver.
//
// Plain rules, nothing recovers infinities or NaNs:
//   |z|   = hypot(Re z, Im z); comparisons of moduli from squared moduli
//           where those decide them (hypot near a tie)
//   a*b   = (ar*br - ai*bi) + i(ar*bi + ai*br)
//   p/d   = Smith's scaled quotient, the branch chosen by |Im d| > |Re d|
//           (strictly), so that equal magnitudes take the second branch.
//   1/d   = the quotient with p = 1 (recip), or Smith's scaled reciprocal
//           written out for a unit numerator (recip_direct); the two differ
//           only in the signs of zero parts.
//   z/x   = part by part, for a real divisor x.
// Written out once here so that every routine of those subsystems shares the
// same bits, independent of compiler flags and of std::complex. Where the
// target has SSE2 (every x86-64), sums, differences, scalings, products
// and the two quotients of a division take both parts in one register: each
// lane does the IEEE operation the scalar form does, so the bits are the
// same. (The two-by-two arithmetic of complex_recovering.h keeps its own
// part-by-part forms, which measured faster there.)
#ifndef CALVERA_COMMON_COMPLEX_PLAIN_H
#define CALVERA_COMMON_COMPLEX_PLAIN_H

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "calvera.h"

namespace calvera {
namespace plain {

#if defined(__SSE2__)
// Both parts in one register, for the products and quotients below: every
// operation is the same IEEE operation on each part, so the bits are those
// of the scalar forms.
inline __m128d packed(Complex z) { return _mm_set_pd(z.im, z.re); }
inline Complex unpacked(__m128d v) {
    Complex z;
    _mm_storel_pd(&z.re, v);
    _mm_storeh_pd(&z.im, v);
    return z;
}
inline Complex add(Complex a, Complex b) { return unpacked(_mm_add_pd(packed(a), packed(b))); }
inline Complex sub(Complex a, Complex b) { return unpacked(_mm_sub_pd(packed(a), packed(b))); }
inline Complex scale(Complex a, double s) {
    return unpacked(_mm_mul_pd(packed(a), _mm_set1_pd(s)));
}
#else
inline Complex add(Complex a, Complex b) { return Complex{a.re + b.re, a.im + b.im}; }
inline Complex sub(Complex a, Complex b) { return Complex{a.re - b.re, a.im - b.im}; }
inline Complex scale(Complex a, double s) { return Complex{a.re * s, a.im * s}; }
#endif
inline Complex neg(Complex a) { return Complex{-a.re, -a.im}; }

// hypot(x, 0) = |x| exactly (NaN and infinities included), so a part that is
// exactly zero skips the library call without changing a bit.
inline double modulus(Complex z) {
    if (z.im == 0.0) return std::fabs(z.re);
    if (z.re == 0.0) return std::fabs(z.im);
    return std::hypot(z.re, z.im);
}

// Comparisons of moduli decided from squared moduli, with exactly the
// outcome of comparing the moduli hypot gives. |z|^2 = Re^2 + Im^2 carries
// a relative rounding error of at most about 3 units of 2^-53 wherever it
// lies in [2^-900, 2^1000] (below, the squares' underflow can dominate;
// above, they may overflow), and hypot is within one unit of |z|; so where
// two squared moduli differ by more than kSquareTie relative, their hypots
// are ordered the same way. Within kSquareTie of a tie, outside that range,
// and for NaN or infinite parts the moduli themselves are compared. The
// comparisons take each value with its squared modulus (squared_modulus),
// formed once.
constexpr double kSquareTie = 1e-13;
constexpr double kSquareLowest = 0x1p-900;
constexpr double kSquareHighest = 0x1p1000;

inline double squared_modulus(Complex z) { return z.re * z.re + z.im * z.im; }

// Whether a squared modulus lies in the range where it decides (false for
// NaN).
inline bool square_decides(double z2) { return z2 >= kSquareLowest && z2 <= kSquareHighest; }

// modulus(a) > modulus(b), or modulus(a) >= modulus(b) when or_equal, from
// the squared moduli a2 and b2 where they decide and from the moduli near a
// tie.
inline bool modulus_compare(Complex a, double a2, Complex b, double b2, bool or_equal) {
    if (square_decides(a2)) {
        // Against an exact zero: any a in range is larger.
        if (b.re == 0.0 && b.im == 0.0) return true;
        if (square_decides(b2)) {
            if (a2 > b2 * (1.0 + kSquareTie)) return true;
            if (b2 > a2 * (1.0 + kSquareTie)) return false;
        }
    }
    return or_equal ? modulus(a) >= modulus(b) : modulus(a) > modulus(b);
}

// modulus(a) > modulus(b).
inline bool modulus_greater(Complex a, double a2, Complex b, double b2) {
    return modulus_compare(a, a2, b, b2, false);
}

// modulus(a) >= modulus(b).
inline bool modulus_at_least(Complex a, double a2, Complex b, double b2) {
    return modulus_compare(a, a2, b, b2, true);
}

// modulus(z) < bound for a bound > 0 whose square bound2 lies in the range
// where squares decide.
inline bool modulus_below(Complex z, double z2, double bound, double bound2) {
    if (square_decides(z2)) {
        if (z2 < bound2 * (1.0 - kSquareTie)) return true;
        if (z2 > bound2 * (1.0 + kSquareTie)) return false;
    }
    return modulus(z) < bound;
}

// modulus(z) >= bound, likewise (false for a NaN modulus, as the
// comparison of the modulus gives).
inline bool modulus_at_least_bound(Complex z, double z2, double bound, double bound2) {
    if (square_decides(z2)) {
        if (z2 > bound2 * (1.0 + kSquareTie)) return true;
        if (z2 < bound2 * (1.0 - kSquareTie)) return false;
    }
    return modulus(z) >= bound;
}

inline Complex mul(Complex a, Complex b) {
#if defined(__SSE2__)
    // (ar br, ar bi) + (-(ai bi), ai br): the same products and sums, as
    // x - y is x + (-y) to the bit.
    const __m128d bv = packed(b);
    const __m128d t1 = _mm_mul_pd(_mm_set1_pd(a.re), bv);
    const __m128d t2 = _mm_mul_pd(_mm_set1_pd(a.im), _mm_shuffle_pd(bv, bv, 1));
    return unpacked(_mm_add_pd(t1, _mm_xor_pd(t2, _mm_set_pd(0.0, -0.0))));
#else
    return Complex{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
#endif
}

// Smith's scaling of a divisor d depends on d alone: r = smaller part over
// larger, s = larger + smaller * r. Prepared once, it serves several
// numerators with exactly the operations of a fresh quotient.
struct SmithDivisor {
    bool im_larger;  // |Im d| > |Re d|, strictly
    double r;
    double s;
};

inline SmithDivisor smith_divisor(Complex d) {
    SmithDivisor q;
    q.im_larger = std::fabs(d.im) > std::fabs(d.re);
    if (q.im_larger) {
        q.r = d.re / d.im;
        q.s = d.im + d.re * q.r;
    } else {
        q.r = d.im / d.re;
        q.s = d.re + d.im * q.r;
    }
    return q;
}

// The quotient part by part (what divide() computes, without the packing:
// the two-by-two arithmetic tests its parts at once, which measured faster
// this way).
inline Complex divide_parts(Complex p, const SmithDivisor &q) {
    if (q.im_larger) return Complex{(p.re * q.r + p.im) / q.s, (p.im * q.r - p.re) / q.s};
    return Complex{(p.re + p.im * q.r) / q.s, (p.im - p.re * q.r) / q.s};
}

// The two quotients by q.s are formed together (one packed division where
// the target has SSE2: the same correctly rounded quotients).
inline Complex divide(Complex p, const SmithDivisor &q) {
    double a, b;
    if (q.im_larger) {
        a = p.re * q.r + p.im;
        b = p.im * q.r - p.re;
    } else {
        a = p.re + p.im * q.r;
        b = p.im - p.re * q.r;
    }
#if defined(__SSE2__)
    const __m128d quotient = _mm_div_pd(_mm_set_pd(b, a), _mm_set1_pd(q.s));
    Complex z;
    _mm_storel_pd(&z.re, quotient);
    _mm_storeh_pd(&z.im, quotient);
    return z;
#else
    return Complex{a / q.s, b / q.s};
#endif
}

inline Complex div(Complex p, Complex d) { return divide(p, smith_divisor(d)); }

inline Complex recip(Complex d) { return div(Complex{1.0, 0.0}, d); }

// 1/d from Smith's scaling alone: (r/s, -1/s) or (1/s, -r/s). The quotient
// (1 + 0i)/d forms r + 0 and 0 - r instead of r and -r, which turns a zero
// ratio into +0; here a zero ratio keeps its sign. The scattering recursion
// inverts its 2x2 blocks this way, and its results carry those zero signs.
inline Complex recip_direct(Complex d) {
    const SmithDivisor q = smith_divisor(d);
    const double a = q.im_larger ? q.r : 1.0;
    const double b = q.im_larger ? -1.0 : -q.r;
#if defined(__SSE2__)
    const __m128d quotient = _mm_div_pd(_mm_set_pd(b, a), _mm_set1_pd(q.s));
    Complex z;
    _mm_storel_pd(&z.re, quotient);
    _mm_storeh_pd(&z.im, quotient);
    return z;
#else
    return Complex{a / q.s, b / q.s};
#endif
}

// A complex value divided by a real one, part by part.
inline Complex div_real(Complex z, double x) { return Complex{z.re / x, z.im / x}; }

}  // namespace plain
}  // namespace calvera

#endif
