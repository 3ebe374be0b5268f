// Cauchy index with an Urbach absorption tail, the form ellipsometry
// software commonly fits to transparent films whose absorption edge lies
// just beyond the spectrum:
//
//   n = A0 + A1 / lambda^2 + A2 / lambda^4 + ...     (lambda in um)
//   k = alpha exp(beta (E - Eb))                     (E = hc / lambda in eV)
//
// alpha >= 0 the extinction at the band edge Eb (eV) and beta >= 0 the
// exponent (1/eV): an exponential tail rising towards the edge, after
// F. Urbach, Phys. Rev. 92, 1324 (1953), with the Cauchy dispersion of the
// real part (A. L. Cauchy, 1836).
#include <cmath>

#include "materials/materials.h"

namespace calvera {
namespace materials {

Complex cauchy_urbach_index(const double *p, int32_t n_p, double lambda_um) {
    const double k = p[1] * std::exp(p[2] * (photon_energy_ev(lambda_um) - p[0]));
    return Complex{cauchy_index(p + 3, n_p - 3, lambda_um), k};
}

}  // namespace materials
}  // namespace calvera
