/* Registration of the library's routines with R (see registration.c). */
#ifndef CALVERA_R_REGISTRATION_H
#define CALVERA_R_REGISTRATION_H

#include <R_ext/Rdynload.h>

/* Registers every by-reference routine for .C and the sweep runner's .Call
 * routines, and turns off dynamic symbol lookup for the package's shared
 * object. */
void calvera_register_routines(DllInfo *dll);

#endif
