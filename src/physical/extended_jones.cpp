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
#include "two_by_two/matrix2.h"
#include "two_by_two/stack_matrix.h"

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

// Tangential field (Ex, Ey) of a medium's forward pair (columns 0, 1 of its
// ordered modes) as the columns of a matrix.
Matrix2 tangential_field(const Mat4 &V) {
    Matrix2 m;
    for (int j = 0; j < 2; ++j) {
        m.e[0][j] = V.m[4 * j + 0];
        m.e[1][j] = V.m[4 * j + 2];
    }
    return m;
}

// Forward amplitudes behind an interface per forward amplitude in front of
// it, the backward wave behind it absent: with c_prev = G c_cur and c_cur =
// (t, 0), the incident pair is G11 t, so t = G11^-1.
bool interface_transmission(const four_by_four::Workspace &ws, const Mat4 &V_prev,
                            const Mat4 &V_cur, Matrix2 &t) {
    static const Complex unit[4] = {{1.0, 0.0}, {1.0, 0.0}, {1.0, 0.0}, {1.0, 0.0}};
    Mat4 G;
    int32_t ierr = 0;
    four_by_four::interface_matrix(ws, V_prev, unit, V_cur, G, ierr);
    if (ierr != 0) return false;
    return invert(four_by_four::recursion::block_of(G, 0, 0), t);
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
    // The coupled construction's vectors lose digits; the waves'
    // polarisations give them to rounding (see point_solution.h).
    if (construction == four_by_four::Construction::general)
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

// Whether layers a and b are one medium: the same permittivities and the
// same optic axis (their thicknesses may differ).
bool same_medium(const LayerStack &s, int32_t a, int32_t b) {
    return same_bits(s.eps_o[a].re, s.eps_o[b].re) && same_bits(s.eps_o[a].im, s.eps_o[b].im) &&
           same_bits(s.eps_e[a].re, s.eps_e[b].re) && same_bits(s.eps_e[a].im, s.eps_e[b].im) &&
           same_bits(s.theta[a], s.theta[b]) && same_bits(s.phi[a], s.phi[b]);
}

}  // namespace

void prepare_film_table(two_by_two::LayerConstants *table, int32_t *run_end,
                        const LayerStack &stack, double k0) {
    const int32_t n = stack.n_layers;
    for (int32_t j = 1; j + 1 < n; ++j)
        table[j] = two_by_two::layer_constants(stack.theta[j], stack.phi[j], stack.eps_o[j],
                                               stack.eps_e[j], stack.thickness[j], k0);
    for (int32_t start = 1; start + 1 < n;) {
        int32_t end = start;
        while (end + 2 < n && same_medium(stack, end, end + 1)) ++end;
        run_end[start] = end;
        start = end + 1;
    }
}

void prepare_offset(four_by_four::Workspace &ws, two_by_two::AzimuthTerms *terms,
                    const LayerStack &stack, const two_by_two::LayerConstants *table,
                    const int32_t *run_end, const four_by_four::WaveConstants &wave, double psi) {
    // Mode constants for the layers whose modes a point needs: the outer
    // media and the first and last film of every run of one medium, as
    // extended_jones() finds the runs; the films inside a run take the
    // two-by-two transfer alone.
    const int32_t n = stack.n_layers;
    auto prepare = [&](int32_t j) {
        ws.constants[j] = four_by_four::mode_constants(
            four_by_four::prepare_layer(stack.eps_o[j], stack.eps_e[j], stack.phi[j],
                                        stack.theta[j], psi, 1.0),
            wave.omega_eps0);
    };
    prepare(0);
    if (n > 1) prepare(n - 1);
    // The films of a run are one medium: their azimuth terms (which do not
    // depend on the thickness) are those of its first film.
    for (int32_t start = 1; start + 1 < n;) {
        const int32_t end = run_end[start];
        prepare(start);
        if (end != start) prepare(end);
        terms[start] = two_by_two::azimuth_terms(table[start], table[start].phi + psi);
        start = end + 1;
    }
}

int32_t extended_jones(const four_by_four::Workspace &ws, const LayerStack &stack,
                       const two_by_two::LayerConstants *table,
                       const two_by_two::AzimuthTerms *terms, const int32_t *run_end,
                       const four_by_four::WaveConstants &wave, double alpha, double psi,
                       Complex t[4], double T[4]) {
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
    // runs of one medium (consecutive films with the same permittivities
    // and axis): into the first film of a run and out of its last film the
    // forward waves are transmitted exactly, through the run the two-by-two
    // solver carries the tangential field.
    Matrix2 Z = four_by_four::recursion::identity_block();
    if (n == 2) {
        if (!interface_transmission(ws, incidence.field, exit.field, Z)) return kSingular;
    } else if (n >= 3) {
        const double xi2 = xi * xi;
        four_by_four::OuterModes before = incidence, first, last;
        int32_t start = 1;
        while (start + 1 < n) {
            const int32_t end = run_end[start];
            ordered_layer_modes(constants[start], wave, xi, false, first);
            if (end == start)
                last = first;
            else
                ordered_layer_modes(constants[end], wave, xi, false, last);
            Matrix2 into, to_last_modes;
            if (!interface_transmission(ws, before.field, first.field, into) ||
                !invert(tangential_field(last.field), to_last_modes))
                return kSingular;

            // The run's forward transfer of the two-by-two solver, in the
            // order light crosses its films: each step multiplies from the
            // left.
            Mat2 M;
            two_by_two::set_identity(M);
            for (int32_t j = start; j <= end; ++j) {
                const two_by_two::LayerConstants &L = table[j];
                Mat2 P, Q;
                two_by_two::wave_matrices(P, Q, L, terms[start], xi, xi2);
                two_by_two::advance(M, P, Q);
            }
            // The two-by-two solver's field (E_y, E_x) of its own frame is
            // (Ex, -Ey) here: S M S with S = diag(1, -1).
            Matrix2 run;
            run.e[0][0] = M.m[0];
            run.e[0][1] = neg(M.m[1]);
            run.e[1][0] = neg(M.m[2]);
            run.e[1][1] = M.m[3];
            Z = product(to_last_modes,
                        product(run, product(tangential_field(first.field), product(into, Z))));
            before = last;
            start = end + 1;
        }
        Matrix2 leaving;
        if (!interface_transmission(ws, before.field, exit.field, leaving)) return kSingular;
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
