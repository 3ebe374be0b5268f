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
 * Status: CALVERA_OK, CALVERA_BAD_ARGUMENT (the file or an argument
 * refused: the handle's message says why) or CALVERA_NO_MEMORY (when not
 * even the handle could be allocated, *file is NULL). Whatever the status,
 * *file is a handle to free (or NULL). materials.h includes this header. */
#ifndef CALVERA_MATERIAL_FILES_H
#define CALVERA_MATERIAL_FILES_H

#include "types.h"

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
struct calvera_material; /* materials.h */

/* Options of calvera_material_file_read_options (bits; others refused):
 *   EXTRAPOLATE     a dispersion formula of a database page is evaluated at
 *                   any wavelength, not only over its stated range (tables
 *                   keep their rows' range: they are never extrapolated);
 *   K_OUTSIDE_ZERO  a page's 'tabulated k' entry covering less than its n
 *                   entry gives k = 0 over the rest of the n range (the k
 *                   table gains rows of k = 0 one rounding step outside its
 *                   ends), instead of the material ending with the k table.
 * Each option that changed the data is said in a note and reported by
 * calvera_material_file_options_applied(). Neither changes a CSV table. */
enum { CALVERA_MATERIAL_READ_EXTRAPOLATE = 1, CALVERA_MATERIAL_READ_K_OUTSIDE_ZERO = 2 };
/* Reads a material file.
 *   path       the file (UTF-8 or the system's narrow encoding).
 *   unit       wavelength unit of a CSV table: "nm" or "um" (also "\u00b5m",
 *              "\u03bcm"); NULL for a database page (whose wavelengths are
 *              micrometres; a unit other than "um" is refused for it). A
 *              unit named in the first column's header must agree.
 *   separator  CALVERA_SEPARATOR_ code (CSV tables only).
 *   options    CALVERA_MATERIAL_READ_ bits (0: none).
 *   file       the handle (written; free it with calvera_material_file_free). */
CALVERA_API calvera_status calvera_material_file_read_options(const char *path, const char *unit,
                                                              int32_t separator, int32_t options,
                                                              calvera_material_file **file);
/* calvera_material_file_read_options with no options (options = 0). */
CALVERA_API calvera_status calvera_material_file_read(const char *path, const char *unit,
                                                      int32_t separator,
                                                      calvera_material_file **file);
/* The CALVERA_MATERIAL_READ_ options that changed the data read (0 when
 * refused). */
CALVERA_API int32_t calvera_material_file_options_applied(const calvera_material_file *file);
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
/* The same description as a calvera_material (materials.h), ready for
 * calvera_material_evaluate(); its pointers point into the handle. Returns
 * n_terms (0, and a material of no terms, when refused). */
CALVERA_API int32_t calvera_material_file_material(const calvera_material_file *file,
                                                   struct calvera_material *material);
/* The wavelengths (um) at which every term is valid: range_um[0..1]. */
CALVERA_API void calvera_material_file_range(const calvera_material_file *file, double *range_um);
/* One of the CALVERA_MATERIAL_TEXT_ texts ("" when absent or unknown). */
CALVERA_API const char *calvera_material_file_text(const calvera_material_file *file,
                                                   int32_t which);
/* The page's measurement conditions (nested keys joined by '.'):
 * returns their count; pair i is (*key, *value) when i is in range. */
CALVERA_API int32_t calvera_material_file_condition(const calvera_material_file *file, int32_t i,
                                                    const char **key, const char **value);
/* Notes on what the reader did to the data (a rounding-level negative k
 * taken as zero): returns their count; *note the i-th. */
CALVERA_API int32_t calvera_material_file_note(const calvera_material_file *file, int32_t i,
                                               const char **note);

/* Anisotropic materials of two or three principal components, each a
 * material of its own (a dispersion model, a table, a page):
 *   2 components  uniaxial: the ordinary and the extraordinary wave;
 *   3 components  biaxial: the principal permittivities alpha, beta and
 *                 gamma (the database's alpha, beta and gamma pages; in a
 *                 layer they lie along the axes of its principal frame).
 * The material is valid where every component is: the common range (each
 * component's range the intersection of its terms' ranges). Components of
 * different ranges are accepted, with a note that gives each range and the
 * common one; components with no wavelength in common are refused. Pages
 * whose measurement conditions differ (a key missing on one, or another
 * value) are accepted, with a note that gives them; each page keeps its
 * own conditions.
 *
 * Messages and notes name the components "ordinary" and "extraordinary",
 * or "alpha", "beta" and "gamma". */
typedef struct calvera_material_axes calvera_material_axes;

/* Reads n_components (2 or 3) pages or tables, each as
 * calvera_material_file_read_options would with the same unit, separator
 * and options, and joins them. A file that cannot be read refuses the
 * whole material: the message is that file's (naming it) and
 * calvera_material_axes_fault() the component. */
CALVERA_API calvera_status calvera_material_axes_read(int32_t n_components,
                                                      const char *const *paths, const char *unit,
                                                      int32_t separator, int32_t options,
                                                      calvera_material_axes **axes);
/* Joins n_components (2 or 3) material descriptions a host holds (each
 * checked as calvera_material_evaluate checks one; a description refused
 * names its component and term in the message). Nothing is kept of the
 * descriptions but their ranges. */
