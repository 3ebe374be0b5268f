// The layer arithmetic of the two-by-two solver in three stages, split by
// what each stage depends on, so that a sweep can form every stage once:
//
//   layer_constants  the layer alone (and k0): the tilt's sine and cosine,
//                    delta = eps_e - eps_o, eps_zz, delta / eps_e, the root
//                    of eps_o eps_e over eps_zz, the rule (a) test;
//   azimuth_terms    the layer at one azimuth phi (= phi_j + psi_i): the
//                    azimuth's sine and cosine, the tensor elements that
//                    involve it, the rule (b) test;
//   layer_waves,     the tangential component xi of the sweep point: the two
//   mode_matrix      waves and their phase factors P (all the library calls
//                    of the layer but the sines and cosines), then their
//                    fields Q (wave_matrices does both).
//
// Each stage performs the operations of the single-call formulation
// (layer_matrices) on the same operands in the same order, so a result is
// the same bits whichever way it is reached. advance() multiplies one layer
// matrix into the running stack product.
#ifndef CALVERA_TWO_BY_TWO_LAYER_TERMS_H
#define CALVERA_TWO_BY_TWO_LAYER_TERMS_H

#include <cmath>

#include "calvera.h"
#include "common/complex_functions.h"
#include "common/complex_recovering.h"
#include "two_by_two/matrix2_inline.h"

