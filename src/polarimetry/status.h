// Per-point outcome codes shared by the polarimetry routines (Mueller
// matrices, Stokes vectors, generalised ellipsometry) and their C entry
// points. A larger code is a worse outcome, so the status of a whole call is
// the largest code of its points.
#ifndef CALVERA_POLARIMETRY_STATUS_H
#define CALVERA_POLARIMETRY_STATUS_H

#include <cstdint>

namespace calvera {
namespace polarimetry {

enum PolarimetryStatus : int32_t {
    kPolarimetryComputed = 0,
    // No light to divide by: m11 = 0 where a normalised Mueller matrix was
    // asked for, or S0 = 0 where the polarisation of a Stokes vector was.
    kPolarimetryNoIntensity = 1,
    // An input entry is NaN or infinite (for instance a sweep point that the
    // solver could not compute).
    kPolarimetryNotFinite = 2,
    // An input is outside its physical range: a Stokes vector with
    // S0 < sqrt(S1^2 + S2^2 + S3^2), or an ellipticity angle beyond pi/4.
    kPolarimetryNotPhysical = 3,
    // A switch argument outside its values (normalise or delta_convention
    // other than 0 or 1): nothing is computed, every output is NaN.
    kPolarimetryBadArgument = 4,
};

}  // namespace polarimetry
}  // namespace calvera

#endif
