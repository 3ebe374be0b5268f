// The one writer of the library's diagnostic lines, and the 25-character
// number field that may end them.
//
// Field: the value rounded to nearest, a minus sign when the sign bit is set
// (so -0.0 too), none otherwise. Zero, or a magnitude whose 17-digit rounding
// lies in [0.1, 1e17), is written in fixed form with 17 significant digits
// (k digits before the point, 17 - k after; below 1 as "0." and 17 digits;
// zero as "0." and 16 zeros), right-justified in 20 and followed by five
// blanks. Every other value takes the exponent form d.dddddddddddddddddE+ddd
// (one digit, the point, 17 digits, three exponent digits), right-justified
// in 25. NaN is "NaN", the infinities "Infinity" and "-Infinity", each
// right-justified in 25.
#include "common/diagnostic.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef CALVERA_R_BUILD
#include <R.h>
#include <R_ext/Print.h>
#endif

namespace calvera {

namespace {

// Right-justifies text (NUL-terminated, at most width characters) in width
// characters, then pads with trailing blanks up to the full field.
void place(const char *text, int width, char out[kNumberFieldWidth + 1]) {
    const int len = static_cast<int>(std::strlen(text));
    const int lead = width - len;
    int pos = 0;
    for (int k = 0; k < lead; ++k) out[pos++] = ' ';
    for (int k = 0; k < len; ++k) out[pos++] = text[k];
    while (pos < kNumberFieldWidth) out[pos++] = ' ';
    out[kNumberFieldWidth] = '\0';
}

// Splits snprintf's "%.*e" rendering of a non-negative finite magnitude into
// its significant digits (point removed) and decimal exponent. snprintf
// rounds correctly to nearest, which fixes every digit.
int significant_digits(double magnitude, int count, char *digits) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*e", count - 1, magnitude);
    int d = 0;
    const char *p = buf;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[d++] = *p;
    digits[d] = '\0';
    return std::atoi(p + 1);
}

// Writes one piece of a line to the console.
void emit(const char *piece) {
#ifdef CALVERA_R_BUILD
    Rprintf("%s", piece);
#else
    std::fputs(piece, stdout);
#endif
}

// Ends the line and pushes it out at once. "\n" is the platform's line end
// everywhere: on Windows the text-mode standard output (and R's console)
// turns it into CR LF.
void end_line() {
    emit("\n");
#ifdef CALVERA_R_BUILD
    R_FlushConsole();
#else
    std::fflush(stdout);
#endif
}

}  // namespace

void format_number_field(double value, char out[kNumberFieldWidth + 1]) {
    if (std::isnan(value)) {
        place("NaN", kNumberFieldWidth, out);
        return;
    }
    const bool negative = std::signbit(value);
    if (std::isinf(value)) {
        place(negative ? "-Infinity" : "Infinity", kNumberFieldWidth, out);
        return;
    }
    const double magnitude = std::fabs(value);
    char text[kNumberFieldWidth + 1];
    int pos = 0;
    if (negative) text[pos++] = '-';

    constexpr int kFixedWidth = 20;
    constexpr int kFixedDigits = 17;
    if (magnitude == 0.0) {
        text[pos++] = '0';
        text[pos++] = '.';
        for (int k = 0; k < kFixedDigits - 1; ++k) text[pos++] = '0';
        text[pos] = '\0';
        place(text, kFixedWidth, out);
        return;
    }
    char digits[24];
    // The form is chosen on the magnitude rounded to 17 digits, so a value
    // that rounds up to 0.1 is written in fixed form.
    const int exponent = significant_digits(magnitude, kFixedDigits, digits);
    if (exponent >= -1 && exponent <= 16) {
        const int before_point = exponent + 1;  // 0 .. 17
        if (before_point == 0) text[pos++] = '0';
        for (int k = 0; k < before_point; ++k) text[pos++] = digits[k];
        text[pos++] = '.';
        for (int k = before_point; k < kFixedDigits; ++k) text[pos++] = digits[k];
        text[pos] = '\0';
        place(text, kFixedWidth, out);
        return;
    }
    // Exponent form carries one digit more: 1 + 17 significant digits.
    const int e = significant_digits(magnitude, 18, digits);
    text[pos++] = digits[0];
    text[pos++] = '.';
    for (int k = 1; k < 18; ++k) text[pos++] = digits[k];
    text[pos++] = 'E';
    text[pos++] = e < 0 ? '-' : '+';
    const int abs_e = e < 0 ? -e : e;  // at most 324 for a double
    text[pos++] = static_cast<char>('0' + abs_e / 100);
    text[pos++] = static_cast<char>('0' + abs_e / 10 % 10);
    text[pos++] = static_cast<char>('0' + abs_e % 10);
    text[pos] = '\0';
    place(text, kNumberFieldWidth, out);
}

void diagnostic_line(const char *text) {
    emit(" ");
    emit(text);
    end_line();
}

void diagnostic_line(const char *text, double value) {
    char field[kNumberFieldWidth + 1];
    format_number_field(value, field);
    emit(" ");
    emit(text);
    emit(" ");
    emit(field);
    end_line();
}

}  // namespace calvera
