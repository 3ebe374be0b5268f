/*
 * The R package's .Call routines over the library's public API (the topic
 * headers of include/calvera/): each takes R vectors, checks their types and
 * lengths, calls one library function and returns its outputs as a named
 * list of R vectors with the per-entry statuses. Nothing here computes a
 * result or judges a value: a failed entry comes back as the library leaves
 * it (NaN, with its status), and the R code decides what to tell the user.
 */
#define CALVERA_NO_LEGACY
#include <R.h>
#include <Rinternals.h>

#include "calvera.h"
#include "r/arguments.h"
#include "r/calls.h"

/* The complex vectors of R and the library share one layout. */
#define AS_LIBRARY(z) ((calvera_complex *)COMPLEX(z))
#define AS_LIBRARY_CONST(z) ((const calvera_complex *)COMPLEX(z))

SEXP calvera_r_status_codes(void) {
    /* The names by which the R code refers to the codes, bound to the
     * library's enum here, at compile time. */
    static const struct {
        const char *name;
        int32_t code;
    } codes[] = {
        {"ok", CALVERA_OK},
        {"singular", CALVERA_SINGULAR},
        {"no_light", CALVERA_NO_LIGHT},
        {"out_of_range", CALVERA_OUT_OF_RANGE},
        {"not_finite", CALVERA_NOT_FINITE},
        {"bad_value", CALVERA_BAD_VALUE},
        {"bad_stack", CALVERA_BAD_STACK},
        {"bad_argument", CALVERA_BAD_ARGUMENT},
        {"no_memory", CALVERA_NO_MEMORY},
    };
    const int n = (int)(sizeof(codes) / sizeof(codes[0]));
    SEXP out = PROTECT(allocVector(INTSXP, n));
    SEXP names = PROTECT(allocVector(STRSXP, n));
    SEXP sentences = PROTECT(allocVector(STRSXP, n));
    for (int k = 0; k < n; ++k) {
        INTEGER(out)[k] = codes[k].code;
        SET_STRING_ELT(names, k, mkChar(codes[k].name));
        SET_STRING_ELT(sentences, k, mkChar(calvera_status_string(codes[k].code)));
    }
    setAttrib(out, R_NamesSymbol, names);
    setAttrib(out, install("sentences"), sentences);
    UNPROTECT(3);
    return out;
}

SEXP calvera_r_stack_check(SEXP eps_o, SEXP eps_e, SEXP theta, SEXP phi, SEXP thickness) {
    const calvera_stack stack = calvera_r_stack(eps_o, eps_e, theta, phi, thickness, R_NilValue, 1);
    /* The library's one check of a stack, ahead of every routine that takes
     * it (the legacy raw sweeps included, which check nothing), with the
     * rule it breaks: list(status, layer (from 1; 0 for the whole stack),
     * argument, rule). */
    int32_t layer = -1;
    const char *argument = "", *rule = "";
    const int32_t status = calvera_stack_check(&stack, 0, 1, &layer, &argument, &rule);
    return calvera_r_stack_fault(status, layer, argument, rule);
}

/* The result of a routine that writes `per_entry` doubles per entry (the
 * vector `name`) and a status per entry: the list of the two vectors. */
static SEXP doubles_and_status(const char *name, int per_entry, int32_t n) {
    const char *const names[] = {name, "status"};
    const SEXPTYPE types[] = {REALSXP, INTSXP};
    const R_xlen_t lengths[] = {per_entry * (R_xlen_t)n, n};
    return calvera_r_outputs(2, names, types, lengths);
}

SEXP calvera_r_mueller_of_jones(SEXP jones, SEXP normalise) {
    const int32_t n = calvera_r_entries(jones, CPLXSXP, 4, "jones");
    SEXP out = PROTECT(doubles_and_status("mueller", 16, n));
    calvera_mueller_of_jones(n, AS_LIBRARY_CONST(jones), calvera_r_int(normalise, "normalise"),
                             REAL(VECTOR_ELT(out, 0)), INTEGER(VECTOR_ELT(out, 1)));
    UNPROTECT(1);
    return out;
}

