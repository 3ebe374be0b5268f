/*
 * .Call shims of the file readers: they pass the arguments to
 * calvera_material_file_read(), calvera_measurements_read() and
 * calvera_measurements_judge() and copy what the handle holds into R
 * lists. The handle lives in an external pointer with a finalizer from the
 * moment it exists, so an R error during the copy (memory) never leaks it;
 * it is freed as soon as it is copied.
 */
#include "r/material_files.h"

#include <stdint.h>

#include "calvera/materials.h"
#include "r/arguments.h"

/* Turns material descriptions and measurement tables into plain R lists that outlive the library's
   handles. The routines that need a handle first convert their R arguments, since a bad one raises
   an R error and nothing is allocated yet; then they obtain the handle, wrap it, copy it with
   file_list, axes_list or measurements_list, and free it. The free functions serve both as
   finalizers and as the explicit release, and clear the pointer so that a later finalizer run no
   longer sees the old address. Content the library refuses comes back as a message in the list,
   while a missing handle raises an R error. The two unit conversions at the top level need no
   handle. */
static void free_material(SEXP ptr) {
    calvera_material_file_free((calvera_material_file *)R_ExternalPtrAddr(ptr));
    R_ClearExternalPtr(ptr);
}

/* The returned text is either R's own string or memory R reclaims when the .Call ends, so callers
   neither free it nor keep it beyond the call. NA is refused explicitly because it would otherwise
   pass as the two letters "NA". */
static const char *path_of(SEXP path) {
    if (!isString(path) || XLENGTH(path) != 1 || STRING_ELT(path, 0) == NA_STRING) {
        error("'path' must be one string");
    }
    return translateCharUTF8(STRING_ELT(path, 0));
}

/* A NULL from the library becomes "", so R cannot tell absent text from empty text. The result is
   unprotected and must go straight into ScalarString or SET_STRING_ELT, as the callers here do. */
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
    /* The list goes back unprotected: a caller has to store it in a protected object or protect it
       before its next R allocation. */
    UNPROTECT(2);
    return list;
}

/* The form of a refused read. file_list has no element called message, so R code can tell the two
   outcomes of calvera_r_read_material apart by that name. */
static SEXP message_only(const char *message) {
    SEXP m = PROTECT(ScalarString(string(message)));
    const char *names[] = {"message"};
    SEXP out = named_list(1, names, &m);
    UNPROTECT(1);
    return out;
}

/* What a read file holds as list(kind, terms, range_um, model, source,
 * references, comments, conditions, notes, applied). */
static SEXP file_list(const calvera_material_file *file) {
    const int32_t *model, *role, *offset;
    const double *params, *range_um;
    /* One call yields the term count and the arrays, which stay the handle's and are only read
       here. The parameters of term j run from offset[j] up to, but not including, offset[j + 1]:
       offsets 0, 3, 7 mean three parameters for term 0 and four, at positions 3 to 6, for term 1.
       range_um holds two values per term. */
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
        /* Storing the term's list in the protected terms makes it reachable, and its four parts
           with it. They can then be released in every turn, which keeps the protection stack from
           growing with the number of terms. */
        SET_VECTOR_ELT(terms, j, named_list(4, term_names, v));
        UNPROTECT(4);
    }
    SEXP range = PROTECT(allocVector(REALSXP, 2));
    calvera_material_file_range(file, REAL(range));
    /* With index 0 and NULL outputs the call serves only for its return value, the number of
       conditions. The notes are counted the same way below. A count of zero gives an empty vector
       and skips the loop. */
    const int32_t n_conditions = calvera_material_file_condition(file, 0, NULL, NULL);
    SEXP conditions = PROTECT(allocVector(STRSXP, n_conditions));
    SEXP condition_names = PROTECT(allocVector(STRSXP, n_conditions));
    for (int32_t i = 0; i < n_conditions; ++i) {
        /* Reset in every turn, so an entry the library leaves unset is stored as "" and not as the
           text of the previous condition. */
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
    /* The order of v must match names below, since named_list pairs them by position. Elements 1,
       2, 7 and 8 were protected when they were made and are not protected again. */
    SEXP v[10];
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
    v[9] = PROTECT(ScalarInteger(calvera_material_file_options_applied(file)));
    const char *names[] = {"kind",       "terms",    "range_um",   "model", "source",
                           "references", "comments", "conditions", "notes", "applied"};
    SEXP out = named_list(10, names, v);
    /* Eleven are terms, range, conditions, condition_names and notes, plus the six values
       protected while filling v (0, 3, 4, 5, 6 and 9). A new element with its own PROTECT has to
       raise this number. */
    UNPROTECT(11);
    return out;
}

