/*
 * The R package's side of a long sweep: one block of points at a time,
 * computed by the library's threaded sweeps and written straight into the
 * result columns that R allocated once for the whole sweep.
 *
 * The package's sweep runner (R/sweep_runner.R) calls these routines
 * through .Call, block after block. .Call passes the vectors themselves, not
 * copies as .C does, so a sweep holds its results once: the columns are
 * filled in place, block by block, and become the columns of the result's
 * data frame. Each routine first gives R the chance to act on a pending
 * user interrupt; that happens here, in C, before the library is entered,
 * so R's jump out of an interrupted call never crosses a C++ frame, and the
 * library's worker threads have always finished when it happens.
 *
 * The physical outputs and the absorbed fractions come from the public API
 * (calvera_solve_4x4, calvera_solve_2x2, calvera_absorption), which checks
 * the stack and decides the number of threads; the raw outputs are those
 * of the legacy threaded sweeps (calvera_4x4_sweep, calvera_2x2_sweep), bit
 * for bit. Every argument's type and length is checked before anything is
 * read or written, so a call by hand with wrong vectors is refused with an
 * error instead of reading past a vector.
 */
#include <R.h>
#include <Rinternals.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "calvera.h"
#include "r/arguments.h"
#include "r/sweep_blocks.h"

/* The four-by-four sweeps give each point's eight amplitudes and eight
 * powers (the two-by-two physical outputs four and four), which pass
 * through a scratch buffer of at most this many points on their way into
 * the columns (48 MiB), large enough that starting the library's threads
 * is negligible next to one buffer's work, small next to the results of a
 * long sweep. */
#define SCRATCH_POINTS 262144

/* The library routine of a sweep that writes `per_point` amplitudes and
 * `per_point` powers per point and a status per point: the legacy
 * four-by-four sweep (raw outputs, one wavelength, each point's eight
 * values next to each other) or the physical outputs of the public API
 * (any number of wavelengths, each Jones block of four values in an array
 * of its own: r and t, R and T). */
enum { RAW_4X4, PHYSICAL_4X4, PHYSICAL_2X2 };

/* The tally of the per-point status codes of one block: index 0 counts
 * points without a solution (a singular matrix; for the absorbed fractions
 * also an incident wave that carries no flux), index 1 points not computed
 * for want of working memory, index 2 holds the largest other code (0 when
 * there is none), a refusal of the whole call that stops the sweep. */
enum { TALLY_SINGULAR, TALLY_NO_MEMORY, TALLY_OTHER, TALLY_SIZE };

/* Counts the public status `code` of one point into `tally`. */
static void count_status(int *tally, int code, int no_light_counts_as_singular) {
    if (code == CALVERA_SINGULAR || (no_light_counts_as_singular && code == CALVERA_NO_LIGHT))
        ++tally[TALLY_SINGULAR];
    else if (code == CALVERA_NO_MEMORY)
        ++tally[TALLY_NO_MEMORY];
    else if (code > tally[TALLY_OTHER])
        tally[TALLY_OTHER] = code;
}

/* The public status of a point's code: the legacy raw sweep has codes of
 * its own (0 computed, 1 singular, 2 no working memory, 3 no stack, 4 a
 * bad argument), the public API's are the public ones already. */
static int public_status(int routine, int code) {
    if (routine != RAW_4X4) return code;
    switch (code) {
        case 0:
            return CALVERA_OK;
        case 1:
            return CALVERA_SINGULAR;
        case 2:
            return CALVERA_NO_MEMORY;
        case 3:
            return CALVERA_BAD_STACK;
        default:
            return CALVERA_BAD_ARGUMENT;
    }
}

/* Whether a block's tally stops the sweep: nothing more can be computed
 * without working memory, and a refused call refuses every block. */
static int tally_stops(const int *tally) {
    return tally[TALLY_NO_MEMORY] > 0 || tally[TALLY_OTHER] > 0;
}

/* The layer columns shared by both solvers at one wavelength: two complex
 * and three double columns of one length, at least one layer. */
