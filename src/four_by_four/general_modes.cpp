// The modes of a general layer (see general_modes.h).
//
// Maxwell's curl equations for a plane wave exp(i k0 (xi x + q z)) with
// H as Z0 H read kappa x E = H and kappa x H = -eps E, kappa = (xi, 0, q).
// Their z rows give the normal components, Hz = xi Ey and
//   Ez = -(xi Hy + eps_zx Ex + eps_zy Ey) / eps_zz,
// and the four tangential rows, with Ez eliminated, q psi = D psi for
// psi = (Ex, Hy, Ey, -Hx):
//   q Ex   = Hy + xi Ez
//   q Hy   = eps_xx Ex + eps_xy Ey + eps_xz Ez
//   q Ey   = -Hx
//   q (-Hx) = eps_yx Ex + eps_yy Ey + eps_yz Ez - xi^2 Ey.
//
// Forward and backward waves. A wave that decays (|Im q| above rounding of
// the eigenvalues' scale) belongs to the side it decays towards; a wave that
// does not decay belongs to the side its Poynting flux points to. In a
// passive medium the two criteria agree wherever both are defined, so the
// flux decides only where the decay is rounding: lossless and weakly
// absorbing propagating waves, whose Im q alone can carry either sign.
//
// Nearly coincident pairs. Where the two eigenvalues of one side lie within
// a relative 1e-6 of each other, the eigen-solver's two vectors can be
// nearly parallel (for an isotropic layer they are the eigenvectors of a
// rounding residue), and amplitudes on them would cancel. The pair's
// invariant subspace, the null space of (D - q1)(D - q2), is well defined
// all the same, as long as the pair stays apart from the other side's
// waves: its orthonormal basis Y comes from a singular-value decomposition,
// the 2x2 restriction B = Y^H D Y gives the pair's eigenvalues and, where
// its eigenvectors are clearly distinct, the pair's own vectors Y u; where
// they are not (a pair degenerate to rounding, or a defective one), the
// columns of Y themselves with the diagonal of B, which leaves out only
// the rounding-sized (or, at a defect, the unrepresentable) coupling.
//
// Two routes to the eigenpairs. The eigenvalues are the roots of the
// characteristic quartic det(q I - D) (its coefficients from the zeros of
// D's third row and fourth column), had in closed form by Ferrari's
// resolvent cubic, polished by Newton's method on the quartic and then by
// two Newton steps on det(D - q I) evaluated from D's own entries (which
// carries only D's rounding, not that of the coefficients); each vector is
// a null vector of D - q I, which for a simple root q is a line: with the
// structure of D (psi3 = q psi2 from its third row), a cross product of two
// rows of a 3x3 matrix. That is a few hundred floating-point operations
// against the Hessenberg-Schur iteration of a general eigen-solver. The
// roots are trusted only where they are clearly simple: Newton converged
// on the quartic, no two roots within a relative 1e-3 of each other, and
// the quartic's rounding at each root over its derivative there (the
// root's error bound before the last polish) below 1e-10 of the
// eigenvalues' scale. Anywhere else (isotropic and nearly uniaxial layers,
// nearly degenerate pairs, the directions where two waves of one side
// cross) the general eigen-solver (Eigen's ComplexEigenSolver on the
// fixed-size matrix) gives the eigenpairs, and the pairs are settled as
// described above.
#include "four_by_four/general_modes.h"

#include <algorithm>
#include <cmath>

#include <eigen3/Eigen/Eigenvalues>
#include <eigen3/Eigen/SVD>

