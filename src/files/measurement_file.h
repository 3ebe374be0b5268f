// Measurements read from a CSV file or handed over by a host: the columns
// in their canonical order and names, the kind of measurement and the
// units, after the judgement of measurement_table.h.
#ifndef CALVERA_FILES_MEASUREMENT_FILE_H
#define CALVERA_FILES_MEASUREMENT_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace calvera {
namespace files {

struct MeasurementRead {
    std::vector<std::string> names;  // canonical: wavelength, angle, Psi, ..., sigma_Psi, ...
    std::vector<std::vector<double>> columns;
    std::vector<int32_t> lines;  // file line of each row (empty for a host's table)
    std::string quantity, wavelength_unit, angle_unit;
    std::string message;  // why the data were refused; empty when accepted
};

// Reads and judges a file: the first line that is neither blank nor a
// comment names the columns, every later one is a row of numbers. The
// header is judged before the rows. Units given ("" for none) must agree
// with those the header names.
bool read_measurement_file(const char *path, int32_t separator, const std::string &wavelength_unit,
                           const std::string &angle_unit, MeasurementRead *out);

// Judges a host's table (columns[j], n_rows values each): the caller's
// units fill in those the names leave open; messages name the table
// 'data', its rows "row i" and the units' arguments unit and angle_unit,
// as the hosts' fitting functions call them.
bool judge_measurement_table(const std::vector<std::string> &names,
                             const std::vector<const double *> &columns, size_t n_rows,
                             const std::string &wavelength_unit, const std::string &angle_unit,
                             MeasurementRead *out);

}  // namespace files
}  // namespace calvera

#endif
