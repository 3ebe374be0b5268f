// Wavelengths in the hosts' units mapped to micrometres (a reported range
// end is that end), and materials of two or three principal components:
// the biaxial test pages of LiB3O5 (Sellmeier equations of K. Kato, IEEE
// J. Quantum Electron. 26, 1173 (1990)) against the equations evaluated
// here, the common range and the notes on what differs, and refusals that
// name the component and the file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "calvera.h"

#ifndef CALVERA_SOURCE_DIR
#error "CALVERA_SOURCE_DIR must name the repository root"
#endif

namespace {

// Checks two parts of the material interface: the mapping of wavelengths between a caller's unit
// and micrometres, and the joining of two or three principal components into one handle. The unit
// tests send range ends out to a unit, back to micrometres and on into the evaluator, so that
// rounding in the conversion cannot move an end across the range limit. The component tests build
// a handle from page files or from in-memory descriptions, then query its range, notes, fault and
// message. A refused read or join still leaves a handle that explains the refusal and has to be
// freed.
const std::string kFixtures =
    std::string(CALVERA_SOURCE_DIR) + "/tests/testthat/fixtures/materials/";

// ---- units ----

TEST(MaterialUnits, ReportedEndsAreTheEndsAndNothingPastThem) {
    // Ends in um whose value in nm, divided back by 1000, is not the end.
    const double ends[][2] = {{0.3, 1.68847}, {0.21, 4.30467}, {0.0, INFINITY}, {0.532, 0.7}};
    // Counts the nm ends for which plain division by 1000 misses the original end. Without at
    // least one such end the equality checks below would pass for a plain division too, and prove
    // nothing about the mapping.
    int mismatched = 0;
    for (const auto &r : ends) {
        for (const char *unit : {"nm", "um", "\xC2\xB5m", "\xCE\xBCm"}) {
            // Only "nm" scales by 1000; the other three spellings must leave the values unchanged.
            const bool nm = std::string(unit) == "nm";
            double reported[2];
            ASSERT_EQ(calvera_material_range_in_unit(unit, r, reported), CALVERA_OK);
            EXPECT_EQ(reported[0], nm ? r[0] * 1000.0 : r[0]) << unit;
            EXPECT_EQ(reported[1], nm ? r[1] * 1000.0 : r[1]) << unit;
            // An infinite end has no midpoint and no next larger double, so the probes below would
            // have no meaning. For such a range only the reported ends are checked.
            if (std::isinf(r[1])) continue;
            const double lo = reported[0], hi = reported[1];
            // The ends, a value inside, and one just past each end.
            const std::vector<double> w = {lo, hi, 0.5 * (lo + hi), std::nextafter(hi, INFINITY),
                                           std::nextafter(lo, 0.0)};
            std::vector<double> um(w.size());
            ASSERT_EQ(calvera_material_wavelengths_um(unit, r, 5, w.data(), um.data()), CALVERA_OK);
            EXPECT_EQ(um[0], r[0]) << unit << " " << r[1];
            EXPECT_EQ(um[1], r[1]) << unit << " " << r[1];
            // A value inside the range gets the ordinary division, compared exactly; only the ends
            // themselves are mapped specially.
            EXPECT_EQ(um[2], nm ? w[2] / 1000.0 : w[2]);
            // The probe is a single double above the reported end. It must still land strictly
            // above the end in micrometres, so an implementation that pulled near values onto the
            // end would fail here.
            EXPECT_GT(um[3], r[1]) << unit << " " << r[1];
            // nextafter(0.0, 0.0) is 0.0, so a range that starts at zero has no value below its
            // start to test.
            if (r[0] > 0) {
                EXPECT_LT(um[4], r[0]) << unit << " " << r[0];
            }
            if (nm && hi / 1000.0 != r[1]) ++mismatched;
            // Through the evaluator: the ends are inside, the values past
            // them outside.
            const double params[] = {1.5, 0.0};
            // The offsets bracket each term's slice of params: {0, 2} gives the single term both
            // values. The range r is the same array used for the mapping, so the evaluator judges
            // the mapped values against exactly those ends.
            const int32_t model = CALVERA_MODEL_CONSTANT_INDEX, role = 0, offset[] = {0, 2};
            const calvera_material m{1, &model, &role, offset, params, r};
            std::vector<int32_t> status(w.size());
            calvera_material_evaluate(&m, 5, um.data(), nullptr, nullptr, status.data(), nullptr);
            EXPECT_EQ(status[0], r[0] > 0 ? CALVERA_OK : CALVERA_BAD_VALUE);
            EXPECT_EQ(status[1], CALVERA_OK);
            EXPECT_EQ(status[3], CALVERA_OUT_OF_RANGE);
            if (r[0] > 0) {
                EXPECT_EQ(status[4], CALVERA_OUT_OF_RANGE);
            }
        }
    }
    // The mapping matters: 1688.47 / 1000 is not 1.68847.
    EXPECT_GE(mismatched, 1);
    EXPECT_NE(1688.47 / 1000.0, 1.68847);

    // No range: a plain conversion.
    const double w[] = {1688.47, 500.0};
    double um[2];
    // With a null range there is no end to match, so 1688.47 nm gives the bare quotient and not
    // 1.68847.
    ASSERT_EQ(calvera_material_wavelengths_um("nm", nullptr, 2, w, um), CALVERA_OK);
    EXPECT_EQ(um[0], 1688.47 / 1000.0);
    EXPECT_EQ(um[1], 0.5);
}

// Both functions report refusal through the status alone and must leave the output untouched. The
// calls share one output array filled with -1, so a write to its first element by any of them
// shows in the check after them.
TEST(MaterialUnits, UnknownUnitsAndMissingArraysAreRefused) {
    const double r[] = {0.4, 0.8}, w[] = {500.0};
    double out[2] = {-1.0, -1.0};
    // Unit names are matched by case: "NM" is refused although "nm" is accepted.
    for (const char *unit : {"mm", "NM", "", "m"}) {
        EXPECT_EQ(calvera_material_wavelengths_um(unit, r, 1, w, out), CALVERA_BAD_ARGUMENT);
        EXPECT_EQ(calvera_material_range_in_unit(unit, r, out), CALVERA_BAD_ARGUMENT);
    }
    EXPECT_EQ(calvera_material_wavelengths_um(nullptr, r, 1, w, out), CALVERA_BAD_ARGUMENT);
    EXPECT_EQ(calvera_material_wavelengths_um("nm", r, 1, nullptr, out), CALVERA_BAD_ARGUMENT);
    EXPECT_EQ(calvera_material_wavelengths_um("nm", r, -1, w, out), CALVERA_BAD_ARGUMENT);
    EXPECT_EQ(calvera_material_range_in_unit("nm", nullptr, out), CALVERA_BAD_ARGUMENT);
    EXPECT_EQ(out[0], -1.0);  // nothing written
    // A count of zero is a valid empty request, and null arrays are then allowed; the same null
    // input with a count of 1 is refused above.
    EXPECT_EQ(calvera_material_wavelengths_um("nm", r, 0, nullptr, nullptr), CALVERA_OK);
}

// ---- principal components ----

struct Axes {
    calvera_status status;
    // Owned by this object and freed in the destructor, after a failed read as well.
    calvera_material_axes *handle = nullptr;
    // Stores the status instead of asserting it, because the refusal tests need the object after a
    // failed read. The pointers in p borrow from paths, and both last only until the constructor
    // returns.
    explicit Axes(std::vector<std::string> paths, int32_t options = 0) {
        std::vector<const char *> p;
        for (const std::string &s : paths) p.push_back(s.c_str());
        status = calvera_material_axes_read(static_cast<int32_t>(p.size()), p.data(), nullptr,
                                            CALVERA_SEPARATOR_DETECT, options, &handle);
    }
    // A copy would hold the same handle and free it a second time.
    Axes(const Axes &) = delete;
    Axes &operator=(const Axes &) = delete;
    ~Axes() { calvera_material_axes_free(handle); }
    // A call with a null output serves only to get the number of notes; each text is then fetched
    // by index. The texts are copied into strings, so the result does not depend on the handle's
    // lifetime.
    std::vector<std::string> notes() const {
        std::vector<std::string> out;
        const int32_t n = calvera_material_axes_note(handle, 0, nullptr);
        for (int32_t i = 0; i < n; ++i) {
            const char *t = nullptr;
            calvera_material_axes_note(handle, i, &t);
            out.emplace_back(t);
        }
        return out;
    }
    std::string message() const { return calvera_material_axes_message(handle); }
};

// n of LBO along one principal axis (Kato 1990): n^2 = A + B / (l^2 - C) - D l^2.
double kato_index(int axis, double l) {
    static const double c[3][4] = {{2.4542, 0.01125, 0.01135, 0.01388},
                                   {2.5390, 0.01277, 0.01189, 0.01848},
                                   {2.5865, 0.01310, 0.01223, 0.01861}};
    // Rows follow the component order alpha, beta, gamma, and l is in micrometres. For alpha at
    // 0.8, l * l is 0.64 and n^2 = 2.4542 + 0.01125 / 0.62865 - 0.01388 * 0.64, about 2.46321, so
    // n is about 1.56946.
    const double *k = c[axis];
    return std::sqrt(k[0] + k[1] / (l * l - k[2]) - k[3] * l * l);
}

// The order matters: a page's position decides which component it becomes, and the tests use the
// same index for the rows of kato_index.
std::vector<std::string> lbo_pages() {
    return {kFixtures + "biaxial_LBO_alpha.yml", kFixtures + "biaxial_LBO_beta.yml",
            kFixtures + "biaxial_LBO_gamma.yml"};
}

TEST(MaterialAxes, BiaxialPagesGiveTheirPrincipalIndicesOverTheCommonRange) {
    Axes a(lbo_pages());
    ASSERT_EQ(a.status, CALVERA_OK) << a.message();
    EXPECT_EQ(calvera_material_axes_components(a.handle), 3);
    // alpha 0.2-2.0 um (formula), beta the table's rows 0.3-1.5, gamma
    // 0.25-2.2 (formula): common 0.3-1.5.
    double r[2];
    // The common range runs from the largest start to the smallest end: max(0.2, 0.3, 0.25) = 0.3
    // and min(2.0, 1.5, 2.2) = 1.5.
    calvera_material_axes_range(a.handle, r);
    EXPECT_EQ(r[0], 0.3);
    EXPECT_EQ(r[1], 1.5);
    calvera_material_axes_component_range(a.handle, 2, r);
    EXPECT_EQ(r[0], 0.25);
    EXPECT_EQ(r[1], 2.2);
    const std::vector<std::string> notes = a.notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("the alpha page is valid from 0.2 to 2"), std::string::npos)
        << notes[0];
    EXPECT_NE(notes[0].find("the gamma page from 0.25 to 2.2"), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("valid where all three are, from 0.3 to 1.5"), std::string::npos)
        << notes[0];
    // Each component against the Sellmeier equations, at the table's rows
    // (where the table is exact to its 12 decimals) and between them for the
    // formulas.
    const std::vector<double> l = {0.3, 0.45, 0.5, 0.8, 1.0642, 1.5};
    for (int axis = 0; axis < 3; ++axis) {
        const calvera_material_file *f = calvera_material_axes_file(a.handle, axis);
        ASSERT_NE(f, nullptr);
        calvera_material m;
        ASSERT_GT(calvera_material_file_material(f, &m), 0);
        std::vector<calvera_complex> index(l.size());
        std::vector<int32_t> status(l.size());
        calvera_material_evaluate(&m, static_cast<int32_t>(l.size()), l.data(), nullptr,
                                  index.data(), status.data(), nullptr);
        for (size_t i = 0; i < l.size(); ++i) {
            // Picks wavelengths that are multiples of 0.1, with a tolerance because l * 10 may be
            // rounded. 0.3, 0.5, 0.8 and 1.5 pass; 0.45 gives 4.5 and 1.0642 gives 10.642, so beta
            // is skipped there, where its table would be interpolated.
            const bool row = std::fabs(l[i] * 10 - std::round(l[i] * 10)) < 1e-12;
            if (axis == 1 && !row) continue;
            ASSERT_EQ(status[i], CALVERA_OK) << axis << " " << l[i];
            EXPECT_NEAR(index[i].re, kato_index(axis, l[i]), axis == 1 ? 1e-12 : 1e-14)
                << "axis " << axis << " at " << l[i];
            EXPECT_EQ(index[i].im, 0.0);
        }
        const char *key = nullptr, *value = nullptr;
        ASSERT_EQ(calvera_material_file_condition(f, 0, &key, &value), 1);
        EXPECT_STREQ(key, "temperature");
        EXPECT_STREQ(value, "293");
    }
    // The principal indices are ordered n_alpha < n_beta < n_gamma.
    EXPECT_LT(kato_index(0, 0.8), kato_index(1, 0.8));
    EXPECT_LT(kato_index(1, 0.8), kato_index(2, 0.8));
}

