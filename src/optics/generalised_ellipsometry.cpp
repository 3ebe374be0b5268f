// Psi and Delta of the three ratios of generalised ellipsometry.
#include "optics/generalised_ellipsometry.h"

#include <cmath>

#include "common/complex_plain.h"
#include "optics/polarimetry_status.h"

namespace calvera {
namespace optics {

namespace {

constexpr double kPi = 3.141592653589793;

inline bool finite(Complex z) { return std::isfinite(z.re) && std::isfinite(z.im); }
inline bool zero(Complex z) { return z.re == 0.0 && z.im == 0.0; }

// tan Psi exp(i Delta) = num / den, without forming the quotient.
void ratio_angles(Complex num, Complex den, double &psi, double &delta) {
    const double n = plain::modulus(num), d = plain::modulus(den);
    psi = (n == 0.0 && d == 0.0) ? NAN : std::atan2(n, d);
    if (zero(num) || zero(den)) {
        delta = NAN;
        return;
    }
    const Complex p = plain::mul(num, plain::conj(den));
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
    if (!finite(pp) || !finite(sp) || !finite(ps) || !finite(ss)) {
        for (int k = 0; k < 3; ++k) psi[k] = delta[k] = NAN;
        return kPolarimetryNotFinite;
    }
    if (convention == kDeltaReversedReflectedP) {
        pp = plain::neg(pp);
        ps = plain::neg(ps);
    }
    ratio_angles(pp, ss, psi[0], delta[0]);
    ratio_angles(ps, pp, psi[1], delta[1]);
    ratio_angles(sp, ss, psi[2], delta[2]);
    return kPolarimetryComputed;
}

}  // namespace optics
}  // namespace calvera