namespace calvera {
namespace four_by_four {
namespace general {

namespace {

constexpr double kDecayRounding = 1e-10;   // |Im q| below this times the scale: no decay
constexpr double kPairGap = 1e-6;          // relative gap of a nearly coincident pair
constexpr double kDistinctVectors = 0.99;  // |u1^H u2| of clearly distinct unit vectors

bool finite(cplx z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

Eigen::Matrix3d rotation_z(double a) {
    const double c = std::cos(a), s = std::sin(a);
    Eigen::Matrix3d r;
    r << c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0;
    return r;
}

Eigen::Matrix3d rotation_x(double a) {
    const double c = std::cos(a), s = std::sin(a);
    Eigen::Matrix3d r;
    r << 1.0, 0.0, 0.0, 0.0, c, -s, 0.0, s, c;
    return r;
}

constexpr double kRootGap = 1e-3;     // relative gap below which the roots are not trusted
constexpr double kRootError = 1e-10;  // largest error bound of a trusted root (of the scale)
constexpr int kNewtonSteps = 8;       // Newton steps at most per root
constexpr double kRounding = 2.220446049250313e-16;

// a / b by one real division (no library call), for the moderate
// magnitudes of this file's quantities; the library's division otherwise.
inline cplx divide(cplx a, cplx b) {
    const double n = b.real() * b.real() + b.imag() * b.imag();
    if (!(n > 1e-280 && n < 1e280)) return a / b;
    return cplx((a.real() * b.real() + a.imag() * b.imag()) / n,
                (a.imag() * b.real() - a.real() * b.imag()) / n);
}

// The principal square root from real square roots (|z| without hypot's
// scaling, for the moderate magnitudes of this file's quantities); the
// library's otherwise.
inline cplx square_root(cplx z) {
    const double x = z.real(), y = z.imag(), n = x * x + y * y;
    if (!(n > 1e-280 && n < 1e280)) return std::sqrt(z);
    const double r = std::sqrt(n);
    if (x >= 0.0) {
        const double t = std::sqrt(0.5 * (r + x));
        return cplx(t, y / (2.0 * t));
    }
    const double t = std::sqrt(0.5 * (r - x));
    return cplx(std::fabs(y) / (2.0 * t), std::copysign(t, y));
}

// |Re z| + |Im z|: between |z| and sqrt(2) |z|, for bounds and scales
// (without the hypot of a modulus).
inline double magnitude(cplx z) { return std::fabs(z.real()) + std::fabs(z.imag()); }

// The coefficients c of det(q I - D) = q^4 + c[3] q^3 + c[2] q^2 + c[1] q
// + c[0]. With the zeros of Berreman's matrix (row 2 is (0, 0, 0, 1),
// column 3 is (0, 0, 1, 0)), det(q I - D) = -det B(q) for the 3x3 matrix
// B(q) of reduced() below, [[a - q, b, c], [d, e - q, f], [g, h, k - q^2]]
// with a = D00, b = D01, c = D02, d = D10, e = D11, f = D12, g = D30,
// h = D31, k = D32, whose expansion in q gives the coefficients.
void characteristic(const Matrix4 &D, cplx c[4]) {
    const cplx a = D(0, 0), b = D(0, 1), cc = D(0, 2), d = D(1, 0), e = D(1, 1), f = D(1, 2),
               g = D(3, 0), h = D(3, 1), k = D(3, 2);
    const cplx ae = a + e;
    c[3] = -ae;
    c[2] = a * e - k - b * d;
    c[1] = ae * k - f * h - cc * g;
    c[0] = -(a * (e * k - f * h) - b * (d * k - f * g) + cc * (d * h - e * g));
}

// The quartic and its derivative at q, and a bound of the rounding of the
// quartic's value (a few roundings of the sum of its terms' magnitudes;
// size[k] the magnitudes of the coefficients).
void quartic_at(const cplx c[4], const double size[4], cplx q, cplx &p, cplx &dp,
                double &rounding) {
    const double a = magnitude(q);
    p = q + c[3];
    dp = 1.0;
    double terms = a + size[3];
    for (int k = 2; k >= 0; --k) {
        dp = dp * q + p;
        p = p * q + c[k];
        terms = terms * a + size[k];
    }
    rounding = 2.0 * kRounding * terms;
}

// The roots of the monic quadratic x^2 + b x + c, without cancellation.
void quadratic_roots(cplx b, cplx c, cplx &x1, cplx &x2) {
    const cplx root = square_root(b * b - 4.0 * c);
    // The sign that adds the moduli of b and the root.
    const cplx big = std::real(std::conj(b) * root) >= 0.0 ? -0.5 * (b + root) : -0.5 * (b - root);
    x1 = big;
    x2 = big == cplx(0.0, 0.0) ? cplx(0.0, 0.0) : divide(c, big);
}

// The root of largest modulus of the monic cubic m^3 + a m^2 + b m + c
// (Cardano), polished by two Newton steps.
cplx largest_cubic_root(cplx a, cplx b, cplx c) {
    const cplx P = b - a * a / 3.0;
    const cplx Q = 2.0 * a * a * a / 27.0 - a * b / 3.0 + c;
    const cplx disc = square_root(0.25 * Q * Q + P * P * P / 27.0);
    cplx u3 = -0.5 * Q + disc;
    const cplx other = -0.5 * Q - disc;
    if (std::norm(other) > std::norm(u3)) u3 = other;
    const cplx omega(-0.5, 0.8660254037844386);
    cplx best = -a / 3.0;
    if (u3 != cplx(0.0, 0.0)) {
        cplx u = std::polar(std::cbrt(std::abs(u3)), std::arg(u3) / 3.0);
        double size = -1.0;
        for (int k = 0; k < 3; ++k, u *= omega) {
            const cplx m = u - divide(P, 3.0 * u) - a / 3.0;
            if (std::norm(m) > size) {
                size = std::norm(m);
                best = m;
            }
        }
    }
    for (int step = 0; step < 2; ++step) {
        const cplx f = ((best + a) * best + b) * best + c;
        const cplx df = (3.0 * best + 2.0 * a) * best + b;
        if (df == cplx(0.0, 0.0)) break;
        best -= divide(f, df);
    }
    return best;
}

// The four roots of the quartic, trusted (true) or not (see above).
bool quartic_roots(const cplx c[4], cplx q[4]) {
    // Depressed: q = y - c3 / 4, y^4 + p y^2 + r y + s.
    const cplx shift = -0.25 * c[3];
    const cplx a2 = c[3] * c[3];
    const cplx p = c[2] - 0.375 * a2;
    const cplx r = c[1] - 0.5 * c[3] * c[2] + 0.125 * a2 * c[3];
    const cplx s = c[0] - 0.25 * c[3] * c[1] + 0.0625 * a2 * c[2] - 3.0 / 256.0 * a2 * a2;
    // Ferrari: y^4 + p y^2 + r y + s = (y^2 + p/2 + m)^2 - 2m (y - r/(4m))^2
    // for a root m of m^3 + p m^2 + (p^2/4 - s) m - r^2/8.
    const cplx m = largest_cubic_root(p, 0.25 * p * p - s, -0.125 * r * r);
    if (!finite(m) || m == cplx(0.0, 0.0)) return false;
    const cplx w = square_root(2.0 * m);
    const cplx t = divide(r, 2.0 * w);  // sqrt(2m) r / (4m)
    quadratic_roots(-w, 0.5 * p + m + t, q[0], q[1]);
    quadratic_roots(w, 0.5 * p + m - t, q[2], q[3]);
    double size[4];
    for (int k = 0; k < 4; ++k) size[k] = magnitude(c[k]);
    double scale = 1.0;
    for (int k = 0; k < 4; ++k) {
        q[k] += shift;
        if (!finite(q[k])) return false;
        scale = std::max(scale, magnitude(q[k]));
    }
    for (int k = 0; k < 4; ++k) {
        bool converged = false;
        for (int step = 0; step < kNewtonSteps; ++step) {
            cplx f, df;
            double rounding;
            quartic_at(c, size, q[k], f, df, rounding);
            // A value within its rounding is a root as good as it gets (a
            // step from there would follow the rounding, not the root).
            if (magnitude(f) <= rounding) {
                converged = true;
                break;
            }
            if (df == cplx(0.0, 0.0)) return false;
            const cplx dq = divide(f, df);
            q[k] -= dq;
            if (magnitude(dq) <= 4.0 * kRounding * magnitude(q[k])) {
                converged = true;
                break;
            }
        }
        if (!converged || !finite(q[k])) return false;
    }
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (!(magnitude(q[i] - q[j]) > kRootGap * scale)) return false;
    for (int k = 0; k < 4; ++k) {
        cplx f, df;
        double rounding;
        quartic_at(c, size, q[k], f, df, rounding);
        // A root to rounding, and one whose rounding moves it little: the
        // four are then the quartic's four simple roots, apart as above.
        if (!(magnitude(f) <= 4.0 * rounding) || !(rounding <= kRootError * scale * magnitude(df)))
            return false;
    }
    return true;
}

// The 3x3 matrix B(q) of rows 0, 1, 3 of D - q I with psi3 = q psi2 put in
// (see null_vector()); det(D - q I) = -det B(q).
inline void reduced(const Matrix4 &D, cplx q, cplx B[3][3]) {
    B[0][0] = D(0, 0) - q;
    B[0][1] = D(0, 1);
    B[0][2] = D(0, 2);
    B[1][0] = D(1, 0);
    B[1][1] = D(1, 1) - q;
    B[1][2] = D(1, 2);
    B[2][0] = D(3, 0);
    B[2][1] = D(3, 1);
    B[2][2] = D(3, 2) - q * q;
}

// One Newton step on det B(q), from D's own entries: the polynomial's
// coefficients carry the rounding of their expansion, the determinant only
// that of D, so the root gets the accuracy of a backward-stable solver.
// d det B / dq = -(C00 + C11 + 2 q C22), C the cofactors of B.
cplx polished(const Matrix4 &D, cplx q) {
    for (int step = 0; step < 1; ++step) {
        cplx B[3][3];
        reduced(D, q, B);
        const cplx c00 = B[1][1] * B[2][2] - B[1][2] * B[2][1];
        const cplx c01 = B[1][2] * B[2][0] - B[1][0] * B[2][2];
        const cplx c02 = B[1][0] * B[2][1] - B[1][1] * B[2][0];
        const cplx c11 = B[0][0] * B[2][2] - B[0][2] * B[2][0];
        const cplx c22 = B[0][0] * B[1][1] - B[0][1] * B[1][0];
        const cplx det = B[0][0] * c00 + B[0][1] * c01 + B[0][2] * c02;
        const cplx slope = -(c00 + c11 + 2.0 * q * c22);
        if (slope == cplx(0.0, 0.0)) break;
        q -= divide(det, slope);
    }
    return q;
}

// A unit null vector of D - q I for a simple eigenvalue q. Row 2 of D is
// (0, 0, 0, 1) and column 3 is (0, 0, 1, 0): row 2 of (D - q I) psi = 0
// gives psi3 = q psi2, and rows 0, 1, 3 with it the 3x3 system B (psi0,
// psi1, psi2) = 0, whose null vector is the cross product of two of its
// rows (the largest of the three products: of the two rows furthest from
// parallel). False when every product vanishes.
bool null_vector(const Matrix4 &D, cplx q, Vector4 &v) {
    cplx B[3][3];
    reduced(D, q, B);
    static const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    double best = 0.0;
    cplx u[3] = {0.0, 0.0, 0.0};
    for (const auto &pair : pairs) {
        const cplx *a = B[pair[0]], *b = B[pair[1]];
        const cplx x[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                           a[0] * b[1] - a[1] * b[0]};
        const double size = std::norm(x[0]) + std::norm(x[1]) + std::norm(x[2]);
        if (size > best) {
            best = size;
            u[0] = x[0];
            u[1] = x[1];
            u[2] = x[2];
        }
    }
    v << u[0], u[1], u[2], q * u[2];
    const double size = v.squaredNorm();
    if (!(size > 0.0) || !std::isfinite(size)) return false;
    v /= std::sqrt(size);
    return true;
}

// Whether eigenpairs (q, unit columns of V) split into two forward and two
// backward waves; their indices in forward and backward.
bool classify(const cplx q[4], const Matrix4 &V, int forward[2], int backward[2]) {
    double scale = 1.0;
    for (int k = 0; k < 4; ++k) scale = std::max(scale, std::abs(q[k]));
    int n_forward = 0, n_backward = 0;
    for (int k = 0; k < 4; ++k) {
        const double decay = q[k].imag();
        bool is_forward;
        if (std::fabs(decay) > kDecayRounding * scale) {
            is_forward = decay > 0.0;
        } else {
            const double flux = flux_z(V.col(k));
            if (flux == 0.0 || !std::isfinite(flux)) {
                // Neither decay nor flux: the sign of Im q is all there is.
                is_forward = decay > 0.0 || (decay == 0.0 && q[k].real() > 0.0);
            } else {
                is_forward = flux > 0.0;
            }
        }
        if (is_forward) {
            if (n_forward == 2) return false;
            forward[n_forward++] = k;
        } else {
            if (n_backward == 2) return false;
            backward[n_backward++] = k;
        }
    }
    return true;
}

// The modes from the quartic's roots and the adjugate's vectors; false
// where that route is not trusted (the eigen-solver's is taken then).
bool modes_of_quartic(const Matrix4 &D, GeneralModes &modes) {
    cplx c[4];
    characteristic(D, c);
    for (int k = 0; k < 4; ++k)
        if (!finite(c[k])) return false;
    cplx q[4];
    if (!quartic_roots(c, q)) return false;
    Matrix4 V;
    for (int k = 0; k < 4; ++k) {
        q[k] = polished(D, q[k]);
        if (!finite(q[k])) return false;
        Vector4 v;
        if (!null_vector(D, q[k], v)) return false;
        V.col(k) = v;
    }
    int forward[2], backward[2];
    if (!classify(q, V, forward, backward)) return false;
    const int order[4] = {forward[0], forward[1], backward[0], backward[1]};
    for (int k = 0; k < 4; ++k) {
        modes.q[k] = q[order[k]];
        modes.field.col(k) = V.col(order[k]);
    }
    return true;
}

// One side's pair of eigenpairs (indices i, j into the solver's) made into
// two columns of well-conditioned field vectors.
void settle_pair(const Matrix4 &D, const Eigen::ComplexEigenSolver<Matrix4> &solver, int i, int j,
                 cplx q[2], Vector4 v[2]) {
    const cplx qi = solver.eigenvalues()(i), qj = solver.eigenvalues()(j);
    q[0] = qi;
    q[1] = qj;
    v[0] = solver.eigenvectors().col(i).normalized();
    v[1] = solver.eigenvectors().col(j).normalized();
    const double size = std::abs(qi) + std::abs(qj);
    if (!(std::abs(qi - qj) <= kPairGap * size)) return;

    const Matrix4 I = Matrix4::Identity();
    const Matrix4 M = (D - qi * I) * (D - qj * I);
    Eigen::JacobiSVD<Matrix4> svd(M, Eigen::ComputeFullV);
    Eigen::Matrix<cplx, 4, 2> Y;
    Y.col(0) = svd.matrixV().col(2);
    Y.col(1) = svd.matrixV().col(3);
    const Eigen::Matrix<cplx, 2, 2> B = Y.adjoint() * D * Y;
    const cplx a = B(0, 0), b = B(0, 1), c = B(1, 0), d = B(1, 1);
    const cplx mean = 0.5 * (a + d);
    const cplx half = 0.5 * (a - d);
    const cplx root = std::sqrt(half * half + b * c);
    const cplx lambda[2] = {mean + root, mean - root};
    Eigen::Matrix<cplx, 2, 1> u[2];
    for (int k = 0; k < 2; ++k) {
        Eigen::Matrix<cplx, 2, 1> first, second;
        first << b, lambda[k] - a;
        second << lambda[k] - d, c;
        u[k] = first.squaredNorm() >= second.squaredNorm() ? first : second;
    }
    const double n0 = u[0].norm(), n1 = u[1].norm();
    const bool distinct = n0 > 0.0 && n1 > 0.0 &&
                          std::abs(u[0].dot(u[1])) < kDistinctVectors * n0 * n1 &&
                          std::abs(root) > 1e-14 * std::abs(mean);
    if (distinct) {
        for (int k = 0; k < 2; ++k) {
            q[k] = lambda[k];
            v[k] = Y * (u[k] / (k == 0 ? n0 : n1));
        }
    } else {
        q[0] = a;
        q[1] = d;
        v[0] = Y.col(0);
        v[1] = Y.col(1);
    }
}

}  // namespace

Matrix4 berreman_matrix(const Tensor3 &e, double xi) {
    const cplx a = 1.0 / e(2, 2);
    const cplx ex = e(2, 0) * a, ey = e(2, 1) * a;  // eps_zx / eps_zz, eps_zy / eps_zz
    Matrix4 D;
    D(0, 0) = -xi * ex;
    D(0, 1) = 1.0 - xi * xi * a;
    D(0, 2) = -xi * ey;
    D(0, 3) = 0.0;
    D(1, 0) = e(0, 0) - e(0, 2) * ex;
    D(1, 1) = -xi * e(0, 2) * a;
    D(1, 2) = e(0, 1) - e(0, 2) * ey;
    D(1, 3) = 0.0;
    D(2, 0) = 0.0;
    D(2, 1) = 0.0;
    D(2, 2) = 0.0;
    D(2, 3) = 1.0;
    D(3, 0) = e(1, 0) - e(1, 2) * ex;
    D(3, 1) = -xi * e(1, 2) * a;
    D(3, 2) = e(1, 1) - e(1, 2) * ey - xi * xi;
    D(3, 3) = 0.0;
    return D;
}

bool general_modes(const Tensor3 &eps, double xi, GeneralModes &modes) {
    if (eps(2, 2) == cplx(0.0, 0.0)) return false;
    const Matrix4 D = berreman_matrix(eps, xi);
    if (!D.allFinite()) return false;
    if (modes_of_quartic(D, modes)) return true;
    Eigen::ComplexEigenSolver<Matrix4> solver(D, true);
    if (solver.info() != Eigen::Success) return false;
    const auto &values = solver.eigenvalues();
    for (int k = 0; k < 4; ++k)
        if (!finite(values(k))) return false;
    if (!solver.eigenvectors().allFinite()) return false;

    cplx all[4];
    Matrix4 unit;
    for (int k = 0; k < 4; ++k) {
        all[k] = values(k);
        unit.col(k) = solver.eigenvectors().col(k).normalized();
    }
    int forward[2], backward[2];
    if (!classify(all, unit, forward, backward)) return false;

    cplx q[2];
    Vector4 v[2];
    settle_pair(D, solver, forward[0], forward[1], q, v);
    for (int k = 0; k < 2; ++k) {
        modes.q[k] = q[k];
        modes.field.col(k) = v[k];
    }
    settle_pair(D, solver, backward[0], backward[1], q, v);
    for (int k = 0; k < 2; ++k) {
        modes.q[2 + k] = q[k];
        modes.field.col(2 + k) = v[k];
    }
    for (int k = 0; k < 4; ++k)
        if (!finite(modes.q[k])) return false;
    return modes.field.allFinite();
}

Eigen::Matrix3d rotation_about_z(double a) { return rotation_z(a); }

Tensor3 turned(const Tensor3 &eps, const Eigen::Matrix3d &r) {
    // r eps r^T with real times complex products (what the complex products
    // of r's entries as complex numbers give, for finite values).
    Tensor3 left, out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            cplx sum = r(i, 0) * eps(0, j);
            sum += r(i, 1) * eps(1, j);
            sum += r(i, 2) * eps(2, j);
            left(i, j) = sum;
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            cplx sum = left(i, 0) * r(j, 0);
            sum += left(i, 1) * r(j, 1);
            sum += left(i, 2) * r(j, 2);
            out(i, j) = sum;
        }
    return out;
}

Tensor3 turned_about_z(const Tensor3 &eps, double a) { return turned(eps, rotation_z(a)); }

Tensor3 tensor_of_principal(const cplx p[3], double phi, double theta, double psi) {
    // Three equal values are isotropic whatever the angles: exactly p I,
    // without the rounding of the turns.
    if (p[0] == p[1] && p[1] == p[2]) return Tensor3::Identity() * p[0];
    const Eigen::Matrix3d r = rotation_z(phi) * rotation_x(theta) * rotation_z(psi);
    Tensor3 d = Tensor3::Zero();
    for (int k = 0; k < 3; ++k) d(k, k) = p[k];
    return r.cast<cplx>() * d * r.transpose().cast<cplx>();
}

}  // namespace general
}  // namespace four_by_four
}  // namespace calvera
