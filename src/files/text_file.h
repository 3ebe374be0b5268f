// Bounded reading of the text files users bring (material pages, tables of
// measurements): a file is judged by its size before it is read, must be a
// regular file, and must be UTF-8 text. Faults are messages that name the
// file and the line; nothing is printed.
#ifndef CALVERA_FILES_TEXT_FILE_H
#define CALVERA_FILES_TEXT_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace calvera {
namespace files {

struct TextFile {
    std::string path;
    std::string text;  // the whole file, without a UTF-8 byte-order mark
    // Line i (from 0; file line i + 1) is text[starts[i], ends[i]), without
    // its line break ("\n", "\r\n" or a lone "\r").
    std::vector<size_t> starts;
    std::vector<size_t> ends;

    size_t lines() const { return starts.size(); }
    std::string line(size_t i) const { return text.substr(starts[i], ends[i] - starts[i]); }
};

// "file '<path>'" followed by ", <where>" when where is not empty, ": " and
// what: the form of every reader's message.
std::string file_message(const std::string &path, const std::string &where,
                         const std::string &what);

// Reads `path` into *file when it is a regular file of at most max_bytes
// bytes of UTF-8 text; `kind` names the kind of file in the limit's message
// ("a material file"). Returns false with the message in *error otherwise.
bool read_text_file(const char *path, size_t max_bytes, const char *kind, TextFile *file,
                    std::string *error);

// Text without the blanks (spaces, tabs, CR, LF) at either end.
std::string trim(const std::string &s);

// Lower case of the ASCII letters (other bytes unchanged).
std::string ascii_lower(const std::string &s);

// A number of a data file: a decimal (or hexadecimal) floating-point
// literal with optional sign, surrounded by nothing but blanks. Returns
// false for anything else, and for values that are not finite (Inf, NaN,
// overflow).
bool parse_number(const std::string &field, double *value);

// A number as R's format() shows it (seven significant digits, fixed or
// scientific notation, whichever is shorter), so that messages read the
// same in every host.
std::string format_number(double x);

}  // namespace files
}  // namespace calvera

#endif
