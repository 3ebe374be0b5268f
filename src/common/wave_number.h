// The vacuum wave number k0 = 2 pi / lambda that both solvers derive from
// the host's wavelength (in the length unit of the layer thicknesses).
#ifndef CALVERA_COMMON_WAVE_NUMBER_H
#define CALVERA_COMMON_WAVE_NUMBER_H

namespace calvera {

// 2 pi rounded to the nearest double.
constexpr double kTwoPi = 6.283185307179586;

inline double wave_number(double wavelength) { return kTwoPi / wavelength; }

}  // namespace calvera

#endif
