/* Checks and shaping of the R vectors that the package's .Call routines
 * hand to the library (see arguments.c). */
#ifndef CALVERA_R_ARGUMENTS_H
#define CALVERA_R_ARGUMENTS_H

#include <Rinternals.h>
#include <stdint.h>

#include "calvera/types.h"

/* Stops with an R error unless `x` is a vector of `type` with `length`
 * elements. */
void calvera_r_check_vector(SEXP x, SEXPTYPE type, R_xlen_t length, const char *name);

/* A whole number from 0 to `largest`, given as one double or integer. */
R_xlen_t calvera_r_whole_number(SEXP x, double largest, const char *name);

/* The number of entries of a vector of `type` holding `per_entry` values
 * per entry, as the library's 32-bit count. */
int32_t calvera_r_entries(SEXP x, SEXPTYPE type, R_xlen_t per_entry, const char *name);

/* One double, or one integer, as the library takes it by value. */
double calvera_r_double(SEXP x, const char *name);
int32_t calvera_r_int(SEXP x, const char *name);

/* The library's stack over R's layer columns: eps_o and eps_e complex
 * vectors of n_layers * n_sets values (layer fastest), theta, phi and
 * thickness double vectors of n_layers, coherent NULL (every layer
 * coherent) or an integer vector of n_layers flags. Only types and lengths
 * are checked here; the values are the library's to judge. The stack points
 * into the vectors, which must outlive it. */
calvera_stack calvera_r_stack(SEXP eps_o, SEXP eps_e, SEXP theta, SEXP phi, SEXP thickness,
                              SEXP coherent, R_xlen_t n_sets);

/* A new named list of `n` new vectors, element k named names[k], of type
 * types[k] and lengths[k] elements (not set: the library writes every one).
 * Returned unprotected, as allocVector() returns. */
SEXP calvera_r_outputs(int n, const char *const *names, const SEXPTYPE *types,
                       const R_xlen_t *lengths);

/* The thread count as the user gave it (a whole number, 0 for one thread
 * per hardware thread), for the library to decide on. */
int32_t calvera_r_threads(SEXP threads);

/* A stack check's outcome for R: list(status, layer (from 1; 0 for the
 * whole stack), argument, rule). */
SEXP calvera_r_stack_fault(int32_t status, int32_t layer, const char *argument, const char *rule);

#endif
