// Mueller matrices of Jones matrices, their normalisation by m11, and the
// weighted sum of Mueller matrices by which incoherent combinations
// (averages over angles, wavelengths or thicknesses, intensities added from
// several paths) are formed.
//
// Basis and Stokes convention: a Jones matrix J = [[jpp, jps], [jsp, jss]]
// maps the incident (E_p, E_s) to the outgoing (E_p, E_s), first letter the
// outgoing polarisation, with s = y for every wave and p = s x k for each
// wave's own direction, fields exp(i(k.r - omega t)). Stokes parameters of a
// wave (E_p, E_s):
//   S0 = |E_p|^2 + |E_s|^2,   S1 = |E_p|^2 - |E_s|^2,
//   S2 = 2 Re(E_p conj E_s),  S3 = 2 Im(E_p conj E_s).
// Since (p, s, k) is right-handed, an observer looking towards the source
// sees p, s as the x, y axes of a right-handed frame; with exp(-i omega t),
// S3 > 0 is then a field turning clockwise for that observer (from p
// towards -s), the right-handed light of Born & Wolf, "Principles of
// Optics", section 1.4.2.
//
// The Mueller matrix M maps incident to outgoing Stokes vectors,
// S_out = M S_in. From the coherency matrix rho = E E^H = (1/2) sum S_k
// sigma_k with sigma_0 = I, sigma_1 = diag(1, -1), sigma_2 = [[0, 1], [1,
// 0]], sigma_3 = [[0, i], [-i, 0]] (S_k = tr(sigma_k rho)) and rho_out =
// J rho J^H,
//   m_kl = (1/2) tr(sigma_k J sigma_l J^H),
// which is M = A (J (x) conj J) A^-1 with A the matrix taking E (x) conj E
// to the Stokes vector (R. M. A. Azzam and N. M. Bashara, "Ellipsometry and
// Polarized Light", North-Holland 1977). The sixteen entries are
// written out in mueller.cpp.
//
// Storage: 16 doubles, column by column, as Mat4 is: entry (k, l) counted
// from 0 (row k = outgoing Stokes component, column l = incoming) sits at
// m[4 * l + k]. Jones matrices are 4 Complex in the order jpp, jsp, jps,
// jss (also column by column).
#ifndef CALVERA_POLARIMETRY_MUELLER_H
#define CALVERA_POLARIMETRY_MUELLER_H

#include <cstdint>

#include "calvera.h"

namespace calvera {
namespace polarimetry {

// The Mueller matrix of one Jones matrix (jones[0..3] = jpp, jsp, jps, jss).
// Every entry is a finite sum of products of the Jones entries, with no
// division: a zero Jones matrix gives the zero matrix.
void mueller_from_jones(const Complex *jones, double *mueller);

// Divides every entry by m11 (entry (0, 0)), which becomes exactly 1.
// Returns kOk, or kNoLight when m11 is not
// a positive finite number (no light leaves): then every entry is NaN.
int32_t normalise_mueller(double *mueller);

// The Mueller matrix, in units of power, of a transmission whose four
// E-field Jones entries t[0..3] carry the power fractions T[0..3]: the
// Mueller matrix of t times the flux per squared amplitude, sum T / sum
// |t|^2 (0 when no amplitude leaves). Exact when that ratio is the same for
// every entry, as it is between isotropic transparent outer media (the
// ratio of the exit medium's normal admittance to the incidence medium's,
// for p and s alike); m11 is then the power fraction of unpolarised light.
void mueller_of_transmission(const Complex *t, const double *T, double *mueller);

// sum += weight * mueller, entry by entry. Weighted sums of Mueller
// matrices with weights >= 0 are again physical Mueller matrices (sums of
// non-depolarising ones, in general depolarising): the average of a
// bandwidth, an aperture or a thickness spread, or the intensities of
// mutually incoherent paths.
void accumulate_mueller(const double *mueller, double weight, double *sum);

}  // namespace polarimetry
}  // namespace calvera

#endif
