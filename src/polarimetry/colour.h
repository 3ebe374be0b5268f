// Colour of transmission spectra: CIE 1931 tristimulus values under a
// standard illuminant, and their sRGB encoding.
//
// Tristimulus values of a spectrum of power fractions T(lambda) seen under an
// illuminant of relative spectral power S(lambda), by the CIE's summation at
// 5 nm over 380-780 nm:
//   X = sum S T xbar / sum S ybar,  Y = sum S T ybar / sum S ybar,
//   Z = sum S T zbar / sum S ybar,
// so that a perfect transmitter (T = 1) has Y = 1 and the illuminant's white
// point. T is taken at the CIE nodes by linear interpolation between the
// given wavelengths, and held at its first (last) value below (above) them.
//
// sRGB (IEC 61966-2-1:1999): linear components from XYZ by the standard's
// matrix (D65 white, no chromatic adaptation: under another illuminant its
// white looks as that illuminant does), each clipped to [0, 1], then the
// standard's transfer curve 12.92 c below 0.0031308 and
// 1.055 c^(1/2.4) - 0.055 above.
#ifndef CALVERA_POLARIMETRY_COLOUR_H
#define CALVERA_POLARIMETRY_COLOUR_H

#include <cstdint>

namespace calvera {
namespace polarimetry {

// The illuminants: CIE D65 (daylight, 6504 K), CIE A (incandescent, the
// Planckian radiator at 2856 K as the CIE defines it), equal energy E.
enum class Illuminant : int32_t { d65 = 0, a = 1, e = 2 };
constexpr int32_t kIlluminantCount = 3;

// The CIE nodes: 81 wavelengths, 380 to 780 nm by 5 nm.
constexpr int kCieNodes = 81;
constexpr double kCieFirstNm = 380.0;
constexpr double kCieStepNm = 5.0;

// One CIE node: wavelength (nm), the 1931 2-degree colour-matching
// functions, the relative spectral power of D65 (100 at 560 nm).
struct CieNode {
    int nm;
    double xbar, ybar, zbar, d65;
};
extern const CieNode kCie1931[kCieNodes];

// Relative spectral power of an illuminant at CIE node k.
double illuminant_power(Illuminant illuminant, int k);

// The weights of the sum at each node, S xbar / N, S ybar / N, S zbar / N
// with N = sum S ybar: weights[3 k + c].
void tristimulus_weights(Illuminant illuminant, double weights[3 * kCieNodes]);

// XYZ of one spectrum: values[j] at wavelengths_nm[j] (n >= 1, strictly
// increasing), with the weights above.
void tristimulus(const double weights[3 * kCieNodes], int32_t n, const double *wavelengths_nm,
                 const double *values, int64_t stride, double xyz[3]);

// sRGB of XYZ (components in [0, 1]).
void srgb_of_xyz(const double xyz[3], double rgb[3]);

}  // namespace polarimetry
}  // namespace calvera

#endif
