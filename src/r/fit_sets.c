/*
 * The R package's model evaluations for fits: the four-by-four physical
 * outputs of several stacks (one per parameter set: the current estimate,
 * or the perturbed sets of a Jacobian) at the measured points of a data
 * set, in one call.
 *
 * The measured points are given as blocks: a block is a run of consecutive
 * wavelengths measured at the same angles, and takes one call of the
 * library's spectral sweep per stack (split further only where the stack's
 * axes or thicknesses change from one wavelength to the next). A data set
 * measured at the same angles at every wavelength is a single block.
 * Stacks of several data sets (the samples of a fit that spans them) are
 * computed in one call, each at its own data set's points. The
 * stacks are shared out among threads, each stack computed by one of them,
 * so a Jacobian's columns are computed together; every stack's results are
 * those of the library's sweep, whatever the thread count.
 *
 * A stack is either one of uniaxial layers (eps_o, eps_e, phi, theta,
 * thickness) or one of general layers (eps: the 9 entries of each layer's
 * permittivity tensor, column by column, and thickness), solved by the
 * library's tensor solver over the same blocks.
 */
#include <R.h>
#include <Rinternals.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "calvera.h"
#include "r/fit_sets.h"

/* The measured points of one data set: blocks of consecutive wavelengths
 * measured at the same angles. */
typedef struct FitPoints {
    const double *wavelength, *angle, *psi;
    int n_waves;
    const int *block_wave, *block_waves, *block_angle, *block_angles;
    int n_blocks;
    R_xlen_t n_points;
} FitPoints;

/* One stack: n layers at every wavelength of its data set, each column of
 * the five layer properties one wavelength (or, for general layers, of the
 * tensors, 9 entries per layer, and the thicknesses); its points and where
 * its results begin. */
typedef struct FitStack {
    int32_t n_layers;
    const calvera_complex *eps_o, *eps_e;
    const double *phi, *theta, *thickness;
    const calvera_complex *eps; /* general layers; NULL for uniaxial ones */
    const FitPoints *points;
    R_xlen_t offset;
} FitStack;

typedef struct FitJob {
    const FitStack *stacks;
    int n_stacks;
    calvera_complex *r, *t;
    double *R, *T;
    int *status;
    int32_t inner_threads;
    int stride, first;
} FitJob;

/* Whether wavelength w of a stack has the axes and thicknesses of w - 1. */
static int same_geometry(const FitStack *s, int w) {
    const size_t n = (size_t)s->n_layers, bytes = n * sizeof(double);
    const size_t now = (size_t)w * n, before = now - n;
    if (s->eps != NULL) return memcmp(s->thickness + now, s->thickness + before, bytes) == 0;
    return memcmp(s->phi + now, s->phi + before, bytes) == 0 &&
           memcmp(s->theta + now, s->theta + before, bytes) == 0 &&
           memcmp(s->thickness + now, s->thickness + before, bytes) == 0;
}

/* Every point of stack k, block after block. */
static void compute_stack(const FitJob *job, int k) {
    const FitStack *s = &job->stacks[k];
    const FitPoints *p = s->points;
    R_xlen_t point = 0;
    for (int b = 0; b < p->n_blocks; ++b) {
        const int32_t n_angles = p->block_angles[b];
        const double *angle = p->angle + p->block_angle[b];
        const double *psi = p->psi + p->block_angle[b];
        const int last = p->block_wave[b] + p->block_waves[b];
        for (int w = p->block_wave[b]; w < last;) {
            int end = w + 1;
            while (end < last && same_geometry(s, end)) ++end;
            const int32_t n_waves = end - w;
            const size_t column = (size_t)w * (size_t)s->n_layers;
            const R_xlen_t at = s->offset + point;
            if (s->eps != NULL) {
                const calvera_tensor_stack tensors = {s->n_layers, n_waves, s->eps + 9 * column,
                                                      s->thickness + column, NULL};
                calvera_solve_tensor_4x4(&tensors, n_waves, p->wavelength + w, n_angles, angle, psi,
                                         job->r + 4 * at, job->t + 4 * at, job->R + 4 * at,
                                         job->T + 4 * at, job->status + at, job->inner_threads);
                point += (R_xlen_t)n_waves * n_angles;
                w = end;
                continue;
            }
            /* One permittivity set per wavelength of the run. */
            const calvera_stack stack = {
                s->n_layers,       n_waves,         s->eps_o + column,     s->eps_e + column,
                s->theta + column, s->phi + column, s->thickness + column, NULL};
            calvera_solve_4x4(&stack, n_waves, p->wavelength + w, n_angles, angle, psi,
                              job->r + 4 * at, job->t + 4 * at, job->R + 4 * at, job->T + 4 * at,
                              job->status + at, job->inner_threads);
            point += (R_xlen_t)n_waves * n_angles;
            w = end;
        }
    }
}

static void *run_stacks(void *data) {
    const FitJob *job = (const FitJob *)data;
    for (int k = job->first; k < job->n_stacks; k += job->stride) compute_stack(job, k);
    return NULL;
}

