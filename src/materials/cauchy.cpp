// The Cauchy family: the refractive index as a series of powers of the
// wavelength. The classical Cauchy form keeps the even inverse powers
// n = A0 + A1/lambda^2 + A2/lambda^4 + ...; the general power series
// C1 + sum C(2i) lambda^C(2i+1) is the form of refractiveindex.info formulas
// 3 (for n^2) and 5 (for n).
#include <cmath>

#include "materials/materials.h"

namespace calvera {
namespace materials {

double cauchy_index(const double *a, int32_t n_a, double lambda_um) {
    // Horner's scheme in u = 1/lambda^2, from the highest power down.
    const double u = 1.0 / (lambda_um * lambda_um);
    double n = 0.0;
    for (int32_t i = n_a - 1; i >= 0; --i) n = n * u + a[i];
    return n;
}

double power_series(const double *c, int32_t n_c, double lambda_um) {
    double value = c[0];
    for (int32_t i = 1; i + 1 < n_c; i += 2) value += c[i] * std::pow(lambda_um, c[i + 1]);
    return value;
}

}  // namespace materials
}  // namespace calvera