static int32_t checked_layers(SEXP eps_o, SEXP eps_e, SEXP phi, SEXP theta, SEXP thickness) {
    const R_xlen_t n = XLENGTH(eps_o);
    if (n < 1 || n > INT_MAX) error("calvera: the stack must have 1 to %d layers", INT_MAX);
    calvera_r_check_vector(phi, REALSXP, n, "phi");
    (void)calvera_r_stack(eps_o, eps_e, theta, phi, thickness, R_NilValue, 1);
    return (int32_t)n;
}

/* The inputs of the raw sweeps, after a check for an interrupt (the first
 * thing a block does): the layer table, one wavelength, as many azimuth
 * offsets as angles. Returns the number of layers. */
static int32_t checked_raw_inputs(SEXP eps_o, SEXP eps_e, SEXP phi, SEXP theta, SEXP thickness,
                                  SEXP wavelength, SEXP angle, SEXP psi) {
    R_CheckUserInterrupt();
    const int32_t n_layers = checked_layers(eps_o, eps_e, phi, theta, thickness);
    calvera_r_check_vector(wavelength, REALSXP, 1, "wavelength");
    const R_xlen_t n = XLENGTH(angle);
    calvera_r_check_vector(angle, REALSXP, n, "angle");
    calvera_r_check_vector(psi, REALSXP, n, "psi");
    return n_layers;
}

/* The columns of a result: `n_complex` complex ones, then `n_double`
 * double ones, each of n elements. */
static void check_columns(SEXP columns, int n_complex, int n_double, R_xlen_t n) {
    if (TYPEOF(columns) != VECSXP || XLENGTH(columns) != n_complex + n_double)
        error("calvera: 'columns' must be a list of %d vectors", n_complex + n_double);
    for (int c = 0; c < n_complex + n_double; ++c)
        calvera_r_check_vector(VECTOR_ELT(columns, c), c < n_complex ? CPLXSXP : REALSXP, n,
                               "columns");
}

/* The block of a block routine: points [begin, begin + size) of a sweep,
 * on n_threads threads. */
typedef struct {
    R_xlen_t begin;
    int32_t size;
    int32_t n_threads;
} Block;

/* The checks every block routine makes of its outputs and of its block:
 * the status vector and the result columns (n_complex complex ones, then
 * n_double double ones) of a sweep of n points, the block [first, first +
 * count) within it, and the thread count. */
static Block checked_block(SEXP status, SEXP columns, int n_complex, int n_double, R_xlen_t n,
                           SEXP first, SEXP count, SEXP threads) {
    calvera_r_check_vector(status, INTSXP, n, "status");
    check_columns(columns, n_complex, n_double, n);
    Block block;
    block.begin = calvera_r_whole_number(first, (double)n, "first");
    const R_xlen_t m = calvera_r_whole_number(count, (double)INT_MAX, "count");
    if (m > n - block.begin) error("calvera: the block runs past the end of the sweep");
    block.size = (int32_t)m;
    block.n_threads = calvera_r_threads(threads);
    return block;
}

static SEXP tally_vector(const int *tally) {
    SEXP out = PROTECT(allocVector(INTSXP, TALLY_SIZE));
    memcpy(INTEGER(out), tally, TALLY_SIZE * sizeof(int));
    UNPROTECT(1);
    return out;
}

/* The inputs of a sweep over the grid of (wavelength, point) pairs, pair
 * g = w * n_points + i: permittivity columns and wavelengths per w, angles
 * and offsets per i. A sweep at one wavelength is the grid of one row. */
typedef struct Grid {
    int32_t n_layers;
    R_xlen_t n_wavelengths, n_points;
    const calvera_complex *eps_o, *eps_e;
    const double *phi, *theta, *thickness, *wavelength, *angle, *psi;
} Grid;

static Grid make_grid(int32_t n_layers, R_xlen_t n_wavelengths, SEXP eps_o, SEXP eps_e, SEXP phi,
                      SEXP theta, SEXP thickness, SEXP wavelength, SEXP angle, SEXP psi) {
    const Grid grid = {n_layers,
                       n_wavelengths,
                       XLENGTH(angle),
                       (const calvera_complex *)COMPLEX(eps_o),
                       (const calvera_complex *)COMPLEX(eps_e),
                       REAL(phi),
                       REAL(theta),
                       REAL(thickness),
                       REAL(wavelength),
                       REAL(angle),
                       REAL(psi)};
    return grid;
}

