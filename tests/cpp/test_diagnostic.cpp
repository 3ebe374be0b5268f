// The diagnostic line: the 25-character number field on a table of values
// covering the fixed and the exponent form and their boundaries (expected
// digits from an independent correctly rounded conversion), and the exact
// bytes of whole lines, which must reach standard output at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "common/diagnostic.h"
#include "test_support.h"

namespace {

using calvera_test::StdoutCapture;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kMax = std::numeric_limits<double>::max();
const double kTrueMin = std::numeric_limits<double>::denorm_min();

std::string field(double v) {
    char out[calvera::kNumberFieldWidth + 1];
    std::memset(out, 'x', sizeof out);
    calvera::format_number_field(v, out);
    return std::string(out);
}

struct FieldCase {
    const char *what;
    double value;
    const char *expected;  // exactly 25 characters
};

class NumberField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(NumberField, HasTheExpectedCharacters) {
    const FieldCase &c = GetParam();
    ASSERT_EQ(std::strlen(c.expected), 25u) << "bad table row " << c.what;
    EXPECT_EQ(field(c.value), c.expected) << c.what;
}

const FieldCase kFieldCases[] = {
    // Zero: "0." and 16 zeros; the sign bit of -0.0 shows.
    {"zero", 0.0, "  0.0000000000000000     "},
    {"negative_zero", -0.0, " -0.0000000000000000     "},
    // Fixed form, 17 significant digits right-justified in 20, five blanks.
    {"thirty", 30.0, "  30.000000000000000     "},
    {"half_pi", 1.5707963267948966, "  1.5707963267948966     "},
    {"minus_half_pi", -1.5707963267948966, " -1.5707963267948966     "},
    {"quarter", 0.25, " 0.25000000000000000     "},
    {"one_third", 1.0 / 3.0, " 0.33333333333333331     "},
    {"minus_two_thirds", -2.0 / 3.0, "-0.66666666666666663     "},
    {"below_one", 0.99999999999999989, " 0.99999999999999989     "},
    {"below_ten", 9.9999999999999982, "  9.9999999999999982     "},
    {"six_digits_before_point", 123456.789, "  123456.78900000000     "},
    {"ten_to_16", 1e16, "  10000000000000000.     "},
    // Lower boundary: 0.1 is fixed, the double below it is not.
    {"one_tenth", 0.1, " 0.10000000000000001     "},
    {"minus_one_tenth", -0.1, "-0.10000000000000001     "},
    {"largest_below_one_tenth", 0.099999999999999992, " 9.99999999999999917E-002"},
    {"minus_largest_below_one_tenth", -0.099999999999999992, "-9.99999999999999917E-002"},
    // Upper boundary: the double below 1e17 is fixed with 17 digits before
    // the point, 1e17 itself is not.
    {"largest_below_1e17", 99999999999999984.0, "  99999999999999984.     "},
    {"ten_to_17", 1e17, " 1.00000000000000000E+017"},
    // Exponent form: one digit, point, 17 digits, E, sign, three digits.
    {"one_hundredth", 0.01, " 1.00000000000000002E-002"},
    {"minus_ten_to_minus_5", -1e-5, "-1.00000000000000008E-005"},
    {"ten_to_minus_300", 1e-300, " 1.00000000000000003E-300"},
    {"one_and_a_half_e20", 1.5e20, " 1.50000000000000000E+020"},
    {"largest_double", kMax, " 1.79769313486231571E+308"},
    {"minus_largest_double", -kMax, "-1.79769313486231571E+308"},
    {"smallest_subnormal", kTrueMin, " 4.94065645841246544E-324"},
    {"minus_smallest_subnormal", -kTrueMin, "-4.94065645841246544E-324"},
    // Values outside the real numbers.
    {"nan", kNaN, "                      NaN"},
    {"negative_nan", -kNaN, "                      NaN"},
    {"infinity", kInf, "                 Infinity"},
    {"minus_infinity", -kInf, "                -Infinity"},
};

INSTANTIATE_TEST_SUITE_P(Diagnostic, NumberField, ::testing::ValuesIn(kFieldCases),
                         [](const ::testing::TestParamInfo<FieldCase> &i) {
                             return std::string(i.param.what);
                         });

TEST(DiagnosticLine, BytesOfWholeLines) {
    StdoutCapture out;
    out.start();
    calvera::diagnostic_line("Singular matrix.");
    EXPECT_EQ(out.stop(), " Singular matrix.\n");

    out.start();
    calvera::diagnostic_line("rebuild fortran with more layers");
    EXPECT_EQ(out.stop(), " rebuild fortran with more layers\n");

    out.start();
    calvera::diagnostic_line("Angle = ", 30.0);
    // The text's own trailing blank, the separator, then the field.
    EXPECT_EQ(out.stop(), " Angle =    30.000000000000000     \n");

    out.start();
    calvera::diagnostic_line("Angle = ", -1e-5);
    calvera::diagnostic_line("Angle = ", kNaN);
    EXPECT_EQ(out.stop(),
              " Angle =  -1.00000000000000008E-005\n"
              " Angle =                        NaN\n");
}

TEST(DiagnosticLine, ReachesStandardOutputWithoutAWaitingBuffer) {
    // Standard output into a file (fully buffered by stdio): the line must
    // be in the file before anyone else flushes the stream.
    StdoutCapture out;
    out.start();
    calvera::diagnostic_line("Angle = ", 0.5);
    const std::string reached = out.written_so_far();
    out.stop();
    EXPECT_EQ(reached, " Angle =   0.50000000000000000     \n");
}

}  // namespace
