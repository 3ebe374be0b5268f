/* .Call shims of the library's file readers (material_files.c). */
#ifndef CALVERA_R_MATERIAL_FILES_H
#define CALVERA_R_MATERIAL_FILES_H

#include <Rinternals.h>

/* read_material(): list(message) on a refusal, else list(kind, terms,
 * range_um, model, source, references, comments, conditions, notes). */
SEXP calvera_r_read_material(SEXP path, SEXP unit, SEXP separator);

/* read_measurements(): list(message, header_line, names, columns, lines);
 * names and header_line are there when the header was read, columns and
 * lines when the whole file was. */
SEXP calvera_r_read_measurements(SEXP path, SEXP separator);

#endif
