// The judgement of a table of measurements, read from a file or handed
// over by a host (a data frame): what its columns are (names matched
// without case, with aliases and units in the names), which kind of
// measurement it holds, its units (from the names and the caller), and
// whether its values are usable (finite, wavelengths positive, angles of
// incidence in [0, 90) degrees, Psi in [0, 90] degrees, uncertainties
// positive). Every fault is a message naming the file and the line, or the
// table and the row.
#ifndef CALVERA_FILES_MEASUREMENT_TABLE_H
#define CALVERA_FILES_MEASUREMENT_TABLE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace calvera {
namespace files {

// The outcome: the columns in their canonical order (wavelength, angle,
// the measured columns in the order of their kind, then their
// uncertainties), each an index into the table's columns, with its
// canonical name; the kind and the units.
struct MeasurementTable {
    std::vector<size_t> order;
    std::vector<std::string> names;
    std::string quantity;         // "ellipsometry", "power" or "mueller"
    std::string wavelength_unit;  // "nm" or "um"
    std::string angle_unit;       // "deg" or "rad"
};

// How the caller's units count and how messages name things.
struct TableContext {
    std::string header_where;  // where header faults are ("line 3 (header)"), or ""
    std::string prefix;        // "file '<path>'" or "'data'"
    // Units named in the header must agree with the caller's (a file), or
    // the caller's only fill in those the names leave open (a table given
    // to a fit).
    bool units_fill_in = false;
    std::string wavelength_argument = "wavelength_unit";
    std::string angle_argument = "angle_unit";
};

// "<prefix>, <where>: <what>" (", <where>" left out when where is empty).
std::string table_message(const TableContext &c, const std::string &where, const std::string &what);

// Judges the column names and the units; false with *fault set.
// wavelength_unit and angle_unit are "" when the caller gave none.
bool judge_header(const std::vector<std::string> &names, const std::string &wavelength_unit,
                  const std::string &angle_unit, const TableContext &c, MeasurementTable *out,
                  std::string *fault);

// Judges the values of a judged table (columns[j][i]: column j, row i);
// where(i) names row i. False with *fault set.
bool judge_values(const MeasurementTable &table, const std::vector<const double *> &columns,
                  size_t rows, const std::function<std::string(size_t)> &where,
                  const TableContext &c, std::string *fault);

}  // namespace files
}  // namespace calvera

#endif
