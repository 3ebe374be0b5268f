/*
 * .Call shims of the file readers: they pass the arguments to
 * calvera_material_file_read() and calvera_measurement_file_read() and copy
 * what the handle holds into R lists. The handle lives in an external
 * pointer with a finalizer from the moment it exists, so an R error during
 * the copy (memory) never leaks it; it is freed as soon as it is copied.
 */
#include "r/material_files.h"

#include <stdint.h>

#include "calvera/material_files.h"

static void free_material(SEXP ptr) {
    calvera_material_file_free((calvera_material_file *)R_ExternalPtrAddr(ptr));
    R_ClearExternalPtr(ptr);
}

static void free_measurement(SEXP ptr) {
    calvera_measurement_file_free((calvera_measurement_file *)R_ExternalPtrAddr(ptr));
    R_ClearExternalPtr(ptr);
}

static const char *path_of(SEXP path) {
    if (!isString(path) || XLENGTH(path) != 1 || STRING_ELT(path, 0) == NA_STRING) {
        error("'path' must be one string");
    }
    return translateCharUTF8(STRING_ELT(path, 0));
}

static SEXP string(const char *s) { return mkCharCE(s == NULL ? "" : s, CE_UTF8); }

/* A named list from names and values (both of length n, values protected
 * by the caller). */
static SEXP named_list(int n, const char **names, SEXP *values) {
    SEXP list = PROTECT(allocVector(VECSXP, n));
    SEXP nm = PROTECT(allocVector(STRSXP, n));
    for (int i = 0; i < n; ++i) {
        SET_VECTOR_ELT(list, i, values[i]);
        SET_STRING_ELT(nm, i, mkChar(names[i]));
    }
    setAttrib(list, R_NamesSymbol, nm);
    UNPROTECT(2);
    return list;
}

static SEXP message_only(const char *message) {
    SEXP m = PROTECT(ScalarString(string(message)));
    const char *names[] = {"message"};
    SEXP out = named_list(1, names, &m);
    UNPROTECT(1);
    return out;
}

SEXP calvera_r_read_material(SEXP path, SEXP unit, SEXP separator) {
    const char *p = path_of(path);
    const char *u = NULL;
    if (!isNull(unit)) {
        if (!isString(unit) || XLENGTH(unit) != 1 || STRING_ELT(unit, 0) == NA_STRING) {
            error("'unit' must be one string");
        }
        u = translateCharUTF8(STRING_ELT(unit, 0));
    }
    const int32_t sep = (int32_t)asInteger(separator);
    calvera_material_file *file = NULL;
    const int32_t status = calvera_material_file_read(p, u, sep, &file);
    if (file == NULL) error("not enough memory to read the file");
    SEXP ptr = PROTECT(R_MakeExternalPtr(file, R_NilValue, R_NilValue));
    R_RegisterCFinalizerEx(ptr, free_material, TRUE);
    if (status != 0) {
        SEXP out = message_only(calvera_material_file_message(file));
        free_material(ptr);
        UNPROTECT(1);
        return out;
    }
    const int32_t *model, *role, *offset;
    const double *params, *range_um;
    const int32_t n_terms =
        calvera_material_file_terms(file, &model, &role, &offset, &params, &range_um);
    SEXP terms = PROTECT(allocVector(VECSXP, n_terms));
    const char *term_names[] = {"model", "role", "params", "range_um"};
    for (int32_t j = 0; j < n_terms; ++j) {
        SEXP v[4];
        v[0] = PROTECT(ScalarInteger(model[j]));
        v[1] = PROTECT(ScalarInteger(role[j]));
        v[2] = PROTECT(allocVector(REALSXP, offset[j + 1] - offset[j]));
        for (int32_t i = offset[j]; i < offset[j + 1]; ++i) REAL(v[2])[i - offset[j]] = params[i];
        v[3] = PROTECT(allocVector(REALSXP, 2));
        REAL(v[3])[0] = range_um[2 * j];
        REAL(v[3])[1] = range_um[2 * j + 1];
        SET_VECTOR_ELT(terms, j, named_list(4, term_names, v));
        UNPROTECT(4);
    }
    SEXP range = PROTECT(allocVector(REALSXP, 2));
    calvera_material_file_range(file, REAL(range));
    const int32_t n_conditions = calvera_material_file_condition(file, 0, NULL, NULL);
    SEXP conditions = PROTECT(allocVector(STRSXP, n_conditions));
    SEXP condition_names = PROTECT(allocVector(STRSXP, n_conditions));
    for (int32_t i = 0; i < n_conditions; ++i) {
        const char *key = NULL, *value = NULL;
        calvera_material_file_condition(file, i, &key, &value);
        SET_STRING_ELT(conditions, i, string(value));
        SET_STRING_ELT(condition_names, i, string(key));
    }
    setAttrib(conditions, R_NamesSymbol, condition_names);
    const int32_t n_notes = calvera_material_file_note(file, 0, NULL);
    SEXP notes = PROTECT(allocVector(STRSXP, n_notes));
    for (int32_t i = 0; i < n_notes; ++i) {
        const char *note = NULL;
        calvera_material_file_note(file, i, &note);
        SET_STRING_ELT(notes, i, string(note));
    }
    SEXP v[9];
    v[0] = PROTECT(ScalarInteger(calvera_material_file_kind(file)));
    v[1] = terms;
    v[2] = range;
    v[3] = PROTECT(
        ScalarString(string(calvera_material_file_text(file, CALVERA_MATERIAL_TEXT_MODEL))));
    v[4] = PROTECT(
        ScalarString(string(calvera_material_file_text(file, CALVERA_MATERIAL_TEXT_SOURCE))));
    v[5] = PROTECT(
        ScalarString(string(calvera_material_file_text(file, CALVERA_MATERIAL_TEXT_REFERENCES))));
    v[6] = PROTECT(
        ScalarString(string(calvera_material_file_text(file, CALVERA_MATERIAL_TEXT_COMMENTS))));
    v[7] = conditions;
    v[8] = notes;
    const char *names[] = {"kind",       "terms",    "range_um",   "model", "source",
                           "references", "comments", "conditions", "notes"};
    SEXP out = named_list(9, names, v);
    free_material(ptr);
    UNPROTECT(11);
    return out;
}

