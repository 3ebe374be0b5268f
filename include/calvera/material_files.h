/* Calvera: readers of the files users bring, for every host language.
 *
 * Two kinds of files:
 *   - material files: a page of the refractiveindex.info database (YAML) or
 *     a plain CSV table (wavelength, n[, k] or wavelength, eps1, eps2), read
 *     into the term description that the material evaluator takes (model
 *     codes, roles, parameter blocks, ranges in micrometres) with the page's
 *     references, comments and conditions;
 *   - measurement files: a CSV table of measured points, read into named
 *     columns of numbers with the file line of every row.
 *
 * A reader returns a status and an opaque handle that holds everything it
 * read, or the message that says why it refused the file (the file, the
 * line or YAML key, and the fault). The handle's accessors return pointers
 * into the handle, valid until calvera_*_file_free(). Reading is
 * reentrant: nothing is static, nothing is printed, and nothing in a file
 * is ever evaluated (YAML tags such as !expr are refused, not run).
 *
 * Limits, each refused at once with a message that names it (a file is
 * judged by its size before a byte of it is read):
 *   - a material file: at most CALVERA_MATERIAL_FILE_MAX_BYTES bytes,
 *     CALVERA_MATERIAL_FILE_MAX_ROWS rows in one table, YAML nested at most
 *     CALVERA_YAML_MAX_DEPTH levels and at most CALVERA_YAML_MAX_NODES nodes;
 *   - a measurement file: at most CALVERA_MEASUREMENT_FILE_MAX_BYTES bytes,
 *     CALVERA_MEASUREMENT_FILE_MAX_ROWS rows and
 *     CALVERA_MEASUREMENT_FILE_MAX_COLUMNS columns.
 * Files must be UTF-8 text (a byte-order mark is skipped): a NUL byte, other
 * control bytes, or bytes that are not UTF-8 (Latin-1 text saved by a
 * spreadsheet) are refused naming the line; a directory or a device is
 * refused as not a regular file.
 *
 * Status codes: CALVERA_OK (0), 7 (CALVERA_BAD_ARGUMENT: the file or an
 * argument refused, the handle's message says why) and 8
 * (CALVERA_NO_MEMORY: the handle could not be allocated; *file is NULL).
 * Whatever the status, *file is a handle to free (or NULL). */
#ifndef CALVERA_MATERIAL_FILES_H
#define CALVERA_MATERIAL_FILES_H

#include <stdint.h>

#include "calvera.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 16 MiB: the largest page of the refractiveindex.info database is well
 * under 1 MiB (its data are text tables of a few thousand rows). */
#define CALVERA_MATERIAL_FILE_MAX_BYTES 16777216
/* Rows of one material table (the database's longest tables hold a few
 * tens of thousands). */
#define CALVERA_MATERIAL_FILE_MAX_ROWS 1000000
/* A database page nests four levels (page, DATA, entry, value). */
#define CALVERA_YAML_MAX_DEPTH 32
/* A page has a few dozen nodes: its data are text blocks, not YAML lists. */
#define CALVERA_YAML_MAX_NODES 100000
/* 512 MiB: a spectroscopic map of a whole wafer (1000 sites x 1000
 * wavelengths x 4 angles, with uncertainties, about 4e6 rows of 60 bytes,
 * 240 MB) with room to spare. */
#define CALVERA_MEASUREMENT_FILE_MAX_BYTES 536870912
#define CALVERA_MEASUREMENT_FILE_MAX_ROWS 20000000
#define CALVERA_MEASUREMENT_FILE_MAX_COLUMNS 64

/* Column separators of CSV files: detected from the header line (the one
 * of ',', ';' and tab it holds most often outside quotes, a comma on a
 * tie), or given. With ';' a field whose only punctuation is one comma
 * takes it as the decimal mark (1,5 is 1.5), as spreadsheets of
 * comma-decimal locales write them. */
enum {
    CALVERA_SEPARATOR_DETECT = 0,
    CALVERA_SEPARATOR_COMMA = 44,     /* ',' */
    CALVERA_SEPARATOR_SEMICOLON = 59, /* ';' */
    CALVERA_SEPARATOR_TAB = 9         /* '\t' */
};

/* What a material file was. */
enum {
    CALVERA_MATERIAL_FILE_NONE = 0, /* refused */
    CALVERA_MATERIAL_FILE_REFRACTIVEINDEX_PAGE = 1,
    CALVERA_MATERIAL_FILE_CSV_TABLE = 2
};

