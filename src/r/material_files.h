/* .Call shims of the library's file readers (material_files.c). */
#ifndef CALVERA_R_MATERIAL_FILES_H
#define CALVERA_R_MATERIAL_FILES_H

#include <Rinternals.h>

/* read_material(): list(message) on a refusal, else list(kind, terms,
 * range_um, model, source, references, comments, conditions, notes). */
SEXP calvera_r_read_material(SEXP path, SEXP unit, SEXP separator, SEXP options);

/* Two or three pages (uniaxial or biaxial components) read and joined:
 * list(message, fault) on a refusal (fault the component from 0, or -1),
 * else list(files, range_um, notes), files one list per page as
 * calvera_r_read_material gives it. */
SEXP calvera_r_read_axes(SEXP paths, SEXP unit, SEXP separator, SEXP options);

/* Two or three descriptions (each list(model, role, param_offset, params,
 * range_um)) joined: as calvera_r_read_axes, files NULL. */
SEXP calvera_r_join_axes(SEXP components);

/* Wavelengths in `unit` to micrometres, a reported end of range_um mapped
 * to the end; a range as reported in `unit`. NULL for an unknown unit. */
SEXP calvera_r_wavelengths_um(SEXP wavelength, SEXP unit, SEXP range_um);
SEXP calvera_r_range_in_unit(SEXP range_um, SEXP unit);

/* read_measurements(): list(message, names, columns, lines, quantity,
 * wavelength_unit, angle_unit), the columns in their canonical order and
 * names (none when refused). */
SEXP calvera_r_read_measurements(SEXP path, SEXP separator, SEXP wavelength_unit, SEXP angle_unit);

/* The same judgement of a table given to fit_stack(): names and a list of
 * double columns of one length; the units fill in those the names leave
 * open. */
SEXP calvera_r_judge_measurements(SEXP names, SEXP columns, SEXP wavelength_unit, SEXP angle_unit);

#endif
