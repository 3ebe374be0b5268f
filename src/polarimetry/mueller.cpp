// The Mueller matrix of a Jones matrix, entry by entry, its normalisation
// by m11 and the weighted accumulation of Mueller matrices.
#include "polarimetry/mueller.h"

#include <cmath>

#include "common/status.h"
#include "polarimetry/conjugate_product.h"

namespace calvera {
namespace polarimetry {

namespace {

inline double squared_modulus(Complex u) { return u.re * u.re + u.im * u.im; }

}  // namespace

void mueller_from_jones(const Complex *jones, double *m) {
    // J = [[a, b], [c, d]]: E_p,out = a E_p + b E_s, E_s,out = c E_p + d E_s.
    const Complex a = jones[0];  // jpp
    const Complex c = jones[1];  // jsp
    const Complex b = jones[2];  // jps
    const Complex d = jones[3];  // jss

    const double aa = squared_modulus(a), bb = squared_modulus(b);
    const double cc = squared_modulus(c), dd = squared_modulus(d);
    const Complex ab = times_conj(a, b), cd = times_conj(c, d);
    const Complex ac = times_conj(a, c), bd = times_conj(b, d);
    const Complex ad = times_conj(a, d), bc = times_conj(b, c);

    // With X_l = J sigma_l J^H, m_kl = (1/2) tr(sigma_k X_l) takes from X_l:
    // row 0 (x11 + x22) / 2, row 1 (x11 - x22) / 2, row 2 Re x12, row 3
    // Im x12. The four X_l are
    //   X_0: x11 = |a|^2 + |b|^2,  x22 = |c|^2 + |d|^2,  x12 = a c* + b d*
    //   X_1: x11 = |a|^2 - |b|^2,  x22 = |c|^2 - |d|^2,  x12 = a c* - b d*
    //   X_2: x11 = 2 Re(a b*),     x22 = 2 Re(c d*),     x12 = a d* + b c*
    //   X_3: x11 = -2 Im(a b*),    x22 = -2 Im(c d*),    x12 = i (a d* - b c*)
    // Column l is stored at m[4 l .. 4 l + 3].
    m[0] = 0.5 * ((aa + bb) + (cc + dd));
    m[1] = 0.5 * ((aa + bb) - (cc + dd));
    m[2] = ac.re + bd.re;
    m[3] = ac.im + bd.im;

    m[4] = 0.5 * ((aa - bb) + (cc - dd));
    m[5] = 0.5 * ((aa - bb) - (cc - dd));
    m[6] = ac.re - bd.re;
    m[7] = ac.im - bd.im;

    m[8] = ab.re + cd.re;
    m[9] = ab.re - cd.re;
    m[10] = ad.re + bc.re;
    m[11] = ad.im + bc.im;

    m[12] = -(ab.im + cd.im);
    m[13] = cd.im - ab.im;
    m[14] = bc.im - ad.im;
    m[15] = ad.re - bc.re;
}

int32_t normalise_mueller(double *m) {
    const double m11 = m[0];
    if (!(m11 > 0.0) || !std::isfinite(m11)) {
        for (int k = 0; k < 16; ++k) m[k] = NAN;
        return kNoLight;
    }
    // Division rather than a product with 1 / m11, so that m11 itself and
    // every entry equal to it become exactly 1.
    for (int k = 0; k < 16; ++k) m[k] = m[k] / m11;
    return kOk;
}

void mueller_of_transmission(const Complex *t, const double *T, double *m) {
    mueller_from_jones(t, m);
    double amplitude = 0.0, power = 0.0;
    for (int k = 0; k < 4; ++k) {
        amplitude += t[k].re * t[k].re + t[k].im * t[k].im;
        power += T[k];
    }
    const double flux = amplitude > 0.0 ? power / amplitude : 0.0;
    for (int k = 0; k < 16; ++k) m[k] *= flux;
}

void accumulate_mueller(const double *mueller, double weight, double *sum) {
    for (int k = 0; k < 16; ++k) sum[k] += weight * mueller[k];
}

}  // namespace polarimetry
}  // namespace calvera
