// Complex arithmetic of the matrix kernels and the four-by-four solver.
//
// Plain rules, nothing recovers infinities or NaNs:
//   |z|   = hypot(Re z, Im z)
//   a*b   = (ar*br - ai*bi) + i(ar*bi + ai*br)
//   p/d   = Smith's scaled quotient, the branch chosen by |Im d| > |Re d|
//           (strictly), so that equal magnitudes take the second branch.
//   1/d   = the quotient with p = 1.
// Written out once here so that every routine of those subsystems shares the
// same bits, independent of compiler flags and of std::complex.
#ifndef CALVERA_COMMON_COMPLEX_PLAIN_H
#define CALVERA_COMMON_COMPLEX_PLAIN_H

#include <cmath>

#include "calvera.h"

namespace calvera {
namespace plain {

inline Complex add(Complex a, Complex b) { return Complex{a.re + b.re, a.im + b.im}; }
inline Complex sub(Complex a, Complex b) { return Complex{a.re - b.re, a.im - b.im}; }
inline Complex neg(Complex a) { return Complex{-a.re, -a.im}; }
inline Complex scale(Complex a, double s) { return Complex{a.re * s, a.im * s}; }
inline Complex conj(Complex a) { return Complex{a.re, -a.im}; }

inline double modulus(Complex z) { return std::hypot(z.re, z.im); }

inline Complex mul(Complex a, Complex b) {
    return Complex{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

inline Complex div(Complex p, Complex d) {
    if (std::fabs(d.im) > std::fabs(d.re)) {
        const double r = d.re / d.im;
        const double s = d.im + d.re * r;
        return Complex{(p.re * r + p.im) / s, (p.im * r - p.re) / s};
    }
    const double r = d.im / d.re;
    const double s = d.re + d.im * r;
    return Complex{(p.re + p.im * r) / s, (p.im - p.re * r) / s};
}

inline Complex recip(Complex d) { return div(Complex{1.0, 0.0}, d); }

}  // namespace plain
}  // namespace calvera

#endif
