// The scattering-matrix recursion of the four-by-four solver, as a state
// that takes in one medium at a time. scattering_recursion (the core of
// smat_) feeds it from the host's mode tables; the stack model feeds it each
// layer's modes as soon as they are computed, so that the modes of a whole
// stack never have to be stored. Both roads run this one code, inline for
// the stack model's hot loop, so they give the same bits.
//
// After the interface between media n-1 and n the scattering matrix S maps
// the incoming amplitudes (forward pair of medium 1, backward pair of medium
// n) to the outgoing ones (forward pair of medium n, backward pair of medium
// 1). Each interface is folded in through its matrix G (c_{n-1} = G c_n) on
// 2x2 blocks; working with S instead of a product of transfer matrices keeps
// the growing evanescent waves of thick layers out of the arithmetic.
#ifndef CALVERA_FOUR_BY_FOUR_SCATTERING_RECURSION_H
#define CALVERA_FOUR_BY_FOUR_SCATTERING_RECURSION_H

#include <cmath>
#include <cstdint>

#include "calvera.h"
#include "common/complex_functions.h"
#include "common/complex_plain.h"
#include "four_by_four/interface_matrix.h"
#include "four_by_four/mode_order.h"
#include "four_by_four/workspace.h"

namespace calvera {
namespace four_by_four {

// p(j) = exp(i thickness q(order(j))): the propagation factors of a medium's
// ordered modes across its thickness.
inline void propagation_factors(const Complex q[4], const int32_t order[4], double thickness,
                                Complex p[4]) {
    for (int j = 0; j < 4; ++j) {
        const Complex qj = q[order[j] - 1];
        // i * thickness * q: the phase thickness * Re q, the decay thickness * Im q.
        p[j] = cexp(Complex{-thickness * qj.im, thickness * qj.re});
    }
}

namespace recursion {

// A propagation factor exp(x) with x > 26 ln 2 exceeds 2^26, the square
// root of a double's resolution: the interface matrix (V_prev
// diag(p_prev))^-1 V_cur then holds, side by side, waves whose sizes differ
// by that much, and the weaker ones (a transparent wave beside an opaque
// one, say) keep less than half of their digits, none past 2^53; past
// x = 709.78 the factor overflows. From there on the step is taken in its
// decaying form, which never forms a growing exponential.
constexpr double kPrecisionExponent = 18.021826694558577;  // 26 ln 2

// 2x2 complex block, e[i][j] = element (i+1, j+1).
struct Block {
    Complex e[2][2];
};

inline Block product(const Block &x, const Block &y) {
    Block c;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            c.e[i][j] =
                plain::add(plain::mul(x.e[i][0], y.e[0][j]), plain::mul(x.e[i][1], y.e[1][j]));
    return c;
}

inline Block sum(const Block &x, const Block &y) {
    Block c;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) c.e[i][j] = plain::add(x.e[i][j], y.e[i][j]);
    return c;
}

inline Block difference(const Block &x, const Block &y) {
    Block c;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) c.e[i][j] = plain::sub(x.e[i][j], y.e[i][j]);
    return c;
}

// Block of a column-major 4x4 matrix starting at row r0, column c0 (from 0).
inline Block block_of(const Mat4 &m, int r0, int c0) {
    Block b;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) b.e[i][j] = m.m[4 * (c0 + j) + (r0 + i)];
    return b;
}

// The four 2x2 quarters of a 4x4 matrix: upper left, upper right, lower
// left, lower right.
struct Quarters {
    Block q11, q12, q21, q22;
};

inline Quarters quarters_of(const Mat4 &m) {
    return Quarters{block_of(m, 0, 0), block_of(m, 0, 2), block_of(m, 2, 0), block_of(m, 2, 2)};
}

// diag(x) b and b diag(y).
inline Block scale_rows(const Complex x[2], const Block &b) {
    Block c;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) c.e[i][j] = plain::mul(x[i], b.e[i][j]);
    return c;
}

inline Block scale_columns(const Block &b, const Complex y[2]) {
    Block c;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) c.e[i][j] = plain::mul(b.e[i][j], y[j]);
    return c;
}

// A^-1 by the determinant and Smith's reciprocal.
inline Block inverse(const Block &A) {
    const Complex det =
        plain::sub(plain::mul(A.e[0][0], A.e[1][1]), plain::mul(A.e[0][1], A.e[1][0]));
    const Complex inv_det = plain::recip_direct(det);
    Block A_inv;
    A_inv.e[0][0] = plain::mul(inv_det, A.e[1][1]);
    A_inv.e[0][1] = plain::mul(inv_det, plain::neg(A.e[0][1]));
    A_inv.e[1][0] = plain::mul(inv_det, plain::neg(A.e[1][0]));
    A_inv.e[1][1] = plain::mul(inv_det, A.e[0][0]);
    return A_inv;
}

