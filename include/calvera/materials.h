/*
 * Calvera: dispersion models and tabulated optical data.
 *
 * A material is a list of terms, each a model (a code below) with a block
 * of parameters, a role (how it adds to the material) and the wavelength
 * range in which it is valid. Wavelengths lambda in micrometres, photon
 * energies E = 1.2398419843320026 / lambda in eV. Time convention
 * exp(-i omega t) with fields exp(+i kz z): absorbing media have Im eps > 0
 * and N = n + ik with k > 0; eps = N^2. Materials read from files
 * (refractiveindex.info pages, CSV tables) and measurement files:
 * material_files.h, included at the end.
 */
#ifndef CALVERA_MATERIALS_H
#define CALVERA_MATERIALS_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Model codes of a term. Each model gives its own quantity, a permittivity
 * eps or an index N, from a parameter block p[0 .. m-1]:
 *
 *  1 constant permittivity   p = {Re eps, Im eps}                      eps
 *  2 constant index          p = {n, k}                                N
 *  3 Cauchy                  p = {A0, A1, ..., Aq}, q >= 0:            N
 *                            n = A0 + A1/lambda^2 + A2/lambda^4 + ...
 *  4 Sellmeier               p = {A, B1, C1, ..., Bq, Cq}, q >= 0:     eps
 *                            eps = A + sum Bi lambda^2/(lambda^2 - Ci^2),
 *                            Ci resonance wavelengths (um)
 *  5 Sellmeier, squared      as 4 with lambda^2/(lambda^2 - Ci),       eps
 *                            Ci in um^2
 *  6 Drude                   p = {eps_inf, Ep, Gamma} (eV), Gamma >= 0: eps
 *                            eps = eps_inf - Ep^2/(E^2 + i Gamma E)
 *  7 Lorentz oscillators     p = {eps_inf, S1, E1, G1, ..., Sq, Eq, Gq}: eps
 *                            eps = eps_inf + sum Sj/(Ej^2 - E^2 - i Gj E),
 *                            Sj >= 0 (eV^2), Ej >= 0, Gj >= 0 (eV);
 *                            Ej = 0 is a Drude term (Sj = Ep^2)
 *  8 Tauc-Lorentz            p = {eps_inf, Eg, A1, E01, C1, ...}, q >= 1: eps
 *                            oscillators of Jellison and Modine sharing the
 *                            gap Eg >= 0: Im eps = sum A E0 C (E - Eg)^2 /
 *                            ((E^2 - E0^2)^2 + C^2 E^2) / E above Eg, zero
 *                            below; Re eps from its closed-form
 *                            Kramers-Kronig integral. A >= 0, E0 > 0,
 *                            0 < C < 2 E0.
 *  9 tabulated n, k          N
 * 10 tabulated eps1, eps2    eps
 * 11 tabulated n: N = n      N
 * 12 tabulated k: N = ik     N
 *                            A table of r >= 1 rows is stored as columns,
 *                            one block after the other, not row by row:
 *                            p = {lambda_1 .. lambda_r, n_1 .. n_r,
 *                            k_1 .. k_r} for code 9 (3 r values; eps1,
 *                            eps2 in place of n, k for code 10), and
 *                            p = {lambda_1 .. lambda_r, n_1 .. n_r} (or
 *                            k_1 .. k_r) for codes 11 and 12 (2 r values).
 *                            lambda strictly increasing and positive;
 *                            linear interpolation of each column in
 *                            lambda, exact at the rows, never beyond the
 *                            first and last rows.
 * 13 Cauchy, Urbach tail      p = {Eb, alpha, beta, A0, A1, ..., Aq},   N
 *                            q >= 0: n = A0 + A1/lambda^2 + ..., k =
 *                            alpha exp(beta (E - Eb)); alpha >= 0,
 *                            beta >= 0 (1/eV), Eb (eV)
 * 14 Gaussian oscillators    p = {eps_inf, A1, E01, Br1, ...}, q >= 1:  eps
 *                            Im eps = sum A (exp(-((E - E0)/s)^2) -
 *                            exp(-((E + E0)/s)^2)), s = Br / (2
 *                            sqrt(ln 2)), Br the full width at half
 *                            maximum; Re eps = eps_inf + sum (2 A /
 *                            sqrt(pi)) (D((E + E0)/s) - D((E - E0)/s)),
 *                            D Dawson's integral (the Kramers-Kronig
 *                            transform). A >= 0, E0 >= 0, Br > 0 (eV).
 * 15 Cody-Lorentz            p = {eps_inf, A, E0, Gamma, Eg, Ep, Et,    eps
 *                            Eu} (eV) of Ferlauto et al. (J. Appl. Phys.
 *                            92, 2424 (2002)): Im eps = G(E) L(E) above
 *                            Et, (E1/E) exp((E - Et)/Eu) below it, G =
 *                            (E - Eg)^2 / ((E - Eg)^2 + Ep^2), L = A E0
 *                            Gamma E / ((E^2 - E0^2)^2 + Gamma^2 E^2),
 *                            E1 = Et G(Et) L(Et); Re eps = eps_inf + its
 *                            Kramers-Kronig transform, integrated
 *                            numerically. A >= 0, E0 > 0, Gamma > 0,
 *                            Eg >= 0, Ep > 0, Et >= Eg, Eu > 0.
 * 16 B-spline absorption     p = {eps_inf, d, m, t_1 .. t_m, c_1 ..    eps
 *                            c_q}: Im eps = sum c_j B_j(E), the
 *                            B-splines of degree d (1 <= d <= 5) over
 *                            the knots t (eV, 0 <= t_1 < t_2 < ...,
 *                            q = m - d - 1 >= 1), zero outside (t_1,
 *                            t_m); m = 2 gives the uniform knot vector
 *                            from t_1 to t_2 with as many knots as the q
 *                            coefficients need (q + d + 1). c_j >= 0.
 *                            Re eps = eps_inf + the Kramers-Kronig
 *                            transform in closed form (logarithms and
 *                            polynomials on each knot interval; B. Johs
 *                            and J. S. Hale, Phys. Status Solidi A 205,
 *                            715 (2008)).
 * 100 + F                    refractiveindex.info formula F = 1..9 with
 *                            the file's coefficients p = {C1, C2, ...}
 *                            (as many as given; incomplete terms refused):
 *                            N for F = 5, 6, 7, eps = n^2 for the others.
 */
