/* .Call routines of the R package's sweep runner (see sweep_blocks.c).
 * Each block routine returns the tally of its points' statuses: points
 * without a solution, points without working memory, and the largest other
 * status (0 when none), a refusal of the whole call. */
#ifndef CALVERA_R_SWEEP_BLOCKS_H
#define CALVERA_R_SWEEP_BLOCKS_H

#include <Rinternals.h>

/* Points [first, first + count) of a four-by-four sweep, written into the
 * sixteen result columns (eight complex amplitudes, then eight powers). */
SEXP calvera_r_sweep_4x4_block(SEXP eps_o, SEXP eps_e, SEXP phi, SEXP theta, SEXP thickness,
                               SEXP wavelength, SEXP angle, SEXP psi, SEXP columns, SEXP status,
                               SEXP first, SEXP count, SEXP threads);

/* Points [first, first + count) of the four-by-four physical outputs
 * (calvera_solve_4x4) over the grid of the wavelengths `wavelength` and
 * the points (angle, psi), pair g = w * n_points + i; eps_o and eps_e hold
 * one column of permittivities per wavelength. `pair` is NULL when the
 * sweep's points are the grid's pairs (one wavelength only), or the pair of
 * each point of the sweep (a piece of a sweep over several wavelengths,
 * consecutive pairs). Writes the sixteen columns rpp .. tss, Rpp .. Tss. */
SEXP calvera_r_physical_4x4_block(SEXP eps_o, SEXP eps_e, SEXP phi, SEXP theta, SEXP thickness,
                                  SEXP wavelength, SEXP angle, SEXP psi, SEXP pair, SEXP columns,
                                  SEXP status, SEXP first, SEXP count, SEXP threads);

/* The same for the two-by-two extended-Jones outputs (calvera_solve_2x2):
 * the eight columns tpp .. tss, then Tpp .. Tss. */
SEXP calvera_r_physical_2x2_block(SEXP eps_o, SEXP eps_e, SEXP phi, SEXP theta, SEXP thickness,
                                  SEXP wavelength, SEXP angle, SEXP psi, SEXP pair, SEXP columns,
                                  SEXP status, SEXP first, SEXP count, SEXP threads);

/* Points [first, first + count) of a two-by-two sweep, written into the
 * eight result columns (four complex amplitudes, then their squared moduli). */
SEXP calvera_r_sweep_2x2_block(SEXP eps_o, SEXP eps_e, SEXP phi, SEXP theta, SEXP thickness,
                               SEXP wavelength, SEXP angle, SEXP psi, SEXP columns, SEXP status,
                               SEXP first, SEXP count, SEXP threads);

/* Points [first, first + count) of the power absorbed in each film
 * (calvera_absorption) for the incident Jones vector `polarisation`: one
 * column per film (layers 2 .. n - 1), then R and T. Failed points (no
 * solution, or an incident wave without flux) are NA and counted as the
 * tally's first entry. */
SEXP calvera_r_absorption_block(SEXP eps_o, SEXP eps_e, SEXP phi, SEXP theta, SEXP thickness,
                                SEXP wavelength, SEXP angle, SEXP psi, SEXP polarisation,
                                SEXP columns, SEXP status, SEXP first, SEXP count, SEXP threads);

/* TRUE when `angle` and `psi` are non-empty double vectors without
 * attributes, all finite, and every |angle| < bound. */
SEXP calvera_r_angles_pass(SEXP angle, SEXP psi, SEXP bound);

/* A list of new vectors of n elements, one per element of the named
 * character vector `types` ("double", "complex" or "integer"), named as it
 * is. Their elements are not set: every block routine writes each element
 * of its block. */
SEXP calvera_r_new_columns(SEXP types, SEXP n);

/* Copies every vector of the list `from` into the vector of the same place
 * in the list `into`, starting at element `offset`. */
SEXP calvera_r_copy_points(SEXP into, SEXP from, SEXP offset);

#endif
