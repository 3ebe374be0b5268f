// The readers of material and measurement files through their entry
// points (and the judgement of a host's table of measurements): good files give their values back
// at their rows (evaluated by the material evaluator), broken files and hostile inputs are refused
// with messages that name the file, the line or key, and the fault, and
// the limits are enforced before the work they bound.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "calvera.h"
#include "calvera/material_files.h"

#ifndef CALVERA_SOURCE_DIR
#error "CALVERA_SOURCE_DIR must name the repository root"
#endif

namespace {

// CALVERA_SOURCE_DIR is a string the build must define; the #error above stops the compile when it
// is absent, so every path below hangs from one known root, whatever directory the test is run
// from.
const std::string kRoot = CALVERA_SOURCE_DIR;
// Built from kRoot at start-up. This works because objects at namespace scope in one source file
// are initialised in the order they are written, so kRoot must stay above this line.
const std::string kFixtures = kRoot + "/tests/testthat/fixtures/";

// The pages of the measured library (a copy of the shared data beside the
// clone, or beside the folder of worktrees); "" when neither is there.
std::string shared_materials() {
    // Tried in order, and the first readable directory wins: a sibling of the clone comes before
    // one two levels up, the place that fits a worktree.
    for (const char *up : {"/../shared/materials-data", "/../../shared/materials-data"}) {
        const std::string dir = kRoot + up;
        if (access(dir.c_str(), R_OK) == 0) return dir;
    }
    // Callers test for the empty string and then either leave the measured pages out or skip.
    return std::string();
}

// A fixture of the R tests: "name" under materials/, "measure/name" under
// measurements/.
std::string fixture(const std::string &name) {
    // rfind with position 0 can match only at the start, so this is a "starts with" test.
    // substr(8) cuts the eight characters of "measure/", and "measure/good_power.csv" becomes
    // measurements/good_power.csv.
    if (name.rfind("measure/", 0) == 0) return kFixtures + "measurements/" + name.substr(8);
    return kFixtures + "materials/" + name;
}

// A file in a fresh temporary directory, removed with it.
class TempDir {
  public:
    TempDir() {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters
        // in place. What it returns points into this local buffer, hence the copy into dir_ before
        // the constructor ends.
        char tmpl[] = "/tmp/calvera_files_XXXXXX";
        const char *d = mkdtemp(tmpl);
        // When mkdtemp fails dir_ stays empty, and the destructor takes that as nothing to remove.
        if (d != nullptr) dir_ = d;
    }
    ~TempDir() {
        if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    // Binary mode and a counted string put the bytes on disk as given, so CRLF ends, a byte-order
    // mark or an embedded NUL survive. The stream is a temporary that closes at the end of its
    // statement, so the file is complete before the path is handed to a reader.
    std::string write(const std::string &name, const std::string &bytes) const {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    const std::string &dir() const { return dir_; }

  private:
    std::string dir_;
};

// A material file read through the entry points: status, message, terms
// and the evaluated index and permittivity at wavelengths (um).
struct Material {
    // Stands for a Material nothing has been read into yet, such as the elements
    // ConcurrentReadersAgree creates before its threads fill them.
    int32_t status = -1;
    std::string message;
    int32_t kind = -1;
    int32_t n_terms = 0;
    // Flat arrays laid out as the evaluator takes them: model and role hold one entry per term,
    // offset one more than that, and its last entry is the length of params.
    std::vector<int32_t> model, role, offset;
    // term_range holds two wavelengths per term, so its length is 2 * n_terms.
    std::vector<double> params, term_range;
    double range[2] = {0, 0};
    std::string label, source, references, comments;
    std::vector<std::pair<std::string, std::string>> conditions;
    std::vector<std::string> notes;

    // The option bits that had an effect on this file, which can be fewer than those asked for:
    // asking for k outside its table on a page with a formula alone gives 0.
    int32_t applied = 0;

    // Reads a file, copies everything the handle offers into owned storage and frees the handle,
    // so the result outlives it and can be compared or evaluated later. A refused file goes the
    // same way: its handle still carries the message, and the other fields come out empty.
    static Material read(const std::string &path, const char *unit = nullptr,
                         int32_t sep = CALVERA_SEPARATOR_DETECT, int32_t options = 0) {
        Material m;
        calvera_material_file *f = nullptr;
        // Without options the plain entry point is called, with options the extended one, so the
        // suite covers both through this one helper.
        m.status = options == 0
                       ? calvera_material_file_read(path.c_str(), unit, sep, &f)
                       : calvera_material_file_read_options(path.c_str(), unit, sep, options, &f);
        m.applied = calvera_material_file_options_applied(f);
        EXPECT_NE(f, nullptr);
        // EXPECT_NE records a failure but lets the function run on, and an ASSERT cannot be used
        // in a function that returns a value, so a null handle needs this return of its own.
        if (f == nullptr) return m;
        m.message = calvera_material_file_message(f);
        m.kind = calvera_material_file_kind(f);
        const int32_t *model, *role, *offset;
        const double *params, *range_um;
        m.n_terms = calvera_material_file_terms(f, &model, &role, &offset, &params, &range_um);
        // A refused file reports 0 terms and a null model pointer, so the arrays are read only
        // when there is at least one term.
        if (m.n_terms > 0) {
            m.model.assign(model, model + m.n_terms);
            m.role.assign(role, role + m.n_terms);
            // One entry more than there are terms: the extra one closes the last term, and the
            // next line needs it to know how many parameters to copy.
            m.offset.assign(offset, offset + m.n_terms + 1);
            m.params.assign(params, params + offset[m.n_terms]);
            m.term_range.assign(range_um, range_um + 2 * m.n_terms);
        }
        calvera_material_file_range(f, m.range);
        m.label = calvera_material_file_text(f, CALVERA_MATERIAL_TEXT_MODEL);
        m.source = calvera_material_file_text(f, CALVERA_MATERIAL_TEXT_SOURCE);
        m.references = calvera_material_file_text(f, CALVERA_MATERIAL_TEXT_REFERENCES);
        m.comments = calvera_material_file_text(f, CALVERA_MATERIAL_TEXT_COMMENTS);
        // Called with null outputs, the function serves as a count. The loop then fetches the
        // pairs one by one, and emplace_back copies each into strings before the handle is freed.
        const int32_t nc = calvera_material_file_condition(f, 0, nullptr, nullptr);
        for (int32_t i = 0; i < nc; ++i) {
            const char *k = nullptr, *v = nullptr;
            calvera_material_file_condition(f, i, &k, &v);
            m.conditions.emplace_back(k, v);
        }
        // Same two steps as for the conditions: a first call for the count, then one call per
        // note.
        const int32_t nn = calvera_material_file_note(f, 0, nullptr);
        for (int32_t i = 0; i < nn; ++i) {
            const char *note = nullptr;
            calvera_material_file_note(f, i, &note);
            m.notes.emplace_back(note);
        }
        // Must stay after the last copy, since the texts and arrays above were reached through
        // pointers obtained from the handle.
        calvera_material_file_free(f);
        return m;
    }

    // Index (or permittivity) at the wavelengths; status per point.
    std::vector<Complex> evaluate(const std::vector<double> &lambda_um, bool permittivity = false,
                                  std::vector<int32_t> *status = nullptr) const {
        // The evaluator takes its counts as 32-bit integers by address, so this needs to be a
        // named variable.
        const int32_t n = static_cast<int32_t>(lambda_um.size());
        std::vector<Complex> eps(lambda_um.size()), index(lambda_um.size());
        std::vector<int32_t> st(lambda_um.size());
        int32_t outcome[2];
        // One call fills both eps and index, with a status for each wavelength. The arrays are
        // sized to lambda_um beforehand because the evaluator writes through bare pointers.
        calvera_material_permittivity(&n_terms, model.data(), role.data(), offset.data(),
                                      params.data(), term_range.data(), &n, lambda_um.data(),
                                      eps.data(), index.data(), st.data(), outcome);
        // Judges the call as a whole, not its points: a wavelength out of range is expected to
        // show in st while outcome[0] stays 0, which is how the range tests below can read their
        // statuses.
        EXPECT_EQ(outcome[0], 0);
        if (status != nullptr) *status = st;
        return permittivity ? eps : index;
    }
};

// The tolerance is absolute and applies to the real and the imaginary part separately, so a small
// k is held to the same margin as n.
void expect_complex(Complex got, double re, double im, double tol, const std::string &what) {
    EXPECT_NEAR(got.re, re, tol) << what;
    EXPECT_NEAR(got.im, im, tol) << what;
}

// ---- good files ----

TEST(MaterialFiles, TabulatedFilesGiveTheirRowsBackExactly) {
    // lambda_um is in micrometres whatever unit the file uses, and values[i] belongs to
    // lambda_um[i]. permittivity selects which of the evaluator's two results is compared.
    struct Case {
        const char *file;
        const char *unit;
        bool permittivity;
        std::vector<double> lambda_um;
        std::vector<std::pair<double, double>> values;
        int32_t kind;
    };
    // Pages are read without a unit and tables with one; the last spelling, \xC2\xB5m, is the
    // micro sign in UTF-8. The permittivity table is compared as permittivity, because going
    // through the index would bring in a square root and its rounding.
    const std::vector<Case> cases = {
        {"good_nk.yml",
         nullptr,
         false,
         {0.4, 0.5, 0.6},
         {{1.6, 0.02}, {1.55, 0.01}, {1.52, 0.0}},
         CALVERA_MATERIAL_FILE_REFRACTIVEINDEX_PAGE},
        {"good_nk_nm.csv",
         "nm",
         false,
         {0.4, 0.5, 0.6},
         {{1.6, 0.02}, {1.55, 0.01}, {1.52, 0.0}},
         CALVERA_MATERIAL_FILE_CSV_TABLE},
        {"good_n.yml",
         nullptr,
         false,
         {1.0, 2.0},
         {{3.5, 0}, {3.45, 0}},
         CALVERA_MATERIAL_FILE_REFRACTIVEINDEX_PAGE},
        {"good_n.csv",
         "um",
         false,
         {1.0, 2.0},
         {{3.5, 0}, {3.45, 0}},
         CALVERA_MATERIAL_FILE_CSV_TABLE},
        {"good_eps.csv",
         "\xC2\xB5m",
         true,
         {0.5, 0.7},
         {{-10, 1}, {-20, 2}},
         CALVERA_MATERIAL_FILE_CSV_TABLE},
        {"unit_nm.csv",
         "nm",
         false,
         {0.4, 0.5},
         {{1.6, 0}, {1.55, 0}},
         CALVERA_MATERIAL_FILE_CSV_TABLE},
    };
    for (const Case &c : cases) {
        const Material m = Material::read(fixture(c.file), c.unit);
        // Stops here on a refusal, since there would be no terms for the evaluator to work on.
        ASSERT_EQ(m.status, 0) << c.file << ": " << m.message;
        EXPECT_EQ(m.message, "") << c.file;
        EXPECT_EQ(m.kind, c.kind) << c.file;
        const std::vector<Complex> got = m.evaluate(c.lambda_um, c.permittivity);
        for (size_t i = 0; i < got.size(); ++i) {
            // Exact equality, not a tolerance: at a row's own wavelength the evaluator must hand
            // back the stored number bit for bit. For tables in nm this also means that the
            // converted wavelength, such as 400 nm, must land on the double written 0.4.
            EXPECT_EQ(got[i].re, c.values[i].first) << c.file << " row " << i;
            EXPECT_EQ(got[i].im, c.values[i].second) << c.file << " row " << i;
        }
        // The range of a table is that of its first and last rows, also without tolerance, so that
        // the end rows themselves can be evaluated.
        EXPECT_EQ(m.range[0], c.lambda_um.front()) << c.file;
        EXPECT_EQ(m.range[1], c.lambda_um.back()) << c.file;
    }
    // Between rows, linear in wavelength.
    expect_complex(Material::read(fixture("good_nk.yml")).evaluate({0.45})[0], 1.575, 0.015, 1e-15,
                   "midway");
}

TEST(MaterialFiles, FormulaPagesAndAFormulaWithATableOfK) {
    const Material silica = Material::read(fixture("good_formula_1.yml"));
    ASSERT_EQ(silica.status, 0) << silica.message;
    // Malitson (1965): n = 1.45846 at 587.6 nm.
    EXPECT_NEAR(silica.evaluate({0.5876})[0].re, 1.45846, 5e-6);
    // The label is put together by the reader from the formula's number and name, whereas source
    // and comments are texts of the page.
    EXPECT_EQ(silica.label, "refractiveindex.info: formula 1 (Sellmeier)");
    EXPECT_EQ(silica.source, "I. H. Malitson, J. Opt. Soc. Am. 55, 1205 (1965)");
    EXPECT_EQ(silica.comments, "Fused silica");
    EXPECT_EQ(silica.range[0], 0.21);
    EXPECT_EQ(silica.range[1], 6.7);
    // The handle's description goes straight to the public evaluator.
    calvera_material_file *f = nullptr;
    ASSERT_EQ(calvera_material_file_read(fixture("good_formula_1.yml").c_str(), nullptr, 0, &f),
              CALVERA_OK);
    calvera_material material;
    // Returns 1 when the handle can be described as a material. The handle is freed after the
    // evaluation further down, so the description is used while its source is alive.
    ASSERT_EQ(calvera_material_file_material(f, &material), 1);
    // The first wavelength lies inside the page's 0.21 to 6.7 um and the second beyond it, so one
    // call shows a good and a refused point side by side.
    const double lambda[2] = {0.5876, 7.0};
    calvera_complex index[2];
    // fault starts at 99 so that the -1 expected below must have been written by the call.
    int32_t point_status[2], fault = 99;
    EXPECT_EQ(calvera_material_evaluate(&material, 2, lambda, nullptr, index, point_status, &fault),
              CALVERA_OUT_OF_RANGE);
    // The good point is filled although the call returned CALVERA_OUT_OF_RANGE, and it equals the
    // lower-level evaluator's result exactly.
    EXPECT_EQ(index[0].re, silica.evaluate({0.5876})[0].re);
    EXPECT_EQ(point_status[1], CALVERA_OUT_OF_RANGE);
    EXPECT_EQ(fault, -1);
    calvera_material_file_free(f);

    const Material film = Material::read(fixture("good_formula_with_k.yml"));
    ASSERT_EQ(film.status, 0) << film.message;
    // Formula 2, C1 = 0.5 and one pair (1, 0.01): n^2 = 1.5 + l^2/(l^2 - 0.01);
    // k linear between the rows (0.3, 0.05), (0.5, 0.03), (0.8, 0).
    for (double l : {0.4, 0.5, 0.65, 0.8}) {
        // Worked out here independently of the library. At l = 0.5: 1.5 + 0.25 / 0.24 = 2.54167,
        // whose root is about 1.5943.
        const double n = std::sqrt(1.5 + l * l / (l * l - 0.01));
        // Two straight pieces that meet at the row 0.5. At 0.4: 0.05 + 0.5 * (-0.02) = 0.04; at
        // 0.65: 0.03 + 0.5 * (-0.03) = 0.015. The test's arithmetic may round differently from the
        // library's, hence the 1e-14 below.
        const double k = l <= 0.5 ? 0.05 + (l - 0.3) / 0.2 * (0.03 - 0.05)
                                  : 0.03 + (l - 0.5) / 0.3 * (0.0 - 0.03);
        expect_complex(film.evaluate({l})[0], n, k, 1e-14, "formula with k");
    }
    // With two entries the material covers their overlap: the later of the starts (0.4 against the
    // table's 0.3) and the earlier of the ends.
    EXPECT_EQ(film.range[0], 0.4);  // the formula's start
    EXPECT_EQ(film.range[1], 0.8);  // the table's end
    EXPECT_EQ(film.label,
              "refractiveindex.info: formula 2 (Sellmeier-2) with tabulated k (3 rows)");
    // Markup of the references is dropped from the source, kept in the
    // references; SPECS are kept as conditions.
    EXPECT_EQ(film.source, "Made up for the tests: Example film");
    EXPECT_EQ(film.references, "Made up for the tests: <a href=\"x\">Example</a> film");
    ASSERT_EQ(film.conditions.size(), 1u);
    EXPECT_EQ(film.conditions[0].first, "temperature");
    EXPECT_EQ(film.conditions[0].second, "20 C");
    std::vector<int32_t> status;
    // The values are dropped and the statuses kept. 0.35 lies inside the table of k but before the
    // formula starts, and 0.9 lies past the table's end, so each point is refused by a different
    // entry.
    film.evaluate({0.35, 0.9}, false, &status);
    EXPECT_EQ(status[0], CALVERA_MATERIAL_POINT_BELOW_RANGE);
    EXPECT_EQ(status[1], CALVERA_MATERIAL_POINT_ABOVE_RANGE);
}

// Every page shipped in the package and every database page of the
// measured library reads; each tabulated page gives its first, middle and
// last rows back exactly, each formula page is finite across its range.
std::vector<std::string> yaml_pages(const std::string &dir) {
    std::vector<std::string> out;
    // Sorting makes the order of pages, and so of any failures, the same on each run. Errors of
    // find are discarded, so a directory that is not there yields an empty list.
    FILE *p = popen(("find '" + dir + "' -name '*.yml' 2>/dev/null | sort").c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        std::string s = buf;
        // fgets keeps the line end, which would otherwise become part of the path.
        if (!s.empty() && s.back() == '\n') s.pop_back();
        out.push_back(s);
    }
    pclose(p);
    return out;
}

// The rows of the first "data: |" block of a page, split by hand.
std::vector<std::vector<double>> first_block_rows(const std::string &path) {
    // This small parser shares no code with the reader under test, so agreement between the two is
    // evidence. A file that cannot be opened simply yields no rows.
    std::ifstream in(path);
    std::string line;
    std::vector<std::vector<double>> rows;
    bool in_block = false;
    while (std::getline(in, line)) {
        if (!in_block) {
            // The marker line only switches the state; numbers are taken from the line after it
            // on. Later blocks of the page are not reached, because the loop leaves at the end of
            // the first.
            in_block = line.find("data: |") != std::string::npos;
            continue;
        }
        std::istringstream words(line);
        std::vector<double> row;
        double v;
        while (words >> v) row.push_back(v);
        // A line without a leading number is either blank, and skipped, or the next key of the
        // page, and the end of the block. "  - type: tabulated k" stops the loop this way.
        if (row.empty()) {
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            break;
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(MaterialFiles, ShippedAndDatabasePagesReadAndGiveTheirRows) {
    // These pages belong to the tree and are checked on any machine; the database pages are
    // appended when the shared library is present.
    std::vector<std::string> pages = yaml_pages(kRoot + "/inst/extdata/materials");
    const std::string shared = shared_materials();
    const std::vector<std::string> database =
        shared.empty() ? std::vector<std::string>() : yaml_pages(shared);
    pages.insert(pages.end(), database.begin(), database.end());
    // Without this floor a wrong directory would leave the list empty and the loop below would
    // pass without checking a page.
    ASSERT_GE(pages.size(), 10u);
    for (const std::string &page : pages) {
        const Material m = Material::read(page);
        ASSERT_EQ(m.status, 0) << page << ": " << m.message;
        ASSERT_GT(m.n_terms, 0) << page;
        EXPECT_LT(m.range[0], m.range[1]) << page;
        EXPECT_FALSE(m.source.empty()) << page;
        const std::vector<std::vector<double>> rows = first_block_rows(page);
        const bool nk_table = m.model[0] == CALVERA_MODEL_TABULATED_NK;
        // The single-term condition matters: with a second entry for k the imaginary part would
        // not be zero, and such a page goes to the sampled check instead.
        const bool n_table = m.model[0] == CALVERA_MODEL_TABULATED_N && m.n_terms == 1;
        if ((nk_table || n_table) && !rows.empty()) {
            // Five rows give indices 0, 2 and 4. A single row gives 0 three times, which is
            // harmless, and the test for empty rows above keeps size() - 1 from wrapping around.
            for (size_t r : {size_t{0}, rows.size() / 2, rows.size() - 1}) {
                const Complex got = m.evaluate({rows[r][0]})[0];
                EXPECT_EQ(got.re, rows[r][1]) << page << " row " << r;
                // A rounding-level negative k reads as zero.
                const double k = nk_table ? (rows[r][2] < 0 ? 0.0 : rows[r][2]) : 0.0;
                EXPECT_EQ(got.im, k) << page << " row " << r;
            }
        } else {
            std::vector<double> lambda;
            for (int i = 0; i < 20; ++i) {
                // Twenty points from the start of the range, the last at 19/20 of the way. For i =
                // 0 the sum is exactly range[0], so the lower limit itself is tried.
                lambda.push_back(m.range[0] + (m.range[1] - m.range[0]) * i / 20.0);
            }
            // The upper limit is added as stored rather than computed as the twentieth step,
            // because rounding could carry a computed value just past the range and have it
            // refused.
            lambda.push_back(m.range[1]);
            std::vector<int32_t> status;
            const std::vector<Complex> n = m.evaluate(lambda, false, &status);
            for (size_t i = 0; i < n.size(); ++i) {
                EXPECT_EQ(status[i], 0) << page << " at " << lambda[i];
                // No reference value is at hand for these pages, so the check is for plausibility:
                // accepted, finite and with a positive real index at each sample.
                EXPECT_TRUE(std::isfinite(n[i].re) && n[i].re > 0) << page << " at " << lambda[i];
            }
        }
    }
    // Comes last so that the shipped pages have been checked by then; the skip reports that the
    // database part did not run.
    if (database.empty()) GTEST_SKIP() << "the measured library's pages are not beside the tree";
}

// A formula for n stated for 0.4-1.0 um with a table of k from 0.5 to 0.7
// um whose ends are not zero: by default the material is the overlap; asked,
// k is zero outside its table, or the formula reaches any wavelength (but
// never the table).
TEST(MaterialFiles, KOutsideItsTableAndFormulasBeyondTheirRangeOnlyWhenAsked) {
    TempDir dir;
    const std::string page = dir.write("partial_k.yml",
                                       "REFERENCES: made up\n"
                                       "DATA:\n"
                                       "  - type: formula 5\n"
                                       "    wavelength_range: 0.4 1.0\n"
                                       "    coefficients: 1.5 0.01 -2\n"
                                       "  - type: tabulated k\n"
                                       "    data: |\n"
                                       "        0.5 0.05\n"
                                       "        0.7 0.02\n");
    const std::string formula_only = dir.write("cauchy.yml",
                                               "REFERENCES: made up\n"
                                               "DATA:\n"
                                               "  - type: formula 5\n"
                                               "    wavelength_range: 0.45 0.65\n"
                                               "    coefficients: 1.5 0.01 -2\n");
    // The coefficients 1.5 0.01 -2 written out: a constant, then a factor and its power of the
    // wavelength. At 0.5 um this gives 1.5 + 0.01 / 0.25 = 1.54.
    const auto n_of = [](double l) { return 1.5 + 0.01 / (l * l); };
    const int32_t kZero = CALVERA_MATERIAL_READ_K_OUTSIDE_ZERO;
    const int32_t kExtrapolate = CALVERA_MATERIAL_READ_EXTRAPOLATE;
    struct Case {
        const char *what;
        std::string path;
        // options is what is asked and applied what the file reports back; they differ where an
        // option has nothing to act on.
        int32_t options, applied;
        double lo, hi;
        size_t notes;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // One note is expected for each option that takes effect, so both together give 2 and an
    // option without effect gives 0. A formula alone, once extrapolated, reports the open range
    // from 0 to infinity; with the table of k present, extrapolating leaves 0.5 to 0.7 because the
    // table still bounds it.
    const Case cases[] = {
        {"default: the overlap", page, 0, 0, 0.5, 0.7, 0},
        {"k_outside = 0: the n range", page, kZero, kZero, 0.4, 1.0, 1},
        {"extrapolate: still the table's range", page, kExtrapolate, kExtrapolate, 0.5, 0.7, 1},
        {"both", page, kZero | kExtrapolate, kZero | kExtrapolate, 0.4, 1.0, 2},
        {"formula alone, default", formula_only, 0, 0, 0.45, 0.65, 0},
        {"formula alone, extrapolate", formula_only, kExtrapolate, kExtrapolate, 0.0, inf, 1},
        {"formula alone, k_outside: nothing to do", formula_only, kZero, 0, 0.45, 0.65, 0},
    };
    for (const Case &c : cases) {
        const Material m = Material::read(c.path, nullptr, 0, c.options);
        ASSERT_EQ(m.status, 0) << c.what << ": " << m.message;
        EXPECT_EQ(m.applied, c.applied) << c.what;
        EXPECT_EQ(m.range[0], c.lo) << c.what;
        EXPECT_EQ(m.range[1], c.hi) << c.what;
        EXPECT_EQ(m.notes.size(), c.notes) << c.what;
    }
    // k = 0 outside the table, the table's own values at and between its rows.
    const Material zero = Material::read(page, nullptr, 0, kZero);
    // Chosen on both sides of the table, at its ends and between its rows. The ends 0.5 and 0.7
    // belong to the table and keep 0.05 and 0.02, so k jumps there rather than tapering off; 0.6
    // lies midway and gives 0.035.
    const std::vector<double> l = {0.4, 0.45, 0.5, 0.6, 0.7, 0.85, 1.0};
    const std::vector<double> k = {0.0, 0.0, 0.05, 0.035, 0.02, 0.0, 0.0};
    const std::vector<Complex> got = zero.evaluate(l);
    for (size_t i = 0; i < l.size(); ++i) {
        expect_complex(got[i], n_of(l[i]), k[i], 1e-15, "k_outside at " + std::to_string(l[i]));
    }
    // Reading with this option adds something the file does not say, so the note has to name the
    // table's own limits to the user.
    EXPECT_NE(zero.notes[0].find("k is tabulated from 0.5 to 0.7 um only"), std::string::npos)
        << zero.notes[0];
    // Extrapolated: the formula's own value outside its stated range.
    const Material wide = Material::read(formula_only, nullptr, 0, kExtrapolate);
    // 0.45 is the edge of the stated range, and the other three lie outside it. At 0.3 the formula
    // gives 1.5 + 0.01 / 0.09, about 1.6111.
    for (double x : {0.3, 0.45, 0.8, 2.0}) {
        expect_complex(wide.evaluate({x})[0], n_of(x), 0.0, 1e-15, "extrapolated");
    }
    EXPECT_NE(wide.notes[0].find("stated for 0.45 to 0.65 um"), std::string::npos) << wide.notes[0];
    // Unknown option bits are refused.
    const Material bad = Material::read(formula_only, nullptr, 0, 4);
    EXPECT_EQ(bad.status, CALVERA_BAD_ARGUMENT);
    EXPECT_NE(bad.message.find("'options'"), std::string::npos) << bad.message;
    // A refused read reports no option as applied.
    EXPECT_EQ(bad.applied, 0);
}

TEST(MaterialFiles, DatabasePagesKeepTheirConditionsAndComments) {
    // Skipped before any path is built, since without the directory the page name would point at
    // the root of the file system.
    if (shared_materials().empty()) GTEST_SKIP() << "the measured library's pages are not there";
    const std::string page = shared_materials() + "/E7/Li-o.yml";
    const Material m = Material::read(page);
    ASSERT_EQ(m.status, 0) << m.message;
    ASSERT_EQ(m.conditions.size(), 2u);
    // Conditions keep the order of the page, and their values stay text: 298 is compared as a
    // string and gets no unit.
    EXPECT_EQ(m.conditions[0], (std::pair<std::string, std::string>("temperature", "298")));
    EXPECT_EQ(m.conditions[1], (std::pair<std::string, std::string>("direction", "o")));
    // The literal is split after \xB0 because a hex escape takes in as many hex digits as follow
    // it, and the C of "25 °C" is one.
    EXPECT_EQ(m.comments,
              "25 \xC2\xB0"
              "C. Ordinary ray (o).");
    EXPECT_NE(m.references.find("<a href="), std::string::npos);
    // The same reference text is offered twice, with its markup under references and without it
    // under source.
    EXPECT_EQ(m.source.find('<'), std::string::npos);
}

// ---- broken files: the whole message, byte for byte ----

TEST(MaterialFiles, BrokenFixturesNameFileLineAndFault) {
    // Each entry pairs a fixture with the tail of its message, from just after the quoted path.
    // Entries and rows are counted from one, so DATA[1] is the first entry, while line numbers are
    // those of the file.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"bad_no_data.yml", ", key DATA: missing"},
        {"bad_formula_number.yml", ", key DATA[1].type: formula number 12 is outside 1-9"},
        {"bad_short_coefficients.yml",
         ", key DATA[1].coefficients: 4 coefficients do not fit formula 1 (Sellmeier), which takes "
         "C1 and complete pairs, an odd number"},
        {"bad_formula_9_count.yml",
         ", key DATA[1].coefficients: 5 coefficients do not fit formula 9 (exotic), which takes 1, "
         "3 or 6"},
        {"bad_coefficient_text.yml", ", key DATA[1].coefficients: 'zero' is not a number"},
        {"bad_no_range.yml",
         ", key DATA[1].wavelength_range: missing: a formula needs the range over which it is "
         "valid"},
        {"bad_range_order.yml",
         ", key DATA[1].wavelength_range: '6.7 0.21' is not two wavelengths 'shortest longest' "
         "(um), 0 < shortest < longest"},
        {"bad_nk_number.yml", ", line 6 (DATA[1], row 2): 'abc' is not a number"},
        {"bad_nk_columns.yml",
         ", line 7 (DATA[1], row 3): 2 values where 3 are expected (wavelength n k)"},
        {"bad_not_increasing.yml",
         ", line 8 (DATA[1], row 3): wavelengths must be strictly increasing: 0.5 follows 0.5"},
        {"bad_negative_k.yml",
         ", line 6 (DATA[1], row 2): k = -0.01 is negative (absorbing media have k > 0)"},
        {"bad_k_alone.yml",
         ", key DATA: a 'tabulated k' entry alone gives no n: add a formula or 'tabulated n' "
         "entry"},
        {"bad_two_formulas.yml",
         ", key DATA: two entries must be one giving n (a formula or 'tabulated n') and one "
         "'tabulated k'; found formula 5 and formula 5"},
        {"bad_disjoint.yml",
         ", key DATA: the n entry (0.4 to 1 um) and the k entry (2 to 3 um) share no wavelength"},
        {"bad_unknown_type.yml",
         ", key DATA[1].type: unknown type 'tabulated nkx': expected 'tabulated nk', 'tabulated "
         "n', 'tabulated k' or 'formula 1' to 'formula 9'"},
        {"bad_no_header.csv",
         ", line 1 (header): the first line must name the columns (wavelength, n[, k] or "
         "wavelength, eps1, eps2), not hold numbers"},
        {"bad_header.csv",
         ", line 1 (header): columns 'wavelength, x, y': expected wavelength, n; wavelength, n, k; "
         "or wavelength, eps1, eps2"},
        {"bad_number.csv", ", line 3: 'abc' is not a number"},
        {"bad_columns.csv", ", line 4: 2 columns where the header names 3"},
        {"bad_not_increasing.csv",
         ", line 4: wavelengths must be strictly increasing: 450 follows 500"},
        {"bad_negative_k.csv", ", line 3: k = -0.01 is negative (absorbing media have k > 0)"},
        {"bad_header_only.csv", ": no rows after the header"},
    };
    for (const auto &c : cases) {
        const std::string path = fixture(c.first);
        const bool csv = c.first.find(".csv") != std::string::npos;
        // Tables get a unit so that the fault reported is the one planted in the file and not a
        // missing unit.
        const Material m = Material::read(path, csv ? "nm" : nullptr);
        EXPECT_EQ(m.status, 7) << c.first;
        // The full text is compared, so a change of wording in the reader has to be made here as
        // well.
        EXPECT_EQ(m.message, "file '" + path + "'" + c.second) << c.first;
        // A refusal hands out no partial result: neither the rows before the fault nor the kind of
        // file.
        EXPECT_EQ(m.n_terms, 0) << c.first;
        EXPECT_EQ(m.kind, CALVERA_MATERIAL_FILE_NONE) << c.first;
    }
    const Material not_yaml = Material::read(fixture("bad_not_yaml.yml"));
    EXPECT_EQ(not_yaml.status, 7);
    // Compared up to the colon only, as the rest of the message depends on what was found wrong
    // with the YAML.
    EXPECT_EQ(
        not_yaml.message.rfind("file '" + fixture("bad_not_yaml.yml") + "': not valid YAML: ", 0),
        0u)
        << not_yaml.message;
}

TEST(MaterialFiles, UnitsOfCsvTablesAndPages) {
    // File, unit given, and the tail of the message, here starting with the quote that closes the
    // path. The cases cover a unit that contradicts the header, one that is missing, one that does
    // not suit a page, and a file that does not exist.
    const std::vector<std::tuple<std::string, const char *, std::string>> cases = {
        {"unit_nm.csv", "um",
         "', line 1 (header): the wavelength column says 'wavelength (nm)' but unit = \"um\""},
        {"good_n.csv", nullptr,
         "': a plain table does not state its wavelength unit: give unit = \"nm\" or \"um\""},
        {"good_n.yml", "nm",
         "' is a refractiveindex.info page, whose wavelengths are in micrometres: leave out "
         "'unit' or give \"um\""},
        {"no_such_file.yml", nullptr, "' does not exist"},
    };
    for (const auto &c : cases) {
        const std::string path = fixture(std::get<0>(c));
        const Material m = Material::read(path, std::get<1>(c));
        EXPECT_EQ(m.status, 7) << std::get<0>(c);
        EXPECT_EQ(m.message, "file '" + path + std::get<2>(c)) << std::get<0>(c);
    }
    // Stating the unit a page has anyway is accepted.
    EXPECT_EQ(Material::read(fixture("good_n.yml"), "um").status, 0);
    const Material bad_unit = Material::read(fixture("good_n.csv"), "mm");
    // An impossible unit is a fault of the argument, so the message names 'unit' and not the file.
    EXPECT_EQ(bad_unit.message, "'unit' must be \"nm\" or \"um\" (also \"\xC2\xB5m\"), not \"mm\"");
}

// ---- negative absorption: one rule on every kind of table ----

TEST(MaterialFiles, RoundingLevelNegativeAbsorptionIsZeroLargerIsRefused) {
    TempDir tmp;
    const std::string page_nk = tmp.write("nk.yml",
                                          "REFERENCES: x\nDATA:\n  - type: tabulated nk\n"
                                          "    data: |\n        0.4 1.5 -3.2e-17\n"
                                          "        0.5 1.4 0.1\n");
    const Material nk = Material::read(page_nk);
    ASSERT_EQ(nk.status, 0) << nk.message;
    // The tiny negative value is replaced and not passed on, so a later calculation sees a medium
    // without gain.
    EXPECT_EQ(nk.evaluate({0.4})[0].im, 0.0);
    ASSERT_EQ(nk.notes.size(), 1u);
    EXPECT_EQ(nk.notes[0],
              "line 5 (DATA[1], row 1): k = -3.2e-17 taken as 0 (a negative value of rounding "
              "size, at most 1e-12)");

    struct Refused {
        std::string name, text, message;
    };
    const std::vector<Refused> refused = {
        {"k.yml",
         "REFERENCES: x\nDATA:\n  - type: formula 5\n    wavelength_range: 0.4 1\n"
         "    coefficients: 1.5\n  - type: tabulated k\n    data: |\n        0.4 0.1\n"
         "        0.6 -0.5\n",
         "line 9 (DATA[2], row 2): k = -0.5 is negative (absorbing media have k > 0)"},
        {"eps.csv", "wavelength,eps1,eps2\n400,2.25,0.1\n500,2.2,-0.5\n",
         "line 3: eps2 = -0.5 is negative (absorbing media have eps2 > 0)"},
        {"nk.csv", "wavelength,n,k\n400,1.5,0\n500,1.4,-2e-12\n",
         "line 3: k = -2e-12 is negative (absorbing media have k > 0)"},
    };
    for (const Refused &r : refused) {
        const std::string path = tmp.write(r.name, r.text);
        const bool page = r.name.find(".yml") != std::string::npos;
        // Pages are read without a unit, tables with the "nm" they are written in.
        const Material m = Material::read(path, page ? nullptr : "nm");
        EXPECT_EQ(m.status, 7) << r.name;
        EXPECT_EQ(m.message, "file '" + path + "', " + r.message) << r.name;
    }
    const std::string eps_small =
        tmp.write("eps_small.csv", "wavelength,eps1,eps2\n400,2.25,-1e-13\n500,2.2,0\n");
    const Material e = Material::read(eps_small, "nm");
    ASSERT_EQ(e.status, 0) << e.message;
    // -1e-13 is below the limit in size, so it reads as zero here too, and the note is counted on
    // the next line.
    EXPECT_EQ(e.evaluate({0.4}, true)[0].im, 0.0);
    EXPECT_EQ(e.notes.size(), 1u);
}

// ---- CSV as R, spreadsheets and tab-separated exports write it ----

TEST(MaterialFiles, CsvDialects) {
    TempDir tmp;
    struct Case {
        std::string name, text;
        int32_t sep;
    };
    // Each text holds the same two rows in another dialect, so one set of expected values serves
    // them all. In the semicolon file 1,6 has to be read as 1.6, and quotes around a number must
    // not turn it into text.
    const std::vector<Case> cases = {
        // write.csv(): quoted header, row names off.
        {"r.csv", "\"wavelength_nm\",\"n\",\"k\"\n400,1.6,0.02\n500,1.55,0.01\n",
         CALVERA_SEPARATOR_DETECT},
        // A spreadsheet of a comma-decimal locale: semicolons, decimal
        // commas, a byte-order mark and CRLF line ends.
        {"sheet.csv", "\xEF\xBB\xBFwavelength (nm);n;k\r\n400;1,6;0,02\r\n500;1,55;0,01\r\n",
         CALVERA_SEPARATOR_DETECT},
        {"tabs.tsv", "wavelength\tn\tk\n400\t1.6\t0.02\n500\t1.55\t0.01\n",
         CALVERA_SEPARATOR_DETECT},
        {"tabs_given.tsv", "wavelength\tn\tk\n400\t1.6\t0.02\n500\t1.55\t0.01\n",
         CALVERA_SEPARATOR_TAB},
        // Quoted numbers and a quoted field holding the separator.
        {"quoted.csv", "\"wavelength, nm\",n,k\n\"400\",\"1.6\",0.02\n500,1.55,\"0.01\"\n",
         CALVERA_SEPARATOR_COMMA},
    };
    for (const Case &c : cases) {
        const Material m = Material::read(tmp.write(c.name, c.text), "nm", c.sep);
        ASSERT_EQ(m.status, 0) << c.name << ": " << m.message;
        const std::vector<Complex> got = m.evaluate({0.4, 0.5});
        // Exact again: a decimal comma or quotes must lead to the same double as the plain
        // spelling.
        EXPECT_EQ(got[0].re, 1.6) << c.name;
        EXPECT_EQ(got[0].im, 0.02) << c.name;
        EXPECT_EQ(got[1].re, 1.55) << c.name;
        EXPECT_EQ(got[1].im, 0.01) << c.name;
    }
    // A separator given that the file does not use leaves one column.
    const std::string commas = tmp.write("c.csv", "wavelength,n\n400,1.5\n");
    // The given separator is obeyed and not corrected by detection, so the header stays one column
    // named 'wavelength,n', and the message shows it that way.
    EXPECT_EQ(Material::read(commas, "nm", CALVERA_SEPARATOR_SEMICOLON).message,
              "file '" + commas +
                  "', line 1 (header): columns 'wavelength,n': expected wavelength, n; "
                  "wavelength, n, k; or wavelength, eps1, eps2");
    // The quote stands in the middle of an unquoted field, which is told apart from a field that
    // opens with a quote and is not closed, the next case.
    const std::string stray = tmp.write("q.csv", "wavelength,n\n400,1\"5\n");
    EXPECT_EQ(Material::read(stray, "nm").message,
              "file '" + stray +
                  "', line 2: not valid CSV: a quote out of place (a field that holds a quote "
                  "must be quoted whole, its quotes doubled)");
    const std::string open_quote = tmp.write("o.csv", "wavelength,n\n400,\"1.5\n");
    EXPECT_EQ(Material::read(open_quote, "nm").message,
              "file '" + open_quote + "', line 2: not valid CSV: a quoted field is never closed");
    calvera_material_file *f = nullptr;
    // 32 is not among the accepted separators. The call still yields a handle, because the message
    // is read from it, and so it has to be freed like any other.
    EXPECT_EQ(calvera_material_file_read(commas.c_str(), "nm", 32, &f), 7);
    EXPECT_STREQ(calvera_material_file_message(f),
                 "'sep' must be a comma, a semicolon, a tab, or left to be detected");
    calvera_material_file_free(f);
}

// ---- hostile files ----

TEST(MaterialFiles, HostileFilesAreRefusedAtOnceSayingWhatIsWrong) {
    TempDir tmp;
    // 517 MB, sparse: refused by its size before a byte is read.
    const std::string huge = tmp.dir() + "/huge.csv";
    // truncate sets the length without writing data, so the test is quick and takes next to no
    // disk space. 517 * 1048576 = 542113792, the size the message reports.
    ASSERT_EQ(std::system(("truncate -s 517M '" + huge + "'").c_str()), 0);
    const Material big = Material::read(huge, "nm");
    // 16777216 is 16 * 1048576. The message gives both sizes in bytes and in MiB, so the user sees
    // how far over the limit the file is.
    EXPECT_EQ(big.message, "file '" + huge +
                               "': is 542113792 bytes (517 MiB), more than the limit of 16777216 "
                               "bytes (16 MiB) for a material file");

    // 100,000 levels of nesting, flow and block style: refused at the
    // limit: the parser counts the depth as its events arrive and stops there.
    const std::string flow = tmp.write(
        "flow.yml", "DATA: " + std::string(100000, '[') + std::string(100000, ']') + "\n");
    // In block style a repeated "- " on one line opens a sequence inside a sequence, so this nests
    // as deeply as the brackets above with no closing part.
    std::string dashes = "DATA:\n";
    for (int i = 0; i < 100000; ++i) dashes += "- ";
    const std::string block = tmp.write("block.yml", dashes + "x\n");
    for (const std::string &deep : {flow, block}) {
        const Material m = Material::read(deep);
        // Searched for and not compared whole, since the two styles need not reach the limit at
        // the same place.
        EXPECT_NE(m.message.find("YAML nested deeper than 32 levels, the limit of a material page"),
                  std::string::npos)
            << m.message;
        // The front of the message is checked separately: it must name the file and go on to a
        // line.
        EXPECT_EQ(m.message.rfind("file '" + deep + "', line ", 0), 0u) << m.message;
    }

    struct Case {
        std::string name, bytes, message;
    };
    const std::vector<Case> cases = {
        {"nul.csv", std::string("wavelength,n\n400,1.5\0,9\n", 24),
         "line 2: holds a NUL byte (column 8): this is not a text file"},
        {"latin1.csv", "wavelength (\xB5m),n\n0.4,1.5\n",
         "line 1: byte 0xB5 (column 13) is not UTF-8 text: save the file as UTF-8 (text from a "
         "spreadsheet saved as Latin-1 or Windows-1252, such as 'wavelength (\xC2\xB5m)' with a "
         "one-byte \xC2\xB5, is not read)"},
        {"garbage.bin",
         std::string("\x7f"
                     "ELF\x02\x01\x01",
                     7),
         "line 1: holds the control byte 0x02 (column 5): this is not a text file"},
        {"expr.yml",
         "REFERENCES: !expr writeLines(\"PWNED\", \"pwned.txt\")\nDATA:\n  - type: formula 5\n"
         "    wavelength_range: 0.4 1\n    coefficients: 1.5\n",
         "line 1: the YAML tag '!expr' is refused: a material page holds data only, and nothing "
         "in it is evaluated"},
        {"alias.yml",
         "REFERENCES: &r x\nCOMMENTS: *r\nDATA:\n  - type: formula 5\n"
         "    wavelength_range: 0.4 1\n    coefficients: 1.5\n",
         "line 2: a YAML alias (*name): a material page holds its data written out"},
        {"twice.yml",
         "DATA:\n  - type: formula 5\n    wavelength_range: 0.4 1\n    coefficients: 1.5\n"
         "DATA: x\n",
         "line 5: the key DATA appears twice"},
    };
    for (const Case &c : cases) {
        const std::string path = tmp.write(c.name, c.bytes);
        // "um" suits pages and tables alike, so no case here is refused on account of its unit.
        const Material m = Material::read(path, "um");
        EXPECT_EQ(m.status, 7) << c.name;
        EXPECT_EQ(m.message, "file '" + path + "', " + c.message) << c.name;
    }
    // Core-schema tags are data.
    const std::string tagged = tmp.write("tagged.yml",
                                         "REFERENCES: !!str 1965\nDATA:\n  - type: formula 5\n"
                                         "    wavelength_range: !!str 0.4 1\n"
                                         "    coefficients: 1.5\n");
    // Contrast with !expr above: tags that merely say a value is a string do not make a page
    // refused.
    EXPECT_EQ(Material::read(tagged).status, 0);
    // The path exists but is no file, and the message says so instead of calling the contents
    // broken.
    EXPECT_EQ(Material::read(tmp.dir()).message,
              "file '" + tmp.dir() + "': is a directory, not a file");
    // /dev/zero delivers bytes without end, so it has to be refused by its type; a reader that
    // began reading would find no end of file.
    EXPECT_EQ(Material::read("/dev/zero", "nm").message,
              "file '/dev/zero': is not a regular file (a device, a pipe or a socket)");
}

// ---- measurements ----

struct Measurements {
    // As in Material, -1 stands until a reader's status is stored.
    int32_t status = -1;
    std::string message, quantity, wavelength_unit, angle_unit;
    std::vector<std::string> names;
    // columns[j] belongs to names[j], and each column has one value per row.
    std::vector<std::vector<double>> columns;
    // The file line each row came from. It stays empty for a table judged from memory and for a
    // refused file.
    std::vector<int32_t> lines;

    // The common end of read and judge. It takes over the handle, copies what it offers and frees
    // it, so callers must not use the handle afterwards.
    static Measurements of(int32_t status, calvera_measurements *f) {
        Measurements m;
        EXPECT_NE(f, nullptr);
        m.status = status;
        m.message = calvera_measurements_message(f);
        m.quantity = calvera_measurements_quantity(f);
        m.wavelength_unit = calvera_measurements_wavelength_unit(f);
        m.angle_unit = calvera_measurements_angle_unit(f);
        const int32_t nc = calvera_measurements_columns(f);
        const int32_t nr = calvera_measurements_rows(f);
        for (int32_t j = 0; j < nc; ++j) {
            m.names.emplace_back(calvera_measurements_column_name(f, j));
            const double *col = calvera_measurements_column(f, j);
            m.columns.emplace_back(col, col + nr);
        }
        // One past the last column must give a null pointer. Checking it here covers each table
        // the suite reads, including refused ones, where nc is 0.
        EXPECT_EQ(calvera_measurements_column_name(f, nc), nullptr);
        // The pointer is null when no file lines exist, and lines then stays empty.
        if (const int32_t *l = calvera_measurements_lines(f)) m.lines.assign(l, l + nr);
        calvera_measurements_free(f);
        return m;
    }
    static Measurements read(const std::string &path, const char *wavelength_unit = nullptr,
                             const char *angle_unit = nullptr,
                             int32_t sep = CALVERA_SEPARATOR_DETECT) {
        calvera_measurements *f = nullptr;
        const int32_t status =
            calvera_measurements_read(path.c_str(), sep, wavelength_unit, angle_unit, &f);
        return of(status, f);
    }
    // Passes a table in memory to the library the way a host does: an array of names and an array
    // of column pointers. The row count is taken from the first column, so there must be at least
    // one column and all must be equally long.
    static Measurements judge(const std::vector<std::string> &names,
                              const std::vector<std::vector<double>> &columns,
                              const char *wavelength_unit, const char *angle_unit) {
        std::vector<const char *> n;
        std::vector<const double *> c;
        // Only pointers are gathered, into strings and vectors the caller owns; these live through
        // the call below, and `of` copies the results.
        for (const auto &x : names) n.push_back(x.c_str());
        for (const auto &x : columns) c.push_back(x.data());
        calvera_measurements *f = nullptr;
        const int32_t status = calvera_measurements_judge(
            static_cast<int32_t>(n.size()), n.data(), static_cast<int32_t>(columns[0].size()),
            c.data(), wavelength_unit, angle_unit, &f);
        return of(status, f);
    }
};

TEST(Measurements, GoodFilesGiveCanonicalColumnsUnitsAndLines) {
    const Measurements m = Measurements::read(fixture("measure/good_ellipsometry.csv"));
    ASSERT_EQ(m.status, 0) << m.message;
    // Names come back in canonical form, without the units the header carries, such as 'wavelength
    // (nm)'; the units are asked for separately.
    EXPECT_EQ(m.names, (std::vector<std::string>{"wavelength", "angle", "Psi", "Delta", "sigma_Psi",
                                                 "sigma_Delta"}));
    EXPECT_EQ(m.quantity, "ellipsometry");
    EXPECT_EQ(m.wavelength_unit, "nm");
    EXPECT_EQ(m.angle_unit, "deg");
    EXPECT_EQ(m.lines, (std::vector<int32_t>{5, 6, 8}));
    EXPECT_EQ(m.columns[0], (std::vector<double>{450, 450, 600}));
    // Delta may be negative, unlike Psi, which must lie within 0 to 90 degrees.
    EXPECT_EQ(m.columns[3], (std::vector<double>{101.5, 115.25, -170}));
    EXPECT_EQ(m.columns[5], (std::vector<double>{0.05, 0.05, 0.08}));

    // Aliases, case and the canonical order: the file's columns are
    // lambda_um, AOI, Rpp, Rss, sigma_Rpp, sigma_Rss.
    const Measurements p = Measurements::read(fixture("measure/good_power.csv"), nullptr, "deg");
    ASSERT_EQ(p.status, 0) << p.message;
    EXPECT_EQ(p.names, (std::vector<std::string>{"wavelength", "angle", "Rpp", "Rss", "sigma_Rpp",
                                                 "sigma_Rss"}));
    EXPECT_EQ(p.quantity, "power");
    EXPECT_EQ(p.wavelength_unit, "um");
    // Index 3 is Rss in the canonical order; the rows and their uncertainties follow their names
    // when columns are rearranged.
    EXPECT_EQ(p.columns[3], (std::vector<double>{0.04, 0.092, 0.094}));

    TempDir tmp;
    // write.csv(data.frame(wavelength_nm = 500, angle_deg = 70, Psi = 30,
    // Delta = 100), row.names = FALSE), its semicolon and tab variants, and
    // a file whose columns are out of the canonical order.
    const std::vector<std::string> dialects = {
        "\"wavelength_nm\",\"angle_deg\",\"Psi\",\"Delta\"\n500,70,30,100\n",
        "wavelength_nm;angle_deg;Psi;Delta\r\n500;70;30,0;100\r\n",
        "wavelength_nm\tangle_deg\tPsi\tDelta\n500\t70\t30\t100\n",
        "Delta,PSI,AOI [deg],Lambda (nm)\n100,30,70,500\n",
    };
    for (size_t i = 0; i < dialects.size(); ++i) {
        // The names d0, d1 and so on have no suffix, so the separator has to be found from the
        // contents.
        const Measurements d = Measurements::read(tmp.write("d" + std::to_string(i), dialects[i]));
        ASSERT_EQ(d.status, 0) << dialects[i] << d.message;
        EXPECT_EQ(d.names, (std::vector<std::string>{"wavelength", "angle", "Psi", "Delta"}));
        // The last dialect lists 100, 30, 70, 500 under Delta, PSI, AOI and Lambda, and must still
        // come back as wavelength 500, angle 70, Psi 30 and Delta 100. In the semicolon file 30,0
        // is the number 30.
        EXPECT_EQ(d.columns, (std::vector<std::vector<double>>{{500}, {70}, {30}, {100}}))
            << dialects[i];
    }
}

TEST(Measurements, BrokenFilesNameTheFileLineAndFault) {
    // The cases run from single fields through the header's rules to the ranges of the values.
    // Messages quote a column as the file spells it when the header is at fault, and by its
    // canonical name when a value is.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"bad_number.csv", "', line 3: 'abc' is not a number (column Psi)"},
        {"bad_na.csv", "', line 2: 'NA' is not a number (column Psi)"},
        {"bad_empty_field.csv", "', line 2: an empty field where a number belongs (column Psi)"},
        {"bad_field_count.csv", "', line 4: 3 fields where the header names 4 columns"},
        {"bad_unknown_column.csv",
         "', line 1 (header): column 'Chi' is not one of wavelength, angle, Psi, Delta, Rpp ... "
         "Tss, m11 ... m44, or one of those with 'sigma_' before it"},
        {"bad_repeated_column.csv", "', line 1 (header): column 'Psi' appears twice"},
        {"bad_no_delta.csv",
         "', line 1 (header): ellipsometric data need both a 'Psi' and a 'Delta' column"},
        {"bad_mixed.csv",
         "', line 1 (header): the columns mix ellipsometric angles Psi and Delta and power "
         "fractions; a table holds one kind of measurement"},
        {"bad_orphan_sigma.csv",
         "', line 1 (header): column 'sigma_Rss' has no column 'Rss' to go with"},
        {"bad_unit_on_fraction.csv",
         "', line 1 (header): column 'Rpp_deg' is a dimensionless fraction and takes no unit"},
        {"bad_units_disagree.csv",
         "', line 1 (header): columns 'angle_deg' and 'Psi_rad' state different units of angle"},
        {"bad_no_header.csv",
         "', line 1 (header): the first line must name the columns (wavelength, angle, Psi, "
         "Delta, ...), not hold numbers"},
        {"bad_wavelength.csv", "', line 2: wavelength = -500 is not positive"},
        {"bad_angle_range.csv", "', line 2: angle = 90 is outside [0, 90) degrees"},
        {"bad_psi_range.csv", "', line 3: Psi = 95 is outside [0, 90] degrees"},
        {"bad_psi_in_radians.csv", "', line 2: Psi = 30 is outside [0, 1.570796] radians"},
        {"bad_sigma.csv", "', line 3: sigma_Psi = 0 is not a positive uncertainty"},
        {"bad_header_only.csv", "': no rows after the header"},
        {"bad_empty.csv", "': empty: no header and no rows"},
        {"no_units.csv",
         "', line 1 (header): the wavelength unit is stated nowhere: give wavelength_unit = "
         "\"nm\" or \"um\", or name it in the header (wavelength_nm)"},
    };
    for (const auto &c : cases) {
        const std::string path = fixture("measure/" + c.first);
        // No units are passed, so each fixture stands on its header alone; no_units.csv fails for
        // just that reason.
        const Measurements m = Measurements::read(path);
        EXPECT_EQ(m.status, 7) << c.first;
        EXPECT_EQ(m.message, "file '" + path + c.second) << c.first;
        // A refused file gives no names, columns or lines, so nothing half read can be used by
        // mistake.
        EXPECT_TRUE(m.names.empty() && m.columns.empty() && m.lines.empty()) << c.first;
    }
    const std::string good = fixture("measure/good_ellipsometry.csv");
    EXPECT_EQ(Measurements::read(good, "um").message,
              "file '" + good +
                  "', line 3 (header): column 'wavelength (nm)' says nm but wavelength_unit = "
                  "\"um\"");
    EXPECT_EQ(Measurements::read(good, nullptr, "rad").message,
              "file '" + good +
                  "', line 3 (header): column 'angle (deg)' says deg but angle_unit = \"rad\"");
    const std::string plain = fixture("measure/no_units.csv");
    // With the wavelength unit supplied the complaint moves on to the angle unit, so the two are
    // judged one after the other.
    EXPECT_EQ(Measurements::read(plain, "nm").message,
              "file '" + plain +
                  "', line 1 (header): the angle unit is stated nowhere: give angle_unit = "
                  "\"deg\" or \"rad\", or name it in the header (angle_deg)");
    const Measurements given = Measurements::read(plain, "\xC2\xB5m", "deg");
    // The spelling with the micro sign is brought to the plain "um", so later code has one form to
    // compare with.
    EXPECT_EQ(given.wavelength_unit, "um");
    EXPECT_EQ(given.columns[0], (std::vector<double>{500, 600}));

    TempDir tmp;
    // The header is judged before the rows.
    const std::string both =
        tmp.write("both.csv", "wavelength_nm,angle_deg,Psi,Chi\n500,65,abc,1\n");
    EXPECT_EQ(Measurements::read(both).message.find("line 2"), std::string::npos);
    // A bad field is named by its column's canonical name.
    const std::string named =
        tmp.write("named.csv", "wavelength_nm,angle_deg,Psi,Delta\nx,65,3,1\n");
    EXPECT_EQ(Measurements::read(named).message,
              "file '" + named + "', line 2: 'x' is not a number (column wavelength)");
    const std::string huge = tmp.dir() + "/map.csv";
    // 600 * 1048576 = 629145600 bytes, again without data on disk. Measurements have their own
    // limit of 512 MiB, far above the 16 MiB of a material file.
    ASSERT_EQ(std::system(("truncate -s 600M '" + huge + "'").c_str()), 0);
    EXPECT_EQ(Measurements::read(huge).message,
              "file '" + huge +
                  "': is 629145600 bytes (600 MiB), more than the limit of 536870912 bytes "
                  "(512 MiB) for a measurement file");
    const std::string nul = tmp.write("nul.csv", std::string("wavelength_nm,angle_deg,Psi,Delta\n"
                                                             "500,65,30\0,9\n",
                                                             48));
    EXPECT_EQ(Measurements::read(nul).message,
              "file '" + nul + "', line 2: holds a NUL byte (column 10): this is not a text file");
    // c0 to c64 are 65 names, one more than a row may have, so the limit is tested at its very
    // edge.
    std::string wide = "c0";
    for (int i = 1; i <= 64; ++i) wide += ",c" + std::to_string(i);
    const std::string too_wide = tmp.write("wide.csv", wide + "\n");
    EXPECT_EQ(Measurements::read(too_wide).message,
              "file '" + too_wide + "', line 1: more than 64 fields, the limit of one row");
}

// A host's table (a data frame given to a fit) is judged by the same rules;
// the caller's units fill in those the names leave open.
TEST(Measurements, HostTablesAreJudgedAlike) {
    // One inner vector per column, in the order of names: three rows of wavelength, angle, Psi and
    // Delta.
    const std::vector<std::vector<double>> good = {
        {500, 600, 700}, {60, 60, 60}, {10, 10, 10}, {180, 180, 180}};
    const std::vector<std::string> names = {"wavelength", "angle", "Psi", "Delta"};
    const Measurements m = Measurements::judge(names, good, "nm", "deg");
    ASSERT_EQ(m.status, 0) << m.message;
    // The values come back as given, exactly, and nothing is rescaled on the way.
    EXPECT_EQ(m.columns, good);
    // A table in memory has no file lines, so messages about it speak of rows instead.
    EXPECT_TRUE(m.lines.empty());
    // Units named in the columns win over the caller's.
    const Measurements stated =
        Measurements::judge({"wavelength_um", "angle", "Psi", "Delta"}, good, "nm", "deg");
    // Unlike a file read with a contradicting unit argument, a host's table is not refused here:
    // the header says um, the caller nm, and um stands.
    EXPECT_EQ(stated.wavelength_unit, "um");

    // Stands for a missing value of the host, which is why the message calls it NA.
    const double nan = std::nan("");
    struct Row {
        std::vector<std::string> names;
        std::vector<std::vector<double>> columns;
        const char *unit;
        std::string message;
    };
    // The messages begin with 'data' where a file's would name the path, and count rows from one:
    // the second value of a column is row 2. A fault of the header has no row. The last case
    // passes no wavelength unit, and the hint names the argument 'unit', not wavelength_unit.
    const std::vector<Row> rows = {
        {names,
         {{500, 600, 700}, {60, 60, 60}, {10, nan, 10}, {180, 180, 180}},
         "nm",
         "'data', row 2: column Psi holds NA, not a finite number"},
        {names,
         {{500, 600, 700}, {60, 95, 60}, {10, 10, 10}, {180, 180, 180}},
         "nm",
         "'data', row 2: angle = 95 is outside [0, 90) degrees"},
        {{"wavelength", "angle", "Psi"},
         {{500}, {60}, {10}},
         "nm",
         "'data': ellipsometric data need both a 'Psi' and a 'Delta' column"},
        {names, good, nullptr,
         "'data': the wavelength unit is stated nowhere: give unit = \"nm\" or \"um\", or name "
         "it in the header (wavelength_nm)"},
    };
    for (const Row &r : rows) {
        // The angle unit is the same in each case, so only the wavelength unit can be the one left
        // open.
        const Measurements j = Measurements::judge(r.names, r.columns, r.unit, "deg");
        EXPECT_EQ(j.status, 7) << r.message;
        EXPECT_EQ(j.message, r.message);
    }
}

// Arguments outside their values, and accessors on refused or missing
// handles: a status and a message, never a crash; refused handles hand out
// nothing.
TEST(MaterialFiles, HostileArgumentsAndAccessors) {
    // The rows below hold pointers into this string, so it must live as long as they are used.
    const std::string good = fixture("good_nk.yml");
    struct Row {
        const char *path;
        const char *unit;
        int32_t sep;
        const char *message;
    };
    // The same four rows go to both readers, and a single message per row means that the two must
    // word these faults alike. The separator cases name a file that exists, so the separator is
    // the fault that gets reported.
    const Row rows[] = {
        {nullptr, nullptr, 0, "'path' is missing"},
        {good.c_str(), nullptr, -1,
         "'sep' must be a comma, a semicolon, a tab, or left to be detected"},
        {good.c_str(), nullptr, 124,
         "'sep' must be a comma, a semicolon, a tab, or left to be detected"},
        {"", nullptr, 0, "file '' does not exist"},
    };
    for (const Row &r : rows) {
        calvera_material_file *f = nullptr;
        EXPECT_EQ(calvera_material_file_read(r.path, r.unit, r.sep, &f), 7) << r.message;
        // Even when the path itself is null a handle comes back, because the message can be had
        // only through it.
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(calvera_material_file_message(f), r.message);
        // An arbitrary non-null address that is not read through: it is there so that the null
        // expected below must have been written by the call. The null arguments beside it show
        // that outputs nobody wants may be left out.
        const int32_t *model = reinterpret_cast<const int32_t *>(&rows);
        EXPECT_EQ(calvera_material_file_terms(f, &model, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(model, nullptr);
        calvera_material_file_free(f);

        calvera_measurements *m = nullptr;
        EXPECT_EQ(calvera_measurements_read(r.path, r.sep, nullptr, nullptr, &m), 7) << r.message;
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(calvera_measurements_message(m), r.message);
        // A refused handle can be asked for rows and lines without a check of its status first: it
        // answers 0 and null.
        EXPECT_EQ(calvera_measurements_rows(m), 0);
        EXPECT_EQ(calvera_measurements_lines(m), nullptr);
        calvera_measurements_free(m);
    }
    // Without a place for the handle there is no message to fetch, so the status alone tells of
    // the fault.
    EXPECT_EQ(calvera_material_file_read(good.c_str(), nullptr, 0, nullptr), 7);
    EXPECT_EQ(calvera_measurements_read(good.c_str(), 0, nullptr, nullptr, nullptr), 7);
    calvera_measurements *none = nullptr;
    // A null column as well as null names: the table is refused for what it lacks before a value
    // is looked at.
    const double *no_columns[1] = {nullptr};
    EXPECT_EQ(calvera_measurements_judge(1, nullptr, 3, no_columns, "nm", "deg", &none), 7);
    EXPECT_STREQ(calvera_measurements_message(none),
                 "'data' must have at most 64 named columns of numbers");
    calvera_measurements_free(none);
    // The same variable is used again after its handle was freed; the call stores a new handle in
    // it, which has to be freed in turn.
    EXPECT_EQ(calvera_measurements_judge(0, nullptr, 0, nullptr, "nm", "deg", &none), 7);
    EXPECT_STREQ(calvera_measurements_message(none), "'data' has no rows");
    calvera_measurements_free(none);
    // A missing handle reads as refused and empty.
    EXPECT_STREQ(calvera_material_file_message(nullptr), "");
    // With a null handle the accessors give neutral answers: an empty string, a count of 0, a null
    // pointer or the kind NONE. A host can therefore ask without guarding each call.
    EXPECT_EQ(calvera_material_file_kind(nullptr), CALVERA_MATERIAL_FILE_NONE);
    EXPECT_EQ(calvera_material_file_terms(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(calvera_material_file_text(nullptr, CALVERA_MATERIAL_TEXT_SOURCE), "");
    EXPECT_EQ(calvera_material_file_condition(nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(calvera_measurements_columns(nullptr), 0);
    EXPECT_EQ(calvera_measurements_column(nullptr, 0), nullptr);
    EXPECT_STREQ(calvera_measurements_quantity(nullptr), "");
    // Freeing nothing is allowed, as with free() itself, so clean-up code needs no test.
    calvera_material_file_free(nullptr);
    calvera_measurements_free(nullptr);
    // Indices out of range on a read handle.
    calvera_material_file *f = nullptr;
    ASSERT_EQ(calvera_material_file_read(good.c_str(), nullptr, 0, &f), 0);
    // A selector that stands for no text gives an empty string and not a null pointer, so the
    // result can be used as text at once.
    EXPECT_STREQ(calvera_material_file_text(f, 99), "");
    // Marks the output so that a write can be seen: for the index -1 the call must leave key as it
    // was.
    const char *key = "untouched";
    EXPECT_EQ(calvera_material_file_condition(f, -1, &key, nullptr), 0);
    EXPECT_STREQ(key, "untouched");
    calvera_material_file_free(f);
}

// Readers called from many threads at once give identical results.
TEST(MaterialFiles, ConcurrentReadersAgree) {
    // A page shipped with the tree, so this test runs without the shared library.
    const std::string page = kRoot + "/inst/extdata/materials/Au.yml";
    const Material one = Material::read(page);
    // Read on one thread first; this result is what the others are held against.
    ASSERT_EQ(one.status, 0) << one.message;
    std::vector<std::thread> threads;
    // Sized before a thread starts. Each thread then writes to its own element, and the vector
    // does not grow and move its storage under them.
    std::vector<Material> got(8);
    for (size_t t = 0; t < got.size(); ++t) {
        // t is captured by value because the loop goes on changing it; page and got are captured
        // by reference and outlive the threads, which are joined below.
        threads.emplace_back([&, t] { got[t] = Material::read(page); });
    }
    // All threads must have finished before their results are read, and destroying a thread that
    // was not joined would end the program.
    for (auto &th : threads) th.join();
    for (const Material &m : got) {
        // Compared exactly: each thread reads the same bytes, so any difference would point to
        // state shared between the calls.
        EXPECT_EQ(m.params, one.params);
        EXPECT_EQ(m.term_range, one.term_range);
        EXPECT_EQ(m.source, one.source);
    }
}

}  // namespace
