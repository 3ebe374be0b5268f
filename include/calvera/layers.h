/*
 * Calvera: films whose permittivity or optic axis varies through their
 * thickness (graded films, liquid-crystal cells), cut into sublayers.
 *
 * A film of thickness d is described by its profile over the depth fraction
 * u = z / d, u = 0 at the face the light enters (the film's side towards
 * layer 0 of a stack) and u = 1 at the other face. It is cut into n equal
 * sublayers of thickness d / n, sublayer j (from 0) uniform with the
 * profile's value at its middle, u_j = (j + 1/2) / n (the midpoint rule).
 *
 * Accuracy. Within a sublayer of thickness h the film's transfer matrix
 * exp(integral of A(z) dz) (A the generator of the field equations, linear
 * in the permittivity tensor) is replaced by exp(h A(z_j)); the Magnus
 * expansion gives a local error h^3 (A''/24 + [A', A]/12) at z_j, so over
 * the n sublayers of the film the error of the transfer matrix, and of the
 * reflection and transmission coefficients, falls as 1/n^2 once the
 * sublayers are thin against the wavelength and the profile's variation:
 * with k0 = 2 pi / lambda and q the tensor's components as functions of
 * u, about (k0 d |q''| / 24 + (k0 d)^2 |q'| / 12) / n^2. Being a bound on
 * the matrix rather than on r and t, that estimate is pessimistic by
 * orders of magnitude for smooth profiles, so the count is chosen from the
 * coefficients themselves (calvera_profile_sublayers).
 */
#ifndef CALVERA_LAYERS_H
#define CALVERA_LAYERS_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The midpoint cut of a film of thickness d into n sublayers:
 * depth[j] = (j + 1/2) / n and sub_thickness[j] = d / n, j = 0 .. n - 1
 * (either array may be NULL). CALVERA_BAD_ARGUMENT for n < 1, n above
 * 2^24, or d negative or not finite (nothing written). */
CALVERA_API calvera_status calvera_sublayer_midpoints(int32_t n, double thickness, double *depth,
                                                      double *sub_thickness);

/* The director of a liquid-crystal cell whose tilt theta (from the film
 * normal) and azimuth phi are linear in depth, theta(u) = theta_0 + u
 * (theta_d - theta_0) and phi(u) = phi_0 + u (phi_d - phi_0), cut into n
 * midpoint sublayers: theta[j], phi[j] at u_j and sub_thickness[j] = d / n
 * (any output may be NULL). Angles in radians; a twist of several turns is
 * phi_d - phi_0 beyond 2 pi. CALVERA_BAD_ARGUMENT as for
 * calvera_sublayer_midpoints, and for an angle that is not finite. */
CALVERA_API calvera_status calvera_director_linear(int32_t n, double theta_0, double theta_d,
                                                   double phi_0, double phi_d, double thickness,
                                                   double *theta, double *phi,
                                                   double *sub_thickness);

/* The number of midpoint sublayers a film needs for its reflection and
 * transmission coefficients to be within `tolerance` of the continuous
 * profile's, at every wavelength and angle given.
 *
 * The profile is given sampled at the middles of n_samples equal slices,
 * u_i = (i + 1/2) / n_samples, n_samples a power of 3 (1 to 3^10): the
 * ordinary and extraordinary permittivities eps_o[w * n_samples + i],
 * eps_e[...] at wavelengths[w] (sample fastest), and the axis angles
 * theta[i], phi[i] (radians; the same at every wavelength). Because the
 * slices' count is a power of 3, the middles of n = 1, 3, 9, ... sublayers
 * are samples: sublayer j of n is sample j s + (s - 1) / 2, s = n_samples / n.
 *
 * The film (thickness d, in the unit of the wavelengths) is solved between
 * two vacuum half-spaces by the four-by-four solver for n = 1, 3, 9, ...
 * sublayers, at the n_w wavelengths and n_p angles of incidence (azimuth
 * offset 0). The midpoint rule's error falls as 1/n^2, so the error of n
 * sublayers is estimated from the change since n / 3 by Richardson's rule,
 * E(n) = max |c(n) - c(n / 3)| / 8 over the eight Jones coefficients (r and
 * t) of every wavelength and angle; the first n >= 3 with E(n) <= tolerance
 * is written to *count and E(n) to *error. A profile whose samples are all
 * equal is uniform: *count = 1, *error = 0. When even n = n_samples misses
 * the tolerance, *count = n_samples and *error its estimate, above
 * tolerance, with CALVERA_OK: the caller says so (more samples, a larger
 * tolerance).
 *
 * Returns CALVERA_BAD_ARGUMENT (nothing computed; *count = 0, *error = NaN)
 * for n_samples not a power of 3 in range, n_w or n_p below 1, n_w *
 * n_samples above 2^31 - 1, d negative or not finite, tolerance not
 * positive and finite, a NULL array, or n_threads < 0; CALVERA_BAD_STACK
 * for samples the stack rules refuse (a permittivity or angle not finite);
 * else the worst status of the solver's entries (a wavelength or angle
 * refused, a singular point), with *count = 0 and *error = NaN when it is
 * not CALVERA_OK. Threads as calvera_solve_4x4; the same bits for every
 * thread count. */
CALVERA_API calvera_status calvera_profile_sublayers(
    int32_t n_samples, int32_t n_w, const calvera_complex *eps_o, const calvera_complex *eps_e,
    const double *theta, const double *phi, double thickness, const double *wavelengths,
    int32_t n_p, const double *angles, double tolerance, int32_t *count, double *error,
    int32_t n_threads);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CALVERA_LAYERS_H */
