// Stokes vectors: of a fully polarised wave given by its polarisation
// ellipse, after a Mueller matrix, and the degree of polarisation and the
// ellipse of any Stokes vector. Basis and sign of S3 as in mueller.h: S3 > 0
// for light turning clockwise as seen by an observer looking towards the
// source (right-handed in Born & Wolf's sense).
//
// The ellipse: azimuth alpha of its major axis, measured from p towards s
// (counter-clockwise for that observer), and ellipticity angle epsilon with
// tan(epsilon) = +-(minor axis / major axis), positive for S3 > 0:
//   S = S0 (1, cos 2 epsilon cos 2 alpha, cos 2 epsilon sin 2 alpha,
//           sin 2 epsilon) for a fully polarised wave.
// So p is (alpha, epsilon) = (0, 0), s (pi/2, 0), +45 degrees (pi/4, 0),
// right-handed circular (any, pi/4) = (1, 0, 0, 1).
#ifndef CALVERA_POLARIMETRY_STOKES_H
#define CALVERA_POLARIMETRY_STOKES_H

#include <cstdint>

namespace calvera {
namespace polarimetry {

// Unit-intensity Stokes vector (S0 = 1) of the ellipse (azimuth,
// ellipticity), angles in radians. The doubled angles are reduced by
// quarter turns of the double nearest pi before their sine and cosine are
// taken, so whole multiples of pi/4 (as radians converted from degrees
// give them) yield exact zeros and ones: p, s, +-45 degrees and both
// circular states are exact. Returns kNotFinite for a non-finite
// angle and kBadValue for |ellipticity| > pi/4 (the nearest
// double); then all four entries are NaN.
int32_t stokes_of_ellipse(double azimuth, double ellipticity, double *stokes);

// stokes_out = mueller * stokes_in (mueller column by column as in
// mueller.h), each row summed from the first column to the last.
void transform_stokes(const double *mueller, const double *stokes_in, double *stokes_out);

// Degree of polarisation sqrt(S1^2 + S2^2 + S3^2) / S0, and the ellipse of
// the polarised part: azimuth (1/2) atan2(S2, S1) in (-pi/2, pi/2],
// ellipticity (1/2) atan2(S3, sqrt(S1^2 + S2^2)) in [-pi/4, pi/4]. The
// azimuth is NaN where S1 = S2 = 0 (circular or unpolarised light: no major
// axis), the ellipticity NaN where S1 = S2 = S3 = 0. Returns
// kNoLight (degree NaN) when S0 is not a positive finite
// number.
int32_t describe_stokes(const double *stokes, double *degree, double *azimuth, double *ellipticity);

// Whether a Stokes vector can describe light: finite, S0 >= 0 and
// sqrt(S1^2 + S2^2 + S3^2) <= S0 within a relative 1e-12 (the rounding of a
// computed fully polarised vector). kOk, NotFinite or
// NotPhysical.
int32_t check_stokes(const double *stokes);

}  // namespace polarimetry
}  // namespace calvera

#endif