SEXP calvera_r_mueller_of_transmission(SEXP t, SEXP power) {
    const int32_t n = calvera_r_entries(t, CPLXSXP, 4, "t");
    calvera_r_check_vector(power, REALSXP, 4 * (R_xlen_t)n, "T");
    /* Nothing allocates R memory after `out`, which needs no protection. */
    SEXP out = doubles_and_status("mueller", 16, n);
    calvera_mueller_of_transmission(n, AS_LIBRARY_CONST(t), REAL(power), REAL(VECTOR_ELT(out, 0)),
                                    INTEGER(VECTOR_ELT(out, 1)));
    return out;
}

SEXP calvera_r_stokes_of_mueller(SEXP mueller, SEXP stokes_in) {
    const int32_t n = calvera_r_entries(mueller, REALSXP, 16, "mueller");
    const int32_t n_inputs = calvera_r_entries(stokes_in, REALSXP, 4, "stokes_in");
    if (n_inputs != 1 && n_inputs != n)
        error("calvera: 'stokes_in' must hold one Stokes vector or one per Mueller matrix");
    static const char *const names[] = {"stokes", "polarisation", "status"};
    const SEXPTYPE types[] = {REALSXP, REALSXP, INTSXP};
    const R_xlen_t lengths[] = {4 * (R_xlen_t)n, 3 * (R_xlen_t)n, n};
    SEXP out = PROTECT(calvera_r_outputs(3, names, types, lengths));
    calvera_stokes_of_mueller(n, REAL(mueller), n_inputs, REAL(stokes_in), REAL(VECTOR_ELT(out, 0)),
                              REAL(VECTOR_ELT(out, 1)), INTEGER(VECTOR_ELT(out, 2)));
    UNPROTECT(1);
    return out;
}

SEXP calvera_r_stokes_of_ellipses(SEXP azimuth, SEXP ellipticity) {
    const int32_t n = calvera_r_entries(azimuth, REALSXP, 1, "azimuth");
    calvera_r_check_vector(ellipticity, REALSXP, n, "ellipticity");
    SEXP out = PROTECT(doubles_and_status("stokes", 4, n));
    calvera_stokes_of_ellipses(n, REAL(azimuth), REAL(ellipticity), REAL(VECTOR_ELT(out, 0)),
                               INTEGER(VECTOR_ELT(out, 1)));
    UNPROTECT(1);
    return out;
}

SEXP calvera_r_ellipsometry_of_jones(SEXP jones, SEXP delta_convention) {
    const int32_t n = calvera_r_entries(jones, CPLXSXP, 4, "jones");
    static const char *const names[] = {"psi", "delta", "status"};
    const SEXPTYPE types[] = {REALSXP, REALSXP, INTSXP};
    const R_xlen_t lengths[] = {3 * (R_xlen_t)n, 3 * (R_xlen_t)n, n};
    SEXP out = PROTECT(calvera_r_outputs(3, names, types, lengths));
    calvera_ellipsometry_of_jones(
        n, AS_LIBRARY_CONST(jones), calvera_r_int(delta_convention, "delta_convention"),
        REAL(VECTOR_ELT(out, 0)), REAL(VECTOR_ELT(out, 1)), INTEGER(VECTOR_ELT(out, 2)));
    UNPROTECT(1);
    return out;
}

SEXP calvera_r_ellipsometry_of_mueller(SEXP mueller, SEXP delta_convention) {
    const int32_t n = calvera_r_entries(mueller, REALSXP, 16, "mueller");
    SEXP out = PROTECT(doubles_and_status("angles", 3, n));
    calvera_ellipsometry_of_mueller(n, REAL(mueller),
                                    calvera_r_int(delta_convention, "delta_convention"),
                                    REAL(VECTOR_ELT(out, 0)), INTEGER(VECTOR_ELT(out, 1)));
    UNPROTECT(1);
    return out;
}

SEXP calvera_r_transmission_between_polarisers(SEXP mueller, SEXP polariser, SEXP analyser) {
    const int32_t n = calvera_r_entries(mueller, REALSXP, 16, "mueller");
    SEXP out = PROTECT(doubles_and_status("transmitted", 1, n));
    calvera_transmission_between_polarisers(n, REAL(mueller),
                                            calvera_r_double(polariser, "polariser"),
                                            calvera_r_double(analyser, "analyser"),
                                            REAL(VECTOR_ELT(out, 0)), INTEGER(VECTOR_ELT(out, 1)));
    UNPROTECT(1);
    return out;
}

