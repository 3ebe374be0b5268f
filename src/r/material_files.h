/* .Call shims of the library's file readers (material_files.c). */
#ifndef CALVERA_R_MATERIAL_FILES_H
#define CALVERA_R_MATERIAL_FILES_H

#include <Rinternals.h>

/* read_material(): list(message) on a refusal, else list(kind, terms,
 * range_um, model, source, references, comments, conditions, notes). */
SEXP calvera_r_read_material(SEXP path, SEXP unit, SEXP separator, SEXP options);

/* read_measurements(): list(message, names, columns, lines, quantity,
 * wavelength_unit, angle_unit), the columns in their canonical order and
 * names (none when refused). */
SEXP calvera_r_read_measurements(SEXP path, SEXP separator, SEXP wavelength_unit, SEXP angle_unit);

/* The same judgement of a table given to fit_stack(): names and a list of
 * double columns of one length; the units fill in those the names leave
 * open. */
SEXP calvera_r_judge_measurements(SEXP names, SEXP columns, SEXP wavelength_unit, SEXP angle_unit);

#endif
