// One point of the four-by-four solver: the raw reflection and transmission
// blocks of the scattering recursion and the ordered modes of the two outer
// media (see point_solution.h).
#include "four_by_four/point_solution.h"

#include <cassert>
#include <cmath>

#include "common/complex_functions.h"
#include "common/complex_plain.h"

#include "four_by_four/mode_order.h"
#include "four_by_four/scattering_recursion.h"

namespace calvera {
namespace four_by_four {

// Solves one point of the stack for its raw reflection and transmission blocks, and keeps the
// reordered modes of the first and last medium beside them. Control runs from the first medium to
// the last: layer_modes gives a medium's q and field columns, and the recursion state folds them
// in at once, so one q and one field buffer serve the whole stack. In the two outer media the
// coupled columns can be rebuilt from the waves' polarisations, which has to happen before they
// are reordered or folded in.
void order_outer_modes(const Complex q[4], const Mat4 &field, Construction construction,
                       OuterModes &out) {
    // The order counts from 1: {3, 1, 4, 2} takes q[2], q[0], q[3], q[1], so both + roots come
    // first.
    for (int j = 0; j < 4; ++j) out.q[j] = q[kOuterModeOrder[j] - 1];
    ordered_modes(field, kOuterModeOrder, out.field);
    out.construction = construction;
}

namespace {

using plain::add;
using plain::mul;
using plain::scale;
using plain::sub;

inline double norm2(Complex z) { return z.re * z.re + z.im * z.im; }

struct Vec3 {
    Complex x, y, z;
};

Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return Vec3{sub(mul(a.y, b.z), mul(a.z, b.y)), sub(mul(a.z, b.x), mul(a.x, b.z)),
                sub(mul(a.x, b.y), mul(a.y, b.x))};
}

}  // namespace

// Overwrites columns of field in place, relying on the general construction's order: ordinary
// waves in q[0..1], extraordinary in q[2..3]. Bit k of columns selects column k, so 12 rebuilds
// only the extraordinary pair.
void polarisation_fields(const LayerOptics &l, double xi, double k0, double omega_mu0,
                         const Complex q[4], Mat4 &field, unsigned columns) {
    const Complex zero{0.0, 0.0};
    const Vec3 c{
        {l.sin_theta * l.sin_phi, 0.0}, {-l.sin_theta * l.cos_phi, 0.0}, {l.cos_theta, 0.0}};
    const Complex inv_o = plain::recip(l.eps_o);
    const Complex inv_step = sub(plain::recip(l.eps_e), inv_o);
    const double to_h = k0 / omega_mu0;
    for (int k = 0; k < 4; ++k) {
        if ((columns >> k & 1u) == 0u) continue;
        const Vec3 kappa{{xi, 0.0}, zero, scale(q[k], 1.0 / k0)};
        const Vec3 kc = cross(kappa, c);
        const double kappa2 = xi * xi + norm2(kappa.z);
        // The bound is on squares, so a column is left as it came in when |kappa x c| is at most
        // 1e-12 |kappa|: near the axis the cross product no longer fixes a direction. Written as a
        // negated test, it also skips NaN.
        if (!(norm2(kc.x) + norm2(kc.y) + norm2(kc.z) > 1e-24 * kappa2)) continue;
        Vec3 E;
        if (k < 2) {
            E = Vec3{plain::neg(kc.x), plain::neg(kc.y), plain::neg(kc.z)};
        } else {
            // D along kappa (kappa . c) - c (kappa . kappa); E = eps^-1 D =
            // D / eps_o + (c . D)(1/eps_e - 1/eps_o) c.
            const Complex dot_kc = add(mul(kappa.x, c.x), mul(kappa.z, c.z));
            // Unconjugated, unlike kappa2, which keeps kappa . D = 0 for complex kappa: xi = 1
            // with kappa.z = i gives 0 here but kappa2 = 2.
            const Complex dot_kk = add(mul(kappa.x, kappa.x), mul(kappa.z, kappa.z));
            const Vec3 D{sub(mul(kappa.x, dot_kc), mul(c.x, dot_kk)), plain::neg(mul(c.y, dot_kk)),
                         sub(mul(kappa.z, dot_kc), mul(c.z, dot_kk))};
            const Complex cd = mul(add(add(mul(c.x, D.x), mul(c.y, D.y)), mul(c.z, D.z)), inv_step);
            E = Vec3{add(mul(D.x, inv_o), mul(cd, c.x)), add(mul(D.y, inv_o), mul(cd, c.y)),
                     add(mul(D.z, inv_o), mul(cd, c.z))};
        }
        const Vec3 H = cross(kappa, E);  // times k0 / omega_mu0
        Complex *u = &field.m[4 * k];
        u[0] = E.x;
        u[1] = scale(H.y, to_h);
        u[2] = E.y;
        // As kappa.y is zero, this equals q Ey / omega_mu0, the same relation layer_modes uses.
        u[3] = scale(plain::neg(H.x), to_h);
        double sum = 0.0;
        for (int i = 0; i < 4; ++i) sum += norm2(u[i]);
        const double inv_length = 1.0 / std::sqrt(sum);
        for (int i = 0; i < 4; ++i) u[i] = scale(u[i], inv_length);
    }
}

void point_solution(const Workspace &ws, const LayerStack &stack, double xi, double k0,
                    double omega_mu0, PointSolution &out, OuterFields fields) {
    const int32_t n_layers = stack.n_layers;
    assert(n_layers >= 1 && n_layers <= ws.capacity);
    const ModeConstants *layer = ws.constants;
    out.ierr = 0;

    // As in the stack model: the modes of medium 1, then every further
    // medium's modes folded in as soon as they are known.
    recursion::State state(ws.closed_form_interfaces);
    Complex q[4];
    Mat4 field;
    const bool rebuild = fields == OuterFields::polarisations;
    // The closed-form road is the physical outputs' own: it also takes the
    // cheaper square roots.
    const SquareRoots roots =
        ws.closed_form_interfaces ? SquareRoots::arithmetic : SquareRoots::library;
    Construction construction = layer_modes(layer[0], xi, k0, omega_mu0, q, field, true, roots);
    // Simple constructions are left alone, since they may put the extraordinary pair first.
    if (rebuild && construction == Construction::general)
        polarisation_fields(layer[0].layer, xi, k0, omega_mu0, q, field);
    order_outer_modes(q, field, construction, out.incidence);
    if (n_layers == 1) {
        // Here finish runs on a state that was only constructed, without start or add_medium.
        out.exit = out.incidence;
    } else {
        state.start(q, field, stack.thickness[0]);
        for (int32_t n = 1; n < n_layers; ++n) {
            construction = layer_modes(layer[n], xi, k0, omega_mu0, q, field, true, roots);
            const bool exit = n == n_layers - 1;
            if (exit) {
                if (rebuild && construction == Construction::general)
                    polarisation_fields(layer[n].layer, xi, k0, omega_mu0, q, field);
                order_outer_modes(q, field, construction, out.exit);
            }
            // A false return skips finish, so out.r and out.t are not set from the state; out.exit
            // is filled only if the last medium was reached.
            if (!state.add_medium(ws, q, field, stack.thickness[n], exit, out.ierr)) return;
        }
    }
    state.finish(out.r, out.t);
}

}  // namespace four_by_four
}  // namespace calvera
