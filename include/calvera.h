/*
 * Calvera: reflection and transmission of polarised light by planar stacks
 * of uniaxial layers.
 *
 * This is the one public header of the library. It is valid C (C99 and
 * later) and C++. Every function declared here is exported from the shared
 * library under exactly its plain, unmangled name.
 *
 * Conventions shared by all functions:
 *   - Complex is two IEEE-754 doubles, real part first (the same layout as
 *     C99 double _Complex, std::complex<double> and R's Rcomplex).
 *   - Mat2 is a 2x2 complex matrix stored row by row (m11, m12, m21, m22).
 *   - Mat4 is a 4x4 complex matrix stored column by column; element (i, j),
 *     counted from 1, sits at position (j-1)*4 + (i-1).
 *   - Counts are 32-bit signed integers.
 *   - The host entry points and the kernels take every argument by
 *     reference, as R's .C interface passes them.
 *   - Nothing returns a value; outputs are written through the pointers.
 */
#ifndef CALVERA_H
#define CALVERA_H

#include <stdint.h>

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(CALVERA_BUILDING)
#define CALVERA_API __declspec(dllexport)
#elif defined(CALVERA_STATIC)
#define CALVERA_API
#else
#define CALVERA_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define CALVERA_API __attribute__((visibility("default")))
#else
#define CALVERA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A complex number: real part, then imaginary part. */
typedef struct Complex {
    double re;
    double im;
} Complex;

/* 2x2 complex matrix of the two-by-two solver, row by row. */
typedef struct Mat2 {
    Complex m[4]; /* m11, m12, m21, m22 */
} Mat2;

/* 4x4 complex matrix of the kernels and the four-by-four solver,
 * column-major: element (i, j) (from 1) is m[(j-1)*4 + (i-1)]. */
typedef struct Mat4 {
    Complex m[16];
} Mat4;

#ifdef __cplusplus
#define CALVERA_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define CALVERA_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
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
 * Unlike the routines above these return a value: the largest per-point
 * status of the call (0 when every point was computed). Status codes:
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

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CALVERA_H */
