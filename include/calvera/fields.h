/*
 * Calvera: the electric field in depth and the power each film absorbs.
 *
 * From the amplitudes of the four waves of every medium (four-by-four
 * reading: layer 0 the incidence half-space, the last layer the exit
 * half-space, the layers between them films), in the frame and basis of
 * calvera/solvers.h. Depths z are measured from the first interface: z < 0
 * in the incidence medium, the films one after the other from z = 0, the
 * exit medium beyond the last interface; a depth on an interface belongs
 * to the medium before it. Lengths in the unit of the wavelength.
 *
 * The incident wave is given by its Jones vector polarisation[2] =
 * (E_p, E_s): the combination of the incidence medium's two forward waves
 * whose electric field at z = 0 has the component E_p along p =
 * (cos a, 0, -sin a) and E_s along s = y (a the angle of incidence).
 *
 * Statuses: CALVERA_SINGULAR where the mode amplitudes have no solution (a
 * singular mode matrix or interface block, or overflow); CALVERA_NOT_FINITE
 * for an angle, azimuth, depth, wavelength or polarisation NaN or
 * infinite; CALVERA_BAD_VALUE for a wavelength <= 0, |angle| >= pi/2 or a
 * polarisation the incidence medium's forward waves cannot carry;
 * CALVERA_NO_LIGHT (power fractions) for an incident wave that carries no
 * power into the stack. stack->n_sets must be 1; coherent NULL or every
 * inner flag 1.
 */
#ifndef CALVERA_FIELDS_H
#define CALVERA_FIELDS_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The field at n_depths depths z for one direction (angle, azimuth) and
 * incident polarisation: field[3 i .. 3 i + 2] = (Ex, Ey, Ez) at z[i] (Ez
 * from the constitutive relation) and intensity[i] = |E|^2, in units of the
 * incident field; either may be NULL. One status for the whole call (the
 * return value): a depth NaN or infinite fails the call, every output NaN.
 * Runs on the calling thread. */
CALVERA_API calvera_status calvera_field_profile(const calvera_stack *stack, double wavelength,
                                                 double angle, double azimuth,
                                                 const calvera_complex polarisation[2],
                                                 int32_t n_depths, const double *z,
                                                 calvera_complex *field, double *intensity);

/* Fractions of the incident power (ratios of normal components of the
 * time-averaged Poynting vector to the incident wave's) over n_p points
 * (angles[i], azimuths[i]) for one incident polarisation:
 * absorbed[i (n_layers - 2) + j] for film j (from 0) of point i, the
 * difference of the fluxes at the film's two faces; reflected[i] of the
 * reflected waves; transmitted[i] of the transmitted waves just behind the
 * last interface (for an absorbing exit medium, the power entering it). With
 * a transparent incidence medium they add up to 1. Any of the three may be
 * NULL. */
CALVERA_API calvera_status
calvera_absorption(const calvera_stack *stack, double wavelength, int32_t n_p, const double *angles,
                   const double *azimuths, const calvera_complex polarisation[2], double *absorbed,
                   double *reflected, double *transmitted, int32_t *status, int32_t n_threads);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CALVERA_FIELDS_H */
