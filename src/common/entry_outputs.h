// What the public entry points do with the outputs of an entry that
// failed: every value NaN (both parts of a complex value), and the status.
// An output the host did not ask for is NULL and is skipped.
#ifndef CALVERA_COMMON_ENTRY_OUTPUTS_H
#define CALVERA_COMMON_ENTRY_OUTPUTS_H

#include <cmath>
#include <cstdint>
#include <limits>

#include "calvera.h"
#include "common/status.h"

namespace calvera {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// values [begin * width, end * width) of an optional output set to NaN.
inline void nan_entries(double *out, int64_t width, int64_t begin, int64_t end) {
    if (!out) return;
    for (int64_t k = begin * width; k < end * width; ++k) out[k] = kNaN;
}
inline void nan_entries(Complex *out, int64_t width, int64_t begin, int64_t end) {
    if (!out) return;
    for (int64_t k = begin * width; k < end * width; ++k) out[k] = Complex{kNaN, kNaN};
}

// status[begin .. end) set to `code` (status may be NULL).
inline void mark_entries(int32_t *status, int64_t begin, int64_t end, int32_t code) {
    if (status) fill_status(status + begin, end - begin, code);
}

inline bool finite(Complex z) { return std::isfinite(z.re) && std::isfinite(z.im); }

// A wavelength's own fault (for every entry at that wavelength), or 0.
inline int32_t wavelength_fault(double wavelength) {
    if (!std::isfinite(wavelength)) return kNotFinite;
    if (!(wavelength > 0.0)) return kBadValue;
    return kOk;
}

// A direction's own fault: an angle of incidence or azimuth offset NaN or
// infinite, or an angle at or beyond grazing incidence (no incident flux
// to refer the outputs to). 0 when the direction is valid.
inline int32_t direction_fault(double angle, double azimuth) {
    if (!std::isfinite(angle) || !std::isfinite(azimuth)) return kNotFinite;
    if (!(std::fabs(angle) < 1.5707963267948966)) return kBadValue;
    return kOk;
}

// The largest number of entries of one call: grids are counted in 64 bits
// and refused beyond it.
constexpr int64_t kMaxEntries = 2147483647;

}  // namespace calvera

#endif
