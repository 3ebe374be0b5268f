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
 * Every argument is checked before anything is read or written, so a call
 * by hand with wrong types or lengths is refused with an error instead of
 * reading past a vector.
 */
#include <R.h>
#include <Rinternals.h>
#include <limits.h>
#include <math.h>
#include <string.h>

#include "calvera.h"
#include "r/sweep_blocks.h"

/* The four-by-four sweep writes each point's eight amplitudes and eight
 * powers next to each other; they pass through a scratch buffer of at most
 * this many points on their way into the columns (48 MiB), large enough
 * that starting the library's threads is negligible next to one buffer's
 * work, small next to the results of a long sweep. */
#define SCRATCH_POINTS 262144

/* Tallies of the per-point status codes of one block: index 0 counts
 * singular points (1), index 1 points not computed for want of working
 * memory (2), index 2 any other code. */
enum { TALLY_SINGULAR, TALLY_NO_MEMORY, TALLY_OTHER, TALLY_SIZE };

static void check_vector(SEXP x, SEXPTYPE type, R_xlen_t length, const char *name) {
    if (TYPEOF(x) != type) error("calvera: '%s' must be a %s vector", name, type2char(type));
    if (XLENGTH(x) != length)
        error("calvera: '%s' must have %.0f elements, not %.0f", name, (double)length,
              (double)XLENGTH(x));
}

/* A whole number from 0 to `largest`, given as one double or integer. */
static R_xlen_t whole_number(SEXP x, double largest, const char *name) {
    if ((TYPEOF(x) != REALSXP && TYPEOF(x) != INTSXP) || XLENGTH(x) != 1)
        error("calvera: '%s' must be one number", name);
    const double value = asReal(x);
    if (!R_FINITE(value) || value < 0 || value != floor(value) || value > largest)
        error("calvera: '%s' must be a whole number from 0 to %.0f", name, largest);
    return (R_xlen_t)value;
}

/* The layer table shared by both solvers: two complex and three double
 * columns of one length, at least one layer. */
static int32_t checked_layers(SEXP eps_o, SEXP eps_e, SEXP phi, SEXP theta, SEXP thickness) {
    const R_xlen_t n = XLENGTH(eps_o);
    if (n < 1 || n > INT_MAX) error("calvera: the stack must have 1 to %d layers", INT_MAX);
    check_vector(eps_o, CPLXSXP, n, "eps_o");
    check_vector(eps_e, CPLXSXP, n, "eps_e");
    check_vector(phi, REALSXP, n, "phi");
    check_vector(theta, REALSXP, n, "theta");
    check_vector(thickness, REALSXP, n, "thickness");
    return (int32_t)n;
}

/* The block [first, first + count) of a sweep of n points. */
static void checked_block(SEXP first, SEXP count, R_xlen_t n, R_xlen_t *begin, int32_t *size) {
    *begin = whole_number(first, (double)n, "first");
    const R_xlen_t m = whole_number(count, (double)INT_MAX, "count");
    if (m > n - *begin) error("calvera: the block runs past the end of the sweep");
    *size = (int32_t)m;
}

/* The columns of a result: `n_complex` complex ones, then `n_double`
 * double ones, each of n elements. */
static void check_columns(SEXP columns, int n_complex, int n_double, R_xlen_t n) {
    if (TYPEOF(columns) != VECSXP || XLENGTH(columns) != n_complex + n_double)
        error("calvera: 'columns' must be a list of %d vectors", n_complex + n_double);
    for (int c = 0; c < n_complex + n_double; ++c)
        check_vector(VECTOR_ELT(columns, c), c < n_complex ? CPLXSXP : REALSXP, n, "columns");
}

static SEXP tally_vector(const int *tally) {
    SEXP out = PROTECT(allocVector(INTSXP, TALLY_SIZE));
    memcpy(INTEGER(out), tally, TALLY_SIZE * sizeof(int));
    UNPROTECT(1);
    return out;
}

