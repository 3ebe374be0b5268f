// Mode order, interface matrix and scattering recursion (smat_), checked
// against an independent std::complex evaluation of the block formulas and
// the degenerate cases whose results are fixed exactly.
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "four_by_four/mode_order.h"
#include "test_support.h"

namespace {

using calvera::four_by_four::inner_mode_order;
using calvera_test::C;
using calvera_test::same_bits;
using calvera_test::StdoutCapture;
using cd = std::complex<double>;
using M4 = std::vector<cd>;  // column-major 4x4

// Moves the library's Complex into std::complex, so the reference arithmetic below is done with
// standard operators and not with the routines under test.
cd to_cd(Complex z) { return cd(z.re, z.im); }
// Both parts are exactly representable in binary, so a bit comparison separates an output that was
// not written from one that merely came out close to this value.
const Complex kSentinel = C(-7.25, 3.5);

// The generator is taken by reference and each matrix consumes 32 values from it, so adding or
// moving a call changes the matrices drawn after it in the same test.
Mat4 random_mat4(std::mt19937 &gen) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Mat4 m;
    for (Complex &z : m.m) z = C(u(gen), u(gen));
    return m;
}

// Row numbers are 1-based, like the mode numbers elsewhere. With four distinct rows the result is
// a permutation matrix, which is regular and is inverted without rounding.
Mat4 mat4_from_columns(const int rows_of_one[4]) {
    // Column k is the unit vector e_{rows_of_one[k]}.
    Mat4 m;
    for (Complex &z : m.m) z = C(0.0);
    // Column-major index with the row shifted to 0-based: for rows {2, 4, 1, 3} the ones land in
    // elements 1, 7, 8 and 14.
    for (int k = 0; k < 4; ++k) m.m[4 * k + rows_of_one[k] - 1] = C(1.0);
    return m;
}

// Gauss-Jordan inverse with partial pivoting (reference only).
M4 inverse(M4 a) {
    M4 inv(16, 0.0);
    // In column-major 4x4 storage the diagonal sits at 0, 5, 10 and 15. From here on, every row
    // operation applied to a is applied to inv as well, which turns this identity into the
    // inverse.
    for (int i = 0; i < 4; ++i) inv[5 * i] = 1.0;
    for (int c = 0; c < 4; ++c) {
        // The search starts at the diagonal and looks only downwards, because the rows above have
        // already served as pivot rows. The argument must be regular, so that some candidate is
        // nonzero.
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::abs(a[4 * c + r]) > std::abs(a[4 * c + p])) p = r;
        // Whole rows are exchanged in both matrices. When the diagonal already holds the largest
        // element, p equals c and the swaps change nothing.
        for (int k = 0; k < 4; ++k) {
            std::swap(a[4 * k + c], a[4 * k + p]);
            std::swap(inv[4 * k + c], inv[4 * k + p]);
        }
        // Copied before the loop: at k = c the pivot element itself becomes 1, and the columns
        // after it would otherwise be divided by 1.
        const cd d = a[4 * c + c];
        for (int k = 0; k < 4; ++k) {
            a[4 * k + c] /= d;
            inv[4 * k + c] /= d;
        }
        // The pivot row must be skipped, since subtracting it from itself would wipe it out. Rows
        // above and below are both cleared, so no back substitution follows.
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            // A copy for the same reason as the pivot: at k = c this element becomes 0, and the
            // remaining columns still need the old factor.
            const cd f = a[4 * c + r];
            for (int k = 0; k < 4; ++k) {
                a[4 * k + r] -= f * a[4 * k + c];
                inv[4 * k + r] -= f * inv[4 * k + c];
            }
        }
    }
    return inv;
}

// Element (i, j) is stored at 4 * j + i, so the sum runs along row i of a and down column j of b.
// The arguments do not commute: the inverse goes on the left.
M4 product(const M4 &a, const M4 &b) {
    M4 c(16, 0.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) c[4 * j + i] += a[4 * k + i] * b[4 * j + k];
    return c;
}

