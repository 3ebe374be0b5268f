// Hostile inputs through the exported functions. Every row is one input and
// the outcome the arithmetic of the library fixes for it (or, where the
// library's contract leaves a case open, the outcome this library chose):
// finite values, NaN or zeros exactly where the arithmetic produces them,
// outputs left as the host filled them, and the exact diagnostic lines on
// standard output. Output arrays start as a signalling-NaN sentinel that no
// computation can produce, so "untouched" is a bit-exact statement. The
// table of outcomes is docs/behaviour-at-the-edges.md.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "test_support.h"

namespace {

using calvera_test::C;
using calvera_test::same_bits;
using calvera_test::StdoutCapture;

// A quiet NaN has the top mantissa bit set, so its bits differ from those of sentinel(). Feeding
// kNaN to a routine therefore cannot make a propagated NaN look like an element that was left
// alone.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// This literal is the double nearest to pi/2, and its sine rounds to exactly 1.0. The grazing rows
// rely on that: from eps 2.25 the tangential index is 1.5 * 1 and its square is exactly 2.25,
// while from eps 2 the rounded root squares to 2.0000000000000004, just above eps.
const double kHalfPi = 1.5707963267948966;
using calvera_test::kPi;
// The most negative count is tried beside 0 and -1 because negating it, or subtracting one from
// it, overflows int32_t. A guard that first does arithmetic on the count can pass for -1 and still
// go wrong here.
const int32_t kIntMin = std::numeric_limits<int32_t>::min();

// A signalling NaN with a payload of its own: arithmetic only ever yields
// quiet NaNs, so an element with these bits was never written.
double sentinel() {
    // The exponent bits are all ones and the top mantissa bit is clear, which is what makes this
    // NaN signalling. The remaining bits form the payload by which is_sentinel recognises it.
    const uint64_t bits = 0x7FF4DEADBEEF5A5Aull;
    double d;
    // The bits are copied as bytes, since reading the integer through a double pointer would break
    // the aliasing rules. No arithmetic may be done on the value on its way into an array, because
    // that would turn it into a quiet NaN.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
bool is_sentinel(double d) {
    const double s = sentinel();
    // The comparison has to be on bytes: a NaN is unequal to itself, so d == s would be false even
    // for an element nobody wrote.
    return std::memcmp(&d, &s, sizeof d) == 0;
}
const Complex kSentinelC{sentinel(), sentinel()};
// Both halves must still carry the pattern. A routine that stores just the real or just the
// imaginary part is thus reported as having touched the element.
bool is_sentinel(Complex z) { return is_sentinel(z.re) && is_sentinel(z.im); }

// A diagnostic record starts with one blank, as list-directed Fortran output does, and ends with a
// newline. Expected texts are compared byte for byte, so both characters matter.
std::string line(const std::string &text) { return " " + text + "\n"; }
// "Angle = " and the 25-character number field, the text right-justified.
std::string angle_line(const std::string &fixed_form) {
    // A number in fixed form has a digit and no capital E. The digit test is what sends "NaN" and
    // "Infinity" to the other branch, where the text is right-justified over the full 25 columns.
    const bool fixed = fixed_form.find_first_of("0123456789") != std::string::npos &&
                       fixed_form.find('E') == std::string::npos;
    // In fixed form the digits end at column 20 and five blanks fill the place of an exponent. For
    // example "0.20000000000000001" has 19 characters, so it gets 1 leading and 5 trailing blanks,
    // 25 in total. The text must not exceed 20 characters, or 25 in the other branch, because the
    // unsigned subtraction would wrap to a huge count.
    std::string field = fixed ? std::string(20 - fixed_form.size(), ' ') + fixed_form + "     "
                              : std::string(25 - fixed_form.size(), ' ') + fixed_form;
    // One separating blank stands between the label and the field, so the record is 9 + 1 + 25 =
    // 35 characters before the newline.
    return " Angle = " + std::string(" ") + field + "\n";
}
// In the four-by-four rows this line comes directly before the angle line of the failing point.
// The kernels print it alone, because they know of no angle.
const std::string kSingular = line("Singular matrix.");
// The tables expect this once for a whole cinter_ call but once for each point of an ainter_ call,
// so three points give three copies.
const std::string kTooManyLayers = line("rebuild fortran with more layers");

// One layer: thickness, optic-axis tilt and azimuth, the two permittivities.
struct Layer {
    // Angles are in radians and the thickness is in the unit of the wavelength, since the two meet
    // in the product of thickness and 2 pi / wavelength. Rows fill this struct by position, so
    // changing the order of the fields silently changes their meaning.
    double thickness, theta, phi;
    Complex eps_o, eps_e;
};
// The arguments run permittivity, thickness, tilt, azimuth, whereas Layer itself starts with the
// thickness and ends with the permittivities. An isotropic layer can still be given an axis
// direction, which lets rows demand that the direction has no effect.
Layer iso(Complex eps, double d = 0.0, double theta = 0.0, double phi = 0.0) {
    return Layer{d, theta, phi, eps, eps};
}

// ---------------------------------------------------------------------------
// Two-by-two sweep
// ---------------------------------------------------------------------------

enum class Jones {
    // An entry owns twelve doubles: four complex amplitudes give eight, and their squared moduli
    // give four more.
    finite,     // every amplitude and squared modulus finite
    diagonal,   // finite, and the cross terms jsp, jps exactly zero
    nan,        // all twelve doubles NaN
    zero,       // all twelve doubles zero
    identity,   // jpp = jss = 1, jsp = jps = 0, moduli 1, 0, 0, 1
    untouched,  // every double keeps the host's bits
};

// The struct is filled by position, and the two counts at the end may be left out. The angles, psi
// and outcome arrays of a row must have the same length, because the solver takes psi per entry
// and the checks walk the outcomes by the same index.
struct SweepRow {
    const char *name;
    std::vector<Layer> layers;
    std::vector<double> angles, psi;
    double wavelength;
    std::vector<Jones> outcome;  // one per entry
    // Counts passed in place of the arrays' lengths; unset, the lengths.
    std::optional<int32_t> n_entries = {}, n_layers = {};

    // This row, calling with a count of entries or layers its arrays do not
    // have (the arrays stay as they are).
    SweepRow passing_entry_count(int32_t n) const {
        // The change is made on a copy, so the call can be chained onto a row literal. With arrays
        // of two entries and a passed count of 0, both entries are still allocated and checked,
        // and a write to either one shows.
        SweepRow row = *this;
        row.n_entries = n;
        return row;
    }
    SweepRow passing_layer_count(int32_t n) const {
        // Rows that use this have an empty layer list, and the table test then passes null layer
        // pointers. A solver that looked at a layer before testing the count would dereference
        // null.
        SweepRow row = *this;
        row.n_layers = n;
        return row;
    }
};

// The medium of incidence (index 1, no thickness) and a tilted absorbing
// uniaxial film.
const Layer kVacuum = iso(C(1.0), 0.2);
// Being tilted, anisotropic and absorbing at once, this film couples the two polarisations and
// damps both waves. Most degenerate rows are made by altering one property of it.
const Layer kFilm{0.3, 0.7, 0.4, C(2.3, 0.01), C(2.6, 0.02)};

// The layer arrives by value, so the shared constant it was copied from keeps its fields. The
// pointer to member lets one helper replace the thickness or either angle.
Layer with(Layer l, double Layer::*field, double v) {
    l.*field = v;
    return l;
}
// This is the counterpart for the two permittivities, needed because a pointer to a Complex member
// has a different type from a pointer to a double member.
Layer with_eps(Layer l, Complex Layer::*field, Complex v) {
    l.*field = v;
    return l;
}

// The incidence medium counts as one of the layers, so many_layers(4096) holds it and 4095 others.
// A count below 2 gives the incidence medium alone.
std::vector<Layer> many_layers(int count) {
    // Alternating lossless tilted and isotropic layers: finite whatever the
    // count, so any non-finite value would be the count's doing.
    std::vector<Layer> s{iso(C(1.0))};
    // Odd positions get the tilted film and even ones the isotropic layer. The azimuth grows by
    // 0.1 rad per position, so successive tilted films differ and the product cannot collapse into
    // powers of one matrix.
    for (int k = 1; k < count; ++k)
        s.push_back(k % 2 ? Layer{0.01, 0.7, 0.1 * k, C(2.3), C(2.6)} : iso(C(1.5), 0.02));
    return s;
}

// xi^2 equal to the film's eps_zz: at incidence alpha from vacuum
// xi = sin(alpha), and eps_zz = eps_o + (eps_e - eps_o) cos^2(theta).
Layer film_with_eps_zz_equal_xi2(double alpha, double theta) {
    // The sine is multiplied by the root of the incidence permittivity, here 1. The row using this
    // film must therefore start from an incidence medium of eps 1 and use the same alpha as its
    // angle.
    const double xi = std::sin(alpha) * std::sqrt(1.0);
    const double c = std::cos(theta);
    const double eps_o = 2.25;
    // The relation for eps_zz is solved for eps_e. With alpha 0.6 and theta 0.7, xi^2 is 0.3188
    // and cos^2 is 0.5850, so eps_e = 2.25 - 1.9312 / 0.5850, about -1.051. The tilt must not be
    // pi/2, where the division would be by zero.
    const double eps_e = eps_o + (xi * xi - eps_o) / (c * c);
    return Layer{0.3, theta, 0.4, C(eps_o), C(eps_e)};
}

// The rows run from bad counts through non-finite inputs, one argument at a time, to finite
// extremes and degenerate axis directions. Where one entry is bad and its neighbours are good, the
// outcome list also requires that the NaN stays in its own entry.
std::vector<SweepRow> sweep_rows() {
    using J = Jones;
    // Rows that share this stack differ from one another in the angles, psi, the wavelength or the
    // passed counts, so a failure there points at that argument.
    const std::vector<Layer> base{kVacuum, kFilm};
    // Rows with a false count are written as SweepRow{...} because a member function can be called
    // on them only if the type is named. The others use plain braces. A very thick absorbing film
    // gives zeros here and not NaN, since its decaying phase factors underflow to 0 and the
    // product keeps that.
    std::vector<SweepRow> rows = {
        SweepRow{
            "no entries (N = 0)", base, {0.2, 0.4}, {0.1, 0.1}, 0.5, {J::untouched, J::untouched}}
            .passing_entry_count(0),
        SweepRow{"negative entry count (N = -1)",
                 base,
                 {0.2, 0.4},
                 {0.1, 0.1},
                 0.5,
                 {J::untouched, J::untouched}}
            .passing_entry_count(-1),
        SweepRow{"N = INT32_MIN", base, {0.2, 0.4}, {0.1, 0.1}, 0.5, {J::untouched, J::untouched}}
            .passing_entry_count(kIntMin),
        {"no layers (n = 0), arrays not readable",
         {},
         {0.2, -1.0},
         {0.1, 3.0},
         0.5,
         {J::identity, J::identity}},
        SweepRow{"negative layer count (n = -1)",
                 {},
                 {0.2, 0.4},
                 {0.1, 0.1},
                 0.5,
                 {J::identity, J::identity}}
            .passing_layer_count(-1),
        SweepRow{"n = INT32_MIN", {}, {0.2, 0.4}, {0.1, 0.1}, 0.5, {J::identity, J::identity}}
            .passing_layer_count(kIntMin),
        {"4096 layers", many_layers(4096), {0.2, 0.9}, {0.0, 0.3}, 0.5, {J::finite, J::finite}},
        {"4097 layers (no limit in this solver)",
         many_layers(4097),
         {0.2},
         {0.0},
         0.5,
         {J::finite}},
        {"NaN angle in entry 0 only", base, {kNaN, 0.4}, {0.1, 0.1}, 0.5, {J::nan, J::finite}},
        {"+Inf angle (sine NaN)", base, {kInf, 0.4}, {0.1, 0.1}, 0.5, {J::nan, J::finite}},
        {"NaN angle in entry 1 only", base, {0.2, kNaN}, {0.1, 0.1}, 0.5, {J::finite, J::nan}},
        {"NaN psi in entry 0 only", base, {0.2, 0.4}, {kNaN, 0.1}, 0.5, {J::nan, J::finite}},
        {"+Inf psi in entry 0, ten entries (beyond a block of eight)",
         base,
         {0.2, 0.4, 0.1, 0.2, 0.3, 0.5, 0.6, 0.7, 0.8, 0.9},
         {kInf, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1},
         0.5,
         {J::nan, J::finite, J::finite, J::finite, J::finite, J::finite, J::finite, J::finite,
          J::finite, J::finite}},
        {"NaN wavelength", base, {0.2, 0.4}, {0.1, 0.1}, kNaN, {J::nan, J::nan}},
        {"wavelength 0 (k0 infinite)", base, {0.2, 0.4}, {0.1, 0.1}, 0.0, {J::nan, J::nan}},
        {"+Inf wavelength (k0 = 0: no phase)",
         base,
         {0.2, 0.4},
         {0.1, 0.1},
         kInf,
         {J::finite, J::finite}},
        {"NaN thickness",
         {kVacuum, with(kFilm, &Layer::thickness, kNaN)},
         {0.2},
         {0.1},
         0.5,
         {J::nan}},
        {"+Inf thickness of an absorbing film",
         {kVacuum, with(kFilm, &Layer::thickness, kInf)},
         {0.2},
         {0.1},
         0.5,
         {J::zero}},
        {"NaN theta", {kVacuum, with(kFilm, &Layer::theta, kNaN)}, {0.2}, {0.1}, 0.5, {J::nan}},
        {"+Inf theta", {kVacuum, with(kFilm, &Layer::theta, kInf)}, {0.2}, {0.1}, 0.5, {J::nan}},
        {"-Inf phi", {kVacuum, with(kFilm, &Layer::phi, -kInf)}, {0.2}, {0.1}, 0.5, {J::nan}},
        {"NaN eps_o of the film",
         {kVacuum, with_eps(kFilm, &Layer::eps_o, C(kNaN))},
         {0.2},
         {0.1},
         0.5,
         {J::nan}},
        {"+Inf eps_e of the film",
         {kVacuum, with_eps(kFilm, &Layer::eps_e, C(kInf))},
         {0.2},
         {0.1},
         0.5,
         {J::nan}},
        {"NaN eps_o of the incidence medium (xi NaN)",
         {iso(C(kNaN)), kFilm},
         {0.0},
         {0.1},
         0.5,
         {J::nan}},
        {"negative Re eps_o of the incidence medium",
         {iso(C(-1.0)), kFilm},
         {0.0, 0.3},
         {0.1, 0.1},
         0.5,
         {J::nan, J::nan}},
        {"grazing incidence, alpha = +-pi/2",
         base,
         {kHalfPi, -kHalfPi},
         {0.1, 0.1},
         0.5,
         {J::finite, J::finite}},
        {"absorbing film 1e6 wavelengths thick",
         {kVacuum, with(kFilm, &Layer::thickness, 0.5e6)},
         {0.2},
         {0.1},
         0.5,
         {J::zero}},
        {"eps 1e300 in a tilted film (mode ratio overflows)",
         {kVacuum, Layer{0.3, 0.7, 0.4, C(1e300), C(2.6)}},
         {0.2},
         {0.1},
         0.5,
         {J::nan}},
        {"eps 1e-300 in a tilted film",
         {kVacuum, Layer{0.3, 0.7, 0.4, C(1e-300), C(2.6)}},
         {0.2},
         {0.1},
         0.5,
         {J::nan}},
        {"eps_e 1e-300 in a tilted film",
         {kVacuum, Layer{0.3, 0.7, 0.4, C(2.25), C(1e-300)}},
         {0.2},
         {0.1},
         0.5,
         {J::finite}},
        {"isotropic film, axis along the normal (theta 0)",
         {kVacuum, iso(C(2.3, 0.01), 0.3, 0.0, 0.4)},
         {0.2},
         {0.0},
         0.5,
         {J::diagonal}},
        {"isotropic film, theta pi",
         {kVacuum, iso(C(2.3, 0.01), 0.3, kPi, 0.4)},
         {0.2},
         {0.0},
         0.5,
         {J::diagonal}},
        {"isotropic film, phi 0 (axis in the x-z plane)",
         {kVacuum, iso(C(2.3, 0.01), 0.3, 0.7, 0.0)},
         {0.2},
         {0.0},
         0.5,
         {J::diagonal}},
        {"isotropic film, phi pi (axis in the x-z plane)",
         {kVacuum, iso(C(2.3, 0.01), 0.3, 0.7, kPi)},
         {0.2},
         {0.0},
         0.5,
         {J::diagonal}},
        {"gold film 30 nm (eps -11.6 + 1.2i): both waves decay",
         {kVacuum, iso(C(-11.6, 1.2), 0.03, 0.7, 0.4)},
         {0.0},
         {0.0},
         0.633,
         {J::diagonal}},
        {"tilted absorbing film with its axis in the x-z plane (phi 0)",
         {kVacuum, Layer{0.8, 0.7, 0.0, C(2.25), C(2.6, 0.3)}},
         {0.0, 0.35},
         {0.0, 0.0},
         0.6,
         {J::diagonal, J::finite}},
        {"isotropic film, general axis (one wave: the general mode ratio would be 0/0)",
         {kVacuum, iso(C(2.3, 0.01), 0.3, 0.7, 0.4)},
         {0.2},
         {0.0},
         0.5,
         {J::diagonal}},
        {"isotropic film, axis in plane (theta = phi = pi/2)",
         {kVacuum, iso(C(2.3, 0.01), 0.3, kHalfPi, kHalfPi)},
         {0.2},
         {0.0},
         0.5,
         {J::diagonal}},
        {"xi^2 equal to eps_zz of the film",
         {kVacuum, film_with_eps_zz_equal_xi2(0.6, 0.7)},
         {0.6},
         {0.0},
         0.5,
         {J::finite}},
        {"evanescent film (xi above its index)",
         {iso(C(2.25)), iso(C(1.0), 1.0)},
         {1.0},
         {0.0},
         0.5,
         {J::diagonal}},
    };
    return rows;
}

// The first index picks the polarisation pair and the second the entry. Pairs 0 and 3 keep the
// polarisation and pairs 1 and 2 are the cross terms, which is the order in which the solver takes
// its output pointers.
struct SweepOut {
    std::vector<double> m2[4];
    std::vector<Complex> amp[4];
    explicit SweepOut(size_t n) {
        for (int k = 0; k < 4; ++k) {
            // The size is the length of the row's arrays and not the count passed to the solver.
            // Filling before the call is what gives the untouched outcome its meaning.
            m2[k].assign(n, sentinel());
            amp[k].assign(n, kSentinelC);
        }
    }
};

// One entry is compared with its expected class. The trace carries the row name and the entry
// index into any failure, because the assertions below name neither.
void check_jones(const SweepOut &out, size_t i, Jones expected, const std::string &where) {
    SCOPED_TRACE(where + ", entry " + std::to_string(i));
    // The predicate must hold for the twelve doubles of entry i. The result is a single bool, so a
    // failure tells that the entry is wrong but not which double.
    auto doubles = [&](auto predicate) {
        for (int k = 0; k < 4; ++k)
            if (!predicate(out.m2[k][i]) || !predicate(out.amp[k][i].re) ||
                !predicate(out.amp[k][i].im))
                return false;
        return true;
    };
    switch (expected) {
        case Jones::untouched:
            // The small lambda is needed because is_sentinel is overloaded for double and Complex,
            // and an overloaded name cannot be handed to a generic parameter.
            EXPECT_TRUE(doubles([](double d) { return is_sentinel(d); }));
            return;
        case Jones::nan:
            // The sentinel is itself a NaN, so isnan alone would accept an entry that was never
            // written. Excluding it proves that the solver stored a NaN there.
            EXPECT_TRUE(doubles([](double d) { return std::isnan(d) && !is_sentinel(d); }));
            return;
        case Jones::zero:
            // Comparing by value lets a negative zero pass as well, because the sign of a vanished
            // amplitude is not part of this outcome.
            EXPECT_TRUE(doubles([](double d) { return d == 0.0; }));
            return;
        case Jones::identity:
            // The two ones are compared by bits, which also fixes their imaginary parts as
            // positive zero. The cross terms below are compared by value and may carry either sign
            // of zero.
            EXPECT_TRUE(same_bits(out.amp[0][i], C(1.0)) && same_bits(out.amp[3][i], C(1.0)));
            EXPECT_TRUE(out.amp[1][i].re == 0.0 && out.amp[1][i].im == 0.0);
            EXPECT_TRUE(out.amp[2][i].re == 0.0 && out.amp[2][i].im == 0.0);
            EXPECT_TRUE(out.m2[0][i] == 1.0 && out.m2[1][i] == 0.0 && out.m2[2][i] == 0.0 &&
                        out.m2[3][i] == 1.0);
            return;
        case Jones::diagonal:
            // The cross amplitudes and their squared moduli must be exactly zero and not merely
            // small. A solver that ran the coupled formulas on an uncoupled film would leave
            // rounding residue here.
            EXPECT_TRUE(out.amp[1][i].re == 0.0 && out.amp[1][i].im == 0.0 && out.m2[1][i] == 0.0);
            EXPECT_TRUE(out.amp[2][i].re == 0.0 && out.amp[2][i].im == 0.0 && out.m2[2][i] == 0.0);
            // Falling through makes the diagonal outcome include the whole finite check, with the
            // finiteness of the same-polarisation terms and the link between modulus and
            // amplitude.
            [[fallthrough]];
        case Jones::finite:
            EXPECT_TRUE(doubles([](double d) { return std::isfinite(d); }));
            // Each squared modulus comes from the amplitude as stored.
            for (int k = 0; k < 4; ++k) {
                const Complex z = out.amp[k][i];
                // Equality to the last bit holds only if both sides round alike. Contracting this
                // sum into a fused multiply-add on one side could change the last bit, so compile
                // options for the test and the library matter here.
                EXPECT_TRUE(same_bits(out.m2[k][i], z.re * z.re + z.im * z.im));
            }
            return;
    }
}

// Each row is unpacked into flat arrays, run through the solver with sentinel-filled outputs, and
// then checked entry by entry.
TEST(HostileInputs, TwoByTwoSweepTable) {
    for (const SweepRow &row : sweep_rows()) {
        // N is the true length of the arrays. The count given to the solver is separate, and the
        // checks use N so that entries beyond the passed count are examined too.
        const size_t N = row.angles.size();
        // An unset optional stands for the honest length. A passed 0 is a set value and is used as
        // it is, which a convention such as "zero means default" could not express.
        const int32_t n_entries = row.n_entries.value_or(static_cast<int32_t>(N));
        const int32_t n_layers = row.n_layers.value_or(static_cast<int32_t>(row.layers.size()));
        // The library takes one array per property, so the list of layers is split into five
        // arrays that share the layer index.
        std::vector<double> thickness, theta, phi;
        std::vector<Complex> eps_o, eps_e;
        for (const Layer &l : row.layers) {
            thickness.push_back(l.thickness);
            theta.push_back(l.theta);
            phi.push_back(l.phi);
            eps_o.push_back(l.eps_o);
            eps_e.push_back(l.eps_e);
        }
        SweepOut out(N);
        // With no layers the layer arrays are null: nothing may read them.
        auto arr = [&](auto &v) { return row.layers.empty() ? nullptr : v.data(); };
        StdoutCapture capture;
        capture.start();
        // The squared moduli come first, then the amplitudes, and scalars go in by address. The
        // layer arrays run thickness, theta, phi, eps_o, eps_e. The four-by-four routines use
        // another order, so an argument list must not be copied from one family to the other.
        lien_2x2_optics(out.m2[0].data(), out.m2[1].data(), out.m2[2].data(), out.m2[3].data(),
                        out.amp[0].data(), out.amp[1].data(), out.amp[2].data(), out.amp[3].data(),
                        &n_entries, row.angles.data(), row.psi.data(), &row.wavelength, &n_layers,
                        arr(thickness), arr(theta), arr(phi), arr(eps_o), arr(eps_e));
        // The capture ends before any entry is checked, because GoogleTest prints its failures on
        // standard output and they would be swallowed. This solver reports bad input through its
        // values and prints nothing.
        EXPECT_EQ(capture.stop(), "") << row.name;
        // This must come before the loop, which indexes the outcome list by N. A mismatch ends the
        // whole test, so later rows do not run.
        ASSERT_EQ(row.outcome.size(), N) << row.name;
        for (size_t i = 0; i < N; ++i) check_jones(out, i, row.outcome[i], row.name);
    }
}

// The stack product alone with the most negative count: the identity, and
// no array read (all null).
TEST(HostileInputs, StackProductWithMostNegativeLayerCountIsIdentity) {
    for (int32_t n : {0, -1, kIntMin}) {
        // M gets no value here, so finding an exact identity afterwards shows that the routine
        // writes it even when there is nothing to multiply.
        Mat2 M;
        _lien_2x2_stack(&M, n, nullptr, nullptr, nullptr, nullptr, nullptr, 0.3, 12.0);
        // The bit comparison also requires the off-diagonal zeros to be positive.
        EXPECT_TRUE(same_bits(M.m[0], C(1.0)) && same_bits(M.m[1], C(0.0)) &&
                    same_bits(M.m[2], C(0.0)) && same_bits(M.m[3], C(1.0)))
            << n;
    }
}

// ---------------------------------------------------------------------------
// Two-by-two algebra and layer
// ---------------------------------------------------------------------------

TEST(HostileInputs, TwoByTwoAlgebraAndLayerTable) {
    // The helper visits the eight doubles of a two-by-two matrix and stops at the first one that
    // fails the predicate.
    auto all = [](const Mat2 &m, auto predicate) {
        for (const Complex &z : m.m)
            if (!predicate(z.re) || !predicate(z.im)) return false;
        return true;
    };
    // The wrapper is needed because std::isnan is a set of overloads and cannot be passed to the
    // generic predicate parameter by name.
    auto isnan = [](double d) { return std::isnan(d); };
    // The check is stored as a closure. Those that capture by reference use helpers local to this
    // test, and they are run before the test body ends.
    struct Row {
        const char *name;
        std::function<void()> check;
    };
    const std::vector<Row> rows = {
        {"inverse with a NaN element: all eight doubles NaN",
         [&] {
             // The third element is the NaN. The determinant is 1 * 4 - 2 * NaN, which is NaN, and
             // since it scales each element of the inverse, one bad element spoils the lot.
             const Mat2 a{{C(1.0), C(2.0), C(kNaN), C(4.0)}};
             Mat2 x;
             _lien_2x2_cinv(&a, &x);
             EXPECT_TRUE(all(x, isnan));
         }},
        {"inverse with an infinite element times a zero: determinant NaN, all NaN",
         [&] {
             // The determinant is 1 * 1 - inf * 0, and the product of infinity and zero is NaN.
             // Both inputs would look acceptable to a test for NaN elements alone.
             const Mat2 a{{C(1.0), C(kInf), C(0.0), C(1.0)}};
             Mat2 x;
             _lien_2x2_cinv(&a, &x);
             EXPECT_TRUE(all(x, isnan));
         }},
        {"inverse of 1e-300 I: 1e300 I, no overflow",
         [&] {
             const Mat2 a{{C(1e-300), C(0.0), C(0.0), C(1e-300)}};
             Mat2 x;
             _lien_2x2_cinv(&a, &x);
             // det = 1e-600 underflows to zero: the singular-matrix rule.
             EXPECT_TRUE(all(x, [](double d) { return d == 0.0 && !std::signbit(d); }));
         }},
        {"product with an infinity: infinite where the recovery keeps it",
         [&] {
             // Two-by-two matrices are stored by rows: the infinity at index 1 is element (1, 2).
             // The four-by-four matrices further down are stored by columns instead.
             const Mat2 a{{C(1.0), C(kInf), C(0.0), C(1.0)}};
             const Mat2 b{{C(0.0), C(1.0), C(1.0), C(0.0)}};
             Mat2 x;
             _lien_2x2_cmm(&a, &b, &x);
             // x11 = 1*0 + inf*1 = (inf, NaN): one NaN part is kept as it is.
             EXPECT_EQ(x.m[0].re, kInf);
             // The imaginary part is inf * 0 + 0 * 1, which is NaN. The recovery step of complex
             // multiplication acts when both parts are NaN, and here the real part is infinite, so
             // the pair stays.
             EXPECT_TRUE(std::isnan(x.m[0].im));
             // The second row never meets the infinity, so it is exact: 0 * 0 + 1 * 1 = 1 and 0 *
             // 1 + 1 * 0 = 0.
             EXPECT_TRUE(same_bits(x.m[2], C(1.0)) && same_bits(x.m[3], C(0.0)));
         }},
        {"layer with NaN theta: general mode matrix, P finite, Q NaN",
         [&] {
             Mat2 P, Q;
             _lien_2x2_layer(&P, &Q, kNaN, 0.4, C(2.25), C(2.6), 0.3, 0.2, 12.0);
             // The unit diagonal of Q survives because it is set and not computed from the angle.
             // The NaN tilt reaches the off-diagonal ratios, which the next assertion looks at.
             EXPECT_TRUE(same_bits(Q.m[0], C(1.0)) && same_bits(Q.m[3], C(1.0)));
             EXPECT_TRUE(std::isnan(Q.m[1].re) && std::isnan(Q.m[2].re));
             // Of the two phase factors only the first is asserted to be finite. Nothing is
             // demanded of P.m[3] for a NaN tilt.
             EXPECT_TRUE(std::isfinite(P.m[0].re) && std::isfinite(P.m[0].im));
             EXPECT_TRUE(same_bits(P.m[1], C(0.0)) && same_bits(P.m[2], C(0.0)));
         }},
        {"layer of thickness 1e6 wavelengths, absorbing: both phase factors 0",
         [&] {
             // The last argument is 2 pi over the wavelength 0.5, about 12.57. With an imaginary
             // index near 0.0033 and a thickness of 5e5 the weaker damping already has an exponent
             // near -2e4. The double exponential reaches zero below about -745, so exact zeros are
             // expected.
             Mat2 P, Q;
             _lien_2x2_layer(&P, &Q, 0.7, 0.4, C(2.3, 0.01), C(2.6, 0.02), 0.5e6, 0.2,
                             6.283185307179586 / 0.5);
             EXPECT_TRUE(P.m[0].re == 0.0 && P.m[0].im == 0.0);
             EXPECT_TRUE(P.m[3].re == 0.0 && P.m[3].im == 0.0);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        row.check();
    }
}

// ---------------------------------------------------------------------------
// Four-by-four entry points and stack model
// ---------------------------------------------------------------------------

enum class Routine { cinter, ainter, model };
// Exact zeros are no outcome of their own here. A row lists them by entry number beside the finite
// outcome, since they can affect some of the eight entries and not others.
enum class Point { finite, nan, untouched };

// One row describes a call to any of the three entry points. The name is a std::string and not a
// pointer because some names are put together at run time from the angles.
struct FourRow {
    std::string name;
    Routine routine;
    std::vector<Layer> layers;
    std::vector<double> angles;
    std::vector<double> psi;  // one value, or one per point for ainter_
    double wavelength;
    std::vector<Point> outcome;  // per point
    // An empty text is an expectation too: the call must print nothing. Leaving the field out of a
    // row therefore asserts silence and does not skip the check.
    std::string text = "";       // standard output, byte for byte
    std::vector<int> zero = {};  // entries (1..8) exactly zero in both arrays, finite points
    // Counts passed in place of the arrays' lengths; unset, the lengths.
    std::optional<int32_t> n_layers = {}, n_angles = {};

    // This row, calling with a count of layers or angles its arrays do not
    // have (the arrays stay as they are).
    FourRow passing_layer_count(int32_t n) const {
        // As in the two-by-two table the change is made on a copy, and the arrays keep their true
        // lengths so that stray writes can be seen.
        FourRow row = *this;
        row.n_layers = n;
        return row;
    }
    FourRow passing_angle_count(int32_t n) const {
        FourRow row = *this;
        row.n_angles = n;
        return row;
    }
};

// The root of 2.25 is exactly 1.5, so tangential indices computed from this medium carry no
// rounding from the square root.
const Layer kGlass = iso(C(2.25));
const Layer kAir = iso(C(1.0));
// This is the middle layer of the common stack and has the same numbers as kFilm, so both solver
// families meet the same film.
const Layer kFilm4{0.3, 0.7, 0.4, C(2.3, 0.01), C(2.6, 0.02)};

// The count includes the glass in front and the air behind, so stack_of(4096) has 4094 inner
// layers. The rows at 4096 and 4097 layers sit on either side of the limit and depend on this
// count being exact.
std::vector<Layer> stack_of(int count) {
    std::vector<Layer> s{kGlass};
    // The test k + 1 < count leaves one place for the air. A count below 2 still gives two layers,
    // so the helper is meant for counts of 2 and more.
    for (int k = 1; k + 1 < count; ++k)
        s.push_back(k % 2 ? Layer{0.01, 0.7, 0.1 * k, C(2.3), C(2.6)} : iso(C(1.8), 0.02));
    s.push_back(kAir);
    return s;
}

// Film whose eps_zz equals xi^2 for incidence alpha from glass (axis along
// the normal, so eps_zz is eps_e itself): the coupling term eta vanishes.
Layer film4_with_eps_zz_equal_xi2(double alpha) {
    // The value follows the form root of eps times sine, so that rounding can agree with a solver
    // computing the same thing. For alpha 0.4 xi is about 0.5841 and xi^2 about 0.3412. The row
    // must use glass for incidence and the same angle.
    const double xi = std::sqrt(2.25) * std::sin(alpha);
    return Layer{0.3, 0.0, 0.0, C(2.0), C(xi * xi)};
}

// The rows fix three results for each call: the class of each point, the printed text and the
// entries that vanish. A refused or singular point keeps the host's values, while a NaN that
// appears after the elimination is stored without a message.
std::vector<FourRow> four_rows() {
    using P = Point;
    const std::vector<Layer> base{kGlass, kFilm4, kAir};
    // Seventeen significant digits are printed, enough to identify a double uniquely, which is why
    // 0.2 shows up with a trailing 1 and 0.4 with a trailing 2.
    const std::string a02 = angle_line("0.20000000000000001");
    const std::string a04 = angle_line("0.40000000000000002");
    // Entries are numbered from 1. The first four belong to reflection and the last four to
    // transmission, and within each group the second and third are the cross-polarised ones.
    const std::vector<int> transmission{5, 6, 7, 8}, cross{2, 3, 6, 7};
    // The texts show how the routines differ on failure. cinter_ stops at the first singular
    // point, so a good second angle is left untouched, whereas ainter_ prints the pair of lines
    // for the bad point and goes on. Its row at +-pi/2 from glass therefore expects two pairs, in
    // the order of the angles.
    std::vector<FourRow> rows = {
        FourRow{"cinter_, no layers (n = 0)",
                Routine::cinter,
                {},
                {0.2},
                {0.1},
                0.5,
                {P::untouched},
                ""}
            .passing_layer_count(0),
        FourRow{"cinter_, n = -1", Routine::cinter, {}, {0.2}, {0.1}, 0.5, {P::untouched}, ""}
            .passing_layer_count(-1),
        FourRow{
            "cinter_, n = INT32_MIN", Routine::cinter, {}, {0.2}, {0.1}, 0.5, {P::untouched}, ""}
            .passing_layer_count(kIntMin),
        FourRow{"ainter_, n = 0",
                Routine::ainter,
                {},
                {0.2, 0.3},
                {0.1, 0.1},
                0.5,
                {P::untouched, P::untouched},
                ""}
            .passing_layer_count(0),
        FourRow{
            "ainter_, n = INT32_MIN", Routine::ainter, {}, {0.2}, {0.1}, 0.5, {P::untouched}, ""}
            .passing_layer_count(kIntMin),
        FourRow{"model_, n = 0", Routine::model, {}, {0.2}, {0.1}, 0.5, {P::untouched}, ""}
            .passing_layer_count(0),
        FourRow{"model_, n = -1", Routine::model, {}, {0.2}, {0.1}, 0.5, {P::untouched}, ""}
            .passing_layer_count(-1),
        FourRow{"cinter_, no angles", Routine::cinter, base, {0.2}, {0.1}, 0.5, {P::untouched}, ""}
            .passing_angle_count(0),
        FourRow{
            "cinter_, n_angles = -1", Routine::cinter, base, {0.2}, {0.1}, 0.5, {P::untouched}, ""}
            .passing_angle_count(-1),
        FourRow{"ainter_, n_angles = INT32_MIN",
                Routine::ainter,
                base,
                {0.2},
                {0.1},
                0.5,
                {P::untouched},
                ""}
            .passing_angle_count(kIntMin),
        FourRow{
            "model_, n_angles = -1", Routine::model, base, {0.2}, {0.1}, 0.5, {P::untouched}, ""}
            .passing_angle_count(-1),
        {"cinter_, 4096 layers",
         Routine::cinter,
         stack_of(4096),
         {0.3},
         {0.1},
         0.5,
         {P::finite},
         ""},
        {"cinter_, 4097 layers",
         Routine::cinter,
         stack_of(4097),
         {0.2, 0.3},
         {0.1},
         0.5,
         {P::untouched, P::untouched},
         kTooManyLayers},
        {"ainter_, 4097 layers, three points",
         Routine::ainter,
         stack_of(4097),
         {0.1, 0.2, 0.3},
         {0.0, 0.0, 0.0},
         0.5,
         {P::untouched, P::untouched, P::untouched},
         kTooManyLayers + kTooManyLayers + kTooManyLayers},
        {"model_, 4097 layers: refused quietly",
         Routine::model,
         stack_of(4097),
         {0.2},
         {0.1},
         0.5,
         {P::untouched},
         ""},
        {"cinter_, NaN angle first: the call stops there",
         Routine::cinter,
         base,
         {kNaN, 0.2},
         {0.1},
         0.5,
         {P::untouched, P::untouched},
         kSingular + angle_line("NaN")},
        {"ainter_, NaN angle at point 1 of 2",
         Routine::ainter,
         base,
         {kNaN, 0.2},
         {0.1, 0.1},
         0.5,
         {P::untouched, P::finite},
         kSingular + angle_line("NaN")},
        {"cinter_, +Inf angle",
         Routine::cinter,
         base,
         {kInf},
         {0.1},
         0.5,
         {P::untouched},
         kSingular + angle_line("Infinity")},
        {"cinter_, NaN psi",
         Routine::cinter,
         base,
         {0.2},
         {kNaN},
         0.5,
         {P::untouched},
         kSingular + a02},
        {"ainter_, NaN psi at point 2 of 2",
         Routine::ainter,
         base,
         {0.4, 0.2},
         {0.1, kNaN},
         0.5,
         {P::finite, P::untouched},
         kSingular + a02},
        {"cinter_, NaN wavelength",
         Routine::cinter,
         base,
         {0.2},
         {0.1},
         kNaN,
         {P::untouched},
         kSingular + a02},
        {"cinter_, wavelength 0 (k0 infinite)",
         Routine::cinter,
         base,
         {0.2},
         {0.1},
         0.0,
         {P::untouched},
         kSingular + a02},
        {"cinter_, +Inf wavelength (k0 = 0)",
         Routine::cinter,
         base,
         {0.2},
         {0.1},
         kInf,
         {P::untouched},
         kSingular + a02},
        {"cinter_, negative wavelength",
         Routine::cinter,
         base,
         {0.2},
         {0.1},
         -0.5,
         {P::finite},
         ""},
        {"cinter_, NaN film thickness",
         Routine::cinter,
         {kGlass, with(kFilm4, &Layer::thickness, kNaN), kAir},
         {0.2},
         {0.1},
         0.5,
         {P::untouched},
         kSingular + a02},
        {"cinter_, +Inf thickness of the absorbing film",
         Routine::cinter,
         {kGlass, with(kFilm4, &Layer::thickness, kInf), kAir},
         {0.2},
         {0.1},
         0.5,
         {P::untouched},
         kSingular + a02},
        {"cinter_, NaN thickness of the incidence medium",
         Routine::cinter,
         {with(kGlass, &Layer::thickness, kNaN), kFilm4, kAir},
         {0.2},
         {0.1},
         0.5,
         {P::untouched},
         kSingular + a02},
        {"cinter_, NaN film eps_o",
         Routine::cinter,
         {kGlass, with_eps(kFilm4, &Layer::eps_o, C(kNaN)), kAir},
         {0.2},
         {0.1},
         0.5,
         {P::untouched},
         kSingular + a02},
        {"cinter_, +Inf film eps_e",
         Routine::cinter,
         {kGlass, with_eps(kFilm4, &Layer::eps_e, C(kInf)), kAir},
         {0.2},
         {0.1},
         0.5,
         {P::untouched},
         kSingular + a02},
        {"cinter_, NaN film theta",
         Routine::cinter,
         {kGlass, with(kFilm4, &Layer::theta, kNaN), kAir},
         {0.2},
         {0.1},
         0.5,
         {P::untouched},
         kSingular + a02},
        {"cinter_, +Inf film phi",
         Routine::cinter,
         {kGlass, with(kFilm4, &Layer::phi, kInf), kAir},
         {0.2},
         {0.1},
         0.5,
         {P::untouched},
         kSingular + a02},
        {"cinter_, NaN incidence eps",
         Routine::cinter,
         {iso(C(kNaN)), kFilm4, kAir},
         {0.2},
         {0.1},
         0.5,
         {P::untouched},
         kSingular + a02},
        {"cinter_, +Inf exit eps",
         Routine::cinter,
         {kGlass, kFilm4, iso(C(kInf))},
         {0.2},
         {0.1},
         0.5,
         {P::nan},
         ""},
        {"ainter_, alpha = +-pi/2 from glass (normal components exactly 0)",
         Routine::ainter,
         base,
         {kHalfPi, -kHalfPi},
         {0.1, 0.1},
         0.5,
         {P::untouched, P::untouched},
         kSingular + angle_line("1.5707963267948966") + kSingular +
             angle_line("-1.5707963267948966")},
        {"ainter_, alpha = +-pi/2 from eps 2 (xi^2 just above eps)",
         Routine::ainter,
         {iso(C(2.0)), kFilm4, kAir},
         {kHalfPi, -kHalfPi},
         {0.1, 0.1},
         0.5,
         {P::finite, P::finite},
         "",
         transmission},
        {"cinter_, anisotropic absorbing film 1e6 wavelengths thick (opaque: no growing factor)",
         Routine::cinter,
         {kGlass, with(kFilm4, &Layer::thickness, 0.5e6), kAir},
         {0.2},
         {0.1},
         0.5,
         {P::finite},
         ""},
        {"cinter_, isotropic absorbing film 1e6 wavelengths thick",
         Routine::cinter,
         {kGlass, iso(C(2.0, 0.5), 0.5e6), kAir},
         {0.2},
         {0.1},
         0.5,
         {P::finite},
         ""},
        {"cinter_, film eps 1e300",
         Routine::cinter,
         {kGlass, Layer{0.3, 0.7, 0.4, C(1e300), C(1e300)}, kAir},
         {0.2},
         {0.1},
         0.5,
         {P::untouched},
         kSingular + a02},
        {"cinter_, film eps 1e-300",
         Routine::cinter,
         {kGlass, Layer{0.3, 0.7, 0.4, C(1e-300), C(1e-300)}, kAir},
         {0.2},
         {0.1},
         0.5,
         {P::untouched},
         kSingular + a02},
        {"cinter_, incidence eps 1e300",
         Routine::cinter,
         {iso(C(1e300)), kFilm4, kAir},
         {0.2},
         {0.1},
         0.5,
         {P::untouched},
         kSingular + a02},
        {"cinter_, exit eps 1e300",
         Routine::cinter,
         {kGlass, kFilm4, iso(C(1e300))},
         {0.2},
         {0.1},
         0.5,
         {P::nan},
         ""},
        {"cinter_, exit eps 1e-300 (no transmission: w < 0)",
         Routine::cinter,
         {kGlass, kFilm4, iso(C(1e-300))},
         {0.2},
         {0.1},
         0.5,
         {P::finite},
         "",
         transmission},
        {"cinter_, eps_zz of the film equal to xi^2",
         Routine::cinter,
         {kGlass, film4_with_eps_zz_equal_xi2(0.4), kAir},
         {0.4},
         {0.0},
         0.5,
         {P::untouched},
         kSingular + a04},
        {"cinter_, total internal reflection into the exit medium",
         Routine::cinter,
         base,
         {1.0},
         {0.1},
         0.5,
         {P::finite},
         "",
         transmission},
        {"cinter_, nearly lossless exit medium (Im eps 3e-8), below the critical angle",
         Routine::cinter,
         {kGlass, kFilm4, iso(C(1.0, 3e-8))},
         {0.3},
         {0.1},
         0.5,
         {P::finite},
         ""},
        {"cinter_, nearly lossless exit medium, beyond the critical angle",
         Routine::cinter,
         {kGlass, kFilm4, iso(C(1.0, 3e-8))},
         {1.0},
         {0.1},
         0.5,
         {P::finite},
         "",
         transmission},
        {"cinter_, nearly lossless thick film (Im eps 3e-8)",
         Routine::cinter,
         {kGlass, Layer{2000.0, 0.7, 0.4, C(2.3, 3e-8), C(2.6, 3e-8)}, kAir},
         {0.3},
         {0.1},
         0.5,
         {P::finite},
         ""},
    };
    // Opaque films: finite, the transmission entries exactly 0 (cut).
    rows.push_back({"cinter_, gold film 50 um thick (opaque)",
                    Routine::cinter,
                    {kGlass, iso(C(-11.6, 1.2), 50.0), kAir},
                    {0.3},
                    {0.0},
                    0.633,
                    {P::finite},
                    "",
                    transmission});
    // The damping exponent is about 9.93 * 0.36 * 200 = 714, so the plain exponential would be
    // near 1e-310, tiny but still not zero. The zeros required here thus depend on the solver
    // cutting the transmission of an opaque film, and not on underflow.
    rows.push_back({"cinter_, film eps 2 + 1i, 200 um thick (opaque)",
                    Routine::cinter,
                    {kGlass, iso(C(2.0, 1.0), 200.0), kAir},
                    {0.3},
                    {0.0},
                    0.633,
                    {P::finite},
                    "",
                    transmission});
    // A strongly absorbing film with its axis exactly along s: the modes do
    // not couple p and s, the cross entries are exactly zero.
    rows.push_back({"cinter_, strongly absorbing film, axis along s",
                    Routine::cinter,
                    {kGlass, Layer{0.33, kHalfPi, 0.0, C(4.8, 0.1), C(4.8, 5.0)}, kAir},
                    {0.3},
                    {0.0},
                    0.6,
                    {P::finite},
                    "",
                    cross});
    // An isotropic film in every orientation: the simple construction with
    // no coupling, so the cross-polarised entries are exactly zero.
    for (double theta : {0.0, 0.7, kHalfPi, kPi})
        for (double phi : {0.0, 0.4, kHalfPi, kPi}) {
            // The loops add 4 * 4 = 16 rows. They include directions where the formulas for a
            // tilted axis degenerate, such as theta 0 and pi, so a branch chosen by angle alone
            // would show itself as a nonzero cross entry.
            rows.push_back({"cinter_, isotropic film, theta " + std::to_string(theta) + ", phi " +
                                std::to_string(phi),
                            Routine::cinter,
                            {kGlass, iso(C(2.3, 0.01), 0.3, theta, phi), kAir},
                            {0.2},
                            {0.1},
                            0.5,
                            {P::finite},
                            "",
                            cross});
        }
    return rows;
}

// Both arrays are flat with the eight entries of a point next to each other, so entry k of point a
// is at 8 * a + k, counting from 0.
struct FourOut {
    std::vector<double> power;
    std::vector<Complex> amplitude;
    explicit FourOut(size_t points)
        : power(8 * points, sentinel()), amplitude(8 * points, kSentinelC) {}
};

// The row is run once on fresh outputs, and the outputs, the printed text and optionally the error
// flag are handed back. Nothing is judged here, so the table test and the relation test can share
// it.
FourOut run_four(const FourRow &row, std::string *text, int32_t *ierr_out = nullptr) {
    const size_t N = row.angles.size();
    // The storage follows the length of the angle list. A false angle count in the row changes
    // what the routine is told, not what is allocated.
    FourOut out(N);
    const int32_t n = row.n_layers.value_or(static_cast<int32_t>(row.layers.size()));
    const int32_t na = row.n_angles.value_or(static_cast<int32_t>(N));
    std::vector<Complex> eps_o, eps_e;
    std::vector<double> phi, theta, thickness;
    for (const Layer &l : row.layers) {
        eps_o.push_back(l.eps_o);
        eps_e.push_back(l.eps_e);
        phi.push_back(l.phi);
        theta.push_back(l.theta);
        thickness.push_back(l.thickness);
    }
    // No layers: null arrays, which nothing may read.
    auto arr = [&](auto &v) { return row.layers.empty() ? nullptr : v.data(); };
    StdoutCapture capture;
    capture.start();
    // The flag starts clear because model_ computes nothing when it finds it set. The other two
    // routines have no flag argument, so for them the caller gets this 0 back.
    int32_t ierr = 0;
    switch (row.routine) {
        case Routine::cinter:
            // The order is eps_o, eps_e, phi, theta, thickness, with the azimuth ahead of the
            // tilt. The two angles have the same type, so swapping them would compile and quietly
            // describe another film.
            cinter_(&n, &na, arr(eps_o), arr(eps_e), arr(phi), arr(theta), arr(thickness),
                    &row.wavelength, out.power.data(), out.amplitude.data(), row.angles.data(),
                    row.psi.data());
            break;
        case Routine::ainter:
            // The argument list is the same as for cinter_, but psi is read per point here. A row
            // for this routine needs as many psi values as angles, while a cinter_ row gives one
            // value for the whole call.
            ainter_(&n, &na, arr(eps_o), arr(eps_e), arr(phi), arr(theta), arr(thickness),
                    &row.wavelength, out.power.data(), out.amplitude.data(), row.angles.data(),
                    row.psi.data());
            break;
        case Routine::model: {
            // The stack model takes the angle unit, k0 and two further constants from its caller.
            // The unit is 1 because the angles are already in radians.
            const double unit = 1.0, k0 = 6.283185307179586 / row.wavelength;
            const double mu = (k0 * 299792448.0) * 1.2566370614359173e-06;
            // The literals of this line and the previous one belong together: mu * eps comes out
            // as k0 * k0 up to rounding. Altering a factor in one line alone would break that
            // relation and feed the model an inconsistent medium.
            const double eps = (k0 * 8.854188408308249e-12) * 299792448.0;
            // A null pointer goes into the slot after the thickness, and psi comes before the
            // constants instead of at the end. The flag is the last argument and is both read and
            // written.
            model_(&n, arr(eps_o), arr(eps_e), arr(phi), arr(theta), arr(thickness), nullptr, &na,
                   row.psi.data(), &unit, &k0, &mu, &eps, out.power.data(), out.amplitude.data(),
                   row.angles.data(), &ierr);
            break;
        }
    }
    *text = capture.stop();
    if (ierr_out) *ierr_out = ierr;
    return out;
}

// Point a is compared with its expected class, and for a finite point the listed entries must also
// be exactly zero.
void check_point(const FourOut &out, size_t a, Point expected, const std::vector<int> &zero,
                 const std::string &where) {
    SCOPED_TRACE(where + ", point " + std::to_string(a));
    // The pointers are moved to the eight entries of this point, so k below runs from 0 to 7 while
    // messages add 1 to match the numbering in the tables.
    const double *pw = &out.power[8 * a];
    const Complex *amp = &out.amplitude[8 * a];
    for (int k = 0; k < 8; ++k) {
        switch (expected) {
            case Point::untouched:
                EXPECT_TRUE(is_sentinel(pw[k]) && is_sentinel(amp[k])) << "entry " << k + 1;
                break;
            case Point::nan:
                // The power must be a NaN other than the sentinel, which separates a stored NaN
                // from an entry that was skipped.
                EXPECT_TRUE(std::isnan(pw[k]) && std::isnan(amp[k].re) && std::isnan(amp[k].im) &&
                            !is_sentinel(pw[k]))
                    << "entry " << k + 1;
                break;
            case Point::finite:
                EXPECT_TRUE(std::isfinite(pw[k]) && std::isfinite(amp[k].re) &&
                            std::isfinite(amp[k].im))
                    << "entry " << k + 1;
                break;
        }
    }
    // The zero list is ignored for the other classes. That lets a table pass one list for all its
    // rows even though some of them expect untouched output.
    if (expected != Point::finite) return;
    for (int k : zero)
        EXPECT_TRUE(pw[k - 1] == 0.0 && amp[k - 1].re == 0.0 && amp[k - 1].im == 0.0)
            << "entry " << k;
}

TEST(HostileInputs, FourByFourTable) {
    for (const FourRow &row : four_rows()) {
        std::string text;
        int32_t ierr = -1;
        const FourOut out = run_four(row, &text, &ierr);
        // The text is compared before the numbers, and the comparison covers order and repetition
        // of the lines as well as their wording.
        EXPECT_EQ(text, row.text) << row.name;
        // The loop below indexes the outcome list by angle, so the lengths must agree first. The
        // assertion ends the test on a mismatch and leaves the later rows unrun.
        ASSERT_EQ(row.outcome.size(), row.angles.size()) << row.name;
        for (size_t a = 0; a < row.angles.size(); ++a)
            check_point(out, a, row.outcome[a], row.zero, row.name);
        // Only model_ has a flag to look at. Its rows for bad counts and for too many layers
        // expect no text and so a flag of 0, which means that a quiet refusal must be recognised
        // by the untouched outputs.
        if (row.routine == Routine::model) {
            // The flag reports exactly the singular-matrix path.
            EXPECT_EQ(ierr, row.text.find("Singular") != std::string::npos ? 1 : 0) << row.name;
        }
    }
}

// Rows whose outcome is a relation to another computation rather than a
// class of values.
TEST(HostileInputs, FourByFourRelations) {
    std::string text;
    const FourRow plain{
        "base", Routine::cinter, {kGlass, kFilm4, kAir}, {0.2}, {0.1}, 0.5, {Point::finite}, ""};
    // The later comparisons are bitwise against this run, so the reference comes from the same
    // routine and build and not from stored numbers.
    const FourOut reference = run_four(plain, &text);

    // The exit medium's thickness never enters: NaN or 1e300 there gives
    // the same bits as 0.
    for (double d : {kNaN, 1e300, -kInf}) {
        FourRow row = plain;
        // Index 2 is the exit medium. NaN is the sharpest probe: if the thickness entered any
        // product, even one with zero, the result would differ.
        row.layers[2].thickness = d;
        const FourOut out = run_four(row, &text);
        EXPECT_EQ(text, "");
        for (size_t k = 0; k < 8; ++k) {
            EXPECT_TRUE(same_bits(out.power[k], reference.power[k])) << "exit thickness " << d;
            EXPECT_TRUE(same_bits(out.amplitude[k], reference.amplitude[k]))
                << "exit thickness " << d;
        }
    }

    // An isotropic film gives the same bits in every orientation of its
    // (meaningless) optic axis.
    FourRow iso_row = plain;
    // The reference has its axis along the normal, where a tilted-axis formula would be most
    // likely to take a special branch. The loops below then compare general and in-plane
    // directions with it.
    iso_row.layers[1] = iso(C(2.3, 0.01), 0.3, 0.0, 0.0);
    const FourOut iso_ref = run_four(iso_row, &text);
    for (double theta : {0.7, kHalfPi, kPi, -2.0})
        for (double phi : {0.4, kHalfPi, kPi, 5.0}) {
            iso_row.layers[1] = iso(C(2.3, 0.01), 0.3, theta, phi);
            const FourOut out = run_four(iso_row, &text);
            for (size_t k = 0; k < 8; ++k) {
                // Equality of bits and not closeness is demanded, so the angles must not enter
                // even through terms that cancel on paper and leave rounding behind.
                EXPECT_TRUE(same_bits(out.power[k], iso_ref.power[k])) << theta << " " << phi;
                EXPECT_TRUE(same_bits(out.amplitude[k], iso_ref.amplitude[k]))
                    << theta << " " << phi;
            }
        }

    // Total internal reflection through a lossless isotropic film: all the
    // light comes back, polarisation kept.
    FourRow tir = plain;
    // The tangential index is 1.5 * sin(1.0) = 1.262, with square 1.593. That is below the film's
    // 1.9, so the wave travels in the film, and above the air's 1, so nothing leaves on the far
    // side.
    tir.layers[1] = iso(C(1.9), 0.3);
    tir.angles = {1.0};
    const FourOut t = run_four(tir, &text);
    // The reflectances pass through interference sums and get a small tolerance. The cross terms
    // and the transmission must be exactly zero, as the loop after them requires.
    EXPECT_NEAR(t.power[0], 1.0, 1e-12);
    EXPECT_NEAR(t.power[3], 1.0, 1e-12);
    for (int k : {1, 2, 4, 5, 6, 7}) EXPECT_EQ(t.power[k], 0.0) << "entry " << k + 1;

    // A nearly lossless isotropic exit medium below the critical angle:
    // reflectance and transmittance add up to 1 to the 1e-5 of the
    // all-component normalisation.
    FourRow lossless = plain;
    // The tiny imaginary part makes the exit medium formally absorbing while the wave still
    // propagates. At 0.3 rad from glass xi^2 is about 0.197, well below 1.
    lossless.layers = {kGlass, iso(C(1.9), 0.3), iso(C(1.0, 3e-8))};
    lossless.angles = {0.3};
    const FourOut l = run_four(lossless, &text);
    // Entry 1 plus entry 5 is the balance for one polarisation, and entry 4 plus entry 8 below is
    // the balance for the other. The tolerance leaves a factor of ten over the stated
    // normalisation error.
    EXPECT_NEAR(l.power[0] + l.power[4], 1.0, 1e-4);
    EXPECT_NEAR(l.power[3] + l.power[7], 1.0, 1e-4);

    // model_ with the flag already set: nothing computed, only the angle line.
    {
        const int32_t n = 3, na = 1;
        const Complex eo[3] = {C(2.25), C(2.3, 0.01), C(1.0)},
                      ee[3] = {C(2.25), C(2.6, 0.02), C(1.0)};
        const double ph[3] = {0, 0.4, 0}, th[3] = {0, 0.7, 0}, d[3] = {0, 0.3, 0};
        // mu and eps are plain ones here and would not fit k0 in a real computation. That does no
        // harm because a flag set on entry keeps them from being used.
        const double psi = 0.1, unit = 1.0, k0 = 12.566370614359172, mu = 1.0, eps = 1.0,
                     angle = 0.2;
        FourOut out(1);
        int32_t ierr = 1;
        StdoutCapture capture;
        capture.start();
        model_(&n, eo, ee, ph, th, d, nullptr, &na, &psi, &unit, &k0, &mu, &eps, out.power.data(),
               out.amplitude.data(), &angle, &ierr);
        // The singular-matrix line is absent: with the flag set on entry nothing new has failed,
        // and the angle line alone is printed.
        EXPECT_EQ(capture.stop(), angle_line("0.20000000000000001"));
        EXPECT_EQ(ierr, 1);
        check_point(out, 0, Point::untouched, {}, "flag set on entry");
    }
}

// model_'s own constants and angle unit.
TEST(HostileInputs, StackModelConstantsTable) {
    struct Row {
        const char *name;
        double unit, k0, mu, eps;
        Point outcome;
    };
    // This is 2 pi over a wavelength of 0.5, and the stack below is the common glass, film and air
    // stack written out as arrays.
    const double k0 = 12.566370614359172;
    const double mu = (k0 * 299792448.0) * 1.2566370614359173e-06;
    const double eps = (k0 * 8.854188408308249e-12) * 299792448.0;
    const std::vector<Row> rows = {
        {"angle unit NaN", kNaN, k0, mu, eps, Point::untouched},
        {"angle unit +Inf", kInf, k0, mu, eps, Point::untouched},
        {"angle unit 0 (normal incidence, no rotation)", 0.0, k0, mu, eps, Point::finite},
        {"k0 NaN", 1.0, kNaN, mu, eps, Point::untouched},
        {"k0 0", 1.0, 0.0, mu, eps, Point::untouched},
        {"k0 +Inf", 1.0, kInf, mu, eps, Point::untouched},
        {"omega mu0 NaN", 1.0, k0, kNaN, eps, Point::untouched},
        {"omega mu0 0", 1.0, k0, 0.0, eps, Point::untouched},
        {"omega eps0 NaN", 1.0, k0, mu, kNaN, Point::untouched},
        {"omega eps0 +Inf", 1.0, k0, mu, kInf, Point::untouched},
    };
    const int32_t n = 3, na = 1;
    const Complex eo[3] = {C(2.25), C(2.3, 0.01), C(1.0)}, ee[3] = {C(2.25), C(2.6, 0.02), C(1.0)};
    const double ph[3] = {0, 0.4, 0}, th[3] = {0, 0.7, 0}, d[3] = {0, 0.3, 0};
    const double psi = 0.1, angle = 0.2;
    for (const Row &row : rows) {
        FourOut out(1);
        // The flag is cleared for each row. If a failure carried over, model_ would refuse the
        // following rows at once and they would print the angle line alone.
        int32_t ierr = 0;
        StdoutCapture capture;
        capture.start();
        model_(&n, eo, ee, ph, th, d, nullptr, &na, &psi, &row.unit, &row.k0, &row.mu, &row.eps,
               out.power.data(), out.amplitude.data(), &angle, &ierr);
        const std::string text = capture.stop();
        // One bool drives the text, the flag and the outputs, so the three ways in which a failure
        // shows are tied together: two lines, flag 1 and no writes.
        const bool failed = row.outcome == Point::untouched;
        EXPECT_EQ(text, failed ? kSingular + angle_line("0.20000000000000001") : "") << row.name;
        EXPECT_EQ(ierr, failed ? 1 : 0) << row.name;
        // With the angle unit 0 the incidence is normal and the optic axis and psi are not rotated
        // either, so the two polarisations do not mix and the cross entries must vanish. For the
        // failing rows the list has no effect.
        check_point(out, 0, row.outcome, {2, 3, 6, 7}, row.name);
    }
}

// The threaded sweeps: counts, thread counts, the layer limit they do not
// have, and failures reported by status instead of lines.
TEST(HostileInputs, ThreadedSweepTable) {
    const std::vector<Layer> base{kGlass, kFilm4, kAir};
    struct Row {
        const char *name;
        std::vector<Layer> layers;
        int32_t n_layers;  // passed as such; arrays hold layers.size()
        std::vector<double> angles, psi;
        double wavelength;
        int32_t n_points, n_threads;
        // The expected codes are 0 for a computed point, 1 for one that could not be solved and 3
        // when there are no layers. The value -7 is the filler written before the call, so finding
        // it again proves that the status was not stored.
        std::vector<int32_t> status;  // expected; -7 = untouched
        std::vector<Point> outcome;
    };
    // The thread counts include both ends of int32_t and 0, and the results must not depend on
    // them. The row with the NaN in the middle of three points on three threads checks that one
    // failure does not disturb its neighbours.
    const std::vector<Row> rows = {
        {"no layers: status 3 everywhere",
         {},
         0,
         {0.2, 0.3},
         {0.1, 0.1},
         0.5,
         2,
         4,
         {3, 3},
         {Point::untouched, Point::untouched}},
        {"n_layers INT32_MIN", {}, kIntMin, {0.2}, {0.1}, 0.5, 1, 1, {3}, {Point::untouched}},
        {"no points: status untouched", base, 3, {0.2}, {0.1}, 0.5, 0, 4, {-7}, {Point::untouched}},
        {"n_points INT32_MIN", base, 3, {0.2}, {0.1}, 0.5, kIntMin, 4, {-7}, {Point::untouched}},
        {"4097 layers: no limit here",
         stack_of(4097),
         4097,
         {0.2, 0.5},
         {0.1, 0.2},
         0.5,
         2,
         2,
         {0, 0},
         {Point::finite, Point::finite}},
        {"NaN angle at one point: status 1, no line",
         base,
         3,
         {0.2, kNaN, 0.4},
         {0.1, 0.1, 0.1},
         0.5,
         3,
         3,
         {0, 1, 0},
         {Point::finite, Point::untouched, Point::finite}},
        {"n_threads INT32_MIN (one thread)",
         base,
         3,
         {0.2, 0.4},
         {0.1, 0.2},
         0.5,
         2,
         kIntMin,
         {0, 0},
         {Point::finite, Point::finite}},
        {"n_threads INT32_MAX (at most the points)",
         base,
         3,
         {0.2, 0.4},
         {0.1, 0.2},
         0.5,
         2,
         std::numeric_limits<int32_t>::max(),
         {0, 0},
         {Point::finite, Point::finite}},
        {"n_threads 0 (hardware threads)",
         base,
         3,
         {0.2, 0.4},
         {0.1, 0.2},
         0.5,
         2,
         0,
         {0, 0},
         {Point::finite, Point::finite}},
    };
    for (const Row &row : rows) {
        std::vector<Complex> eps_o, eps_e;
        std::vector<double> phi, theta, thickness;
        for (const Layer &l : row.layers) {
            eps_o.push_back(l.eps_o);
            eps_e.push_back(l.eps_e);
            phi.push_back(l.phi);
            theta.push_back(l.theta);
            thickness.push_back(l.thickness);
        }
        auto arr = [&](auto &v) { return row.layers.empty() ? nullptr : v.data(); };
        FourOut out(row.angles.size());
        // The status array has the length of the expected list even when the passed point count is
        // 0 or negative, so a write made in spite of such a count is noticed.
        std::vector<int32_t> status(row.status.size(), -7);
        StdoutCapture capture;
        capture.start();
        // The call extends ainter_'s argument list by the status array and the thread count. The
        // two counts are passed exactly as the row gives them, without regard to the array sizes.
        calvera_4x4_sweep(&row.n_layers, &row.n_points, arr(eps_o), arr(eps_e), arr(phi),
                          arr(theta), arr(thickness), &row.wavelength, out.power.data(),
                          out.amplitude.data(), row.angles.data(), row.psi.data(), status.data(),
                          &row.n_threads);
        // Failures are silent in this routine, in contrast to ainter_, so a bad point must be
        // found through its status.
        EXPECT_EQ(capture.stop(), "") << row.name;
        EXPECT_EQ(status, row.status) << row.name;
        for (size_t a = 0; a < row.angles.size(); ++a)
            check_point(out, a, row.outcome[a], {}, row.name);
        // Up to 4096 layers the points that were computed carry ainter_'s bits.
        if (row.n_layers < 1 || row.n_layers > 4096 || row.n_points < 1) continue;
        FourOut ref(row.angles.size());
        capture.start();
        ainter_(&row.n_layers, &row.n_points, arr(eps_o), arr(eps_e), arr(phi), arr(theta),
                arr(thickness), &row.wavelength, ref.power.data(), ref.amplitude.data(),
                row.angles.data(), row.psi.data());
        // The text is dropped on purpose. In the row with the NaN angle ainter_ prints its two
        // lines where the threaded sweep sets a status, and only the numbers are compared here.
        capture.stop();
        // The whole arrays are compared, failed points included. Both routines leave such a point
        // alone, so the sentinels on both sides match by bits.
        for (size_t k = 0; k < out.power.size(); ++k) {
            EXPECT_TRUE(same_bits(out.power[k], ref.power[k])) << row.name;
            EXPECT_TRUE(same_bits(out.amplitude[k], ref.amplitude[k])) << row.name;
        }
    }

    // calvera_2x2_sweep: counts below one and extreme thread counts give
    // lien_2x2_optics's outcome.
    for (int32_t n_entries : {2, 0, -1, kIntMin})
        for (int32_t threads : {kIntMin, -1, 0, 1, 3, std::numeric_limits<int32_t>::max()}) {
            const std::vector<double> angles{0.2, 0.4}, psi{0.1, 0.3}, thickness{0.2, 0.3},
                theta{0.0, 0.7}, phi{0.0, 0.4};
            const std::vector<Complex> eps_o{C(1.0), C(2.3, 0.01)}, eps_e{C(1.0), C(2.6, 0.02)};
            const int32_t n = 2;
            const double lambda = 0.5;
            // Both sets of outputs start with the same sentinel bits, so entries that neither
            // solver writes compare equal as well.
            SweepOut serial(2), threaded(2);
            lien_2x2_optics(serial.m2[0].data(), serial.m2[1].data(), serial.m2[2].data(),
                            serial.m2[3].data(), serial.amp[0].data(), serial.amp[1].data(),
                            serial.amp[2].data(), serial.amp[3].data(), &n_entries, angles.data(),
                            psi.data(), &lambda, &n, thickness.data(), theta.data(), phi.data(),
                            eps_o.data(), eps_e.data());
            calvera_2x2_sweep(threaded.m2[0].data(), threaded.m2[1].data(), threaded.m2[2].data(),
                              threaded.m2[3].data(), threaded.amp[0].data(), threaded.amp[1].data(),
                              threaded.amp[2].data(), threaded.amp[3].data(), &n_entries,
                              angles.data(), psi.data(), &lambda, &n, thickness.data(),
                              theta.data(), phi.data(), eps_o.data(), eps_e.data(), &threads);
            for (int k = 0; k < 4; ++k)
                for (size_t i = 0; i < 2; ++i) {
                    // Byte comparison is needed for the counts below one, where both sides hold a
                    // NaN pattern that == would call unequal.
                    EXPECT_EQ(std::memcmp(&threaded.m2[k][i], &serial.m2[k][i], sizeof(double)), 0)
                        << n_entries << " entries, " << threads << " threads";
                    EXPECT_EQ(std::memcmp(&threaded.amp[k][i], &serial.amp[k][i], sizeof(Complex)),
                              0)
                        << n_entries << " entries, " << threads << " threads";
                }
            // Agreement with the serial solver is not enough, since both could be wrong in the
            // same way. The absolute check adds that positive counts give finite values and the
            // others leave the outputs alone.
            const Jones expected = n_entries > 0 ? Jones::finite : Jones::untouched;
            for (size_t i = 0; i < 2; ++i) check_jones(threaded, i, expected, "calvera_2x2_sweep");
        }
}

// ---------------------------------------------------------------------------
// Kernels and the recursion
// ---------------------------------------------------------------------------

std::vector<Complex> sentinel_complex(size_t n) { return std::vector<Complex>(n, kSentinelC); }
// An empty vector counts as untouched, so callers must give it the storage that a stray write
// would hit.
bool all_sentinel(const std::vector<Complex> &v) {
    for (const Complex &z : v)
        if (!is_sentinel(z)) return false;
    return true;
}

TEST(HostileInputs, KernelTable) {
    struct Row {
        const char *name;
        std::function<void()> check;
    };
    const std::vector<Row> rows = {
        {"ludcmp_ with n = 0, -1, INT32_MIN: nothing touched, flag kept, no line",
         [] {
             for (int32_t n : {0, -1, kIntMin}) {
                 // One element is enough storage because a count below one allows no access at
                 // all. The permutation entry and the flag start with values the routine would
                 // visibly change.
                 Complex a = kSentinelC;
                 int32_t perm = -5, ierr = 0, lda = 1;
                 StdoutCapture capture;
                 capture.start();
                 ludcmp_(&a, &n, &lda, &perm, &ierr);
                 EXPECT_EQ(capture.stop(), "");
                 EXPECT_TRUE(is_sentinel(a) && perm == -5 && ierr == 0) << n;
             }
         }},
        {"ludcmp_ with n = 4097 (beyond the row-scale store): refused, flag 1, no line",
         [] {
             const int32_t n = 4097, lda = 4097;
             // The matrix has 4097 * 4097 = 16785409 elements of 16 bytes, about 256 MiB. Widening
             // one factor first makes the product a size_t throughout.
             const size_t count = static_cast<size_t>(n) * lda;
             // calloc: zero pages, so the untouched check is a scan for zeros.
             Complex *a = static_cast<Complex *>(std::calloc(count, sizeof(Complex)));
             ASSERT_NE(a, nullptr);
             // A single nonzero element marks the matrix, so that the check also notices a routine
             // that clears or scales its input.
             a[0] = C(1.0);
             std::vector<int32_t> perm(n, -5);
             int32_t ierr = 0;
             StdoutCapture capture;
             capture.start();
             ludcmp_(a, &n, &lda, perm.data(), &ierr);
             EXPECT_EQ(capture.stop(), "");
             EXPECT_EQ(ierr, 1);
             bool untouched = same_bits(a[0], C(1.0));
             // The result is gathered in one bool and the scan stops at the first change. An
             // assertion per element would mean nearly seventeen million of them.
             for (size_t k = 1; k < count && untouched; ++k)
                 untouched = a[k].re == 0.0 && a[k].im == 0.0;
             EXPECT_TRUE(untouched);
             for (int32_t p : perm) EXPECT_EQ(p, -5);
             std::free(a);
         }},
        {"ludcmp_ with lda < n (3 < 4, 0 < 1, -1 < 2): refused, flag 1, nothing touched",
         [] {
             // The leading dimension is the distance between columns. With n = 4 and lda = 3 the
             // last row of one column would be the first row of the next, so such a pair must be
             // refused before any element is read.
             for (auto [n, lda] : {std::pair<int32_t, int32_t>{4, 3}, {1, 0}, {2, -1}}) {
                 // The storage has the size the caller claims, 3 * 4 = 12 elements for the first
                 // pair. For a leading dimension of 0 or -1 there is none, and a null pointer is
                 // passed below.
                 const size_t count = lda > 0 ? static_cast<size_t>(lda) * n : 0;
                 std::vector<Complex> a(count, C(2.0, 1.0));
                 std::vector<int32_t> perm(n, -5);
                 int32_t ierr = 0;
                 StdoutCapture capture;
                 capture.start();
                 ludcmp_(count ? a.data() : nullptr, &n, &lda, perm.data(), &ierr);
                 EXPECT_EQ(capture.stop(), "");
                 EXPECT_EQ(ierr, 1);
                 for (const Complex &z : a) EXPECT_TRUE(same_bits(z, C(2.0, 1.0)));
                 for (int32_t p : perm) EXPECT_EQ(p, -5);
             }
         }},
        {"ludcmp_ on a row of NaN and zeros: reported as a zero row",
         [] {
             // Storage is by columns, so the first row is made of elements 0 and 2. A
             // largest-magnitude search that starts at 0 stays at 0 on this row, because NaN > 0
             // is false and the other element is zero.
             Complex a[4] = {C(kNaN), C(1.0), C(0.0), C(2.0)};  // row 1 = (NaN, 0)
             const Complex before[4] = {a[0], a[1], a[2], a[3]};
             const int32_t n = 2;
             int32_t perm[2] = {-5, -5}, ierr = 0;
             StdoutCapture capture;
             capture.start();
             ludcmp_(a, &n, &n, perm, &ierr);
             EXPECT_EQ(capture.stop(), kSingular);
             EXPECT_EQ(ierr, 1);
             // The matrix must come back unchanged. The bytes are compared because it holds a NaN,
             // which is unequal to itself.
             EXPECT_EQ(std::memcmp(a, before, sizeof a), 0);
         }},
        {"lubksb_ with n = 0 / -1, lda < n, or a pivot entry outside 1..n: b untouched",
         [] {
             const Complex a[4] = {C(1.0), C(0.5), C(0.0), C(1.0)};
             struct Case {
                 int32_t n, lda;
                 int32_t perm[2];
             };
             // The case {1, 3} matters most: its first pivot is valid and its second is not. Since
             // b must stay untouched, the whole pivot list has to be tested before the
             // substitution writes anything.
             for (const Case &c :
                  {Case{0, 2, {1, 2}}, Case{-1, 2, {1, 2}}, Case{2, 1, {1, 2}}, Case{2, 2, {0, 2}},
                   Case{2, 2, {1, 3}}, Case{2, 2, {kIntMin, 2}}}) {
                 std::vector<Complex> b = sentinel_complex(2);
                 lubksb_(a, &c.n, &c.lda, c.perm, b.data());
                 EXPECT_TRUE(all_sentinel(b)) << c.n << " " << c.lda << " " << c.perm[0];
             }
         }},
        {"invmat_ with a NaN in a regular matrix: no line, flag 0, inverse NaN throughout",
         [] {
             Mat4 a, work, inv;
             const double rows[4][4] = {{2, 1, 0, 1}, {1, 3, 1, 0}, {0, 1, 4, 1}, {1, 0, 1, 5}};
             // The matrix is written by rows for reading and stored by columns, so element (i, j)
             // goes to index 4 * j + i.
             for (int i = 0; i < 4; ++i)
                 for (int j = 0; j < 4; ++j) a.m[4 * j + i] = C(rows[i][j]);
             // Its row still holds a 2 and a 1, so a search for the largest magnitude finds a
             // nonzero scale. That is why this NaN is not reported as a singular matrix, unlike
             // the row of NaN and zero above.
             a.m[4] = C(kNaN);  // element (1, 2)
             int32_t ierr = 0;
             StdoutCapture capture;
             capture.start();
             invmat_(&a, &work, &inv, &ierr);
             EXPECT_EQ(capture.stop(), "");
             // A clear flag does not promise a finite inverse. A caller that needs to know about
             // NaN has to look at the values themselves.
             EXPECT_EQ(ierr, 0);
             for (const Complex &z : inv.m) EXPECT_TRUE(std::isnan(z.re) && std::isnan(z.im));
         }},
        {"cmatx1_ with n = 1, 2, 3 (four columns would not fit): nothing touched",
         [] {
             for (int32_t n : {1, 2, 3}) {
                 const size_t count = static_cast<size_t>(n) * n;
                 // The arrays hold exactly n * n elements, at most 9. A product over four columns
                 // would need more room, so the routine has to decline and not run past the end.
                 std::vector<Complex> a(count, C(1.0, 2.0)), b(count, C(3.0)),
                     c = sentinel_complex(count);
                 cmatx1_(a.data(), b.data(), c.data(), &n);
                 EXPECT_TRUE(all_sentinel(c)) << n;
                 for (const Complex &z : a) EXPECT_TRUE(same_bits(z, C(1.0, 2.0))) << n;
             }
         }},
        {"cmatx1_ with n = 0, -1, INT32_MIN: nothing touched (null arrays)",
         [] {
             // There is nothing to assert: with null arrays, any access would crash the test.
             for (int32_t n : {0, -1, kIntMin}) cmatx1_(nullptr, nullptr, nullptr, &n);
         }},
        {"cmatxl_ with n = 0, -1, INT32_MIN: BLAS not called, nothing touched",
         [] {
             for (int32_t n : {0, -1, kIntMin}) {
                 std::vector<Complex> c = sentinel_complex(1);
                 const Complex a = C(1.0), b = C(2.0);
                 cmatxl_(&a, &b, c.data(), &n);
                 EXPECT_TRUE(all_sentinel(c)) << n;
             }
         }},
        {"cmatx1_ with NaN in a(1,1): row 1 of the product NaN, other rows exact",
         [] {
             std::vector<Complex> a(16, C(0.0)), b(16, C(0.0)), c = sentinel_complex(16);
             // Stepping by 5 walks down the diagonal of a four-by-four matrix, so both factors
             // start as the identity.
             for (int k = 0; k < 4; ++k) a[5 * k] = b[5 * k] = C(1.0);
             a[0] = C(kNaN);
             const int32_t n = 4;
             cmatx1_(a.data(), b.data(), c.data(), &n);
             for (int j = 0; j < 4; ++j) {
                 // Element 4 * j is the first row of column j + 1. It is NaN even in the columns
                 // where b has a zero in its first row, because NaN times zero is NaN. A routine
                 // that skips zero factors would fail here.
                 EXPECT_TRUE(std::isnan(c[4 * j].re)) << "column " << j + 1;
                 for (int i = 1; i < 4; ++i) EXPECT_EQ(c[4 * j + i].re, i == j ? 1.0 : 0.0);
             }
         }},
        {"sort_ with n = 0, -1, INT32_MIN: order untouched; n = 1: order (1)",
         [] {
             // The null key array shows that the count is tested before any key is read.
             for (int32_t n : {0, -1, kIntMin}) {
                 int32_t order = -5;
                 sort_(nullptr, &n, &order);
                 EXPECT_EQ(order, -5) << n;
             }
             // With a single key there is nothing to compare, so even NaN gives the one possible
             // order.
             const double key = kNaN;
             const int32_t one = 1;
             int32_t order = -5;
             sort_(&key, &one, &order);
             EXPECT_EQ(order, 1);
         }},
        {"sort_ with all-NaN keys: every comparison false, so the order of four equal keys",
         [] {
             const double nan_keys[4] = {kNaN, kNaN, kNaN, kNaN}, equal_keys[4] = {1, 1, 1, 1};
             const int32_t n = 4;
             int32_t from_nan[4], from_equal[4];
             sort_(nan_keys, &n, from_nan);
             sort_(equal_keys, &n, from_equal);
             // The expected order 2, 3, 4, 1 is not the input order, so the sort is not stable.
             // Code that relies on the order of equal keys depends on exactly this sequence.
             EXPECT_EQ(std::vector<int32_t>(from_nan, from_nan + 4),
                       (std::vector<int32_t>{2, 3, 4, 1}));
             EXPECT_EQ(std::vector<int32_t>(from_equal, from_equal + 4),
                       (std::vector<int32_t>{2, 3, 4, 1}));
         }},
        {"sort_ with 4097 keys, +-Inf among them: a descending permutation",
         [] {
             const int32_t n = 4097;
             std::vector<double> keys(n);
             // The keys lie between -10 and 10 in a scattered order, so the infinities set below
             // are certain to be the two extremes.
             for (int32_t k = 0; k < n; ++k) keys[k] = std::sin(0.37 * k) * 10.0;
             keys[5] = kInf;
             keys[77] = -kInf;
             std::vector<int32_t> order(n, -5);
             sort_(keys.data(), &n, order.data());
             std::vector<bool> seen(n, false);
             for (int32_t k = 0; k < n; ++k) {
                 // A range test and a mark per index together prove that the result is a
                 // permutation. This has to be an ASSERT because the next lines use the entry as
                 // an index.
                 ASSERT_TRUE(order[k] >= 1 && order[k] <= n && !seen[order[k] - 1]);
                 seen[order[k] - 1] = true;
                 if (k > 0) {
                     // The order is descending and equal neighbours are allowed, so no claim is
                     // made about ties.
                     EXPECT_GE(keys[order[k - 1] - 1], keys[order[k] - 1]);
                 }
             }
             // Positions are numbered from 1: the key at index 5 is entry 6 and comes first, and
             // the one at index 77 is entry 78 and comes last.
             EXPECT_EQ(order[0], 6);
             EXPECT_EQ(order[n - 1], 78);
         }},
        {"sort2_ with an entry outside 1..4: order untouched; count never read",
         [] {
             const double re[4] = {1, 2, 3, 4}, im[4] = {0.5, 0.2, -0.2, -0.5};
             for (int32_t bad : {0, 5, -1, kIntMin}) {
                 int32_t order[4] = {1, 2, bad, 4};
                 // The count pointer is null, so reading it would crash. In the bad order the
                 // third entry is the invalid one, and the two valid entries before it must not be
                 // moved either.
                 sort2_(re, im, nullptr, order);
                 EXPECT_TRUE(order[0] == 1 && order[1] == 2 && order[2] == bad && order[3] == 4)
                     << bad;
             }
         }},
        {"smat_ with n = 0, -1, INT32_MIN and the flag set: r = 0, t = I, flag kept, no array read",
         [] {
             for (int32_t n : {0, -1, kIntMin}) {
                 std::vector<Complex> r = sentinel_complex(4), t = sentinel_complex(4);
                 int32_t ierr = 1;
                 // The flag is already set and the arrays are null. The routine still has to store
                 // the neutral result, no reflection and full transmission, without clearing a
                 // flag that an earlier step may have raised.
                 smat_(nullptr, &n, r.data(), t.data(), nullptr, nullptr, &ierr);
                 EXPECT_EQ(ierr, 1);
                 for (const Complex &z : r) EXPECT_TRUE(same_bits(z, C(0.0)));
                 EXPECT_TRUE(same_bits(t[0], C(1.0)) && same_bits(t[1], C(0.0)) &&
                             same_bits(t[2], C(0.0)) && same_bits(t[3], C(1.0)));
             }
         }},
        {"smat_ with 4097 identical media (caller's arrays, no capacity limit): r = 0, t = I",
         [] {
             const int32_t n = 4097;
             std::vector<double> thickness(n, 0.0);
             std::vector<Complex> q;
             std::vector<Mat4> W(n);
             for (int32_t j = 0; j < n; ++j) {
                 // Each medium has four eigenvalues in two pairs of opposite sign, and a mode
                 // matrix of its own. An index that is a multiple of 5 is on the diagonal, so the
                 // loop after this one stores identities.
                 for (const Complex &z : {C(1.5), C(-1.5), C(1.2), C(-1.2)}) q.push_back(z);
                 for (int k = 0; k < 16; ++k) W[j].m[k] = C(k % 5 == 0 ? 1.0 : 0.0);
             }
             std::vector<Complex> r = sentinel_complex(4), t = sentinel_complex(4);
             int32_t ierr = 0;
             smat_(thickness.data(), &n, r.data(), t.data(), q.data(), W.data(), &ierr);
             EXPECT_EQ(ierr, 0);
             // Identical media have no real interfaces, so nothing is reflected and, with zero
             // thickness, no phase is gained. The recursion still goes through thousands of steps,
             // hence a tolerance instead of a comparison of bits.
             for (int k = 0; k < 4; ++k) {
                 EXPECT_NEAR(r[k].re, 0.0, 1e-12);
                 EXPECT_NEAR(r[k].im, 0.0, 1e-12);
                 EXPECT_NEAR(t[k].re, (k == 0 || k == 3) ? 1.0 : 0.0, 1e-12);
                 EXPECT_NEAR(t[k].im, 0.0, 1e-12);
             }
         }},
        {"smat_ with NaN and infinite eigenvalues in an inner medium: singular, one line, r and t "
         "kept",
         [] {
             const int32_t n = 3;
             const double thickness[3] = {0.0, 1.0, 0.0};
             std::vector<Complex> q;
             std::vector<Mat4> W(3);
             for (int j = 0; j < 3; ++j) {
                 for (const Complex &z : {C(1.5), C(-1.5), C(1.2), C(-1.2)}) q.push_back(z);
                 for (int k = 0; k < 16; ++k) W[j].m[k] = C(k % 5 == 0 ? 1.0 : 0.0);
             }
             // The eigenvalues of medium j start at index 4 * j, so 4 to 7 belong to the middle
             // one. They mix NaN in one part, NaN in both and infinities of either sign, which any
             // sorting or classing of eigenvalues has to get through without leaving its range.
             q[4] = C(kNaN);
             q[5] = C(kNaN, kNaN);
             q[6] = C(kInf);
             q[7] = C(-kInf, 1.0);
             std::vector<Complex> r = sentinel_complex(4), t = sentinel_complex(4);
             int32_t ierr = 0;
             StdoutCapture capture;
             capture.start();
             smat_(thickness, &n, r.data(), t.data(), q.data(), W.data(), &ierr);
             EXPECT_EQ(capture.stop(), kSingular);
             EXPECT_EQ(ierr, 1);
             // r and t must not be given partial results when the recursion fails, so a caller
             // that ignores the flag finds its own old values there.
             EXPECT_TRUE(all_sentinel(r) && all_sentinel(t));
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        row.check();
    }
}

// ---------------------------------------------------------------------------
// Physical outputs and the aperture average: values at the edges
// ---------------------------------------------------------------------------

// One call of calvera_4x4_physical (four_by_four) or calvera_2x2_physical
// on outputs filled with the sentinel.
struct PhysicalCall {
    std::vector<Complex> amplitude;
    std::vector<double> power;
    // Both codes start at -1, which no row expects, so a status that was never stored cannot pass
    // for a success.
    int32_t status = -1, result = -1;
};

PhysicalCall physical_point(bool four_by_four, const std::vector<Layer> &layers, double wavelength,
                            double angle) {
    std::vector<Complex> eo, ee;
    std::vector<double> d, th, ph;
    for (const Layer &l : layers) {
        eo.push_back(l.eps_o);
        ee.push_back(l.eps_e);
        d.push_back(l.thickness);
        th.push_back(l.theta);
        ph.push_back(l.phi);
    }
    const int32_t n = static_cast<int32_t>(layers.size()), points = 1, threads = 1;
    // The four-by-four routine gives reflection and transmission, eight values. The two-by-two
    // routine gives the four transmission values alone.
    const int outputs = four_by_four ? 8 : 4;
    PhysicalCall c;
    c.amplitude.assign(outputs, kSentinelC);
    c.power.assign(outputs, sentinel());
    const double psi = 0.0;
    // The conditional works because the two routines share one signature. Here the amplitudes come
    // before the powers, the reverse of the order in ainter_, and the status is followed by the
    // thread count.
    c.result = (four_by_four ? calvera_4x4_physical : calvera_2x2_physical)(
        &n, &points, eo.data(), ee.data(), ph.data(), th.data(), d.data(), &wavelength, &angle,
        &psi, c.amplitude.data(), c.power.data(), &c.status, &threads);
    return c;
}

// As in the tables above, the sentinel is ruled out so that a refused point must have been
// overwritten with a fresh NaN.
bool all_nan(const PhysicalCall &c) {
    for (const Complex &z : c.amplitude)
        if (!std::isnan(z.re) || !std::isnan(z.im) || is_sentinel(z)) return false;
    for (double x : c.power)
        if (!std::isnan(x) || is_sentinel(x)) return false;
    return true;
}

// This is the opposite demand, used for status 1: the point could not be solved and the host's
// values stay. Status 4, for an invalid argument, overwrites them with NaN.
bool untouched(const PhysicalCall &c) {
    for (const Complex &z : c.amplitude)
        if (!is_sentinel(z)) return false;
    for (double x : c.power)
        if (!is_sentinel(x)) return false;
    return true;
}

TEST(HostileInputs, PhysicalOutputsTable) {
    const std::vector<Layer> film = {iso(C(1.0)), iso(C(2.25), 0.3), iso(C(1.0))};
    struct Row {
        const char *name;
        std::function<void(bool four_by_four)> check;
    };
    const std::vector<Row> rows = {
        {"wavelength -0.6, 0, NaN, +inf: status 4, every output NaN",
         [&](bool four) {
             // Negative zero is tried beside zero, since a test that looks at the sign alone would
             // treat the two differently. The positive infinity would pass a plain test for a
             // wavelength above 0.
             for (double wl : {-0.6, 0.0, -0.0, kNaN, kInf, -kInf}) {
                 const PhysicalCall c = physical_point(four, film, wl, 0.3);
                 EXPECT_EQ(c.status, 4) << wl;
                 EXPECT_EQ(c.result, 4) << wl;
                 EXPECT_TRUE(all_nan(c)) << wl;
             }
         }},
        {"exit medium eps 1e150 and 1e200: a perfect mirror, T = 4 n1 / n2 at normal incidence",
         [&](bool four) {
             for (double big : {1e150, 1e200}) {
                 const PhysicalCall c = physical_point(four, {iso(C(2.0)), iso(C(big))}, 0.6, 0.0);
                 ASSERT_EQ(c.status, 0) << big;
                 // The exact transmittance is 4 n1 n2 / (n1 + n2)^2, which becomes 4 n1 / n2 when
                 // n2 is far larger. For eps 1e150 n2 is 1e75 and the value is about 5.7e-75, so
                 // the neglected part is far below rounding.
                 const double t_normal = 4.0 * std::sqrt(2.0) / std::sqrt(big);
                 // The transmission block starts at entry 5 in the four-by-four layout and at the
                 // first entry in the two-by-two one.
                 const double *T = four ? &c.power[4] : &c.power[0];
                 // The ratio is compared with 1 because an absolute tolerance would accept a
                 // transmittance of plain 0 here.
                 EXPECT_NEAR(T[0] / t_normal, 1.0, 1e-9) << big;
                 EXPECT_NEAR(T[3] / t_normal, 1.0, 1e-9) << big;
                 if (four) {
                     EXPECT_NEAR(c.power[0], 1.0, 1e-12);
                     EXPECT_NEAR(c.power[3], 1.0, 1e-12);
                 }
             }
         }},
        {"exit medium eps 1e300: overflows, status 1, outputs untouched",
         [&](bool four) {
             const PhysicalCall c = physical_point(four, {iso(C(2.0)), iso(C(1e300))}, 0.6, 0.3);
             EXPECT_EQ(c.status, 1);
             EXPECT_TRUE(untouched(c));
         }},
        {"negative incidence permittivity: no index, status 1 (was NaN with status 0)",
         [&](bool four) {
             const PhysicalCall c = physical_point(four, {iso(C(-2.0)), iso(C(1.0))}, 0.6, 0.3);
             EXPECT_EQ(c.status, 1);
             EXPECT_TRUE(untouched(c));
         }},
        {"glass onto air 1e-7 degrees from grazing: R = 1, T = 0 (was NaN with status 0)",
         [&](bool four) {
             // The angle is 1.7e-9 rad short of pi/2. Its sine differs from 1 by about 1.5e-18,
             // far less than the spacing of doubles there, so the computed sine is exactly 1 and
             // the solver sees grazing incidence.
             const double a = kHalfPi - 1e-7 * kPi / 180.0;
             const PhysicalCall c = physical_point(four, {iso(C(2.0)), iso(C(1.0))}, 0.6, a);
             ASSERT_EQ(c.status, 0);
             if (four) {
                 EXPECT_EQ(c.power[0], 1.0);
                 EXPECT_EQ(c.power[3], 1.0);
             }
             // For either layout the loop covers the four transmission entries, 4 to 7 or 0 to 3,
             // and each must be exactly zero.
             for (int k = four ? 4 : 0; k < (four ? 8 : 4); ++k) EXPECT_EQ(c.power[k], 0.0);
         }},
        {"one medium throughout at grazing: no resolved limit, status 1, untouched",
         [&](bool four) {
             // With the same medium on both sides the normal components vanish together, so the
             // amplitudes have the form 0/0. The result depends on how the limit is approached,
             // which is why a failure is expected and not a number.
             const PhysicalCall c =
                 physical_point(four, {iso(C(2.25)), iso(C(2.25))}, 0.6, kHalfPi);
             EXPECT_EQ(c.status, 1);
             EXPECT_TRUE(untouched(c));
         }},
    };
    for (const Row &row : rows)
        for (bool four : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (four ? " (4x4)" : " (2x2)"));
            row.check(four);
        }
}

TEST(HostileInputs, SpectrumWithABadWavelengthRefusesThosePairsAlone) {
    // calvera_2x2_spectral and calvera_4x4_spectral: the pairs at -0.6 get
    // status 4 and NaN, those at 0.6 their values.
    // The same permittivities at both wavelengths, layer fastest.
    const Complex eo_set[6] = {C(1.0), C(2.25), C(1.0), C(1.0), C(2.25), C(1.0)};
    const double d[3] = {0.0, 0.3, 0.0}, zero[3] = {0.0, 0.0, 0.0};
    const double wl[2] = {0.6, -0.6}, angle = 0.2, psi = 0.0;
    const int32_t n = 3, n_w = 2, points = 1, threads = 1;
    for (bool four : {true, false}) {
        SCOPED_TRACE(four ? "4x4" : "2x2");
        const int k = four ? 8 : 4;
        // The outputs of one wavelength lie together: the first k values belong to 0.6 and the
        // next k to -0.6.
        std::vector<Complex> amp(2 * k, kSentinelC);
        std::vector<double> pw(2 * k, sentinel());
        int32_t st[2] = {-1, -1};
        const int32_t rc = (four ? calvera_4x4_spectral : calvera_2x2_spectral)(
            &n, &n_w, &points, eo_set, eo_set, zero, zero, d, wl, &angle, &psi, amp.data(),
            pw.data(), st, &threads);
        // The return value reports the refused pair although the other one succeeded. A caller has
        // to read the status array to learn which results can be used.
        EXPECT_EQ(rc, 4);
        EXPECT_EQ(st[0], 0);
        EXPECT_EQ(st[1], 4);
        for (int m = 0; m < k; ++m) {
            EXPECT_TRUE(std::isfinite(pw[m]));
            // The refused pair holds NaN that the routine stored, which tells it apart from a pair
            // that was never visited.
            EXPECT_TRUE(std::isnan(pw[k + m]) && !is_sentinel(pw[k + m]));
        }
    }
}

TEST(HostileInputs, ApertureReachingGrazingIncidenceIsRefused) {
    // NA 1.49 in n0 = 1.5: a cone of half-angle asin(0.9933) = 1.455 rad.
    // Around 0.3 rad its steepest ray is past grazing (status 4, NaN) though
    // no quadrature node need lie there; around 0.05 rad it is not.
    const Complex eo[2] = {C(2.25), C(1.0)};
    const double d[2] = {0.0, 0.0}, zero[2] = {0.0, 0.0};
    const int32_t coherent[2] = {1, 1};
    // The spectrum has one sample with bandwidth 0 and the thickness one sample with deviation 0
    // and layer -1. The aperture is then the one average that is really taken, and it alone can
    // cause the refusal.
    const int32_t n = 2, points = 2, nr = 4, nb = 8, line = 0, n_spec = 1, sets = 0, layer = -1,
                  n_thick = 1, threads = 1;
    const double wl = 0.6, na = 1.49, bandwidth = 0.0, sd = 0.0;
    // Adding the half-angle gives 0.3 + 1.455 = 1.755 rad, beyond pi/2 = 1.571, and 0.05 + 1.455 =
    // 1.505 rad, which is still below it.
    const double angles[2] = {0.3, 0.05}, psi[2] = {0.0, 0.0};
    std::vector<double> mueller(64, sentinel()), normalised(64, sentinel()), power(8, sentinel());
    int32_t status[2] = {-1, -1};
    const int32_t rc = calvera_mueller_average(
        &n, &points, eo, eo, zero, zero, d, coherent, &wl, angles, psi, &na, &nr, &nb, &line,
        &bandwidth, &n_spec, &sets, nullptr, nullptr, &layer, &sd, &n_thick, mueller.data(),
        normalised.data(), power.data(), status, &threads);
    // As in the spectral test the worse status is returned for the call, while the second point
    // keeps its own status of 0.
    EXPECT_EQ(rc, 4);
    EXPECT_EQ(status[0], 4);
    EXPECT_EQ(status[1], 0);
    // The array holds 32 doubles per point, so the first half belongs to the refused point and the
    // second half to the accepted one.
    for (int k = 0; k < 32; ++k) {
        EXPECT_TRUE(std::isnan(mueller[k]) && !is_sentinel(mueller[k]));
        EXPECT_TRUE(std::isfinite(mueller[32 + k]));
    }
}

}  // namespace
