/* .Call routine of the R package's fits (see fit_sets.c). */
#ifndef CALVERA_R_FIT_SETS_H
#define CALVERA_R_FIT_SETS_H

#include <Rinternals.h>

/* The four-by-four physical outputs of every stack of the list `stacks` at
 * the measured points. Each stack is a list of eps_o, eps_e (complex), phi,
 * theta and thickness (double), each one column of n layers per wavelength
 * of `wavelength`. `blocks` holds four integers per block: its first
 * wavelength (from 0), its number of wavelengths, its first angle in
 * `angle` (from 0) and its number of angles; the blocks cover the
 * wavelengths in order, and a block's points run wavelength by wavelength,
 * its angles in order within each, at azimuth offset 0. Returns
 * list(r, t, R, T, status) of calvera_solve_4x4 per stack and point (point
 * fastest): four Jones entries or power fractions per point (pp, sp, ps,
 * ss) and the library's status. `threads` (>= 1) threads share the stacks.
 * Stacks of several data sets (the samples of one fit) go in one call:
 * `wavelength`, `angle` and `blocks` are then lists of one entry per data
 * set and `group` gives each stack's data set (from 1); the results of
 * each stack follow those of the one before it, at its own data set's
 * points. With a single data set `group` is NULL. */
SEXP calvera_r_fit_4x4(SEXP stacks, SEXP wavelength, SEXP angle, SEXP blocks, SEXP threads,
                       SEXP group);

#endif
