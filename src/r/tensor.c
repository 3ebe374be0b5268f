/*
 * The .Call routines of tensor stacks over include/calvera/tensor.h: each
 * checks the types and lengths of its R vectors, calls one library function
 * and returns its outputs as a named list with the statuses. The values are
 * the library's to judge.
 */
#define CALVERA_NO_LEGACY
#include <R.h>
#include <Rinternals.h>
#include <limits.h>

#include "calvera.h"
#include "r/arguments.h"
#include "r/tensor.h"

/* The tensors of n layers: principal values (3 complex per layer) and Euler
 * angles (3 doubles per layer, radians) to 9 complex values per layer,
 * column by column, with a status per layer. */
SEXP calvera_r_tensor_of_principal(SEXP principal, SEXP euler) {
    const int32_t n = calvera_r_entries(principal, CPLXSXP, 3, "principal");
    calvera_r_check_vector(euler, REALSXP, 3 * (R_xlen_t)n, "euler");
    const char *const names[] = {"eps", "status"};
    const SEXPTYPE types[] = {CPLXSXP, INTSXP};
    const R_xlen_t lengths[] = {9 * (R_xlen_t)n, n};
    SEXP out = PROTECT(calvera_r_outputs(2, names, types, lengths));
    const calvera_complex *p = (const calvera_complex *)COMPLEX(principal);
    calvera_complex *eps = (calvera_complex *)COMPLEX(VECTOR_ELT(out, 0));
    int *status = INTEGER(VECTOR_ELT(out, 1));
    for (R_xlen_t k = 0; k < n; ++k)
        status[k] = calvera_tensor_of_principal(p + 3 * k, REAL(euler) + 3 * k, eps + 9 * k);
    UNPROTECT(1);
    return out;
}

static calvera_tensor_stack tensor_stack(SEXP eps, SEXP thickness, SEXP coherent, R_xlen_t sets) {
    const R_xlen_t n = XLENGTH(thickness);
    if (n > INT_MAX || sets > INT_MAX || (n > 0 && sets > R_XLEN_T_MAX / (9 * n)))
        error("calvera: the stack has too many layers");
    calvera_r_check_vector(thickness, REALSXP, n, "thickness");
    calvera_r_check_vector(eps, CPLXSXP, 9 * n * sets, "eps");
    if (coherent != R_NilValue) calvera_r_check_vector(coherent, INTSXP, n, "coherent");
    const calvera_tensor_stack stack = {(int32_t)n, (int32_t)sets,
                                        (const calvera_complex *)COMPLEX(eps), REAL(thickness),
                                        coherent == R_NilValue ? NULL : INTEGER(coherent)};
    return stack;
}

/* The library's check of a tensor stack with the rule it breaks:
 * list(status, layer (from 1; 0 for the whole stack), argument, rule). */
SEXP calvera_r_tensor_stack_check(SEXP eps, SEXP thickness, SEXP coherent, SEXP n_sets) {
    const R_xlen_t sets = calvera_r_whole_number(n_sets, INT_MAX, "n_sets");
    const calvera_tensor_stack stack = tensor_stack(eps, thickness, coherent, sets);
    int32_t layer = -1;
    const char *argument = "", *rule = "";
    const int32_t status =
        calvera_tensor_stack_check(&stack, (int32_t)sets, &layer, &argument, &rule);
    return calvera_r_stack_fault(status, layer, argument, rule);
}

/* calvera_solve_tensor_4x4 over the wavelengths and the points (angle and
 * psi of equal length): list(r, t, R, T, status), point fastest. */
SEXP calvera_r_solve_tensor_4x4(SEXP eps, SEXP n_sets, SEXP thickness, SEXP wavelength, SEXP angle,
                                SEXP psi, SEXP threads) {
    const R_xlen_t sets = calvera_r_whole_number(n_sets, INT_MAX, "n_sets");
    const calvera_tensor_stack stack = tensor_stack(eps, thickness, R_NilValue, sets);
    const int32_t n_w = calvera_r_entries(wavelength, REALSXP, 1, "wavelength");
    const int32_t n_p = calvera_r_entries(angle, REALSXP, 1, "angle");
    calvera_r_check_vector(psi, REALSXP, n_p, "psi");
    const R_xlen_t entries = (R_xlen_t)n_w * n_p;
    if (entries > INT_MAX) error("calvera: the sweep has too many points");
    const char *const names[] = {"r", "t", "R", "T", "status"};
    const SEXPTYPE types[] = {CPLXSXP, CPLXSXP, REALSXP, REALSXP, INTSXP};
    const R_xlen_t lengths[] = {4 * entries, 4 * entries, 4 * entries, 4 * entries, entries};
    SEXP out = PROTECT(calvera_r_outputs(5, names, types, lengths));
    calvera_solve_tensor_4x4(&stack, n_w, REAL(wavelength), n_p, REAL(angle), REAL(psi),
                             (calvera_complex *)COMPLEX(VECTOR_ELT(out, 0)),
                             (calvera_complex *)COMPLEX(VECTOR_ELT(out, 1)),
                             REAL(VECTOR_ELT(out, 2)), REAL(VECTOR_ELT(out, 3)),
                             INTEGER(VECTOR_ELT(out, 4)), calvera_r_threads(threads));
    UNPROTECT(1);
    return out;
}