CALVERA_API calvera_status calvera_material_axes_join(int32_t n_components,
                                                      const struct calvera_material *components,
                                                      calvera_material_axes **axes);
CALVERA_API void calvera_material_axes_free(calvera_material_axes *axes);
/* Why the material was refused ("" when it was made). */
CALVERA_API const char *calvera_material_axes_message(const calvera_material_axes *axes);
/* The component at fault (from 0) when one was, else -1. */
CALVERA_API int32_t calvera_material_axes_fault(const calvera_material_axes *axes);
/* The number of components (0 when refused). */
CALVERA_API int32_t calvera_material_axes_components(const calvera_material_axes *axes);
/* The common range (um): range_um[0..1] (0, 0 when refused). */
CALVERA_API void calvera_material_axes_range(const calvera_material_axes *axes, double *range_um);
/* Component i's range (um) (0, 0 when refused or i out of range). */
CALVERA_API void calvera_material_axes_component_range(const calvera_material_axes *axes, int32_t i,
                                                       double *range_um);
/* Notes on the differences of the components: returns their count; *note
 * the i-th. */
CALVERA_API int32_t calvera_material_axes_note(const calvera_material_axes *axes, int32_t i,
                                               const char **note);
/* The file handle of component i of a material read from files (valid
 * until calvera_material_axes_free; NULL when joined from descriptions,
 * refused, or i out of range). */
CALVERA_API const calvera_material_file *calvera_material_axes_file(
    const calvera_material_axes *axes, int32_t i);

/* Measurements: a table of measured points for a fit, read from a CSV file
 * or handed over by a host, judged by the same rules either way.
 *
 * Columns: `wavelength` and `angle` (of incidence), then one kind of
 * measurement: `Psi` and `Delta` (ellipsometry), any of `Rpp` ... `Tss`
 * (power fractions), or any of `m11` ... `m44` (normalised Mueller-matrix
 * elements), each measured column optionally with its uncertainty
 * `sigma_<name>`. Names are matched without case; `lambda` and `aoi` stand
 * for wavelength and angle; a name may end with its unit (`wavelength_nm`,
 * `angle (deg)`, `Psi [rad]`; nm, um, micron(s), the micro sign or mu with
 * m; deg, degree(s), rad, radian(s)). Units: "nm" or "um" for the
 * wavelengths, "deg" or "rad" for every angle column; every value finite,
 * wavelengths positive, angles of incidence in [0, 90) degrees, Psi in
 * [0, 90] degrees, uncertainties positive.
 *
 * The handle holds the columns in their canonical order (wavelength,
 * angle, the measured columns in the order listed above, then their
 * uncertainties) under their canonical names, the kind
 * ("ellipsometry", "power", "mueller") and the units. */
typedef struct calvera_measurements calvera_measurements;

/* Reads a CSV file: the first line that is neither blank nor a comment
 * ('#' first) names the columns; every later such line is a row of
 * numbers, one per column.
 *   separator        CALVERA_SEPARATOR_ code.
 *   wavelength_unit  "nm" or "um" (also "\u00b5m"), or NULL; a unit the
 *   angle_unit       header names must agree; "deg", "rad" or NULL.
 * The header is judged before the rows, so a file with a bad header and a
 * bad row is refused for its header. Messages name the file and the line. */
CALVERA_API calvera_status calvera_measurements_read(const char *path, int32_t separator,
                                                     const char *wavelength_unit,
                                                     const char *angle_unit,
                                                     calvera_measurements **measurements);
/* Judges a host's table: n_columns names and columns of n_rows values
 * each (copied). The units given fill in those the names leave open.
 * Messages name the table 'data', its rows "row i" (from 1), and the units
 * by the arguments unit and angle_unit, as the hosts' fitting functions
 * call them; a NaN is shown as NA. */
CALVERA_API calvera_status calvera_measurements_judge(int32_t n_columns, const char *const *names,
                                                      int32_t n_rows, const double *const *columns,
                                                      const char *wavelength_unit,
                                                      const char *angle_unit,
                                                      calvera_measurements **measurements);
CALVERA_API void calvera_measurements_free(calvera_measurements *measurements);
/* Why the data were refused ("" when accepted). */
CALVERA_API const char *calvera_measurements_message(const calvera_measurements *measurements);
/* Canonical columns (0 when refused), their names and values. */
CALVERA_API int32_t calvera_measurements_columns(const calvera_measurements *measurements);
CALVERA_API const char *calvera_measurements_column_name(const calvera_measurements *measurements,
                                                         int32_t j);
CALVERA_API const double *calvera_measurements_column(const calvera_measurements *measurements,
                                                      int32_t j);
/* Rows (0 when refused). */
CALVERA_API int32_t calvera_measurements_rows(const calvera_measurements *measurements);
/* The file line (from 1) of each row; NULL for a host's table or when
 * refused. */
CALVERA_API const int32_t *calvera_measurements_lines(const calvera_measurements *measurements);
/* "ellipsometry", "power" or "mueller"; "nm" or "um"; "deg" or "rad" (""
 * when refused). */
CALVERA_API const char *calvera_measurements_quantity(const calvera_measurements *measurements);
CALVERA_API const char *calvera_measurements_wavelength_unit(
    const calvera_measurements *measurements);
CALVERA_API const char *calvera_measurements_angle_unit(const calvera_measurements *measurements);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
