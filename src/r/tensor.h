/* The .Call routines of tensor stacks (tensor.c). */
#ifndef CALVERA_R_TENSOR_H
#define CALVERA_R_TENSOR_H

#include <Rinternals.h>

/* R's .Call matches arguments by position and each one is a SEXP, so the compiler cannot catch two
   swapped arguments. */
SEXP calvera_r_tensor_of_principal(SEXP principal, SEXP euler);
SEXP calvera_r_tensor_stack_check(SEXP eps, SEXP thickness, SEXP coherent, SEXP n_sets);
/* Takes n_sets second, whereas calvera_r_tensor_stack_check takes it last. */
SEXP calvera_r_solve_tensor_4x4(SEXP eps, SEXP n_sets, SEXP thickness, SEXP wavelength, SEXP angle,
                                SEXP psi, SEXP threads);
/* The coherent argument comes fourth, so from there on positions are one later than in
   calvera_r_solve_tensor_4x4. */
SEXP calvera_r_solve_tensor_incoherent(SEXP eps, SEXP n_sets, SEXP thickness, SEXP coherent,
                                       SEXP wavelength, SEXP angle, SEXP psi, SEXP threads);
SEXP calvera_r_tensor_field_profile(SEXP eps, SEXP thickness, SEXP wavelength, SEXP angle, SEXP psi,
                                    SEXP polarisation, SEXP z);
SEXP calvera_r_tensor_absorption(SEXP eps, SEXP thickness, SEXP wavelength, SEXP angle, SEXP psi,
                                 SEXP polarisation, SEXP threads);

#endif
