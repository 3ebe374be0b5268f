/*
 * Checks of the R vectors that the package's .Call routines pass to the
 * library: types and lengths only, so that a call by hand with a wrong
 * vector is refused with an R error instead of reading past its end. What
 * the values mean (a finite permittivity, a thickness not negative, an
 * angle before grazing incidence) is checked once, by the library, which
 * answers with a status.
 */
#include <R.h>
#include <Rinternals.h>
#include <limits.h>
#include <math.h>

#include "r/arguments.h"

/* R's error() does not return to its caller, so code after a call to this check can rely on both
   the type and the length. */
void calvera_r_check_vector(SEXP x, SEXPTYPE type, R_xlen_t length, const char *name) {
    if ((SEXPTYPE)TYPEOF(x) != type)
        error("calvera: '%s' must be a %s vector", name, type2char(type));
    /* Lengths are printed as doubles because an R_xlen_t can exceed what %d takes. */
    if (XLENGTH(x) != length)
        error("calvera: '%s' must have %.0f elements, not %.0f", name, (double)length,
              (double)XLENGTH(x));
}

R_xlen_t calvera_r_whole_number(SEXP x, double largest, const char *name) {
    if ((TYPEOF(x) != REALSXP && TYPEOF(x) != INTSXP) || XLENGTH(x) != 1)
        error("calvera: '%s' must be one number", name);
    const double value = asReal(x);
    /* An integer NA reaches this test as a real NA through asReal() and fails R_FINITE. The range
       test comes before the cast, so callers that narrow the result rely on `largest` fitting
       their type. */
    if (!R_FINITE(value) || value < 0 || value != floor(value) || value > largest)
        error("calvera: '%s' must be a whole number from 0 to %.0f", name, largest);
    return (R_xlen_t)value;
}

int32_t calvera_r_entries(SEXP x, SEXPTYPE type, R_xlen_t per_entry, const char *name) {
    if ((SEXPTYPE)TYPEOF(x) != type)
        error("calvera: '%s' must be a %s vector", name, type2char(type));
    const R_xlen_t n = XLENGTH(x);
    /* With per_entry 16, 32 values give 2 entries, 40 are refused and an empty vector gives 0.
       per_entry must not be 0, since it divides here. */
    if (n % per_entry != 0)
        error("calvera: '%s' must hold %.0f values per entry", name, (double)per_entry);
    if (n / per_entry > INT_MAX) error("calvera: '%s' has more than %d entries", name, INT_MAX);
    return (int32_t)(n / per_entry);
}

/* Nothing is coerced: an integer such as 1L is refused, while NA or NaN of type double passes
   through. */
double calvera_r_double(SEXP x, const char *name) {
    if (TYPEOF(x) != REALSXP || XLENGTH(x) != 1) error("calvera: '%s' must be one double", name);
    return REAL(x)[0];
}

int32_t calvera_r_int(SEXP x, const char *name) {
    if (TYPEOF(x) != INTSXP || XLENGTH(x) != 1) error("calvera: '%s' must be one integer", name);
    return INTEGER(x)[0];
}

calvera_stack calvera_r_stack(SEXP eps_o, SEXP eps_e, SEXP theta, SEXP phi, SEXP thickness,
                              SEXP coherent, R_xlen_t n_sets) {
    /* The length of phi sets the layer count that the other columns must match. With 3 layers and
       2 sets, eps_o and eps_e need 6 values each, the other columns 3. */
    const R_xlen_t n = XLENGTH(phi);
    /* This must precede the products n * n_sets below: two counts that each fit an int can still
       multiply past R_XLEN_T_MAX. The n > 0 test avoids dividing by zero for an empty stack. */
    if (n > INT_MAX || n_sets > INT_MAX || (n > 0 && n_sets > R_XLEN_T_MAX / n))
        error("calvera: the stack has too many layers");
    calvera_r_check_vector(eps_o, CPLXSXP, n * n_sets, "eps_o");
    calvera_r_check_vector(eps_e, CPLXSXP, n * n_sets, "eps_e");
    calvera_r_check_vector(theta, REALSXP, n, "theta");
    calvera_r_check_vector(phi, REALSXP, n, "phi");
    calvera_r_check_vector(thickness, REALSXP, n, "thickness");
    if (coherent != R_NilValue) calvera_r_check_vector(coherent, INTSXP, n, "coherent");
    /* Rcomplex and calvera_complex are both two doubles, real part first. */
    const calvera_stack stack = {(int32_t)n,
                                 (int32_t)n_sets,
                                 (const calvera_complex *)COMPLEX(eps_o),
                                 (const calvera_complex *)COMPLEX(eps_e),
                                 REAL(theta),
                                 REAL(phi),
                                 REAL(thickness),
                                 coherent == R_NilValue ? NULL : INTEGER(coherent)};
    return stack;
}

SEXP calvera_r_outputs(int n, const char *const *names, const SEXPTYPE *types,
                       const R_xlen_t *lengths) {
    SEXP out = PROTECT(allocVector(VECSXP, n));
    SEXP labels = PROTECT(allocVector(STRSXP, n));
    for (int k = 0; k < n; ++k) {
        /* Each new vector goes straight into the protected list, which keeps it reachable when the
           next allocation triggers a garbage collection. */
        SET_VECTOR_ELT(out, k, allocVector(types[k], lengths[k]));
        SET_STRING_ELT(labels, k, mkChar(names[k]));
    }
    setAttrib(out, R_NamesSymbol, labels);
    UNPROTECT(2);
    return out;
}

int32_t calvera_r_threads(SEXP threads) {
    /* The INT_MAX limit makes the narrowing cast lossless. */
    return (int32_t)calvera_r_whole_number(threads, (double)INT_MAX, "threads");
}

SEXP calvera_r_stack_fault(int32_t status, int32_t layer, const char *argument, const char *rule) {
    const char *const names[] = {"status", "layer", "argument", "rule"};
    SEXP out = PROTECT(allocVector(VECSXP, 4));
    SEXP labels = PROTECT(allocVector(STRSXP, 4));
    SET_VECTOR_ELT(out, 0, ScalarInteger(status));
    /* Layers count from 0 in C and from 1 in R: layer 2 becomes 3, and -1 becomes 0. */
    SET_VECTOR_ELT(out, 1, ScalarInteger(layer + 1));
    SET_VECTOR_ELT(out, 2, mkString(argument));
    SET_VECTOR_ELT(out, 3, mkString(rule));
    for (int k = 0; k < 4; ++k) SET_STRING_ELT(labels, k, mkChar(names[k]));
    setAttrib(out, R_NamesSymbol, labels);
    UNPROTECT(2);
    return out;
}