// Ordered and scaled eigenvector matrix V diag(exp(i d q)) of one medium.
M4 ordered(const Mat4 &W, const Complex *q, const int order[4], double d, bool scaled) {
    M4 v(16);
    for (int j = 0; j < 4; ++j) {
        // The factor has magnitude exp(-d Im q), so a mode with Im q > 0 decays over the
        // thickness: q = 1.2 + 0.05i with d = 0.5 gives exp(-0.025), about 0.975. Unscaled
        // matrices get exactly 1. Mode numbers are 1-based, hence the shift.
        const cd p = scaled ? std::exp(cd(0, d) * to_cd(q[order[j] - 1])) : cd(1.0);
        for (int i = 0; i < 4; ++i) v[4 * j + i] = to_cd(W.m[4 * (order[j] - 1) + i]) * p;
    }
    return v;
}

// Reference scattering recursion on std::complex 2x2 blocks, given the
// mode order of every medium.
void reference_recursion(const std::vector<double> &d, const std::vector<Complex> &q,
                         const std::vector<Mat4> &W, const std::vector<std::array<int, 4>> &orders,
                         cd r[4], cd t[4]) {
    using B = std::array<cd, 4>;  // (1,1), (2,1), (1,2), (2,2)
    // With elements stored as (1,1), (2,1), (1,2), (2,2), the first result is x11 y11 + x12 y21,
    // which is x[0] y[0] + x[2] y[1].
    auto mul = [](const B &x, const B &y) {
        return B{x[0] * y[0] + x[2] * y[1], x[1] * y[0] + x[3] * y[1], x[0] * y[2] + x[2] * y[3],
                 x[1] * y[2] + x[3] * y[3]};
    };
    auto add = [](const B &x, const B &y) {
        return B{x[0] + y[0], x[1] + y[1], x[2] + y[2], x[3] + y[3]};
    };
    auto sub = [](const B &x, const B &y) {
        return B{x[0] - y[0], x[1] - y[1], x[2] - y[2], x[3] - y[3]};
    };
    // The recursion starts from an empty stack that transmits both waves unchanged and reflects
    // nothing: identity on the diagonal blocks, zero elsewhere.
    B s11{1, 0, 0, 1}, s12{0, 0, 0, 0}, s21{0, 0, 0, 0}, s22{1, 0, 0, 1};
    const size_t n = d.size();
    // Step m treats the interface between media m - 1 and m. The phase factors belong to the
    // medium on the left, so for three media d[0] and d[1] enter and d[2] is not used.
    for (size_t m = 1; m < n; ++m) {
        const M4 G = product(
            inverse(ordered(W[m - 1], &q[4 * (m - 1)], orders[m - 1].data(), d[m - 1], true)),
            ordered(W[m], &q[4 * m], orders[m].data(), 0.0, false));
        // Takes the 0-based upper left corner of a block: blk(2, 0) picks elements 2, 3, 6 and 7
        // of G, which are rows 3 and 4 of the two forward columns.
        auto blk = [&](int r0, int c0) {
            return B{G[4 * c0 + r0], G[4 * c0 + r0 + 1], G[4 * (c0 + 1) + r0],
                     G[4 * (c0 + 1) + r0 + 1]};
        };
        const B g11 = blk(0, 0), g12 = blk(0, 2), g21 = blk(2, 0), g22 = blk(2, 2);
        // At the first interface s12 is zero, so A is simply g11. Later steps subtract what the
        // stack built so far sends back.
        const B A = sub(g11, mul(s12, g21));
        const cd det = A[0] * A[3] - A[2] * A[1];
        // The 2x2 inverse in column-major order, so the second entry is minus element (2,1) and
        // the third is minus element (1,2).
        const B Ai{A[3] / det, -A[1] / det, -A[2] / det, A[0] / det};
        const B n11 = mul(Ai, s11);
        const B n12 = mul(Ai, sub(mul(s12, g22), g12));
        // Uses the new n11 but the old s21 and s22, as n22 uses the new n12. This is why the
        // results go into separate variables and replace the old blocks together at the end of the
        // step.
        const B n21 = add(s21, mul(mul(s22, g21), n11));
        const B n22 = add(mul(mul(s22, g21), n12), mul(s22, g22));
        s11 = n11, s12 = n12, s21 = n21, s22 = n22;
    }
    for (int k = 0; k < 4; ++k) {
        // For light arriving from the first medium, reflection is block 21 and transmission block
        // 11, both kept in column-major order like the output of smat_.
        r[k] = s21[k];
        t[k] = s11[k];
    }
}