SEXP calvera_r_read_measurements(SEXP path, SEXP separator) {
    const char *p = path_of(path);
    const int32_t sep = (int32_t)asInteger(separator);
    calvera_measurement_file *file = NULL;
    calvera_measurement_file_read(p, sep, &file);
    if (file == NULL) error("not enough memory to read the file");
    SEXP ptr = PROTECT(R_MakeExternalPtr(file, R_NilValue, R_NilValue));
    R_RegisterCFinalizerEx(ptr, free_measurement, TRUE);
    const int32_t n_columns = calvera_measurement_file_columns(file);
    const int32_t n_rows = calvera_measurement_file_rows(file);
    SEXP v[5];
    v[0] = PROTECT(ScalarString(string(calvera_measurement_file_message(file))));
    v[1] = PROTECT(ScalarInteger(calvera_measurement_file_header_line(file)));
    v[2] = PROTECT(allocVector(STRSXP, n_columns));
    for (int32_t j = 0; j < n_columns; ++j) {
        SET_STRING_ELT(v[2], j, string(calvera_measurement_file_column_name(file, j)));
    }
    const int read = calvera_measurement_file_lines(file) != NULL;
    v[3] = PROTECT(allocVector(VECSXP, read ? n_columns : 0));
    for (int32_t j = 0; read && j < n_columns; ++j) {
        SEXP column = allocVector(REALSXP, n_rows);
        SET_VECTOR_ELT(v[3], j, column);
        const double *values = calvera_measurement_file_column(file, j);
        for (int32_t i = 0; i < n_rows; ++i) REAL(column)[i] = values[i];
    }
    v[4] = PROTECT(allocVector(INTSXP, read ? n_rows : 0));
    if (read) {
        const int32_t *lines = calvera_measurement_file_lines(file);
        for (int32_t i = 0; i < n_rows; ++i) INTEGER(v[4])[i] = lines[i];
    }
    const char *names[] = {"message", "header_line", "names", "columns", "lines"};
    SEXP out = named_list(5, names, v);
    free_measurement(ptr);
    UNPROTECT(6);
    return out;
}
