// The four plane-wave modes of a homogeneous layer of any permittivity
// tensor (biaxial, absorbing, gyrotropic) at a fixed tangential wave vector,
// from the eigen-decomposition of Berreman's 4x4 differential matrix.
//
// Frame and units as in layer_modes.h: z the stack normal, x-z the plane of
// incidence, fields exp(i k0 (xi x + q z) - i omega t), field vectors
// psi = (Ex, Hy, Ey, -Hx) with H given as Z0 H (so that H = kappa x E for
// kappa = (xi, 0, q)). Here q is the normal component in units of k0.
//
// This path works in std::complex with Eigen; the uniaxial closed forms of
// layer_modes.h are untouched by it.
#ifndef CALVERA_FOUR_BY_FOUR_GENERAL_MODES_H
#define CALVERA_FOUR_BY_FOUR_GENERAL_MODES_H

#include <complex>

#include <eigen3/Eigen/Core>

namespace calvera {
namespace four_by_four {
namespace general {

using cplx = std::complex<double>;
using Tensor3 = Eigen::Matrix<cplx, 3, 3>;
using Matrix4 = Eigen::Matrix<cplx, 4, 4>;
using Vector4 = Eigen::Matrix<cplx, 4, 1>;

// Berreman's matrix D of psi' = i k0 D psi for permittivity eps at xi:
// the modes are its eigenpairs (q, psi). eps(2, 2) must not be zero.
Matrix4 berreman_matrix(const Tensor3 &eps, double xi);

// The modes of one layer: q[0], q[1] and columns 0, 1 of `field` the
// forward pair (decaying towards +z, or, where a wave does not decay to
// rounding, carrying its Poynting flux towards +z), q[2], q[3] and columns
// 2, 3 the backward pair. Columns have unit Euclidean norm. Where the two
// waves of a pair nearly coincide (isotropic and nearly uniaxial layers),
// their columns span the pair's invariant subspace through a well-
// conditioned basis rather than the eigen-solver's vectors.
struct GeneralModes {
    cplx q[4];
    Matrix4 field;
};

// False when the modes cannot be had: eps(2, 2) zero, an eigenvalue or a
// vector not finite, or no split into two forward and two backward waves
// (a wave that neither decays nor carries flux, beside another of the same
// kind).
bool general_modes(const Tensor3 &eps, double xi, GeneralModes &modes);

// Rz(a) eps Rz(a)^T: the tensor turned about z by a (x towards y); the
// same as turned(eps, rotation_about_z(a)), whose rotation a sweep point
// computes once for all its layers.
Tensor3 turned_about_z(const Tensor3 &eps, double a);
Eigen::Matrix3d rotation_about_z(double a);
Tensor3 turned(const Tensor3 &eps, const Eigen::Matrix3d &rz);

// R diag(p) R^T with R = Rz(phi) Rx(theta) Rz(psi); exactly p[0] I when
// the three values are equal.
Tensor3 tensor_of_principal(const cplx p[3], double phi, double theta, double psi);

// Time-averaged Poynting z component of a field vector (units of 1/Z0).
inline double flux_z(const Vector4 &u) {
    return 0.5 * (std::real(u(0) * std::conj(u(1))) + std::real(u(2) * std::conj(u(3))));
}

}  // namespace general
}  // namespace four_by_four
}  // namespace calvera

#endif
