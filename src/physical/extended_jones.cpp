// Extended-Jones transmission of a stack at one point (see extended_jones.h).
#include "physical/extended_jones.h"

#include <cmath>

#include "common/complex_plain.h"
#include "common/same_bits.h"
#include "four_by_four/interface_matrix.h"
#include "four_by_four/layer_modes.h"
#include "four_by_four/mode_order.h"
#include "four_by_four/point_solution.h"
#include "four_by_four/scattering_recursion.h"
#include "physical/grazing.h"
#include "physical/coefficients.h"
#include "physical/outer_basis.h"
#include "physical/scattering_outputs.h"
#include "common/complex_functions.h"

namespace calvera {
namespace physical {

using plain::mul;
using plain::neg;
using plain::sub;

namespace {

// 2x2 complex matrices, e[i][j] = element (i, j) from 0, with the plain
// arithmetic of the four-by-four recursion's blocks.
using Matrix2 = four_by_four::recursion::Block;
using four_by_four::recursion::product;

// a^-1; false (a left as it is) when det a is exactly zero.
bool invert(const Matrix2 &a, Matrix2 &inverse) {
    const Complex det = sub(mul(a.e[0][0], a.e[1][1]), mul(a.e[0][1], a.e[1][0]));
    if (det.re == 0.0 && det.im == 0.0) return false;
    const Complex inv_det = plain::recip(det);
    inverse.e[0][0] = mul(a.e[1][1], inv_det);
    inverse.e[0][1] = mul(neg(a.e[0][1]), inv_det);
    inverse.e[1][0] = mul(neg(a.e[1][0]), inv_det);
    inverse.e[1][1] = mul(a.e[0][0], inv_det);
    return true;
}

// Forward amplitudes behind an interface per forward amplitude in front of
// it, from the full modes of both media, the backward wave behind it
// absent: with c_prev = G c_cur and c_cur = (t, 0), the incident pair is
// G11 t, so t = G11^-1.
bool interface_transmission(const four_by_four::Workspace &ws, const Mat4 &V_prev,
                            const Mat4 &V_cur, Matrix2 &t) {
    static const Complex unit[4] = {{1.0, 0.0}, {1.0, 0.0}, {1.0, 0.0}, {1.0, 0.0}};
    Mat4 G;
    int32_t ierr = 0;
    four_by_four::interface_matrix(ws, V_prev, unit, V_cur, G, ierr);
    if (ierr != 0) return false;
    return invert(four_by_four::recursion::block_of(G, 0, 0), t);
}

// What the forward rows of a medium's inverse mode matrix need: with the
// reciprocity product v . J w of interface_matrix.h the modes of different
// q are J-orthogonal, so row i of V^-1 is (J v_i)^T / D_i, D_i = v_i . J v_i,
// for a forward wave i. The vectors here are the waves' polarisations or the
// uncoupled construction's, exact to rounding, so a forward wave is
// orthogonal to the backward ones to rounding wherever their q differ, and
// they meet only where both q vanish and D with them. What is checked: both
// forward D well away from zero, and the two forward waves' product below
// kClosedFormLeak of their diagonal terms (nearly coinciding forward waves,
// as in a nearly isotropic medium or near the optic axis, are not
// orthogonal to working precision). Otherwise closed_form is false and the
// interface is inverted in full.
struct ForwardRows {
    Complex inv_d[2];
    bool closed_form;
};

ForwardRows forward_rows(const Mat4 &V) {
    using four_by_four::j_product;
    ForwardRows rows{};
    rows.closed_form = false;
    const Complex d0 = j_product(V, 0, &V.m[0]), d1 = j_product(V, 1, &V.m[4]);
    const double d02 = plain::squared_modulus(d0), d12 = plain::squared_modulus(d1);
    // Unit columns: |D_i| <= 2.
    constexpr double smallest = four_by_four::kClosedFormSmallestGram;
    if (!(d02 >= smallest * smallest && d12 >= smallest * smallest)) return rows;
    constexpr double leak2 = four_by_four::kClosedFormLeak * four_by_four::kClosedFormLeak;
    if (!(plain::squared_modulus(j_product(V, 0, &V.m[4])) <= leak2 * d02 * d12)) return rows;
    rows.inv_d[0] = plain::recip(d0);
    rows.inv_d[1] = plain::recip(d1);
    rows.closed_form = std::isfinite(rows.inv_d[0].re) && std::isfinite(rows.inv_d[0].im) &&
                       std::isfinite(rows.inv_d[1].re) && std::isfinite(rows.inv_d[1].im);
    return rows;
}

// The forward block of V_prev^-1 V_cur in closed form from the forward rows.
bool closed_form_transmission(const Mat4 &V_prev, const ForwardRows &rows, const Mat4 &V_cur,
                              Matrix2 &t) {
    Matrix2 g;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            g.e[i][j] = mul(four_by_four::j_product(V_prev, i, &V_cur.m[4 * j]), rows.inv_d[i]);
    return invert(g, t);
}

// Whether the modes of a construction are rebuilt from the waves'
// polarisations. The coupled construction's vectors lose digits; the
// polarisations give them to rounding (see point_solution.h). So they do for
// an axis within about 1e-8 of the plane of incidence, which the
// construction takes as in it: there its uncoupled vectors drop the
// coupling, of the order of the axis's small component across the plane
// (exactly zero only when that component is). Its ordinary pair comes
// first, as in the coupled construction.
bool rebuilt(four_by_four::Construction construction,
             const four_by_four::ModeConstants &constants) {
    return construction == four_by_four::Construction::general ||
           (construction == four_by_four::Construction::simple_ordinary_first &&
            constants.across_modulus > 0.0);
}

// The modes of layer j of the stack at the point, from its mode constants,
// ordered as the recursion orders an outer medium (outer) or an inner one.
void ordered_layer_modes(const four_by_four::ModeConstants &constants,
                         const four_by_four::WaveConstants &wave, double xi, bool outer,
                         four_by_four::OuterModes &modes) {
    Complex q[4];
    Mat4 field;
    const four_by_four::Construction construction =
        four_by_four::layer_modes(constants, xi, wave.k0, wave.omega_mu0, q, field);
    if (rebuilt(construction, constants))
        four_by_four::polarisation_fields(constants.layer, xi, wave.k0, wave.omega_mu0, q, field);
    if (outer) {
        four_by_four::order_outer_modes(q, field, construction, modes);
        return;
    }
    int32_t order[4];
    four_by_four::inner_mode_order(q, order);
    for (int k = 0; k < 4; ++k) modes.q[k] = q[order[k] - 1];
    four_by_four::ordered_modes(field, order, modes.field);
    modes.construction = construction;
}

// The forward pair of an inner medium alone (columns 0 and 1 of the ordered
// modes, q[0] and q[1]; the backward columns are left unset): the coupled
// construction's vectors are not formed, only the forward waves'
// polarisations. Where a polarisation is undefined (a wave along the optic
// axis) the modes are formed in full, and it returns true.
bool forward_layer_modes(const four_by_four::ModeConstants &constants,
                         const four_by_four::WaveConstants &wave, double xi,
                         four_by_four::OuterModes &modes) {
    Complex q[4];
    Mat4 field;
    const four_by_four::Construction construction =
        four_by_four::layer_modes(constants, xi, wave.k0, wave.omega_mu0, q, field, false);
    int32_t order[4];
    four_by_four::inner_mode_order(q, order);
    if (rebuilt(construction, constants)) {
        const int a = order[0] - 1, b = order[1] - 1;
        // polarisation_fields keeps the vector of a wave along the axis: a
        // NaN there tells that the coupled construction's vector is needed.
        field.m[4 * a].re = NAN;
        field.m[4 * b].re = NAN;
        four_by_four::polarisation_fields(constants.layer, xi, wave.k0, wave.omega_mu0, q, field,
                                          1u << a | 1u << b);
        if (std::isnan(field.m[4 * a].re) || std::isnan(field.m[4 * b].re)) {
            ordered_layer_modes(constants, wave, xi, false, modes);
            return true;
        }
    }
    for (int k = 0; k < 2; ++k) {
        modes.q[k] = q[order[k] - 1];
        for (int i = 0; i < 4; ++i) modes.field.m[4 * k + i] = field.m[4 * (order[k] - 1) + i];
    }
    modes.construction = construction;
    return false;
}

// Whether layers a and b are one medium: the same permittivities and the
// same optic axis (their thicknesses may differ).
bool same_medium(const LayerStack &s, int32_t a, int32_t b) {
    return same_bits(s.eps_o[a].re, s.eps_o[b].re) && same_bits(s.eps_o[a].im, s.eps_o[b].im) &&
           same_bits(s.eps_e[a].re, s.eps_e[b].re) && same_bits(s.eps_e[a].im, s.eps_e[b].im) &&
           same_bits(s.theta[a], s.theta[b]) && same_bits(s.phi[a], s.phi[b]);
}

}  // namespace

void prepare_films(FilmRun *runs, const LayerStack &stack) {
    const int32_t n = stack.n_layers;
    for (int32_t start = 1; start + 1 < n;) {
        int32_t end = start;
        double thickness = stack.thickness[start];
        while (end + 2 < n && same_medium(stack, end, end + 1)) {
            ++end;
            thickness += stack.thickness[end];
        }
        FilmRun &run = runs[start];
        run.end = end;
        run.thickness = thickness;
        run.base = four_by_four::prepare_layer(stack.eps_o[start], stack.eps_e[start],
                                               stack.phi[start], stack.theta[start], 0.0, 1.0);
        start = end + 1;
    }
}

void prepare_offset(four_by_four::Workspace &ws, const LayerStack &stack, const FilmRun *runs,
                    const four_by_four::WaveConstants &wave, double psi) {
    // Mode constants for the layers whose modes a point needs: the outer
    // media and the first film of every run of one medium.
    const int32_t n = stack.n_layers;
    auto outer = [&](int32_t j) {
        ws.constants[j] = four_by_four::mode_constants(
            four_by_four::prepare_layer(stack.eps_o[j], stack.eps_e[j], stack.phi[j],
                                        stack.theta[j], psi, 1.0),
            wave.omega_eps0);
    };
    outer(0);
    if (n > 1) outer(n - 1);
    // Each run's azimuth turned by psi: sin(phi + psi) and cos(phi + psi) by
    // angle addition from the base constants, one sine and cosine per offset
    // instead of one per film.
    const double s = std::sin(psi), c = std::cos(psi);
    for (int32_t start = 1; start + 1 < n; start = runs[start].end + 1) {
        four_by_four::LayerOptics l = runs[start].base;
        const double sin_phi = l.sin_phi * c + l.cos_phi * s;
        const double cos_phi = l.cos_phi * c - l.sin_phi * s;
        l.sin_phi = sin_phi;
        l.cos_phi = cos_phi;
        l.sin2_phi = sin_phi * sin_phi;
        l.cos2_phi = cos_phi * cos_phi;
        ws.constants[start] = four_by_four::mode_constants(l, wave.omega_eps0);
    }
}

int32_t extended_jones(const four_by_four::Workspace &ws, const LayerStack &stack,
                       const FilmRun *runs, const four_by_four::WaveConstants &wave, double alpha,
                       double psi, Complex t[4], double T[4]) {
    const int32_t n = stack.n_layers;
    switch (grazing_incidence(stack, alpha, psi)) {
        case Grazing::resolved:
            break;
        case Grazing::limit:
            // Nothing enters the stack.
            for (int k = 0; k < 4; ++k) {
                t[k] = Complex{0.0, 0.0};
                T[k] = 0.0;
            }
            return kOk;
        case Grazing::unresolved:
            return kSingular;
    }
    const double xi = std::sqrt(stack.eps_o[0].re) * std::sin(alpha);
    const four_by_four::ModeConstants *constants = ws.constants;

    four_by_four::OuterModes incidence, exit;
    ordered_layer_modes(constants[0], wave, xi, true, incidence);
    if (n > 1)
        ordered_layer_modes(constants[n - 1], wave, xi, true, exit);
    else
        exit = incidence;

    // Z: forward amplitudes of the exit medium per forward amplitude of the
    // incidence medium, both in the recursion's raw slots. The films go by
    // runs of one medium: into each run the forward waves are transmitted
    // exactly, through it they take their propagation factors.
    Matrix2 Z = four_by_four::recursion::identity_block();
    if (n >= 2) {
        // Two buffers for the films' modes, in turn the film being entered
        // and the medium in front of the next interface. A film's modes hold
        // only its forward pair unless `full`.
        struct Medium {
            const four_by_four::OuterModes *modes;
            int32_t layer;
            bool full;
        };
        four_by_four::OuterModes films[2];
        int next = 0;
        Medium before{&incidence, 0, true};
        ForwardRows rows = forward_rows(incidence.field);
        // The forward transmission from `before` into b: in closed form, or
        // by the full interface matrix from both media's full modes.
        auto cross = [&](const Medium &b, Matrix2 &into) {
            if (rows.closed_form)
                return closed_form_transmission(before.modes->field, rows, b.modes->field, into);
            four_by_four::OuterModes full_a, full_b;
            const Mat4 *va = &before.modes->field, *vb = &b.modes->field;
            if (!before.full) {
                ordered_layer_modes(constants[before.layer], wave, xi, false, full_a);
                va = &full_a.field;
            }
            if (!b.full) {
                ordered_layer_modes(constants[b.layer], wave, xi, false, full_b);
                vb = &full_b.field;
            }
            return interface_transmission(ws, *va, *vb, into);
        };
        for (int32_t start = 1; start + 1 < n; start = runs[start].end + 1) {
            four_by_four::OuterModes &film = films[next];
            next ^= 1;
            const Medium here{&film, start, forward_layer_modes(constants[start], wave, xi, film)};
            Matrix2 into;
            if (!cross(here, into)) return kSingular;
            Z = product(into, Z);
            // Forward amplitudes at the run's far face: row k times
            // exp(i q_k d), the phase d Re q, the decay d Im q.
            const double d = runs[start].thickness;
            for (int k = 0; k < 2; ++k) {
                const Complex p = cexp(Complex{-d * film.q[k].im, d * film.q[k].re});
                Z.e[k][0] = mul(p, Z.e[k][0]);
                Z.e[k][1] = mul(p, Z.e[k][1]);
            }
            rows = forward_rows(film.field);
            before = here;
        }
        Matrix2 leaving;
        if (!cross(Medium{&exit, n - 1, true}, leaving)) return kSingular;
        Z = product(leaving, Z);
    }

    const double z0 = wave.omega_mu0 / wave.k0;
    SlotBasis in, out;
    outer_basis(constants[0].layer, incidence, xi, wave.k0, z0, in);
    outer_basis(constants[n - 1].layer, exit, xi, wave.k0, z0, out);
    const Complex z[4] = {Z.e[0][0], Z.e[1][0], Z.e[0][1], Z.e[1][1]};
    transmission_coefficients(z, in, out, t, T);
    return kOk;
}

}  // namespace physical
}  // namespace calvera
