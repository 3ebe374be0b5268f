// Transcendental complex functions shared by both solvers: the principal
// square root (non-negative real part; on the negative real axis the sign of
// the zero imaginary part picks the side) and the exponential
// exp(x + iy) = e^x (cos y + i sin y). Both come from the C mathematics
// library (csqrt, cexp), reached through std::complex only for these calls.
#ifndef CALVERA_COMMON_COMPLEX_FUNCTIONS_H
#define CALVERA_COMMON_COMPLEX_FUNCTIONS_H

#include <complex>

#include "calvera.h"

namespace calvera {

inline Complex csqrt(Complex z) {
    const std::complex<double> r = std::sqrt(std::complex<double>(z.re, z.im));
    return Complex{r.real(), r.imag()};
}

inline Complex cexp(Complex z) {
    const std::complex<double> r = std::exp(std::complex<double>(z.re, z.im));
    return Complex{r.real(), r.imag()};
}

}  // namespace calvera

#endif
