/* .Call routines over the library's sublayer cuts of graded films and
 * liquid-crystal cells (calvera/layers.h); see layers.c. */
#ifndef CALVERA_R_LAYERS_H
#define CALVERA_R_LAYERS_H

#include <Rinternals.h>

/* list(depth, thickness, status): the midpoint cut of a film into n. */
SEXP calvera_r_sublayer_midpoints(SEXP n, SEXP thickness);

/* list(theta, phi, thickness, status): the linear director cut into n. */
SEXP calvera_r_director_linear(SEXP n, SEXP theta, SEXP phi, SEXP thickness);

/* list(count, error, status): the sublayer count for a tolerance, from the
 * profile sampled at the middles of n_samples slices (eps_o, eps_e complex
 * of n_samples per wavelength, sample fastest; theta, phi n_samples). */
SEXP calvera_r_profile_sublayers(SEXP eps_o, SEXP eps_e, SEXP theta, SEXP phi, SEXP thickness,
                                 SEXP wavelength, SEXP angle, SEXP tolerance, SEXP threads);

#endif
