/*
 * Calvera: reflection and transmission of polarised light by planar stacks
 * of uniaxial layers.
 *
 * The umbrella header: every topic header of the public API, and the
 * by-reference routines of release 0.1 (calvera_legacy.h) unless
 * CALVERA_NO_LEGACY is defined before it is included. Valid C (C99 and
 * later) and C++. docs/api.md states the decisions every public function
 * follows: names, argument order, the stack, the one status vocabulary and
 * its failure rule, the layouts, threads and reentrancy.
 *
 *   calvera/types.h        CALVERA_API, the version, calvera_complex,
 *                          calvera_stack, calvera_status
 *   calvera/solvers.h      physical outputs of both solvers over a grid
 *   calvera/materials.h    dispersion models and tabulated data
 *   calvera/polarimetry.h  Mueller, Stokes, ellipsometry, polarisers
 *   calvera/incoherent.h   incoherent layers, averaged Mueller matrices
 *   calvera/fields.h       fields in depth, absorption per film
 */
#ifndef CALVERA_H
#define CALVERA_H

#include "calvera/types.h"
#include "calvera/fields.h"
#include "calvera/incoherent.h"
#include "calvera/layers.h"
#include "calvera/materials.h"
#include "calvera/polarimetry.h"
#include "calvera/solvers.h"
#include "calvera/tensor.h"

#ifndef CALVERA_NO_LEGACY
#include "calvera_legacy.h"
#endif

#endif /* CALVERA_H */
