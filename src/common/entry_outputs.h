// What the public entry points do with their outputs: the checks of a call
// before its first entry, the domain of each entry's own inputs, and the
// failure rule (every output of an entry that failed NaN, both parts of a
// complex value, and its status). An output the host did not ask for is
// NULL and is skipped.
#ifndef CALVERA_COMMON_ENTRY_OUTPUTS_H
#define CALVERA_COMMON_ENTRY_OUTPUTS_H

#include <cmath>
#include <cstdint>
#include <limits>

#include "calvera.h"
#include "common/stack_check.h"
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

// The outputs of one public call: up to four arrays of a fixed number of
// values per entry (doubles or complex values), any of them NULL, and the
// status array.
class EntryOutputs {
  public:
    explicit EntryOutputs(int32_t *status) : status_(status) {}
    EntryOutputs &add(double *values, int64_t width) {
        arrays_[count_++] = Array{values, nullptr, width};
        return *this;
    }
    EntryOutputs &add(Complex *values, int64_t width) {
        arrays_[count_++] = Array{nullptr, values, width};
        return *this;
    }
    int32_t *status() const { return status_; }

    // Entries [begin, end) failed with `code`: every value NaN, every status
    // the code.
    void fail(int64_t begin, int64_t end, int32_t code) const {
        for (int a = 0; a < count_; ++a) {
            nan_entries(arrays_[a].real, arrays_[a].width, begin, end);
            nan_entries(arrays_[a].complex, arrays_[a].width, begin, end);
        }
        mark_entries(status_, begin, end, code);
    }

    // Records entry k's outcome: its status, NaN outputs unless kOk.
    // Returns the code.
    int32_t record(int64_t k, int32_t code) const {
        if (code != kOk) fail(k, k + 1, code);
        status_[k] = code;
        return code;
    }

    // Entry k's outcome: its inputs' own fault when it has one, else the
    // status the core wrote. Returns the outcome.
    int32_t settle(int64_t k, int32_t input_fault) const {
        return record(k, input_fault != kOk ? input_fault : status_[k]);
    }

  private:
    struct Array {
        double *real;
        Complex *complex;
        int64_t width;
    };
    Array arrays_[4] = {};
    int count_ = 0;
    int32_t *status_;
};

// The inputs of a call over a grid of n_w wavelengths times n_p points.
struct GridInputs {
    const calvera_stack *stack;
    int32_t n_w;
    const double *wavelengths;
    int32_t n_p;
    const double *angles;
    const double *azimuths;
    int32_t n_threads;
};

// The checks every grid call makes before its first entry, in this order:
// a negative count or a grid beyond kMaxEntries (nothing written), a
// negative thread count or a required array missing (kBadArgument for
// every entry), a stack that breaks `rules` (kBadStack for every entry).
// Returns kOk, or the code of the call.
int32_t check_grid_call(const GridInputs &in, StackRules rules, const EntryOutputs &out);

}  // namespace calvera

#endif
