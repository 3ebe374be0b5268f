/*
 * Calvera: Mueller matrices, Stokes vectors, ellipsometric angles and the
 * transmission between polarisers.
 *
 * These work on Jones matrices of either solver (calvera/solvers.h), in the
 * one basis of the physical outputs: s = y for every wave, p = s x k for
 * each wave's own direction, fields exp(i(k.r - omega t)). A Jones matrix
 * is 4 complex values per entry, jpp, jsp, jps, jss (first letter the
 * outgoing polarisation; J = [[jpp, jps], [jsp, jss]] column by column).
 * Stokes parameters of a wave (E_p, E_s):
 *   S0 = |E_p|^2 + |E_s|^2, S1 = |E_p|^2 - |E_s|^2,
 *   S2 = 2 Re(E_p conj E_s), S3 = 2 Im(E_p conj E_s),
 * so S3 > 0 is light whose field turns clockwise as seen by an observer
 * looking towards the source (right-handed in the sense of Born & Wolf).
 * A Mueller matrix is 16 doubles per entry, column by column: entry (i, j)
 * counted from 0 (i the outgoing, j the incoming Stokes component) at
 * j * 4 + i; S_out = M S_in.
 *
 * Statuses per entry: CALVERA_NO_LIGHT where there is no light to divide
 * by (m11 = 0 for a normalised Mueller matrix, m11 <= 0 for ellipsometric
 * angles, S0 = 0 for a degree of polarisation); CALVERA_NOT_FINITE for an
 * input entry NaN or infinite (a sweep entry the solver could not compute,
 * say); CALVERA_BAD_VALUE for an input outside its physical domain (a
 * Stokes vector with S0 < |(S1, S2, S3)|, an ellipticity beyond pi/4, a
 * Mueller matrix not of the block form that ellipsometric angles need);
 * CALVERA_BAD_ARGUMENT for a switch outside its values or a negative
 * count, for every entry. Every output of an entry that fails is NaN. The
 * functions run on the calling thread (an entry costs some tens of
 * operations, far below what a thread would save).
 */
#ifndef CALVERA_POLARIMETRY_H
#define CALVERA_POLARIMETRY_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Mueller matrices (16 per entry) of n Jones matrices (4 per entry);
 * normalise = 1 divides each by its m11 (which becomes exactly 1;
 * CALVERA_NO_LIGHT where m11 = 0), 0 leaves them in the units of the Jones
 * matrix's squared amplitudes. */
CALVERA_API calvera_status calvera_mueller_of_jones(int32_t n, const calvera_complex *jones,
                                                    int32_t normalise, double *mueller,
                                                    int32_t *status);

/* Mueller matrices in units of power (16 per entry) of n transmissions
 * given by their E-field Jones matrices t (4 per entry, jpp, jsp, jps, jss)
 * and power fractions T (4 per entry, the solvers' T pp .. T ss): the
 * Mueller matrix of t times the flux per squared amplitude, sum T / sum
 * |t|^2 (0 where no amplitude leaves), so that m11 is the power fraction of
 * unpolarised light. Exact when every entry has the same flux per squared
 * amplitude, as between isotropic transparent outer media (the conoscope's
 * case); CALVERA_NOT_FINITE where an input is NaN or infinite. */
CALVERA_API calvera_status calvera_mueller_of_transmission(int32_t n, const calvera_complex *t,
                                                           const double *T, double *mueller,
                                                           int32_t *status);

/* Stokes vectors leaving n Mueller matrices: stokes_out = M S_in (4 per
 * entry), the incoming stokes_in either one vector for every entry
 * (n_inputs = 1) or one per entry (n_inputs = n); and per entry in
 * polarisation[3 k ..]: the degree of polarisation, the azimuth of the
 * ellipse's major axis from p towards s in (-pi/2, pi/2] (NaN where
 * S1 = S2 = 0) and the ellipticity angle in [-pi/4, pi/4], positive for
 * S3 > 0 (NaN where S1 = S2 = S3 = 0), radians. polarisation may be NULL.
 * An outgoing S0 = 0 (no light) gives CALVERA_NO_LIGHT. */
CALVERA_API calvera_status calvera_stokes_of_mueller(int32_t n, const double *mueller,
                                                     int32_t n_inputs, const double *stokes_in,
                                                     double *stokes_out, double *polarisation,
                                                     int32_t *status);

/* Unit-intensity Stokes vectors (4 per entry) of n fully polarised waves
 * given by the azimuth of the ellipse's major axis (from p towards s) and
 * the ellipticity angle (|ellipticity| <= pi/4, positive for S3 > 0),
 * radians: S = (1, cos 2e cos 2a, cos 2e sin 2a, sin 2e). Multiples of
 * pi/4 give exact zeros and ones. */
CALVERA_API calvera_status calvera_stokes_of_ellipses(int32_t n, const double *azimuth,
                                                      const double *ellipticity, double *stokes,
                                                      int32_t *status);

