// Psi and Delta of the three ratios of generalised ellipsometry.
#include "polarimetry/generalised_ellipsometry.h"

#include <cmath>

#include "common/complex_plain.h"
#include "common/numbers.h"
#include "common/status.h"
#include "polarimetry/conjugate_product.h"

namespace calvera {
namespace polarimetry {

namespace {

inline bool zero(Complex z) { return z.re == 0.0 && z.im == 0.0; }

// tan Psi exp(i Delta) = num / den, without forming the quotient; n and d
// are |num| and |den|, each entry's modulus being taken once per matrix.
void ratio_angles(Complex num, double n, Complex den, double d, double &psi, double &delta) {
    psi = (n == 0.0 && d == 0.0) ? NAN : std::atan2(n, d);
    if (zero(num) || zero(den)) {
        delta = NAN;
        return;
    }
    const Complex p = times_conj(num, den);
    const double phase = std::atan2(p.im, p.re);
    // A negative real product with imaginary part -0 gives -pi: report it
    // as pi, the closed end of (-pi, pi].
    delta = phase == -kPi ? kPi : phase;
}

}  // namespace

int32_t generalised_ellipsometry(const Complex *jones, DeltaConvention convention, double *psi,
                                 double *delta) {
    Complex pp = jones[0];
    const Complex sp = jones[1];
    Complex ps = jones[2];
    const Complex ss = jones[3];
    if (!is_finite(pp) || !is_finite(sp) || !is_finite(ps) || !is_finite(ss)) {
        for (int k = 0; k < 3; ++k) psi[k] = delta[k] = NAN;
        return kNotFinite;
    }
    if (convention == kDeltaReversedReflectedP) {
        pp = plain::neg(pp);
        ps = plain::neg(ps);
    }
    const double m_pp = plain::modulus(pp), m_sp = plain::modulus(sp);
    const double m_ps = plain::modulus(ps), m_ss = plain::modulus(ss);
    ratio_angles(pp, m_pp, ss, m_ss, psi[0], delta[0]);
    ratio_angles(ps, m_ps, pp, m_pp, psi[1], delta[1]);
    ratio_angles(sp, m_sp, ss, m_ss, psi[2], delta[2]);
    return kOk;
}

}  // namespace polarimetry
}  // namespace calvera
