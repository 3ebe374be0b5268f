/*
 * Calvera: the by-reference routines of release 0.1, kept for the hosts
 * that call them by name (R's .C interface, Fortran-style callers).
 *
 * Symbols, arguments and results are those of release 0.1; new code calls
 * the calvera_ functions of the topic headers under calvera/ instead
 * (docs/api.md). Valid C (C99 and later) and C++. Every function declared
 * here is exported from the shared library under exactly its plain,
 * unmangled name. This is the only header with names that do not begin
 * with calvera_ or CALVERA_ (Complex, Mat2, Mat4, the kernels, model_,
 * _lien_2x2_*).
 *
 * Conventions shared by these routines:
 *   - Complex is calvera_complex: two IEEE-754 doubles, real part first
 *     (the same layout as C99 double _Complex, std::complex<double> and R's
 *     Rcomplex).
 *   - Mat2 is a 2x2 complex matrix stored row by row (m11, m12, m21, m22).
 *   - Mat4 is a 4x4 complex matrix stored column by column; element (i, j),
 *     counted from 1, sits at position (j-1)*4 + (i-1).
 *   - Counts are 32-bit signed integers.
 *   - Every argument is taken by reference, as R's .C interface passes
 *     them.
 *   - The original routines (the two-by-two and four-by-four solvers and
 *     the kernels) return nothing and write their outputs through the
 *     pointers; the reentrant calvera_ routines below them return the
 *     largest status of the call as well, with the codes each one lists
 *     (they differ from the calvera_status codes of the topic headers).
 */
#ifndef CALVERA_LEGACY_H
#define CALVERA_LEGACY_H

#include <stdint.h>

#include "calvera/materials.h"
#include "calvera/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A complex number: real part, then imaginary part. */
typedef calvera_complex Complex;

/* 2x2 complex matrix of the two-by-two solver, row by row. */
typedef struct Mat2 {
    Complex m[4]; /* m11, m12, m21, m22 */
} Mat2;

/* 4x4 complex matrix of the kernels and the four-by-four solver,
 * column-major: element (i, j) (from 1) is m[(j-1)*4 + (i-1)]. */
typedef struct Mat4 {
    Complex m[16];
} Mat4;

CALVERA_STATIC_ASSERT(sizeof(Complex) == 16, "Complex must be two doubles");
CALVERA_STATIC_ASSERT(sizeof(Mat2) == 64, "Mat2 must be four Complex values");
CALVERA_STATIC_ASSERT(sizeof(Mat4) == 256, "Mat4 must be sixteen Complex values");

/* ------------------------------------------------------------------ */
/* Two-by-two (Jones-type) stack solver                               */
/* ------------------------------------------------------------------ */

/* X = A * B. X must not overlap A or B. */
CALVERA_API void _lien_2x2_cmm(const Mat2 *A, const Mat2 *B, Mat2 *X);

/* X = inverse of A, or the zero matrix when det A is exactly zero. */
CALVERA_API void _lien_2x2_cinv(const Mat2 *A, Mat2 *X);

/* Propagation matrix P and mode matrix Q of one uniaxial layer at the
 * normalised tangential wave-vector component xi. */
CALVERA_API void _lien_2x2_layer(Mat2 *P, Mat2 *Q, double theta, double phi, Complex eps_o,
                                 Complex eps_e, double thickness, double xi, double k0);

/* Stack matrix M = L0 * L1 * ... * L(n-1), Li = Qi Pi Qi^-1. */
CALVERA_API void _lien_2x2_stack(Mat2 *M, int32_t n_layers, const double *theta, const double *phi,
                                 const Complex *eps_o, const Complex *eps_e,
                                 const double *thickness, double xi, double k0);

/* Sweep of directions of incidence: Jones matrix in the p/s basis and its
 * squared moduli per entry. Every argument by reference. */
CALVERA_API void lien_2x2_optics(double *jpp2, double *jsp2, double *jps2, double *jss2,
                                 Complex *jpp, Complex *jsp, Complex *jps, Complex *jss,
                                 const int32_t *n_angles, const double *angles, const double *psi,
                                 const double *wavelength, const int32_t *n_layers,
                                 const double *thickness, const double *theta, const double *phi,
                                 const Complex *eps_o, const Complex *eps_e);

/* ------------------------------------------------------------------ */
/* Complex matrix kernels (column-major, indices from 1)              */
/* ------------------------------------------------------------------ */

/* In-place LU decomposition with implicit (row-scaled) partial pivoting. */
CALVERA_API void ludcmp_(Complex *a, const int32_t *n, const int32_t *lda, int32_t *perm,
                         int32_t *ierr);

/* Forward and back substitution with the factors of ludcmp_. */
CALVERA_API void lubksb_(const Complex *a, const int32_t *n, const int32_t *lda,
                         const int32_t *perm, Complex *b);

