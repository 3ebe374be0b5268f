/* .Call routines of the R package's sweep runner (see sweep_blocks.c). */
#ifndef CALVERA_R_SWEEP_BLOCKS_H
#define CALVERA_R_SWEEP_BLOCKS_H

#include <Rinternals.h>

/* Points [first, first + count) of a four-by-four sweep, written into the
 * sixteen result columns (eight complex amplitudes, then eight powers). */
SEXP calvera_r_sweep_4x4_block(SEXP eps_o, SEXP eps_e, SEXP phi, SEXP theta, SEXP thickness,
                               SEXP wavelength, SEXP angle, SEXP psi, SEXP columns, SEXP status,
                               SEXP first, SEXP count, SEXP threads);

/* Points [first, first + count) of a two-by-two sweep, written into the
 * eight result columns (four complex amplitudes, then their squared moduli). */
SEXP calvera_r_sweep_2x2_block(SEXP eps_o, SEXP eps_e, SEXP phi, SEXP theta, SEXP thickness,
                               SEXP wavelength, SEXP angle, SEXP psi, SEXP columns, SEXP status,
                               SEXP first, SEXP count, SEXP threads);

/* Copies every vector of the list `from` into the vector of the same place
 * in the list `into`, starting at element `offset`. */
SEXP calvera_r_copy_points(SEXP into, SEXP from, SEXP offset);

#endif