/* The scratch buffers of one block: `per_point` amplitudes and powers per
 * point. For the physical outputs the four values of a Jones block of
 * point k lie at 4 k + c in that block's array (block b at b * 4 *
 * capacity); for the raw outputs at per_point * k + c. */
typedef struct Scratch {
    int routine, per_point;
    int32_t capacity;
    calvera_complex *amplitude;
    double *power;
} Scratch;

static size_t scratch_index(const Scratch *scratch, int32_t k, int c) {
    if (scratch->routine == RAW_4X4) return (size_t)scratch->per_point * k + c;
    return (size_t)(c / 4) * 4 * scratch->capacity + 4 * (size_t)k + c % 4;
}

/* The pairs [g, g + m) of the grid into the scratch buffers from their
 * point `at` on, and their statuses, as few library calls as the rows
 * allow: the rest of a first row, whole rows together, the start of a last
 * row. */
static void call_library(const Grid *grid, R_xlen_t g, int32_t m, const Scratch *scratch,
                         int32_t at, int *status, int32_t n_threads) {
    while (m > 0) {
        const R_xlen_t w = g / grid->n_points, i = g % grid->n_points;
        const R_xlen_t rest = grid->n_points - i;
        const int32_t rows = (i == 0 && m >= grid->n_points) ? (int32_t)(m / grid->n_points) : 1;
        const int32_t points = rows > 1 ? (int32_t)grid->n_points : (int32_t)(m < rest ? m : rest);
        const R_xlen_t column = w * grid->n_layers;
        const double *angle = grid->angle + i, *psi = grid->psi + i;
        const double *lambda = grid->wavelength + w;
        calvera_complex *amplitude = scratch->amplitude + scratch_index(scratch, at, 0);
        double *power = scratch->power + scratch_index(scratch, at, 0);
        const size_t second = (size_t)4 * scratch->capacity;
        /* The rows' permittivity columns, one set per wavelength. */
        const calvera_stack stack = {grid->n_layers,       rows,        grid->eps_o + column,
                                     grid->eps_e + column, grid->theta, grid->phi,
                                     grid->thickness,      NULL};
        switch (scratch->routine) {
            case RAW_4X4:
                calvera_4x4_sweep(&grid->n_layers, &points, (const Complex *)stack.eps_o,
                                  (const Complex *)stack.eps_e, grid->phi, grid->theta,
                                  grid->thickness, lambda, power, (Complex *)amplitude, angle, psi,
                                  status, &n_threads);
                break;
            case PHYSICAL_4X4:
                calvera_solve_4x4(&stack, rows, lambda, points, angle, psi, amplitude,
                                  amplitude + second, power, power + second, status, n_threads);
                break;
            default:
                calvera_solve_2x2(&stack, rows, lambda, points, angle, psi, amplitude, power,
                                  status, n_threads);
                break;
        }
        const R_xlen_t done = (R_xlen_t)rows * points;
        at += (int32_t)done;
        status += done;
        g += done;
        m -= (int32_t)done;
    }
}

/* Points [first, first + count) of a sweep over `grid`. The sweep's point k
 * is the grid's pair k, or pair[k] when `pair` is a vector (the pairs of a
 * piece of a sweep, consecutive within the piece). */
