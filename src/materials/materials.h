// Dispersion models and tabulated optical data evaluated at one wavelength,
// and the evaluator that composes the terms of a material description.
//
// Every length is in micrometres and every photon energy in electronvolts.
// Each model gives its own quantity ("native" quantity): a relative
// permittivity eps or a complex refractive index N = n + ik. Time
// convention exp(-i omega t) with fields exp(+i kz z): absorbing media have
// Im eps > 0 and k > 0, and eps = N^2.
//
// The model codes, the layout of each model's parameter block, the roles of
// the terms and the status codes are those documented in calvera.h beside
// calvera_material_permittivity.
#ifndef CALVERA_MATERIALS_MATERIALS_H
#define CALVERA_MATERIALS_MATERIALS_H

#include <cstdint>

#include "calvera.h"

namespace calvera {
namespace materials {

// hc / e in eV um: E[eV] = kHcEvUm / lambda[um]. Exact in the SI since 2019
// (h, c and e are defined constants).
constexpr double kHcEvUm = 1.2398419843320026;

inline double photon_energy_ev(double lambda_um) { return kHcEvUm / lambda_um; }

// ---- Cauchy family (cauchy.cpp) ----

// n = A0 + A1 / lambda^2 + A2 / lambda^4 + ... (a[0..n_a-1]).
double cauchy_index(const double *a, int32_t n_a, double lambda_um);

// C1 + sum over the complete pairs (C(2i), C(2i+1)) of C(2i) lambda^C(2i+1).
double power_series(const double *c, int32_t n_c, double lambda_um);

// ---- Sellmeier family (sellmeier.cpp) ----

// Sum over pairs (B, C) of B lambda^2 / (lambda^2 - C^2): C the resonance
// wavelength in um.
double sellmeier_terms(const double *pairs, int32_t n_pairs, double lambda_um);

// Sum over pairs (B, C) of B lambda^2 / (lambda^2 - C): C in um^2.
double sellmeier_terms_squared(const double *pairs, int32_t n_pairs, double lambda_um);

// ---- Drude and Lorentz oscillators (oscillators.cpp) ----

// One Lorentz oscillator S / (E0^2 - E^2 - i Gamma E): strength S in eV^2,
// resonance energy E0 and broadening Gamma in eV. E0 = 0 is a Drude term.
Complex lorentz_term(double strength, double resonance, double broadening, double energy);

// eps_inf - Ep^2 / (E^2 + i Gamma E) (p = {eps_inf, Ep, Gamma}).
Complex drude_permittivity(const double *p, double energy);

// eps_inf + sum of Lorentz oscillators (p = {eps_inf, S1, E1, G1, S2, ...}).
Complex lorentz_permittivity(const double *p, int32_t n_p, double energy);

// ---- Tauc-Lorentz (tauc_lorentz.cpp) ----

// Im eps of one Tauc-Lorentz oscillator (amplitude A, resonance E0,
// broadening C, gap Eg, all eV): zero at and below the gap.
double tauc_lorentz_eps2(double amplitude, double resonance, double broadening, double gap,
                         double energy);

// Re eps - eps_inf of the same oscillator, the closed-form Kramers-Kronig
// integral of tauc_lorentz_eps2. Needs C < 2 E0.
double tauc_lorentz_eps1(double amplitude, double resonance, double broadening, double gap,
                         double energy);

// eps_inf + sum of oscillators sharing one gap
// (p = {eps_inf, Eg, A1, E01, C1, A2, ...}).
Complex tauc_lorentz_permittivity(const double *p, int32_t n_p, double energy);

// ---- Cauchy index with an Urbach tail (cauchy_urbach.cpp) ----

// N = n + ik, n the Cauchy series of p[3 ..], k = p[1] exp(p[2] (E - p[0]))
// (p = {Eb, alpha, beta, A0, A1, ...}).
Complex cauchy_urbach_index(const double *p, int32_t n_p, double lambda_um);

// ---- Kramers-Kronig-consistent Gaussian oscillators (gaussian_oscillator.cpp) ----

// Dawson's integral D(x) = exp(-x^2) int_0^x exp(t^2) dt.
double dawson(double x);

// eps_inf + sum of oscillators (p = {eps_inf, A1, E01, Br1, A2, ...}, Br the
// full width at half maximum).
Complex gaussian_permittivity(const double *p, int32_t n_p, double energy);

// ---- Cody-Lorentz (cody_lorentz.cpp) ----

// Im eps and Re eps - eps_inf of the Cody-Lorentz model
// (p = {eps_inf, A, E0, Gamma, Eg, Ep, Et, Eu}), the latter by numerical
// Kramers-Kronig integration of the former.
double cody_lorentz_eps2(const double *p, double energy);
double cody_lorentz_eps1(const double *p, double energy);
Complex cody_lorentz_permittivity(const double *p, double energy);

// ---- B-spline absorption with its Kramers-Kronig dispersion (bspline.cpp) ----

// p = {eps_inf, degree, n_knots, t_0 .. t_(n_knots-1), c_0 .. c_(q-1)}: Im eps
// the B-spline combination sum c_j B_j of the given degree over the knots
// (q = n_knots - degree - 1), or for n_knots = 2 over the uniform knot
// vector from t_0 to t_1 that q = m - 5 coefficients need (m the block's
// length). Checks the block (count, degree, knots, coefficients); returns
// 0 or a negative CALVERA_MATERIAL_ERROR_ code.
int32_t bspline_check(const double *p, int32_t n_p);
// Im eps, Re eps - eps_inf (the closed-form Kramers-Kronig transform) and
// eps at a photon energy (eV) of a checked block.
double bspline_eps2(const double *p, int32_t n_p, double energy);
double bspline_eps1(const double *p, int32_t n_p, double energy);
Complex bspline_permittivity(const double *p, int32_t n_p, double energy);

// ---- Tabulated data (tabulated.cpp) ----

// A table of rows (x[i], a[i], b[i]), x strictly increasing; b may be null
// (one-column tables).
struct Table {
    const double *x;
    const double *a;
    const double *b;
    int32_t rows;
};

// Linear interpolation of both columns at x[0] <= t <= x[rows-1]: returns
// {a(t), b(t)} (b(t) = 0 for one-column tables); a tabulated point gives its
// row exactly. The caller keeps t inside the table.
Complex interpolate(const Table &table, double t);

// ---- refractiveindex.info formulas 1-9 (refractiveindex_formulas.cpp) ----

// Whether formula `number` takes `n_c` coefficients (trailing terms may be
// absent; incomplete terms are not accepted).
bool formula_coefficient_count_valid(int32_t number, int32_t n_c);

// Whether formula `number` gives the index n (5, 6, 7) rather than n^2.
bool formula_gives_index(int32_t number);

// The formula's own quantity: n for formulas 5-7, n^2 for the others.
double formula_value(int32_t number, const double *c, int32_t n_c, double lambda_um);

// ---- Material descriptions (evaluator.cpp) ----

// One term: model code, how it is added, its parameter block, its range of
// validity (both ends included).
struct Term {
    int32_t model;
    int32_t role;
    const double *params;
    int32_t n_params;
    double lambda_min;
    double lambda_max;
};

// Checks one term; returns 0 or a negative CALVERA_MATERIAL_ERROR_ code.
int32_t check_term(const Term &term);

// Whether the model's own quantity is a refractive index (true) or a
// permittivity (false). The model code must be valid.
bool gives_index(int32_t model);

// The term's own quantity at lambda_um (inside the term's range).
Complex evaluate_term(const Term &term, double lambda_um);

// The range of lambda_um over which the term may be evaluated: its stated
// range, narrowed to the table's ends for tabulated models.
void term_range(const Term &term, double *lo, double *hi);

// A material description as calvera_material_permittivity receives it:
// n_terms terms, the parameters of term j in params[offset[j] .. offset[j+1]),
// its range in range_um[2j], range_um[2j+1].
struct Description {
    int32_t n_terms;
    const int32_t *model;
    const int32_t *role;
    const int32_t *offset;
    const double *params;
    const double *range_um;

    Term term(int32_t j) const {
        return Term{model[j],           role[j],
                    params + offset[j], offset[j + 1] - offset[j],
                    range_um[2 * j],    range_um[2 * j + 1]};
    }
};

// Checks the whole description; returns 0 or a negative
// CALVERA_MATERIAL_ERROR_ code, with the term at fault in *bad_term (-1 when
// the fault is not in one term).
int32_t check_description(const Description &d, int32_t *bad_term);

// Permittivity and refractive index of a checked description at one
// wavelength; returns the point's CALVERA_MATERIAL_POINT_ status (both
// outputs NaN unless it is CALVERA_MATERIAL_POINT_OK).
int32_t evaluate_material(const Description &d, double lambda_um, Complex *eps, Complex *index);

}  // namespace materials
}  // namespace calvera

#endif