/* Inverse of a 4x4 matrix; a is overwritten by its LU factors. */
CALVERA_API void invmat_(Mat4 *a, Mat4 *work, Mat4 *ainv, int32_t *ierr);

/* Product with inner dimension four: c = a*b, then copied back over a. */
CALVERA_API void cmatx1_(Complex *a, const Complex *b, Complex *c, const int32_t *n);

/* General n x n product c = a*b through the BLAS routine zgemm_. */
CALVERA_API void cmatxl_(const Complex *a, const Complex *b, Complex *c, const int32_t *n);

/* Index heap sort: keys(order(1)) >= keys(order(2)) >= ... */
CALVERA_API void sort_(const double *keys, const int32_t *n, int32_t *order);

/* Refines the order of four eigenvalues into a forward and a backward pair. */
CALVERA_API void sort2_(const double *re, const double *im, const int32_t *n, int32_t *order);

/* ------------------------------------------------------------------ */
/* Four-by-four scattering-matrix solver                              */
/* ------------------------------------------------------------------ */

/* Scattering-matrix recursion over the whole stack for one angle. */
CALVERA_API void smat_(const double *thickness, const int32_t *n_layers, Complex *r, Complex *t,
                       const Complex *q, const Mat4 *W, int32_t *ierr);

/* Stack model: eight power and eight amplitude coefficients per angle. */
CALVERA_API void model_(const int32_t *n_layers, const Complex *eps_o, const Complex *eps_e,
                        const double *phi, const double *theta, const double *thickness,
                        const int32_t *unused, const int32_t *n_angles, const double *psi,
                        const double *angle_unit, const double *k0, const double *omega_mu0,
                        const double *omega_eps0, double *power, Complex *amplitude,
                        const double *angles, int32_t *ierr);

/* One azimuth offset and a list of incidence angles. */
CALVERA_API void cinter_(const int32_t *n_layers, const int32_t *n_angles, const Complex *eps_o,
                         const Complex *eps_e, const double *phi, const double *theta,
                         const double *thickness, const double *wavelength, double *power,
                         Complex *amplitude, const double *angles, const double *psi);

/* A sweep of (angle, azimuth offset) points. */
CALVERA_API void ainter_(const int32_t *n_layers, const int32_t *n_angles, const Complex *eps_o,
                         const Complex *eps_e, const double *phi, const double *theta,
                         const double *thickness, const double *wavelength, double *power,
                         Complex *amplitude, const double *angles, const double *psi);

/* ------------------------------------------------------------------ */
/* Four-by-four sweep on several threads (reentrant)                  */
/* ------------------------------------------------------------------ */

/* The sweep of ainter_ (same first twelve arguments, same bits point for
 * point) on up to *n_threads threads (0: one per hardware thread; negative:
 * one; never more than the points or 256), for any number of layers.
 * Reentrant: no static state, several host threads may call it at once.
 * Nothing is printed; status[i] (int32, n_points values) receives
 *   0  computed,
 *   1  singular matrix at this point: its outputs are left untouched,
 *   2  working memory could not be allocated: no point computed, all
 *      outputs untouched,
 *   3  n_layers < 1: nothing read or computed, outputs untouched.
 * n_points <= 0 reads and writes nothing. Every argument by reference. */
CALVERA_API void calvera_4x4_sweep(const int32_t *n_layers, const int32_t *n_points,
                                   const Complex *eps_o, const Complex *eps_e, const double *phi,
                                   const double *theta, const double *thickness,
                                   const double *wavelength, double *power, Complex *amplitude,
                                   const double *angles, const double *psi, int32_t *status,
                                   const int32_t *n_threads);

/* ------------------------------------------------------------------ */
/* Two-by-two sweep on several threads (reentrant)                    */
/* ------------------------------------------------------------------ */

/* The sweep of lien_2x2_optics (same eighteen arguments, same bits entry
 * for entry) on up to *n_threads threads (0: one per hardware thread;
 * negative: one; never more than the entries or 256). Reentrant: no static
 * state, several host threads may call it at once with distinct outputs.
 * Output arrays that overlap an input or each other are computed on the
 * calling thread alone, entry after entry, as lien_2x2_optics does. Every
 * argument by reference. */
CALVERA_API void calvera_2x2_sweep(double *jpp2, double *jsp2, double *jps2, double *jss2,
                                   Complex *jpp, Complex *jsp, Complex *jps, Complex *jss,
                                   const int32_t *n_angles, const double *angles, const double *psi,
                                   const double *wavelength, const int32_t *n_layers,
                                   const double *thickness, const double *theta, const double *phi,
                                   const Complex *eps_o, const Complex *eps_e,
                                   const int32_t *n_threads);

