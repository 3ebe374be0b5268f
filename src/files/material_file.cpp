// Material files of either kind: the file read within its limits, its kind
// told from its content, the reader of that kind, and the table checks and
// the plain CSV table reader (wavelength, n[, k] or wavelength, eps1, eps2).
#include "files/material_file.h"

#include "calvera.h"
#include "calvera/material_files.h"
#include "files/csv_records.h"
#include "materials/materials.h"

namespace calvera {
namespace files {

// Keeps the per-term arrays in step. offset receives the total size of params after this term,
// that is, where its parameters end: a term of 3 parameters followed by one of 4 appends 3 and
// then 7 if params was empty before.
void MaterialRead::add_term(int32_t code, int32_t term_role, const std::vector<double> &p,
                            double lo, double hi) {
    model.push_back(code);
    role.push_back(term_role);
    params.insert(params.end(), p.begin(), p.end());
    offset.push_back(static_cast<int32_t>(params.size()));
    range_um.push_back(lo);
    range_um.push_back(hi);
    // The first term sets the overall range and later ones can only narrow it, so range is the
    // intersection of all terms.
    if (model.size() == 1 || lo > range[0]) range[0] = lo;
    if (model.size() == 1 || hi < range[1]) range[1] = hi;
}

// The result is the factor to micrometres. 0.0 marks an unknown unit, which callers must test for;
// the match is exact, so "NM" is unknown.
double unit_scale_um(const std::string &unit) {
    if (unit == "nm") return 1e-3;
    if (unit == "um" || unit == "\xC2\xB5m" || unit == "\xCE\xBCm") return 1.0;
    return 0.0;
}

namespace {

// Whether a line starts a top-level key of a database page.
bool page_key_line(const std::string &line) {
    for (const char *key : {"DATA", "REFERENCES", "COMMENTS", "SPECS", "CONDITIONS"}) {
        const std::string k = key;
        if (line.compare(0, k.size(), k) != 0) continue;
        size_t i = k.size();
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i < line.size() && line[i] == ':') return true;
    }
    return false;
}

// Upper-case letters are not covered, so names have to be lower-cased before they get here.
bool ascii_letter(char c) { return c >= 'a' && c <= 'z'; }

// The first length unit named as a word of a (lower-case) column name:
// nm, um, the micro sign or Greek mu with m, micron(s); "" when none.
std::string stated_unit(const std::string &name) {
    static const char *const units[] = {"nm", "um", "\xC2\xB5m", "\xCE\xBCm", "microns", "micron"};
    for (size_t i = 0; i < name.size(); ++i) {
        if (i > 0 && ascii_letter(name[i - 1])) continue;
        for (const char *u : units) {
            const std::string t = u;
            if (name.compare(i, t.size(), t) != 0) continue;
            const size_t end = i + t.size();
            if (end < name.size() && ascii_letter(name[end])) continue;
            return t;
        }
    }
    return std::string();
}

}  // namespace

// Column 0 holds the wavelengths and must have at least one row. absorbing is the index of the k
// or eps2 column, or -1 for none; that column may be changed in place. where turns a row index
// into the position quoted in messages.
bool check_table(std::vector<std::vector<double>> *columns, int32_t absorbing, const char *name,
                 const std::string &path, const std::function<std::string(size_t)> &where,
                 MaterialRead *out) {
    const std::vector<double> &x = (*columns)[0];
    // Testing the first wavelength is enough, since the strict increase checked next makes the
    // others positive. The negated form refuses NaN as well.
    if (!(x[0] > 0)) {
        out->message =
            file_message(path, where(0), "wavelength " + format_number(x[0]) + " is not positive");
        return false;
    }
    for (size_t j = 1; j < x.size(); ++j) {
        // Equal neighbours are refused too: interpolation between them would divide by a zero
        // step.
        if (!(x[j] > x[j - 1])) {
            out->message =
                file_message(path, where(j),
                             "wavelengths must be strictly increasing: " + format_number(x[j]) +
                                 " follows " + format_number(x[j - 1]));
            return false;
        }
    }
    if (absorbing < 0) return true;
    std::vector<double> &a = (*columns)[static_cast<size_t>(absorbing)];
    for (size_t j = 0; j < a.size(); ++j) {
        if (!(a[j] < 0)) continue;
        const std::string value = std::string(name) + " = " + format_number(a[j]);
        // Beyond the rounding level a negative value is an error. From there up to zero it is set
        // to 0, and a note records the value the file held.
        if (a[j] < -kRoundingLevel) {
            out->message = file_message(
                path, where(j), value + " is negative (absorbing media have " + name + " > 0)");
            return false;
        }
        out->notes.push_back(where(j) + ": " + value + " taken as 0 (a negative value of " +
                             "rounding size, at most " + format_number(kRoundingLevel) + ")");
        a[j] = 0.0;
    }
    return true;
}

// The first record is taken as the header and each later one as a row. The columns are then
// checked, converted to micrometres and stored as a single tabulated term.
bool read_material_table_csv(const TextFile &file, const std::string &unit, int32_t separator,
                             MaterialRead *out) {
    // Set before anything can fail, so that a refused file still reports its kind.
    out->kind = CALVERA_MATERIAL_FILE_CSV_TABLE;
    const std::string &path = file.path;
    if (unit.empty()) {
        out->message = file_message(path, "",
                                    "a plain table does not state its wavelength unit: give "
                                    "unit = \"nm\" or \"um\"");
        return false;
    }
    const double scale = unit_scale_um(unit);
    if (scale == 0.0) {
        out->message = "'unit' must be \"nm\" or \"um\" (also \"\xC2\xB5m\"), not \"" + unit + "\"";
        return false;
    }
    std::vector<std::string> header;
    // Doubles as the flag that no header was seen yet, which works because file lines count from
    // 1.
    int32_t header_line = 0;
    bool by_index = false;
    // Stored by column: values[c][j] is column c of row j, and lines[j] is the file line of that
    // row.
    std::vector<std::vector<double>> values;
    std::vector<int32_t> lines;
    char sep = ',';
    std::string csv_error;
    // Captures sep by reference. Its final value is assigned further down, before
    // read_csv_records() makes the first call.
    const auto on_record = [&](std::vector<std::string> &fields, int32_t line) {
        if (header_line == 0) {
            header_line = line;
            const std::string where = "line " + std::to_string(line) + " (header)";
            for (std::string &f : fields) header.push_back(ascii_lower(f));
            double v = 0.0;
            // A number in the first cell means that the header is absent. Without this check the
            // first row of data would be reported as odd column names.
            if (csv_number(header[0], sep, &v)) {
                out->message = file_message(path, where,
                                            "the first line must name the columns (wavelength, "
                                            "n[, k] or wavelength, eps1, eps2), not hold numbers");
                return false;
            }
            const auto eps1 = [](const std::string &h) {
                return h == "eps1" || h == "e1" || h == "epsilon1";
            };
            const auto eps2 = [](const std::string &h) {
                return h == "eps2" || h == "e2" || h == "epsilon2";
            };
            // The name of the first column is free; the others decide between n, k and eps1, eps2.
            by_index = (header.size() == 2 || header.size() == 3) && header[1] == "n" &&
                       (header.size() == 2 || header[2] == "k");
            const bool by_eps = header.size() == 3 && eps1(header[1]) && eps2(header[2]);
            if (!by_index && !by_eps) {
                std::string names;
                for (const std::string &h : header) names += (names.empty() ? "" : ", ") + h;
                out->message = file_message(path, where,
                                            "columns '" + names +
                                                "': expected wavelength, n; wavelength, n, k; "
                                                "or wavelength, eps1, eps2");
                return false;
            }
            // A unit named in the wavelength column's header must agree.
            const std::string stated = stated_unit(header[0]);
            // Every unit other than nm that stated_unit() finds means micrometres, so two yes or
            // no answers are compared. A header with "nm" and unit "um" gives true against false
            // and is refused; with unit "nm" both are true.
            if (!stated.empty() && ((stated == "nm") != (scale != 1.0))) {
                out->message = file_message(
                    path, where,
                    "the wavelength column says '" + header[0] + "' but unit = \"" + unit + "\"");
                return false;
            }
            values.assign(header.size(), std::vector<double>());
            return true;
        }
        const std::string where = "line " + std::to_string(line);
        // Tested before the row is stored, so a table of exactly the maximum number of rows
        // passes.
        if (lines.size() >= CALVERA_MATERIAL_FILE_MAX_ROWS) {
            out->message =
                file_message(path, where,
                             "more than " + std::to_string(CALVERA_MATERIAL_FILE_MAX_ROWS) +
                                 " rows, the limit of one material table");
            return false;
        }
        // Keeps all columns equally long, which the parameter layout below depends on.
        if (fields.size() != header.size()) {
            out->message =
                file_message(path, where,
                             std::to_string(fields.size()) + " columns where the header names " +
                                 std::to_string(header.size()));
            return false;
        }
        // A bad cell can leave the columns uneven, but the read ends there and the values are not
        // used.
        for (size_t c = 0; c < fields.size(); ++c) {
            double v = 0.0;
            if (!csv_number(fields[c], sep, &v)) {
                out->message = file_message(path, where, "'" + fields[c] + "' is not a number");
                return false;
            }
            values[c].push_back(v);
        }
        lines.push_back(line);
        return true;
    };
    // The separator is known once the header line is seen; read_csv_records
    // detects it there, and the number parser needs it for decimal commas.
    char detected = 0;
    // Skips the same lines as read_csv_records() does, so both detect the separator from the same
    // header line. If they differed, decimal commas would be judged by a separator the file was
    // not split with.
    for (size_t i = 0; i < file.lines() && separator == CALVERA_SEPARATOR_DETECT; ++i) {
        const std::string content = trim(file.line(i));
        if (content.empty() || content[0] == '#') continue;
        detected = detect_separator(file.line(i));
        break;
    }
    sep = separator == CALVERA_SEPARATOR_SEMICOLON ? ';'
          : separator == CALVERA_SEPARATOR_TAB     ? '\t'
          : separator == CALVERA_SEPARATOR_COMMA   ? ','
          : detected != 0                          ? detected
                                                   : ',';
    char used = sep;
    // The limit of 64 fields lies well above the three columns allowed, so a row slightly too wide
    // gets the clearer message about its column count. An empty csv_error means on_record stopped
    // the read and has already set the message, which must not be overwritten.
    if (!read_csv_records(file, separator, 64, on_record, &used, &csv_error)) {
        if (!csv_error.empty()) out->message = csv_error;
        return false;
    }
    // Happens when the file has nothing but blank and comment lines.
    if (header_line == 0) {
        out->message = file_message(path, "", "empty: no header and no rows");
        return false;
    }
    if (lines.empty()) {
        out->message = file_message(path, "", "no rows after the header");
        return false;
    }
    const int32_t absorbing = header.size() == 3 ? 2 : -1;
    // Runs before the conversion to micrometres, so that messages quote the wavelengths as the
    // file writes them.
    if (!check_table(
            &values, absorbing, by_index ? "k" : "eps2", path,
            [&](size_t j) { return "line " + std::to_string(lines[j]); }, out)) {
        return false;
    }
    if (scale != 1.0) {
        // Dividing by 1000, which a double holds exactly, rounds only once; 1e-3 is itself
        // rounded, so multiplying by scale could differ in the last digit.
        for (double &x : values[0]) x = x / 1000;
    }
    std::vector<double> p;
    // The layout is all wavelengths, then all first values, then all second values. The rows (0.4,
    // 1.5) and (0.5, 1.6) give 0.4, 0.5, 1.5, 1.6, 0, 0.
    p.insert(p.end(), values[0].begin(), values[0].end());
    p.insert(p.end(), values[1].begin(), values[1].end());
    if (values.size() == 3) {
        p.insert(p.end(), values[2].begin(), values[2].end());
    } else {
        // A table without k gets a column of zeros, so that the term still has three parameters
        // for each row.
        p.insert(p.end(), values[0].size(), 0.0);
    }
    // The wavelengths increase strictly, so the first and last are the ends of the valid range.
    out->add_term(by_index ? CALVERA_MODEL_TABULATED_NK : CALVERA_MODEL_TABULATED_EPS,
                  CALVERA_TERM_ADDS_OWN, p, values[0].front(), values[0].back());
    std::string columns = by_index ? header[1] : "eps1, eps2";
    if (by_index && header.size() == 3) columns += ", " + header[2];
    out->model_label = "CSV table of " + columns + ", " + std::to_string(lines.size()) +
                       " rows, linear interpolation";
    out->source = "file '" + path + "'";
    return true;
}

// Returns false with out->message set when the file cannot be read, its reader refuses it or the
// final check of the description fails.
bool read_material_file(const char *path, const char *unit, int32_t separator, MaterialRead *out) {
    TextFile file;
    if (!read_text_file(path, CALVERA_MATERIAL_FILE_MAX_BYTES, "a material file", &file,
                        &out->message)) {
        return false;
    }
    bool page = false;
    // One key line anywhere in the file is enough to treat it as a page; otherwise it is read as a
    // plain table.
    for (size_t i = 0; i < file.lines() && !page; ++i) page = page_key_line(file.line(i));
    bool ok = false;
    if (page) {
        // A null unit is accepted for a page, as is any spelling of micrometres. An unknown unit
        // scales to 0.0 and is refused here along with "nm".
        if (unit != nullptr && unit_scale_um(unit) != 1.0) {
            out->kind = CALVERA_MATERIAL_FILE_REFRACTIVEINDEX_PAGE;
            out->message = "file '" + file.path +
                           "' is a refractiveindex.info page, whose wavelengths are in "
                           "micrometres: leave out 'unit' or give \"um\"";
            return false;
        }
        ok = read_refractiveindex_page(file, out);
    } else {
        // A plain table cannot do without a unit, so a null one is passed on as empty, and the
        // table reader refuses it with its own message.
        ok = read_material_table_csv(file, unit == nullptr ? "" : unit, separator, out);
    }
    if (!ok) return false;
    // Built from pointers into the vectors of out. Adding a term between here and the check could
    // move that storage and leave them dangling.
    materials::Description d{static_cast<int32_t>(out->model.size()),
                             out->model.data(),
                             out->role.data(),
                             out->offset.data(),
                             out->params.data(),
                             out->range_um.data()};
    int32_t bad_term = -1;
    // Both kinds of file pass this check, so a description that a reader built wrongly is refused
    // here, before it is returned as good.
    const int32_t code = materials::check_description(d, &bad_term);
    if (code != CALVERA_MATERIAL_ERROR_NONE) {
        out->message = file_message(file.path, "",
                                    "the material evaluator refused its description (term " +
                                        std::to_string(bad_term + 1) + ", fault " +
                                        std::to_string(code) + ")");
        return false;
    }
    return true;
}

}  // namespace files
}  // namespace calvera
