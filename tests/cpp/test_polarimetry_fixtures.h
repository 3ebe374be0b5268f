// What the polarimetry suites share: Jones matrices of ideal elements (built
// from their physical description, with std::complex), seeded random Jones
// matrices, Jones matrices of real stacks from the independent reference
// solver, the library's Mueller matrix of a Jones matrix, and Cloude's
// coherency matrix with its eigenvalues, the test of physical realisability.
#ifndef CALVERA_TEST_POLARIMETRY_FIXTURES_H
#define CALVERA_TEST_POLARIMETRY_FIXTURES_H

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <eigen3/Eigen/Dense>

#include "calvera.h"
#include "reference_optics.h"
#include "test_support.h"

namespace calvera_test {
namespace polarimetry {

using cplx = std::complex<double>;
// Jones matrix J[out][in], index 0 = p, 1 = s.
using Jones = std::array<std::array<cplx, 2>, 2>;
// Mueller matrix M[row][column], rows the outgoing Stokes components.
using Mueller = std::array<std::array<double, 4>, 4>;

using calvera_test::kPi;

inline Jones product(const Jones &a, const Jones &b) {
    Jones x{};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) x[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j];
    return x;
}

inline Mueller product(const Mueller &a, const Mueller &b) {
    Mueller x{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) x[i][j] += a[i][k] * b[k][j];
    return x;
}

// Rotation of the transverse field by theta from p towards s.
inline Jones rotator(double theta) {
    const double c = std::cos(theta), s = std::sin(theta);
    return Jones{{{c, -s}, {s, c}}};
}

// Ideal linear polariser passing the field along theta (from p towards s).
inline Jones polariser(double theta) {
    const double c = std::cos(theta), s = std::sin(theta);
    return Jones{{{c * c, c * s}, {c * s, s * s}}};
}

// Linear retarder with its fast axis at theta: the slow wave lags by delta,
// which with fields exp(-i omega t) multiplies it by exp(+i delta).
inline Jones retarder(double theta, double delta) {
    const Jones fast_p{{{1.0, 0.0}, {0.0, std::exp(cplx(0.0, delta))}}};
    return product(product(rotator(theta), fast_p), rotator(-theta));
}

inline Jones random_jones(std::mt19937_64 &rng, double scale = 1.0) {
    std::normal_distribution<double> g(0.0, scale);
    Jones j{};
    for (auto &row : j)
        for (auto &x : row) x = cplx(g(rng), g(rng));
    return j;
}

// The library's storage: jpp, jsp, jps, jss.
inline std::array<Complex, 4> library_order(const Jones &j) {
    auto c = [](cplx z) { return Complex{z.real(), z.imag()}; };
    return {c(j[0][0]), c(j[1][0]), c(j[0][1]), c(j[1][1])};
}

// Mueller matrix by calvera_mueller (column-major output), as M[row][col].
inline Mueller library_mueller(const Jones &j, int32_t normalise = 0) {
    const std::array<Complex, 4> in = library_order(j);
    double m[16];
    int32_t n = 1, status = -1;
    calvera_mueller(&n, in.data(), m, &normalise, &status);
    Mueller x{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) x[r][c] = m[4 * c + r];
    return x;
}

// Cloude's coherency matrix H = (1/4) sum_kl m_kl (sigma_k (x) conj sigma_l)
// (S. R. Cloude, Optik 75, 26 (1986)), with the Pauli-type matrices of the
// library's Stokes convention, S_k = tr(sigma_k E E^H). A Mueller matrix is
// physically realisable, a convex sum of Mueller matrices of Jones
// matrices, exactly when H is positive semidefinite; for one Jones matrix
// H has rank one and trace m11.
inline Eigen::Matrix4cd coherency(const Mueller &m) {
    using Eigen::Matrix2cd;
    std::array<Matrix2cd, 4> sigma;
    sigma[0] << 1, 0, 0, 1;
    sigma[1] << 1, 0, 0, -1;
    sigma[2] << 0, 1, 1, 0;
    sigma[3] << 0, cplx(0, 1), cplx(0, -1), 0;
    Eigen::Matrix4cd h = Eigen::Matrix4cd::Zero();
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) {
            const Matrix2cd b = sigma[l].conjugate();
            Eigen::Matrix4cd kron;
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) kron.block<2, 2>(2 * i, 2 * j) = sigma[k](i, j) * b;
            h += 0.25 * m[k][l] * kron;
        }
    return h;
}

// Eigenvalues of the coherency matrix, ascending.
inline Eigen::Vector4d coherency_eigenvalues(const Mueller &m) {
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix4cd> solver(coherency(m), Eigen::EigenvaluesOnly);
    return solver.eigenvalues();
}

// Jones matrices of reflection and transmission of real stacks (isotropic
// outer media, uniaxial films with tilted and turned axes, absorbing ones
// among them) from the reference solver, in the library's basis, at
// 632.8 nm. Gold: eps = -11.6 + 1.2i (P. B. Johnson and R. W. Christy,
// Phys. Rev. B 6, 4370 (1972)); silicon: eps = 15.1 + 0.15i (n = 3.88,
// k = 0.02; D. E. Aspnes and A. A. Studna, Phys. Rev. B 27, 985 (1983)).
struct StackJones {
    std::string name;
    Jones r, t;
};

inline Jones from_reference(const reference::Mat22 &m) {
    return Jones{{{m[0][0], m[0][1]}, {m[1][0], m[1][1]}}};
}

inline std::vector<StackJones> reference_stack_jones() {
    namespace ref = reference;
    const double k0 = 2.0 * kPi / 0.6328;
    struct Case {
        const char *name;
        ref::Stack stack;
        double alpha;
    };
    const ref::Tensor lc = ref::uniaxial(2.28, 2.89, {0.1, 0.95, -0.3});
    const ref::Tensor quartz_like = ref::uniaxial(2.39, 2.42, {0.9, -0.2, 0.3});
    const ref::Tensor absorbing = ref::uniaxial(cplx(2.3, 0.02), cplx(2.9, 0.4), {0.5, 0.5, 0.7});
    const Case cases[] = {
        {"air | glass", {ref::isotropic(1.0), {}, ref::isotropic(2.25)}, 0.6},
        {"air | tilted liquid-crystal film | glass",
         {ref::isotropic(1.0), {{lc, 0.8}}, ref::isotropic(2.25)},
         0.5},
        {"glass | two crossed plates | air",
         {ref::isotropic(2.25), {{quartz_like, 20.0}, {lc, 0.3}}, ref::isotropic(1.0)},
         0.3},
        {"air | absorbing anisotropic film | silicon",
         {ref::isotropic(1.0), {{absorbing, 0.1}}, ref::isotropic(cplx(15.1, 0.15))},
         1.2},
        {"air | film on gold",
         {ref::isotropic(1.0), {{lc, 0.2}}, ref::isotropic(cplx(-11.6, 1.2))},
         0.9},
    };
    std::vector<StackJones> out;
    for (const Case &c : cases) {
        const ref::IsotropicJones j = ref::isotropic_jones(c.stack, c.alpha, k0);
        out.push_back({c.name, from_reference(j.r), from_reference(j.t)});
    }
    return out;
}

}  // namespace polarimetry
}  // namespace calvera_test

#endif