enum {
    CALVERA_MODEL_CONSTANT_PERMITTIVITY = 1,
    CALVERA_MODEL_CONSTANT_INDEX = 2,
    CALVERA_MODEL_CAUCHY = 3,
    CALVERA_MODEL_SELLMEIER = 4,
    CALVERA_MODEL_SELLMEIER_SQUARED = 5,
    CALVERA_MODEL_DRUDE = 6,
    CALVERA_MODEL_LORENTZ = 7,
    CALVERA_MODEL_TAUC_LORENTZ = 8,
    CALVERA_MODEL_TABULATED_NK = 9,
    CALVERA_MODEL_TABULATED_EPS = 10,
    CALVERA_MODEL_TABULATED_N = 11,
    CALVERA_MODEL_TABULATED_K = 12,
    CALVERA_MODEL_CAUCHY_URBACH = 13,
    CALVERA_MODEL_GAUSSIAN = 14,
    CALVERA_MODEL_CODY_LORENTZ = 15,
    CALVERA_MODEL_BSPLINE = 16,
    CALVERA_MODEL_RII_FORMULA = 100 /* + formula number 1..9 */
};

/* How a term enters the material. The permittivity-adding terms are summed
 * (eps_sum), the index-adding terms are summed (N_sum, a permittivity
 * model adding sqrt(eps) with Im >= 0, Re >= 0), and
 *   eps = eps_sum                when no term adds an index,
 *   N   = N_sum, eps = N_sum^2   when every term adds an index,
 *   eps = eps_sum + N_sum^2      otherwise;
 * the index returned is sqrt(eps) unless every term adds an index. So one
 * term of either kind gives its own quantity exactly, and a formula for n
 * with a table of k combines as (n + ik)^2. */
enum {
    CALVERA_TERM_ADDS_OWN = 0,          /* its own quantity: eps or N */
    CALVERA_TERM_ADDS_PERMITTIVITY = 1, /* eps (an index model adds N^2) */
    CALVERA_TERM_ADDS_INDEX = 2         /* N (a permittivity model adds sqrt(eps)) */
};

/* A material: n_terms terms, term j with model model[j], role role[j],
 * parameters params[param_offset[j] .. param_offset[j + 1]) laid out as
 * listed with the model codes, and validity range_um[2 j] .. range_um[2 j
 * + 1] (micrometres, both included; 0 and +infinity leave it unbounded; a
 * table is further bounded by its first and last rows). */
typedef struct calvera_material {
    int32_t n_terms;
    const int32_t *model;
    const int32_t *role;
    const int32_t *param_offset;
    const double *params;
    const double *range_um;
} calvera_material;

/* Permittivity eps and refractive index N = n + ik of a material at n
 * wavelengths (micrometres, any order); eps or index may be NULL (not
 * written). status[i]: CALVERA_OUT_OF_RANGE outside some term's range
 * (nothing is ever extrapolated), CALVERA_NOT_FINITE for a wavelength NaN
 * or infinite or a model singular there (a pole), CALVERA_BAD_VALUE for a
 * wavelength <= 0; the entry's eps and index are then NaN. A description
 * that is not valid (no terms, an unknown model or role, offsets negative
 * or decreasing, a wrong number of parameters, a parameter outside its
 * model's domain or not finite, a table not strictly increasing in
 * positive wavelengths, a range NaN, negative or reversed) gives
 * CALVERA_BAD_ARGUMENT for every entry, and *fault_term (when fault_term is
 * not NULL) the term at fault from 0, or -1 when the fault is not one
 * term's; on success *fault_term is -1. n = 0 checks the description only.
 * Allocates nothing. */
