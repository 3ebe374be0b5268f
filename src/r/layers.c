/* .Call routines over the sublayer cuts of calvera/layers.h: the R vectors'
 * types and lengths are checked here, their values by the library. */
#include <R.h>
#include <Rinternals.h>

#include "calvera.h"
#include "r/arguments.h"
#include "r/layers.h"

/* Runs three sublayer computations of the library on R arguments and returns their results as
   named lists. Each routine settles the lengths first, has calvera_r_outputs make the list, and
   lets the library write straight into the list's vectors. The library's return value goes into
   the last element, status, so it reaches R as data for the caller to test and not as an R error. */
#define AS_LIBRARY_CONST(x) ((const calvera_complex *)COMPLEX(x))

SEXP calvera_r_sublayer_midpoints(SEXP n, SEXP thickness) {
    const int32_t count = (int32_t)calvera_r_whole_number(n, 1 << 24, "n");
    static const char *const names[] = {"depth", "thickness", "status"};
    const SEXPTYPE types[] = {REALSXP, REALSXP, INTSXP};
    const R_xlen_t lengths[] = {count, count, 1};
    SEXP out = PROTECT(calvera_r_outputs(3, names, types, lengths));
    /* The vectors belong to out, so its one PROTECT keeps them alive while the library writes
       through raw pointers. */
    INTEGER(VECTOR_ELT(out, 2))
    [0] = calvera_sublayer_midpoints(count, calvera_r_double(thickness, "thickness"),
                                     REAL(VECTOR_ELT(out, 0)), REAL(VECTOR_ELT(out, 1)));
    UNPROTECT(1);
    return out;
}

SEXP calvera_r_director_linear(SEXP n, SEXP theta, SEXP phi, SEXP thickness) {
    const int32_t count = (int32_t)calvera_r_whole_number(n, 1 << 24, "n");
    /* Both pairs are read below at [0] and [1], so their lengths must be settled before that. */
    calvera_r_check_vector(theta, REALSXP, 2, "theta");
    calvera_r_check_vector(phi, REALSXP, 2, "phi");
    static const char *const names[] = {"theta", "phi", "thickness", "status"};
    const SEXPTYPE types[] = {REALSXP, REALSXP, REALSXP, INTSXP};
    const R_xlen_t lengths[] = {count, count, count, 1};
    SEXP out = PROTECT(calvera_r_outputs(4, names, types, lengths));
    INTEGER(VECTOR_ELT(out, 3))
    [0] =
        calvera_director_linear(count, REAL(theta)[0], REAL(theta)[1], REAL(phi)[0], REAL(phi)[1],
                                calvera_r_double(thickness, "thickness"), REAL(VECTOR_ELT(out, 0)),
                                REAL(VECTOR_ELT(out, 1)), REAL(VECTOR_ELT(out, 2)));
    UNPROTECT(1);
    return out;
}

SEXP calvera_r_profile_sublayers(SEXP eps_o, SEXP eps_e, SEXP theta, SEXP phi, SEXP thickness,
                                 SEXP wavelength, SEXP angle, SEXP tolerance, SEXP threads) {
    /* The length of theta sets the sample count m that phi, eps_o and eps_e are held to. */
    const int32_t m = calvera_r_entries(theta, REALSXP, 1, "theta");
    calvera_r_check_vector(phi, REALSXP, m, "phi");
    const int32_t n_w = calvera_r_entries(wavelength, REALSXP, 1, "wavelength");
    const int32_t n_p = calvera_r_entries(angle, REALSXP, 1, "angle");
    /* The product is formed in R_xlen_t because two int32_t counts can overflow it: 100000 samples
       at 50000 wavelengths make 5e9 entries. With 50 samples and 3 wavelengths, 150 are expected. */
    calvera_r_check_vector(eps_o, CPLXSXP, (R_xlen_t)m * n_w, "eps_o");
    calvera_r_check_vector(eps_e, CPLXSXP, (R_xlen_t)m * n_w, "eps_e");
    static const char *const names[] = {"count", "error", "status"};
    const SEXPTYPE types[] = {INTSXP, REALSXP, INTSXP};
    const R_xlen_t lengths[] = {1, 1, 1};
    SEXP out = PROTECT(calvera_r_outputs(3, names, types, lengths));
    INTEGER(VECTOR_ELT(out, 2))
    [0] = calvera_profile_sublayers(
        m, n_w, AS_LIBRARY_CONST(eps_o), AS_LIBRARY_CONST(eps_e), REAL(theta), REAL(phi),
        calvera_r_double(thickness, "thickness"), REAL(wavelength), n_p, REAL(angle),
        calvera_r_double(tolerance, "tolerance"), INTEGER(VECTOR_ELT(out, 0)),
        REAL(VECTOR_ELT(out, 1)), calvera_r_threads(threads));
    UNPROTECT(1);
    return out;
}