/* ------------------------------------------------------------------ */
/* Physical outputs of both solvers (reentrant)                       */
/* ------------------------------------------------------------------ */

/* Calvera's physical outputs: electric-field Jones matrices and power
 * fractions in one basis for both solvers (docs/conventions.md states it
 * in full). Frame: z the stack normal into the stack, x-z the plane of
 * incidence, the tangential wave vector along +x; fields
 * exp(i(k.r - omega t)), so absorbing media have Im eps > 0. Layer 0 is
 * the medium of incidence, the last layer the exit medium, the layers
 * between them films in the order light crosses them. The optic axis of a
 * layer with tilt theta and azimuth phi (plus the point's offset psi) is
 * (sin theta sin(phi + psi), -sin theta cos(phi + psi), cos theta).
 *
 * Basis of an isotropic outer medium (eps_e equal to eps_o): s = +y for
 * every wave, p = s x k-hat for the wave's own direction, i.e.
 *   incident    p = ( cos a, 0, -sin a)
 *   reflected   p = (-cos a, 0, -sin a)
 *   transmitted p = ( cos b, 0, -sin b)
 * with complex cosines for absorbing media and evanescent waves (cos =
 * kz / (k0 n), n = sqrt(eps)); so at normal incidence rpp = -rss and
 * r_p = (n2 cos a - n1 cos b) / (n2 cos a + n1 cos b). A uniaxial outer
 * medium's two slots are its extraordinary ("p" slot) and ordinary ("s"
 * slot) waves, each on a unit electric-field vector along
 * eps^-1 (kappa x (kappa x c)) and c x kappa respectively (kappa the
 * wave's normalised wave vector, c the axis above).
 *
 * Per point i, amplitudes are Complex and powers double, four or eight per
 * point in the order pp, sp, ps, ss (first letter the outgoing wave):
 * reflection first, then transmission. A power fraction is the ratio of
 * the normal component of the time-averaged Poynting vector of the
 * outgoing wave to that of the incident wave; the transmitted flux is taken
 * just behind the last interface (for an absorbing exit medium, before it
 * absorbs anything). Nothing is cut to zero: a fraction is exactly 0 only
 * where the outgoing wave carries no flux (total internal reflection into a
 * lossless exit medium), where the amplitude of its evanescent field can
 * still be nonzero. The incidence medium should be transparent: an
 * absorbing one gives each wave's own flux at the first interface.
 *
 * Common arguments (every one by reference):
 *   n_layers    number of layers, outer media included.
 *   n_points    number of sweep points; <= 0 reads and writes nothing.
 *   eps_o, eps_e, phi, theta, thickness
 *               n_layers values each: permittivities, axis azimuth and tilt
 *               (radians), thickness (length unit of the wavelength).
 *   wavelength  vacuum wavelength.
 *   angles, psi n_points angles of incidence in the incidence medium
 *               (index sqrt(Re eps_o[0])) and azimuth offsets, radians.
 *   status      n_points values written: 0 computed; 1 a singular matrix
 *               at this point, or outputs that would not be finite (an
 *               overflow), or incidence within rounding of grazing with
 *               another wave of the stack grazing too (its outputs
 *               untouched); 2 working memory could not be allocated (no
 *               point computed, outputs untouched); 3 n_layers < 1 (nothing
 *               read or computed); 4 the wavelength not positive or not
 *               finite (every output of the point NaN).
 * Within rounding of grazing incidence (cos^2 alpha <= 4 x 2^-52, a
 * transparent isotropic incidence medium) the outputs are their limit
 * there: r = -1 for p and s, cross terms 0, R = 1, t = T = 0.
 *   n_threads   0: one thread per hardware thread; negative: one; never
 *               more than the points or 256.
 * Returns 0 when every point was computed, otherwise the largest status.
 * Reentrant, no static state, nothing printed; the results of every point
 * are the same bits for every thread count. Output arrays must not overlap
 * the inputs or each other (if they do, the points run on the calling
 * thread one after the other). */

/* Four-by-four solver (all multiple reflections): amplitude receives 8 per
 * point (r pp, sp, ps, ss, t pp, sp, ps, ss), power 8 per point (R pp ..
 * R ss, T pp .. T ss). The raw coefficients stay those of ainter_ and
 * calvera_4x4_sweep. */
CALVERA_API int32_t calvera_4x4_physical(const int32_t *n_layers, const int32_t *n_points,
                                         const Complex *eps_o, const Complex *eps_e,
                                         const double *phi, const double *theta,
                                         const double *thickness, const double *wavelength,
                                         const double *angles, const double *psi,
                                         Complex *amplitude, double *power, int32_t *status,
                                         const int32_t *n_threads);