static SEXP status_block(int routine, int per_point, const Grid *grid, SEXP pair, SEXP columns,
                         SEXP status, SEXP first, SEXP count, SEXP threads) {
    const R_xlen_t pairs = grid->n_wavelengths * grid->n_points;
    const R_xlen_t n = pair == R_NilValue ? pairs : XLENGTH(pair);
    if (pair != R_NilValue) calvera_r_check_vector(pair, REALSXP, n, "pair");
    const Block block =
        checked_block(status, columns, per_point, per_point, n, first, count, threads);
    /* The pair of the block's first point; the others follow it. */
    R_xlen_t g = block.begin;
    if (pair != R_NilValue && block.size > 0) {
        const double *index = REAL(pair);
        const double start = index[block.begin];
        if (!(start >= 0 && start == floor(start) && start + block.size <= (double)pairs) ||
            index[block.begin + block.size - 1] != start + (block.size - 1))
            error("calvera: 'pair' must hold consecutive pairs of the grid in the block");
        g = (R_xlen_t)start;
    }

    int tally[TALLY_SIZE] = {0, 0, 0};
    if (block.size == 0) return tally_vector(tally);
    Rcomplex *amplitude_column[8];
    double *power_column[8];
    for (int c = 0; c < per_point; ++c) {
        amplitude_column[c] = COMPLEX(VECTOR_ELT(columns, c));
        power_column[c] = REAL(VECTOR_ELT(columns, per_point + c));
    }
    /* The scratch buffer comes from malloc, not from R's heap: nothing
     * between here and its release can raise an R error. */
    const int32_t capacity = block.size < SCRATCH_POINTS ? block.size : SCRATCH_POINTS;
    Scratch scratch = {routine, per_point, capacity, NULL, NULL};
    scratch.power = (double *)malloc((size_t)capacity * per_point * sizeof(double));
    scratch.amplitude =
        (calvera_complex *)malloc((size_t)capacity * per_point * sizeof(calvera_complex));
    if (scratch.power == NULL || scratch.amplitude == NULL) {
        free(scratch.power);
        free(scratch.amplitude);
        error("calvera: no memory for a scratch buffer of %.0f points", (double)capacity);
    }
    const Rcomplex na_complex = {.r = NA_REAL, .i = NA_REAL};
    int *point_status = INTEGER(status);

    for (int32_t done = 0; done < block.size;) {
        const int32_t m = block.size - done < capacity ? block.size - done : capacity;
        const R_xlen_t i0 = block.begin + done;
        call_library(grid, g + done, m, &scratch, 0, point_status + i0, block.n_threads);
        for (int32_t k = 0; k < m; ++k) {
            const R_xlen_t i = i0 + k;
            const int code = public_status(routine, point_status[i]);
            point_status[i] = code;
            if (code == CALVERA_OK) {
                for (int c = 0; c < per_point; ++c) {
                    const size_t at = scratch_index(&scratch, k, c);
                    memcpy(&amplitude_column[c][i], &scratch.amplitude[at], sizeof(Rcomplex));
                    power_column[c][i] = scratch.power[at];
                }
                continue;
            }
            /* A point the library did not compute is NA in every column. */
            for (int c = 0; c < per_point; ++c) {
                amplitude_column[c][i] = na_complex;
                power_column[c][i] = NA_REAL;
            }
            count_status(tally, code, 0);
        }
        if (tally_stops(tally)) break;
        done += m;
    }
    free(scratch.power);
    free(scratch.amplitude);
    return tally_vector(tally);
}

SEXP calvera_r_sweep_4x4_block(SEXP eps_o, SEXP eps_e, SEXP phi, SEXP theta, SEXP thickness,
                               SEXP wavelength, SEXP angle, SEXP psi, SEXP columns, SEXP status,
                               SEXP first, SEXP count, SEXP threads) {
    const int32_t n_layers =
        checked_raw_inputs(eps_o, eps_e, phi, theta, thickness, wavelength, angle, psi);
    const Grid grid =
        make_grid(n_layers, 1, eps_o, eps_e, phi, theta, thickness, wavelength, angle, psi);
    return status_block(RAW_4X4, 8, &grid, R_NilValue, columns, status, first, count, threads);
}

/* The physical outputs over the grid of `wavelength` and the points (angle,
 * psi), the permittivities one column per wavelength. */
