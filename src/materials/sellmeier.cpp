// The Sellmeier family: eps = n^2 as a sum of undamped resonances, each a
// term B lambda^2 / (lambda^2 - lambda0^2) that is large near its resonance
// wavelength lambda0. The two common ways of writing it give lambda0 itself
// (C = lambda0, as in Malitson's fused-silica formula) or its square
// (C = lambda0^2, as in the Schott glass catalogue).
#include "materials/materials.h"

namespace calvera {
namespace materials {

double sellmeier_terms(const double *pairs, int32_t n_pairs, double lambda_um) {
    const double l2 = lambda_um * lambda_um;
    double sum = 0.0;
    for (int32_t i = 0; i < n_pairs; ++i) {
        const double c = pairs[2 * i + 1];
        sum += pairs[2 * i] * l2 / (l2 - c * c);
    }
    return sum;
}

double sellmeier_terms_squared(const double *pairs, int32_t n_pairs, double lambda_um) {
    const double l2 = lambda_um * lambda_um;
    double sum = 0.0;
    for (int32_t i = 0; i < n_pairs; ++i) sum += pairs[2 * i] * l2 / (l2 - pairs[2 * i + 1]);
    return sum;
}

}  // namespace materials
}  // namespace calvera
