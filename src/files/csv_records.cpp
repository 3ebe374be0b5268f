// CSV records through libcsv's strict mode, fed one file line at a time so
// that every record knows its line and comment lines never reach the
// parser. Blanks around unquoted fields are dropped (spaces, and tabs when
// the separator is not a tab).
#include "files/csv_records.h"

#include <csv.h>

#include "calvera/material_files.h"

namespace calvera {
namespace files {

// A doubled quote inside a quoted field flips the state twice and leaves it as it was. The counts
// of "a;b;c,d" are two semicolons and one comma, so ';' is returned. When semicolon and tab tie
// above the comma, the semicolon wins.
char detect_separator(const std::string &header) {
    size_t comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (char c : header) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        comma += c == ',';
        semicolon += c == ';';
        tab += c == '\t';
    }
    if (semicolon > comma && semicolon >= tab) return ';';
    if (tab > comma && tab > semicolon) return '\t';
    return ',';
}

const char *separator_name(char separator) {
    return separator == ';' ? "semicolon" : separator == '\t' ? "tab" : "comma";
}

// The plain reading comes first, so "1.5" reads alike under each separator. With ';', "1,5"
// becomes "1.5", while "1,234,5" and "1,234.5" are refused as ambiguous.
bool csv_number(const std::string &field, char separator, double *value) {
    if (parse_number(field, value)) return true;
    if (separator != ';') return false;
    const size_t comma = field.find(',');
    if (comma == std::string::npos || field.find(',', comma + 1) != std::string::npos ||
        field.find('.') != std::string::npos)
        return false;
    std::string decimal = field;
    decimal[comma] = '.';
    return parse_number(decimal, value);
}

namespace {

// libcsv drops these blanks around unquoted fields. A tab that separates fields must not count as
// one, hence the second function.
int space_and_tab(unsigned char c) { return c == ' ' || c == '\t'; }
int space_only(unsigned char c) { return c == ' '; }

struct Collector {
    std::vector<std::string> fields;
    size_t max_fields = 0;
    bool too_many = false;
    bool record_done = false;
};

// The callback cannot stop the parser, so a field past the limit is dropped and only flagged;
// deliver() turns the flag into the error.
void on_field(void *s, size_t len, void *data) {
    auto *c = static_cast<Collector *>(data);
    if (c->fields.size() >= c->max_fields) {
        c->too_many = true;
        return;
    }
    c->fields.push_back(trim(std::string(static_cast<const char *>(s), len)));
}

void on_row(int, void *data) { static_cast<Collector *>(data)->record_done = true; }

}  // namespace

bool read_csv_records(const TextFile &file, int32_t separator, size_t max_fields,
                      const std::function<bool(std::vector<std::string> &, int32_t)> &on_record,
                      char *used, std::string *error) {
    error->clear();
    char sep = 0;
    if (separator == CALVERA_SEPARATOR_COMMA) sep = ',';
    if (separator == CALVERA_SEPARATOR_SEMICOLON) sep = ';';
    if (separator == CALVERA_SEPARATOR_TAB) sep = '\t';
    struct csv_parser parser;
    // CSV_STRICT makes a misplaced quote an error, and CSV_STRICT_FINI makes csv_fini() fail
    // inside an open quoted field.
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
        throw std::bad_alloc();
    }
    Collector collector;
    collector.max_fields = max_fields;
    bool ok = true;
    int32_t record_line = 0;
    // Hands over one finished record and resets the state for the next. Setting record_line to 0
    // marks that no record is open, which the loop below relies on.
    const auto deliver = [&]() {
        if (collector.too_many) {
            *error = file_message(
                file.path, "line " + std::to_string(record_line),
                "more than " + std::to_string(max_fields) + " fields, the limit of one row");
            return false;
        }
        collector.record_done = false;
        const bool go_on = on_record(collector.fields, record_line);
        collector.fields.clear();
        record_line = 0;
        return go_on;
    };
    for (size_t i = 0; ok && i < file.lines(); ++i) {
        const std::string line = file.line(i);
        const std::string content = trim(line);
        // Only between records: inside a quoted field that spans lines, a blank line or one
        // starting with '#' is content.
        if (record_line == 0 && (content.empty() || content[0] == '#')) continue;
        if (sep == 0) sep = detect_separator(line);
        if (record_line == 0) {
            csv_set_delim(&parser, static_cast<unsigned char>(sep));
            csv_set_space_func(&parser, sep == '\t' ? space_only : space_and_tab);
            record_line = static_cast<int32_t>(i + 1);
        }
        // The newline ends the record, or becomes part of a quoted field that is still open.
        const std::string fed = line + "\n";
        // libcsv reports an error by consuming fewer bytes than it was given.
        if (csv_parse(&parser, fed.data(), fed.size(), on_field, on_row, &collector) !=
            fed.size()) {
            *error = file_message(file.path, "line " + std::to_string(i + 1),
                                  "not valid CSV: a quote out of place (a field that holds a "
                                  "quote must be quoted whole, its quotes doubled)");
            ok = false;
            break;
        }
        if (collector.record_done) ok = deliver();
    }
    // record_line still names the line where the unclosed record began.
    if (ok && csv_fini(&parser, on_field, on_row, &collector) != 0) {
        *error = file_message(file.path, "line " + std::to_string(record_line),
                              "not valid CSV: a quoted field is never closed");
        ok = false;
    }
    if (ok && collector.record_done) ok = deliver();
    csv_free(&parser);
    *used = sep == 0 ? ',' : sep;
    return ok;
}

}  // namespace files
}  // namespace calvera