static SEXP physical_block(int routine, int per_point, SEXP eps_o, SEXP eps_e, SEXP phi, SEXP theta,
                           SEXP thickness, SEXP wavelength, SEXP angle, SEXP psi, SEXP pair,
                           SEXP columns, SEXP status, SEXP first, SEXP count, SEXP threads) {
    R_CheckUserInterrupt();
    const R_xlen_t n_wavelengths = XLENGTH(wavelength);
    if (TYPEOF(wavelength) != REALSXP || n_wavelengths < 1)
        error("calvera: 'wavelength' must be a double vector of at least one element");
    const R_xlen_t n_layers = XLENGTH(phi);
    if (n_layers < 1 || n_layers > INT_MAX)
        error("calvera: the stack must have 1 to %d layers", INT_MAX);
    (void)calvera_r_stack(eps_o, eps_e, theta, phi, thickness, R_NilValue, n_wavelengths);
    const R_xlen_t n_points = XLENGTH(angle);
    calvera_r_check_vector(angle, REALSXP, n_points, "angle");
    calvera_r_check_vector(psi, REALSXP, n_points, "psi");
    if (n_points < 1) error("calvera: the sweep must have at least one point per wavelength");
    if (pair == R_NilValue && n_wavelengths != 1)
        error("calvera: a sweep over several wavelengths needs 'pair'");
    const Grid grid = make_grid((int32_t)n_layers, n_wavelengths, eps_o, eps_e, phi, theta,
                                thickness, wavelength, angle, psi);
    return status_block(routine, per_point, &grid, pair, columns, status, first, count, threads);
}

SEXP calvera_r_physical_4x4_block(SEXP eps_o, SEXP eps_e, SEXP phi, SEXP theta, SEXP thickness,
                                  SEXP wavelength, SEXP angle, SEXP psi, SEXP pair, SEXP columns,
                                  SEXP status, SEXP first, SEXP count, SEXP threads) {
    return physical_block(PHYSICAL_4X4, 8, eps_o, eps_e, phi, theta, thickness, wavelength, angle,
                          psi, pair, columns, status, first, count, threads);
}

SEXP calvera_r_physical_2x2_block(SEXP eps_o, SEXP eps_e, SEXP phi, SEXP theta, SEXP thickness,
                                  SEXP wavelength, SEXP angle, SEXP psi, SEXP pair, SEXP columns,
                                  SEXP status, SEXP first, SEXP count, SEXP threads) {
    return physical_block(PHYSICAL_2X2, 4, eps_o, eps_e, phi, theta, thickness, wavelength, angle,
                          psi, pair, columns, status, first, count, threads);
}

SEXP calvera_r_sweep_2x2_block(SEXP eps_o, SEXP eps_e, SEXP phi, SEXP theta, SEXP thickness,
                               SEXP wavelength, SEXP angle, SEXP psi, SEXP columns, SEXP status,
                               SEXP first, SEXP count, SEXP threads) {
    const int32_t n_layers =
        checked_raw_inputs(eps_o, eps_e, phi, theta, thickness, wavelength, angle, psi);
    const R_xlen_t n = XLENGTH(angle);
    const Block block = checked_block(status, columns, 4, 4, n, first, count, threads);

    int tally[TALLY_SIZE] = {0, 0, 0};
    if (block.size == 0) return tally_vector(tally);
    Complex *amplitude[4];
    double *squared[4];
    for (int c = 0; c < 4; ++c) {
        amplitude[c] = (Complex *)COMPLEX(VECTOR_ELT(columns, c)) + block.begin;
        squared[c] = REAL(VECTOR_ELT(columns, 4 + c)) + block.begin;
    }
    /* The two-by-two sweep has no status: when it cannot get its working
     * memory it writes nothing at all. A value it never computes (NA, which
     * only an NA input could give) marks the block's first entry, and is
     * still there afterwards exactly when nothing was written. */
    squared[0][0] = NA_REAL;
    calvera_2x2_sweep(squared[0], squared[1], squared[2], squared[3], amplitude[0], amplitude[1],
                      amplitude[2], amplitude[3], &block.size, REAL(angle) + block.begin,
                      REAL(psi) + block.begin, REAL(wavelength), &n_layers, REAL(thickness),
                      REAL(theta), REAL(phi), (const Complex *)COMPLEX(eps_o),
                      (const Complex *)COMPLEX(eps_e), &block.n_threads);
    int *point_status = INTEGER(status) + block.begin;
    if (R_IsNA(squared[0][0])) {
        for (int32_t k = 0; k < block.size; ++k) point_status[k] = CALVERA_NO_MEMORY;
        tally[TALLY_NO_MEMORY] = block.size;
    } else {
        memset(point_status, 0, (size_t)block.size * sizeof(int));
    }
    return tally_vector(tally);
}

/* Scratch bytes of the absorbed fractions of one call of the library: the
 * fractions of a point lie next to each other there, one column per film
 * here, so they pass through a buffer (48 MiB, at least one point). */
