// Stokes vectors of polarisation ellipses, through Mueller matrices, and
// their degree and ellipse of polarisation.
#include "polarimetry/stokes.h"

#include <cmath>

#include "common/numbers.h"
#include "common/status.h"

namespace calvera {
namespace polarimetry {

namespace {

constexpr double kHalfPi = kPi / 2;  // exact: a power-of-two scaling
constexpr double kQuarterPi = kPi / 4;

// sin and cos of x, with x reduced by the nearest whole number of quarter
// turns kHalfPi first. For x = n kHalfPi (n small) the remainder is exactly
// 0, so the results are exact 0 and +-1.
void sin_cos_by_quarter_turns(double x, double &s, double &c) {
    const double turns = std::nearbyint(x / kHalfPi);
    const double r = x - turns * kHalfPi;
    const double sr = std::sin(r), cr = std::cos(r);
    // sin(r + n pi/2), cos(r + n pi/2) for n mod 4.
    const double n = std::fmod(turns, 4.0);
    const int quarter = static_cast<int>(n < 0 ? n + 4.0 : n);
    switch (quarter) {
        case 0:
            s = sr;
            c = cr;
            break;
        case 1:
            s = cr;
            c = -sr;
            break;
        case 2:
            s = -sr;
            c = -cr;
            break;
        default:
            s = -cr;
            c = sr;
            break;
    }
}

// Tolerance on |S| <= S0 for vectors that are fully polarised up to
// rounding.
constexpr double kStokesTolerance = 1e-12;

}  // namespace

int32_t stokes_of_ellipse(double azimuth, double ellipticity, double *stokes) {
    int32_t status = kOk;
    if (!std::isfinite(azimuth) || !std::isfinite(ellipticity)) {
        status = kNotFinite;
    } else if (std::fabs(ellipticity) > kQuarterPi) {
        status = kBadValue;
    }
    if (status != kOk) {
        for (int k = 0; k < 4; ++k) stokes[k] = NAN;
        return status;
    }
    double s2a, c2a, s2e, c2e;
    sin_cos_by_quarter_turns(2.0 * azimuth, s2a, c2a);
    sin_cos_by_quarter_turns(2.0 * ellipticity, s2e, c2e);
    stokes[0] = 1.0;
    stokes[1] = c2e * c2a;
    stokes[2] = c2e * s2a;
    stokes[3] = s2e;
    return kOk;
}

void transform_stokes(const double *m, const double *in, double *out) {
    for (int k = 0; k < 4; ++k) {
        out[k] = ((m[k] * in[0] + m[4 + k] * in[1]) + m[8 + k] * in[2]) + m[12 + k] * in[3];
    }
}

int32_t describe_stokes(const double *stokes, double *degree, double *azimuth,
                        double *ellipticity) {
    const double linear = std::hypot(stokes[1], stokes[2]);
    const double polarised = std::hypot(linear, stokes[3]);
    *azimuth = NAN;
    *ellipticity = NAN;
    if (linear > 0.0) {
        const double a = 0.5 * std::atan2(stokes[2], stokes[1]);
        // atan2 gives -pi for S2 = -0, S1 < 0: the same axis as +pi/2.
        *azimuth = a == -kHalfPi ? kHalfPi : a;
    }
    if (polarised > 0.0) *ellipticity = 0.5 * std::atan2(stokes[3], linear);
    const double s0 = stokes[0];
    if (!(s0 > 0.0) || !std::isfinite(s0)) {
        *degree = NAN;
        return kNoLight;
    }
    *degree = polarised / s0;
    return kOk;
}

int32_t check_stokes(const double *stokes) {
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(stokes[k])) return kNotFinite;
    const double polarised = std::hypot(std::hypot(stokes[1], stokes[2]), stokes[3]);
    if (stokes[0] < 0.0 || polarised > stokes[0] * (1.0 + kStokesTolerance)) {
        return kBadValue;
    }
    return kOk;
}

}  // namespace polarimetry
}  // namespace calvera