/* The outputs of an evaluation of n wavelengths: eps and index (complex),
 * status per wavelength, the call's outcome and the input at fault (named
 * `fault_name`), as a list. */
static SEXP evaluation_outputs(R_xlen_t n, const char *fault_name) {
    const char *const names[] = {"eps", "index", "status", "outcome", fault_name};
    const SEXPTYPE types[] = {CPLXSXP, CPLXSXP, INTSXP, INTSXP, INTSXP};
    const R_xlen_t lengths[] = {n, n, n, 1, 1};
    return calvera_r_outputs(5, names, types, lengths);
}

SEXP calvera_r_material_evaluate(SEXP model, SEXP role, SEXP param_offset, SEXP params,
                                 SEXP range_um, SEXP wavelength_um) {
    const int32_t n_terms = calvera_r_entries(model, INTSXP, 1, "model");
    calvera_r_check_vector(role, INTSXP, n_terms, "role");
    calvera_r_check_vector(param_offset, INTSXP, (R_xlen_t)n_terms + 1, "param_offset");
    calvera_r_check_vector(range_um, REALSXP, 2 * (R_xlen_t)n_terms, "range_um");
    if (TYPEOF(params) != REALSXP) error("calvera: 'params' must be a double vector");
    /* The offsets must stay inside the parameter vector the library reads. */
    const int *offset = INTEGER(param_offset);
    for (int32_t k = 0; k <= n_terms; ++k)
        if (offset[k] < 0 || offset[k] > XLENGTH(params))
            error("calvera: 'param_offset' points outside 'params'");
    const int32_t n = calvera_r_entries(wavelength_um, REALSXP, 1, "wavelength_um");
    const calvera_material material = {n_terms, INTEGER(model), INTEGER(role),
                                       offset,  REAL(params),   REAL(range_um)};
    SEXP out = PROTECT(evaluation_outputs(n, "fault_term"));
    int32_t fault_term = -1;
    INTEGER(VECTOR_ELT(out, 3))
    [0] = calvera_material_evaluate(&material, n, REAL(wavelength_um),
                                    AS_LIBRARY(VECTOR_ELT(out, 0)), AS_LIBRARY(VECTOR_ELT(out, 1)),
                                    INTEGER(VECTOR_ELT(out, 2)), &fault_term);
    INTEGER(VECTOR_ELT(out, 4))[0] = fault_term;
    UNPROTECT(1);
    return out;
}

SEXP calvera_r_effective_permittivity(SEXP rule, SEXP fractions, SEXP eps_components) {
    const int32_t k = calvera_r_entries(fractions, REALSXP, 1, "fractions");
    /* A count below 2 is the library's to refuse; one value per entry keeps
     * the shape check meaningful there. */
    const int32_t n = calvera_r_entries(eps_components, CPLXSXP, k >= 1 ? k : 1, "eps_components");
    SEXP out = PROTECT(evaluation_outputs(n, "fault"));
    int32_t fault = -1;
    INTEGER(VECTOR_ELT(out, 3))
    [0] = calvera_effective_permittivity(
        calvera_r_int(rule, "rule"), k, REAL(fractions), n, AS_LIBRARY_CONST(eps_components),
        AS_LIBRARY(VECTOR_ELT(out, 0)), AS_LIBRARY(VECTOR_ELT(out, 1)), INTEGER(VECTOR_ELT(out, 2)),
        &fault);
    INTEGER(VECTOR_ELT(out, 4))[0] = fault;
    UNPROTECT(1);
    return out;
}

