// The hosts' wavelength units and the reported ends of a material's range:
// one definition of "the end as reported in nm" (the end in micrometres
// times 1000), and the conversion of wavelengths back to micrometres that
// takes that reported value to the end itself.
#include <cstring>

#include "calvera/materials.h"
#include "common/status.h"

namespace {

// Micrometres per unit: 1e-3 for nm, 1 for um; 0 for anything else.
double per_unit(const char *unit) {
    if (unit == nullptr) return 0.0;
    if (std::strcmp(unit, "nm") == 0) return 1e-3;
    if (std::strcmp(unit, "um") == 0 || std::strcmp(unit, "\xC2\xB5m") == 0 ||
        std::strcmp(unit, "\xCE\xBCm") == 0) {
        return 1.0;
    }
    return 0.0;
}

// A length in micrometres as it is reported in the unit, and back. The
// nanometre conversions multiply and divide by 1000 (not by 1e-3, which
// is not exact): the values the hosts have always shown.
double reported(double um, double scale) { return scale == 1.0 ? um : um * 1000.0; }
double to_um(double value, double scale) { return scale == 1.0 ? value : value / 1000.0; }

}  // namespace

extern "C" {

CALVERA_API calvera_status calvera_material_range_in_unit(const char *unit, const double *range_um,
                                                          double *range) {
    const double scale = per_unit(unit);
    if (scale == 0.0 || range_um == nullptr || range == nullptr) {
        return static_cast<calvera_status>(calvera::kBadArgument);
    }
    const double lo = reported(range_um[0], scale), hi = reported(range_um[1], scale);
    range[0] = lo;
    range[1] = hi;
    return static_cast<calvera_status>(calvera::kOk);
}

CALVERA_API calvera_status calvera_material_wavelengths_um(const char *unit, const double *range_um,
                                                           int32_t n, const double *wavelengths,
                                                           double *wavelengths_um) {
    const double scale = per_unit(unit);
    if (scale == 0.0 || n < 0 || (n > 0 && (wavelengths == nullptr || wavelengths_um == nullptr))) {
        return static_cast<calvera_status>(calvera::kBadArgument);
    }
    double ends[2] = {0.0, 0.0};
    if (range_um != nullptr) {
        ends[0] = reported(range_um[0], scale);
        ends[1] = reported(range_um[1], scale);
    }
    for (int32_t i = 0; i < n; ++i) {
        const double w = wavelengths[i];
        if (range_um != nullptr && w == ends[0]) {
            wavelengths_um[i] = range_um[0];
        } else if (range_um != nullptr && w == ends[1]) {
            wavelengths_um[i] = range_um[1];
        } else {
            wavelengths_um[i] = to_um(w, scale);
        }
    }
    return static_cast<calvera_status>(calvera::kOk);
}

}  // extern "C"