/* Two-by-two extended Jones treatment (forward waves only, no multiple
 * reflections): amplitude receives 4 per point (t pp, sp, ps, ss), power 4
 * per point (T pp .. T ss). Every interface (the entrance, each interface
 * between two films that differ in permittivity or axis, the exit)
 * transmits the forward waves exactly as a single interface between the
 * media on its two sides does (the reflected wave enters the transmission
 * coefficient but is not followed further); inside a film the forward waves
 * are carried across its thickness by the two-by-two solver's forward
 * transfer. */
CALVERA_API int32_t calvera_2x2_physical(const int32_t *n_layers, const int32_t *n_points,
                                         const Complex *eps_o, const Complex *eps_e,
                                         const double *phi, const double *theta,
                                         const double *thickness, const double *wavelength,
                                         const double *angles, const double *psi,
                                         Complex *amplitude, double *power, int32_t *status,
                                         const int32_t *n_threads);

/* ------------------------------------------------------------------ */
/* Spectra of the physical outputs (reentrant)                        */
/* ------------------------------------------------------------------ */

/* The physical outputs above at several wavelengths in one call: the same
 * n_points sweep points (angles, psi) at each of n_wavelengths vacuum
 * wavelengths, with permittivities given per layer and wavelength.
 *
 *   eps_o, eps_e  n_layers x n_wavelengths values, layer fastest: the
 *                 permittivities of layer j at wavelengths[w] are
 *                 eps_o[w * n_layers + j] and eps_e[w * n_layers + j].
 *   phi, theta, thickness
 *                 n_layers values each, the same at every wavelength.
 *   wavelengths   n_wavelengths vacuum wavelengths, any order, in the
 *                 length unit of the thicknesses.
 *   angles, psi   n_points values, the same points at every wavelength.
 *   amplitude, power, status
 *                 per (point i, wavelength w) pair k = w * n_points + i,
 *                 point fastest: amplitude and power hold 8 (4x4) or 4
 *                 (2x2) values per pair at offset 8 k (or 4 k), status one
 *                 value at k, with the codes and layout of
 *                 calvera_4x4_physical and calvera_2x2_physical.
 * n_points <= 0 or n_wavelengths <= 0 reads and writes nothing; n_layers
 * < 1 gives status 3 everywhere. Each pair gives the same bits as
 * calvera_4x4_physical (or calvera_2x2_physical) called at that wavelength
 * with that wavelength's permittivity column, for every thread count; what
 * depends on the wavelength alone (the layers' constants) is prepared once
 * per wavelength and thread. Threads (n_threads as above) share the pairs.
 * Returns 0 when every pair was computed, otherwise the largest status.
 * Reentrant, no static state, nothing printed. Every argument by
 * reference. */
CALVERA_API int32_t calvera_4x4_spectral(const int32_t *n_layers, const int32_t *n_wavelengths,
                                         const int32_t *n_points, const Complex *eps_o,
                                         const Complex *eps_e, const double *phi,
                                         const double *theta, const double *thickness,
                                         const double *wavelengths, const double *angles,
                                         const double *psi, Complex *amplitude, double *power,
                                         int32_t *status, const int32_t *n_threads);

/* The two-by-two extended Jones transmission over the same grid: 4 Complex
 * and 4 doubles per pair (t pp, sp, ps, ss; T pp .. T ss). */
CALVERA_API int32_t calvera_2x2_spectral(const int32_t *n_layers, const int32_t *n_wavelengths,
                                         const int32_t *n_points, const Complex *eps_o,
                                         const Complex *eps_e, const double *phi,
                                         const double *theta, const double *thickness,
                                         const double *wavelengths, const double *angles,
                                         const double *psi, Complex *amplitude, double *power,
                                         int32_t *status, const int32_t *n_threads);

/* ------------------------------------------------------------------ */
/* Materials: dispersion models and tabulated data (reentrant)        */
/* ------------------------------------------------------------------ */

/* The model codes (CALVERA_MODEL_...), the parameter blocks and the term
 * roles (CALVERA_TERM_...) are those of calvera/materials.h. */

/* Faults of a description (outcome[0]); nothing is evaluated then. */
enum {
    CALVERA_MATERIAL_ERROR_NONE = 0,
    CALVERA_MATERIAL_ERROR_NO_TERMS = -1,    /* n_terms < 1 */
    CALVERA_MATERIAL_ERROR_MODEL = -2,       /* unknown model code */
    CALVERA_MATERIAL_ERROR_OFFSETS = -3,     /* offsets negative or decreasing */
    CALVERA_MATERIAL_ERROR_PARAM_COUNT = -4, /* wrong number of parameters */
    CALVERA_MATERIAL_ERROR_PARAM_VALUE = -5, /* a parameter outside the model's domain
                                                or not finite */
    CALVERA_MATERIAL_ERROR_TABLE = -6,       /* table wavelengths not positive or not
                                                strictly increasing */
    CALVERA_MATERIAL_ERROR_RANGE = -7,       /* range NaN, negative or min > max */
    CALVERA_MATERIAL_ERROR_ROLE = -8         /* unknown role */
};

