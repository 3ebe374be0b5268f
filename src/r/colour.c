/* The .Call shim of calvera_colour_of_spectra: shapes R's vectors into its
 * arguments and its outputs into a list. Nothing is computed or checked here
 * beyond types and lengths; the library judges the values. */
#include <R.h>
#include <Rinternals.h>
#include <limits.h>

#include "calvera.h"
#include "r/colour.h"

/* illuminant: one integer code; wavelengths_nm: n doubles; fractions:
 * n x n_cells doubles, cell fastest. Returns list(xyz = 3 x n_cells,
 * rgb = 3 x n_cells, status = n_cells integers). */
SEXP calvera_r_colour(SEXP illuminant, SEXP wavelengths_nm, SEXP fractions) {
    if (TYPEOF(illuminant) != INTSXP || XLENGTH(illuminant) != 1)
        error("calvera: 'illuminant' must be one integer");
    if (TYPEOF(wavelengths_nm) != REALSXP || TYPEOF(fractions) != REALSXP)
        error("calvera: 'wavelengths_nm' and 'fractions' must be double vectors");
    const R_xlen_t n_w = XLENGTH(wavelengths_nm);
    if (n_w < 1 || n_w > INT_MAX)
        error("calvera: 'wavelengths_nm' must have 1 to %d elements", INT_MAX);
    if (XLENGTH(fractions) % n_w != 0)
        error("calvera: 'fractions' must have a multiple of %.0f elements", (double)n_w);
    const R_xlen_t cells = XLENGTH(fractions) / n_w;
    if (cells > INT_MAX) error("calvera: more than %d cells", INT_MAX);
    SEXP xyz = PROTECT(allocMatrix(REALSXP, 3, (int)cells));
    SEXP rgb = PROTECT(allocMatrix(REALSXP, 3, (int)cells));
    SEXP status = PROTECT(allocVector(INTSXP, cells));
    calvera_colour_of_spectra(INTEGER(illuminant)[0], (int32_t)n_w, REAL(wavelengths_nm),
                              (int32_t)cells, REAL(fractions), REAL(xyz), REAL(rgb),
                              INTEGER(status));
    SEXP out = PROTECT(allocVector(VECSXP, 3));
    SET_VECTOR_ELT(out, 0, xyz);
    SET_VECTOR_ELT(out, 1, rgb);
    SET_VECTOR_ELT(out, 2, status);
    SEXP names = PROTECT(allocVector(STRSXP, 3));
    SET_STRING_ELT(names, 0, mkChar("xyz"));
    SET_STRING_ELT(names, 1, mkChar("rgb"));
    SET_STRING_ELT(names, 2, mkChar("status"));
    setAttrib(out, R_NamesSymbol, names);
    UNPROTECT(5);
    return out;
}