inline Block identity_block() {
    Block b;
    b.e[0][0] = Complex{1.0, 0.0};
    b.e[0][1] = Complex{0.0, 0.0};
    b.e[1][0] = Complex{0.0, 0.0};
    b.e[1][1] = Complex{1.0, 0.0};
    return b;
}

inline Block zero_block() {
    Block b;
    for (auto &row : b.e)
        for (auto &z : row) z = Complex{0.0, 0.0};
    return b;
}

inline void store_column_major(const Block &b, Complex out[4]) {
    out[0] = b.e[0][0];
    out[1] = b.e[1][0];
    out[2] = b.e[0][1];
    out[3] = b.e[1][1];
}

class State {
  public:
    // S = identity: the stack of medium 1 alone. With `closed_form` the
    // interfaces come from the closed-form inverse of each medium's mode
    // matrix where that is exact to rounding (inverse_rows), by LU
    // inversion elsewhere; without it always by LU inversion, the bits of
    // the exported routines.
    explicit State(bool closed_form = false)
        : s11_(identity_block()),
          s12_(zero_block()),
          s21_(zero_block()),
          s22_(identity_block()),
          v_prev_(&buffers_[0]),
          v_cur_(&buffers_[1]),
          rows_prev_(&row_buffers_[0]),
          rows_cur_(&row_buffers_[1]),
          closed_form_(closed_form) {}
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    // Medium 1: fixed mode order, its ordered modes and propagation factors.
    void start(const Complex q[4], const Mat4 &W, double thickness) {
        ordered_modes(W, kOuterModeOrder, *v_prev_);
        if (closed_form_) {
            keep_closed_form(q, kOuterModeOrder, thickness, *v_prev_, *rows_prev_);
            rows_prev_ok_ = rows_cur_ok_;
        } else {
            keep_factors(q, kOuterModeOrder, thickness);
        }
    }

    // Folds in the interface to the next medium (the exit medium when
    // `exit`), inverting with the workspace's row-scale store. Returns
    // false, with the blocks unchanged, when ierr is nonzero after the
    // inversion.
    bool add_medium(const Workspace &ws, const Complex q[4], const Mat4 &W, double thickness,
                    bool exit, int32_t &ierr) {
        int32_t order[4];
        if (exit) {
            for (int k = 0; k < 4; ++k) order[k] = kOuterModeOrder[k];
        } else {
            inner_mode_order(q, order);
        }
        ordered_modes(W, order, *v_cur_);

        bool folded;
        if (closed_form_)
            folded = fold_closed_form(ws, ierr);
        else
            folded = prev_beyond_precision_ ? fold_decaying(ws, ierr) : fold(ws, ierr);
        if (!folded) return false;

        // The exit medium's factors would never be used.
        if (!exit) {
            if (closed_form_)
                keep_closed_form(q, order, thickness, *v_cur_, *rows_cur_);
            else
                keep_factors(q, order, thickness);
        }
        Mat4 *swap = v_prev_;
        v_prev_ = v_cur_;
        v_cur_ = swap;
        swap = rows_prev_;
        rows_prev_ = rows_cur_;
        rows_cur_ = swap;
        rows_prev_ok_ = rows_cur_ok_;
        return true;
    }

    // r = S21 and t = S11, column-major.
    void finish(Complex r[4], Complex t[4]) const {
        store_column_major(s21_, r);
        store_column_major(s11_, t);
    }

  private:
    // The previous medium's propagation factors, whether one of them grows
    // beyond the precision of a double, and what the decaying form of the
    // step needs then: the backward pair's eigenvalues and the thickness.
    void keep_factors(const Complex q[4], const int32_t order[4], double thickness) {
        propagation_factors(q, order, thickness, p_prev_);
        prev_beyond_precision_ = false;
        for (int j = 0; j < 4; ++j) {
            const Complex qj = q[order[j] - 1];
            // A finite exponent only: an infinite thickness has no phase.
            prev_beyond_precision_ |=
                -thickness * qj.im > kPrecisionExponent && std::isfinite(thickness * qj.re);
        }
        if (prev_beyond_precision_) {
            q_back_prev_[0] = q[order[2] - 1];
            q_back_prev_[1] = q[order[3] - 1];
            thickness_prev_ = thickness;
        }
    }

