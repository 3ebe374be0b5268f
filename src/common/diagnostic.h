// The library's diagnostic line: one blank, the message text, optionally
// one blank and a 25-character number field, then the platform's line end,
// written to standard output (through R's console printer in the R build)
// and flushed at once, so it appears at the moment of the event.
#ifndef CALVERA_COMMON_DIAGNOSTIC_H
#define CALVERA_COMMON_DIAGNOSTIC_H

namespace calvera {

// Width of the number field that may follow a diagnostic message.
constexpr int kNumberFieldWidth = 25;

// Writes the 25-character number field for value into out (plus a NUL).
void format_number_field(double value, char out[kNumberFieldWidth + 1]);

// " text" + line end.
void diagnostic_line(const char *text);

// " text" + " " + number field + line end.
void diagnostic_line(const char *text, double value);

}  // namespace calvera

#endif