namespace calvera {
namespace two_by_two {

// Below this sine the optic axis counts as lying along the normal (tilt) or
// in the plane x-z (azimuth), where the general mode ratio degenerates.
constexpr double kAxisSineThreshold = 1e-06;

// How much of the ordinary wave of a layer equals, bit for bit, that of the
// layer after it in the stack (the one the sweep handles just before): with
// the same eps_o (and xi, common to the stack) the radicand and the root are
// the same, and with the same k0 d the phase factor too. Stacks of one
// material cut into many layers (a twisted or tilted film) reuse both.
enum class OrdinaryReuse : unsigned char { none, root, root_and_phase };

// What does not change across the points of a sweep. phi is the layer's own
// azimuth, to which each point adds its offset psi.
struct LayerConstants {
    Complex eps_o;
    Complex delta;                  // eps_e - eps_o
    Complex eps_zz;                 // eps_o + delta cos^2(theta)
    Complex delta_over_e;           // delta / eps_e
    Complex root_over_zz;           // sqrt(eps_o eps_e) / eps_zz
    recovering::Divisor by_eps_zz;  // Smith's scaling of eps_zz, for eps_yz / eps_zz
    double phi;
    double sin_theta, cos_theta;
    double k0_d;          // k0 times the thickness
    bool axis_normal;     // rule (a): |sin theta| < 1e-06
    OrdinaryReuse reuse;  // set by the sweep's layer table, else none
};

// How the mode matrix is chosen (rules (a), (b), (c) of the layer).
enum class ModeRule : unsigned char { axis_normal, axis_in_xz_plane, general };

// What depends on the layer and the point's azimuth, but not on xi.
struct AzimuthTerms {
    Complex eps_xx, eps_xy, eps_xz, eps_yz;
    Complex eps_xz2;      // eps_xz^2, needed by rule (c) only
    Complex axis_factor;  // 1 - a^2 delta / eps_e
    Complex yz_over_zz;   // eps_yz / eps_zz
    ModeRule rule;
};

inline LayerConstants layer_constants(double theta, double phi, Complex eps_o, Complex eps_e,
                                      double thickness, double k0) {
    using namespace recovering;
    LayerConstants L;
    L.eps_o = eps_o;
    L.phi = phi;
    L.sin_theta = std::sin(theta);
    L.cos_theta = std::cos(theta);
    const double c = L.cos_theta;
    L.delta = sub(eps_e, eps_o);
    L.eps_zz = add(eps_o, scale(L.delta, c * c));
    L.delta_over_e = div(L.delta, eps_e);
    // The root of the product, not the product of the roots: the branch
    // matters for absorbing media.
    const Complex root_oe = csqrt(mul(eps_o, eps_e));
    L.by_eps_zz = make_divisor(L.eps_zz);
    L.root_over_zz = divide(root_oe, L.by_eps_zz);
    L.k0_d = k0 * thickness;
    L.axis_normal = std::fabs(L.sin_theta) < kAxisSineThreshold;
    L.reuse = OrdinaryReuse::none;
    return L;
}

inline AzimuthTerms azimuth_terms(const LayerConstants &L, double phi) {
    using namespace recovering;
    // Optic axis n = (a, b, c) = (sin t cos f, sin t sin f, cos t), and
    // eps_ij = eps_o delta_ij + delta n_i n_j.
    const double sin_phi = std::sin(phi);
    const double cos_phi = std::cos(phi);
    const double a = L.sin_theta * cos_phi;
    const double b = L.sin_theta * sin_phi;
    const double c = L.cos_theta;
    AzimuthTerms t;
    t.eps_xx = add(L.eps_o, scale(L.delta, a * a));
    t.eps_xy = scale(scale(L.delta, a), b);
    t.eps_xz = scale(scale(L.delta, a), c);
    t.eps_yz = scale(scale(L.delta, b), c);
    t.axis_factor = sub(Complex{1.0, 0.0}, scale(L.delta_over_e, a * a));
    t.yz_over_zz = divide(t.eps_yz, L.by_eps_zz);
    // A NaN sine passes neither test.
    t.eps_xz2 = Complex{0.0, 0.0};
    if (L.axis_normal) {
        t.rule = ModeRule::axis_normal;
    } else if (std::fabs(sin_phi) < kAxisSineThreshold) {
        t.rule = ModeRule::axis_in_xz_plane;
    } else {
        t.rule = ModeRule::general;
        t.eps_xz2 = mul(t.eps_xz, t.eps_xz);
    }
    return t;
}

// The two forward waves of the layer at tangential component xi: the
// ordinary radicand and root, the extraordinary root, and their phase
// factors across the layer (the diagonal of P).
struct Waves {
    Complex w_o, q_o, q_e;
    Complex p11, p22;
};

// The ordinary wave: q_o^2 + xi^2 = eps_o. The radicand keeps Im eps_o as it
// is, so its zero sign picks the side of the cut (decaying for +0).
inline void ordinary_root(Waves &w, const LayerConstants &L, double xi2) {
    w.w_o = Complex{L.eps_o.re - xi2, L.eps_o.im};
    w.q_o = csqrt(w.w_o);
}

// Phase factor of the ordinary wave across the layer, exp(i k0 d q_o).
inline void ordinary_phase(Waves &w, const LayerConstants &L) {
    w.p11 = cexp(recovering::mul(Complex{0.0, L.k0_d}, w.q_o));
}

// The extraordinary wave: the forward root of
//   eps_zz q^2 + 2 eps_yz xi q + eps_yy xi^2 = eps_o eps_e,
// written as q_e = -(eps_yz/eps_zz) xi + (sqrt(eps_o eps_e)/eps_zz) sqrt(u),
// and its phase factor exp(i k0 d q_e).
inline void extraordinary_wave(Waves &w, const LayerConstants &L, const AzimuthTerms &t, double xi,
                               double xi2) {
    using namespace recovering;
    const Complex u = sub(L.eps_zz, mul(Complex{xi2, 0.0}, t.axis_factor));
    w.q_e = add(scale(neg(t.yz_over_zz), xi), mul(L.root_over_zz, csqrt(u)));
    w.p22 = cexp(mul(Complex{0.0, L.k0_d}, w.q_e));
}

inline Waves layer_waves(const LayerConstants &L, const AzimuthTerms &t, double xi, double xi2) {
    Waves w;
    ordinary_root(w, L, xi2);
    ordinary_phase(w, L);
    extraordinary_wave(w, L, t, xi, xi2);
    return w;
}

// The propagation matrix: P12 = P21 = +0 exactly, the two waves do not
// couple inside the layer.
inline void propagation_matrix(Mat2 &P, const Waves &w) {
    P.m[0] = w.p11;
    P.m[1] = Complex{0.0, 0.0};
    P.m[2] = Complex{0.0, 0.0};
    P.m[3] = w.p22;
}

// The mode matrix Q: its columns are the tangential fields (E_y, E_x) of the
// ordinary and the extraordinary wave.
inline void mode_matrix(Mat2 &Q, const LayerConstants &L, const AzimuthTerms &t, double xi,
                        double xi2, const Waves &w) {
    using namespace recovering;
    const Complex zero{0.0, 0.0}, one{1.0, 0.0}, minus_one{-1.0, 0.0};
    switch (t.rule) {
        case ModeRule::axis_normal:
            // Axis along the normal: ordinary wave along x, extraordinary along y.
            Q.m[0] = zero;
            Q.m[1] = one;
            Q.m[2] = one;
            Q.m[3] = zero;
            return;
        case ModeRule::axis_in_xz_plane:
            // Axis in the x-z plane: ordinary wave along x, extraordinary along -y.
            Q.m[0] = zero;
            Q.m[1] = minus_one;
            Q.m[2] = one;
            Q.m[3] = zero;
            return;
        case ModeRule::general:
            break;
    }
    // General axis: E_x / E_y = N(q) / D(w) for each wave. For the ordinary
    // wave w is the radicand w_o itself (not q_o^2, which would reintroduce
    // the rounding of the root); for the extraordinary wave w is q_e^2.
    // Column 1 is the ordinary field (E_y, E_x) = (1, R_o), column 2 the
    // extraordinary field (1/R_e, 1). The factors shared by both waves are
    // formed once (same bits).
    const Complex xi2_c{xi2, 0.0};
    const Complex xi2_minus_zz = sub(xi2_c, L.eps_zz);
    const Complex n_common = mul(xi2_minus_zz, t.eps_xy);

    // (w_o + xi^2) - eps_xx is kept as written rather than folded into
    // eps_o - eps_xx: the rounding of w_o is part of the result.
    const Complex n_o = add(n_common, mul(add(scale(w.q_o, xi), t.eps_yz), t.eps_xz));
    const Complex d_o = sub(mul(xi2_minus_zz, sub(add(w.w_o, xi2_c), t.eps_xx)), t.eps_xz2);
    const Complex ratio_o = div(n_o, d_o);

    const Complex w_e = mul(w.q_e, w.q_e);
    const Complex n_e = add(n_common, mul(add(scale(w.q_e, xi), t.eps_yz), t.eps_xz));
    const Complex d_e = sub(mul(xi2_minus_zz, sub(add(w_e, xi2_c), t.eps_xx)), t.eps_xz2);
    const Complex ratio_e = div(n_e, d_e);

    Q.m[0] = one;
    Q.m[1] = div(one, ratio_e);
    Q.m[2] = ratio_o;
    Q.m[3] = one;
}

// P and Q of the layer at tangential component xi (xi2 = xi * xi).
inline void wave_matrices(Mat2 &P, Mat2 &Q, const LayerConstants &L, const AzimuthTerms &t,
                          double xi, double xi2) {
    const Waves w = layer_waves(L, t, xi, xi2);
    propagation_matrix(P, w);
    mode_matrix(Q, L, t, xi, xi2, w);
}

// M <- Q (P (Q^-1 M)): one layer matrix multiplied into the running product
// from the left, in the grouping that fixes the bits.
inline void advance(Mat2 &M, const Mat2 &P, const Mat2 &Q) {
    Mat2 R, T;
    inverse_inline(Q, R);
    product_inline(R, M, T);
    product_inline(P, T, R);
    product_inline(Q, R, M);
}

// The same step for a mode matrix of rule (c), Q = [[1, q12], [q21, 1]]
// with exact ones: then a11 a22 = 1 (1 - 0 + i(0 + 0), exactly 1 + 0i), and
// the quotients a22 / det and a11 / det are one and the same, so each is
// formed once. Gives the bits of advance(M, P, Q).
inline void advance_unit_diagonal(Mat2 &M, const Mat2 &P, const Mat2 &Q) {
    using namespace recovering;
    const Complex det = sub(Complex{1.0, 0.0}, mul(Q.m[1], Q.m[2]));
    Mat2 R, T;
    if (det.re == 0.0 && det.im == 0.0) {
        const Complex zero{0.0, 0.0};
        R.m[0] = zero;
        R.m[1] = zero;
        R.m[2] = zero;
        R.m[3] = zero;
    } else {
        const Divisor by_det = make_divisor(det);
        const Complex diagonal = divide(Complex{1.0, 0.0}, by_det);
        R.m[0] = diagonal;
        R.m[1] = divide(neg(Q.m[1]), by_det);
        R.m[2] = divide(neg(Q.m[2]), by_det);
        R.m[3] = diagonal;
    }
    product_inline(R, M, T);
    product_inline(P, T, R);
    product_inline(Q, R, M);
}

}  // namespace two_by_two
}  // namespace calvera

#endif