/* Texts a material file keeps (calvera_material_file_text). */
enum {
    CALVERA_MATERIAL_TEXT_MODEL = 0,      /* what the terms are, e.g. "formula 1 (Sellmeier)" */
    CALVERA_MATERIAL_TEXT_SOURCE = 1,     /* the references without markup, or "file '<path>'" */
    CALVERA_MATERIAL_TEXT_REFERENCES = 2, /* REFERENCES as written ("" for a CSV table) */
    CALVERA_MATERIAL_TEXT_COMMENTS = 3    /* COMMENTS as written */
};

typedef struct calvera_material_file calvera_material_file;

/* Reads a material file.
 *   path       the file (UTF-8 or the system's narrow encoding).
 *   unit       wavelength unit of a CSV table: "nm" or "um" (also "\u00b5m",
 *              "\u03bcm"); NULL for a database page (whose wavelengths are
 *              micrometres; a unit other than "um" is refused for it). A
 *              unit named in the first column's header must agree.
 *   separator  CALVERA_SEPARATOR_ code (CSV tables only).
 *   file       the handle (written; free it with calvera_material_file_free). */
CALVERA_API int32_t calvera_material_file_read(const char *path, const char *unit,
                                               int32_t separator, calvera_material_file **file);
CALVERA_API void calvera_material_file_free(calvera_material_file *file);
/* Why the file was refused ("" when it was read). Constant text of the
 * handle. */
CALVERA_API const char *calvera_material_file_message(const calvera_material_file *file);
/* CALVERA_MATERIAL_FILE_ kind of the file. */
CALVERA_API int32_t calvera_material_file_kind(const calvera_material_file *file);
/* The term description, in the layout calvera_material_permittivity takes:
 * returns n_terms (0 when refused) and points *model, *role (n_terms each),
 * *param_offset (n_terms + 1), *params and *range_um (2 per term) into the
 * handle. Any pointer argument may be NULL. */
CALVERA_API int32_t calvera_material_file_terms(const calvera_material_file *file,
                                                const int32_t **model, const int32_t **role,
                                                const int32_t **param_offset, const double **params,
                                                const double **range_um);
/* The wavelengths (um) at which every term is valid: range_um[0..1]. */
CALVERA_API void calvera_material_file_range(const calvera_material_file *file, double *range_um);
/* One of the CALVERA_MATERIAL_TEXT_ texts ("" when absent or unknown). */
CALVERA_API const char *calvera_material_file_text(const calvera_material_file *file,
                                                   int32_t which);
/* The page's conditions (CONDITIONS and SPECS, nested keys joined by '.'):
 * returns their count; pair i is (*key, *value) when i is in range. */
CALVERA_API int32_t calvera_material_file_condition(const calvera_material_file *file, int32_t i,
                                                    const char **key, const char **value);
/* Notes on what the reader did to the data (a rounding-level negative k
 * taken as zero): returns their count; *note the i-th. */
CALVERA_API int32_t calvera_material_file_note(const calvera_material_file *file, int32_t i,
                                               const char **note);

typedef struct calvera_measurement_file calvera_measurement_file;

/* Reads a CSV file of measurements: the first line that is neither blank
 * nor a comment ('#' first) names the columns; every later such line is a
 * row of numbers, one per column.
 *   separator  CALVERA_SEPARATOR_ code.
 * A file refused in its rows (a field that is not a number, a row with the
 * wrong number of fields, no rows) still gives its header, so that a host
 * may judge the header first: calvera_measurement_file_columns() > 0. */
CALVERA_API int32_t calvera_measurement_file_read(const char *path, int32_t separator,
                                                  calvera_measurement_file **file);
CALVERA_API void calvera_measurement_file_free(calvera_measurement_file *file);
CALVERA_API const char *calvera_measurement_file_message(const calvera_measurement_file *file);
/* Columns of the header (0 when the header was not read). */
CALVERA_API int32_t calvera_measurement_file_columns(const calvera_measurement_file *file);
/* The file line (from 1) of the header. */
CALVERA_API int32_t calvera_measurement_file_header_line(const calvera_measurement_file *file);
/* Column j's name as the header gives it (trimmed), NULL out of range. */
CALVERA_API const char *calvera_measurement_file_column_name(const calvera_measurement_file *file,
                                                             int32_t j);
/* Rows read (0 when refused). */
CALVERA_API int32_t calvera_measurement_file_rows(const calvera_measurement_file *file);
/* Column j's values (rows of them), NULL out of range or when refused. */
CALVERA_API const double *calvera_measurement_file_column(const calvera_measurement_file *file,
                                                          int32_t j);
/* The file line (from 1) of each row (rows of them), NULL when refused. */
CALVERA_API const int32_t *calvera_measurement_file_lines(const calvera_measurement_file *file);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
