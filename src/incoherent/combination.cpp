// The intensity-level arithmetic of incoherent stacks (combination.h).
#include "incoherent/combination.h"

#include <cmath>

#include "common/complex_functions.h"
#include "common/complex_plain.h"
#include "polarimetry/mueller.h"

namespace calvera {
namespace incoherent {

namespace {

// Two waves of an incoherent layer travel together (keep their coherence)
// when their normal wave numbers agree to this relative tolerance.
constexpr double kDegenerateWaves = 1e-9;

// Solves (I - x) y = b for the 4x4 y by Gaussian elimination with partial
// pivoting. False when a pivot is zero or not finite.
bool solve_loop(const double *x, const double *b, double *y) {
    double a[4][4], rhs[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = (i == j ? 1.0 : 0.0) - x[4 * j + i];
            rhs[i][j] = b[4 * j + i];
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int i = col + 1; i < 4; ++i)
            if (std::fabs(a[i][col]) > std::fabs(a[pivot][col])) pivot = i;
        if (!(std::fabs(a[pivot][col]) > 0.0) || !std::isfinite(a[pivot][col])) return false;
        if (pivot != col)
            for (int j = 0; j < 4; ++j) {
                const double t = a[col][j];
                a[col][j] = a[pivot][j];
                a[pivot][j] = t;
                const double u = rhs[col][j];
                rhs[col][j] = rhs[pivot][j];
                rhs[pivot][j] = u;
            }
        for (int i = col + 1; i < 4; ++i) {
            const double f = a[i][col] / a[col][col];
            for (int j = col; j < 4; ++j) a[i][j] -= f * a[col][j];
            for (int j = 0; j < 4; ++j) rhs[i][j] -= f * rhs[col][j];
        }
    }
    for (int j = 0; j < 4; ++j)
        for (int i = 3; i >= 0; --i) {
            double s = rhs[i][j];
            for (int k = i + 1; k < 4; ++k) s -= a[i][k] * y[4 * j + k];
            y[4 * j + i] = s / a[i][i];
        }
    return true;
}

}  // namespace

// 4x4 real matrices, column by column: entry (i, j) at [4 j + i].
void product(const double *a, const double *b, double *c) {
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += a[4 * k + i] * b[4 * j + k];
            c[4 * j + i] = s;
        }
}

// d = a b c.
void product3(const double *a, const double *b, const double *c, double *d) {
    double ab[16];
    product(a, b, ab);
    product(ab, c, d);
}

// The Mueller matrix of the diagonal Jones matrix diag(u0, u1).
void diagonal_mueller(Complex u0, Complex u1, double *m) {
    const Complex zero{0.0, 0.0};
    const Complex jones[4] = {u0, zero, zero, u1};
    polarimetry::mueller_from_jones(jones, m);
}

// The Mueller matrix of crossing an incoherent layer of thickness d by the
// waves of normal wave numbers q0, q1 (slots 0 and 1): forward waves gain
// exp(i q d), backward ones exp(-i q d).
void crossing(Complex q0, Complex q1, double d, bool backward, double *m) {
    const double sign = backward ? -1.0 : 1.0;
    // i q d, or -i q d.
    const Complex u0 = cexp(Complex{-sign * q0.im * d, sign * q0.re * d});
    const Complex u1 = cexp(Complex{-sign * q1.im * d, sign * q1.re * d});
    const double size = std::fmax(plain::modulus(q0), plain::modulus(q1));
    if (plain::modulus(plain::sub(q0, q1)) <= kDegenerateWaves * size) {
        diagonal_mueller(u0, u1, m);
        return;
    }
    const Complex zero{0.0, 0.0};
    double m1[16];
    diagonal_mueller(u0, zero, m);
    diagonal_mueller(zero, u1, m1);
    for (int k = 0; k < 16; ++k) m[k] += m1[k];
}

// front := front + layer + back, by the closed-form sums of the passes.
bool combine(Part &front, const Crossing &layer, const Part &back, bool need_back_side) {
    const double *Pf = layer.forward, *Pb = layer.backward;
    double returned[16], loop[16], inner[16];
    // What comes back to the front part per wave entering the layer: B.Rf
    // between the two crossings; the loop adds F.Rb.
    product3(Pb, back.Rf, Pf, returned);
    product(front.Rb, returned, loop);
    if (!solve_loop(loop, front.Tf, inner)) return false;  // forward waves at the layer's entry
    double R[16], T[16], tmp[16];
    product3(front.Tb, returned, inner, tmp);
    for (int k = 0; k < 16; ++k) R[k] = front.Rf[k] + tmp[k];
    product3(back.Tf, Pf, inner, T);

    if (need_back_side) {
        double returned_b[16], loop_b[16], inner_b[16];
        product3(Pf, front.Rb, Pb, returned_b);
        product(back.Rf, returned_b, loop_b);
        if (!solve_loop(loop_b, back.Tb, inner_b)) return false;
        product3(back.Tf, returned_b, inner_b, tmp);
        for (int k = 0; k < 16; ++k) front.Rb[k] = back.Rb[k] + tmp[k];
        product3(front.Tb, Pb, inner_b, front.Tb);
    }
    for (int k = 0; k < 16; ++k) {
        front.Rf[k] = R[k];
        front.Tf[k] = T[k];
    }
    return true;
}

// The Mueller matrix of diag(sqrt(w0), sqrt(w1)) (or of its inverse).
void flux_scaling(double w0, double w1, bool inverse, double *m) {
    const double s0 = std::sqrt(w0 > 0.0 ? w0 : 0.0), s1 = std::sqrt(w1 > 0.0 ? w1 : 0.0);
    if (inverse)
        diagonal_mueller(Complex{1.0 / s0, 0.0}, Complex{1.0 / s1, 0.0}, m);
    else
        diagonal_mueller(Complex{s0, 0.0}, Complex{s1, 0.0}, m);
}

}  // namespace incoherent
}  // namespace calvera