/* Status of one wavelength (status[i]). */
enum {
    CALVERA_MATERIAL_POINT_OK = 0,
    CALVERA_MATERIAL_POINT_BELOW_RANGE = 1,    /* shorter than some term's range */
    CALVERA_MATERIAL_POINT_ABOVE_RANGE = 2,    /* longer than some term's range */
    CALVERA_MATERIAL_POINT_BAD_WAVELENGTH = 3, /* not finite or not positive */
    CALVERA_MATERIAL_POINT_NOT_FINITE = 4      /* the model is singular there (a pole) */
};

/* Permittivity and refractive index of one material at n_points
 * wavelengths.
 *
 *   n_terms       number of terms of the material (>= 1).
 *   model         n_terms model codes (CALVERA_MODEL_...).
 *   role          n_terms roles (CALVERA_TERM_ADDS_...).
 *   param_offset  n_terms + 1 offsets into params: term j's parameter
 *                 block is params[param_offset[j] .. param_offset[j+1]),
 *                 laid out as listed with the model codes
 *                 (tables as column blocks, see calvera/materials.h).
 *   params        the parameter blocks, one after the other.
 *   range_um      2 * n_terms values: the shortest and the longest
 *                 wavelength (um, both included) at which term j is valid;
 *                 0 and +infinity leave it unbounded. A table is further
 *                 bounded by its first and last rows.
 *   n_points      number of wavelengths; <= 0 checks the description only.
 *   wavelength_um n_points wavelengths in micrometres, any order.
 *   eps           n_points permittivities (written).
 *   index         n_points refractive indices N = n + ik (written).
 *   status        n_points CALVERA_MATERIAL_POINT_ codes (written); a point
 *                 that is not OK (outside any term's range, a bad
 *                 wavelength, a pole) gets NaN in eps and index: nothing is
 *                 ever extrapolated.
 *   outcome       two values (written): outcome[0] a CALVERA_MATERIAL_ERROR_
 *                 code, outcome[1] the term at fault (from 0; -1 if none).
 *                 On a fault, eps, index and status are left untouched.
 *
 * Returns outcome[0] when it is negative, else the number of points whose
 * status is not OK. Reentrant, keeps no state, allocates and prints
 * nothing; eps, index and status must not overlap the inputs. Every
 * argument by reference, so R's .C can call it. */
CALVERA_API int32_t calvera_material_permittivity(
    const int32_t *n_terms, const int32_t *model, const int32_t *role, const int32_t *param_offset,
    const double *params, const double *range_um, const int32_t *n_points,
    const double *wavelength_um, Complex *eps, Complex *index, int32_t *status, int32_t *outcome);

/* ------------------------------------------------------------------ */
/* Polarimetry: Mueller matrices, Stokes vectors, generalised         */
/* ellipsometry (reentrant)                                           */
/* ------------------------------------------------------------------ */

/* These work on Jones matrices of either solver's physical outputs, in the
 * package's one basis (docs/conventions.md): s = y for every wave, p = s x k
 * for each wave's own direction, fields exp(i(k.r - omega t)). A Jones
 * matrix is 4 Complex per point, jpp, jsp, jps, jss (first letter the
 * outgoing polarisation; J = [[jpp, jps], [jsp, jss]] stored column by
 * column). Stokes parameters of a wave (E_p, E_s):
 *   S0 = |E_p|^2 + |E_s|^2, S1 = |E_p|^2 - |E_s|^2,
 *   S2 = 2 Re(E_p conj E_s), S3 = 2 Im(E_p conj E_s),
 * so S3 > 0 is light whose field turns clockwise as seen by an observer
 * looking towards the source (right-handed in the sense of Born & Wolf).
 * A Mueller matrix is 16 doubles per point, column by column as Mat4:
 * entry (i, j) counted from 1 (i the outgoing, j the incoming Stokes
 * component) at position (j-1)*4 + (i-1); S_out = M S_in.
 *
 * Each returns the largest per-point status of the call (0 when every
 * point was computed). Status codes:
 *   0  computed;
 *   1  no light to divide by: m11 = 0 for a normalised Mueller matrix, or
 *      S0 = 0 for a degree of polarisation (those outputs NaN);
 *   2  an input entry is NaN or infinite: the point's outputs are NaN;
 *   3  an input outside its physical range (a Stokes vector with
 *      S0 < |(S1, S2, S3)|, an ellipticity angle beyond pi/4): outputs NaN;
 *   4  a switch argument outside its values: no point computed, every
 *      output NaN.
 * A count <= 0 reads and writes nothing and returns 0. Every argument by
 * reference. Nothing is printed and nothing kept between calls. */

