// What a reader of material files produces: the terms of a material
// description (the layout calvera_material_permittivity takes), the texts
// of its source, and the message of a refusal. The readers of the two
// kinds of files (refractiveindex_page.cpp, material_file.cpp) fill
// it; the entry points of files/c_api.cpp hand it to the hosts.
#ifndef CALVERA_FILES_MATERIAL_FILE_H
#define CALVERA_FILES_MATERIAL_FILE_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "files/text_file.h"

namespace calvera {
namespace files {

// A negative k (or eps2) of a table no smaller than -kRoundingLevel is
// the rounding of a zero (pages computed from models hold -3e-17): it is
// taken as zero and a note says so. Anything more negative would be a
// medium with gain, and is refused naming the row. 1e-12 is far below any
// measured absorption (k = 1e-12 at 1 um is an absorption length of 80 km)
// and far above the rounding of values of order one (1e-16).
constexpr double kRoundingLevel = 1e-12;

struct MaterialRead {
    int32_t kind = 0;  // CALVERA_MATERIAL_FILE_ code
    std::vector<int32_t> model, role, offset{0};
    std::vector<double> params, range_um;
    double range[2] = {0.0, 0.0};
    std::string model_label, source, references, comments;
    std::vector<std::pair<std::string, std::string>> conditions;
    std::vector<std::string> notes;
    std::string message;  // why the file was refused; empty when read
    int32_t options = 0;  // CALVERA_MATERIAL_READ_ options asked for
    int32_t applied = 0;  // those that changed the data

    void add_term(int32_t code, int32_t term_role, const std::vector<double> &p, double lo,
                  double hi);
};

// Whether a unit string names micrometres (1) or nanometres (1e-3); 0 for
// anything else.
double unit_scale_um(const std::string &unit);

// The readers; each returns false with out->message set on a refusal.
bool read_refractiveindex_page(const TextFile &file, MaterialRead *out);
bool read_material_table_csv(const TextFile &file, const std::string &unit, int32_t separator,
                             MaterialRead *out);

// Reads either kind, told apart by content (a top-level key of a database
// page: its data, references, comments or conditions); unit NULL for
// pages. The terms are checked by the material evaluator's own check.
bool read_material_file(const char *path, const char *unit, int32_t separator, MaterialRead *out);

// Checks a table of columns (columns[0] the wavelengths, positive and
// strictly increasing) and its absorption column `absorbing` (k or eps2,
// called `name`; -1 for none) under the rule above: a rounding-level
// negative value is set to zero with a note, a larger one refused.
// where(r) names row r in messages. Returns false with out->message set.
bool check_table(std::vector<std::vector<double>> *columns, int32_t absorbing, const char *name,
                 const std::string &path, const std::function<std::string(size_t)> &where,
                 MaterialRead *out);

}  // namespace files
}  // namespace calvera

#endif