// The temporary stream is destroyed at the end of its statement, which flushes and closes the file
// before the path is handed to a reader.
std::string write(const std::string &path, const std::string &text) {
    std::ofstream(path) << text;
    return path;
}

TEST(MaterialAxes, DifferingConditionsAndRaysAreSaid) {
    const std::string dir = ::testing::TempDir();
    const std::string o = write(dir + "/axes_o.yml",
                                "REFERENCES: made up\nCONDITIONS:\n    direction: o\n"
                                "    temperature: 293\nDATA:\n  - type: tabulated n\n"
                                "    data: |\n        0.4 1.5\n        0.8 1.49\n");
    const std::string e = write(dir + "/axes_e.yml",
                                "REFERENCES: made up\nCONDITIONS:\n    direction: e\n"
                                "    temperature: 298\nDATA:\n  - type: tabulated n\n"
                                "    data: |\n        0.4 1.7\n        0.8 1.68\n");
    // Matches the ordinary page in direction and temperature, so when it is read as the second
    // component its stated direction is the one thing left to report.
    const std::string swapped = write(dir + "/axes_swapped.yml",
                                      "REFERENCES: made up\nCONDITIONS:\n    direction: o\n"
                                      "    temperature: 293\nDATA:\n  - type: tabulated n\n"
                                      "    data: |\n        0.4 1.7\n        0.8 1.68\n");
    {
        Axes a({o, e});
        ASSERT_EQ(a.status, CALVERA_OK) << a.message();
        // Same range: only the temperatures differ (the rays by design).
        const std::vector<std::string> notes = a.notes();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0],
                  "the pages were measured in different conditions: temperature 293 "
                  "(ordinary), 298 (extraordinary)");
    }
    {
        Axes a({o, swapped});
        ASSERT_EQ(a.status, CALVERA_OK);
        const std::vector<std::string> notes = a.notes();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0], "the extraordinary page states direction o");
    }
    {
        // Pages of the same range and conditions: nothing to say.
        Axes a({lbo_pages()[0], lbo_pages()[0]});
        // The same file may fill both positions; a repeated path is not refused.
        ASSERT_EQ(a.status, CALVERA_OK);
        EXPECT_TRUE(a.notes().empty());
    }
}

