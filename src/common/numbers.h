// The constants and the small tests of values that every folder uses: pi,
// whether values are finite, and the NaN that a failed entry's outputs get.
#ifndef CALVERA_COMMON_NUMBERS_H
#define CALVERA_COMMON_NUMBERS_H

#include <cmath>
#include <cstdint>

#include "calvera.h"

namespace calvera {

constexpr double kPi = 3.14159265358979323846;  // the double nearest pi

// Both parts of z finite.
inline bool is_finite(Complex z) { return std::isfinite(z.re) && std::isfinite(z.im); }

// Every one of x[0 .. n-1] finite.
inline bool all_finite(const double *x, int64_t n) {
    for (int64_t k = 0; k < n; ++k)
        if (!std::isfinite(x[k])) return false;
    return true;
}

inline bool all_finite(const Complex *z, int64_t n) {
    for (int64_t k = 0; k < n; ++k)
        if (!is_finite(z[k])) return false;
    return true;
}

// x[0 .. n-1] = NaN.
inline void fill_nan(double *x, int64_t n) {
    for (int64_t k = 0; k < n; ++k) x[k] = NAN;
}

}  // namespace calvera

#endif
