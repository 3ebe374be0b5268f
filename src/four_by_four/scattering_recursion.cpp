// Scattering-matrix recursion over the whole stack for one angle.
//
// After the interface between media n-1 and n the scattering matrix S maps
// the incoming amplitudes (forward pair of medium 1, backward pair of medium
// n) to the outgoing ones (forward pair of medium n, backward pair of medium
// 1). Each interface is folded in through its matrix G (c_{n-1} = G c_n) on
// 2x2 blocks; working with S instead of a product of transfer matrices keeps
// the growing evanescent waves of thick layers out of the arithmetic.
#include <cmath>

#include "common/complex_plain.h"
#include "four_by_four/four_by_four.h"

namespace calvera {
namespace four_by_four {

using plain::add;
using plain::mul;
using plain::neg;
using plain::sub;

namespace {

// 2x2 complex block, e[i][j] = element (i+1, j+1).
struct Block {
    Complex e[2][2];
};

Block product(const Block &x, const Block &y) {
    Block c;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            c.e[i][j] = add(mul(x.e[i][0], y.e[0][j]), mul(x.e[i][1], y.e[1][j]));
    return c;
}

Block sum(const Block &x, const Block &y) {
    Block c;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) c.e[i][j] = add(x.e[i][j], y.e[i][j]);
    return c;
}

Block difference(const Block &x, const Block &y) {
    Block c;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) c.e[i][j] = sub(x.e[i][j], y.e[i][j]);
    return c;
}

// Block of a column-major 4x4 matrix starting at row r0, column c0 (from 0).
Block block_of(const Mat4 &m, int r0, int c0) {
    Block b;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) b.e[i][j] = m.m[4 * (c0 + j) + (r0 + i)];
    return b;
}

Block identity_block() {
    Block b;
    b.e[0][0] = Complex{1.0, 0.0};
    b.e[0][1] = Complex{0.0, 0.0};
    b.e[1][0] = Complex{0.0, 0.0};
    b.e[1][1] = Complex{1.0, 0.0};
    return b;
}

Block zero_block() {
    Block b;
    for (auto &row : b.e)
        for (auto &z : row) z = Complex{0.0, 0.0};
    return b;
}

// Reciprocal of det = a + ib by Smith's scaling, written out in this form:
// its signed zeros are part of the result's bits.
Complex reciprocal_of_determinant(Complex det) {
    const double a = det.re;
    const double b = det.im;
    if (std::fabs(b) > std::fabs(a)) {
        const double rho = a / b;
        const double delta = b + a * rho;
        return Complex{rho / delta, -1.0 / delta};
    }
    const double rho = b / a;
    const double delta = a + b * rho;
    return Complex{1.0 / delta, -rho / delta};
}

void store_column_major(const Block &b, Complex out[4]) {
    out[0] = b.e[0][0];
    out[1] = b.e[1][0];
    out[2] = b.e[0][1];
    out[3] = b.e[1][1];
}

}  // namespace

void scattering_recursion(const double *thickness, int32_t n_layers, Complex r[4],
                          Complex t[4], const Complex *q, const Mat4 *W, int32_t &ierr,
                          kernels::LuScaleStore &lu_scale) {
    Block s11 = identity_block();
    Block s12 = zero_block();
    Block s21 = zero_block();
    Block s22 = identity_block();

    if (n_layers > 1) {
        // Ordered eigenvector matrices of the previous and the current medium.
        Mat4 buffers[2];
        Mat4 *v_prev = &buffers[0];
        Mat4 *v_cur = &buffers[1];
        Complex p_prev[4];

        ordered_modes(W[0], kOuterModeOrder, *v_prev);
        propagation_factors(&q[0], kOuterModeOrder, thickness[0], p_prev);

        for (int32_t n = 1; n < n_layers; ++n) {
            const Complex *qn = &q[4 * n];
            const bool exit_medium = (n == n_layers - 1);
            int32_t order[4];
            if (exit_medium) {
                for (int k = 0; k < 4; ++k) order[k] = kOuterModeOrder[k];
            } else {
                inner_mode_order(qn, order);
            }
            ordered_modes(W[n], order, *v_cur);

            Mat4 G;
            interface_matrix(*v_prev, p_prev, *v_cur, G, ierr, lu_scale);
            if (ierr != 0) return;
            const Block g11 = block_of(G, 0, 0);
            const Block g12 = block_of(G, 0, 2);
            const Block g21 = block_of(G, 2, 0);
            const Block g22 = block_of(G, 2, 2);

            const Block A = difference(g11, product(s12, g21));
            const Complex det = sub(mul(A.e[0][0], A.e[1][1]), mul(A.e[0][1], A.e[1][0]));
            const Complex inv_det = reciprocal_of_determinant(det);
            Block A_inv;
            A_inv.e[0][0] = mul(inv_det, A.e[1][1]);
            A_inv.e[0][1] = mul(inv_det, neg(A.e[0][1]));
            A_inv.e[1][0] = mul(inv_det, neg(A.e[1][0]));
            A_inv.e[1][1] = mul(inv_det, A.e[0][0]);

            const Block new_s11 = product(A_inv, s11);
            const Block new_s12 = product(A_inv, difference(product(s12, g22), g12));
            const Block s22_g21 = product(s22, g21);
            const Block new_s21 = sum(s21, product(s22_g21, new_s11));
            const Block new_s22 = sum(product(s22_g21, new_s12), product(s22, g22));
            s11 = new_s11;
            s12 = new_s12;
            s21 = new_s21;
            s22 = new_s22;

            // The exit medium's factors would never be used.
            if (!exit_medium) propagation_factors(qn, order, thickness[n], p_prev);
            Mat4 *swap = v_prev;
            v_prev = v_cur;
            v_cur = swap;
        }
    }

    store_column_major(s21, r);
    store_column_major(s11, t);
}

}  // namespace four_by_four
}  // namespace calvera
