// The reader of measurement files: a CSV table whose header names the
// columns and whose rows are numbers, one per column. What the columns mean
// (wavelength, angle, Psi, ...) is judged by the host from the names; this
// reader gives the names, the numbers column by column and the file line
// of every row.
#ifndef CALVERA_MATERIALS_MEASUREMENT_FILE_H
#define CALVERA_MATERIALS_MEASUREMENT_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace calvera {
namespace materials {

struct MeasurementRead {
    int32_t header_line = 0;         // 0 when no header was read
    std::vector<std::string> names;  // as the header gives them, trimmed
    std::vector<std::vector<double>> columns;
    std::vector<int32_t> lines;  // file line of each row
    std::string message;         // why the file was refused; empty when read
};

// Reads the file; false with out->message set on a refusal (the header is
// kept when the refusal is in the rows).
bool read_measurement_file(const char *path, int32_t separator, MeasurementRead *out);

}  // namespace materials
}  // namespace calvera

#endif
