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
    // S = identity: the stack of medium 1 alone.
    State()
        : s11_(identity_block()),
          s12_(zero_block()),
          s21_(zero_block()),
          s22_(identity_block()),
          v_prev_(&buffers_[0]),
          v_cur_(&buffers_[1]) {}
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    // Medium 1: fixed mode order, its ordered modes and propagation factors.
    void start(const Complex q[4], const Mat4 &W, double thickness) {
        ordered_modes(W, kOuterModeOrder, *v_prev_);
        propagation_factors(q, kOuterModeOrder, thickness, p_prev_);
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

        Mat4 G;
        interface_matrix(ws, *v_prev_, p_prev_, *v_cur_, G, ierr);
        if (ierr != 0) return false;
        const Block g11 = block_of(G, 0, 0);
        const Block g12 = block_of(G, 0, 2);
        const Block g21 = block_of(G, 2, 0);
        const Block g22 = block_of(G, 2, 2);

        const Block A = difference(g11, product(s12_, g21));
        const Complex det =
            plain::sub(plain::mul(A.e[0][0], A.e[1][1]), plain::mul(A.e[0][1], A.e[1][0]));
        const Complex inv_det = plain::recip_direct(det);
        Block A_inv;
        A_inv.e[0][0] = plain::mul(inv_det, A.e[1][1]);
        A_inv.e[0][1] = plain::mul(inv_det, plain::neg(A.e[0][1]));
        A_inv.e[1][0] = plain::mul(inv_det, plain::neg(A.e[1][0]));
        A_inv.e[1][1] = plain::mul(inv_det, A.e[0][0]);

        const Block new_s11 = product(A_inv, s11_);
        const Block new_s12 = product(A_inv, difference(product(s12_, g22), g12));
        const Block s22_g21 = product(s22_, g21);
        const Block new_s21 = sum(s21_, product(s22_g21, new_s11));
        const Block new_s22 = sum(product(s22_g21, new_s12), product(s22_, g22));
        s11_ = new_s11;
        s12_ = new_s12;
        s21_ = new_s21;
        s22_ = new_s22;

        // The exit medium's factors would never be used.
        if (!exit) propagation_factors(q, order, thickness, p_prev_);
        Mat4 *swap = v_prev_;
        v_prev_ = v_cur_;
        v_cur_ = swap;
        return true;
    }

    // r = S21 and t = S11, column-major.
    void finish(Complex r[4], Complex t[4]) const {
        store_column_major(s21_, r);
        store_column_major(s11_, t);
    }

  private:
    Block s11_, s12_, s21_, s22_;
    // Ordered eigenvector matrices of the previous and the current medium,
    // used alternately.
    Mat4 buffers_[2];
    Mat4 *v_prev_;
    Mat4 *v_cur_;
    Complex p_prev_[4];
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
