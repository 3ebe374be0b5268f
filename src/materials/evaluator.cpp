// The evaluator of material descriptions: checks each term (model code,
// parameter count, parameter domain, table, range), dispatches on the model
// code to the model's own quantity, and composes the terms into the
// permittivity and the refractive index at one wavelength.
//
// Composition (the roles of calvera.h): permittivity-adding terms sum to
// eps_sum, index-adding terms to N_sum, and eps = eps_sum + N_sum^2 (only
// the sums that have terms). A material whose terms all add an index
// returns N_sum itself as its index (a table of n and k gives its rows back
// exactly); otherwise the index is the principal square root of eps, which
// has Re N >= 0 and, for Im eps >= 0, k = Im N >= 0.
#include <cmath>
#include <limits>

#include "common/complex_functions.h"
#include "common/complex_plain.h"
#include "common/numbers.h"
#include "materials/materials.h"

namespace calvera {
namespace materials {

namespace {

// Fills both outputs of evaluate_material before its first test, so a refused wavelength can't be
// mistaken for a result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Columns of a tabulated model and its table view.
int32_t table_columns(int32_t model) {
    // The zero doubles as the answer "not a table", which check_term and term_range test before
    // they call table_of.
    switch (model) {
        case CALVERA_MODEL_TABULATED_NK:
        case CALVERA_MODEL_TABULATED_EPS:
            return 3;
        case CALVERA_MODEL_TABULATED_N:
        case CALVERA_MODEL_TABULATED_K:
            return 2;
        default:
            return 0;
    }
}

// The block is stored column by column, not row by row: 12 parameters in three columns give 4
// rows, with x at 0..3, a at 4..7 and b at 8..11. The view points into the caller's parameters and
// copies nothing. The model must be tabulated, since otherwise the column count is zero and the
// division fails.
Table table_of(const Term &t) {
    const int32_t columns = table_columns(t.model);
    const int32_t rows = t.n_params / columns;
    return Table{t.params, t.params + rows, columns == 3 ? t.params + 2 * rows : nullptr, rows};
}

// The base code itself is not a formula; the offsets 1 to 9 from it are the formula numbers.
bool is_formula(int32_t model) {
    return model > CALVERA_MODEL_RII_FORMULA && model <= CALVERA_MODEL_RII_FORMULA + 9;
}

int32_t check_count(const Term &t) {
    const int32_t n = t.n_params;
    bool ok = false;
    switch (t.model) {
        case CALVERA_MODEL_CONSTANT_PERMITTIVITY:
        case CALVERA_MODEL_CONSTANT_INDEX:
            ok = n == 2;
            break;
        case CALVERA_MODEL_CAUCHY:
            ok = n >= 1;
            break;
        case CALVERA_MODEL_SELLMEIER:
        case CALVERA_MODEL_SELLMEIER_SQUARED:
            ok = n >= 1 && n % 2 == 1;
            break;
        case CALVERA_MODEL_DRUDE:
            ok = n == 3;
            break;
        case CALVERA_MODEL_LORENTZ:
            ok = n >= 1 && (n - 1) % 3 == 0;
            break;
        case CALVERA_MODEL_TAUC_LORENTZ:
            ok = n >= 5 && (n - 2) % 3 == 0;
            break;
        case CALVERA_MODEL_CAUCHY_URBACH:
            ok = n >= 4;
            break;
        case CALVERA_MODEL_GAUSSIAN:
            ok = n >= 4 && (n - 1) % 3 == 0;
            break;
        case CALVERA_MODEL_CODY_LORENTZ:
            ok = n == 8;
            break;
        case CALVERA_MODEL_BSPLINE:
            // Checked as a whole by bspline_check: the count depends on the
            // degree and the number of knots the block holds.
            ok = true;
            break;
        case CALVERA_MODEL_TABULATED_NK:
        case CALVERA_MODEL_TABULATED_EPS:
        case CALVERA_MODEL_TABULATED_N:
        case CALVERA_MODEL_TABULATED_K:
            ok = n >= table_columns(t.model) && n % table_columns(t.model) == 0;
            break;
        default:
            ok = formula_coefficient_count_valid(t.model - CALVERA_MODEL_RII_FORMULA, n);
    }
    return ok ? CALVERA_MATERIAL_ERROR_NONE : CALVERA_MATERIAL_ERROR_PARAM_COUNT;
}

// Domains that keep the oscillator models passive (Im eps >= 0) and the
// Tauc-Lorentz closed form defined (alpha = sqrt(4 E0^2 - C^2) real).
bool domain_valid(const Term &t) {
    const double *p = t.params;
    switch (t.model) {
        case CALVERA_MODEL_DRUDE:
            return p[2] >= 0.0;
        case CALVERA_MODEL_LORENTZ:
            for (int32_t j = 1; j + 2 < t.n_params; j += 3)
                if (p[j] < 0.0 || p[j + 1] < 0.0 || p[j + 2] < 0.0) return false;
            return true;
        case CALVERA_MODEL_TAUC_LORENTZ:
            if (p[1] < 0.0) return false;
            for (int32_t j = 2; j + 2 < t.n_params; j += 3)
                if (p[j] < 0.0 || !(p[j + 1] > 0.0) || !(p[j + 2] > 0.0) ||
                    !(p[j + 2] < 2.0 * p[j + 1]))
                    return false;
            return true;
        case CALVERA_MODEL_CAUCHY_URBACH:
            // Extinction and exponent of the tail not negative: no gain, and
            // a tail that rises towards the band edge.
            return p[1] >= 0.0 && p[2] >= 0.0;
        case CALVERA_MODEL_GAUSSIAN:
            for (int32_t j = 1; j + 2 < t.n_params; j += 3)
                if (p[j] < 0.0 || p[j + 1] < 0.0 || !(p[j + 2] > 0.0)) return false;
            return true;
        case CALVERA_MODEL_CODY_LORENTZ:
            // A >= 0, E0 > 0, Gamma > 0, Eg >= 0, Ep > 0, Et >= Eg, Eu > 0.
            return p[1] >= 0.0 && p[2] > 0.0 && p[3] > 0.0 && p[4] >= 0.0 && p[5] > 0.0 &&
                   p[6] >= p[4] && p[7] > 0.0;
        default:
            return true;
    }
}

bool table_valid(const Table &table) {
    if (!(table.x[0] > 0.0)) return false;
    // Equal neighbours are refused too, as they would leave an interval of zero width to
    // interpolate over. A single row passes.
    for (int32_t i = 1; i < table.rows; ++i)
        if (!(table.x[i] > table.x[i - 1])) return false;
    return true;
}

}  // namespace

bool gives_index(int32_t model) {
    switch (model) {
        case CALVERA_MODEL_CONSTANT_INDEX:
        case CALVERA_MODEL_CAUCHY:
        case CALVERA_MODEL_TABULATED_NK:
        case CALVERA_MODEL_TABULATED_N:
        case CALVERA_MODEL_TABULATED_K:
        case CALVERA_MODEL_CAUCHY_URBACH:
            return true;
        default:
            return is_formula(model) && formula_gives_index(model - CALVERA_MODEL_RII_FORMULA);
    }
}

int32_t check_term(const Term &t) {
    if (!(t.model >= CALVERA_MODEL_CONSTANT_PERMITTIVITY && t.model <= CALVERA_MODEL_BSPLINE) &&
        !is_formula(t.model))
        return CALVERA_MATERIAL_ERROR_MODEL;
    if (t.role != CALVERA_TERM_ADDS_OWN && t.role != CALVERA_TERM_ADDS_PERMITTIVITY &&
        t.role != CALVERA_TERM_ADDS_INDEX)
        return CALVERA_MATERIAL_ERROR_ROLE;
    if (t.model == CALVERA_MODEL_BSPLINE) {
        const int32_t code = bspline_check(t.params, t.n_params);
        if (code != CALVERA_MATERIAL_ERROR_NONE) return code;
    }
    const int32_t count = check_count(t);
    if (count != CALVERA_MATERIAL_ERROR_NONE) return count;
    if (!all_finite(t.params, t.n_params)) return CALVERA_MATERIAL_ERROR_PARAM_VALUE;
    if (!domain_valid(t)) return CALVERA_MATERIAL_ERROR_PARAM_VALUE;
    if (table_columns(t.model) != 0 && !table_valid(table_of(t)))
        return CALVERA_MATERIAL_ERROR_TABLE;
    if (!(t.lambda_min >= 0.0) || !(t.lambda_max >= t.lambda_min) || std::isinf(t.lambda_min))
        return CALVERA_MATERIAL_ERROR_RANGE;
    return CALVERA_MATERIAL_ERROR_NONE;
}

void term_range(const Term &t, double *lo, double *hi) {
    *lo = t.lambda_min;
    *hi = t.lambda_max;
    // The intersection may be empty: a stated range of 0.4 to 0.5 with a table from 0.6 to 0.9
    // gives lo = 0.6 and hi = 0.5, and evaluate_material then refuses every wavelength.
    if (table_columns(t.model) != 0) {
        const Table table = table_of(t);
        if (table.x[0] > *lo) *lo = table.x[0];
        if (table.x[table.rows - 1] < *hi) *hi = table.x[table.rows - 1];
    }
}

Complex evaluate_term(const Term &t, double lambda_um) {
    const double *p = t.params;
    switch (t.model) {
        case CALVERA_MODEL_CONSTANT_PERMITTIVITY:
        case CALVERA_MODEL_CONSTANT_INDEX:
            return Complex{p[0], p[1]};
        case CALVERA_MODEL_CAUCHY:
            return Complex{cauchy_index(p, t.n_params, lambda_um), 0.0};
        case CALVERA_MODEL_SELLMEIER:
            return Complex{p[0] + sellmeier_terms(p + 1, (t.n_params - 1) / 2, lambda_um), 0.0};
        case CALVERA_MODEL_SELLMEIER_SQUARED:
            return Complex{p[0] + sellmeier_terms_squared(p + 1, (t.n_params - 1) / 2, lambda_um),
                           0.0};
        case CALVERA_MODEL_DRUDE:
            return drude_permittivity(p, photon_energy_ev(lambda_um));
        case CALVERA_MODEL_LORENTZ:
            return lorentz_permittivity(p, t.n_params, photon_energy_ev(lambda_um));
        case CALVERA_MODEL_TAUC_LORENTZ:
            return tauc_lorentz_permittivity(p, t.n_params, photon_energy_ev(lambda_um));
        case CALVERA_MODEL_CAUCHY_URBACH:
            return cauchy_urbach_index(p, t.n_params, lambda_um);
        case CALVERA_MODEL_GAUSSIAN:
            return gaussian_permittivity(p, t.n_params, photon_energy_ev(lambda_um));
        case CALVERA_MODEL_CODY_LORENTZ:
            return cody_lorentz_permittivity(p, photon_energy_ev(lambda_um));
        case CALVERA_MODEL_BSPLINE:
            return bspline_permittivity(p, t.n_params, photon_energy_ev(lambda_um));
        case CALVERA_MODEL_TABULATED_NK:
        case CALVERA_MODEL_TABULATED_EPS:
        case CALVERA_MODEL_TABULATED_N:
            return interpolate(table_of(t), lambda_um);
        case CALVERA_MODEL_TABULATED_K: {
            const Complex k = interpolate(table_of(t), lambda_um);
            return Complex{0.0, k.re};
        }
        default:
            return Complex{
                formula_value(t.model - CALVERA_MODEL_RII_FORMULA, p, t.n_params, lambda_um), 0.0};
    }
}

int32_t check_description(const Description &d, int32_t *bad_term) {
    *bad_term = -1;
    if (d.n_terms < 1) return CALVERA_MATERIAL_ERROR_NO_TERMS;
    // Together with the ordering test below, this makes every offset non-negative. The fault
    // belongs to no term, so bad_term stays -1.
    if (d.offset[0] < 0) return CALVERA_MATERIAL_ERROR_OFFSETS;
    // All n_terms + 1 offsets are checked before any term is built, because Description::term
    // derives the parameter pointer and count from them. Equal offsets pass here and leave
    // check_term a term with no parameters.
    for (int32_t j = 0; j < d.n_terms; ++j) {
        if (d.offset[j + 1] < d.offset[j]) {
            *bad_term = j;
            return CALVERA_MATERIAL_ERROR_OFFSETS;
        }
    }
    for (int32_t j = 0; j < d.n_terms; ++j) {
        const int32_t code = check_term(d.term(j));
        if (code != CALVERA_MATERIAL_ERROR_NONE) {
            *bad_term = j;
            return code;
        }
    }
    return CALVERA_MATERIAL_ERROR_NONE;
}

// Expects a description that check_description has accepted; nothing about the terms is checked
// again here.
int32_t evaluate_material(const Description &d, double lambda_um, Complex *eps, Complex *index) {
    *eps = Complex{kNaN, kNaN};
    *index = Complex{kNaN, kNaN};
    if (!std::isfinite(lambda_um) || !(lambda_um > 0.0))
        return CALVERA_MATERIAL_POINT_BAD_WAVELENGTH;
    // Every range is tested before any model is evaluated, so one term out of range refuses the
    // whole material. The first such term decides between below and above.
    for (int32_t j = 0; j < d.n_terms; ++j) {
        double lo, hi;
        term_range(d.term(j), &lo, &hi);
        if (lambda_um < lo) return CALVERA_MATERIAL_POINT_BELOW_RANGE;
        if (lambda_um > hi) return CALVERA_MATERIAL_POINT_ABOVE_RANGE;
    }

    // The sums start from +0, so a lossless term's zero imaginary part (of
    // either sign) becomes +0, and the root of a negative eps lies on the
    // branch k > 0.
    Complex eps_sum{0.0, 0.0}, index_sum{0.0, 0.0};
    bool any_eps = false, any_index = false;
    for (int32_t j = 0; j < d.n_terms; ++j) {
        const Term t = d.term(j);
        const Complex own = evaluate_term(t, lambda_um);
        const bool own_is_index = gives_index(t.model);
        // A role that differs from the model's own quantity forces a conversion: a constant index
        // of 1.5 added as a permittivity contributes 2.25, and a permittivity of 2.25 added as an
        // index contributes 1.5.
        const bool adds_index =
            t.role == CALVERA_TERM_ADDS_INDEX || (t.role == CALVERA_TERM_ADDS_OWN && own_is_index);
        if (adds_index) {
            index_sum = plain::add(index_sum, own_is_index ? own : csqrt(own));
            any_index = true;
        } else {
            eps_sum = plain::add(eps_sum, own_is_index ? plain::mul(own, own) : own);
            any_eps = true;
        }
    }

    Complex e, n;
    if (!any_eps) {
        // The index is kept as summed, since a root taken from its square could differ in the last
        // bits or in sign. For N = 1.5 + 0.1i, eps is 2.24 + 0.3i.
        n = index_sum;
        e = plain::mul(n, n);
    } else {
        // The index terms are squared as one sum, not one by one: with eps_sum = 2 and index terms
        // 0.2 and 0.3, eps is 2 + 0.25 = 2.25 and the index 1.5.
        e = any_index ? plain::add(eps_sum, plain::mul(index_sum, index_sum)) : eps_sum;
        n = csqrt(e);
    }
    // Finite parameters can still overflow, as an index of 1e200 does when squared. Testing the
    // local values before storing them leaves both outputs NaN on this path.
    if (!std::isfinite(e.re) || !std::isfinite(e.im) || !std::isfinite(n.re) ||
        !std::isfinite(n.im))
        return CALVERA_MATERIAL_POINT_NOT_FINITE;
    *eps = e;
    *index = n;
    return CALVERA_MATERIAL_POINT_OK;
}

}  // namespace materials
}  // namespace calvera
