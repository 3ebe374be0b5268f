// The entry points of the file readers: each call reads into a handle of
// its own (nothing static, nothing printed); accessors hand out pointers
// into the handle. Every C++ exception stops here: allocation failures
// become CALVERA_NO_MEMORY (with no handle when not even the handle could
// be had), anything else a refusal with its message.
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "calvera/materials.h"
#include "common/status.h"
#include "files/material_file.h"
#include "files/measurement_file.h"

// Hands file and table data to a C host through two kinds of handle, filled by read_material and
// measurements_call. The message in a handle marks its state: terms and columns are given out only
// while it is empty. A refused call still returns a handle, stripped of partial results, so that
// the host can read the reason and must then free it. Pointers from the accessors point into the
// handle and end with it.
struct calvera_material_file {
    calvera::files::MaterialRead read;
};

struct calvera_measurements {
    calvera::files::MeasurementRead read;
};

namespace {

// Any other integer is refused before a reader sees it.
bool separator_valid(int32_t s) {
    return s == CALVERA_SEPARATOR_DETECT || s == CALVERA_SEPARATOR_COMMA ||
           s == CALVERA_SEPARATOR_SEMICOLON || s == CALVERA_SEPARATOR_TAB;
}

const char *const kBadSeparator =
    "'sep' must be a comma, a semicolon, a tab, or left to be detected";

}  // namespace

