/*
 * Calvera: the physical outputs of the two solvers over a grid of
 * wavelengths and sweep points.
 *
 * Outputs are electric-field Jones matrices and Poynting power fractions in
 * one basis for both solvers (docs/conventions.md states it in full).
 * Frame: z the stack normal into the stack, x-z the plane of incidence, the
 * tangential wave vector along +x; fields exp(i(k.r - omega t)), so
 * absorbing media have Im eps > 0. Basis of an isotropic outer medium:
 * s = +y for every wave, p = s x k-hat for the wave's own direction, i.e.
 *   incident    p = ( cos a, 0, -sin a)
 *   reflected   p = (-cos a, 0, -sin a)
 *   transmitted p = ( cos b, 0, -sin b)
 * with complex cosines for absorbing media and evanescent waves; so at
 * normal incidence rpp = -rss and r_p = (n2 cos a - n1 cos b) /
 * (n2 cos a + n1 cos b). A uniaxial outer medium's two slots are its
 * extraordinary ("p" slot) and ordinary ("s" slot) waves, on unit
 * electric-field vectors along eps^-1 (kappa x (kappa x c)) and c x kappa
 * (kappa the wave's normalised wave vector, c the optic axis).
 *
 * A power fraction is the ratio of the normal component of the
 * time-averaged Poynting vector of the outgoing wave to that of the
 * incident wave; the transmitted flux is taken just behind the last
 * interface (for an absorbing exit medium, before it absorbs anything).
 * Nothing is cut to zero: a fraction is exactly 0 only where the outgoing
 * wave carries no flux (total internal reflection into a lossless exit
 * medium).
 *
 * The grid: n_w vacuum wavelengths (any order, in the length unit of the
 * thicknesses) times n_p sweep points (angles[i] the angle of incidence in
 * the medium of incidence, of index sqrt(Re eps_o[0]), and azimuths[i] the
 * azimuth offset added to every layer's axis azimuth, radians). Entry
 * (w, i) is k = w * n_p + i, point fastest. A Jones matrix is 4 values per
 * entry at 4 k: jpp, jsp, jps, jss (first letter the outgoing
 * polarisation; J = [[jpp, jps], [jsp, jss]] column by column); power
 * fractions likewise, 4 per entry in the same order.
 *
 * stack->n_sets is 1 (the same permittivities at every wavelength) or n_w
 * (set w at wavelengths[w]); coherent must be NULL or flag every inner
 * layer 1 (stacks with incoherent layers are calvera_solve_incoherent's). Per entry: status
 * CALVERA_NOT_FINITE for a wavelength, angle or azimuth NaN or infinite;
 * CALVERA_BAD_VALUE for a wavelength <= 0 or |angle| >= pi/2 (no incident
 * flux to refer to); CALVERA_SINGULAR where the solver has no solution. The
 * results of every entry are the same bits for every thread count and
 * every split of the grid into calls.
 */
#ifndef CALVERA_SOLVERS_H
#define CALVERA_SOLVERS_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Four-by-four solver (every multiple reflection): r and t the Jones
 * matrices of reflection and transmission, R and T the power fractions, 4
 * values per entry each; any of the four may be NULL (not computed). */
CALVERA_API calvera_status calvera_solve_4x4(const calvera_stack *stack, int32_t n_w,
                                             const double *wavelengths, int32_t n_p,
                                             const double *angles, const double *azimuths,
                                             calvera_complex *r, calvera_complex *t, double *R,
                                             double *T, int32_t *status, int32_t n_threads);

/* Two-by-two extended Jones treatment (forward waves only, no multiple
 * reflections): t the transmission Jones matrix and T the power fractions,
 * 4 per entry each, either may be NULL (not computed). Every interface (the
 * entrance, each interface between two films that differ in permittivity or
 * axis, the exit) transmits the forward waves exactly as a single interface
 * between the media on its two sides does, from both media's four-by-four
 * modes: the reflected wave enters the transmission coefficient but is not
 * followed further. Inside a film the forward waves are carried across its
 * thickness by the two-by-two solver's forward transfer (consecutive films
 * of one medium by the product of theirs). T is the exact flux of this
 * forward-wave model and never exceeds 1 for passive media. */
CALVERA_API calvera_status calvera_solve_2x2(const calvera_stack *stack, int32_t n_w,
                                             const double *wavelengths, int32_t n_p,
                                             const double *angles, const double *azimuths,
                                             calvera_complex *t, double *T, int32_t *status,
                                             int32_t n_threads);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CALVERA_SOLVERS_H */