// The divisor is the largest amplitude of the whole stack and not the element's own size, so an
// element that nearly cancels is not held to a precision it cannot have. It must be nonzero.
double rel_diff(cd a, cd b, double scale) { return std::abs(a - b) / scale; }

// ---------------------------------------------------------------------------
// Mode order of inner media
// ---------------------------------------------------------------------------

struct OrderCase {
    const char *name;
    // Eigenvalues in storage order. The two lists below name them by 1-based position, the forward
    // pair first: for (-1.2, 1.2, -1.5, 1.5) the order 4, 2, 3, 1 puts 1.5 and 1.2 forward, -1.5
    // and -1.2 backward.
    Complex q[4];
    int kernels[4];   // sort_ then sort2_ as such
    int expected[4];  // the order the recursion uses
};

// Runs the corrected and the uncorrected order on the same eigenvalues, so a failure shows whether
// the kernels or the correction changed. The two lists differ only in the rows where a growing
// wave is sent forward.
TEST(FourByFourModeOrder, InnerMediaTable) {
    const OrderCase cases[] = {
        {"real, stored +-+-", {C(1.5), C(-1.5), C(1.2), C(-1.2)}, {1, 3, 2, 4}, {1, 3, 2, 4}},
        {"real, stored mixed", {C(-1.2), C(1.2), C(-1.5), C(1.5)}, {4, 2, 3, 1}, {4, 2, 3, 1}},
        {"real, stored descending", {C(1.2), C(1.5), C(-1.2), C(-1.5)}, {2, 1, 4, 3}, {2, 1, 4, 3}},
        {"lossy pairs",
         {C(1, 0.1), C(-1, -0.1), C(1.2, 0.05), C(-1.2, -0.05)},
         {1, 3, 2, 4},
         {1, 3, 2, 4}},
        {"real pair first, imaginary pair second",
         {C(0.9), C(-0.9), C(0, 0.5), C(0, -0.5)},
         {3, 1, 4, 2},
         {3, 1, 4, 2}},
        {"imaginary pair first, real pair second",
         {C(0, 0.5), C(0, -0.5), C(0.9), C(-0.9)},
         {1, 3, 2, 4},
         {1, 3, 2, 4}},
        {"all-real kernel example", {C(-1), C(2), C(1), C(-2)}, {2, 3, 4, 1}, {2, 3, 4, 1}},
        {"kernel example with a lossless leading pair",
         {C(1), C(-1), C(0.5, 0.3), C(-0.5, -0.3)},
         {3, 1, 4, 2},
         {3, 1, 4, 2}},
        {"kernel example below the 1e-30 threshold",
         {C(1.5, 1e-31), C(-1.5, -1e-31), C(2), C(-2)},
         {3, 1, 4, 2},
         {3, 1, 4, 2}},
        // The exchange of positions 2 and 4 puts 3 - 0.2i (growing towards
        // +z) forward and 2 + 0.2i (decaying) backward; the recursion undoes it.
        {"kernel example with the growing wave sent forward",
         {C(1, 0.5), C(2, 0.2), C(3, -0.2), C(4, -0.5)},
         {1, 3, 4, 2},
         {1, 2, 4, 3}},
        // Both pairs evanescent and lossy (a tilted absorbing layer beyond
        // its critical angle): the pair refinement leaves the split alone ...
        {"evanescent lossy pairs, real parts not exchanged",
         {C(0.0025, 2.0), C(-0.0025, -2.0), C(-0.315, -1.98), C(-0.309, 1.97)},
         {1, 4, 2, 3},
         {1, 4, 2, 3}},
        // ... or exchanges a growing wave into the forward pair.
        {"evanescent lossy pairs, growing wave sent forward",
         {C(0.0025, 2.0), C(-0.0025, -2.0), C(0.315, -1.98), C(0.309, 1.97)},
         {1, 3, 2, 4},
         {1, 4, 2, 3}},
    };
    for (const OrderCase &c : cases) {
        SCOPED_TRACE(c.name);
        int32_t order[4], raw[4];
        inner_mode_order(c.q, order);
        calvera::four_by_four::inner_mode_order_uncorrected(c.q, raw);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(raw[k], c.kernels[k]) << "position " << k + 1;
            EXPECT_EQ(order[k], c.expected[k]) << "position " << k + 1;
        }
    }
}

