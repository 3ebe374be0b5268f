// The four plane-wave modes of a uniaxial layer at a fixed tangential wave
// vector, and the once-per-call preparation of each layer's axis
// trigonometry, permittivity combinations and mode constants.
//
// The permittivity tensor is eps = eps_o I + delta c c^T with the optic axis
// c = (sin t sin f, -sin t cos f, cos t). A mode is an exact solution of
// k x E = w mu0 H, k x H = -w eps0 eps E with k = (k0 xi, 0, q), described
// by its field vector (Ex, Hy, Ey, -Hx) scaled to unit Euclidean norm.
//
// Chains of factors are evaluated left to right as they are written, the
// real factors first; a division by eps_zz is a multiplication by the
// stored 1/eps_zz.
#include "four_by_four/layer_modes.h"

#include <cmath>

#include "common/complex_functions.h"
#include "common/complex_plain.h"
#include "common/forward_wave.h"

namespace calvera {
namespace four_by_four {

using plain::add;
using plain::div;
using plain::div_real;
using plain::modulus;
using plain::mul;
using plain::neg;
using plain::scale;
using plain::sub;

namespace {

constexpr double kConstructionThreshold = 1e-16;

// Scales the column to unit Euclidean norm. Components first..last-1 are the
// ones the construction can make nonzero; the others are exact zeros and
// stay so even when the norm is zero, infinite or NaN. The sum runs in
// increasing component order from 0.0; the divisor's part of Smith's
// quotient is the same for all components, so it is prepared once. The
// length is the real square root of the sum with a zero imaginary part:
// what the complex principal root gives for a non-negative real argument
// (also for zero and +infinity), without the complex library call; a NaN
// sum gives a NaN length either way, and every quotient by it is NaN.
// With SquareRoots::arithmetic (the road of the physical outputs) the
// components are multiplied by the reciprocal length instead, half a unit
// of the last place more rounding for a quarter of the divisions.
template <int first, int last, SquareRoots kRoots>
inline void normalise_column(Complex *col) {
    double sum = 0.0;
    for (int i = first; i < last; ++i) sum += col[i].re * col[i].re + col[i].im * col[i].im;
    if (kRoots == SquareRoots::arithmetic) {
        const double inverse_length = 1.0 / std::sqrt(sum);
        for (int i = first; i < last; ++i) col[i] = scale(col[i], inverse_length);
        return;
    }
    const Complex root{std::sqrt(sum), 0.0};
    const plain::SmithDivisor by_root = plain::smith_divisor(root);
    for (int i = first; i < last; ++i) col[i] = plain::divide(col[i], by_root);
}

}  // namespace

LayerOptics prepare_layer(Complex eps_o, Complex eps_e, double phi, double theta, double psi,
                          double angle_unit) {
    LayerOptics l;
    const double azimuth = (psi + phi) * angle_unit;
    const double tilt = theta * angle_unit;
    l.sin_phi = std::sin(azimuth);
    l.cos_phi = std::cos(azimuth);
    l.sin2_phi = l.sin_phi * l.sin_phi;
    l.cos2_phi = l.cos_phi * l.cos_phi;
    l.sin_theta = std::sin(tilt);
    l.cos_theta = std::cos(tilt);
    return with_permittivities(l, eps_o, eps_e);
}

LayerOptics with_permittivities(const LayerOptics &geometry, Complex eps_o, Complex eps_e) {
    LayerOptics l = geometry;
    l.eps_o = eps_o;
    l.eps_e = eps_e;
    l.delta_eps = sub(eps_e, eps_o);
    // eps_zz = eps_o + cos^2 t delta, written through the extraordinary value.
    l.eps_zz = sub(eps_e, scale(l.delta_eps, l.sin_theta * l.sin_theta));
    l.inv_eps_zz = plain::recip(l.eps_zz);
    return l;
}

ModeConstants mode_constants(const LayerOptics &l, double omega_eps0) {
    ModeConstants c;
    const double st2 = l.sin_theta * l.sin_theta;
    const Complex delta = l.delta_eps;
    c.layer = l;

    // Extraordinary root: X = eps_zz - xi^2 (1 - across), with the part of the
    // axis across the plane of incidence, (sin^2 t delta cos^2 f) / eps_e.
    const Complex across = div(scale(scale(delta, st2), l.cos2_phi), l.eps_e);
    // 1 - across as (1 + 0i) - across, part by part.
    c.one_minus_across = Complex{1.0 - across.re, 0.0 - across.im};

    // Coupling terms of the general construction that do not depend on xi.
    c.sigma = mul(mul(scale(scale(l.eps_o, -omega_eps0 * l.sin_phi * l.cos_phi), st2), delta),
                  l.inv_eps_zz);
    c.tau = mul(mul(scale(l.eps_o, omega_eps0), sub(l.eps_e, scale(delta, l.cos2_phi * st2))),
                l.inv_eps_zz);

    // The first two moduli of the construction choice do not depend on xi.
    // Axis component across the plane of incidence (couples the two waves).
    c.across_modulus = modulus(scale(delta, l.cos2_phi * st2));
    // Axis component along the in-plane tangential direction.
    c.along_modulus = modulus(scale(delta, l.sin2_phi * st2));
    // Anisotropy the (Ex, Hy) waves see, per unit xi: as the difference of
    // the tabulated permittivities, and as cos^2 t delta directly. With the
    // axis across the plane of incidence (theta = pi/2) the difference is a
    // rounding residue of eps_e - sin^2 t delta, which grows with |eps|.
    c.zz_minus_o = sub(l.eps_zz, l.eps_o);
    c.cos2_delta = scale(delta, l.cos_theta * l.cos_theta);
    c.flux_weight = div(l.eps_zz, mul(l.eps_o, l.eps_e));
    c.passive = is_passive(l.eps_o, l.eps_e);
    return c;
}

namespace {

// Whether hypot(Re z, Im z) is NaN, without computing it: a NaN part gives
// NaN unless the other part is infinite (hypot(+-inf, NaN) = +inf).
bool modulus_is_nan(Complex z) {
    return (std::isnan(z.re) || std::isnan(z.im)) && !std::isinf(z.re) && !std::isinf(z.im);
}

bool is_finite(Complex z) { return std::isfinite(z.re) && std::isfinite(z.im); }

// sqrt(a b c) where the product overflows (a permittivity above about 1e100
// makes eps_e X eps_o pass 1e308) though the root does not: the factors
// scaled by powers of two, which is exact, and the root scaled back. Where
// the product is finite the plain form stands (its bits are kept).
Complex scaled_root_of_product(Complex a, Complex b, Complex c) {
    if (!is_finite(a) || !is_finite(b) || !is_finite(c)) return csqrt(mul(a, mul(b, c)));
    int total = 0;
    const auto reduce = [&total](Complex z) {
        int e = 0;
        std::frexp(std::fmax(std::fabs(z.re), std::fabs(z.im)), &e);
        total += e;
        return Complex{std::ldexp(z.re, -e), std::ldexp(z.im, -e)};
    };
    const Complex ra = reduce(a), rb = reduce(b), rc = reduce(c);
    // An odd exponent stays with the product, so the root's is whole.
    const int half = total / 2;
    Complex product = mul(ra, mul(rb, rc));
    product =
        Complex{std::ldexp(product.re, total - 2 * half), std::ldexp(product.im, total - 2 * half)};
    const Complex root = csqrt(product);
    return Complex{std::ldexp(root.re, half), std::ldexp(root.im, half)};
}

Construction decide_construction(const ModeConstants &c, double xi) {
    const Complex anisotropy = scale(c.zz_minus_o, xi);
    // Undefined data never take a simplified construction.
    if (std::isnan(c.across_modulus) || std::isnan(c.along_modulus) || modulus_is_nan(anisotropy))
        return Construction::general;
    if (c.across_modulus < kConstructionThreshold) return Construction::simple_ordinary_first;
    if (c.along_modulus >= kConstructionThreshold) return Construction::general;
    // Only an axis across the plane of incidence gets this far. The (Ex, Hy)
    // waves see no anisotropy when either form of it is below the bound:
    // the exact one catches an axis exactly across the plane, where the
    // general construction's vectors for those waves are the cross product
    // of two parallel rows, made of rounding alone.
    if (modulus(anisotropy) <= kConstructionThreshold ||
        modulus(scale(c.cos2_delta, xi)) <= kConstructionThreshold)
        return Construction::simple_extraordinary_first;
    return Construction::general;
}

}  // namespace

namespace {

// The principal square root from real square roots, for the road of the
// physical outputs: with r = |z|, t = sqrt((r + |x|) / 2) and the other
// part y / (2 t), free of cancellation, within a few units of the last
// place of the correctly rounded root (the library's csqrt is within about
// one). Parts beyond 2^+-500 (where the squares could leave the range),
// zero, infinite or NaN parts go to the library root. The sign conventions
// are the library's: the real part is never negative, the imaginary part
// has the sign of y (a zero y's sign too).
inline Complex arithmetic_root(Complex z) {
    const double x = z.re, y = z.im;
    const double m = std::fmax(std::fabs(x), std::fabs(y));
    if (!(m >= 0x1p-500 && m <= 0x1p500)) return csqrt(z);
    const double r = std::sqrt(x * x + y * y);
    if (x >= 0.0) {
        const double t = std::sqrt(0.5 * (r + x));
        return Complex{t, y / (2.0 * t)};
    }
    const double t = std::sqrt(0.5 * (r - x));
    return Complex{std::fabs(y) / (2.0 * t), std::copysign(t, y)};
}

template <SquareRoots kRoots>
inline Complex principal_root(Complex z) {
    return kRoots == SquareRoots::library ? csqrt(z) : arithmetic_root(z);
}

template <SquareRoots kRoots>
Construction modes_with(const ModeConstants &c, double xi, double k0, double omega_mu0,
                        Complex q[4], Mat4 &field, bool coupled_vectors) {
    const LayerOptics &l = c.layer;
    const double xi2 = xi * xi;
    const Complex delta = l.delta_eps;
    const Complex inv_zz = l.inv_eps_zz;

    // Ordinary pair: q = +-k0 sqrt(eps_o - xi^2), principal root, so an
    // evanescent wave decays towards +z (a lossless eps_o with a negative
    // zero imaginary part would take the growing side: turned round).
    Complex root_o = principal_root<kRoots>(Complex{l.eps_o.re - xi2, l.eps_o.im});
    if (ordinary_root_grows(root_o, l.eps_o)) root_o = neg(root_o);
    const Complex qo = scale(root_o, k0);

    // Extraordinary pair; K is the tilt term that makes the pair asymmetric.
    // s = (eps k)_z / k0 of the + root; the principal root of the product
    // may be minus the forward wave's (common/forward_wave.h), and then the
    // two roots change places.
    const Complex K = scale(delta, xi * l.sin_phi * l.sin_theta * l.cos_theta);
    const Complex X = sub(l.eps_zz, scale(c.one_minus_across, xi2));
    Complex s = principal_root<kRoots>(mul(l.eps_e, mul(X, l.eps_o)));
    if (!is_finite(s)) s = scaled_root_of_product(l.eps_e, X, l.eps_o);
    Complex qe_plus = mul(scale(sub(s, K), k0), inv_zz);
    Complex qe_minus = mul(scale(add(s, K), -k0), inv_zz);
    if (c.passive && other_root_is_forward(mul(s, inv_zz), c.flux_weight)) {
        const Complex forward = qe_minus;
        qe_minus = qe_plus;
        qe_plus = forward;
    }

    // Coupling terms of the (Ex, Hy) equations.
    const Complex gamma =
        mul(scale(delta, -k0 * xi * l.sin_phi * l.sin_theta * l.cos_theta), inv_zz);
    const Complex eta = mul(scale(Complex{l.eps_zz.re - xi2, l.eps_zz.im}, omega_mu0), inv_zz);

    const Construction construction = decide_construction(c, xi);
    Complex *col[4] = {&field.m[0], &field.m[4], &field.m[8], &field.m[12]};

    if (construction == Construction::general) {
        const Complex kappa =
            mul(scale(delta, k0 * xi * l.cos_phi * l.sin_theta * l.cos_theta), inv_zz);
        const Complex sigma = c.sigma;
        const Complex tau = c.tau;
        q[0] = qo;
        q[1] = neg(qo);
        q[2] = qe_plus;
        q[3] = qe_minus;
        if (!coupled_vectors) return construction;
        const Complex eta_tau = mul(eta, tau);
        const Complex sigma_eta = mul(sigma, eta);
        const Complex kappa_tau = mul(kappa, tau);
        for (int k = 0; k < 4; ++k) {
            const Complex d = sub(gamma, q[k]);
            Complex *u = col[k];
            u[0] = sub(sigma_eta, mul(kappa, d));
            u[1] = sub(kappa_tau, mul(sigma, d));
            u[2] = sub(mul(d, d), eta_tau);
            u[3] = kRoots == SquareRoots::library ? div_real(mul(q[k], u[2]), omega_mu0)
                                                  : scale(mul(q[k], u[2]), 1.0 / omega_mu0);
            normalise_column<0, 4, kRoots>(u);
        }
        return construction;
    }

    if (construction == Construction::simple_ordinary_first) {
        q[0] = qo;
        q[1] = neg(qo);
        q[2] = qe_plus;
        q[3] = qe_minus;
    } else {
        q[0] = qe_plus;
        q[1] = qe_minus;
        q[2] = qo;
        q[3] = neg(qo);
    }
    // Columns 1-2: (Ey, -Hx) waves; columns 3-4: (Ex, Hy) waves.
    for (int k = 0; k < 2; ++k) {
        Complex *u = col[k];
        u[0] = Complex{0.0, 0.0};
        u[1] = Complex{0.0, 0.0};
        u[2] = Complex{1.0, 0.0};
        u[3] = kRoots == SquareRoots::library ? div_real(q[k], omega_mu0)
                                              : scale(q[k], 1.0 / omega_mu0);
        normalise_column<2, 4, kRoots>(u);
    }
    // (q - gamma) / eta for both columns, Smith's divisor prepared once.
    const plain::SmithDivisor by_eta = plain::smith_divisor(eta);
    for (int k = 2; k < 4; ++k) {
        Complex *u = col[k];
        u[0] = Complex{1.0, 0.0};
        u[1] = plain::divide(sub(q[k], gamma), by_eta);
        u[2] = Complex{0.0, 0.0};
        u[3] = Complex{0.0, 0.0};
        normalise_column<0, 2, kRoots>(u);
    }
    return construction;
}

}  // namespace

Construction layer_modes(const ModeConstants &c, double xi, double k0, double omega_mu0,
                         Complex q[4], Mat4 &field, bool coupled_vectors, SquareRoots roots) {
    return roots == SquareRoots::library
               ? modes_with<SquareRoots::library>(c, xi, k0, omega_mu0, q, field, coupled_vectors)
               : modes_with<SquareRoots::arithmetic>(c, xi, k0, omega_mu0, q, field,
                                                     coupled_vectors);
}

}  // namespace four_by_four
}  // namespace calvera