    // One interface through G = (V_prev diag(p_prev))^-1 V_cur.
    bool fold(const Workspace &ws, int32_t &ierr) {
        Mat4 G;
        interface_matrix(ws, *v_prev_, p_prev_, *v_cur_, G, ierr);
        if (ierr != 0) return false;
        apply(G);
        return true;
    }

    void apply(const Mat4 &G) {
        const auto [g11, g12, g21, g22] = quarters_of(G);

        const Block A_inv = inverse(difference(g11, product(s12_, g21)));
        const Block new_s11 = product(A_inv, s11_);
        const Block new_s12 = product(A_inv, difference(product(s12_, g22), g12));
        const Block s22_g21 = product(s22_, g21);
        const Block new_s21 = sum(s21_, product(s22_g21, new_s11));
        const Block new_s22 = sum(product(s22_g21, new_s12), product(s22_, g22));
        set_blocks(new_s11, new_s12, new_s21, new_s22);
    }

    // The same interface when a factor of the previous medium exceeds
    // 2^53 (a nearly or fully opaque layer). With H = V_prev^-1 V_cur, G is
    // diag(p_prev)^-1 H: its forward rows carry 1/pf (growing), its backward
    // rows 1/pb = eb, the backward waves' decay across the medium. Taking
    // Pf out of A = G11 - S12 G21 = Pf^-1 (H11 - Pf S12 Eb H21) leaves
    //   S11' = A'^-1 Pf S11,        S12' = A'^-1 (Pf S12 Eb H22 - H12),
    //   S21' = S21 + S22 Eb H21 S11',   S22' = S22 Eb (H21 S12' + H22),
    // A' = H11 - Pf S12 Eb H21, where no factor exceeds 1 in modulus: the same
    // scattering matrix without forming a growing exponential.
    bool fold_decaying(const Workspace &ws, int32_t &ierr) {
        const Complex one{1.0, 0.0};
        const Complex unit[4] = {one, one, one, one};
        Mat4 H;
        interface_matrix(ws, *v_prev_, unit, *v_cur_, H, ierr);
        if (ierr != 0) return false;
        // The backward waves' exp(-i d q): their decay on the way back.
        Complex eb[2];
        for (int j = 0; j < 2; ++j)
            eb[j] = cexp(Complex{thickness_prev_ * q_back_prev_[j].im,
                                 -thickness_prev_ * q_back_prev_[j].re});
        apply_decaying(H, eb);
        return true;
    }

    // The decaying step from H = V_prev^-1 V_cur, the forward factors p_prev_
    // and the backward decays eb.
    void apply_decaying(const Mat4 &H, const Complex eb[2]) {
        const auto [h11, h12, h21, h22] = quarters_of(H);
        const Complex *pf = &p_prev_[0];

        const Block T = scale_columns(scale_rows(pf, s12_), eb);  // Pf S12 Eb
        const Block A_inv = inverse(difference(h11, product(T, h21)));
        const Block new_s11 = product(A_inv, scale_rows(pf, s11_));
        const Block new_s12 = product(A_inv, difference(product(T, h22), h12));
        const Block s22_eb = scale_columns(s22_, eb);
        const Block new_s21 = sum(s21_, product(product(s22_eb, h21), new_s11));
        const Block new_s22 = product(s22_eb, sum(product(h21, new_s12), h22));
        set_blocks(new_s11, new_s12, new_s21, new_s22);
    }

