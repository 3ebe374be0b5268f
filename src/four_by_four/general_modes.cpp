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
    Eigen::ComplexEigenSolver<Matrix4> solver(D, true);
    if (solver.info() != Eigen::Success) return false;
    const auto &values = solver.eigenvalues();
    double scale = 1.0;
    for (int k = 0; k < 4; ++k) {
        if (!finite(values(k))) return false;
        scale = std::max(scale, std::abs(values(k)));
    }
    if (!solver.eigenvectors().allFinite()) return false;

    int forward[4], backward[4], n_forward = 0, n_backward = 0;
    for (int k = 0; k < 4; ++k) {
        const double decay = values(k).imag();
        bool is_forward;
        if (std::fabs(decay) > kDecayRounding * scale) {
            is_forward = decay > 0.0;
        } else {
            const double flux = flux_z(solver.eigenvectors().col(k).normalized());
            if (flux == 0.0 || !std::isfinite(flux)) {
                // Neither decay nor flux: the sign of Im q is all there is.
                is_forward = decay > 0.0 || (decay == 0.0 && values(k).real() > 0.0);
            } else {
                is_forward = flux > 0.0;
            }
        }
        if (is_forward)
            forward[n_forward++] = k;
        else
            backward[n_backward++] = k;
    }
    if (n_forward != 2 || n_backward != 2) return false;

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

Tensor3 turned_about_z(const Tensor3 &eps, double a) {
    const Eigen::Matrix3d r = rotation_z(a);
    return r.cast<cplx>() * eps * r.transpose().cast<cplx>();
}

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
