// The entry points of the file readers: each call reads into a handle of
// its own (nothing static, nothing printed); accessors hand out pointers
// into the handle. Every C++ exception stops here: allocation failures
// become CALVERA_NO_MEMORY (with no handle when not even the handle could
// be had), anything else a refusal with its message.
#include <new>

#include "calvera/material_files.h"
#include "common/status.h"
#include "materials/material_file.h"
#include "materials/measurement_file.h"

// Wraps the material and measurement readers in heap handles that a C caller reads through
// accessors and then frees. A read call creates the handle, checks its arguments and lets the
// reader fill the result inside. From then on a non-empty message marks the read as failed, and
// the accessors for numeric data test it before giving anything out. Pointers they return belong
// to the handle and end with it, so the free call comes last.
struct calvera_material_file {
    calvera::materials::MaterialRead read;
};

struct calvera_measurement_file {
    calvera::materials::MeasurementRead read;
};

namespace {

// Both read calls apply this before the reader runs, so a separator code outside these four never
// reaches it.
bool separator_valid(int32_t s) {
    return s == CALVERA_SEPARATOR_DETECT || s == CALVERA_SEPARATOR_COMMA ||
           s == CALVERA_SEPARATOR_SEMICOLON || s == CALVERA_SEPARATOR_TAB;
}

const char *const kBadSeparator =
    "'sep' must be a comma, a semicolon, a tab, or left to be detected";

}  // namespace

extern "C" {

// Returns a status and, once the handle is allocated, leaves it in *file even on failure, because
// the message lives there. The caller therefore frees the handle after a refusal as well as after
// a success.
CALVERA_API int32_t calvera_material_file_read(const char *path, const char *unit,
                                               int32_t separator, calvera_material_file **file) {
    if (file == nullptr) return calvera::kBadArgument;
    *file = new (std::nothrow) calvera_material_file();
    // The nothrow form leaves *file null here, which the free call and the accessors accept.
    if (*file == nullptr) return calvera::kNoMemory;
    calvera::materials::MaterialRead &r = (*file)->read;
    try {
        if (path == nullptr) {
            r.message = "'path' is missing";
            return calvera::kBadArgument;
        }
        if (!separator_valid(separator)) {
            r.message = kBadSeparator;
            return calvera::kBadArgument;
        }
        if (calvera::materials::read_material_file(path, unit, separator, &r)) {
            return calvera::kOk;
        }
    } catch (const std::bad_alloc &) {
        // This handler has to precede the one for std::exception, the base class of
        // std::bad_alloc. Assigning a fresh result first releases whatever the reader had
        // gathered, before the message needs memory of its own.
        r = calvera::materials::MaterialRead();
        r.message = "not enough memory to read the file";
        return calvera::kNoMemory;
    } catch (const std::exception &e) {
        r.message = std::string("the file could not be read: ") + e.what();
    }
    // Reached when the reader returns false or throws something other than std::bad_alloc. The
    // message is copied out first because the reset would erase it; afterwards the handle holds
    // the message and no half-read terms, texts or notes.
    const std::string message = r.message;
    r = calvera::materials::MaterialRead();
    r.message = message;
    return calvera::kBadArgument;
}

// Deleting a null pointer does nothing, so a handle that was never allocated may be passed.
CALVERA_API void calvera_material_file_free(calvera_material_file *file) { delete file; }

CALVERA_API const char *calvera_material_file_message(const calvera_material_file *file) {
    return file == nullptr ? "" : file->read.message.c_str();
}

// A refused read reports CALVERA_MATERIAL_FILE_NONE whatever kind the result holds.
CALVERA_API int32_t calvera_material_file_kind(const calvera_material_file *file) {
    return file == nullptr || !file->read.message.empty() ? CALVERA_MATERIAL_FILE_NONE
                                                          : file->read.kind;
}

// Returns the number of terms and lends the arrays without copying them. Each output pointer is
// optional; after a failed read those supplied are set to null and the count is 0, so a loop over
// the terms does nothing.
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
    return read ? static_cast<int32_t>(file->read.model.size()) : 0;
}

// Writes two values, lower index first, so range_um needs room for both; without a successful read
// both are 0.
CALVERA_API void calvera_material_file_range(const calvera_material_file *file, double *range_um) {
    if (range_um == nullptr) return;
    const bool read = file != nullptr && file->read.message.empty();
    range_um[0] = read ? file->read.range[0] : 0.0;
    range_um[1] = read ? file->read.range[1] : 0.0;
}

// Gives an empty string, not null, for a null handle or an unknown code, so the result can be
// printed directly.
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

