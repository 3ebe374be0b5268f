// Records of the CSV files users bring (material tables, measurements),
// parsed by libcsv: quoted fields and headers (with doubled quotes inside),
// the separators comma, semicolon and tab, as R's write.csv(), spreadsheets
// and tab-separated exports write them. Blank lines and lines whose first
// non-blank character is '#' are skipped. Each record keeps the file line
// on which it starts, for messages.
#ifndef CALVERA_FILES_CSV_RECORDS_H
#define CALVERA_FILES_CSV_RECORDS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/text_file.h"

namespace calvera {
namespace files {

// The separator of a header line: the one of ',', ';' and tab it holds most
// often outside double quotes (a comma on a tie or when it holds none).
char detect_separator(const std::string &header);

// Reads the records of `file`, handing each (its fields trimmed of blanks,
// its first file line from 1) to on_record, which returns false to stop
// (having set its own message). separator is a CALVERA_SEPARATOR_ code;
// *used receives the separator read with. More than max_fields fields in a
// record is refused. Returns false with *error set when the text is not
// CSV (a quote out of place, a quoted field never closed) or on_record
// stopped (*error left empty then).
bool read_csv_records(const TextFile &file, int32_t separator, size_t max_fields,
                      const std::function<bool(std::vector<std::string> &, int32_t)> &on_record,
                      char *used, std::string *error);

// A number of a CSV field: parse_number(), and with the separator ';' a
// field with one comma and no point reads the comma as the decimal mark.
bool csv_number(const std::string &field, char separator, double *value);

// The separator's name for messages ("comma", "semicolon", "tab").
const char *separator_name(char separator);

}  // namespace files
}  // namespace calvera

#endif
