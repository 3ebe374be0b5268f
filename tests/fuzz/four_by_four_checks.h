// Checks shared by the four-by-four fuzz targets: the eight output factors
// of one angle, evaluated as the stack model evaluates them, and the
// relation between the power and the amplitude of one written entry.
#ifndef CALVERA_FUZZ_FOUR_BY_FOUR_CHECKS_H
#define CALVERA_FUZZ_FOUR_BY_FOUR_CHECKS_H

#include <cfloat>
#include <cmath>

#include "fuzz_support.h"

namespace calvera_fuzz {

inline constexpr double kCut = 1.0000000168623835e-16;

// The eight factors of one angle, in the stack model's order of evaluation.
inline void factors(double alpha, double n_in, double n_out, double f[8]) {
    const double sin_alpha = std::sin(alpha);
    const double c = std::cos(alpha);
    f[0] = 1.0;
    f[2] = 1.0 / (c * c);
    f[1] = 1.0 / f[2];
    f[3] = 1.0;
    const double ratio_sin = (n_in / n_out) * sin_alpha;
    const double w = 1.0 - ratio_sin * ratio_sin;
    if (w < 0.0) {
        f[4] = f[5] = f[6] = f[7] = 0.0;
        return;
    }
    const double cos_beta = std::sqrt(w);
    const double cos2_beta = cos_beta * cos_beta;
    f[7] = (n_out / n_in) * cos_beta / c;
    f[4] = f[7] * (c * c) / cos2_beta;
    f[5] = f[7] * (c * c);
    f[6] = f[7] / cos2_beta;
}

// power = f m and amplitude = sqrt(f) z for one cut element z, m = |z|^2.
inline void check_entry(int k, double f, double P, Complex A) {
    note("entry %d: f = %.17g, power = %.17g, amplitude = (%.17g, %.17g)", k + 1, f, P, A.re, A.im);
    const bool nan_a = std::isnan(A.re) || std::isnan(A.im);
    const double rf = std::sqrt(f);
    if (std::isnan(rf)) {  // f NaN or negative: no real root
        FUZZ_REQUIRE(std::isnan(A.re) && std::isnan(A.im));
        if (std::isnan(f))
            FUZZ_REQUIRE(std::isnan(P));
        else
            FUZZ_REQUIRE(std::isnan(P) || P <= 0.0);
        return;
    }
    if (f == 0.0) {
        // 0 * z is NaN where z has an infinite or NaN part, and then m is
        // infinite or NaN too; otherwise 0 * z is zero and 0 * m zero, or
        // NaN when m = |z|^2 overflowed for a finite z.
        if (nan_a)
            FUZZ_REQUIRE(std::isnan(P));
        else
            FUZZ_REQUIRE((P == 0.0 || std::isnan(P)) && A.re == 0.0 && A.im == 0.0);
        return;
    }
    if (std::isinf(f)) {
        FUZZ_REQUIRE(std::isnan(P) || P == HUGE_VAL);
        FUZZ_REQUIRE(!std::isfinite(A.re) && !std::isfinite(A.im));
        if (P == HUGE_VAL) FUZZ_REQUIRE(std::isinf(A.re) || std::isinf(A.im));
        if (std::isnan(P)) FUZZ_REQUIRE(nan_a);
        return;
    }
    // Finite positive factor with a finite positive root.
    FUZZ_REQUIRE(nan_a == std::isnan(P));
    if (nan_a) return;
    if (std::isinf(A.re) || std::isinf(A.im)) {
        FUZZ_REQUIRE(P == HUGE_VAL);
        return;
    }
    FUZZ_REQUIRE(P >= 0.0);
    const long double az =
        static_cast<long double>(A.re) * A.re + static_cast<long double>(A.im) * A.im;
    if (az == 0.0L) {
        // z itself was cut (or sqrt(f) z underflowed, possible only for a
        // root below 1e-140).
        if (rf >= 1e-140) FUZZ_REQUIRE(P == 0.0);
        return;
    }
    const long double mz = az / f;  // |z|^2 without overflow or underflow
    const long double big = DBL_MAX;
    if (az >= 1e-290L) FUZZ_REQUIRE(mz > static_cast<long double>(kCut) * (1.0L - 1e-9L));
    if (mz > big * (1.0L + 1e-12L) || az > big * (1.0L + 1e-12L)) {
        FUZZ_REQUIRE(P == HUGE_VAL);
    } else if (mz < big * (1.0L - 1e-12L) && az < big * (1.0L - 1e-12L)) {
        FUZZ_REQUIRE(std::isfinite(P));
        const long double diff = std::fabs(static_cast<long double>(P) - az);
        FUZZ_REQUIRE(diff <= 1e-13L * az + 1e-320L);
    }
}

// All eight entries of one written point at incidence alpha (radians).
inline void check_point(double alpha, double n_in, double n_out, const double *power,
                        const Complex *amplitude) {
    double f[8];
    factors(alpha, n_in, n_out, f);
    for (int k = 0; k < 8; ++k) check_entry(k, f[k], power[k], amplitude[k]);
}

}  // namespace calvera_fuzz

#endif
