// Measurement files: bounded reading, CSV records, numbers.
#include "materials/measurement_file.h"

#include "calvera/material_files.h"
#include "materials/csv_records.h"
#include "materials/text_file.h"

namespace calvera {
namespace materials {

// Reads a delimited text file into a header and numeric columns stored in the caller's
// MeasurementRead. The text is loaded first, then the separator is settled, and read_csv_records
// passes each record to a callback that takes the first as the header and later ones as rows. Each
// failure ends up in out->message, and its emptiness at the end decides the result. The caller
// must therefore pass a fresh object, since header_line, lines and message are tested here without
// being reset.
bool read_measurement_file(const char *path, int32_t separator, MeasurementRead *out) {
    TextFile file;
    if (!read_text_file(path, CALVERA_MEASUREMENT_FILE_MAX_BYTES, "a measurement file", &file,
                        &out->message)) {
        return false;
    }
    char sep = ',';
    if (separator == CALVERA_SEPARATOR_SEMICOLON) sep = ';';
    if (separator == CALVERA_SEPARATOR_TAB) sep = '\t';
    // Blank lines and lines starting with # are passed over, so punctuation in a leading remark
    // cannot decide the separator. If no other line exists, the comma stands.
    if (separator == CALVERA_SEPARATOR_DETECT) {
        for (size_t i = 0; i < file.lines(); ++i) {
            const std::string content = trim(file.line(i));
            if (content.empty() || content[0] == '#') continue;
            sep = detect_separator(file.line(i));
            break;
        }
    }
    std::string row_fault;  // a fault in the rows, kept apart from the header
    const auto on_record = [&](std::vector<std::string> &fields, int32_t line) {
        if (out->header_line == 0) {
            out->header_line = line;
            out->names = fields;
            out->columns.assign(fields.size(), std::vector<double>());
            return true;
        }
        const std::string where = "line " + std::to_string(line);
        // Tested before the row is stored, so a file with exactly the maximum number of rows is
        // still accepted.
        if (out->lines.size() >= CALVERA_MEASUREMENT_FILE_MAX_ROWS) {
            row_fault =
                file_message(file.path, where,
                             "more than " + std::to_string(CALVERA_MEASUREMENT_FILE_MAX_ROWS) +
                                 " rows, the limit of a measurement file");
            return false;
        }
        // Equal counts keep the index c below inside both names and columns.
        if (fields.size() != out->names.size()) {
            row_fault =
                file_message(file.path, where,
                             std::to_string(fields.size()) + " fields where the header names " +
                                 std::to_string(out->names.size()) + " columns");
            return false;
        }
        // Values are stored as they are parsed: a bad third field leaves the first two columns one
        // entry longer than lines. The clearing at the end removes such a partial row.
        for (size_t c = 0; c < fields.size(); ++c) {
            double v = 0.0;
            if (!csv_number(fields[c], sep, &v)) {
                const std::string shown = fields[c].empty()
                                              ? "an empty field where a number belongs"
                                              : "'" + fields[c] + "' is not a number";
                row_fault =
                    file_message(file.path, where, shown + " (column " + out->names[c] + ")");
                return false;
            }
            out->columns[c].push_back(v);
        }
        out->lines.push_back(line);
        return true;
    };
    char used = sep;
    std::string csv_error;
    const bool ok =
        read_csv_records(file,
                         separator == CALVERA_SEPARATOR_DETECT
                             ? static_cast<int32_t>(static_cast<unsigned char>(sep))
                             : separator,
                         CALVERA_MEASUREMENT_FILE_MAX_COLUMNS, on_record, &used, &csv_error);
    if (!ok && !csv_error.empty()) out->message = csv_error;
    // Placed after the csv_error line so that a row fault, which names the line at fault, wins
    // when both are set.
    if (!ok && !row_fault.empty()) out->message = row_fault;
    if (ok && out->header_line == 0)
        out->message = file_message(file.path, "", "empty: no header and no rows");
    if (ok && out->header_line != 0 && out->lines.empty()) {
        out->message = file_message(file.path, "", "no rows after the header");
    }
    // header_line and names survive a refusal; only the row data is dropped.
    if (!out->message.empty()) {
        out->columns.clear();
        out->lines.clear();
        return false;
    }
    return true;
}

}  // namespace materials
}  // namespace calvera