#define ABSORBED_SCRATCH_BYTES ((size_t)48 << 20)

SEXP calvera_r_absorption_block(SEXP eps_o, SEXP eps_e, SEXP phi, SEXP theta, SEXP thickness,
                                SEXP wavelength, SEXP angle, SEXP psi, SEXP polarisation,
                                SEXP columns, SEXP status, SEXP first, SEXP count, SEXP threads) {
    R_CheckUserInterrupt();
    const int32_t n_layers = checked_layers(eps_o, eps_e, phi, theta, thickness);
    if (n_layers < 3) error("calvera: the stack must have a film between its half-spaces");
    const int n_films = n_layers - 2;
    const calvera_stack stack = calvera_r_stack(eps_o, eps_e, theta, phi, thickness, R_NilValue, 1);
    const double lambda = calvera_r_double(wavelength, "wavelength");
    calvera_r_check_vector(polarisation, CPLXSXP, 2, "polarisation");
    const R_xlen_t n = XLENGTH(angle);
    calvera_r_check_vector(angle, REALSXP, n, "angle");
    calvera_r_check_vector(psi, REALSXP, n, "psi");
    const Block block = checked_block(status, columns, 0, n_films + 2, n, first, count, threads);

    int tally[TALLY_SIZE] = {0, 0, 0};
    if (block.size == 0) return tally_vector(tally);
    /* The columns: the absorbed fraction of each film, then R and T. */
    double *reflected = REAL(VECTOR_ELT(columns, n_films));
    double *transmitted = REAL(VECTOR_ELT(columns, n_films + 1));
    const size_t fit = ABSORBED_SCRATCH_BYTES / ((size_t)n_films * sizeof(double));
    const int32_t scratch_points =
        fit < 1 ? 1 : (fit < (size_t)block.size ? (int32_t)fit : block.size);
    /* From malloc, not R's heap: nothing until its release raises an R
     * error (the column pointers below are taken first). */
    double **film_column = (double **)malloc((size_t)n_films * sizeof(double *));
    double *absorbed = (double *)malloc((size_t)scratch_points * n_films * sizeof(double));
    if (film_column == NULL || absorbed == NULL) {
        free(film_column);
        free(absorbed);
        error("calvera: no memory for a scratch buffer of %.0f points of %d films",
              (double)scratch_points, n_films);
    }
    for (int j = 0; j < n_films; ++j) film_column[j] = REAL(VECTOR_ELT(columns, j));
    int *point_status = INTEGER(status);
    const calvera_complex *jones = (const calvera_complex *)COMPLEX(polarisation);

    for (int32_t done = 0; done < block.size;) {
        const int32_t m = block.size - done < scratch_points ? block.size - done : scratch_points;
        const R_xlen_t i0 = block.begin + done;
        calvera_absorption(&stack, lambda, m, REAL(angle) + i0, REAL(psi) + i0, jones, absorbed,
                           reflected + i0, transmitted + i0, point_status + i0, block.n_threads);
        for (int32_t k = 0; k < m; ++k) {
            const R_xlen_t i = i0 + k;
            const int code = point_status[i];
            if (code == CALVERA_OK) {
                /* A value the library could not form is NaN; R reads it as
                 * a missing value. */
                for (int j = 0; j < n_films; ++j) {
                    const double a = absorbed[(size_t)n_films * k + j];
                    film_column[j][i] = ISNAN(a) ? NA_REAL : a;
                }
                if (ISNAN(reflected[i])) reflected[i] = NA_REAL;
                if (ISNAN(transmitted[i])) transmitted[i] = NA_REAL;
                continue;
            }
            /* A point the library did not compute is NA in every column.
             * No solution and an incident wave that carries no flux are
             * points of their own, for the R code to name; missing working
             * memory and a refused call stop the sweep. */
            for (int j = 0; j < n_films; ++j) film_column[j][i] = NA_REAL;
            reflected[i] = NA_REAL;
            transmitted[i] = NA_REAL;
            count_status(tally, code, 1);
        }
        if (tally_stops(tally)) break;
        done += m;
    }
    free(absorbed);
    free(film_column);
    return tally_vector(tally);
}

