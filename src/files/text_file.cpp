// Bounded reading of text files: the size is judged from the file system
// before any byte is read, the read itself stops one byte past the limit
// (a file that grows while it is read is refused too), and the bytes are
// checked line by line for what a text file of numbers cannot hold.
#include "files/text_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace calvera {
namespace files {

std::string file_message(const std::string &path, const std::string &where,
                         const std::string &what) {
    std::string m = "file '" + path + "'";
    if (!where.empty()) m += ", " + where;
    return m + ": " + what;
}

namespace {

std::string byte_hex(unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(c));
    return buf;
}

std::string size_text(size_t bytes) {
    char buf[64];
    // MiB are added only when they come out whole: 2097152 gives "2097152 bytes (2 MiB)", while
    // 2097153 gives the bytes alone, so no rounded size is shown.
    if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0) {
        std::snprintf(buf, sizeof buf, "%zu bytes (%zu MiB)", bytes, bytes >> 20);
    } else {
        std::snprintf(buf, sizeof buf, "%zu bytes", bytes);
    }
    return buf;
}

// Length of the UTF-8 sequence starting at s[i] (1 to 4), or 0 when the
// bytes there are not well-formed UTF-8 (overlong forms, surrogates and
// code points past U+10FFFF included).
size_t utf8_length(const std::string &s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    const size_t n = s.size();
    // Tests the bound before the byte, so a sequence cut off at the end of the text gives 0. The
    // tests on b(i + 1) below are in range only because they come after this one.
    const auto cont = [&](size_t k) { return k < n && (b(k) & 0xC0) == 0x80; };
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms. A continuation byte
    // in first place matches no case: 0xC2 0xB5 gives 2, a lone 0xB5 gives 0.
    if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(i + 1) || !cont(i + 2)) return 0;
        if (c == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
        if (c == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
        if (c == 0xF0 && b(i + 1) < 0x90) return 0;   // overlong
        if (c == 0xF4 && b(i + 1) >= 0x90) return 0;  // past U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

bool read_text_file(const char *path, size_t max_bytes, const char *kind, TextFile *file,
                    std::string *error) {
    file->path = path;
    const std::string &p = file->path;
    // The file system's word on the path, without exceptions and with
    // 64-bit sizes on every platform.
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path fs_path(path);
    const fs::file_status st = fs::status(fs_path, ec);
    if (ec || !fs::exists(st)) {
        if (!fs::exists(st)) {
            *error = "file '" + p + "' does not exist";
        } else {
            *error = file_message(p, "", "cannot be read (" + ec.message() + ")");
        }
        return false;
    }
    if (fs::is_directory(st)) {
        *error = file_message(p, "", "is a directory, not a file");
        return false;
    }
    // Settled before fopen, which can wait without end on a pipe that has no writer.
    if (!fs::is_regular_file(st)) {
        *error = file_message(p, "", "is not a regular file (a device, a pipe or a socket)");
        return false;
    }
    const auto too_large = [&](const std::string &size) {
        return file_message(
            p, "",
            "is " + size + ", more than the limit of " + size_text(max_bytes) + " for " + kind);
    };
    const std::uintmax_t size = fs::file_size(fs_path, ec);
    if (ec) {
        *error = file_message(p, "", "cannot be read (" + ec.message() + ")");
        return false;
    }
    if (size > max_bytes) {
        *error = too_large(size_text(static_cast<size_t>(size)));
        return false;
    }
    std::FILE *f = std::fopen(path, "rb");
    if (f == nullptr) {
        *error =
            file_message(p, "", std::string("cannot be opened (") + std::strerror(errno) + ")");
        return false;
    }
    std::string &text = file->text;
    // One byte more than the reported size, so that a file which has grown since then shows itself
    // by filling the buffer.
    text.resize(static_cast<size_t>(size) + 1);
    size_t got = 0;
    for (;;) {
        // A full buffer means there may be more to read. Up to the limit it grows by one byte and
        // reading goes on; past the limit it stops. With a limit of 12 and a file that grew from
        // 10 to 20 bytes, the buffer goes 11, 12, 13 and the loop ends with got at 13.
        if (got == text.size()) {
            if (got > max_bytes) break;
            text.resize(got + 1);
        }
        const size_t r = std::fread(&text[got], 1, text.size() - got, f);
        got += r;
        if (r == 0) break;
    }
    // fread returns 0 both at the end and on an error, so the flag must be read before the file is
    // closed.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        *error = file_message(p, "", "could not be read to its end");
        return false;
    }
    if (got > max_bytes) {
        *error = too_large("more than " + size_text(max_bytes));
        return false;
    }
    text.resize(got);
    // The byte order mark counts toward the size limit, but is gone before lines and columns are
    // counted, so the first field starts at column 1.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);

    // Lines, and what a text file cannot hold, reported at the first line
    // that holds it.
    file->starts.clear();
    file->ends.clear();
    size_t start = 0, line = 1;
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r') {
            // A line is the half-open range from start to end without its terminator, which may be
            // LF, CR or CR LF. "a\r\nb" gives starts {0, 3} and ends {1, 4}; without the two-byte
            // step, CR LF would count as two lines.
            file->starts.push_back(start);
            file->ends.push_back(i);
            i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            start = i;
            ++line;
            continue;
        }
        const std::string where = "line " + std::to_string(line);
        if (c == 0) {
            *error = file_message(p, where,
                                  "holds a NUL byte (column " + std::to_string(i - start + 1) +
                                      "): this is not a text file");
            return false;
        }
        if (c < 0x20 && c != '\t' && c != '\f' && c != '\v') {
            *error = file_message(p, where,
                                  "holds the control byte " + byte_hex(c) + " (column " +
                                      std::to_string(i - start + 1) + "): this is not a text file");
            return false;
        }
        const size_t len = utf8_length(text, i);
        if (len == 0) {
            *error = file_message(
                p, where,
                "byte " + byte_hex(c) + " (column " + std::to_string(i - start + 1) +
                    ") is not UTF-8 text: save the file as UTF-8 (text from a spreadsheet "
                    "saved as Latin-1 or Windows-1252, such as 'wavelength (\xC2\xB5m)' "
                    "with a one-byte \xC2\xB5, is not read)");
            return false;
        }
        i += len;
    }
    // Only a last line without a terminator is left to add. A text that ends in a line break gets
    // no extra empty line, and an empty file has no lines and is still accepted.
    if (start < n) {
        file->starts.push_back(start);
        file->ends.push_back(n);
    }
    return true;
}