/* R's NULL becomes a C NULL, which leaves the case of no given unit to the library. A vector of
   several strings or an NA is an error, not a missing unit. */
static const char *optional_unit(SEXP unit) {
    if (isNull(unit)) return NULL;
    if (!isString(unit) || XLENGTH(unit) != 1 || STRING_ELT(unit, 0) == NA_STRING) {
        error("'unit' must be one string");
    }
    return translateCharUTF8(STRING_ELT(unit, 0));
}

SEXP calvera_r_read_material(SEXP path, SEXP unit, SEXP separator, SEXP options) {
    const char *p = path_of(path);
    const char *u = optional_unit(unit);
    const int32_t sep = (int32_t)asInteger(separator);
    calvera_material_file *file = NULL;
    const int32_t status =
        calvera_material_file_read_options(p, u, sep, (int32_t)asInteger(options), &file);
    /* Two failures are kept apart: without a handle there is nowhere to read a message from, so an
       R error is raised; with a handle and a nonzero status, the handle's own message is returned. */
    if (file == NULL) error("not enough memory to read the file");
    SEXP ptr = PROTECT(R_MakeExternalPtr(file, R_NilValue, R_NilValue));
    /* TRUE asks R to run the finalizer at the end of the session too, if the pointer has not been
       collected by then. */
    R_RegisterCFinalizerEx(ptr, free_material, TRUE);
    SEXP out = status != 0 ? message_only(calvera_material_file_message(file)) : file_list(file);
    /* Releases the file now instead of at some later garbage collection. out holds copies only, so
       it does not depend on the handle. */
    free_material(ptr);
    UNPROTECT(1);
    return out;
}

static void free_axes(SEXP ptr) {
    calvera_material_axes_free((calvera_material_axes *)R_ExternalPtrAddr(ptr));
    R_ClearExternalPtr(ptr);
}

/* The handle's outcome: list(message, fault) on a refusal, else
 * list(files (NULL when joined), range_um, notes). Frees the handle. */
static SEXP axes_list(calvera_material_axes *axes, SEXP ptr, int from_files) {
    SEXP out;
    /* No components is how the handle shows a refusal. The callers drop the status of the read or
       join, so this test alone decides which of the two lists R gets. */
    if (calvera_material_axes_components(axes) == 0) {
        SEXP v[2];
        v[0] = PROTECT(ScalarString(string(calvera_material_axes_message(axes))));
        v[1] = PROTECT(ScalarInteger(calvera_material_axes_fault(axes)));
        const char *names[] = {"message", "fault"};
        out = named_list(2, names, v);
        UNPROTECT(2);
    } else {
        const int32_t n = calvera_material_axes_components(axes);
        SEXP v[3];
        /* For a join this is R's NULL, which is protected all the same so that UNPROTECT(3)
           balances in both cases. The element files then exists in the list with the value NULL. */
        v[0] = PROTECT(from_files ? allocVector(VECSXP, n) : R_NilValue);
        for (int32_t i = 0; from_files && i < n; ++i) {
            /* The component's file is only read here and not freed on its own; the one release is
               that of the whole handle at the end. */
            SET_VECTOR_ELT(v[0], i, file_list(calvera_material_axes_file(axes, i)));
        }
        v[1] = PROTECT(allocVector(REALSXP, 2));
        calvera_material_axes_range(axes, REAL(v[1]));
        const int32_t n_notes = calvera_material_axes_note(axes, 0, NULL);
        v[2] = PROTECT(allocVector(STRSXP, n_notes));
        for (int32_t i = 0; i < n_notes; ++i) {
            const char *note = NULL;
            calvera_material_axes_note(axes, i, &note);
            SET_STRING_ELT(v[2], i, string(note));
        }
        const char *names[] = {"files", "range_um", "notes"};
        out = named_list(3, names, v);
        UNPROTECT(3);
    }
    /* Both branches leave out unprotected, so it is held while the handle is released. */
    PROTECT(out);
    free_axes(ptr);
    UNPROTECT(1);
    return out;
}

