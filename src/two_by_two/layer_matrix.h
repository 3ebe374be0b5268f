// Propagation and mode matrices of one homogeneous uniaxial layer for the
// two-by-two (Jones-type) solver: the two forward eigenwaves (ordinary and
// extraordinary) at tangential wave vector k0 (0, xi, .), their normal
// components q_o, q_e and the ratios E_x / E_y of their electric fields.
//
// Geometry: z is the layer normal, y the tangential wave vector (in the
// plane of incidence), x normal to the plane of incidence. Every 2x2 matrix
// acts on the tangential electric field (E_y, E_x), i.e. (p, s) components.
// All complex arithmetic is the recovering convention of
// common/complex_recovering.h.
//
// The arithmetic comes in three stages, split by what each stage depends
// on, so that a sweep can form every stage once:
//
//   layer_constants  the layer alone (and k0): the tilt's sine and cosine,
//                    delta = eps_e - eps_o, eps_zz, delta / eps_e, the root
//                    of eps_o eps_e over eps_zz, whether the axis lies
//                    along the normal;
//   azimuth_terms    the layer at one azimuth phi (= phi_j + psi_i): the
//                    azimuth's sine and cosine, the tensor elements that
//                    involve it, which mode matrix the axis calls for;
//   layer_waves,     the tangential component xi of the sweep point: the two
//   mode_matrix      waves and their phase factors P (all the library calls
//                    of the layer but the sines and cosines), then their
//                    fields Q (wave_matrices does both).
//
// Each stage performs the operations of the single-call formulation
// (layer_matrices) on the same operands in the same order, so a result is
// the same bits whichever way it is reached. Inline, for the sweep's hot
// loop.
#ifndef CALVERA_TWO_BY_TWO_LAYER_MATRIX_H
#define CALVERA_TWO_BY_TWO_LAYER_MATRIX_H

#include <cmath>

#include "calvera.h"
#include "common/complex_functions.h"
#include "common/complex_recovering.h"
#include "common/forward_wave.h"

