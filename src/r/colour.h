/* The .Call shim of the colour routine (see colour.c). */
#ifndef CALVERA_R_COLOUR_H
#define CALVERA_R_COLOUR_H

#include <Rinternals.h>

SEXP calvera_r_colour(SEXP illuminant, SEXP wavelengths_nm, SEXP fractions);

#endif