SEXP calvera_r_sweep_4x4_block(SEXP eps_o, SEXP eps_e, SEXP phi, SEXP theta, SEXP thickness,
                               SEXP wavelength, SEXP angle, SEXP psi, SEXP columns, SEXP status,
                               SEXP first, SEXP count, SEXP threads) {
    R_CheckUserInterrupt();
    const int32_t n_layers = checked_layers(eps_o, eps_e, phi, theta, thickness);
    check_vector(wavelength, REALSXP, 1, "wavelength");
    const R_xlen_t n = XLENGTH(angle);
    check_vector(angle, REALSXP, n, "angle");
    check_vector(psi, REALSXP, n, "psi");
    check_vector(status, INTSXP, n, "status");
    check_columns(columns, 8, 8, n);
    R_xlen_t begin;
    int32_t size;
    checked_block(first, count, n, &begin, &size);
    const int32_t n_threads = asInteger(threads);

    int tally[TALLY_SIZE] = {0, 0, 0};
    if (size == 0) return tally_vector(tally);
    Rcomplex *amplitude_column[8];
    double *power_column[8];
    for (int c = 0; c < 8; ++c) {
        amplitude_column[c] = COMPLEX(VECTOR_ELT(columns, c));
        power_column[c] = REAL(VECTOR_ELT(columns, 8 + c));
    }
    const int32_t scratch_points = size < SCRATCH_POINTS ? size : SCRATCH_POINTS;
    double *power = (double *)R_alloc((size_t)scratch_points * 8, sizeof(double));
    Complex *amplitude = (Complex *)R_alloc((size_t)scratch_points * 8, sizeof(Complex));
    const Rcomplex na_complex = {.r = NA_REAL, .i = NA_REAL};
    int *point_status = INTEGER(status);

    for (int32_t done = 0; done < size;) {
        const int32_t m = size - done < scratch_points ? size - done : scratch_points;
        const R_xlen_t i0 = begin + done;
        calvera_4x4_sweep(&n_layers, &m, (const Complex *)COMPLEX(eps_o),
                          (const Complex *)COMPLEX(eps_e), REAL(phi), REAL(theta), REAL(thickness),
                          REAL(wavelength), power, amplitude, REAL(angle) + i0, REAL(psi) + i0,
                          point_status + i0, &n_threads);
        for (int32_t k = 0; k < m; ++k) {
            const R_xlen_t i = i0 + k;
            const int code = point_status[i];
            if (code == 0) {
                for (int c = 0; c < 8; ++c) {
                    const Complex z = amplitude[8 * (size_t)k + c];
                    amplitude_column[c][i].r = z.re;
                    amplitude_column[c][i].i = z.im;
                    power_column[c][i] = power[8 * (size_t)k + c];
                }
                continue;
            }
            /* A point the library did not compute is NA in every column. */
            for (int c = 0; c < 8; ++c) {
                amplitude_column[c][i] = na_complex;
                power_column[c][i] = NA_REAL;
            }
            if (code == 1)
                ++tally[TALLY_SINGULAR];
            else if (code == 2)
                ++tally[TALLY_NO_MEMORY];
            else
                ++tally[TALLY_OTHER];
        }
        /* Without working memory nothing more can be computed. */
        if (tally[TALLY_NO_MEMORY] > 0 || tally[TALLY_OTHER] > 0) break;
        done += m;
    }
    return tally_vector(tally);
}

SEXP calvera_r_sweep_2x2_block(SEXP eps_o, SEXP eps_e, SEXP phi, SEXP theta, SEXP thickness,
                               SEXP wavelength, SEXP angle, SEXP psi, SEXP columns, SEXP status,
                               SEXP first, SEXP count, SEXP threads) {
    R_CheckUserInterrupt();
    const int32_t n_layers = checked_layers(eps_o, eps_e, phi, theta, thickness);
    check_vector(wavelength, REALSXP, 1, "wavelength");
    const R_xlen_t n = XLENGTH(angle);
    check_vector(angle, REALSXP, n, "angle");
    check_vector(psi, REALSXP, n, "psi");
    check_vector(status, INTSXP, n, "status");
    check_columns(columns, 4, 4, n);
    R_xlen_t begin;
    int32_t size;
    checked_block(first, count, n, &begin, &size);
    const int32_t n_threads = asInteger(threads);

    int tally[TALLY_SIZE] = {0, 0, 0};
    if (size == 0) return tally_vector(tally);
    Complex *amplitude[4];
    double *squared[4];
    for (int c = 0; c < 4; ++c) {
        amplitude[c] = (Complex *)COMPLEX(VECTOR_ELT(columns, c)) + begin;
        squared[c] = REAL(VECTOR_ELT(columns, 4 + c)) + begin;
    }
    /* The two-by-two sweep has no status: when it cannot get its working
     * memory it writes nothing at all. A value it never computes (NA, which
     * only an NA input could give) marks the block's first entry, and is
     * still there afterwards exactly when nothing was written. */
    squared[0][0] = NA_REAL;
    calvera_2x2_sweep(squared[0], squared[1], squared[2], squared[3], amplitude[0], amplitude[1],
                      amplitude[2], amplitude[3], &size, REAL(angle) + begin, REAL(psi) + begin,
                      REAL(wavelength), &n_layers, REAL(thickness), REAL(theta), REAL(phi),
                      (const Complex *)COMPLEX(eps_o), (const Complex *)COMPLEX(eps_e), &n_threads);
    int *point_status = INTEGER(status) + begin;
    if (R_IsNA(squared[0][0])) {
        for (int32_t k = 0; k < size; ++k) point_status[k] = 2;
        tally[TALLY_NO_MEMORY] = size;
    } else {
        memset(point_status, 0, (size_t)size * sizeof(int));
    }
    return tally_vector(tally);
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
        const R_xlen_t start = whole_number(offset, (double)XLENGTH(to), "offset");
        if (XLENGTH(part) > XLENGTH(to) - start)
            error("calvera: vector %.0f does not fit at the offset", (double)c);
        if (XLENGTH(part) == 0) continue;
        size_t size;
        char *target = element_address(to, start, &size);
        memcpy(target, element_address(part, 0, &size), (size_t)XLENGTH(part) * size);
    }
    return R_NilValue;
}