TEST(MaterialAxes, RefusalsNameTheComponentAndTheFile) {
    const std::string dir = ::testing::TempDir();
    const std::string far = write(dir + "/axes_far.yml",
                                  "REFERENCES: far infrared\nDATA:\n  - type: tabulated n\n"
                                  "    data: |\n        5 1.5\n        6 1.6\n");
    const std::vector<std::string> lbo = lbo_pages();
    struct Case {
        std::vector<std::string> paths;
        // Zero-based position of the component at fault, or -1 when the refusal concerns the set
        // as a whole: no common wavelength, or a wrong number of pages.
        int32_t fault;
        // Searched for as a substring, so an entry may stop before the part of the message that
        // varies.
        std::string message;
    } cases[] = {
        {{lbo[0], dir + "/nowhere.yml"},
         1,
         "the extraordinary page: file '" + dir + "/nowhere.yml' does not exist"},
        {{dir + "/nowhere.yml", lbo[1], lbo[2]}, 0, "the alpha page: file '"},
        {{lbo[0], lbo[1], kFixtures + "bad_number.csv"}, 2, "the gamma page: "},
        {{lbo[0], far}, -1, "the ordinary and extraordinary pages have no wavelength in common"},
        {{lbo[0], lbo[1], far}, -1, "the alpha, beta and gamma pages have no wavelength"},
        {{lbo[0]}, -1, "has 2 (uniaxial"},
        {{lbo[0], lbo[1], lbo[2], lbo[0]}, -1, "not 4"},
    };
    for (const Case &c : cases) {
        Axes a(c.paths);
        EXPECT_EQ(a.status, CALVERA_BAD_ARGUMENT) << c.message;
        EXPECT_NE(a.message().find(c.message), std::string::npos) << a.message();
        EXPECT_EQ(calvera_material_axes_fault(a.handle), c.fault) << c.message;
        EXPECT_EQ(calvera_material_axes_components(a.handle), 0);
        // No partial set survives a refusal: the first page is not available even in the first
        // case, where the second page is the one at fault.
        EXPECT_EQ(calvera_material_axes_file(a.handle, 0), nullptr);
        EXPECT_TRUE(a.notes().empty());
    }
    EXPECT_EQ(calvera_material_axes_read(2, nullptr, nullptr, 0, 0, nullptr), CALVERA_BAD_ARGUMENT);
}