/* Mueller matrices of *n_points Jones matrices; *normalise = 1 divides each
 * by its m11 (which becomes exactly 1; status 1 where m11 = 0), 0 leaves
 * them raw. */
CALVERA_API int32_t calvera_mueller(const int32_t *n_points, const Complex *jones, double *mueller,
                                    const int32_t *normalise, int32_t *status);

/* Stokes vectors leaving *n_points Mueller matrices: stokes_out = M S_in
 * (4 per point), with the incoming stokes_in either one vector for every
 * point (*n_inputs = 1) or one per point (*n_inputs = *n_points); and per
 * point in polarisation[3]: the degree of polarisation, the azimuth of the
 * ellipse's major axis from p towards s in (-pi/2, pi/2] (NaN where
 * S1 = S2 = 0) and the ellipticity angle in [-pi/4, pi/4], positive for
 * S3 > 0 (NaN where S1 = S2 = S3 = 0), in radians. */
CALVERA_API int32_t calvera_stokes(const int32_t *n_points, const double *mueller,
                                   const int32_t *n_inputs, const double *stokes_in,
                                   double *stokes_out, double *polarisation, int32_t *status);

/* Unit-intensity Stokes vectors (4 per state) of *n_states fully polarised
 * waves given by the azimuth of the ellipse's major axis (from p towards
 * s) and the ellipticity angle (|ellipticity| <= pi/4, positive for S3 > 0),
 * in radians: S = (1, cos 2e cos 2a, cos 2e sin 2a, sin 2e). Multiples of
 * pi/4 give exact zeros and ones. */
CALVERA_API int32_t calvera_stokes_of_ellipse(const int32_t *n_states, const double *azimuth,
                                              const double *ellipticity, double *stokes,
                                              int32_t *status);

/* Generalised ellipsometry of *n_points Jones matrices (M. Schubert, Phys.
 * Rev. B 53, 4265 (1996)): psi[3] and delta[3] per point for
 *   tan Psi_pp e^(i Delta_pp) = jpp / jss,
 *   tan Psi_ps e^(i Delta_ps) = jps / jpp,
 *   tan Psi_sp e^(i Delta_sp) = jsp / jss,
 * in that order, radians, Psi in [0, pi/2], Delta in (-pi, pi] (NaN where
 * the numerator or the denominator is zero). *delta_convention 0 takes the
 * ratios in the basis (Delta_pp = pi at normal incidence on glass); 1
 * reverses the reflected p amplitude first (jpp and jps change sign:
 * Delta_pp = 0 there, Delta_ps and Delta_sp unchanged), for reflection
 * Jones matrices. */
CALVERA_API int32_t calvera_generalised_ellipsometry(const int32_t *n_points, const Complex *jones,
                                                     const int32_t *delta_convention, double *psi,
                                                     double *delta, int32_t *status);

/* ------------------------------------------------------------------ */
/* Incoherent layers and averaged Mueller matrices (reentrant)        */
/* ------------------------------------------------------------------ */

/* Mueller matrices of stacks in which some layers are incoherent (thick
 * substrates, back side included), and their averages over an aperture, a
 * spectral band and a thickness spread, from the four-by-four solver.
 * Stack, frame, basis and sweep arguments as for calvera_4x4_physical;
 * coherent holds n_layers flags, 1 for a coherent layer and 0 for an
 * incoherent one (only the inner layers' flags are used; every flag must be
 * 0 or 1).
 *
 * The stack is cut at its incoherent layers into coherent blocks, each
 * solved for light from the front and from the back; the blocks are added
 * by intensities (Mueller matrices), the series of passes back and forth
 * through every incoherent layer summed in closed form. An isotropic
 * incoherent layer passes both polarisations with the attenuation
 * exp(-2 Im(kz) d); a uniaxial one passes the intensities of its two
 * eigenwaves, each attenuated by its own kz, and loses their coherence (a
 * thick retarder averaged over its retardation), except for directions in
 * which both waves share kz (along the optic axis). The lateral offset of
 * rays crossing a thick layer obliquely is ignored.
 *
 * Outputs per point i:
 *   mueller     32 doubles at 32 i: the reflection Mueller matrix, then the
 *               transmission one, each 16 values column by column (entry
 *               (r, c) from 1 at (c-1)*4 + (r-1)), S_out = M S_in, Stokes
 *               convention as for calvera_mueller. Units of power: Stokes
 *               vectors of the normal component of the time-averaged
 *               Poynting flux, so m11 is the power fraction of unpolarised
 *               light. For isotropic transparent outer media this is the
 *               Mueller matrix of the Jones matrix times the ratio of the
 *               outgoing to the incident flux per squared amplitude.
 *   normalised  32 doubles: the same, each matrix divided by its m11 (NaN
 *               where m11 is 0, an opaque stack's transmission).
 *   power       4 doubles: R_p, R_s, T_p, T_s, the power fractions for p
 *               and s incident light (m11 + m12 and m11 - m12).
 *   status      0 computed; 1 a singular matrix, or an incident wave that
 *               carries no flux (grazing incidence); 2 working memory could
 *               not be allocated (no point computed); 3 n_layers < 1; 4 an
 *               argument outside its values (a flag, a count, a width, a
 *               wavelength; no point computed), or, for this point alone,
 *               an aperture that reaches grazing incidence. A point whose
 *               status is not 0 has NaN outputs.
 * Returns 0 when every point was computed, otherwise the largest status.
 * Reentrant, nothing printed; every point has the same bits for every
 * thread count. Every input is read before any output is written. */

