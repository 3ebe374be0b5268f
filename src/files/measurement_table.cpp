// Column names of measurement tables and the checks of their values.
#include "files/measurement_table.h"

#include <cmath>
#include <cstring>

#include "files/text_file.h"

namespace calvera {
namespace files {

namespace {

// Column names are turned into a canonical description of a measurement table, and its values are
// then checked against that description. parse_column splits each name into a canonical column, a
// sigma flag and a unit word; judge_header checks the names as a set, settles the units and
// records where each canonical column lies in the caller's table. judge_values needs that result:
// it finds the columns through the recorded order and takes the limits of the angles from the
// settled unit. Both stop at the first fault and describe it through table_message.
const char *const kEllipsometry[] = {"Psi", "Delta"};
const char *const kPower[] = {"Rpp", "Rsp", "Rps", "Rss", "Tpp", "Tsp", "Tps", "Tss"};
const char *const kMueller[] = {"m11", "m12", "m13", "m14", "m21", "m22", "m23", "m24",
                                "m31", "m32", "m33", "m34", "m41", "m42", "m43", "m44"};

// One family of measured columns. The count must equal the length of the array behind columns,
// because the loops over the names rely on it alone.
struct Kind {
    const char *name;
    const char *label;
    const char *const *columns;
    size_t count;
};
// Positions matter here: parse_column stores them as the kind and loops over exactly three, and
// judge_header takes index 0 to be ellipsometry when it asks for both Psi and Delta.
const Kind kKinds[] = {
    {"ellipsometry", "ellipsometric angles Psi and Delta", kEllipsometry, 2},
    {"power", "power fractions", kPower, 8},
    {"mueller", "normalised Mueller-matrix elements", kMueller, 16},
};

// Unit words a column name may end with, and what they mean.
struct Word {
    const char *word;
    const char *unit;
    bool length;
};
// The words are in lower case because parse_column compares them with a lowered name. Several
// spellings share one unit, so columns that say "micron" and "um" agree.
const Word kWords[] = {
    {"nm", "nm", true},        {"um", "um", true},       {"\xC2\xB5m", "um", true},
    {"\xCE\xBCm", "um", true}, {"micron", "um", true},   {"microns", "um", true},
    {"deg", "deg", false},     {"degree", "deg", false}, {"degrees", "deg", false},
    {"rad", "rad", false},     {"radian", "rad", false}, {"radians", "rad", false},
};

// An empty canonical name is the sign of an unknown column, which judge_header refuses. A sigma
// column carries the kind of the quantity it belongs to.
struct Column {
    std::string given;   // as the caller named it
    std::string column;  // canonical name, "" when unknown
    int kind = -1;       // index into kKinds, -1 for wavelength and angle
    bool sigma = false;
    std::string word;  // the unit word the name ends with, "" when none
};

bool ends_with(const std::string &s, const std::string &t) {
    // The length is compared first, since the subtraction would wrap around for a name shorter
    // than the word.
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

std::string rtrim_of(std::string s, const char *set) {
    while (!s.empty() && std::strchr(set, s.back()) != nullptr) s.pop_back();
    return s;
}

// A name: lower case, then an optional unit word at its end, set off by
// blanks or underscores and optionally in brackets ("wavelength_nm",
// "angle [deg]", "Psi (rad)"), then "sigma_" and the aliases.
Column parse_column(const std::string &given) {
    // For example "Angle [deg]" is lowered, loses its closing bracket and matches "deg"; what
    // remains, "angle [", loses the bracket and the blank, giving column "angle" with the word
    // "deg". The name as given is kept for messages.
    Column c;
    c.given = given;
    std::string text = ascii_lower(trim(given));
    std::string t = text;
    if (!t.empty() && (t.back() == ')' || t.back() == ']')) t.pop_back();
    t = rtrim_of(t, " \t");
    for (const Word &w : kWords) {
        if (!ends_with(t, w.word)) continue;
        // Blanks go before the bracket is looked for, so that "wavelength ( nm )" is understood as
        // well.
        std::string base = rtrim_of(t.substr(0, t.size() - std::strlen(w.word)), " \t");
        if (!base.empty() && (base.back() == '(' || base.back() == '[')) base.pop_back();
        base = rtrim_of(base, " \t_");
        // A name that is nothing but a unit, or that still ends in an opening bracket, is left
        // whole, and so ends up as an unknown column.
        if (base.empty() || std::strchr(" \t_([", base.back()) != nullptr) continue;
        c.word = w.word;
        text = base;
        break;
    }
    // The prefix is looked for after the unit word is gone: "sigma_Psi_deg" becomes "sigma_psi",
    // then base "psi", and is matched below as "sigma_Psi".
    c.sigma = text.rfind("sigma_", 0) == 0;
    std::string base = c.sigma ? text.substr(6) : text;
    if (base == "lambda") base = "wavelength";
    if (base == "aoi") base = "angle";
    if (base == "wavelength" || base == "angle") {
        // An uncertainty of the wavelength or the angle is not supported: its canonical name stays
        // empty and the column is refused as unknown.
        if (!c.sigma) c.column = base;
        return c;
    }
    // The comparison ignores case but the table's spelling is stored, so "PSI" becomes "Psi". No
    // name occurs in two kinds, hence at most one match.
    for (int k = 0; k < 3; ++k) {
        for (size_t j = 0; j < kKinds[k].count; ++j) {
            if (ascii_lower(kKinds[k].columns[j]) != base) continue;
            c.kind = k;
            c.column = std::string(c.sigma ? "sigma_" : "") + kKinds[k].columns[j];
        }
    }
    return c;
}

// Infinities are also matched by their spelling, with or without a sign, so that a first line of
// data holding one still counts as numbers.
bool holds_number(const std::string &field) {
    double v;
    if (parse_number(field, &v)) return true;
    std::string t = ascii_lower(trim(field));
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.erase(0, 1);
    return t == "inf" || t == "infinity";
}

// Expects canonical names, as the comparison is case-sensitive. The uncertainties of Psi and Delta
// are in the unit of the angles too.
bool is_angle_column(const std::string &c) {
    return c == "angle" || c == "Psi" || c == "Delta" || c == "sigma_Psi" || c == "sigma_Delta";
}

}  // namespace

std::string table_message(const TableContext &c, const std::string &where,
                          const std::string &what) {
    return c.prefix + (where.empty() ? "" : ", " + where) + ": " + what;
}

// Expects a fresh table, since order and names are appended to. On success order holds every
// position of the caller's columns exactly once; on a refusal the units may already have been
// written.
bool judge_header(const std::vector<std::string> &names, const std::string &wavelength_unit,
                  const std::string &angle_unit, const TableContext &c, MeasurementTable *out,
                  std::string *fault) {
    const auto fail = [&](const std::string &what) {
        *fault = table_message(c, c.header_where, what);
        return false;
    };
    std::vector<Column> cols;
    bool all_numbers = !names.empty();
    for (const std::string &n : names) {
        cols.push_back(parse_column(n));
        all_numbers = all_numbers && holds_number(n);
    }
    // Comes before the check for unknown names, which would otherwise report a file without a
    // header as having a column called '400'.
    if (all_numbers) {
        return fail(
            "the first line must name the columns (wavelength, angle, Psi, Delta, ...), not hold "
            "numbers");
    }
    for (const Column &col : cols) {
        if (col.column.empty()) {
            return fail("column '" + col.given +
                        "' is not one of wavelength, angle, Psi, Delta, Rpp ... Tss, m11 ... m44, "
                        "or one of those with 'sigma_' before it");
        }
    }
    // Canonical names are compared, so aliases collide as well: "lambda" beside "wavelength_nm" is
    // a duplicate.
    for (size_t j = 0; j < cols.size(); ++j) {
        for (size_t i = 0; i < j; ++i) {
            if (cols[i].column == cols[j].column) {
                return fail("column '" + cols[j].column + "' appears twice");
            }
        }
    }
    for (const char *needed : {"wavelength", "angle"}) {
        bool found = false;
        for (const Column &col : cols) found = found || col.column == needed;
        if (!found) return fail(std::string("no '") + needed + "' column");
    }
    // Collects the distinct kinds, sigma columns included. Wavelength and angle belong to none and
    // are skipped.
    std::vector<int> kinds;
    for (const Column &col : cols) {
        if (col.kind < 0) continue;
        bool seen = false;
        for (int k : kinds) seen = seen || k == col.kind;
        if (!seen) kinds.push_back(col.kind);
    }
    if (kinds.empty()) {
        return fail(
            "no measured column: give Psi and Delta, power fractions Rpp ... Tss, or m11 ... m44");
    }
    if (kinds.size() > 1) {
        std::string mix;
        for (int k : kinds) mix += std::string(mix.empty() ? "" : " and ") + kKinds[k].label;
        return fail("the columns mix " + mix + "; a table holds one kind of measurement");
    }
    const Kind &kind = kKinds[kinds[0]];
    size_t measured = 0;
    for (const Column &col : cols) measured += col.kind >= 0 && !col.sigma;
    // This also catches a table whose only columns of a kind are uncertainties, for which the list
    // of kinds is not empty.
    for (const Column &col : cols) {
        if (!col.sigma) continue;
        const std::string base = col.column.substr(6);
        bool found = false;
        for (const Column &other : cols) found = found || (!other.sigma && other.column == base);
        if (!found) {
            return fail("column 'sigma_" + base + "' has no column '" + base + "' to go with");
        }
    }
    // Duplicates were refused above, so a count of two can only mean one Psi and one Delta.
    if (kinds[0] == 0 && measured != 2) {
        return fail("ellipsometric data need both a 'Psi' and a 'Delta' column");
    }

    // Units: each stated unit must be of its column's kind and agree with
    // the other columns of that kind and with the caller's.
    const auto resolve = [&](bool length, const std::string &argument,
                             const std::string &argument_name, std::string *unit) {
        // The first column that states a unit sets the one the others must match, and is kept so
        // that a conflict can name both columns.
        const char *what = length ? "length" : "angle";
        const Column *first = nullptr;
        std::string stated;
        for (const Column &col : cols) {
            const bool ours = length ? col.column == "wavelength" : is_angle_column(col.column);
            if (!ours || col.word.empty()) continue;
            const Word *w = nullptr;
            for (const Word &x : kWords) {
                // The word must also be of the right sort, so "wavelength_deg" finds nothing here
                // and is refused.
                if (col.word == x.word && x.length == length) w = &x;
            }
            if (w == nullptr) {
                return fail("column '" + col.given + "' states the unit '" + col.word +
                            "', which is not a unit of " + what);
            }
            if (first == nullptr) {
                first = &col;
                stated = w->unit;
            } else if (stated != w->unit) {
                return fail("columns '" + first->given + "' and '" + col.given +
                            "' state different units of " + what);
            }
        }
        // For a file the argument is always examined and must agree with the header. For a host's
        // table it is passed over, without being checked, once a name states the unit.
        if (!argument.empty() && !(c.units_fill_in && first != nullptr)) {
            std::string given = argument;
            // A length goes through the unit words, so "micron" is accepted and becomes "um"; an
            // angle must be exactly "deg" or "rad".
            if (length) {
                given.clear();
                for (const Word &x : kWords) {
                    if (x.length && argument == x.word) given = x.unit;
                }
                if (given.empty()) {
                    return fail("'" + argument_name + "' must be \"nm\" or \"um\", not \"" +
                                argument + "\"");
                }
            } else if (given != "deg" && given != "rad") {
                return fail("'" + argument_name + "' must be \"deg\" or \"rad\", not \"" +
                            argument + "\"");
            }
            // Both sides are reduced to the short unit by now: a header saying "microns" agrees
            // with "um", while "wavelength_um" with "nm" is refused.
            if (first != nullptr && stated != given) {
                return fail("column '" + first->given + "' says " + first->word + " but " +
                            argument_name + " = \"" + argument + "\"");
            }
            *unit = given;
            return true;
        }
        *unit = stated;
        return true;
    };
    if (!resolve(true, wavelength_unit, c.wavelength_argument, &out->wavelength_unit)) {
        return false;
    }
    if (!resolve(false, angle_unit, c.angle_argument, &out->angle_unit)) return false;
    for (const Column &col : cols) {
        if (col.column != "wavelength" && !is_angle_column(col.column) && !col.word.empty()) {
            return fail("column '" + col.given + "' is a dimensionless fraction and takes no unit");
        }
    }
    // resolve succeeds with an empty unit when neither a name nor the argument gives one, and that
    // case is refused here. No unit is assumed by default.
    if (out->wavelength_unit.empty()) {
        return fail("the wavelength unit is stated nowhere: give " + c.wavelength_argument +
                    " = \"nm\" or \"um\", or name it in the header (wavelength_nm)");
    }
    if (out->angle_unit.empty()) {
        return fail("the angle unit is stated nowhere: give " + c.angle_argument +
                    " = \"deg\" or \"rad\", or name it in the header (angle_deg)");
    }

    // The canonical order.
    const auto add = [&](const std::string &name) {
        // A column that is absent adds nothing. The header "Delta, angle_deg, wavelength_nm, Psi"
        // gives the order 2, 1, 3, 0 and the names wavelength, angle, Psi, Delta.
        for (size_t j = 0; j < cols.size(); ++j) {
            if (cols[j].column != name) continue;
            out->order.push_back(j);
            out->names.push_back(name);
        }
    };
    add("wavelength");
    add("angle");
    for (size_t j = 0; j < kind.count; ++j) add(kind.columns[j]);
    for (size_t j = 0; j < kind.count; ++j) add(std::string("sigma_") + kind.columns[j]);
    out->quantity = kind.name;
    return true;
}

// The table must come from a successful judge_header on the same columns, with at least the given
// number of values in each. The callback that names a row is called only for a fault.
bool judge_values(const MeasurementTable &table, const std::vector<const double *> &columns,
                  size_t rows, const std::function<std::string(size_t)> &where,
                  const TableContext &c, std::string *fault) {
    // Every column the caller gave, in its order, must be finite.
    for (size_t j = 0; j < columns.size(); ++j) {
        for (size_t i = 0; i < rows; ++i) {
            const double x = columns[j][i];
            if (std::isfinite(x)) continue;
            std::string name;
            // The loop runs over the caller's positions, so the canonical name for the message is
            // looked up backwards through the order.
            for (size_t k = 0; k < table.order.size(); ++k) {
                if (table.order[k] == j) name = table.names[k];
            }
            *fault = table_message(c, where(i),
                                   "column " + name + " holds " +
                                       (std::isnan(x) ? std::string("NA") : format_number(x)) +
                                       ", not a finite number");
            return false;
        }
    }
    const bool degrees = table.angle_unit == "deg";
    // A right angle in the unit of the table, about 1.5708 in radians. The values are tested as
    // given, without conversion.
    const double right = degrees ? 90.0 : 90.0 * (3.141592653589793 / 180.0);
    const std::string unit = degrees ? "degrees" : "radians";
    // The predicate returns true for a value to refuse, and the text completes a message built as
    // column, equals sign, value, text.
    struct Rule {
        std::string column;
        std::function<bool(double)> bad;
        std::string what;
    };
    // An angle of exactly 90 degrees is refused while a Psi of 90 is accepted. Delta, power
    // fractions and Mueller elements have no range here and need only be finite.
    std::vector<Rule> rules = {
        {"wavelength", [](double x) { return !(x > 0); }, "is not positive"},
        {"angle", [right](double x) { return !(x >= 0 && x < right); },
         "is outside [0, " + format_number(right) + ") " + unit},
        {"Psi", [right](double x) { return !(x >= 0 && x <= right); },
         "is outside [0, " + format_number(right) + "] " + unit},
    };
    for (const std::string &name : table.names) {
        if (name.rfind("sigma_", 0) == 0) {
            // Zero is refused along with negative values.
            rules.push_back(
                {name, [](double x) { return !(x > 0); }, "is not a positive uncertainty"});
        }
    }
    // The rules form the outer loop, so a bad wavelength in row 9 is reported before a bad angle
    // in row 2. A rule whose column is absent, such as Psi in a table of power fractions, matches
    // nothing.
    for (const Rule &rule : rules) {
        for (size_t k = 0; k < table.names.size(); ++k) {
            if (table.names[k] != rule.column) continue;
            const double *x = columns[table.order[k]];
            for (size_t i = 0; i < rows; ++i) {
                if (!rule.bad(x[i])) continue;
                *fault = table_message(c, where(i),
                                       rule.column + " = " + format_number(x[i]) + " " + rule.what);
                return false;
            }
        }
    }
    return true;
}

}  // namespace files
}  // namespace calvera
