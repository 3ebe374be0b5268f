// Measurement files: bounded reading, CSV records, numbers, then the
// judgement of the table.
#include "files/measurement_file.h"

#include <cstdint>

#include "calvera/material_files.h"
#include "files/csv_records.h"
#include "files/measurement_table.h"
#include "files/text_file.h"

namespace calvera {
namespace files {

namespace {

// Measurement data reach a host by two routes, a CSV file or a table in memory, and both end in
// the same judgement. A file is read whole, its first content line is taken as the header and
// later lines become columns of numbers; a host's table already has that shape. Either way
// judge_header must succeed first, because judge_values and keep index the columns through the
// order it fills in. Only an accepted table reaches keep, which moves the columns into canonical
// order; a refusal leaves just a message in the result.
void keep(const MeasurementTable &table, std::vector<std::vector<double>> *columns,
          MeasurementRead *out) {
    out->names = table.names;
    out->quantity = table.quantity;
    out->wavelength_unit = table.wavelength_unit;
    out->angle_unit = table.angle_unit;
    out->columns.clear();
    for (size_t j : table.order) out->columns.push_back(std::move((*columns)[j]));
}

}  // namespace

bool read_measurement_file(const char *path, int32_t separator, const std::string &wavelength_unit,
                           const std::string &angle_unit, MeasurementRead *out) {
    TextFile file;
    if (!read_text_file(path, CALVERA_MEASUREMENT_FILE_MAX_BYTES, "a measurement file", &file,
                        &out->message)) {
        return false;
    }
    char sep = ',';
    if (separator == CALVERA_SEPARATOR_SEMICOLON) sep = ';';
    if (separator == CALVERA_SEPARATOR_TAB) sep = '\t';
    // Only the first line with content, normally the header, decides the separator. It has to be
    // known before the records are read, since on_record passes it to csv_number for every field.
    if (separator == CALVERA_SEPARATOR_DETECT) {
        for (size_t i = 0; i < file.lines(); ++i) {
            const std::string content = trim(file.line(i));
            if (content.empty() || content[0] == '#') continue;
            sep = detect_separator(file.line(i));
            break;
        }
    }
    // Zero means that no header has been seen: on_record uses it to tell the header from a row,
    // and the code after the reading to recognise a file without records.
    int32_t header_line = 0;
    std::vector<std::string> header;
    std::vector<std::vector<double>> columns;
    std::vector<int32_t> lines;
    // A fault in the rows, reported after the header's: where, what, and
    // the column of a bad field (named once the header is judged).
    struct {
        std::string where, what;
        size_t column = SIZE_MAX;
    } row_fault;
    const auto on_record = [&](std::vector<std::string> &fields, int32_t line) {
        if (header_line == 0) {
            header_line = line;
            header = fields;
            columns.assign(fields.size(), std::vector<double>());
            return true;
        }
        const std::string where = "line " + std::to_string(line);
        // Tested before the row is stored, so a file with exactly the maximum number of rows is
        // accepted and the next row is refused. The header does not count.
        if (lines.size() >= CALVERA_MEASUREMENT_FILE_MAX_ROWS) {
            row_fault.where = where;
            row_fault.what = "more than " + std::to_string(CALVERA_MEASUREMENT_FILE_MAX_ROWS) +
                             " rows, the limit of a measurement file";
            return false;
        }
        // The header fixed the size of columns, so a longer row would index past its end and a
        // shorter one would leave the columns with unequal lengths.
        if (fields.size() != header.size()) {
            row_fault.where = where;
            row_fault.what = std::to_string(fields.size()) + " fields where the header names " +
                             std::to_string(header.size()) + " columns";
            return false;
        }
        for (size_t c = 0; c < fields.size(); ++c) {
            double v = 0.0;
            if (!csv_number(fields[c], sep, &v)) {
                row_fault.where = where;
                row_fault.what = fields[c].empty()
                                     ? std::string("an empty field where a number belongs")
                                     : "'" + fields[c] + "' is not a number";
                row_fault.column = c;
                return false;
            }
            columns[c].push_back(v);
        }
        // Appended only after every field of the row has been read, so lines[i] is the file line
        // of value i in each column, whatever blank or comment lines lie between.
        lines.push_back(line);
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
    // Without a header there is nothing to judge, so this is the one place where an error of the
    // reader is reported ahead of the header's.
    if (header_line == 0) {
        out->message = ok ? file_message(file.path, "", "empty: no header and no rows") : csv_error;
        return false;
    }
    TableContext context;
    context.header_where = "line " + std::to_string(header_line) + " (header)";
    context.prefix = "file '" + file.path + "'";
    MeasurementTable table;
    if (!judge_header(header, wavelength_unit, angle_unit, context, &table, &out->message)) {
        return false;
    }
    // A failure with a text comes from the reader itself; one without a text means that on_record
    // stopped the reading and left its reason in row_fault.
    if (!ok && !csv_error.empty()) {
        out->message = csv_error;
        return false;
    }
    if (!ok) {
        std::string what = row_fault.what;
        // The order maps canonical places to file positions, so it is searched for the position of
        // the bad field. A bad value under "lambda_nm" is thus reported as column wavelength.
        if (row_fault.column != SIZE_MAX) {
            // The column of a bad field, by its canonical name.
            for (size_t k = 0; k < table.order.size(); ++k) {
                if (table.order[k] == row_fault.column) what += " (column " + table.names[k] + ")";
            }
        }
        out->message = file_message(file.path, row_fault.where, what);
        return false;
    }
    // judge_values loops over rows and would accept a table that has none, so a lone header is
    // refused here.
    if (lines.empty()) {
        out->message = file_message(file.path, "", "no rows after the header");
        return false;
    }
    // The views point into columns, which must stay unchanged until judge_values returns; keep
    // empties them afterwards.
    std::vector<const double *> views;
    for (const auto &c : columns) views.push_back(c.data());
    if (!judge_values(
            table, views, lines.size(),
            [&](size_t i) { return "line " + std::to_string(lines[i]); }, context, &out->message)) {
        return false;
    }
    keep(table, &columns, out);
    out->lines = std::move(lines);
    return true;
}

bool judge_measurement_table(const std::vector<std::string> &names,
                             const std::vector<const double *> &columns, size_t n_rows,
                             const std::string &wavelength_unit, const std::string &angle_unit,
                             MeasurementRead *out) {
    // The table has no header line, so header_where stays unset and faults in the names are
    // reported under 'data' alone. With units_fill_in a unit stated by a name wins over the
    // argument.
    TableContext context;
    context.prefix = "'data'";
    context.units_fill_in = true;
    context.wavelength_argument = "unit";
    context.angle_argument = "angle_unit";
    MeasurementTable table;
    if (!judge_header(names, wavelength_unit, angle_unit, context, &table, &out->message)) {
        return false;
    }
    // The columns must run parallel to the names and hold n_rows values each, as they are read by
    // raw pointer. Rows are counted from one in messages.
    if (!judge_values(
            table, columns, n_rows, [](size_t i) { return "row " + std::to_string(i + 1); },
            context, &out->message)) {
        return false;
    }
    // keep moves what it is given, so the host's values are copied first and its own memory is
    // left as it was.
    std::vector<std::vector<double>> copies;
    for (const double *c : columns) copies.emplace_back(c, c + n_rows);
    keep(table, &copies, out);
    return true;
}

}  // namespace files
}  // namespace calvera