CALVERA_API int32_t calvera_incoherent_4x4(
    const int32_t *n_layers, const int32_t *n_points, const Complex *eps_o, const Complex *eps_e,
    const double *phi, const double *theta, const double *thickness, const int32_t *coherent,
    const double *wavelength, const double *angles, const double *psi, double *mueller,
    double *normalised, double *power, int32_t *status, const int32_t *n_threads);

/* The same outputs averaged over quadrature nodes (a tensor product of the
 * three rules; each rule's weights add up to 1):
 *   numerical_aperture  NA = n0 sin(rho_max) of a uniformly filled pupil
 *               around the nominal direction, n0 = sqrt(Re eps_o[0]); 0
 *               for none. Nodes: *n_radial Gauss-Legendre radii in the
 *               pupil's direction sine r = sin(rho) on [0, NA / n0] with the
 *               uniform pupil's density 2 r / r_max^2 (1..256), times
 *               *n_azimuth equally spaced azimuths around the axis
 *               (1..1024). Each ray is solved at its own angle and plane of
 *               incidence; its Mueller matrices are turned to the
 *               instrument's frame, whose s vector for every ray (incident
 *               or outgoing) is the nominal s with its component along the
 *               ray removed (exact for isotropic outer media; outgoing
 *               transmitted rays take the exit medium's ordinary index).
 *   line_shape  0 none; 1 Gaussian of full width at half maximum
 *               *bandwidth (Gauss-Hermite nodes); 2 top-hat of full width
 *               *bandwidth (Gauss-Legendre nodes); *n_spectral nodes
 *               (1..256), at the wavelengths calvera_spectral_nodes gives.
 *   n_eps_sets  0: eps_o, eps_e at every wavelength node (eps_o_nodes and
 *               eps_e_nodes not read); or the node count (1 for line shape
 *               0): eps_o_nodes[n_layers k + j] is layer j's permittivity at
 *               node k (likewise eps_e_nodes).
 *   thickness_layer, thickness_sd, n_thickness
 *               a Gaussian distribution, standard deviation *thickness_sd,
 *               of the thickness of inner layer *thickness_layer (counted
 *               from 0) by *n_thickness Gauss-Hermite nodes (1..256; 1 for
 *               none, the layer then not read); every node's thickness must
 *               be >= 0.
 * At most 4194304 nodes per point. */
CALVERA_API int32_t calvera_mueller_average(
    const int32_t *n_layers, const int32_t *n_points, const Complex *eps_o, const Complex *eps_e,
    const double *phi, const double *theta, const double *thickness, const int32_t *coherent,
    const double *wavelength, const double *angles, const double *psi,
    const double *numerical_aperture, const int32_t *n_radial, const int32_t *n_azimuth,
    const int32_t *line_shape, const double *bandwidth, const int32_t *n_spectral,
    const int32_t *n_eps_sets, const Complex *eps_o_nodes, const Complex *eps_e_nodes,
    const int32_t *thickness_layer, const double *thickness_sd, const int32_t *n_thickness,
    double *mueller, double *normalised, double *power, int32_t *status, const int32_t *n_threads);

/* Wavelength nodes and weights (adding up to 1) of a line shape, as
 * calvera_mueller_average uses them: *n_nodes of each (one, at *wavelength,
 * for line shape 0). Returns 0, or 4 (a line shape, count or width outside
 * its values, or a node wavelength not positive) with nothing written. */
CALVERA_API int32_t calvera_spectral_nodes(const int32_t *line_shape, const int32_t *n_nodes,
                                           const double *wavelength, const double *bandwidth,
                                           double *nodes, double *weights);