CALVERA_API calvera_status calvera_material_evaluate(const calvera_material *material, int32_t n,
                                                     const double *wavelengths_um,
                                                     calvera_complex *eps, calvera_complex *index,
                                                     int32_t *status, int32_t *fault_term);

/* Wavelengths in the hosts' units: "nm" or "um" (also "\u00b5m" and
 * "\u03bcm"), the lengths R and Python take.
 *
 * calvera_material_range_in_unit writes the range range_um[0..1]
 * (micrometres) as it is reported in `unit`: range_um * 1000 in nm, as
 * it is in um (0 and +infinity stay so).
 *
 * calvera_material_wavelengths_um converts n wavelengths given in `unit`
 * to micrometres (w / 1000 from nm) for a material valid over range_um
 * (NULL: no range): a wavelength equal to an end of the range as
 * calvera_material_range_in_unit reports it is that end exactly. A table
 * ending at 1.68847 um is reported to end at 1688.47 nm, and 1688.47 /
 * 1000 is not 1.68847 in floating point; mapped so, the reported end is
 * accepted by calvera_material_evaluate while a wavelength past it, by
 * however little, is still outside. Values are copied as they are
 * otherwise (checking them is the evaluator's).
 *
 * Both return CALVERA_BAD_ARGUMENT (nothing written) for a unit that is
 * none of these or NULL, or an array NULL that is needed (range_um in
 * calvera_material_range_in_unit, the wavelengths when n > 0), or n < 0.
 * Allocate nothing. */
CALVERA_API calvera_status calvera_material_range_in_unit(const char *unit, const double *range_um,
                                                          double *range);
CALVERA_API calvera_status calvera_material_wavelengths_um(const char *unit, const double *range_um,
                                                           int32_t n, const double *wavelengths,
                                                           double *wavelengths_um);

/* Rules of an effective medium of k >= 2 components with volume fractions
 * f_i (each in [0, 1], adding up to 1 within 1e-12) and permittivities e_i:
 *   linear           eps = sum f_i e_i
 *   Bruggeman        sum f_i (e_i - eps) / (e_i + 2 eps) = 0: the root with
 *                    Im eps >= 0 reached continuously from the linear mix
 *   Maxwell-Garnett  (eps - e_0) / (eps + 2 e_0)
 *                      = sum_{i >= 1} f_i (e_i - e_0) / (e_i + 2 e_0),
 *                    component 0 the host
 *   Looyenga         eps^(1/3) = sum f_i e_i^(1/3), principal cube roots
 * A component whose fraction is exactly 1 is the mixture, under every rule.
 * A uniaxial mixture is mixed axis by axis: one call for the ordinary and
 * one for the extraordinary permittivities. */
enum {
    CALVERA_MIXTURE_LINEAR = 0,
    CALVERA_MIXTURE_BRUGGEMAN = 1,
    CALVERA_MIXTURE_MAXWELL_GARNETT = 2,
    CALVERA_MIXTURE_LOOYENGA = 3
};

/* The effective permittivity of a mixture at n entries (wavelengths):
 * eps_components holds n blocks of n_components permittivities (entry w,
 * component c at w * n_components + c), eps the n results and index
 * their principal square roots N = n + ik (n >= 0, k >= 0 for Im eps >= 0);
 * eps or index may be NULL (not written). status[w]:
 * CALVERA_NOT_FINITE for a component NaN or infinite or a result that is
 * not finite (a pole of Maxwell-Garnett), CALVERA_BAD_VALUE for a component
 * with Im eps < 0 (gain), CALVERA_SINGULAR when no passive value is found
 * (a Bruggeman root the iteration does not reach; Im eps negative beyond
 * rounding); a rounding-level negative Im eps is given as 0, and a zero
 * one as +0; eps[w] and index[w] are then NaN. An unknown rule, n_components < 2, a count
 * negative or n * n_components above 2^31 - 1, a required array NULL, or
 * fractions outside [0, 1] or not adding up to 1 give CALVERA_BAD_ARGUMENT
 * for every entry, and *fault (when fault is not NULL) the fraction at
 * fault from 0, n_components when only their sum is off, or -1 (accepted,
 * or the fault is the rule, a count or an array). n = 0 checks the
 * arguments only. Allocates nothing. */
CALVERA_API calvera_status calvera_effective_permittivity(int32_t rule, int32_t n_components,
                                                          const double *fractions, int32_t n,
                                                          const calvera_complex *eps_components,
                                                          calvera_complex *eps,
                                                          calvera_complex *index, int32_t *status,
                                                          int32_t *fault);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The readers of material and measurement files. */
#include "material_files.h"

#endif /* CALVERA_MATERIALS_H */