std::string trim(const std::string &s) {
    const char *blank = " \t\r\n\f\v";
    const size_t a = s.find_first_not_of(blank);
    if (a == std::string::npos) return std::string();
    const size_t b = s.find_last_not_of(blank);
    return s.substr(a, b - a + 1);
}

std::string ascii_lower(const std::string &s) {
    std::string out = s;
    for (char &c : out) {
        // Independent of the locale, and the bytes of multi-byte UTF-8 characters, all 0x80 or
        // above, pass unchanged.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool parse_number(const std::string &field, double *value) {
    const std::string t = trim(field);
    if (t.empty()) return false;
    const char *first = t.data();
    const char *last = t.data() + t.size();
    bool negative = false;
    // std::from_chars does not take a leading '+', so the sign is handled here. A second sign is
    // refused, since from_chars would accept the minus in "+-1".
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
        if (first == last || *first == '+' || *first == '-') return false;
    }
    double v = 0.0;
    // Reads '.' as the decimal point in any locale. The whole field must be used up: "1.5x" stops
    // early and is refused, and so is "1e999", which is out of range. *value is written only on
    // success.
    const auto result = std::from_chars(first, last, v, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != last) return false;
    // from_chars also reads "inf" and "nan", which are refused here.
    if (!std::isfinite(v)) return false;
    *value = negative ? -v : v;
    return true;
}

std::string format_number(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Inf" : "-Inf";
    if (x == 0.0) return "0";
    // The fewest significant digits (at most 7) that show x as seven do.
    char seven[40];
    std::snprintf(seven, sizeof seven, "%.6e", x);
    const double target = std::strtod(seven, nullptr);
    int digits = 1;
    char buf[64];
    // Tries 1, 2, ... digits until the text reads back as the same number as the seven-digit form.
    // 0.25 fails with one digit and stops at two; a number that needs all seven leaves the loop
    // with digits at 7.
    for (; digits < 7; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*e", digits - 1, x);
        if (std::strtod(buf, nullptr) == target) break;
    }
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, x);
    std::string sci = buf;
    const size_t e = sci.find('e');
    const int exponent = std::atoi(sci.c_str() + e + 1);
    // C writes at least two exponent digits, as R does.
    const int decimals = digits - 1 - exponent > 0 ? digits - 1 - exponent : 0;
    // Prints the rounded target, not x, with just enough decimals for the chosen digits: 0.25 has
    // two digits and exponent -1, so 2 - 1 + 1 = 2 decimals. A huge number is cut off by the
    // buffer, but is then still longer than the scientific form and not chosen.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, target);
    const std::string fixed = buf;
    // The shorter form wins and a tie goes to the fixed one: 100000 gives "1e+05", while 0.00012
    // has seven characters either way and stays "0.00012".
    return fixed.size() <= sci.size() ? fixed : sci;
}

}  // namespace files
}  // namespace calvera