/* Generalised ellipsometry of n Jones matrices (M. Schubert, Phys. Rev. B
 * 53, 4265 (1996)): psi[3 k ..] and delta[3 k ..] per entry for
 *   tan Psi_pp e^(i Delta_pp) = jpp / jss,
 *   tan Psi_ps e^(i Delta_ps) = jps / jpp,
 *   tan Psi_sp e^(i Delta_sp) = jsp / jss,
 * in that order, radians, Psi in [0, pi/2], Delta in (-pi, pi]. A ratio
 * whose numerator or denominator is zero has Psi 0 or pi/2 and no Delta
 * (NaN), both NaN when both are zero, while the entry's status stays
 * CALVERA_OK (a sample that does not convert p and s has Psi_ps = 0 and no
 * Delta_ps). delta_convention 0 takes the ratios in
 * the basis (Delta_pp = pi at normal incidence on glass); 1 reverses the
 * reflected p amplitude first (jpp and jps change sign: Delta_pp = 0 there,
 * Delta_ps and Delta_sp unchanged), for reflection Jones matrices. */
CALVERA_API calvera_status calvera_ellipsometry_of_jones(int32_t n, const calvera_complex *jones,
                                                         int32_t delta_convention, double *psi,
                                                         double *delta, int32_t *status);

/* Ellipsometric angles of n Mueller matrices of the block form of a sample
 * that does not convert p and s, M / m11 = [[1, -N, 0, 0], [-N, 1, 0, 0],
 * [0, 0, C, -S], [0, 0, S, C]] (N = cos 2 Psi, C = sin 2 Psi cos Delta,
 * S = sin 2 Psi sin Delta for a non-depolarising one), depolarising ones
 * included: angles[3 k ..] = Psi = acos(N) / 2, Delta = atan2(S, C) (NaN
 * where C = S = 0) and the degree of polarisation P = sqrt(N^2 + C^2 +
 * S^2), radians. CALVERA_BAD_VALUE for a matrix off the block form (an
 * entry the form fixes off by more than 1e-9 m11). delta_convention as for
 * calvera_ellipsometry_of_jones (1 changes the signs of C and S). */
CALVERA_API calvera_status calvera_ellipsometry_of_mueller(int32_t n, const double *mueller,
                                                           int32_t delta_convention, double *angles,
                                                           int32_t *status);

/* The power transmitted by an ideal linear polariser at azimuth polariser,
 * the sample (n Mueller matrices in units of power, 16 per entry) and an
 * ideal linear analyser at azimuth analyser (radians from p towards s), as
 * a fraction of the power leaving the polariser: transmitted[k] =
 * a^T M p / 2 with p = (1, cos 2P, sin 2P, 0) and a = (1, cos 2A, sin 2A,
 * 0). CALVERA_NOT_FINITE for a matrix with an entry NaN or infinite, and
 * for every entry when an azimuth is. */
CALVERA_API calvera_status calvera_transmission_between_polarisers(int32_t n, const double *mueller,
                                                                   double polariser,
                                                                   double analyser,
                                                                   double *transmitted,
                                                                   int32_t *status);

/* Colour of transmission spectra: CIE 1931 XYZ (2-degree observer) and sRGB
 * of n_cells spectra of power fractions (for instance the cells of a
 * conoscope over a band of wavelengths) seen under an illuminant.
 *   illuminant      0 CIE D65, 1 CIE A, 2 equal energy E.
 *   wavelengths_nm  n_w >= 1 vacuum wavelengths in nanometres, finite,
 *                   positive and strictly increasing.
 *   fractions       n_w x n_cells power fractions (>= 0), cell fastest: cell
 *                   i at wavelengths_nm[w] is fractions[w * n_cells + i].
 *   xyz, rgb        3 values per cell (X, Y, Z; red, green, blue), or NULL.
 * XYZ by the CIE's sum at 5 nm over 380-780 nm with the spectrum linearly
 * interpolated between the given wavelengths and held at its end values
 * beyond them, normalised so that a perfect transmitter has Y = 1 (and the
 * illuminant's white point); tables of CIE 015:2004 (ISO 11664-1, -2).
 * sRGB: IEC 61966-2-1 matrix (D65 white, no chromatic adaptation), linear
 * components clipped to [0, 1], then the standard's transfer curve.
 * Statuses: CALVERA_SINGULAR where the cell's sums overflow (fractions near
 * the largest double), CALVERA_NOT_FINITE for a fraction NaN or infinite,
 * CALVERA_BAD_VALUE for a negative one; CALVERA_BAD_ARGUMENT for every cell
 * when the illuminant code, the count, a wavelength or a required array is
 * outside its values, or the grid has more than 2^31 - 1 entries. n_cells =
 * 0 writes nothing; n_cells < 0 returns CALVERA_BAD_ARGUMENT and writes
 * nothing. */
CALVERA_API calvera_status calvera_colour_of_spectra(int32_t illuminant, int32_t n_w,
                                                     const double *wavelengths_nm, int32_t n_cells,
                                                     const double *fractions, double *xyz,
                                                     double *rgb, int32_t *status);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CALVERA_POLARIMETRY_H */