SEXP calvera_r_read_axes(SEXP paths, SEXP unit, SEXP separator, SEXP options) {
    if (!isString(paths) || XLENGTH(paths) < 1 || XLENGTH(paths) > 3) {
        error("'paths' must hold two or three strings");
    }
    const int32_t n = (int32_t)XLENGTH(paths);
    /* Entries beyond n stay NULL: two paths give {first, second, NULL}. The limit of three checked
       above is what keeps p[i] inside the array. */
    const char *p[3] = {NULL, NULL, NULL};
    for (int32_t i = 0; i < n; ++i) {
        if (STRING_ELT(paths, i) == NA_STRING) error("'paths' must not hold NA");
        p[i] = translateCharUTF8(STRING_ELT(paths, i));
    }
    const char *u = optional_unit(unit);
    calvera_material_axes *axes = NULL;
    /* The return value is not used; axes_list reads the outcome from the handle. */
    calvera_material_axes_read(n, p, u, (int32_t)asInteger(separator), (int32_t)asInteger(options),
                               &axes);
    if (axes == NULL) error("not enough memory to read the files");
    SEXP ptr = PROTECT(R_MakeExternalPtr(axes, R_NilValue, R_NilValue));
    R_RegisterCFinalizerEx(ptr, free_axes, TRUE);
    SEXP out = axes_list(axes, ptr, 1);
    UNPROTECT(1);
    return out;
}

SEXP calvera_r_join_axes(SEXP components) {
    if (TYPEOF(components) != VECSXP || XLENGTH(components) > 3) {
        error("'components' must be a list of two or three descriptions");
    }
    const int32_t n = (int32_t)XLENGTH(components);
    /* Room for three descriptions, which the length check above guarantees is enough. Only the
       first n are filled. */
    calvera_material m[3];
    for (int32_t i = 0; i < n; ++i) {
        /* list(model, role, param_offset, params, range_um), as
         * calvera_r_material_evaluate takes them. */
        SEXP c = VECTOR_ELT(components, i);
        if (TYPEOF(c) != VECSXP || XLENGTH(c) != 5) error("a description must be 5 vectors");
        SEXP model = VECTOR_ELT(c, 0), role = VECTOR_ELT(c, 1), offset = VECTOR_ELT(c, 2);
        SEXP params = VECTOR_ELT(c, 3), range = VECTOR_ELT(c, 4);
        const int32_t n_terms = calvera_r_entries(model, INTSXP, 1, "model");
        calvera_r_check_vector(role, INTSXP, n_terms, "role");
        /* One offset more than there are terms, because a term ends where the next begins and the
           last needs an end as well. Two terms take three offsets and four range values. */
        calvera_r_check_vector(offset, INTSXP, (R_xlen_t)n_terms + 1, "param_offset");
        calvera_r_check_vector(range, REALSXP, 2 * (R_xlen_t)n_terms, "range_um");
        if (TYPEOF(params) != REALSXP) error("calvera: 'params' must be a double vector");
        /* The loop includes k == n_terms, the end of the last term. An offset equal to the length
           of params is allowed since it can mark an end: with 7 parameters, 0 to 7 pass. NA is the
           smallest integer in R and fails the test for negative values. */
        for (int32_t k = 0; k <= n_terms; ++k) {
            if (INTEGER(offset)[k] < 0 || INTEGER(offset)[k] > XLENGTH(params)) {
                error("calvera: 'param_offset' points outside 'params'");
            }
        }
        /* The description borrows R's vectors without copying. They are reachable from components,
           an argument that R keeps alive during the .Call, so they need no PROTECT. */
        m[i].n_terms = n_terms;
        m[i].model = INTEGER(model);
        m[i].role = INTEGER(role);
        m[i].param_offset = INTEGER(offset);
        m[i].params = REAL(params);
        m[i].range_um = REAL(range);
    }
    calvera_material_axes *axes = NULL;
    calvera_material_axes_join(n, m, &axes);
    if (axes == NULL) error("not enough memory for the material");
    SEXP ptr = PROTECT(R_MakeExternalPtr(axes, R_NilValue, R_NilValue));
    R_RegisterCFinalizerEx(ptr, free_axes, TRUE);
    /* The 0 says that no files were read, so the list carries NULL for files and only the joint
       range and notes. */
    SEXP out = axes_list(axes, ptr, 0);
    UNPROTECT(1);
    return out;
}

