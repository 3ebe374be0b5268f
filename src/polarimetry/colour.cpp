// CIE 1931 tristimulus values and sRGB of transmission spectra (see
// colour.h).
#include "polarimetry/colour.h"

#include <cmath>

namespace calvera {
namespace polarimetry {

namespace {

// CIE standard illuminant A as CIE 015:2004 defines it (its section 3.1):
// a Planckian radiator with c2 = 1.435e7 nm K at 2848 K, 100 at 560 nm.
double illuminant_a(double nm) {
    const double c2_over_t = 1.435e7 / 2848.0;
    const double ratio = 560.0 / nm;
    return 100.0 * (ratio * ratio * ratio * ratio * ratio) * std::expm1(c2_over_t / 560.0) /
           std::expm1(c2_over_t / nm);
}

}  // namespace

double illuminant_power(Illuminant illuminant, int k) {
    switch (illuminant) {
        case Illuminant::d65:
            return kCie1931[k].d65;
        case Illuminant::a:
            return illuminant_a(kCie1931[k].nm);
        case Illuminant::e:
            break;
    }
    return 100.0;
}

void tristimulus_weights(Illuminant illuminant, double weights[3 * kCieNodes]) {
    double norm = 0.0;
    for (int k = 0; k < kCieNodes; ++k) {
        const double s = illuminant_power(illuminant, k);
        weights[3 * k] = s * kCie1931[k].xbar;
        weights[3 * k + 1] = s * kCie1931[k].ybar;
        weights[3 * k + 2] = s * kCie1931[k].zbar;
        norm += weights[3 * k + 1];
    }
    for (int k = 0; k < 3 * kCieNodes; ++k) weights[k] /= norm;
}

void tristimulus(const double weights[3 * kCieNodes], int32_t n, const double *wavelengths_nm,
                 const double *values, int64_t stride, double xyz[3]) {
    double sum[3] = {0.0, 0.0, 0.0};
    int32_t j = 0;  // the interval [wavelengths[j], wavelengths[j + 1]] in hand
    for (int k = 0; k < kCieNodes; ++k) {
        const double nm = kCieFirstNm + kCieStepNm * k;
        double t;
        if (nm <= wavelengths_nm[0]) {
            t = values[0];
        } else if (nm >= wavelengths_nm[n - 1]) {
            t = values[stride * (n - 1)];
        } else {
            while (wavelengths_nm[j + 1] < nm) ++j;
            const double lo = wavelengths_nm[j], hi = wavelengths_nm[j + 1];
            const double a = values[stride * j], b = values[stride * (j + 1)];
            // Interpolated from the nearer end, so that a node on a sample
            // takes its value exactly and the value stays between a and b
            // (from the farther end, a + (b - a) f loses b entirely when a
            // is many orders larger: at f = 1 it gives 0).
            const double f = (nm - lo) / (hi - lo);
            t = f <= 0.5 ? a + (b - a) * f : b + (a - b) * (1.0 - f);
        }
        for (int c = 0; c < 3; ++c) sum[c] += weights[3 * k + c] * t;
    }
    for (int c = 0; c < 3; ++c) xyz[c] = sum[c];
}

void srgb_of_xyz(const double xyz[3], double rgb[3]) {
    // IEC 61966-2-1:1999, the matrix from CIE XYZ (D65, Y of white = 1) to
    // linear sRGB.
    static const double m[3][3] = {
        {3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}};
    for (int i = 0; i < 3; ++i) {
        double c = m[i][0] * xyz[0] + m[i][1] * xyz[1] + m[i][2] * xyz[2];
        if (!std::isfinite(c)) {
            // Tristimulus values near the largest double overflow the sum:
            // its sign, from the values scaled by 2^-64, clips it.
            const double scaled = m[i][0] * std::ldexp(xyz[0], -64) +
                                  m[i][1] * std::ldexp(xyz[1], -64) +
                                  m[i][2] * std::ldexp(xyz[2], -64);
            c = scaled > 0.0 ? 1.0 : 0.0;
        }
        c = c > 1.0 ? 1.0 : (c > 0.0 ? c : 0.0);
        rgb[i] = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    }
}

}  // namespace polarimetry
}  // namespace calvera
