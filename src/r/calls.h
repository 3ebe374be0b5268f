/* .Call routines of the R package over the library's public API (see
 * calls.c). Each returns a named list of the library's outputs; the
 * per-entry statuses are the library's codes, whose names
 * calvera_r_status_codes() gives. */
#ifndef CALVERA_R_CALLS_H
#define CALVERA_R_CALLS_H

#include <Rinternals.h>

/* The library's status codes, named "ok", "singular", ... "no_memory",
 * with the library's sentence for each in the attribute "sentences". */
SEXP calvera_r_status_codes(void);

/* The library's status of a stack of one permittivity set (layer columns
 * as calvera_r_stack() takes them, every layer coherent): CALVERA_OK or
 * CALVERA_BAD_STACK. */
SEXP calvera_r_stack_check(SEXP eps_o, SEXP eps_e, SEXP theta, SEXP phi, SEXP thickness);

/* list(mueller, status) of the Jones matrices `jones` (4 complex values
 * per matrix), normalised by m11 when `normalise` is 1. */
SEXP calvera_r_mueller_of_jones(SEXP jones, SEXP normalise);
SEXP calvera_r_mueller_of_transmission(SEXP t, SEXP power);

/* list(stokes, polarisation, status): the Mueller matrices (16 doubles
 * each) applied to one incident Stokes vector or one per matrix. */
SEXP calvera_r_stokes_of_mueller(SEXP mueller, SEXP stokes_in);

/* list(stokes, status) of polarisation ellipses (radians). */
SEXP calvera_r_stokes_of_ellipses(SEXP azimuth, SEXP ellipticity);

/* list(psi, delta, status): the three ratios of generalised ellipsometry
 * of each Jones matrix. */
SEXP calvera_r_ellipsometry_of_jones(SEXP jones, SEXP delta_convention);

/* list(angles, status): Psi, Delta and P of each Mueller matrix. */
SEXP calvera_r_ellipsometry_of_mueller(SEXP mueller, SEXP delta_convention);

/* list(transmitted, status): the fraction of each Mueller matrix's light
 * passed between a polariser and an analyser at the given azimuths. */
SEXP calvera_r_transmission_between_polarisers(SEXP mueller, SEXP polariser, SEXP analyser);

/* list(eps, index, status, outcome, fault_term): a material description
 * evaluated at wavelengths in micrometres; `outcome` is the call's status,
 * `fault_term` the term at fault (from 0) or -1. */
SEXP calvera_r_material_evaluate(SEXP model, SEXP role, SEXP param_offset, SEXP params,
                                 SEXP range_um, SEXP wavelength_um);

/* list(eps, index, status, outcome, fault): the effective permittivity
 * (and index) of a mixture under `rule`, the components' permittivities a complex vector of
 * length(fractions) values per entry (component fastest); `outcome` is the
 * call's status, `fault` the fraction at fault (from 0), length(fractions)
 * when only their sum is off, or -1. */
SEXP calvera_r_effective_permittivity(SEXP rule, SEXP fractions, SEXP eps_components);

/* list(field, intensity, status) at the depths z for one direction and
 * incident Jones vector. */
SEXP calvera_r_field_profile(SEXP eps_o, SEXP eps_e, SEXP theta, SEXP phi, SEXP thickness,
                             SEXP wavelength, SEXP angle, SEXP azimuth, SEXP polarisation, SEXP z);

/* list(nodes, weights, status) of a spectral line shape. */
SEXP calvera_r_line_shape_nodes(SEXP line_shape, SEXP n_nodes, SEXP wavelength, SEXP bandwidth);

/* list(mueller, power, status) at the points (angle, azimuth): the
 * Mueller matrices (32 per point, reflection then transmission) and power
 * fractions of a stack with coherence flags, without an average
 * (`average` NULL) or averaged by the nine settings of calvera_average in
 * `average`; `n_sets` permittivity sets (one, or one per spectral node). */
SEXP calvera_r_mueller_points(SEXP eps_o, SEXP eps_e, SEXP theta, SEXP phi, SEXP thickness,
                              SEXP coherent, SEXP n_sets, SEXP wavelength, SEXP angle, SEXP azimuth,
                              SEXP average, SEXP threads);

#endif