static void check_type(SEXP x, SEXPTYPE type, R_xlen_t length, const char *name) {
    if ((SEXPTYPE)TYPEOF(x) != type || XLENGTH(x) != length)
        error("calvera: '%s' must be a %s vector of %.0f elements", name, type2char(type),
              (double)length);
}

static SEXP element_or_null(SEXP list, const char *name) {
    SEXP names = getAttrib(list, R_NamesSymbol);
    if (TYPEOF(names) != STRSXP) return R_NilValue;
    for (R_xlen_t i = 0; i < XLENGTH(list); ++i)
        if (strcmp(CHAR(STRING_ELT(names, i)), name) == 0) return VECTOR_ELT(list, i);
    return R_NilValue;
}

static SEXP element(SEXP list, const char *name) {
    SEXP x = element_or_null(list, name);
    if (x == R_NilValue) error("calvera: a stack of the fit has no '%s'", name);
    return x;
}

/* Reads data set g's wavelengths, angles and blocks. */
static void read_points(FitPoints *p, SEXP wavelength, SEXP angle, SEXP blocks, int g) {
    if (TYPEOF(wavelength) != REALSXP || XLENGTH(wavelength) < 1 || XLENGTH(wavelength) > INT_MAX)
        error("calvera: 'wavelength' %d must be a double vector of at least one element", g + 1);
    if (TYPEOF(angle) != REALSXP || XLENGTH(angle) > INT_MAX)
        error("calvera: 'angle' %d must be a double vector", g + 1);
    if (TYPEOF(blocks) != INTSXP || XLENGTH(blocks) % 4 != 0 || XLENGTH(blocks) == 0)
        error("calvera: 'blocks' %d must hold four integers per block", g + 1);
    const int n_waves = (int)XLENGTH(wavelength);
    const R_xlen_t n_angles = XLENGTH(angle);
    const int n_blocks = (int)(XLENGTH(blocks) / 4);
    const int *b = INTEGER(blocks);
    /* Column-major 4 x n_blocks: first wavelength (from 0), wavelengths,
     * first angle (from 0), angles. */
    R_xlen_t n_points = 0;
    int next_wave = 0;
    int *wave = (int *)R_alloc((size_t)n_blocks, sizeof(int));
    int *waves = (int *)R_alloc((size_t)n_blocks, sizeof(int));
    int *first_angle = (int *)R_alloc((size_t)n_blocks, sizeof(int));
    int *angles = (int *)R_alloc((size_t)n_blocks, sizeof(int));
    for (int k = 0; k < n_blocks; ++k) {
        const int w = b[4 * k], nw = b[4 * k + 1], a = b[4 * k + 2], na = b[4 * k + 3];
        if (w != next_wave || nw < 1 || nw > n_waves - w || a < 0 || na < 1 || na > n_angles - a)
            error(
                "calvera: block %d of data set %d does not lie within the wavelengths and "
                "angles",
                k + 1, g + 1);
        next_wave = w + nw;
        n_points += (R_xlen_t)nw * na;
        wave[k] = w;
        waves[k] = nw;
        first_angle[k] = a;
        angles[k] = na;
    }
    if (next_wave != n_waves)
        error("calvera: the blocks of data set %d must cover every wavelength once", g + 1);
    double *psi = (double *)R_alloc(n_angles > 0 ? (size_t)n_angles : 1, sizeof(double));
    for (R_xlen_t i = 0; i < n_angles; ++i) psi[i] = 0.0;
    p->wavelength = REAL(wavelength);
    p->angle = REAL(angle);
    p->psi = psi;
    p->n_waves = n_waves;
    p->block_wave = wave;
    p->block_waves = waves;
    p->block_angle = first_angle;
    p->block_angles = angles;
    p->n_blocks = n_blocks;
    p->n_points = n_points;
}

