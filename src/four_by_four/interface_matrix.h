// The interface matrix G with c_{n-1} = G c_n between two media, from the
// continuity of the tangential field vector (Ex, Hy, Ey, -Hx) across their
// interface: G = (V_prev diag(p_prev))^-1 V_cur, where the columns of V are
// a medium's ordered unit field vectors and p_prev the previous medium's
// propagation factors across its thickness: by LU inversion, or for the
// physical outputs in closed form where that is exact to rounding. Inline,
// for the recursion's hot loop.
#ifndef CALVERA_FOUR_BY_FOUR_INTERFACE_MATRIX_H
#define CALVERA_FOUR_BY_FOUR_INTERFACE_MATRIX_H

#include <cmath>
#include <cstdint>

#include "calvera.h"
#include "common/complex_plain.h"
#include "common/diagnostic.h"
#include "four_by_four/workspace.h"
#include "kernels/lu.h"
#include "kernels/matrix_product.h"

namespace calvera {
namespace four_by_four {

// v_i . J w for column i of V and the vector w (4 entries), with J the exchange
// of components 0 <-> 1 and 2 <-> 3 of the field vector.
inline Complex j_product(const Mat4 &V, int i, const Complex *w) {
    const Complex *v = &V.m[4 * i];
    Complex s = plain::mul(v[0], w[1]);
    s = plain::add(s, plain::mul(v[1], w[0]));
    s = plain::add(s, plain::mul(v[2], w[3]));
    return plain::add(s, plain::mul(v[3], w[2]));
}

// The closed-form interface. For a symmetric permittivity tensor the
// Berreman matrix of the field vector (Ex, Hy, Ey, -Hx) satisfies
// Delta^T = J Delta J with J the exchange of components 0 <-> 1 and
// 2 <-> 3, so J v_i is a left eigenvector of the mode v_i: modes of
// different q are J-orthogonal, V^T J V = D is diagonal and
// V^-1 = D^-1 V^T J. Then
//   G_ij = (v_prev,i . J v_cur,j) / (p_i D_i).
// The form is used only where it is exact to rounding: every D_i well away
// from zero, the entries of V_prev^T J V_prev between the two forward and
// between the two backward waves below kClosedFormLeak of the diagonal
// (modes that nearly coincide, as in a nearly isotropic layer or along the
// optic axis, are not orthogonal to working precision), and every factor
// p_i within [2^-500, 2^500].
// Otherwise, and for non-finite input, it returns false and the caller
// inverts by LU.
constexpr double kClosedFormLeak = 1e-13;
constexpr double kClosedFormSmallestGram = 1e-6;

inline bool closed_form_interface(const Mat4 &V_prev, const Complex p_prev[4], const Mat4 &V_cur,
                                  Mat4 &G) {
    Complex diagonal[4];
    double diagonal2[4];
    for (int i = 0; i < 4; ++i) {
        diagonal[i] = j_product(V_prev, i, &V_prev.m[4 * i]);
        diagonal2[i] = plain::squared_modulus(diagonal[i]);
        // The columns are unit vectors: |D_i| <= 2.
        if (!(diagonal2[i] >= kClosedFormSmallestGram * kClosedFormSmallestGram)) return false;
        const double p2 = plain::squared_modulus(p_prev[i]);
        if (!(p2 >= 0x1p-1000 && p2 <= 0x1p1000)) return false;
    }
    // The two waves of one direction are the ones that can nearly coincide
    // (a forward and a backward wave meet only where both q vanish, and
    // there D does too).
    for (int i = 0; i < 4; i += 2) {
        const double leak = plain::squared_modulus(j_product(V_prev, i, &V_prev.m[4 * (i + 1)]));
        if (!(leak <= kClosedFormLeak * kClosedFormLeak * diagonal2[i] * diagonal2[i + 1]))
            return false;
    }
    Complex row_factor[4];
    for (int i = 0; i < 4; ++i) row_factor[i] = plain::recip(plain::mul(p_prev[i], diagonal[i]));
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            G.m[4 * j + i] = plain::mul(j_product(V_prev, i, &V_cur.m[4 * j]), row_factor[i]);
    for (int k = 0; k < 16; ++k)
        if (!std::isfinite(G.m[k].re) || !std::isfinite(G.m[k].im)) return false;
    return true;
}

// G from the ordered modes of both media. A failed inversion (a zero row)
// writes the "Singular matrix." line when the workspace reports and sets
// ierr to 1; a flag already set also stops here (after the factorisation,
// which still reports a zero row), as the exported inversion does. G is
// then not formed.
inline void interface_matrix(const Workspace &ws, const Mat4 &V_prev, const Complex p_prev[4],
                             const Mat4 &V_cur, Mat4 &G, int32_t &ierr) {
    if (ws.closed_form_interfaces && ierr == 0 && closed_form_interface(V_prev, p_prev, V_cur, G))
        return;
    // Field vectors of the previous medium's modes at its far face.
    Mat4 a;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) a.m[4 * j + i] = plain::mul(V_prev.m[4 * j + i], p_prev[j]);
    Mat4 inverse;
    if (!kernels::invert4(a, inverse, *ws.lu_scale)) {
        if (ws.report) diagnostic_line("Singular matrix.");
        ierr = 1;
    }
    if (ierr != 0) return;
    kernels::multiply4(inverse, V_cur, G);
}

}  // namespace four_by_four
}  // namespace calvera

#endif
