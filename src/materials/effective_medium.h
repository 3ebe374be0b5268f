// Effective-medium mixtures: the permittivity of a medium made of k >= 2
// components, each filling a volume fraction f_i (f_i in [0, 1], adding up
// to 1) in grains much smaller than the wavelength.
//
//   linear           eps = sum f_i eps_i
//   Looyenga         eps^(1/3) = sum f_i eps_i^(1/3)        (principal roots)
//   Maxwell-Garnett  (eps - eps_h) / (eps + 2 eps_h)
//                      = sum_{i >= 1} f_i (eps_i - eps_h) / (eps_i + 2 eps_h),
//                    component 0 the host eps_h, spherical inclusions
//   Bruggeman        sum f_i (eps_i - eps) / (eps_i + 2 eps) = 0,
//                    spherical grains of every component, none the host
//
// (D. A. G. Bruggeman, Ann. Phys. (Leipzig) 416 (5. Folge 24), 636-664
// (1935); J. C. Maxwell Garnett, "Colours in metal glasses and in metallic
// films", Phil. Trans. R. Soc. Lond. A 203, 385-420 (1904); H. Looyenga,
// "Dielectric constants of heterogeneous mixtures", Physica 31, 401-406
// (1965).)
#ifndef CALVERA_MATERIALS_EFFECTIVE_MEDIUM_H
#define CALVERA_MATERIALS_EFFECTIVE_MEDIUM_H

#include <cstdint>

#include "calvera.h"

namespace calvera {
namespace materials {

// Fractions of a mixture: 0 when every f_i is finite and in [0, 1] and
// |sum - 1| <= kFractionSumTolerance; else 1 + i for the first fraction i
// outside [0, 1] (or not finite), or -1 when only the sum is off.
constexpr double kFractionSumTolerance = 1e-12;
int32_t check_fractions(const double *fractions, int32_t k);

// The effective permittivity of one mixture (rule a CALVERA_MIXTURE_ code,
// k components eps[0 .. k-1] with checked fractions). Returns a
// calvera_status for the entry: CALVERA_NOT_FINITE for a component NaN or
// infinite or a result that is not finite (a pole of Maxwell-Garnett),
// CALVERA_BAD_VALUE for a component with Im eps < 0 (gain), CALVERA_SINGULAR
// when the Bruggeman equation has no passive root the iteration reaches;
// *out is NaN unless CALVERA_OK.
int32_t effective_permittivity(int32_t rule, int32_t k, const double *fractions, const Complex *eps,
                               Complex *out);

// The roots of the two-component Bruggeman quadratic
// 2 eps^2 - b eps - eps_1 eps_2 = 0, b = (3 f_1 - 1) eps_1 + (3 f_2 - 1) eps_2.
void bruggeman_two_roots(Complex e1, Complex e2, double f1, double f2, Complex *r1, Complex *r2);

}  // namespace materials
}  // namespace calvera

#endif