SEXP calvera_r_fit_4x4(SEXP stacks, SEXP wavelength, SEXP angle, SEXP blocks, SEXP threads,
                       SEXP group) {
    R_CheckUserInterrupt();
    if (TYPEOF(stacks) != VECSXP || XLENGTH(stacks) < 1 || XLENGTH(stacks) > INT_MAX)
        error("calvera: 'stacks' must be a list of at least one stack");
    const int n_stacks = (int)XLENGTH(stacks);
    /* One data set, or a list of them with the data set of each stack. */
    const int listed = TYPEOF(wavelength) == VECSXP;
    const int n_groups = listed ? (int)XLENGTH(wavelength) : 1;
    if (listed && (n_groups < 1 || TYPEOF(angle) != VECSXP || XLENGTH(angle) != n_groups ||
                   TYPEOF(blocks) != VECSXP || XLENGTH(blocks) != n_groups))
        error(
            "calvera: 'wavelength', 'angle' and 'blocks' must be lists of one entry per data "
            "set");
    FitPoints *groups = (FitPoints *)R_alloc((size_t)n_groups, sizeof(FitPoints));
    for (int g = 0; g < n_groups; ++g) {
        if (listed)
            read_points(&groups[g], VECTOR_ELT(wavelength, g), VECTOR_ELT(angle, g),
                        VECTOR_ELT(blocks, g), g);
        else
            read_points(&groups[g], wavelength, angle, blocks, g);
    }
    if (group != R_NilValue && (TYPEOF(group) != INTSXP || XLENGTH(group) != n_stacks))
        error("calvera: 'group' must give the data set of every stack");
    const int requested = asInteger(threads);
    if (requested == NA_INTEGER || requested < 1) error("calvera: 'threads' must be positive");

    FitStack *s = (FitStack *)R_alloc((size_t)n_stacks, sizeof(FitStack));
    R_xlen_t total = 0;
    for (int k = 0; k < n_stacks; ++k) {
        const int g = group == R_NilValue ? 0 : INTEGER(group)[k] - 1;
        if (g < 0 || g >= n_groups) error("calvera: stack %d names no data set", k + 1);
        const int n_waves = groups[g].n_waves;
        SEXP stack = VECTOR_ELT(stacks, k);
        if (TYPEOF(stack) != VECSXP) error("calvera: stack %d is not a list", k + 1);
        SEXP thickness = element(stack, "thickness");
        const R_xlen_t cells = XLENGTH(thickness);
        if (cells < n_waves || cells % n_waves != 0 || cells / n_waves > INT_MAX)
            error("calvera: stack %d must hold one column of layers per wavelength", k + 1);
        SEXP eps = element_or_null(stack, "eps");
        s[k].points = &groups[g];
        s[k].offset = total;
        total += groups[g].n_points;
        s[k].n_layers = (int32_t)(cells / n_waves);
        if (eps != R_NilValue) {
            check_type(eps, CPLXSXP, 9 * cells, "eps");
            check_type(thickness, REALSXP, cells, "thickness");
            s[k].eps_o = s[k].eps_e = NULL;
            s[k].phi = s[k].theta = NULL;
            s[k].thickness = REAL(thickness);
            s[k].eps = (const calvera_complex *)COMPLEX(eps);
            continue;
        }
        SEXP phi = element(stack, "phi");
        check_type(element(stack, "eps_o"), CPLXSXP, cells, "eps_o");
        check_type(element(stack, "eps_e"), CPLXSXP, cells, "eps_e");
        check_type(phi, REALSXP, cells, "phi");
        check_type(element(stack, "theta"), REALSXP, cells, "theta");
        check_type(element(stack, "thickness"), REALSXP, cells, "thickness");
        s[k].eps_o = (const calvera_complex *)COMPLEX(element(stack, "eps_o"));
        s[k].eps_e = (const calvera_complex *)COMPLEX(element(stack, "eps_e"));
        s[k].phi = REAL(phi);
        s[k].theta = REAL(element(stack, "theta"));
        s[k].thickness = REAL(thickness);
        s[k].eps = NULL;
    }

    SEXP r = PROTECT(allocVector(CPLXSXP, 4 * total));
    SEXP t = PROTECT(allocVector(CPLXSXP, 4 * total));
    SEXP R = PROTECT(allocVector(REALSXP, 4 * total));
    SEXP T = PROTECT(allocVector(REALSXP, 4 * total));
    SEXP status = PROTECT(allocVector(INTSXP, total));
    /* One thread per stack up to the request; what is left of the request
     * goes to each stack's own sweep. */
    const int outer = requested < n_stacks ? requested : n_stacks;
    const FitJob job = {s,
                        n_stacks,
                        (calvera_complex *)COMPLEX(r),
                        (calvera_complex *)COMPLEX(t),
                        REAL(R),
                        REAL(T),
                        INTEGER(status),
                        (int32_t)(requested / outer),
                        outer,
                        0};

    /* Nothing from here to the joins can raise an R error. */
    FitJob *jobs = (FitJob *)R_alloc((size_t)outer, sizeof(FitJob));
    pthread_t *handles = (pthread_t *)R_alloc((size_t)outer, sizeof(pthread_t));
    int *started = (int *)R_alloc((size_t)outer, sizeof(int));
    for (int t = 0; t < outer; ++t) {
        jobs[t] = job;
        jobs[t].first = t;
        started[t] = t > 0 && pthread_create(&handles[t], NULL, run_stacks, &jobs[t]) == 0;
    }
    /* The calling thread takes its own share, and that of any thread that
     * could not be started. */
    run_stacks(&jobs[0]);
    for (int t = 1; t < outer; ++t) {
        if (started[t])
            pthread_join(handles[t], NULL);
        else
            run_stacks(&jobs[t]);
    }

    const char *names_of[5] = {"r", "t", "R", "T", "status"};
    SEXP values[5] = {r, t, R, T, status};
    SEXP out = PROTECT(allocVector(VECSXP, 5));
    SEXP names = PROTECT(allocVector(STRSXP, 5));
    for (int k = 0; k < 5; ++k) {
        SET_VECTOR_ELT(out, k, values[k]);
        SET_STRING_ELT(names, k, mkChar(names_of[k]));
    }
    setAttrib(out, R_NamesSymbol, names);
    UNPROTECT(7);
    return out;
}
