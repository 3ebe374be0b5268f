/*
 * Calvera: stacks with incoherent layers, and Mueller matrices averaged
 * over an aperture, a spectral band and a thickness spread.
 *
 * The stack is cut at its incoherent layers (stack->coherent) into coherent
 * blocks, each solved by the four-by-four solver for light from the front
 * and from the back; the blocks are added by intensities (Mueller
 * matrices), the series of passes back and forth through every incoherent
 * layer summed in closed form. An isotropic incoherent layer passes both
 * polarisations with the attenuation exp(-2 Im(kz) d); a uniaxial one
 * passes the intensities of its two eigenwaves, each attenuated by its own
 * kz, and loses their coherence (a thick retarder averaged over its
 * retardation), except for directions in which both waves share kz (along
 * the optic axis). The lateral offset of rays crossing a thick layer
 * obliquely is ignored. A stack without incoherent layers gives the power
 * Mueller matrices of the coherent solution.
 *
 * Outputs per entry k (the grid and the sweep points of calvera/solvers.h):
 *   mueller     32 doubles at 32 k: the reflection Mueller matrix, then the
 *               transmission one, 16 values each, column by column
 *               (calvera/polarimetry.h), in units of power: Stokes vectors
 *               of the normal component of the time-averaged Poynting
 *               flux, so m11 is the power fraction of unpolarised light.
 *               For isotropic transparent outer media this is the Mueller
 *               matrix of the Jones matrix times the ratio of the outgoing
 *               to the incident flux per squared amplitude.
 *   normalised  32 doubles: each matrix divided by its m11 (NaN where m11
 *               is 0, an opaque stack's transmission, the entry's status
 *               staying CALVERA_OK).
 *   power       4 doubles: R_p, R_s, T_p, T_s, the power fractions for p
 *               and s incident light (m11 + m12 and m11 - m12).
 * Any of the three may be NULL (not written). Statuses per entry as for
 * the solvers; CALVERA_SINGULAR also for a singular closed-form sum,
 * CALVERA_NO_LIGHT for an incident wave that carries no flux.
 */
#ifndef CALVERA_INCOHERENT_H
#define CALVERA_INCOHERENT_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The Mueller matrices of a stack with incoherent layers over the grid of
 * n_w wavelengths times n_p points; stack->n_sets 1 or n_w. */
CALVERA_API calvera_status calvera_solve_incoherent(const calvera_stack *stack, int32_t n_w,
                                                    const double *wavelengths, int32_t n_p,
                                                    const double *angles, const double *azimuths,
                                                    double *mueller, double *normalised,
                                                    double *power, int32_t *status,
                                                    int32_t n_threads);

/* Line shapes of a spectral average. */
enum {
    CALVERA_LINE_NONE = 0,     /* one wavelength */
    CALVERA_LINE_GAUSSIAN = 1, /* Gaussian of full width at half maximum `bandwidth` */
    CALVERA_LINE_TOP_HAT = 2   /* uniform over a full width `bandwidth` */
};

/* What an average runs over (a tensor product of the three rules; each
 * rule's weights add up to 1). All zero is no average at all.
 *   numerical_aperture  NA = n0 sin(rho_max) of a uniformly filled pupil
 *               around the nominal direction, n0 = sqrt(Re eps_o[0]), 0 <=
 *               NA < n0; 0 for none. Nodes: n_radial Gauss-Legendre radii
 *               in the pupil's direction sine r = sin(rho) on [0, NA / n0]
 *               with the uniform pupil's density 2 r / r_max^2 (1..256)
 *               times n_azimuth equally spaced azimuths around the axis
 *               (1..1024). Each ray is solved at its own angle and plane of
 *               incidence; its Mueller matrices are turned to the
 *               instrument's frame, whose s vector for every ray (incident
 *               or outgoing) is the nominal s with its component along the
 *               ray removed (exact for isotropic outer media; outgoing
 *               transmitted rays take the exit medium's ordinary index).
 *               With NA = 0 the two counts are not read.
 *   line_shape, bandwidth, n_spectral
 *               a CALVERA_LINE_ code; a Gaussian takes Gauss-Hermite nodes,
 *               a top-hat Gauss-Legendre nodes, n_spectral of them (1..256),
 *               at the wavelengths calvera_line_shape_nodes gives. With
 *               CALVERA_LINE_NONE the width and the count are not read.
 *   thickness_layer, thickness_sd, n_thickness
 *               a Gaussian distribution, standard deviation thickness_sd,
 *               of the thickness of inner layer thickness_layer (from 0) by
 *               n_thickness Gauss-Hermite nodes (2..256; 0 or 1 for none,
 *               the layer and the deviation then not read); every node's
 *               thickness must be >= 0.
 * At most 4194304 nodes per point. */
typedef struct calvera_average {
    double numerical_aperture;
    int32_t n_radial;
    int32_t n_azimuth;
    int32_t line_shape;
    double bandwidth;
    int32_t n_spectral;
    int32_t thickness_layer;
    double thickness_sd;
    int32_t n_thickness;
} calvera_average;

/* The averaged Mueller matrices of n_p points at one nominal wavelength.
 * stack->n_sets is 1 (the same permittivities at every wavelength node) or
 * the node count n_spectral of a line shape (set k at node k of
 * calvera_line_shape_nodes). An average outside its values is
 * CALVERA_BAD_ARGUMENT for the whole call; a point whose cone of rays
 * reaches grazing incidence is CALVERA_BAD_VALUE. */
CALVERA_API calvera_status calvera_average_mueller(
    const calvera_stack *stack, const calvera_average *average, double wavelength, int32_t n_p,
    const double *angles, const double *azimuths, double *mueller, double *normalised,
    double *power, int32_t *status, int32_t n_threads);

/* The wavelength nodes and weights (adding up to 1) of a line shape, as
 * calvera_average_mueller uses them: n_nodes of each (CALVERA_LINE_NONE:
 * one node, at wavelength, weight 1; n_nodes must then be 1).
 * CALVERA_BAD_ARGUMENT (nodes and weights NaN) for a line shape, count or
 * width outside its values or a node wavelength that would not be
 * positive; CALVERA_NOT_FINITE for a wavelength NaN or infinite. */
CALVERA_API calvera_status calvera_line_shape_nodes(int32_t line_shape, int32_t n_nodes,
                                                    double wavelength, double bandwidth,
                                                    double *nodes, double *weights);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CALVERA_INCOHERENT_H */
