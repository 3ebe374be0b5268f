// One point of the four-by-four solver as the physical outputs need it: the
// scattering recursion's reflection and transmission blocks exactly as the
// recursion leaves them (before the stack model's obliquity and refraction
// factors and its small-value cut), together with the modes of the two outer
// media in the order the recursion used them. With these a caller can turn
// the mode amplitudes into electric-field Jones matrices and Poynting flux
// ratios of any outer media, isotropic, uniaxial or absorbing.
//
// The modes of every medium are computed and folded into the recursion one
// medium at a time by the same functions as the stack model's (layer_modes,
// recursion::State), so the blocks are bit for bit those from which ainter_
// forms its coefficients.
#ifndef CALVERA_FOUR_BY_FOUR_POINT_SOLUTION_H
#define CALVERA_FOUR_BY_FOUR_POINT_SOLUTION_H

#include <cstdint>

#include "calvera.h"
#include "common/layer_stack.h"
#include "four_by_four/layer_modes.h"
#include "four_by_four/workspace.h"

namespace calvera {
namespace four_by_four {

// The modes of an outer medium in the recursion's order: columns 0 and 1 of
// `field` (and q[0], q[1]) are the forward pair (the medium's modes 3 and 1),
// columns 2 and 3 the backward pair (its modes 4 and 2). Each column is the
// unit-norm field vector (Ex, Hy, Ey, -Hx), H in the units set by omega mu0
// (SI amperes per metre for electric fields in volts per metre); q in
// 1/length. `construction` tells which wave the library stored where.
struct OuterModes {
    Complex q[4];
    Mat4 field;
    Construction construction;
};

struct PointSolution {
    // r(i, j), t(i, j) column-major: (1,1), (2,1), (1,2), (2,2); index 1 is
    // forward/backward slot 0 of the modes below, index 2 slot 1. r refers
    // the reflected amplitudes to the plane thickness[0] before the first
    // interface, t the transmitted ones to the exit medium's entry face.
    Complex r[4];
    Complex t[4];
    OuterModes incidence;
    OuterModes exit;
    int32_t ierr;  // 0, or 1 when an interface matrix was singular (r, t unset)
};

// Field vectors of the outer media's modes in the recursion.
enum class OuterFields {
    // The layer modes' own vectors: the blocks are bit for bit those behind
    // ainter_'s coefficients.
    layer_modes,
    // For an outer medium whose modes take the general (coupled)
    // construction, vectors rebuilt from the waves' polarisations (below);
    // the normal components q stay those of the layer modes. The general
    // construction forms its vectors from differences of nearly equal terms
    // (the extraordinary dispersion relation nearly holds for each of its
    // terms), which costs a uniaxial outer medium up to about four digits
    // and the energy balance some 1e-12; the polarisations are exact to
    // rounding. Other constructions and isotropic media are exact already
    // and keep their vectors.
    polarisations,
};

// The point at tangential component xi (units of k0) from the mode constants
// in ws.constants, which must have been prepared for this stack and the
// point's azimuth offset (prepare_constants). Needs 1 <= n_layers <=
// ws.capacity; a one-layer stack has r = 0, t = identity and the one medium
// as both outer media. Allocates nothing.
void point_solution(const Workspace &ws, const LayerStack &stack, double xi, double k0,
                    double omega_mu0, PointSolution &out,
                    OuterFields fields = OuterFields::layer_modes);

// The field vectors of a uniaxial medium's modes from their polarisations,
// for modes of the general construction (q[0], q[1] the ordinary pair, q[2],
// q[3] the extraordinary pair): with kappa = (xi, 0, q / k0) and the axis c,
//   ordinary       E along c x kappa,
//   extraordinary  E along eps^-1 (kappa x (kappa x c)),
// and H = k0 kappa x E / omega_mu0; each column (Ex, Hy, Ey, -Hx) scaled to
// unit norm. A mode travelling along the axis (kappa x c within 1e-12 of
// |kappa|) keeps the vector it has. Only the columns k with bit k of
// `columns` set are rebuilt.
void polarisation_fields(const LayerOptics &layer, double xi, double k0, double omega_mu0,
                         const Complex q[4], Mat4 &field, unsigned columns = 0xFu);

// The outer-medium order (3, 1, 4, 2) applied to a medium's modes.
void order_outer_modes(const Complex q[4], const Mat4 &field, Construction construction,
                       OuterModes &out);

}  // namespace four_by_four
}  // namespace calvera

#endif
