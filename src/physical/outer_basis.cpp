// Amplitudes and Poynting fluxes of an outer medium's modes in the common
// basis of the physical outputs (see outer_basis.h).
#include "physical/outer_basis.h"

#include <cmath>

#include "common/complex_functions.h"
#include "common/complex_plain.h"
#include "common/same_bits.h"

namespace calvera {
namespace physical {

using plain::add;
using plain::div;
using plain::mul;
using plain::scale;
using plain::sub;

namespace {

inline Complex conjugate(Complex z) { return Complex{z.re, -z.im}; }
inline double norm2(Complex z) { return z.re * z.re + z.im * z.im; }

struct Vec3 {
    Complex x, y, z;
};

bool isotropic(const four_by_four::LayerOptics &l) {
    return same_bits(l.eps_o.re, l.eps_e.re) && same_bits(l.eps_o.im, l.eps_e.im);
}

bool lossless(const four_by_four::LayerOptics &l) { return l.eps_o.im == 0.0 && l.eps_e.im == 0.0; }

// Amplitude of a mode on the isotropic p (slot 0) or s (slot 1) vector of a
// medium of index n: Z0 H_y / n, or E_y.
Complex isotropic_amplitude(const Complex *u, int slot, Complex n, double z0) {
    if (slot == 1) return u[2];
    return div(scale(u[1], z0), n);
}

// Amplitude of a uniaxial medium's mode on its unit reference vector, or the
// isotropic stand-in where the wave travels along the axis.
Complex uniaxial_amplitude(const four_by_four::LayerOptics &l, const Complex *u, Complex q,
                           bool extraordinary, double xi, double k0, double z0) {
    const double cx = l.sin_theta * l.sin_phi;
    const double cy = -l.sin_theta * l.cos_phi;
    const double cz = l.cos_theta;
    const Complex qk = scale(q, 1.0 / k0);
    const Complex xi_c{xi, 0.0};

    // kappa x c, and its size against that of kappa.
    const Vec3 cross{scale(qk, -cy), sub(scale(qk, cx), scale(xi_c, cz)), scale(xi_c, cy)};
    const double kappa2 = xi * xi + norm2(qk);
    const double cross2 = norm2(cross.x) + norm2(cross.y) + norm2(cross.z);
    if (!(cross2 > 1e-24 * kappa2)) {
        const Complex n = csqrt(l.eps_o);
        return isotropic_amplitude(u, extraordinary ? 0 : 1, n, z0);
    }

    Vec3 v;
    if (!extraordinary) {
        // c x kappa = -(kappa x c).
        v = Vec3{plain::neg(cross.x), plain::neg(cross.y), plain::neg(cross.z)};
    } else {
        // w = kappa (kappa . c) - c (kappa . kappa), then eps^-1 w =
        // w / eps_o + (c . w) (1/eps_e - 1/eps_o) c.
        const Complex kc = add(scale(xi_c, cx), scale(qk, cz));
        const Complex kk = add(Complex{xi * xi, 0.0}, mul(qk, qk));
        const Vec3 w{sub(mul(xi_c, kc), scale(kk, cx)), scale(kk, -cy),
                     sub(mul(qk, kc), scale(kk, cz))};
        const Complex cw = add(add(scale(w.x, cx), scale(w.y, cy)), scale(w.z, cz));
        const Complex inv_o = plain::recip(l.eps_o);
        const Complex extra = mul(cw, sub(plain::recip(l.eps_e), inv_o));
        v = Vec3{add(mul(w.x, inv_o), scale(extra, cx)), add(mul(w.y, inv_o), scale(extra, cy)),
                 add(mul(w.z, inv_o), scale(extra, cz))};
    }
    const double length = std::sqrt(norm2(v.x) + norm2(v.y) + norm2(v.z));

    // The mode's full electric field: E_z from (eps E)_z = -xi Z0 H_y.
    const Complex ex = u[0], ey = u[2];
    const Complex z0hy = scale(u[1], z0);
    const Complex delta_cz = scale(l.delta_eps, cz);
    const Complex dz =
        add(add(scale(z0hy, xi), mul(scale(delta_cz, cx), ex)), mul(scale(delta_cz, cy), ey));
    const Complex ez = plain::neg(mul(dz, l.inv_eps_zz));

    const Complex projection =
        add(add(mul(conjugate(v.x), ex), mul(conjugate(v.y), ey)), mul(conjugate(v.z), ez));
    return scale(projection, 1.0 / length);
}

}  // namespace

double poynting_z(const Complex u[4]) {
    // Re(Ex conj(Hy) - Ey conj(Hx)) / 2 with u[3] = -Hx.
    return 0.5 *
           ((u[0].re * u[1].re + u[0].im * u[1].im) + (u[2].re * u[3].re + u[2].im * u[3].im));
}

void outer_basis(const four_by_four::LayerOptics &layer, const four_by_four::OuterModes &modes,
                 double xi, double k0, double z0, SlotBasis &basis) {
    const bool iso = isotropic(layer);
    // The library keeps the extraordinary wave in raw slot 1 only for an axis
    // across the plane of incidence whose (Ex, Hy) waves see no anisotropy.
    const bool swapped =
        !iso && modes.construction == four_by_four::Construction::simple_extraordinary_first;
    basis.raw[0] = swapped ? 1 : 0;
    basis.raw[1] = swapped ? 0 : 1;
    const bool no_loss = lossless(layer);
    const Complex n = iso ? csqrt(layer.eps_o) : Complex{0.0, 0.0};
    for (int k = 0; k < 2; ++k) {
        for (int direction = 0; direction < 2; ++direction) {
            const int column = basis.raw[k] + 2 * direction;
            const Complex *u = &modes.field.m[4 * column];
            const Complex q = modes.q[column];
            const Complex amplitude = iso ? isotropic_amplitude(u, k, n, z0)
                                          : uniaxial_amplitude(layer, u, q, k == 0, xi, k0, z0);
            // An evanescent wave of a lossless medium carries no flux.
            const double flux = (no_loss && q.im != 0.0) ? 0.0 : poynting_z(u);
            if (direction == 0) {
                basis.forward_amplitude[k] = amplitude;
                basis.forward_flux[k] = flux;
            } else {
                basis.backward_amplitude[k] = amplitude;
                basis.backward_flux[k] = flux;
            }
        }
    }
}

}  // namespace physical
}  // namespace calvera
