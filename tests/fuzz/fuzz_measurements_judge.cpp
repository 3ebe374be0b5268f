// Fuzz target: calvera_measurements_judge, the judgement of a host's table
// of measurements (the counts and the sizes it takes, the names, the units
// and the values).
//
// Input: the column count (0..8, hostile counts up to 64), the row count
// (0..16, hostile counts up to 64), a unit byte each for the wavelengths
// and the angles, then per column a name byte (a vocabulary of canonical
// names, aliases, names with units, mixed kinds and garbage), then the
// values column by column. Every array is an exact-size heap block.
// Properties:
//  - no input changes; the status is CALVERA_OK or CALVERA_BAD_ARGUMENT,
//    with a message exactly when refused, and a refused handle hands out
//    nothing;
//  - accepted data have wavelength and angle first, at least one measured
//    column, the input's row count, and each output column is one input
//    column bit for bit; every value finite, wavelengths positive, angles
//    of incidence in [0, 90) degrees (or radians below a right angle), Psi
//    in [0, 90] degrees, uncertainties positive.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "file_readers_support.h"

using namespace calvera_fuzz;

namespace {

const char *const kNames[] = {
    "wavelength", "angle",         "Psi",
    "Delta",      "sigma_Psi",     "sigma_Delta",
    "Rpp",        "Rss",           "sigma_Rpp",
    "Tps",        "m11",           "m34",
    "sigma_m34",  "lambda_um",     "AOI (deg)",
    "psi [rad]",  "wavelength nm", "angle_degrees",
    "Rpp_deg",    "Chi",           "sigma_wavelength",
    "",           "1.5",           "wavelength (\xC2\xB5m)",
    "DELTA",
};
const char *const kUnits[] = {nullptr, "nm", "um", "\xC2\xB5m", "deg", "rad", "x", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const int32_t n_columns = in.count(0, 8, 64);
    const int32_t n_rows = in.count(0, 16, 64);
    const char *wavelength_unit = kUnits[in.byte() % 8];
    const char *angle_unit = kUnits[in.byte() % 8];
    const size_t nc = n_columns > 0 ? static_cast<size_t>(n_columns) : 0;
    const size_t nr = n_rows > 0 ? static_cast<size_t>(n_rows) : 0;
    Exact<const char *> names(static_cast<int64_t>(nc));
    for (size_t j = 0; j < nc; ++j) names[j] = kNames[in.byte() % (sizeof kNames / sizeof *kNames)];
    std::vector<Exact<double>> columns;
    Exact<const double *> pointers(static_cast<int64_t>(nc));
    for (size_t j = 0; j < nc; ++j) {
        columns.emplace_back(static_cast<int64_t>(nr));
        for (size_t i = 0; i < nr; ++i) columns[j][i] = in.value();
        pointers[j] = columns[j].data();
    }
    std::vector<std::vector<double>> copies;
    for (size_t j = 0; j < nc; ++j) copies.emplace_back(columns[j].data(), columns[j].data() + nr);

    calvera_measurements *m = nullptr;
    const calvera_status status = calvera_measurements_judge(
        n_columns, names.data(), n_rows, pointers.data(), wavelength_unit, angle_unit, &m);
    if (m == nullptr) violated("no handle");
    for (size_t j = 0; j < nc; ++j) {
        if (nr > 0 && std::memcmp(copies[j].data(), columns[j].data(), nr * sizeof(double)) != 0) {
            violated("an input column changed");
        }
    }
    const std::string message = calvera_measurements_message(m);
    if (status != CALVERA_OK && status != CALVERA_BAD_ARGUMENT) violated("status neither 0 nor 7");
    if ((status == CALVERA_OK) != message.empty()) violated("message exactly when refused");
    const int32_t out_columns = calvera_measurements_columns(m);
    const int32_t rows = calvera_measurements_rows(m);
    if (status != CALVERA_OK) {
        if (out_columns != 0 || rows != 0 || calvera_measurements_column(m, 0) != nullptr) {
            violated("a refused table hands out data");
        }
        calvera_measurements_free(m);
        return 0;
    }
    if (out_columns < 3 || rows != n_rows) violated("accepted data keep rows and columns");
    if (calvera_measurements_lines(m) != nullptr) violated("a host's table has no lines");
    const bool degrees = std::string(calvera_measurements_angle_unit(m)) == "deg";
    const double right = degrees ? 90.0 : 1.5707963267948966;
    for (int32_t k = 0; k < out_columns; ++k) {
        const std::string name = calvera_measurements_column_name(m, k);
        if (k == 0 && name != "wavelength") violated("wavelength first");
        if (k == 1 && name != "angle") violated("angle second");
        const double *v = calvera_measurements_column(m, k);
        bool matched = false;
        for (size_t j = 0; j < nc && !matched; ++j) {
            matched = nr == 0 || std::memcmp(v, copies[j].data(), nr * sizeof(double)) == 0;
        }
        if (!matched) violated("an output column that is no input column");
        for (int32_t i = 0; i < rows; ++i) {
            const double x = v[i];
            if (!std::isfinite(x)) violated("a value that is not finite");
            if (name == "wavelength" && !(x > 0)) violated("a wavelength not positive");
            if (name == "angle" && !(x >= 0 && x < right)) violated("an angle beyond grazing");
            if (name == "Psi" && !(x >= 0 && x <= right)) violated("Psi outside a right angle");
            if (name.rfind("sigma_", 0) == 0 && !(x > 0)) violated("an uncertainty not positive");
        }
    }
    calvera_measurements_free(m);
    return 0;
}