/* A vector of `type` without attributes, whose elements are all finite.
 * A compact sequence or other ALTREP vector is left to the R checks: its
 * elements would have to be expanded into memory to be read here. */
static int plain_finite(SEXP x, SEXPTYPE type, R_xlen_t length) {
    if ((SEXPTYPE)TYPEOF(x) != type || XLENGTH(x) != length || ATTRIB(x) != R_NilValue || ALTREP(x))
        return 0;
    const double *v = REAL(x);
    for (R_xlen_t i = 0; i < length; ++i)
        if (!R_FINITE(v[i])) return 0;
    return 1;
}

SEXP calvera_r_angles_pass(SEXP angle, SEXP psi, SEXP bound) {
    if (TYPEOF(bound) != REALSXP || XLENGTH(bound) != 1) return ScalarLogical(0);
    if (XLENGTH(angle) < 1 || XLENGTH(psi) < 1 || !plain_finite(angle, REALSXP, XLENGTH(angle)) ||
        !plain_finite(psi, REALSXP, XLENGTH(psi)))
        return ScalarLogical(0);
    const double largest = REAL(bound)[0];
    const double *a = REAL(angle);
    for (R_xlen_t i = 0; i < XLENGTH(angle); ++i)
        if (!(fabs(a[i]) < largest)) return ScalarLogical(0);
    return ScalarLogical(1);
}

SEXP calvera_r_new_columns(SEXP types, SEXP n) {
    if (TYPEOF(types) != STRSXP) error("calvera: 'types' must be a character vector");
    const R_xlen_t length = calvera_r_whole_number(n, (double)R_XLEN_T_MAX, "n");
    const R_xlen_t count = XLENGTH(types);
    SEXP columns = PROTECT(allocVector(VECSXP, count));
    for (R_xlen_t c = 0; c < count; ++c) {
        const char *type = CHAR(STRING_ELT(types, c));
        SEXPTYPE kind;
        if (strcmp(type, "double") == 0)
            kind = REALSXP;
        else if (strcmp(type, "complex") == 0)
            kind = CPLXSXP;
        else if (strcmp(type, "integer") == 0)
            kind = INTSXP;
        else
            error("calvera: unknown column type '%s'", type);
        SET_VECTOR_ELT(columns, c, allocVector(kind, length));
    }
    setAttrib(columns, R_NamesSymbol, getAttrib(types, R_NamesSymbol));
    UNPROTECT(1);
    return columns;
}

/* The first byte of element `start` of a double, complex or integer vector,
 * and the size of one element. */
static char *element_address(SEXP x, R_xlen_t start, size_t *size) {
    switch (TYPEOF(x)) {
        case REALSXP:
            *size = sizeof(double);
            return (char *)(REAL(x) + start);
        case CPLXSXP:
            *size = sizeof(Rcomplex);
            return (char *)(COMPLEX(x) + start);
        case INTSXP:
            *size = sizeof(int);
            return (char *)(INTEGER(x) + start);
        default:
            error("calvera: only double, complex and integer vectors are copied");
    }
    return NULL;
}

SEXP calvera_r_copy_points(SEXP into, SEXP from, SEXP offset) {
    if (TYPEOF(into) != VECSXP || TYPEOF(from) != VECSXP || XLENGTH(into) != XLENGTH(from))
        error("calvera: 'into' and 'from' must be lists of the same length");
    for (R_xlen_t c = 0; c < XLENGTH(into); ++c) {
        SEXP to = VECTOR_ELT(into, c);
        SEXP part = VECTOR_ELT(from, c);
        if (TYPEOF(part) != TYPEOF(to)) error("calvera: vector %.0f differs in type", (double)c);
        const R_xlen_t start = calvera_r_whole_number(offset, (double)XLENGTH(to), "offset");
        if (XLENGTH(part) > XLENGTH(to) - start)
            error("calvera: vector %.0f does not fit at the offset", (double)c);
        if (XLENGTH(part) == 0) continue;
        size_t size;
        char *target = element_address(to, start, &size);
        memcpy(target, element_address(part, 0, &size), (size_t)XLENGTH(part) * size);
    }
    return R_NilValue;
}
