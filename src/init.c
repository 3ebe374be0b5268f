/*
 * Entry point that R calls when it loads the package's shared object. It
 * sits directly in src/, where R expects the package's own code; the
 * routine table it installs is in r/registration.c.
 */
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>

#include "r/registration.h"

void attribute_visible R_init_calvera(DllInfo *dll) { calvera_register_routines(dll); }
