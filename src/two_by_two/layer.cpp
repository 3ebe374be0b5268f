// Propagation and mode matrices of one homogeneous uniaxial layer for the
// two-by-two solver: the two forward eigenwaves (ordinary and extraordinary)
// at tangential wave vector k0 (0, xi, .), their normal components q_o, q_e
// and the ratios E_x / E_y of their electric fields.
#include <cmath>

#include "common/complex_functions.h"
#include "common/complex_recovering.h"
#include "two_by_two/two_by_two.h"

namespace calvera {
namespace two_by_two {

namespace {

using recovering::add;
using recovering::div;
using recovering::mul;
using recovering::neg;
using recovering::scale;
using recovering::sub;

// Below this sine the optic axis counts as lying along the normal (tilt) or
// in the plane x-z (azimuth), where the general mode ratio degenerates.
constexpr double kAxisSineThreshold = 1e-06;

constexpr Complex kZero{0.0, 0.0};
constexpr Complex kOne{1.0, 0.0};
constexpr Complex kMinusOne{-1.0, 0.0};

}  // namespace

void layer_matrices(Mat2 &P, Mat2 &Q, double theta, double phi, Complex eps_o,
                    Complex eps_e, double thickness, double xi, double k0) {
    // Optic axis n = (a, b, c) = (sin t cos f, sin t sin f, cos t).
    const double sin_theta = std::sin(theta);
    const double cos_theta = std::cos(theta);
    const double sin_phi = std::sin(phi);
    const double cos_phi = std::cos(phi);
    const double a = sin_theta * cos_phi;
    const double b = sin_theta * sin_phi;
    const double c = cos_theta;

    // eps_ij = eps_o delta_ij + delta n_i n_j.
    const Complex delta = sub(eps_e, eps_o);
    const Complex eps_zz = add(eps_o, scale(delta, c * c));
    const Complex eps_xx = add(eps_o, scale(delta, a * a));
    const Complex eps_xy = scale(scale(delta, a), b);
    const Complex eps_xz = scale(scale(delta, a), c);
    const Complex eps_yz = scale(scale(delta, b), c);

    const double xi2 = xi * xi;
    const Complex xi2_c{xi2, 0.0};

    // Ordinary wave: q_o^2 + xi^2 = eps_o. The radicand keeps Im eps_o as it
    // is, so its zero sign picks the side of the cut (decaying for +0).
    const Complex w_o{eps_o.re - xi2, eps_o.im};
    const Complex q_o = csqrt(w_o);

    // Extraordinary wave: the forward root of
    //   eps_zz q^2 + 2 eps_yz xi q + eps_yy xi^2 = eps_o eps_e,
    // written as q_e = -(eps_yz/eps_zz) xi + (sqrt(eps_o eps_e)/eps_zz) sqrt(u).
    const Complex axis_factor = sub(kOne, scale(div(delta, eps_e), a * a));
    const Complex u = sub(eps_zz, mul(xi2_c, axis_factor));
    // The root of the product, not the product of the roots: the branch
    // matters for absorbing media.
    const Complex root_oe = csqrt(mul(eps_o, eps_e));
    const Complex q_e = add(scale(neg(div(eps_yz, eps_zz)), xi), mul(div(root_oe, eps_zz), csqrt(u)));

    // Phase factors across the layer, exp(i k0 d q).
    const Complex i_k0_d{0.0, k0 * thickness};
    const Complex p11 = cexp(mul(i_k0_d, q_o));
    const Complex p22 = cexp(mul(i_k0_d, q_e));

    Complex q11, q12, q21, q22;
    if (std::fabs(sin_theta) < kAxisSineThreshold) {
        // Axis along the normal: ordinary wave along x, extraordinary along y.
        q11 = kZero;
        q12 = kOne;
        q21 = kOne;
        q22 = kZero;
    } else if (std::fabs(sin_phi) < kAxisSineThreshold) {
        // Axis in the x-z plane: ordinary wave along x, extraordinary along -y.
        q11 = kZero;
        q12 = kMinusOne;
        q21 = kOne;
        q22 = kZero;
    } else {
        // General axis: E_x / E_y = N(q) / D(w) for each wave. For the
        // ordinary wave w is the radicand w_o itself (not q_o^2, which would
        // reintroduce the rounding of the root); for the extraordinary wave
        // w is q_e^2. Column 1 is the ordinary field (E_y, E_x) = (1, R_o),
        // column 2 the extraordinary field (1/R_e, 1).
        // The factors shared by both waves are formed once (same bits).
        const Complex xi2_minus_zz = sub(xi2_c, eps_zz);
        const Complex n_common = mul(xi2_minus_zz, eps_xy);
        const Complex eps_xz2 = mul(eps_xz, eps_xz);

        // (w_o + xi^2) - eps_xx is kept as written rather than folded into
        // eps_o - eps_xx: the rounding of w_o is part of the result.
        const Complex n_o = add(n_common, mul(add(scale(q_o, xi), eps_yz), eps_xz));
        const Complex d_o = sub(mul(xi2_minus_zz, sub(add(w_o, xi2_c), eps_xx)), eps_xz2);
        const Complex ratio_o = div(n_o, d_o);

        const Complex w_e = mul(q_e, q_e);
        const Complex n_e = add(n_common, mul(add(scale(q_e, xi), eps_yz), eps_xz));
        const Complex d_e = sub(mul(xi2_minus_zz, sub(add(w_e, xi2_c), eps_xx)), eps_xz2);
        const Complex ratio_e = div(n_e, d_e);

        q11 = kOne;
        q12 = div(kOne, ratio_e);
        q21 = ratio_o;
        q22 = kOne;
    }

    // P12 = P21 = +0 exactly: the two waves do not couple inside the layer.
    P.m[0] = p11;
    P.m[1] = kZero;
    P.m[2] = kZero;
    P.m[3] = p22;
    Q.m[0] = q11;
    Q.m[1] = q12;
    Q.m[2] = q21;
    Q.m[3] = q22;
}

}  // namespace two_by_two
}  // namespace calvera

void _lien_2x2_layer(Mat2 *P, Mat2 *Q, double theta, double phi, Complex eps_o,
                     Complex eps_e, double thickness, double xi, double k0) {
    calvera::two_by_two::layer_matrices(*P, *Q, theta, phi, eps_o, eps_e, thickness, xi, k0);
}
