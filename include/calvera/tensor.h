/*
 * Calvera: stacks of general (biaxial, gyrotropic) layers and their
 * four-by-four solution.
 *
 * A layer of a tensor stack is described by its full complex 3x3 relative
 * permittivity (relative permeability 1), in the frame of the solvers
 * (include/calvera/solvers.h): z the stack normal into the stack, x-z the
 * plane of incidence at azimuth offset 0, fields exp(i(k.r - omega t)), so
 * absorbing media have an anti-Hermitian part (eps - eps^H) / 2i that is
 * positive semi-definite.
 *
 * Principal values and Euler angles (calvera_tensor_of_principal): eps = R
 * diag(eps1, eps2, eps3) R^T with R = Rz(phi) Rx(theta) Rz(psi), the
 * principal frame turned by phi about z, then by theta about the new x, then
 * by psi about the new z (the z-x'-z'' convention); Rz(a) turns x towards y.
 * The third principal axis is then (sin theta sin phi, -sin theta cos phi,
 * cos theta): a uniaxial layer of calvera_stack with tilt theta and azimuth
 * phi is eps1 = eps2 = eps_o, eps3 = eps_e with the same theta and phi (psi
 * any value).
 *
 * Gyrotropic (magneto-optic) media: antisymmetric off-diagonal terms. A
 * gyration g along z is eps_xy = i g, eps_yx = -i g: a wave travelling
 * along +z with the field (1, i) / sqrt(2) (turning from x towards y in
 * time at a fixed place) sees n^2 = eps - g, the field (1, -i) / sqrt(2)
 * sees n^2 = eps + g; for real g the medium is lossless (the tensor is
 * Hermitian).
 *
 * The sweep point's azimuth offset turns every layer's tensor about z by
 * that angle: eps -> Rz(a) eps Rz(a)^T, as it adds to every uniaxial
 * layer's axis azimuth.
 */
#ifndef CALVERA_TENSOR_H
#define CALVERA_TENSOR_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A planar stack of general layers. Layer 0 is the medium of incidence, the
 * last the exit medium, as in calvera_stack; both outer media must be
 * isotropic (eps a multiple of the identity). eps holds 9 complex values
 * per layer and set, column by column (entry (i, j) at 3 j + i), layer
 * fastest: entry (i, j) of layer l of set s at
 * eps[9 * (s * n_layers + l) + 3 j + i]. n_sets is 1 (one set for every
 * wavelength) or one set per wavelength of the call. thickness and
 * coherent as in calvera_stack (the outer media's thicknesses are not
 * read; coherent NULL or every inner flag 1 for the solver).
 *
 * The library checks a tensor stack in every entry point that takes it:
 * n_layers >= 1, n_sets 1 or the count the function names, eps and
 * thickness not NULL, every entry of eps finite, the anti-Hermitian part of
 * every tensor positive semi-definite to rounding (no gain: its smallest
 * eigenvalue not below -1e-12 times the largest modulus of an entry), the
 * outer media isotropic (zero off-diagonal entries, equal diagonal ones),
 * Re eps of the medium of incidence > 0, every inner thickness finite and
 * >= 0, every flag 0 or 1 and, for the coherent solver, every inner flag 1
 * (calvera_solve_tensor_incoherent takes inner flags 0 as well). A stack
 * that fails gives CALVERA_BAD_STACK for the whole call. */
typedef struct calvera_tensor_stack {
    int32_t n_layers;
    int32_t n_sets;
    const calvera_complex *eps;
    const double *thickness;
    const int32_t *coherent;
} calvera_tensor_stack;

/* The tensor R diag(principal) R^T of principal values principal[0..2]
 * (eps1, eps2, eps3) and Euler angles euler[0..2] (phi, theta, psi, radians,
 * z-x'-z''), 9 values column by column into eps; three equal values give
 * exactly that multiple of the identity (an isotropic medium, as an outer
 * medium must be). CALVERA_NOT_FINITE (eps
 * all NaN) when a value or an angle is not finite, CALVERA_BAD_ARGUMENT when
 * a pointer is NULL (nothing written). */