SEXP calvera_r_field_profile(SEXP eps_o, SEXP eps_e, SEXP theta, SEXP phi, SEXP thickness,
                             SEXP wavelength, SEXP angle, SEXP azimuth, SEXP polarisation, SEXP z) {
    const calvera_stack stack = calvera_r_stack(eps_o, eps_e, theta, phi, thickness, R_NilValue, 1);
    calvera_r_check_vector(polarisation, CPLXSXP, 2, "polarisation");
    const int32_t n = calvera_r_entries(z, REALSXP, 1, "z");
    static const char *const names[] = {"field", "intensity", "status"};
    const SEXPTYPE types[] = {CPLXSXP, REALSXP, INTSXP};
    const R_xlen_t lengths[] = {3 * (R_xlen_t)n, n, 1};
    SEXP out = PROTECT(calvera_r_outputs(3, names, types, lengths));
    INTEGER(VECTOR_ELT(out, 2))
    [0] = calvera_field_profile(
        &stack, calvera_r_double(wavelength, "wavelength"), calvera_r_double(angle, "angle"),
        calvera_r_double(azimuth, "azimuth"), AS_LIBRARY_CONST(polarisation), n, REAL(z),
        AS_LIBRARY(VECTOR_ELT(out, 0)), REAL(VECTOR_ELT(out, 1)));
    UNPROTECT(1);
    return out;
}

SEXP calvera_r_line_shape_nodes(SEXP line_shape, SEXP n_nodes, SEXP wavelength, SEXP bandwidth) {
    const int32_t n = (int32_t)calvera_r_whole_number(n_nodes, 1e6, "n_nodes");
    static const char *const names[] = {"nodes", "weights", "status"};
    const SEXPTYPE types[] = {REALSXP, REALSXP, INTSXP};
    const R_xlen_t lengths[] = {n, n, 1};
    SEXP out = PROTECT(calvera_r_outputs(3, names, types, lengths));
    INTEGER(VECTOR_ELT(out, 2))
    [0] = calvera_line_shape_nodes(calvera_r_int(line_shape, "line_shape"), n,
                                   calvera_r_double(wavelength, "wavelength"),
                                   calvera_r_double(bandwidth, "bandwidth"),
                                   REAL(VECTOR_ELT(out, 0)), REAL(VECTOR_ELT(out, 1)));
    UNPROTECT(1);
    return out;
}

SEXP calvera_r_mueller_points(SEXP eps_o, SEXP eps_e, SEXP theta, SEXP phi, SEXP thickness,
                              SEXP coherent, SEXP n_sets, SEXP wavelength, SEXP angle, SEXP azimuth,
                              SEXP average, SEXP threads) {
    R_CheckUserInterrupt();
    const calvera_stack stack = calvera_r_stack(eps_o, eps_e, theta, phi, thickness, coherent,
                                                calvera_r_whole_number(n_sets, 1e9, "n_sets"));
    const int32_t n = calvera_r_entries(angle, REALSXP, 1, "angle");
    calvera_r_check_vector(azimuth, REALSXP, n, "azimuth");
    const double lambda = calvera_r_double(wavelength, "wavelength");
    const int32_t n_threads = calvera_r_threads(threads);
    static const char *const names[] = {"mueller", "power", "status"};
    const SEXPTYPE types[] = {REALSXP, REALSXP, INTSXP};
    const R_xlen_t lengths[] = {32 * (R_xlen_t)n, 4 * (R_xlen_t)n, n};
    SEXP out = PROTECT(calvera_r_outputs(3, names, types, lengths));
    double *mueller = REAL(VECTOR_ELT(out, 0)), *power = REAL(VECTOR_ELT(out, 1));
    int32_t *status = INTEGER(VECTOR_ELT(out, 2));
    if (average == R_NilValue) {
        /* No average: the stack's own Mueller matrices at the wavelength. */
        calvera_solve_incoherent(&stack, 1, &lambda, n, REAL(angle), REAL(azimuth), mueller, NULL,
                                 power, status, n_threads);
    } else {
        /* The settings in the order of calvera_average's members. */
        calvera_r_check_vector(average, REALSXP, 9, "average");
        const double *a = REAL(average);
        const calvera_average rules = {a[0],          (int32_t)a[1], (int32_t)a[2],
                                       (int32_t)a[3], a[4],          (int32_t)a[5],
                                       (int32_t)a[6], a[7],          (int32_t)a[8]};
        calvera_average_mueller(&stack, &rules, lambda, n, REAL(angle), REAL(azimuth), mueller,
                                NULL, power, status, n_threads);
    }
    UNPROTECT(1);
    return out;
}