// The order is what smat_ uses: storing an inner medium's modes in another
// arrangement that names the same columns in the same sequence gives the
// same bits; swapping two columns behind the order's back does not.
TEST(FourByFourModeOrder, RecursionBuildsOrderedMatricesFromTheOrder) {
    std::mt19937 gen(11);
    const Mat4 W1 = random_mat4(gen), W2 = random_mat4(gen), W3 = random_mat4(gen);
    // Both outer media use these modes, so the inner medium is the only thing that differs between
    // the calls of run.
    const Complex q1[4] = {C(1.1), C(-1.1), C(1.3), C(-1.3)};
    const Complex q2[4] = {C(1.5), C(-1.5), C(1.2), C(-1.2)};
    const double d[3] = {0.2, 0.7, 0.0};
    auto run = [&](const Complex *inner_q, const Mat4 &inner_W, Complex r[4], Complex t[4]) {
        std::vector<Complex> q(12);
        std::vector<Mat4> W = {W1, inner_W, W3};
        for (int k = 0; k < 4; ++k) {
            q[k] = q1[k];
            q[4 + k] = inner_q[k];
            q[8 + k] = q1[k];
        }
        // The flag must be 0 on entry, because smat_ leaves r and t unwritten for two or more
        // media when it is already set.
        int32_t ierr = 0, n = 3;
        smat_(d, &n, r, t, q.data(), W.data(), &ierr);
        EXPECT_EQ(ierr, 0);
    };
    Complex r0[4], t0[4], r1[4], t1[4];
    run(q2, W2, r0, t0);
    // Store mode k of the original in position perm[k].
    const int perm[4] = {3, 1, 4, 2};
    Complex qp[4];
    Mat4 Wp;
    for (int k = 0; k < 4; ++k) {
        // Each eigenvalue travels with its column. The stored sequence becomes (-1.5, -1.2, 1.5,
        // 1.2), and the mode order has to find the same forward and backward waves again in the
        // same sequence.
        qp[perm[k] - 1] = q2[k];
        for (int i = 0; i < 4; ++i) Wp.m[4 * (perm[k] - 1) + i] = W2.m[4 * k + i];
    }
    run(qp, Wp, r1, t1);
    for (int k = 0; k < 4; ++k) {
        // Bit equality is a fair demand here: the same columns in the same sequence go through the
        // same operations, so even the rounding agrees.
        EXPECT_TRUE(same_bits(r0[k], r1[k]));
        EXPECT_TRUE(same_bits(t0[k], t1[k]));
    }
    // Exchange the columns of the two forward modes but not their q.
    Mat4 Wx = W2;
    // Columns 1 and 3 belong to q = 1.5 and q = 1.2. After the swap each field pattern gets the
    // other mode's phase over the thickness 0.7, which has to show in t.
    for (int i = 0; i < 4; ++i) std::swap(Wx.m[0 * 4 + i], Wx.m[2 * 4 + i]);
    run(q2, Wx, r1, t1);
    double change = 0.0;
    for (int k = 0; k < 4; ++k) change += std::abs(to_cd(t0[k]) - to_cd(t1[k]));
    EXPECT_GT(change, 1e-3);
}