/* Wavelengths in `unit` to micrometres for a material valid over range_um
 * (the reported ends mapped to the ends); NULL for an unknown unit. */
SEXP calvera_r_wavelengths_um(SEXP wavelength, SEXP unit, SEXP range_um) {
    if (TYPEOF(wavelength) != REALSXP) error("calvera: 'wavelength' must be a double vector");
    calvera_r_check_vector(range_um, REALSXP, 2, "range_um");
    const char *u = optional_unit(unit);
    const int32_t n = calvera_r_entries(wavelength, REALSXP, 1, "wavelength");
    SEXP out = PROTECT(allocVector(REALSXP, n));
    const calvera_status s =
        calvera_material_wavelengths_um(u, REAL(range_um), n, REAL(wavelength), REAL(out));
    UNPROTECT(1);
    /* Any status other than CALVERA_OK turns into NULL, and whatever was written to out is
       dropped. Nothing allocates between UNPROTECT and the return, so out cannot be collected in
       between. */
    return s == CALVERA_OK ? out : R_NilValue;
}

/* A range (um) as it is reported in `unit`; NULL for an unknown unit. */
SEXP calvera_r_range_in_unit(SEXP range_um, SEXP unit) {
    calvera_r_check_vector(range_um, REALSXP, 2, "range_um");
    /* A NULL unit is passed on as a C NULL, so the library decides what applies when R names none. */
    const char *u = optional_unit(unit);
    SEXP out = PROTECT(allocVector(REALSXP, 2));
    const calvera_status s = calvera_material_range_in_unit(u, REAL(range_um), REAL(out));
    UNPROTECT(1);
    return s == CALVERA_OK ? out : R_NilValue;
}

static void free_measurements(SEXP ptr) {
    calvera_measurements_free((calvera_measurements *)R_ExternalPtrAddr(ptr));
    R_ClearExternalPtr(ptr);
}

/* The same rule as optional_unit, with the argument's name in the error because the measurement
   routines take two such strings. */
static const char *optional_string(SEXP x, const char *name) {
    if (isNull(x)) return NULL;
    if (!isString(x) || XLENGTH(x) != 1 || STRING_ELT(x, 0) == NA_STRING) {
        error("'%s' must be one string", name);
    }
    return translateCharUTF8(STRING_ELT(x, 0));
}

/* The handle's outcome as list(message, names, columns, lines, quantity,
 * wavelength_unit, angle_unit); frees the handle. */
static SEXP measurements_list(calvera_measurements *m, SEXP ptr) {
    /* There is no separate list for a refusal: the seven elements are returned whatever the
       outcome, and R code has to look at message. */
    const int32_t n_columns = calvera_measurements_columns(m);
    const int32_t n_rows = calvera_measurements_rows(m);
    const int32_t *lines = calvera_measurements_lines(m);
    SEXP v[7];
    v[0] = PROTECT(ScalarString(string(calvera_measurements_message(m))));
    v[1] = PROTECT(allocVector(STRSXP, n_columns));
    v[2] = PROTECT(allocVector(VECSXP, n_columns));
    for (int32_t j = 0; j < n_columns; ++j) {
        SET_STRING_ELT(v[1], j, string(calvera_measurements_column_name(m, j)));
        SEXP column = allocVector(REALSXP, n_rows);
        /* The column is stored in the protected list before anything else is allocated, which is
           why it needs no PROTECT of its own. */
        SET_VECTOR_ELT(v[2], j, column);
        const double *values = calvera_measurements_column(m, j);
        for (int32_t i = 0; i < n_rows; ++i) REAL(column)[i] = values[i];
    }
    /* Without line numbers from the library this is an integer vector of length zero, not NULL, so
       the element keeps its type. The loop below tests lines again before it reads through it. */
    v[3] = PROTECT(allocVector(INTSXP, lines == NULL ? 0 : n_rows));
    for (int32_t i = 0; lines != NULL && i < n_rows; ++i) INTEGER(v[3])[i] = lines[i];
    v[4] = PROTECT(ScalarString(string(calvera_measurements_quantity(m))));
    v[5] = PROTECT(ScalarString(string(calvera_measurements_wavelength_unit(m))));
    v[6] = PROTECT(ScalarString(string(calvera_measurements_angle_unit(m))));
    const char *names[] = {"message",  "names",           "columns",   "lines",
                           "quantity", "wavelength_unit", "angle_unit"};
    SEXP out = named_list(7, names, v);
    /* The handle may go only after the last read from it: lines and the column values point into
       memory that is not R's, and all of it has been copied by now. */
    free_measurements(ptr);
    UNPROTECT(7);
    return out;
}