extern "C" {

namespace {

// Shared by both material entry points. Apart from a null file argument or a failed allocation of
// the handle, each path leaves a handle in *file, whatever the status. A handle already stored
// there is overwritten, not freed, so the host has to free it beforehand.
int32_t read_material(const char *path, const char *unit, int32_t separator, int32_t options,
                      calvera_material_file **file) {
    // Without a place for the handle there is nowhere to put a message either, so the status is
    // all the host gets.
    if (file == nullptr) return calvera::kBadArgument;
    *file = new (std::nothrow) calvera_material_file();
    // *file is null at this point, which the accessors below accept.
    if (*file == nullptr) return calvera::kNoMemory;
    // A reference into the handle: assigning to r replaces the contents while the handle keeps its
    // address.
    calvera::files::MaterialRead &r = (*file)->read;
    try {
        // The argument checks return directly, without the reset at the end, because the fresh
        // handle holds nothing but the message so far.
        if (path == nullptr) {
            r.message = "'path' is missing";
            return calvera::kBadArgument;
        }
        if (!separator_valid(separator)) {
            r.message = kBadSeparator;
            return calvera::kBadArgument;
        }
        // Clears the two known bits and refuses whatever remains: either option or both together
        // pass, but one further bit fails the call.
        if ((options &
             ~(CALVERA_MATERIAL_READ_EXTRAPOLATE | CALVERA_MATERIAL_READ_K_OUTSIDE_ZERO)) != 0) {
            r.message = "'options' holds bits that are not CALVERA_MATERIAL_READ_ options";
            return calvera::kBadArgument;
        }
        // Set before the read because the reader gets the options only through r.
        r.options = options;
        if (calvera::files::read_material_file(path, unit, separator, &r)) {
            return calvera::kOk;
        }
    } catch (const std::bad_alloc &) {
        // Drops whatever the reader had gathered, so the handle is left with the message alone.
        r = calvera::files::MaterialRead();
        r.message = "not enough memory to read the file";
        return calvera::kNoMemory;
    } catch (const std::exception &e) {
        // Goes on to the common refusal below, so an exception ends like a reader that returned
        // false.
        r.message = std::string("the file could not be read: ") + e.what();
    }
    // The message is copied out first because the assignment that clears the partial result would
    // wipe it too.
    const std::string message = r.message;
    r = calvera::files::MaterialRead();
    r.message = message;
    return calvera::kBadArgument;
}

}  // namespace

// The same read with no option bits set.
CALVERA_API calvera_status calvera_material_file_read(const char *path, const char *unit,
                                                      int32_t separator,
                                                      calvera_material_file **file) {
    return static_cast<calvera_status>(read_material(path, unit, separator, 0, file));
}

CALVERA_API calvera_status calvera_material_file_read_options(const char *path, const char *unit,
                                                              int32_t separator, int32_t options,
                                                              calvera_material_file **file) {
    return static_cast<calvera_status>(read_material(path, unit, separator, options, file));
}

// Reports what the reader recorded in applied, not the bits the host asked for, which are kept in
// options. A null or refused handle gives 0.
CALVERA_API int32_t calvera_material_file_options_applied(const calvera_material_file *file) {
    return file == nullptr || !file->read.message.empty() ? 0 : file->read.applied;
}

// Null is allowed, since delete does nothing with it.
CALVERA_API void calvera_material_file_free(calvera_material_file *file) { delete file; }

// Fills the host's struct with pointers borrowed from the handle, so the handle must outlive the
// material. For a null or refused handle n_terms is 0 and the five pointers are null.
CALVERA_API int32_t calvera_material_file_material(const calvera_material_file *file,
                                                   calvera_material *material) {
    if (material == nullptr) return 0;
    material->n_terms = calvera_material_file_terms(file, &material->model, &material->role,
                                                    &material->param_offset, &material->params,
                                                    &material->range_um);
    return material->n_terms;
}

// A null handle also gives empty text, so after a failed allocation the status, not the message,
// tells the host what happened.
CALVERA_API const char *calvera_material_file_message(const calvera_material_file *file) {
    return file == nullptr ? "" : file->read.message.c_str();
}

// The two tests joined by || are the condition of the whole choice: null or refused gives
// CALVERA_MATERIAL_FILE_NONE.
CALVERA_API int32_t calvera_material_file_kind(const calvera_material_file *file) {
    return file == nullptr || !file->read.message.empty() ? CALVERA_MATERIAL_FILE_NONE
                                                          : file->read.kind;
}

// Each output may be left out by passing null. Those given are written in every case, with null
// when there is nothing to hand out, so no old pointer survives in the host's variables.
CALVERA_API int32_t calvera_material_file_terms(const calvera_material_file *file,
                                                const int32_t **model, const int32_t **role,
                                                const int32_t **param_offset, const double **params,
                                                const double **range_um) {
    const bool read = file != nullptr && file->read.message.empty();
    if (model != nullptr) *model = read ? file->read.model.data() : nullptr;
    if (role != nullptr) *role = read ? file->read.role.data() : nullptr;
    if (param_offset != nullptr) *param_offset = read ? file->read.offset.data() : nullptr;
    if (params != nullptr) *params = read ? file->read.params.data() : nullptr;
    if (range_um != nullptr) *range_um = read ? file->read.range_um.data() : nullptr;
    // The count is the number of models; the lengths of the other arrays are not reported here.
    return read ? static_cast<int32_t>(file->read.model.size()) : 0;
}

// Copies two numbers into the host's array, which must have room for both, so they remain valid
// after the handle is freed.
CALVERA_API void calvera_material_file_range(const calvera_material_file *file, double *range_um) {
    if (range_um == nullptr) return;
    const bool read = file != nullptr && file->read.message.empty();
    range_um[0] = read ? file->read.range[0] : 0.0;
    range_um[1] = read ? file->read.range[1] : 0.0;
}

// Returns text in every case and not a null pointer: a null handle or an unknown value of which
// gives an empty string. The message is not consulted.
CALVERA_API const char *calvera_material_file_text(const calvera_material_file *file,
                                                   int32_t which) {
    if (file == nullptr) return "";
    switch (which) {
        case CALVERA_MATERIAL_TEXT_MODEL:
            return file->read.model_label.c_str();
        case CALVERA_MATERIAL_TEXT_SOURCE:
            return file->read.source.c_str();
        case CALVERA_MATERIAL_TEXT_REFERENCES:
            return file->read.references.c_str();
        case CALVERA_MATERIAL_TEXT_COMMENTS:
            return file->read.comments.c_str();
        default:
            return "";
    }
}

// Returns the total count whatever i is, so a call with i = -1 serves to ask for it. With 3
// conditions, i from 0 to 2 gives an entry; any other i leaves *key and *value as they were, so
// the host should compare i with the count before using them.
CALVERA_API int32_t calvera_material_file_condition(const calvera_material_file *file, int32_t i,
                                                    const char **key, const char **value) {
    if (file == nullptr) return 0;
    const auto &c = file->read.conditions;
    if (i >= 0 && static_cast<size_t>(i) < c.size()) {
        if (key != nullptr) *key = c[static_cast<size_t>(i)].first.c_str();
        if (value != nullptr) *value = c[static_cast<size_t>(i)].second.c_str();
    }
    return static_cast<int32_t>(c.size());
}

// Works like the conditions: the result is the count, and with 2 notes a call with i = 2 returns 2
// and leaves *note unchanged.
CALVERA_API int32_t calvera_material_file_note(const calvera_material_file *file, int32_t i,
                                               const char **note) {
    if (file == nullptr) return 0;
    const auto &n = file->read.notes;
    if (i >= 0 && static_cast<size_t>(i) < n.size() && note != nullptr) {
        *note = n[static_cast<size_t>(i)].c_str();
    }
    return static_cast<int32_t>(n.size());
}

namespace {

// Carries the handle and error handling shared by reading a file and judging a table. The work
// fills the read it is given and returns true to accept it, or returns false after setting a
// message. As with materials, an earlier handle in *out is overwritten without being freed.
calvera_status measurements_call(
    calvera_measurements **out,
    const std::function<bool(calvera::files::MeasurementRead *)> &work) {
    if (out == nullptr) return static_cast<calvera_status>(calvera::kBadArgument);
    *out = new (std::nothrow) calvera_measurements();
    if (*out == nullptr) return static_cast<calvera_status>(calvera::kNoMemory);
    calvera::files::MeasurementRead &r = (*out)->read;
    try {
        // Success leaves the read as the work made it; false continues to the refusal at the end.
        if (work(&r)) return static_cast<calvera_status>(calvera::kOk);
    } catch (const std::bad_alloc &) {
        // Clears the partial result first, then returns its own status, so that lack of memory is
        // not reported as a bad argument.
        r = calvera::files::MeasurementRead();
        r.message = "not enough memory for the measurements";
        return static_cast<calvera_status>(calvera::kNoMemory);
    } catch (const std::exception &e) {
        r.message = std::string("the measurements could not be read: ") + e.what();
    }
    // Saved across the reset, which would otherwise erase the reason for the refusal.
    const std::string message = r.message;
    r = calvera::files::MeasurementRead();
    r.message = message;
    return static_cast<calvera_status>(calvera::kBadArgument);
}

// The one test for usable data; an empty message counts as acceptance only together with a handle
// that exists.
bool accepted(const calvera_measurements *m) { return m != nullptr && m->read.message.empty(); }

// Entry j of one of an accepted handle's lists, or null.
extern "C++" template <class T>
const T *entry(const calvera_measurements *m, std::vector<T> calvera::files::MeasurementRead::*list,
               int32_t j) {
    // A refused handle, a negative j and a j past the end all come out as null, so the callers
    // need no range checks of their own.
    if (!accepted(m) || j < 0) return nullptr;
    // The list is chosen by a pointer to member, which lets the same bounds check serve both names
    // and columns.
    const std::vector<T> &v = m->read.*list;
    return static_cast<size_t>(j) < v.size() ? &v[static_cast<size_t>(j)] : nullptr;
}

}  // namespace

CALVERA_API calvera_status calvera_measurements_read(const char *path, int32_t separator,
                                                     const char *wavelength_unit,
                                                     const char *angle_unit,
                                                     calvera_measurements **measurements) {
    // Capturing by reference is sound because measurements_call runs the work before it returns
    // and does not keep it.
    return measurements_call(measurements, [&](calvera::files::MeasurementRead *r) {
        if (path == nullptr) {
            r->message = "'path' is missing";
            return false;
        }
        if (!separator_valid(separator)) {
            r->message = kBadSeparator;
            return false;
        }
        // Null units are handed on as empty text, so the reader meets no null pointer for them.
        return calvera::files::read_measurement_file(
            path, separator, wavelength_unit == nullptr ? "" : wavelength_unit,
            angle_unit == nullptr ? "" : angle_unit, r);
    });
}

// Judges a table the host holds in memory. Each of the n_columns pointers must lead to at least
// n_rows numbers, because only the pointers are checked here, not the lengths.
CALVERA_API calvera_status calvera_measurements_judge(int32_t n_columns, const char *const *names,
                                                      int32_t n_rows, const double *const *columns,
                                                      const char *wavelength_unit,
                                                      const char *angle_unit,
                                                      calvera_measurements **measurements) {
    return measurements_call(measurements, [&](calvera::files::MeasurementRead *r) {
        // Tested first, so an empty table is reported as such even when its columns are wrong too.
        // It also keeps a negative count from reaching the cast to size_t below.
        if (n_rows < 1) {
            r->message = "'data' has no rows";
            return false;
        }
        // The two arrays may be null only when n_columns is 0; that case passes here and is left
        // to judge_measurement_table.
        if (n_columns < 0 || n_columns > CALVERA_MEASUREMENT_FILE_MAX_COLUMNS ||
            (n_columns > 0 && (names == nullptr || columns == nullptr))) {
            r->message = "'data' must have at most " +
                         std::to_string(CALVERA_MEASUREMENT_FILE_MAX_COLUMNS) +
                         " named columns of numbers";
            return false;
        }
        // The names are copied into strings, but the columns remain the host's memory and must
        // stay valid until the judging is done.
        std::vector<std::string> n;
        std::vector<const double *> c;
        for (int32_t j = 0; j < n_columns; ++j) {
            // Checked before use, since a string cannot be built from a null name. The message
            // counts from 1, so j = 0 is reported as column 1.
            if (names[j] == nullptr || columns[j] == nullptr) {
                r->message = "'data': column " + std::to_string(j + 1) + " is missing";
                return false;
            }
            n.emplace_back(names[j]);
            c.push_back(columns[j]);
        }
        return calvera::files::judge_measurement_table(
            n, c, static_cast<size_t>(n_rows), wavelength_unit == nullptr ? "" : wavelength_unit,
            angle_unit == nullptr ? "" : angle_unit, r);
    });
}

// Ends every pointer the accessors gave out for this handle; null is allowed.
CALVERA_API void calvera_measurements_free(calvera_measurements *measurements) {
    delete measurements;
}

CALVERA_API const char *calvera_measurements_message(const calvera_measurements *measurements) {
    return measurements == nullptr ? "" : measurements->read.message.c_str();
}

// A null or refused handle has 0 columns, so a host that loops up to this count asks for none.
CALVERA_API int32_t calvera_measurements_columns(const calvera_measurements *measurements) {
    return accepted(measurements) ? static_cast<int32_t>(measurements->read.names.size()) : 0;
}

// Null, not empty text, marks a missing column, so a column whose name is empty can still be told
// apart.
CALVERA_API const char *calvera_measurements_column_name(const calvera_measurements *measurements,
                                                         int32_t j) {
    const std::string *name = entry(measurements, &calvera::files::MeasurementRead::names, j);
    return name == nullptr ? nullptr : name->c_str();
}

// The array holds one number per row and carries no length of its own; the host takes that from
// calvera_measurements_rows.
CALVERA_API const double *calvera_measurements_column(const calvera_measurements *measurements,
                                                      int32_t j) {
    const std::vector<double> *column =
        entry(measurements, &calvera::files::MeasurementRead::columns, j);
    return column == nullptr ? nullptr : column->data();
}

// The first column's length stands for the whole table, which relies on the columns being equally
// long. The test for no columns has to come before columns[0] is read.
CALVERA_API int32_t calvera_measurements_rows(const calvera_measurements *measurements) {
    if (!accepted(measurements) || measurements->read.columns.empty()) return 0;
    return static_cast<int32_t>(measurements->read.columns[0].size());
}

// An accepted handle may give null as well, when it has no line numbers, so the host must test the
// pointer even after a successful read.
CALVERA_API const int32_t *calvera_measurements_lines(const calvera_measurements *measurements) {
    if (!accepted(measurements) || measurements->read.lines.empty()) return nullptr;
    return measurements->read.lines.data();
}

// Does not look at the message: a refused handle gives the value of a freshly made read, because
// the refusal has reset everything else.
CALVERA_API const char *calvera_measurements_quantity(const calvera_measurements *measurements) {
    return measurements == nullptr ? "" : measurements->read.quantity.c_str();
}

// Like the quantity, this is text even for a null handle, and it belongs to the handle.
CALVERA_API const char *calvera_measurements_wavelength_unit(
    const calvera_measurements *measurements) {
    return measurements == nullptr ? "" : measurements->read.wavelength_unit.c_str();
}

CALVERA_API const char *calvera_measurements_angle_unit(const calvera_measurements *measurements) {
    return measurements == nullptr ? "" : measurements->read.angle_unit.c_str();
}

}  // extern "C"