CALVERA_API calvera_status calvera_tensor_of_principal(const calvera_complex principal[3],
                                                       const double euler[3],
                                                       calvera_complex eps[9]);

/* Judges a tensor stack by the rules above, as calvera_stack_check judges a
 * calvera_stack: CALVERA_OK, or CALVERA_BAD_STACK with the first rule broken
 * in *layer (from 0, -1 for the stack as a whole), *argument ("n_layers",
 * "n_sets", "eps", "thickness", "coherent" or "stack") and *rule (a
 * sentence). Each output pointer may be NULL. n_sets is the set count
 * allowed besides 1 (0: only 1). */
CALVERA_API calvera_status calvera_tensor_stack_check(const calvera_tensor_stack *stack,
                                                      int32_t n_sets, int32_t *layer,
                                                      const char **argument, const char **rule);

/* The four-by-four solution of a tensor stack over the grid of n_w
 * wavelengths x n_p points (angle of incidence in the medium of incidence,
 * azimuth offset), with the outputs, grid layout, statuses and failure rule
 * of calvera_solve_4x4: r and t the Jones matrices (4 per entry: jpp, jsp,
 * jps, jss), R and T the power fractions (4 per entry), each may be NULL.
 * CALVERA_SINGULAR where a layer's modes cannot be separated or an
 * interface has no solution. Same bits for every thread count and every
 * split of the grid. */
CALVERA_API calvera_status calvera_solve_tensor_4x4(const calvera_tensor_stack *stack, int32_t n_w,
                                                    const double *wavelengths, int32_t n_p,
                                                    const double *angles, const double *azimuths,
                                                    calvera_complex *r, calvera_complex *t,
                                                    double *R, double *T, int32_t *status,
                                                    int32_t n_threads);

/* The Mueller matrices of a tensor stack with incoherent layers (inner
 * layers flagged 0 in stack->coherent) over the grid of n_w wavelengths x
 * n_p points, with the outputs (mueller, normalised, power), the statuses
 * and the failure rule of calvera_solve_incoherent (calvera/incoherent.h).
 * The coherent blocks between incoherent layers are solved as by
 * calvera_solve_tensor_4x4 and added by intensities. An isotropic
 * incoherent layer passes p and s with their coherence; an anisotropic one
 * passes the intensities of its two eigenwaves (each attenuated by its own
 * normal wave number) and loses their coherence, except for directions in
 * which both share the normal wave number. A stack without incoherent
 * layers gives the power Mueller matrices of the coherent solution.
 * stack->n_sets 1 or n_w. Same bits for every thread count and every split
 * of the grid. */
CALVERA_API calvera_status calvera_solve_tensor_incoherent(const calvera_tensor_stack *stack,
                                                           int32_t n_w, const double *wavelengths,
                                                           int32_t n_p, const double *angles,
                                                           const double *azimuths, double *mueller,
                                                           double *normalised, double *power,
                                                           int32_t *status, int32_t n_threads);

/* The electric field in depth and the power each film absorbs in a tensor
 * stack (stack->n_sets 1, every inner flag 1), with the arguments, outputs,
 * depths, incident polarisation (E_p, E_s), statuses and failure rules of
 * calvera_field_profile and calvera_absorption (calvera/fields.h): the
 * amplitudes of every layer's four waves from the scattering matrices of
 * the media in front of it and behind it, Ez from the constitutive
 * relation (eps E)_z = -xi Hy (H as Z0 H), the absorbed fraction of a film
 * the difference of the normal Poynting fluxes at its two faces. */
CALVERA_API calvera_status calvera_tensor_field_profile(const calvera_tensor_stack *stack,
                                                        double wavelength, double angle,
                                                        double azimuth,
                                                        const calvera_complex polarisation[2],
                                                        int32_t n_depths, const double *z,
                                                        calvera_complex *field, double *intensity);
CALVERA_API calvera_status calvera_tensor_absorption(
    const calvera_tensor_stack *stack, double wavelength, int32_t n_p, const double *angles,
    const double *azimuths, const calvera_complex polarisation[2], double *absorbed,
    double *reflected, double *transmitted, int32_t *status, int32_t n_threads);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CALVERA_TENSOR_H */