namespace calvera {
namespace two_by_two {

// Below this sine the optic axis counts as lying along the normal (tilt) or
// in the plane x-z (azimuth), where the general mode ratio degenerates.
constexpr double kAxisSineThreshold = 1e-06;

// With the axis in (or near) the plane of incidence y-z, a = sin theta
// cos(phi) is small and the ordinary field ratio's denominator, exactly
// delta a^2 w_o, is formed by the general expression as a difference of
// terms of the size of eps_o and xi^2: its rounding, about 1e-16 (|eps_o| +
// xi^2), swamps it. Where |delta a^2| <= kNearIncidencePlane (|eps_o| + xi^2)
// the denominator is taken in its factorised form instead. At that boundary
// the general form is still accurate to about 1e-9 in the denominator
// (1e-12 or less in the layer matrix), so the switch is continuous to
// rounding; everywhere else the general form, and its bits, are kept.
constexpr double kNearIncidencePlane = 1e-06;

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
    Complex flux_weight;            // eps_zz / (eps_o eps_e), for the forward root
    double phi;
    double sin_theta, cos_theta;
    double k0_d;          // k0 times the thickness
    bool axis_normal;     // |sin theta| < 1e-06: the axis lies along the normal
    bool isotropic;       // eps_e = eps_o exactly
    bool passive;         // no gain: the extraordinary wave takes the forward root
    OrdinaryReuse reuse;  // set by the sweep's layer table, else none
};

// Which mode matrix the layer calls for: the axis along the normal (tested
// first); the axis in the x-z plane, where the general field ratios turn
// 0/0 at normal incidence, with the waves' fields in closed form, or for an
// isotropic layer the fixed pairing; an isotropic layer with any other
// axis, whose two waves are one and the same (the general ratio is 0/0);
// any other direction.
enum class ModeRule : unsigned char {
    axis_normal,
    isotropic_in_xz_plane,
    axis_in_xz_plane,
    isotropic,
    general
};

// What depends on the layer and the point's azimuth, but not on xi.
struct AzimuthTerms {
    Complex eps_xx, eps_xy, eps_xz, eps_yz;
    Complex delta_a2;  // delta a^2 = eps_xx - eps_o, a the axis's x component
    // eps_xz^2 for the general mode matrix; for an axis in the x-z plane the
    // axis's x and y components (sin t cos f, sin t sin f) in its two parts.
    Complex eps_xz2;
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
    L.flux_weight = div(L.eps_zz, mul(eps_o, eps_e));
    L.k0_d = k0 * thickness;
    L.axis_normal = std::fabs(L.sin_theta) < kAxisSineThreshold;
    L.isotropic = L.delta.re == 0.0 && L.delta.im == 0.0;
    L.passive = is_passive(eps_o, eps_e);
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
    t.delta_a2 = scale(L.delta, a * a);
    t.eps_xx = add(L.eps_o, t.delta_a2);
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
        t.rule = L.isotropic ? ModeRule::isotropic_in_xz_plane : ModeRule::axis_in_xz_plane;
        t.eps_xz2 = Complex{a, b};
    } else if (L.isotropic) {
        t.rule = ModeRule::isotropic;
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
// is; the principal root decays, except that a lossless eps_o with a
// negative zero imaginary part puts an evanescent root on the growing side,
// which is turned round. Depends on eps_o alone (the sweep may reuse it).
inline void ordinary_root(Waves &w, const LayerConstants &L, double xi2) {
    w.w_o = Complex{L.eps_o.re - xi2, L.eps_o.im};
    w.q_o = csqrt(w.w_o);
    if (ordinary_root_grows(w.q_o, L.eps_o)) w.q_o = recovering::neg(w.q_o);
}

// Phase factor of the ordinary wave across the layer, exp(i k0 d q_o).
inline void ordinary_phase(Waves &w, const LayerConstants &L) {
    w.p11 = cexp(recovering::mul(Complex{0.0, L.k0_d}, w.q_o));
}

// The extraordinary wave: the forward root of
//   eps_zz q^2 + 2 eps_yz xi q + eps_yy xi^2 = eps_o eps_e,
// written as q_e = -(eps_yz/eps_zz) xi + m, m = (sqrt(eps_o eps_e)/eps_zz)
// sqrt(u), and its phase factor exp(i k0 d q_e). The principal roots give
// m or -m of the forward wave (see common/forward_wave.h); in a passive
// layer where they give the backward one, q_e takes -m.
inline void extraordinary_wave(Waves &w, const LayerConstants &L, const AzimuthTerms &t, double xi,
                               double xi2) {
    using namespace recovering;
    const Complex u = sub(L.eps_zz, mul(Complex{xi2, 0.0}, t.axis_factor));
    const Complex shift = scale(neg(t.yz_over_zz), xi);
    const Complex m = mul(L.root_over_zz, csqrt(u));
    w.q_e = add(shift, m);
    if (L.passive && other_root_is_forward(m, L.flux_weight)) w.q_e = sub(shift, m);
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

// What the field ratio N(q) / D(w) of the general mode matrix shares
// between the two waves.
struct FieldRatioTerms {
    Complex xi2;           // xi^2 + 0i
    Complex xi2_minus_zz;  // xi^2 - eps_zz
    Complex n_common;      // (xi^2 - eps_zz) eps_xy
};

inline FieldRatioTerms field_ratio_terms(const LayerConstants &L, const AzimuthTerms &t,
                                         double xi2) {
    using namespace recovering;
    FieldRatioTerms f;
    f.xi2 = Complex{xi2, 0.0};
    f.xi2_minus_zz = sub(f.xi2, L.eps_zz);
    f.n_common = mul(f.xi2_minus_zz, t.eps_xy);
    return f;
}

// E_x / E_y of the wave with normal component q, where w stands for q^2:
//   N = (xi^2 - eps_zz) eps_xy + (q xi + eps_yz) eps_xz,
//   D = (xi^2 - eps_zz) ((w + xi^2) - eps_xx) - eps_xz^2.
// (w + xi^2) - eps_xx is kept as written rather than folded into
// eps_o - eps_xx for the ordinary wave: the rounding of w_o is part of the
// result (except near the plane of incidence, ordinary_ratio_near_plane).
inline Complex field_ratio(const FieldRatioTerms &f, const AzimuthTerms &t, double xi, Complex q,
                           Complex w) {
    using namespace recovering;
    const Complex n = add(f.n_common, mul(add(scale(q, xi), t.eps_yz), t.eps_xz));
    const Complex d = sub(mul(f.xi2_minus_zz, sub(add(w, f.xi2), t.eps_xx)), t.eps_xz2);
    return div(n, d);
}

// The ordinary wave's ratio with the denominator in its factorised form:
// with w_o + xi^2 = eps_o, eps_zz = eps_o + delta c^2 and eps_xz = delta a c,
//   D = (xi^2 - eps_zz) (-delta a^2) - delta^2 a^2 c^2 = delta a^2 w_o,
// exact to rounding however small a is. The numerator is the general one
// (each of its terms carries the factor a exactly).
inline Complex ordinary_ratio_near_plane(const FieldRatioTerms &f, const AzimuthTerms &t, double xi,
                                         const Waves &w) {
    using namespace recovering;
    const Complex n = add(f.n_common, mul(add(scale(w.q_o, xi), t.eps_yz), t.eps_xz));
    return div(n, mul(t.delta_a2, w.w_o));
}

// Whether the ordinary ratio needs the factorised denominator (see
// kNearIncidencePlane). Sums of the moduli of the parts; NaN is false.
inline bool near_incidence_plane(const LayerConstants &L, const AzimuthTerms &t, double xi2) {
    const double anisotropy = std::fabs(t.delta_a2.re) + std::fabs(t.delta_a2.im);
    const double size = std::fabs(L.eps_o.re) + std::fabs(L.eps_o.im) + xi2;
    return anisotropy <= kNearIncidencePlane * size;
}

// The mode matrix Q: its columns are the tangential fields (E_y, E_x) of the
// ordinary and the extraordinary wave.
inline void mode_matrix(Mat2 &Q, const LayerConstants &L, const AzimuthTerms &t, double xi,
                        double xi2, const Waves &w) {
    using namespace recovering;
    const Complex zero{0.0, 0.0}, one{1.0, 0.0}, minus_one{-1.0, 0.0};
    switch (t.rule) {
        case ModeRule::axis_normal:
        case ModeRule::isotropic_in_xz_plane:
            // The ordinary wave along x, the extraordinary one along y for an
            // axis along the normal; for an isotropic layer with its axis in
            // the x-z plane the same pairing with -y (its waves are one).
            Q.m[0] = zero;
            Q.m[1] = t.rule == ModeRule::axis_normal ? one : minus_one;
            Q.m[2] = one;
            Q.m[3] = zero;
            return;
        case ModeRule::isotropic:
            // One wave: any basis, the layer matrix is diag(P11, P22).
            Q.m[0] = one;
            Q.m[1] = zero;
            Q.m[2] = zero;
            Q.m[3] = one;
            return;
        case ModeRule::axis_in_xz_plane: {
            // Axis (a, b, c) with |sin f| < 1e-6, wave vector k = (0, xi, q).
            // Ordinary field E ~ k x c: (E_y, E_x) = (q_o a, xi c - q_o b).
            // Extraordinary field E ~ eps^-1 (k (k.c) - c (k.k)), which by the
            // wave's own dispersion relation reduces to (E_y, E_x) =
            // (b (eps_o - xi^2) - xi c q_e, eps_o a). Neither column vanishes
            // at normal incidence, and both turn continuously into the general
            // ratios as the axis leaves the plane.
            const double a = t.eps_xz2.re, b = t.eps_xz2.im, c = L.cos_theta;
            Q.m[0] = scale(w.q_o, a);
            Q.m[2] = sub(Complex{xi * c, 0.0}, scale(w.q_o, b));
            Q.m[1] = sub(scale(w.w_o, b), scale(w.q_e, xi * c));
            Q.m[3] = scale(L.eps_o, a);
            return;
        }
        case ModeRule::general:
            break;
    }
    // General axis: E_x / E_y = N(q) / D(w) for each wave. For the ordinary
    // wave w is the radicand w_o itself (not q_o^2, which would reintroduce
    // the rounding of the root); for the extraordinary wave w is q_e^2.
    // Column 1 is the ordinary field (E_y, E_x) = (1, R_o), column 2 the
    // extraordinary field (1/R_e, 1). The factors shared by both waves are
    // formed once (same bits).
    // With the axis near the plane of incidence the ordinary ratio's
    // denominator is taken in its factorised form (the general one is a
    // rounding residue there).
    const FieldRatioTerms f = field_ratio_terms(L, t, xi2);
    const Complex ratio_o = near_incidence_plane(L, t, xi2) ? ordinary_ratio_near_plane(f, t, xi, w)
                                                            : field_ratio(f, t, xi, w.q_o, w.w_o);
    const Complex ratio_e = field_ratio(f, t, xi, w.q_e, mul(w.q_e, w.q_e));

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

// Propagation matrix P = diag(exp(i k0 d q_o), exp(i k0 d q_e)) and mode
// matrix Q (columns: tangential fields of the ordinary and the
// extraordinary forward wave) of one uniaxial layer at tangential component
// xi (units of k0): the three stages in one call.
void layer_matrices(Mat2 &P, Mat2 &Q, double theta, double phi, Complex eps_o, Complex eps_e,
                    double thickness, double xi, double k0);

}  // namespace two_by_two
}  // namespace calvera

#endif
