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

// The same inverse row by row, for the scattering recursion, which meets
// every medium first as the next medium and then as the previous one. The
// computed mode vectors are J-orthogonal only to the accuracy of their
// construction (the general one forms them from differences of nearly equal
// terms: off-diagonal entries of V^T J V up to some 1e-12 of the diagonal),
// so the rows are those of the exact identity V^-1 = M^-1 V^T J with
// M = V^T J V = D + E, D its diagonal: to first order in E,
//   row i of V^-1 = ((J v_i)^T - sum_{j != i} (E_ij / D_j) (J v_j)^T) / D_i,
// which is exact to rounding while every |E_ij| stays below
// kRowCorrectionBound sqrt(|D_i D_j|) (the neglected second order is the
// square of that). Row i is scaled by factor[i] (1 when `factor` is null)
// and stored as L.m[4 i + k], entry k. Returns false, and the caller
// inverts by LU, where a D_i is near zero, an E_ij is beyond the bound
// (modes that nearly coincide: a nearly isotropic layer, a wave along the
// optic axis) or a row is not finite.
constexpr double kRowCorrectionBound = 1e-8;

inline bool inverse_rows(const Mat4 &V, const Complex *factor, Mat4 &L) {
    Complex diagonal[4];
    double diagonal2[4];
    for (int i = 0; i < 4; ++i) {
        const Complex *v = &V.m[4 * i];
        // v . J v = 2 (v0 v1 + v2 v3).
        diagonal[i] = plain::scale(plain::add(plain::mul(v[0], v[1]), plain::mul(v[2], v[3])), 2.0);
        diagonal2[i] = plain::squared_modulus(diagonal[i]);
        if (!(diagonal2[i] >= kClosedFormSmallestGram * kClosedFormSmallestGram)) return false;
    }
    // The off-diagonal entries of M (symmetric) and whether any is nonzero
    // (the simple constructions and isotropic media give exact zeros).
    Complex off[4][4];
    // Whether E_ij matters at all: below 2^-56 sqrt(|D_i D_j|) its
    // correction is under the rounding of the rows' own entries.
    bool matters[4][4] = {};
    constexpr double kNegligible4 = 0x1p-224;
    constexpr double kBound4 =
        kRowCorrectionBound * kRowCorrectionBound * kRowCorrectionBound * kRowCorrectionBound;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            const Complex e = j_product(V, i, &V.m[4 * j]);
            const double e2 = plain::squared_modulus(e);
            // |E_ij|^2 <= bound^2 |D_i| |D_j|, squared once more.
            if (!(e2 * e2 <= kBound4 * diagonal2[i] * diagonal2[j])) return false;
            off[i][j] = off[j][i] = e;
            matters[i][j] = matters[j][i] = e2 * e2 > kNegligible4 * diagonal2[i] * diagonal2[j];
        }
    Complex inverse_diagonal[4];
    for (int i = 0; i < 4; ++i) inverse_diagonal[i] = plain::recip(diagonal[i]);
    // J v_i, entry k, as Jv[i][k].
    Complex Jv[4][4];
    for (int i = 0; i < 4; ++i) {
        const Complex *v = &V.m[4 * i];
        Jv[i][0] = v[1];
        Jv[i][1] = v[0];
        Jv[i][2] = v[3];
        Jv[i][3] = v[2];
    }
    double check = 0.0;
    for (int i = 0; i < 4; ++i) {
        Complex row[4] = {Jv[i][0], Jv[i][1], Jv[i][2], Jv[i][3]};
        for (int j = 0; j < 4; ++j) {
            if (!matters[i][j]) continue;
            const Complex c = plain::mul(off[i][j], inverse_diagonal[j]);
            for (int k = 0; k < 4; ++k) row[k] = plain::sub(row[k], plain::mul(c, Jv[j][k]));
        }
        const Complex d = factor ? plain::mul(factor[i], inverse_diagonal[i]) : inverse_diagonal[i];
        Complex *out = &L.m[4 * i];
        for (int k = 0; k < 4; ++k) out[k] = plain::mul(row[k], d);
        check += d.re + d.im;
    }
    // A non-finite factor or quotient shows in the sum (so may an overflow
    // of finite ones, which merely sends the medium to the LU inversion).
    return std::isfinite(check);
}

// G = L V_next for the rows L of inverse_rows: false when an entry is not
// finite (the caller then inverts by LU).
inline bool rows_times_modes(const Mat4 &L, const Mat4 &V_next, Mat4 &G) {
    double check = 0.0;
    for (int j = 0; j < 4; ++j) {
        const Complex *v = &V_next.m[4 * j];
        for (int i = 0; i < 4; ++i) {
            const Complex *row = &L.m[4 * i];
            Complex s = plain::mul(row[0], v[0]);
            s = plain::add(s, plain::mul(row[1], v[1]));
            s = plain::add(s, plain::mul(row[2], v[2]));
            s = plain::add(s, plain::mul(row[3], v[3]));
            G.m[4 * j + i] = s;
            check += s.re + s.im;
        }
    }
    return std::isfinite(check);
}

// G from the ordered modes of both media by LU inversion. A failed inversion (a zero row)
// writes the "Singular matrix." line when the workspace reports and sets
// ierr to 1; a flag already set also stops here (after the factorisation,
// which still reports a zero row), as the exported inversion does. G is
// then not formed.
inline void lu_interface(const Workspace &ws, const Mat4 &V_prev, const Complex p_prev[4],
                         const Mat4 &V_cur, Mat4 &G, int32_t &ierr) {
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

// G by the closed form where the workspace asks for it and it applies,
// otherwise by LU inversion (lu_interface).
inline void interface_matrix(const Workspace &ws, const Mat4 &V_prev, const Complex p_prev[4],
                             const Mat4 &V_cur, Mat4 &G, int32_t &ierr) {
    if (ws.closed_form_interfaces && ierr == 0 && closed_form_interface(V_prev, p_prev, V_cur, G))
        return;
    lu_interface(ws, V_prev, p_prev, V_cur, G, ierr);
}

}  // namespace four_by_four
}  // namespace calvera

#endif