TEST(MaterialAxes, DescriptionsAreJoinedByTheirRanges) {
    // A Cauchy model stated for 0.4-0.9 um and a table of n from 0.5 to 1.0.
    const int32_t models[] = {CALVERA_MODEL_CAUCHY, CALVERA_MODEL_TABULATED_N};
    // One offsets row per model: the Cauchy term takes two parameters and the table four, its two
    // wavelengths followed by their two indices.
    const int32_t role = 0, offsets[2][2] = {{0, 2}, {0, 4}};
    const double cauchy[] = {1.5, 0.004}, table[] = {0.5, 1.0, 1.7, 1.68};
    const double cauchy_range[] = {0.4, 0.9}, table_range[] = {0.5, 1.0};
    calvera_material m[3] = {{1, &models[0], &role, offsets[0], cauchy, cauchy_range},
                             {1, &models[1], &role, offsets[1], table, table_range},
                             {1, &models[0], &role, offsets[0], cauchy, cauchy_range}};
    calvera_material_axes *a = nullptr;
    ASSERT_EQ(calvera_material_axes_join(2, m, &a), CALVERA_OK) << calvera_material_axes_message(a);
    double r[2];
    calvera_material_axes_range(a, r);
    EXPECT_EQ(r[0], 0.5);
    EXPECT_EQ(r[1], 0.9);
    const char *note = nullptr;
    ASSERT_EQ(calvera_material_axes_note(a, 0, &note), 1);
    EXPECT_STREQ(
        note,
        "the ordinary material is valid from 0.4 to 0.9 \xC2\xB5m (400 to 900 nm), the "
        "extraordinary material from 0.5 to 1 \xC2\xB5m (500 to 1000 nm): the pair is valid where "
        "both are, from 0.5 to 0.9 \xC2\xB5m (500 to 900 nm)");
    // Components joined from descriptions have no page behind them, so there is no file to return.
    EXPECT_EQ(calvera_material_axes_file(a, 0), nullptr);
    // The variable receives the next join's handle, so this one is freed first; otherwise its only
    // pointer would be lost.
    calvera_material_axes_free(a);

    // Three components; a broken one is named with its term.
    ASSERT_EQ(calvera_material_axes_join(3, m, &a), CALVERA_OK);
    EXPECT_EQ(calvera_material_axes_components(a), 3);
    calvera_material_axes_free(a);
    const double bad_table[] = {1.0, 0.5, 1.7, 1.68};  // not increasing
    // The stated range stays valid, which leaves the order of the table's wavelengths as the only
    // defect.
    m[2] = {1, &models[1], &role, offsets[1], bad_table, table_range};
    ASSERT_EQ(calvera_material_axes_join(3, m, &a), CALVERA_BAD_ARGUMENT);
    // The fault index counts from zero, so 2 is gamma, while the message counts terms from one.
    EXPECT_EQ(calvera_material_axes_fault(a), 2);
    EXPECT_EQ(std::string(calvera_material_axes_message(a))
                  .find("the gamma material is not a valid description (term 1: "),
              0u)
        << calvera_material_axes_message(a);
    calvera_material_axes_free(a);
}

}  // namespace