/* calvera_solve_tensor_incoherent over the wavelengths and the points:
 * list(mueller (32 per entry), power (4 per entry), status), point
 * fastest. */
SEXP calvera_r_solve_tensor_incoherent(SEXP eps, SEXP n_sets, SEXP thickness, SEXP coherent,
                                       SEXP wavelength, SEXP angle, SEXP psi, SEXP threads) {
    const R_xlen_t sets = calvera_r_whole_number(n_sets, INT_MAX, "n_sets");
    const calvera_tensor_stack stack = tensor_stack(eps, thickness, coherent, sets);
    const int32_t n_w = calvera_r_entries(wavelength, REALSXP, 1, "wavelength");
    const int32_t n_p = calvera_r_entries(angle, REALSXP, 1, "angle");
    calvera_r_check_vector(psi, REALSXP, n_p, "psi");
    const R_xlen_t entries = (R_xlen_t)n_w * n_p;
    if (entries > INT_MAX / 32) error("calvera: the sweep has too many points");
    const char *const names[] = {"mueller", "power", "status"};
    const SEXPTYPE types[] = {REALSXP, REALSXP, INTSXP};
    const R_xlen_t lengths[] = {32 * entries, 4 * entries, entries};
    SEXP out = PROTECT(calvera_r_outputs(3, names, types, lengths));
    calvera_solve_tensor_incoherent(&stack, n_w, REAL(wavelength), n_p, REAL(angle), REAL(psi),
                                    REAL(VECTOR_ELT(out, 0)), NULL, REAL(VECTOR_ELT(out, 1)),
                                    INTEGER(VECTOR_ELT(out, 2)), calvera_r_threads(threads));
    UNPROTECT(1);
    return out;
}

/* calvera_tensor_field_profile of one set of tensors at one wavelength and
 * direction: list(field (3 per depth), intensity, status). */
SEXP calvera_r_tensor_field_profile(SEXP eps, SEXP thickness, SEXP wavelength, SEXP angle, SEXP psi,
                                    SEXP polarisation, SEXP z) {
    const calvera_tensor_stack stack = tensor_stack(eps, thickness, R_NilValue, 1);
    calvera_r_check_vector(wavelength, REALSXP, 1, "wavelength");
    calvera_r_check_vector(angle, REALSXP, 1, "angle");
    calvera_r_check_vector(psi, REALSXP, 1, "psi");
    calvera_r_check_vector(polarisation, CPLXSXP, 2, "polarisation");
    const int32_t n = calvera_r_entries(z, REALSXP, 1, "z");
    const char *const names[] = {"field", "intensity", "status"};
    const SEXPTYPE types[] = {CPLXSXP, REALSXP, INTSXP};
    const R_xlen_t lengths[] = {3 * (R_xlen_t)n, n, 1};
    SEXP out = PROTECT(calvera_r_outputs(3, names, types, lengths));
    INTEGER(VECTOR_ELT(out, 2))
    [0] = calvera_tensor_field_profile(&stack, REAL(wavelength)[0], REAL(angle)[0], REAL(psi)[0],
                                       (const calvera_complex *)COMPLEX(polarisation), n, REAL(z),
                                       (calvera_complex *)COMPLEX(VECTOR_ELT(out, 0)),
                                       REAL(VECTOR_ELT(out, 1)));
    UNPROTECT(1);
    return out;
}

/* calvera_tensor_absorption of one set of tensors at one wavelength over
 * the points: list(absorbed (n_layers - 2 per point), reflected,
 * transmitted, status). */
SEXP calvera_r_tensor_absorption(SEXP eps, SEXP thickness, SEXP wavelength, SEXP angle, SEXP psi,
                                 SEXP polarisation, SEXP threads) {
    const calvera_tensor_stack stack = tensor_stack(eps, thickness, R_NilValue, 1);
    calvera_r_check_vector(wavelength, REALSXP, 1, "wavelength");
    calvera_r_check_vector(polarisation, CPLXSXP, 2, "polarisation");
    const int32_t n_p = calvera_r_entries(angle, REALSXP, 1, "angle");
    calvera_r_check_vector(psi, REALSXP, n_p, "psi");
    const R_xlen_t films = stack.n_layers >= 2 ? stack.n_layers - 2 : 0;
    if (films > 0 && n_p > R_XLEN_T_MAX / films) error("calvera: the sweep has too many points");
    const char *const names[] = {"absorbed", "reflected", "transmitted", "status"};
    const SEXPTYPE types[] = {REALSXP, REALSXP, REALSXP, INTSXP};
    const R_xlen_t lengths[] = {films * n_p, n_p, n_p, n_p};
    SEXP out = PROTECT(calvera_r_outputs(4, names, types, lengths));
    calvera_tensor_absorption(&stack, REAL(wavelength)[0], n_p, REAL(angle), REAL(psi),
                              (const calvera_complex *)COMPLEX(polarisation),
                              REAL(VECTOR_ELT(out, 0)), REAL(VECTOR_ELT(out, 1)),
                              REAL(VECTOR_ELT(out, 2)), INTEGER(VECTOR_ELT(out, 3)),
                              calvera_r_threads(threads));
    UNPROTECT(1);
    return out;
}