// Returns the total number of conditions whatever i is, so a call with i = -1 just asks for the
// count. With 2 conditions, i = 2 still returns 2 and leaves *key and *value as they were.
CALVERA_API int32_t calvera_material_file_condition(const calvera_material_file *file, int32_t i,
                                                    const char **key, const char **value) {
    if (file == nullptr) return 0;
    const auto &c = file->read.conditions;
    // The sign is tested before the cast, since a negative i would turn into a huge size_t.
    if (i >= 0 && static_cast<size_t>(i) < c.size()) {
        if (key != nullptr) *key = c[static_cast<size_t>(i)].first.c_str();
        if (value != nullptr) *value = c[static_cast<size_t>(i)].second.c_str();
    }
    return static_cast<int32_t>(c.size());
}

// Follows the same counting scheme as the conditions: *note is written only for an index in range.
CALVERA_API int32_t calvera_material_file_note(const calvera_material_file *file, int32_t i,
                                               const char **note) {
    if (file == nullptr) return 0;
    const auto &n = file->read.notes;
    if (i >= 0 && static_cast<size_t>(i) < n.size() && note != nullptr) {
        *note = n[static_cast<size_t>(i)].c_str();
    }
    return static_cast<int32_t>(n.size());
}

// Differs from the material reader on a plain refusal: the result is not reset, so whatever column
// names and header line the reader stored stay readable beside the message.
CALVERA_API int32_t calvera_measurement_file_read(const char *path, int32_t separator,
                                                  calvera_measurement_file **file) {
    if (file == nullptr) return calvera::kBadArgument;
    *file = new (std::nothrow) calvera_measurement_file();
    if (*file == nullptr) return calvera::kNoMemory;
    calvera::materials::MeasurementRead &r = (*file)->read;
    try {
        if (path == nullptr) {
            r.message = "'path' is missing";
            return calvera::kBadArgument;
        }
        if (!separator_valid(separator)) {
            r.message = kBadSeparator;
            return calvera::kBadArgument;
        }
        if (calvera::materials::read_measurement_file(path, separator, &r)) return calvera::kOk;
        return calvera::kBadArgument;
    } catch (const std::bad_alloc &) {
        r = calvera::materials::MeasurementRead();
        r.message = "not enough memory to read the file";
        return calvera::kNoMemory;
    } catch (const std::exception &e) {
        // After an exception the result is cleared, unlike after a refusal, so the names and the
        // header line are lost too.
        r = calvera::materials::MeasurementRead();
        r.message = std::string("the file could not be read: ") + e.what();
        return calvera::kBadArgument;
    }
}

CALVERA_API void calvera_measurement_file_free(calvera_measurement_file *file) { delete file; }

CALVERA_API const char *calvera_measurement_file_message(const calvera_measurement_file *file) {
    return file == nullptr ? "" : file->read.message.c_str();
}

// Counts names, not data columns, and does not test the message, so it can be non-zero after a
// refused read.
CALVERA_API int32_t calvera_measurement_file_columns(const calvera_measurement_file *file) {
    return file == nullptr ? 0 : static_cast<int32_t>(file->read.names.size());
}

CALVERA_API int32_t calvera_measurement_file_header_line(const calvera_measurement_file *file) {
    return file == nullptr ? 0 : file->read.header_line;
}

// An index out of range gives null here, whereas the text accessors give an empty string.
CALVERA_API const char *calvera_measurement_file_column_name(const calvera_measurement_file *file,
                                                             int32_t j) {
    if (file == nullptr || j < 0 || static_cast<size_t>(j) >= file->read.names.size()) {
        return nullptr;
    }
    return file->read.names[static_cast<size_t>(j)].c_str();
}

// The row count is the number of stored line entries, and it is 0 after a failed read even if some
// rows had been gathered.
CALVERA_API int32_t calvera_measurement_file_rows(const calvera_measurement_file *file) {
    return file == nullptr || !file->read.message.empty()
               ? 0
               : static_cast<int32_t>(file->read.lines.size());
}

// The index is checked against the data columns themselves, not the names, so a name without data
// yields null.
CALVERA_API const double *calvera_measurement_file_column(const calvera_measurement_file *file,
                                                          int32_t j) {
    if (file == nullptr || !file->read.message.empty() || j < 0 ||
        static_cast<size_t>(j) >= file->read.columns.size()) {
        return nullptr;
    }
    return file->read.columns[static_cast<size_t>(j)].data();
}

// Has one element for each row counted by calvera_measurement_file_rows, and is null after a
// failed read.
CALVERA_API const int32_t *calvera_measurement_file_lines(const calvera_measurement_file *file) {
    if (file == nullptr || !file->read.message.empty()) return nullptr;
    return file->read.lines.data();
}

}  // extern "C"
