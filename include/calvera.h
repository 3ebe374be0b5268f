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

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CALVERA_H */
