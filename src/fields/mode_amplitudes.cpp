// The amplitudes of the forward and backward waves in every medium: the
// backward sweep of reflection and transmission matrices over the
// interfaces and the forward sweep of the amplitudes (see
// mode_amplitudes.h).
#include "fields/mode_amplitudes.h"

#include <cmath>

#include "common/complex_plain.h"
#include "common/numbers.h"
#include "common/status.h"
#include "four_by_four/layer_modes.h"
#include "four_by_four/mode_order.h"
#include "kernels/lu.h"

namespace calvera {
namespace fields {

using plain::add;
using plain::mul;
using plain::neg;
using plain::sub;

FieldsWorkspace::FieldsWorkspace(int32_t n_layers)
    : solver_(n_layers), media_(new physical::MediumWaves[n_layers > 0 ? n_layers : 0]) {}

namespace {

// The modes of medium j in the order of the four-by-four solver's
// recursion: the fixed order of the half-spaces, the eigenvalue order of
// the films (forward pair first).
void ordered_medium_modes(const four_by_four::ModeConstants &constants, bool half_space,
                          const physical::Direction &d, const four_by_four::WaveConstants &w,
                          physical::MediumWaves &m) {
    Complex q[4];
    Mat4 field;
    four_by_four::layer_modes(constants, d.xi, w.k0, w.omega_mu0, q, field);
    int32_t order[4];
    if (half_space) {
        for (int k = 0; k < 4; ++k) order[k] = four_by_four::kOuterModeOrder[k];
    } else {
        four_by_four::inner_mode_order(q, order);
    }
    four_by_four::ordered_modes(field, order, m.modes);
    for (int k = 0; k < 4; ++k) m.q[k] = q[order[k] - 1];
}

// R_j and T_j of the interface between medium m and the next one: with
// W = V_next (I; R'_next) (4x2; R'_next = 0 behind the exit medium's entry
// face) and X = V_m^-1 W, T = X1^-1 and R = X2 T for the upper and lower
// 2x2 blocks X1, X2.
bool solve_interface(kernels::LuScaleStore &lu, physical::MediumWaves &m,
                     const physical::MediumWaves &next, bool next_is_exit) {
    Complex W[8];  // column-major, 4 rows
    if (next_is_exit) {
        for (int k = 0; k < 8; ++k) W[k] = next.modes.m[k];
    } else {
        // R' (i, c) = exp(-i q_b d)_i R(i, c) exp(i q_f d)_c.
        Complex r[4];
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 2; ++i)
                r[2 * c + i] = mul(mul(next.backward_factor[i], next.reflection[2 * c + i]),
                                   next.forward_factor[c]);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4; ++i)
                W[4 * c + i] =
                    add(next.modes.m[4 * c + i], add(mul(next.modes.m[8 + i], r[2 * c]),
                                                     mul(next.modes.m[12 + i], r[2 * c + 1])));
    }
    Mat4 factors = m.modes;
    Mat4 inverse;
    if (!kernels::invert4(factors, inverse, lu)) return false;
    Complex X[8];
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i) {
            Complex sum = mul(inverse.m[i], W[4 * c]);
            for (int k = 1; k < 4; ++k) sum = add(sum, mul(inverse.m[4 * k + i], W[4 * c + k]));
            X[4 * c + i] = sum;
        }
    // T = X1^-1 (X1 rows 0-1), R = X2 T (X2 rows 2-3).
    const Complex x11 = X[0], x21 = X[1], x12 = X[4], x22 = X[5];
    const Complex det = sub(mul(x11, x22), mul(x12, x21));
    const Complex inv_det = plain::recip(det);
    Complex *t = m.transmission;
    t[0] = mul(x22, inv_det);
    t[1] = neg(mul(x21, inv_det));
    t[2] = neg(mul(x12, inv_det));
    t[3] = mul(x11, inv_det);
    Complex *r = m.reflection;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2; ++i)
            r[2 * c + i] = add(mul(X[2 + i], t[2 * c]), mul(X[6 + i], t[2 * c + 1]));
    for (int k = 0; k < 4; ++k)
        if (!is_finite(t[k]) || !is_finite(r[k])) return false;
    return true;
}

}  // namespace

bool solve_interfaces(four_by_four::Workspace &solver, const LayerStack &stack,
                      const four_by_four::WaveConstants &w, const physical::Direction &d,
                      physical::MediumWaves *media) {
    const int32_t n = stack.n_layers;
    // Depths of the faces: the films one after the other from z = 0.
    double z = 0.0;
    media[0].entry = media[0].exit = 0.0;
    for (int32_t j = 1; j < n; ++j) {
        media[j].entry = z;
        if (j < n - 1) z += stack.thickness[j];
        media[j].exit = z;
    }
    for (int32_t j = n - 1; j >= 0; --j) {
        physical::MediumWaves &m = media[j];
        const bool half_space = j == 0 || j == n - 1;
        ordered_medium_modes(solver.constants[j], half_space, d, w, m);
        if (half_space) {
            for (int k = 0; k < 2; ++k)
                m.forward_factor[k] = m.backward_factor[k] = Complex{1.0, 0.0};
        } else {
            const double thickness = stack.thickness[j];
            for (int k = 0; k < 2; ++k) {
                m.forward_factor[k] = physical::phase_factor(m.q[k], thickness);
                m.backward_factor[k] = physical::phase_factor(m.q[2 + k], -thickness);
            }
        }
        if (j == n - 1) continue;
        if (!solve_interface(*solver.lu_scale, m, media[j + 1], j + 1 == n - 1)) return false;
    }
    return true;
}

void propagate_amplitudes(physical::MediumWaves *media, int32_t n_media,
                          const Complex incident[2]) {
    // x: forward amplitudes of the current medium at its exit face.
    Complex x[2] = {incident[0], incident[1]};
    media[0].forward[0] = incident[0];
    media[0].forward[1] = incident[1];
    for (int32_t j = 0; j + 1 < n_media; ++j) {
        physical::MediumWaves &m = media[j];
        if (j > 0) {
            x[0] = mul(m.forward_factor[0], m.forward[0]);
            x[1] = mul(m.forward_factor[1], m.forward[1]);
        }
        const Complex *r = m.reflection, *t = m.transmission;
        m.backward[0] = add(mul(r[0], x[0]), mul(r[2], x[1]));
        m.backward[1] = add(mul(r[1], x[0]), mul(r[3], x[1]));
        physical::MediumWaves &next = media[j + 1];
        next.forward[0] = add(mul(t[0], x[0]), mul(t[2], x[1]));
        next.forward[1] = add(mul(t[1], x[0]), mul(t[3], x[1]));
    }
    physical::MediumWaves &last = media[n_media - 1];
    last.backward[0] = last.backward[1] = Complex{0.0, 0.0};
}

int32_t solve_stack_waves(FieldsWorkspace &ws, const LayerStack &stack,
                          const four_by_four::WaveConstants &w, double alpha, Complex e_p,
                          Complex e_s, physical::Direction &d, physical::IncidentWave &incident) {
    d = physical::direction_of(stack, w, alpha);
    physical::MediumWaves *media = ws.media();
    if (!solve_interfaces(ws.solver(), stack, w, d, media)) return kSingular;
    if (!physical::incident_wave(media[0], ws.solver().constants[0].layer, d, e_p, e_s, incident))
        return kBadValue;
    propagate_amplitudes(media, stack.n_layers, incident.amplitude);
    return kOk;
}

}  // namespace fields
}  // namespace calvera
