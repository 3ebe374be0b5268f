// The plane waves of every medium of a stack at one direction of incidence,
// as the field and absorption routines hold them, and the small evaluations
// they share: the tangential field vector of a medium at a depth, its
// electric field with the normal component from the constitutive relation,
// and the normal component of the time-averaged Poynting vector.
//
// Frame and units are those of the four-by-four solver (four_by_four/
// layer_modes.h): z along the stack normal into the stack, x-z the plane of
// incidence, fields exp(i(kx x + q z - omega t)) with kx = k0 xi, field
// vectors (Ex, Hy, Ey, -Hx) with H in the units fixed by omega mu0 and
// omega eps0 of four_by_four::wave_constants. Depths z are measured from
// the first interface.
//
// Every amplitude is referred to the face of its medium towards which its
// wave decays: forward waves (decaying or carrying energy towards +z) to
// the entry face, backward waves to the exit face. Inside a film every
// exponential factor then has modulus at most one, however thick and
// absorbing the film is.
#ifndef CALVERA_PHYSICAL_STACK_WAVES_H
#define CALVERA_PHYSICAL_STACK_WAVES_H

#include <cmath>

#include "calvera.h"
#include "common/complex_functions.h"
#include "common/complex_plain.h"
#include "common/layer_stack.h"
#include "four_by_four/layer_modes.h"
#include "four_by_four/stack_model.h"

namespace calvera {
namespace physical {

// One medium's four waves and their amplitudes. Mode slots 0 and 1 are the
// forward pair, 2 and 3 the backward pair, in the order of the four-by-four
// solver's mode order.
struct MediumWaves {
    Complex q[4];  // normal wave-vector components (1/length)
    Mat4 modes;    // unit field vectors (Ex, Hy, Ey, -Hx), column k for q[k]
    // exp(i q_k d) of the forward waves and exp(-i q_k d) of the backward
    // ones across the medium's thickness d; exactly 1 for the half-spaces.
    Complex forward_factor[2];
    Complex backward_factor[2];
    // At the exit face: backward amplitudes = reflection * forward
    // amplitudes, and the next medium's forward amplitudes at its entry
    // face = transmission * forward amplitudes (2x2, column-major).
    Complex reflection[4];
    Complex transmission[4];
    Complex forward[2];   // amplitudes of the forward waves at the entry face
    Complex backward[2];  // amplitudes of the backward waves at the exit face
    double entry;         // depth of the entry face (0 for the incidence medium)
    double exit;          // depth of the exit face (0 for the incidence medium,
                          // the last interface for the exit medium)
};

// The direction of incidence: xi = n_in sin(alpha) with n_in = sqrt(Re eps_o)
// of the incidence medium, as the four-by-four solver takes it.
struct Direction {
    double cos_alpha, sin_alpha;
    double xi;
    double kx_over_omega_eps0;  // k0 xi / (omega eps0), for the normal E component
};

inline Direction direction_of(const LayerStack &stack, const four_by_four::WaveConstants &w,
                              double alpha) {
    Direction d;
    d.cos_alpha = std::cos(alpha);
    d.sin_alpha = std::sin(alpha);
    d.xi = std::sqrt(stack.eps_o[0].re) * d.sin_alpha;
    d.kx_over_omega_eps0 = w.k0 * d.xi / w.omega_eps0;
    return d;
}

// exp(i q d): real part -d Im q, imaginary part d Re q in the exponent.
inline Complex phase_factor(Complex q, double d) { return cexp(Complex{-d * q.im, d * q.re}); }

// The field vector sum_k V(:, k) c[k] over the mode columns first..last-1.
template <int first, int last>
inline void combine_modes(const Mat4 &V, const Complex *c, Complex psi[4]) {
    for (int i = 0; i < 4; ++i) {
        Complex sum = plain::mul(V.m[4 * first + i], c[0]);
        for (int k = first + 1; k < last; ++k)
            sum = plain::add(sum, plain::mul(V.m[4 * k + i], c[k - first]));
        psi[i] = sum;
    }
}

// The field vector of medium m at depth z. The backward waves are left out
// when the medium has none (the exit half-space): their zero amplitudes
// would meet factors that grow without bound behind the last interface.
inline void field_vector(const MediumWaves &m, bool with_backward, double z, Complex psi[4]) {
    Complex c[4];
    for (int k = 0; k < 2; ++k) c[k] = plain::mul(m.forward[k], phase_factor(m.q[k], z - m.entry));
    if (!with_backward) {
        combine_modes<0, 2>(m.modes, c, psi);
        return;
    }
    for (int k = 0; k < 2; ++k)
        c[2 + k] = plain::mul(m.backward[k], phase_factor(m.q[2 + k], z - m.exit));
    combine_modes<0, 4>(m.modes, c, psi);
}

// The electric field (Ex, Ey, Ez) of a field vector. The normal component
// follows from the z row of k x H = -omega eps0 eps E:
//   kx Hy = -omega eps0 (eps_zx Ex + eps_zy Ey + eps_zz Ez),
// with eps = eps_o I + (eps_e - eps_o) c c^T for the optic axis
// c = (sin t sin f, -sin t cos f, cos t), so eps_zx = delta cos t sin t sin f
// and eps_zy = -delta cos t sin t cos f. kx_over_omega_eps0 is k0 xi /
// (omega eps0).
inline void electric_field(const four_by_four::LayerOptics &l, double kx_over_omega_eps0,
                           const Complex psi[4], Complex E[3]) {
    const Complex ex = psi[0], ey = psi[2];
    const Complex axis_term =
        plain::mul(plain::scale(l.delta_eps, l.cos_theta * l.sin_theta),
                   plain::sub(plain::scale(ex, l.sin_phi), plain::scale(ey, l.cos_phi)));
    const Complex sum = plain::add(axis_term, plain::scale(psi[1], kx_over_omega_eps0));
    E[0] = ex;
    E[1] = ey;
    E[2] = plain::neg(plain::mul(sum, l.inv_eps_zz));
}

// Re(u conj v).
inline double real_of_conjugate_product(Complex u, Complex v) { return u.re * v.re + u.im * v.im; }

// Normal component of the time-averaged Poynting vector of a field vector,
// S_z = Re(Ex conj Hy - Ey conj Hx) / 2.
inline double normal_flux(const Complex psi[4]) {
    return 0.5 *
           (real_of_conjugate_product(psi[0], psi[1]) + real_of_conjugate_product(psi[2], psi[3]));
}

}  // namespace physical
}  // namespace calvera

#endif