// ---------------------------------------------------------------------------
// smat_
// ---------------------------------------------------------------------------

TEST(FourByFourRecursion, FewerThanTwoMediaGiveIdentityWithoutReadingModes) {
    // A single medium has no interface, so it falls under the same rule as an empty or negative
    // count.
    for (int32_t n : {1, 0, -3}) {
        Complex r[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
        Complex t[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
        int32_t ierr = 1;  // not looked at
        // Null arrays turn any read of thickness, eigenvalues or eigenvectors into a crash.
        smat_(nullptr, &n, r, t, nullptr, nullptr, &ierr);
        EXPECT_EQ(ierr, 1);
        const Complex id[4] = {C(1), C(0), C(0), C(1)};
        for (int k = 0; k < 4; ++k) {
            EXPECT_TRUE(same_bits(r[k], C(0))) << n;
            EXPECT_TRUE(same_bits(t[k], id[k])) << n;
        }
    }
}

TEST(FourByFourRecursion, MatchesBlockFormulasOnRandomStacks) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Two media have no inner one, three have one and five have three, so both the fixed outer
    // order and the computed inner order are exercised.
    for (int n : {2, 3, 5}) {
        SCOPED_TRACE("n_layers = " + std::to_string(n));
        std::vector<Mat4> W;
        std::vector<Complex> q;
        std::vector<double> d;
        std::vector<std::array<int, 4>> orders;
        for (int m = 0; m < n; ++m) {
            W.push_back(random_mat4(gen));
            // Forward pair with Im q >= 0 larger than the backward pair's.
            const Complex a = C(1 + 0.3 * u(gen), 0.05 + 0.05 * u(gen));
            // The real parts of a (0.7 to 1.3) and b (1.1 to 1.7) overlap, as do their imaginary
            // parts, so either wave may be the leading one in an inner medium.
            const Complex b = C(1.4 + 0.3 * u(gen), 0.02 + 0.01 * u(gen));
            const Complex qs[4] = {a, C(-a.re, -a.im), b, C(-b.re, -b.im)};
            for (const Complex &z : qs) q.push_back(z);
            d.push_back(0.5 + 0.4 * u(gen));
            std::array<int, 4> o = {3, 1, 4, 2};
            // Outer media keep the fixed order 3, 1, 4, 2. For inner ones the order comes from the
            // library, so this test judges the recursion alone and not the ordering.
            if (m > 0 && m < n - 1) {
                int32_t io[4];
                inner_mode_order(qs, io);
                o = {io[0], io[1], io[2], io[3]};
            }
            orders.push_back(o);
        }
        Complex r[4], t[4];
        int32_t ierr = 0;
        smat_(d.data(), &n, r, t, q.data(), W.data(), &ierr);
        ASSERT_EQ(ierr, 0);
        cd rr[4], tr[4];
        reference_recursion(d, q, W, orders, rr, tr);
        double scale = 0.0;
        for (int k = 0; k < 4; ++k) scale = std::max({scale, std::abs(rr[k]), std::abs(tr[k])});
        for (int k = 0; k < 4; ++k) {
            EXPECT_LT(rel_diff(to_cd(r[k]), rr[k], scale), 1e-12) << "r" << k;
            EXPECT_LT(rel_diff(to_cd(t[k]), tr[k], scale), 1e-12) << "t" << k;
        }
        if (n == 2) {
            // One step from the identity: t = G11^-1, r = G21 G11^-1.
            const int outer[4] = {3, 1, 4, 2};
            const M4 G = product(inverse(ordered(W[0], &q[0], outer, d[0], true)),
                                 ordered(W[1], &q[4], outer, 0.0, false));
            // G is column-major, so element (1,2) is G[4] and element (2,1) is G[1].
            const cd a = G[0], b = G[4], c = G[1], e = G[5];  // G11 = [[a, b], [c, e]]
            const cd det = a * e - b * c;
            const cd inv[4] = {e / det, -c / det, -b / det, a / det};  // column-major
            const cd g21[4] = {G[2], G[3], G[6], G[7]};
            const cd rg[4] = {g21[0] * inv[0] + g21[2] * inv[1], g21[1] * inv[0] + g21[3] * inv[1],
                              g21[0] * inv[2] + g21[2] * inv[3], g21[1] * inv[2] + g21[3] * inv[3]};
            for (int k = 0; k < 4; ++k) {
                EXPECT_LT(rel_diff(to_cd(t[k]), inv[k], scale), 1e-12) << "t" << k;
                EXPECT_LT(rel_diff(to_cd(r[k]), rg[k], scale), 1e-12) << "r" << k;
            }
        }
    }
}

TEST(FourByFourRecursion, IdenticalMediaAreTransparent) {
    std::mt19937 gen(3);
    const Mat4 W = random_mat4(gen);
    const Mat4 Ws[2] = {W, W};
    const Complex q[8] = {C(1.1, 0.1), C(-1.1, -0.1), C(0.8), C(-0.8),
                          C(1.1, 0.1), C(-1.1, -0.1), C(0.8), C(-0.8)};
    const double d[2] = {0.0, 12.0};
    Complex r[4], t[4];
    int32_t ierr = 0, n = 2;
    smat_(d, &n, r, t, q, Ws, &ierr);
    ASSERT_EQ(ierr, 0);
    const double id[4] = {1, 0, 0, 1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_LT(std::abs(to_cd(r[k])), 1e-13) << k;
        EXPECT_LT(std::abs(to_cd(t[k]) - id[k]), 1e-13) << k;
    }
}

// Both 4x4 matrices are regular, so the inversion succeeds and the flag stays 0. Only the 2x2
// block is zero: its determinant is 0, and the division 0 / 0 spreads NaN into r and t.
TEST(FourByFourRecursion, SingularForwardBlockGivesNaNWithoutFlag) {
    // V1 = identity, V2 with its two halves exchanged: G11 = A = 0.
    const int v1[4] = {2, 4, 1, 3};  // columns (3, 1, 4, 2) become e1..e4
    const int v2[4] = {4, 2, 3, 1};  // columns (3, 1, 4, 2) become e3, e4, e1, e2
    const Mat4 W[2] = {mat4_from_columns(v1), mat4_from_columns(v2)};
    const Complex q[8] = {C(1), C(-1), C(2), C(-2), C(1), C(-1), C(2), C(-2)};
    // Zero thickness makes the phase factors exactly 1, which keeps the block exactly zero and not
    // merely small.
    const double d[2] = {0.0, 0.0};
    Complex r[4], t[4];
    int32_t ierr = 0, n = 2;
    smat_(d, &n, r, t, q, W, &ierr);
    EXPECT_EQ(ierr, 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(std::isnan(r[k].re) && std::isnan(r[k].im)) << k;
        EXPECT_TRUE(std::isnan(t[k].re) && std::isnan(t[k].im)) << k;
    }
}

TEST(FourByFourRecursion, FailedInversionLeavesBlocksAndReportsOnce) {
    std::mt19937 gen(8);
    struct Case {
        const char *name;
        int zero_row_medium;  // medium whose matrix gets a zero row (0 = none)
        int32_t ierr_in;
        int n;
    };
    // A matrix is inverted only as the left side of an interface. The zero row in medium 2
    // therefore fails after the first interface has been completed, and shows that r and t are
    // written at the end and not step by step.
    const Case cases[] = {
        {"zero row at the first interface", 1, 0, 3},
        {"zero row at the second interface", 2, 0, 3},
        {"flag already set on entry", 0, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Mat4> W;
        std::vector<Complex> q;
        for (int m = 0; m < c.n; ++m) {
            Mat4 w = random_mat4(gen);
            // Clears row 3. Reordering and scaling columns cannot bring a zero row back, so the
            // inversion fails whatever the modes are.
            if (m + 1 == c.zero_row_medium)
                for (int j = 0; j < 4; ++j) w.m[4 * j + 2] = C(0.0);
            W.push_back(w);
            const Complex qs[4] = {C(1.2, 0.01), C(-1.2, -0.01), C(1.0, 0.02), C(-1.0, -0.02)};
            for (const Complex &z : qs) q.push_back(z);
        }
        const std::vector<double> d(c.n, 0.3);
        Complex r[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
        Complex t[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
        int32_t ierr = c.ierr_in, n = c.n;
        StdoutCapture out;
        out.start();
        smat_(d.data(), &n, r, t, q.data(), W.data(), &ierr);
        const std::string text = out.stop();
        EXPECT_EQ(ierr, 1);
        // The line appears once for a failure found in this call, and not at all when the flag was
        // already set by the caller.
        EXPECT_EQ(text, c.ierr_in == 0 ? " Singular matrix.\n" : "");
        for (int k = 0; k < 4; ++k) {
            EXPECT_TRUE(same_bits(r[k], kSentinel));
            EXPECT_TRUE(same_bits(t[k], kSentinel));
        }
    }
}

TEST(FourByFourRecursion, ThicknessOfOuterMedia) {
    std::mt19937 gen(21);
    const int n = 3;
    std::vector<Mat4> W = {random_mat4(gen), random_mat4(gen), random_mat4(gen)};
    const std::vector<Complex> q = {C(1.3, 0.02), C(-1.3, -0.02), C(1.1, 0.01), C(-1.1, -0.01),
                                    C(1.6, 0.1),  C(-1.6, -0.1),  C(1.4, 0.2),  C(-1.4, -0.2),
                                    C(0.9),       C(-0.9),        C(1.0),       C(-1.0)};
    // The assertion inside ends only this lambda, so after a failed call the outer test goes on to
    // its comparisons.
    auto run = [&](double d1, double dn, Complex r[4], Complex t[4]) {
        const double d[3] = {d1, 0.4, dn};
        int32_t ierr = 0, nl = n;
        smat_(d, &nl, r, t, q.data(), W.data(), &ierr);
        ASSERT_EQ(ierr, 0);
    };
    Complex r0[4], t0[4], r1[4], t1[4];
    run(0.0, 0.0, r0, t0);
    // The exit medium's thickness never enters, whatever its size.
    for (double dn : {1.0, 1e6, 1e300, std::numeric_limits<double>::infinity()}) {
        run(0.0, dn, r1, t1);
        for (int k = 0; k < 4; ++k) {
            EXPECT_TRUE(same_bits(r0[k], r1[k])) << dn;
            EXPECT_TRUE(same_bits(t0[k], t1[k])) << dn;
        }
    }
    // The incidence medium's thickness moves its reference plane: r(i, j)
    // gains exp(i d (qf_j - qb_i)), t(i, j) gains exp(i d qf_j), with the
    // forward modes 3, 1 and the backward modes 4, 2 of medium 1.
    const double d1 = 0.85;
    run(d1, 0.0, r1, t1);
    // Stored in the order the recursion uses, so index j or i of a result element selects its wave
    // directly.
    const cd qf[2] = {to_cd(q[2]), to_cd(q[0])}, qb[2] = {to_cd(q[3]), to_cd(q[1])};
    const cd I(0, 1);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const int k = 2 * j + i;
            // For i = 0, j = 1 the exponent uses (1.3 + 0.02i) - (-1.1 - 0.01i) = 2.4 + 0.03i, so
            // the way in and the way back both add phase and loss.
            const cd er = to_cd(r0[k]) * std::exp(I * d1 * (qf[j] - qb[i]));
            const cd et = to_cd(t0[k]) * std::exp(I * d1 * qf[j]);
            // The added 1 gives an absolute floor, so small elements are not compared at a
            // relative precision below rounding.
            EXPECT_LT(std::abs(to_cd(r1[k]) - er), 1e-13 * (1 + std::abs(er))) << "r" << k;
            EXPECT_LT(std::abs(to_cd(t1[k]) - et), 1e-13 * (1 + std::abs(et))) << "t" << k;
        }
}

}  // namespace