/* Ellipsometric angles of *n_points Mueller matrices (16 values each, as
 * above) whose block form is that of a sample that does not convert p and
 * s, M / m11 = [[1, -N, 0, 0], [-N, 1, 0, 0], [0, 0, C, -S], [0, 0, S, C]]
 * (N = cos 2 Psi, C = sin 2 Psi cos Delta, S = sin 2 Psi sin Delta for a
 * non-depolarising one), also when depolarising: angles[3 i .. 3 i + 2] =
 * Psi = acos(N) / 2, Delta = atan2(S, C) (NaN where C = S = 0) and P =
 * sqrt(N^2 + C^2 + S^2), radians. *delta_convention as for
 * calvera_generalised_ellipsometry (1 changes the signs of C and S).
 * Statuses as for the polarimetry routines: 1 m11 not positive, 2 an entry
 * not finite, 3 not of the block form (an entry it fixes off by more than
 * 1e-9 m11), 4 a convention other than 0 or 1; the point's angles NaN. */
CALVERA_API int32_t calvera_mueller_ellipsometry(const int32_t *n_points, const double *mueller,
                                                 const int32_t *delta_convention, double *angles,
                                                 int32_t *status);

/* ------------------------------------------------------------------ */
/* Fields and absorption in depth (reentrant)                         */
/* ------------------------------------------------------------------ */

/* The electric field through a stack and the power each film absorbs, from
 * the amplitudes of the four waves of every medium (four-by-four reading:
 * layer 0 the incidence half-space, the last layer the exit half-space,
 * the layers between them films). Frame of the four-by-four solver: z
 * along the normal into the stack, x-z the plane of incidence, fields
 * exp(i(k.r - omega t)), so absorbing media have Im eps > 0; angles in
 * radians, lengths in the unit of the wavelength.
 *
 * Depths z are measured from the first interface: z < 0 in the incidence
 * medium, the films one after the other from z = 0, the exit medium beyond
 * the last interface. A depth on an interface belongs to the medium before
 * it. The thickness of the two half-spaces is not used.
 *
 * The incident wave is given by its Jones vector polarisation[2] =
 * (E_p, E_s) in the package's one basis (docs/conventions.md): s = y, and
 * p = s x k = (cos a, 0, -sin a) for the incident direction at angle a. It
 * is the combination of the incidence medium's two forward waves whose
 * electric field at z = 0 has the component E_p along p and E_s along s:
 * in an isotropic incidence medium, E_p times the p wave with a field of
 * unit length along p plus E_s times the s wave with unit Ey.
 *
 * Return value and status: 0 computed; 1 no solution (a singular mode
 * matrix or interface block, or overflow): that point's outputs NaN; 2
 * working memory not allocated: every output NaN; 3 n_layers < 1: nothing
 * read, every output NaN; 4 an input outside its domain (a non-finite
 * layer value, angle, offset, depth or polarisation, wavelength <= 0, a
 * negative thickness, Re eps_o <= 0 in the incidence medium, a
 * polarisation the incidence medium's forward waves cannot carry, and for
 * power fractions an incident wave that carries no power into the stack):
 * that point's outputs NaN. The return value is the largest status of the
 * call. Every argument by reference. Nothing is printed and nothing kept
 * between calls. */

/* The field at *n_depths depths z for one direction (*angle, *psi) and
 * incident polarisation: field[3 i .. 3 i + 2] = (Ex, Ey, Ez) at z[i], Ez
 * from the constitutive relation, and intensity[i] = |E|^2, in units of
 * the incident field. *status receives the return value. n_depths <= 0
 * writes no field. Runs on the calling thread. */
CALVERA_API int32_t calvera_4x4_field_profile(const int32_t *n_layers, const Complex *eps_o,
                                              const Complex *eps_e, const double *phi,
                                              const double *theta, const double *thickness,
                                              const double *wavelength, const double *angle,
                                              const double *psi, const Complex *polarisation,
                                              const int32_t *n_depths, const double *z,
                                              Complex *field, double *intensity, int32_t *status);

/* Fractions of the incident power (ratios of normal components of the
 * time-averaged Poynting vector to the incident wave's) over a sweep of
 * *n_points points (angles[i], psi[i]) for one incident polarisation:
 * absorbed[i (n_layers - 2) + j] for film j (from 0) of point i, the
 * difference of the fluxes at the film's two faces; reflected[i] of the
 * reflected waves; transmitted[i] of the transmitted waves just behind the
 * last interface (for an absorbing exit medium, the power entering it).
 * With a transparent incidence medium they add up to 1. status[i] per
 * point. On up to *n_threads threads (0: one per hardware thread;
 * negative: one; never more than the points or 256), the same bits for
 * every count. n_points <= 0 reads and writes nothing and returns 0. */
CALVERA_API int32_t calvera_4x4_absorption(
    const int32_t *n_layers, const int32_t *n_points, const Complex *eps_o, const Complex *eps_e,
    const double *phi, const double *theta, const double *thickness, const double *wavelength,
    const double *angles, const double *psi, const Complex *polarisation, double *absorbed,
    double *reflected, double *transmitted, int32_t *status, const int32_t *n_threads);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CALVERA_LEGACY_H */
