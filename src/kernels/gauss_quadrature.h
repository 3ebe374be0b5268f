// Gaussian quadrature rules for the incoherent averages of Mueller matrices:
// Gauss-Legendre nodes for a uniform density on [-1, 1] and Gauss-Hermite
// nodes for the standard normal density. Both are returned as a probability
// rule: weights that add up to 1, so that sum w_i f(x_i) approximates the
// mean of f. An n-node rule is exact for polynomials of degree 2n - 1.
//
// The nodes are the zeros of the n-th orthonormal polynomial p_n of the
// density, the weights its Christoffel numbers w_i = 1 / sum_{k<n} p_k(x_i)^2,
// a sum of positive terms that loses nothing to cancellation.
#ifndef CALVERA_KERNELS_GAUSS_QUADRATURE_H
#define CALVERA_KERNELS_GAUSS_QUADRATURE_H

namespace calvera {
namespace kernels {

// The largest number of nodes either rule gives.
constexpr int kMaxQuadratureNodes = 256;

// Nodes x[0..n-1] (increasing) and weights w[0..n-1] of the n-node rule for
// the uniform density 1/2 on [-1, 1]. Needs 1 <= n <= kMaxQuadratureNodes.
void gauss_legendre(int n, double *x, double *w);

// Nodes and weights of the n-node rule for the standard normal density
// exp(-x^2 / 2) / sqrt(2 pi) (the probabilists' Hermite polynomials). Needs
// 1 <= n <= kMaxQuadratureNodes.
void gauss_hermite(int n, double *x, double *w);

}  // namespace kernels
}  // namespace calvera

#endif