    // The closed-form road. For each medium, once it is known: its ordered
    // normal components and thickness, whether a factor grows beyond the
    // precision of a double, and the rows of its inverse mode matrix,
    // scaled by the inverse propagation factors 1/p_i = exp(-i d q_i) when
    // none does (then row i of V^-1 diag(1/p) times V_next is row i of G),
    // unscaled otherwise (rows of H, for the decaying step, with the forward
    // factors and the backward decays kept beside them).
    void keep_closed_form(const Complex q[4], const int32_t order[4], double thickness,
                          const Mat4 &V, Mat4 &rows) {
        prev_beyond_precision_ = false;
        for (int j = 0; j < 4; ++j) {
            q_prev_[j] = q[order[j] - 1];
            prev_beyond_precision_ |= -thickness * q_prev_[j].im > kPrecisionExponent &&
                                      std::isfinite(thickness * q_prev_[j].re);
        }
        thickness_prev_ = thickness;
        if (prev_beyond_precision_) {
            for (int j = 0; j < 2; ++j) {
                p_prev_[j] = cexp(Complex{-thickness * q_prev_[j].im, thickness * q_prev_[j].re});
                eb_prev_[j] =
                    cexp(Complex{thickness * q_prev_[2 + j].im, -thickness * q_prev_[2 + j].re});
                q_back_prev_[j] = q_prev_[2 + j];
            }
            rows_cur_ok_ = inverse_rows(V, nullptr, rows);
        } else {
            Complex inverse_factor[4];
            bool done[4] = {false, false, false, false};
            // A forward wave whose backward partner has exactly the opposite
            // q (the ordinary pair): exp(-i d q) and exp(i d q) from one
            // exponential and one sine and cosine, their moduli reciprocal
            // (within 2^26 of 1 here, so neither overflows).
            for (int j = 0; j < 2; ++j)
                for (int k = 2; k < 4; ++k) {
                    if (done[k] || q_prev_[k].re != -q_prev_[j].re ||
                        q_prev_[k].im != -q_prev_[j].im)
                        continue;
                    const double x = thickness * q_prev_[j].im, y = -thickness * q_prev_[j].re;
                    if (!std::isfinite(x) || !std::isfinite(y)) continue;
                    const double e = std::exp(x), c = std::cos(y), sn = std::sin(y);
                    inverse_factor[j] = Complex{e * c, e * sn};
                    inverse_factor[k] = Complex{c / e, -sn / e};
                    done[j] = done[k] = true;
                    break;
                }
            for (int j = 0; j < 4; ++j)
                if (!done[j])
                    inverse_factor[j] =
                        cexp(Complex{thickness * q_prev_[j].im, -thickness * q_prev_[j].re});
            rows_cur_ok_ = inverse_rows(V, inverse_factor, rows);
        }
    }

    bool fold_closed_form(const Workspace &ws, int32_t &ierr) {
        Mat4 G;
        if (ierr == 0 && rows_prev_ok_ && rows_times_modes(*rows_prev_, *v_cur_, G)) {
            if (prev_beyond_precision_)
                apply_decaying(G, eb_prev_);
            else
                apply(G);
            return true;
        }
        // The exact fallback: the LU inversion, with the factors formed
        // from the kept normal components as keep_factors forms them.
        if (prev_beyond_precision_) {
            const Complex one{1.0, 0.0};
            const Complex unit[4] = {one, one, one, one};
            lu_interface(ws, *v_prev_, unit, *v_cur_, G, ierr);
            if (ierr != 0) return false;
            apply_decaying(G, eb_prev_);
        } else {
            int32_t identity[4] = {1, 2, 3, 4};
            propagation_factors(q_prev_, identity, thickness_prev_, p_prev_);
            lu_interface(ws, *v_prev_, p_prev_, *v_cur_, G, ierr);
            if (ierr != 0) return false;
            apply(G);
        }
        return true;
    }

    void set_blocks(const Block &s11, const Block &s12, const Block &s21, const Block &s22) {
        s11_ = s11;
        s12_ = s12;
        s21_ = s21;
        s22_ = s22;
    }

    Block s11_, s12_, s21_, s22_;
    // Ordered eigenvector matrices of the previous and the current medium,
    // used alternately.
    Mat4 buffers_[2];
    Mat4 *v_prev_;
    Mat4 *v_cur_;
    // The closed-form road: rows of the previous and the current medium's
    // inverse mode matrices (used alternately), whether they are exact, the
    // previous medium's ordered normal components and backward decays.
    Mat4 row_buffers_[2];
    Mat4 *rows_prev_;
    Mat4 *rows_cur_;
    bool closed_form_;
    bool rows_prev_ok_ = false;
    bool rows_cur_ok_ = false;
    Complex q_prev_[4];
    Complex eb_prev_[2];
    Complex p_prev_[4];
    Complex q_back_prev_[2];  // the previous medium's backward pair, when a factor is too large
    double thickness_prev_ = 0.0;
    bool prev_beyond_precision_ = false;
};

}  // namespace recursion

// Reflection block r and transmission block t (2x2, column-major) of the
// whole stack from the modes of every medium. q holds 4 * n_layers values
// (q1..q4 of medium j at 4j..4j+3), W n_layers unit field matrices (column
// k for mode k); neither is read when n_layers <= 1. r and t are written
// only at the end of a successful run.
void scattering_recursion(const Workspace &ws, const double *thickness, int32_t n_layers,
                          Complex r[4], Complex t[4], const Complex *q, const Mat4 *W,
                          int32_t &ierr);

}  // namespace four_by_four
}  // namespace calvera

#endif
