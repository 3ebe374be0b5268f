// The dispersion formulas of the refractiveindex.info database, numbered
// 1 to 9 as in its files, lambda in micrometres and coefficients C1, C2, ...
// in the file's order (c[0] is C1). Sums run over the complete terms the
// file gives; trailing terms may be absent.
//
//   1 Sellmeier     n^2 - 1 = C1 + sum C(2i) lambda^2 / (lambda^2 - C(2i+1)^2)
//   2 Sellmeier-2   n^2 - 1 = C1 + sum C(2i) lambda^2 / (lambda^2 - C(2i+1))
//   3 polynomial    n^2 = C1 + sum C(2i) lambda^C(2i+1)
//   4 RII           n^2 = C1 + C2 lambda^C3 / (lambda^2 - C4^C5)
//                             + C6 lambda^C7 / (lambda^2 - C8^C9)
//                             + sum_{i >= 10, step 2} C(i) lambda^C(i+1)
//   5 Cauchy        n = C1 + sum C(2i) lambda^C(2i+1)
//   6 gases         n - 1 = C1 + sum C(2i) / (C(2i+1) - lambda^-2)
//   7 Herzberger    n = C1 + C2/(lambda^2 - 0.028) + C3/(lambda^2 - 0.028)^2
//                         + C4 lambda^2 + C5 lambda^4 + C6 lambda^6
//   8 retro         (n^2 - 1)/(n^2 + 2) = C1 + C2 lambda^2/(lambda^2 - C3) + C4 lambda^2
//   9 exotic        n^2 = C1 + C2/(lambda^2 - C3) + C4 (lambda - C5)/((lambda - C5)^2 + C6)
//
// Formulas 1 and 2 are the two Sellmeier forms of sellmeier.cpp, 3 and 5 the
// power series of cauchy.cpp.
#include <cmath>

#include "materials/materials.h"

namespace calvera {
namespace materials {

namespace {

double rii_formula_4(const double *c, int32_t n_c, double l) {
    const double l2 = l * l;
    double n2 = c[0];
    if (n_c >= 5) n2 += c[1] * std::pow(l, c[2]) / (l2 - std::pow(c[3], c[4]));
    if (n_c >= 9) n2 += c[5] * std::pow(l, c[6]) / (l2 - std::pow(c[7], c[8]));
    for (int32_t i = 10; i + 1 <= n_c; i += 2) n2 += c[i - 1] * std::pow(l, c[i]);
    return n2;
}

double rii_formula_6(const double *c, int32_t n_c, double l) {
    const double inverse2 = 1.0 / (l * l);
    double n = 1.0 + c[0];
    for (int32_t i = 1; i + 1 < n_c; i += 2) n += c[i] / (c[i + 1] - inverse2);
    return n;
}

double rii_formula_7(const double *c, int32_t n_c, double l) {
    const double l2 = l * l;
    const double pole = 1.0 / (l2 - 0.028);
    // The terms the file gives, in order; absent trailing terms add nothing.
    const double term[6] = {1.0, pole, pole * pole, l2, l2 * l2, l2 * l2 * l2};
    double n = 0.0;
    for (int32_t i = 0; i < n_c; ++i) n += c[i] * term[i];
    return n;
}

double rii_formula_8(const double *c, int32_t n_c, double l) {
    const double l2 = l * l;
    double x = c[0];
    if (n_c >= 3) x += c[1] * l2 / (l2 - c[2]);
    if (n_c >= 4) x += c[3] * l2;
    // Solving (n^2 - 1)/(n^2 + 2) = x for n^2.
    return (1.0 + 2.0 * x) / (1.0 - x);
}

double rii_formula_9(const double *c, int32_t n_c, double l) {
    double n2 = c[0];
    if (n_c >= 3) n2 += c[1] / (l * l - c[2]);
    if (n_c >= 6) {
        const double d = l - c[4];
        n2 += c[3] * d / (d * d + c[5]);
    }
    return n2;
}

}  // namespace

bool formula_coefficient_count_valid(int32_t number, int32_t n_c) {
    if (n_c < 1) return false;
    switch (number) {
        case 1:
        case 2:
        case 3:
        case 5:
        case 6:
            return n_c % 2 == 1;  // C1 and complete pairs
        case 4:
            return n_c == 1 || n_c == 5 || (n_c >= 9 && n_c % 2 == 1);
        case 7:
            return n_c <= 6;
        case 8:
            return n_c == 1 || n_c == 3 || n_c == 4;
        case 9:
            return n_c == 1 || n_c == 3 || n_c == 6;
        default:
            return false;
    }
}

bool formula_gives_index(int32_t number) { return number == 5 || number == 6 || number == 7; }

double formula_value(int32_t number, const double *c, int32_t n_c, double lambda_um) {
    const int32_t pairs = (n_c - 1) / 2;
    switch (number) {
        case 1:
            return 1.0 + c[0] + sellmeier_terms(c + 1, pairs, lambda_um);
        case 2:
            return 1.0 + c[0] + sellmeier_terms_squared(c + 1, pairs, lambda_um);
        case 3:
        case 5:
            return power_series(c, n_c, lambda_um);
        case 4:
            return rii_formula_4(c, n_c, lambda_um);
        case 6:
            return rii_formula_6(c, n_c, lambda_um);
        case 7:
            return rii_formula_7(c, n_c, lambda_um);
        case 8:
            return rii_formula_8(c, n_c, lambda_um);
        default:
            return rii_formula_9(c, n_c, lambda_um);
    }
}

}  // namespace materials
}  // namespace calvera