/* The R value of a handle the library made: an external pointer that frees
 * it and the list of what it holds (an R error when not even the handle
 * could be made). */
static SEXP wrapped_measurements(calvera_measurements *m, const char *no_memory) {
    /* error() does not return, so the code below can rely on a handle. The text is passed through
       "%s" so that it is never taken as a format. */
    if (m == NULL) error("%s", no_memory);
    SEXP ptr = PROTECT(R_MakeExternalPtr(m, R_NilValue, R_NilValue));
    R_RegisterCFinalizerEx(ptr, free_measurements, TRUE);
    SEXP out = measurements_list(m, ptr);
    UNPROTECT(1);
    return out;
}

SEXP calvera_r_read_measurements(SEXP path, SEXP separator, SEXP wavelength_unit, SEXP angle_unit) {
    const char *p = path_of(path);
    const char *w = optional_string(wavelength_unit, "wavelength_unit");
    const char *a = optional_string(angle_unit, "angle_unit");
    calvera_measurements *m = NULL;
    /* The return value is not used; what the library has to say about the file reaches R through
       the message element. */
    calvera_measurements_read(p, (int32_t)asInteger(separator), w, a, &m);
    return wrapped_measurements(m, "not enough memory to read the file");
}

SEXP calvera_r_judge_measurements(SEXP names, SEXP columns, SEXP wavelength_unit, SEXP angle_unit) {
    if (!isString(names) || TYPEOF(columns) != VECSXP || XLENGTH(names) != XLENGTH(columns)) {
        error("names and columns of a table of measurements do not match");
    }
    const int32_t n_columns = (int32_t)XLENGTH(columns);
    int32_t n_rows = 0;
    /* The extra element keeps the request above zero for a table without columns. R reclaims both
       arrays when the .Call ends, also after an error in the loop, so there is nothing to free. */
    const char **n = (const char **)R_alloc((size_t)n_columns + 1, sizeof(const char *));
    const double **c = (const double **)R_alloc((size_t)n_columns + 1, sizeof(const double *));
    for (int32_t j = 0; j < n_columns; ++j) {
        SEXP column = VECTOR_ELT(columns, j);
        if (TYPEOF(column) != REALSXP) error("column %d is not a double vector", (int)j + 1);
        /* The first column sets the row count and the others must match it: lengths 10, 10, 9 stop
           at the third. Without columns n_rows stays 0. */
        if (j == 0) n_rows = (int32_t)XLENGTH(column);
        if (XLENGTH(column) != n_rows) error("columns of different lengths");
        /* A missing name is passed as the text "NA" instead of being refused, unlike an NA given
           for a path or a unit. */
        n[j] = STRING_ELT(names, j) == NA_STRING ? "NA" : translateCharUTF8(STRING_ELT(names, j));
        /* Only the address is kept. The data stay in R's vector, which columns holds for the whole
           call. */
        c[j] = REAL(column);
    }
    const char *w = optional_string(wavelength_unit, "unit");
    const char *a = optional_string(angle_unit, "angle_unit");
    calvera_measurements *m = NULL;
    calvera_measurements_judge(n_columns, n, n_rows, c, w, a, &m);
    return wrapped_measurements(m, "not enough memory for the measurements");
}
