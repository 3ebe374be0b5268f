// Incoherent averages of Mueller matrices: the depolarisation that an
// instrument sees when the light is not one plane wave of one wavelength on
// one thickness, but a cone of directions (the numerical aperture of the
// focusing optics), a spectral band, or a spot over which a layer's
// thickness varies. Each is a weighted sum over quadrature nodes of the
// power Mueller matrices of the stack (stack.h, so incoherent
// layers may take part), in these rules:
//
// Aperture. A uniformly filled pupil of numerical aperture NA = n0 sin
// rho_max around the nominal direction of incidence (n0 = sqrt(Re eps_o) of
// the medium of incidence): the rays' directions are uniform in the pupil's
// direction sines (r cos b, r sin b), r = sin rho <= NA / n0, rho the angle
// from the cone's axis and b the azimuth around it. Nodes: Gauss-Legendre in
// r on [0, NA / n0] with the pupil's density 2 r / r_max^2, and n_azimuth
// equally spaced azimuths b_j = 2 pi j / n_azimuth (exact for Fourier
// terms below n_azimuth). Each ray has its own angle of incidence and plane
// of incidence (so its own azimuth offset); its Mueller matrices are turned
// from the ray's own p-s basis to the instrument's, whose s vector for
// every ray, incident or outgoing, is the nominal s vector with its
// component along the ray removed. That rotation about the ray is exact for
// isotropic outer media; in a uniaxial outer medium the slots are the
// medium's eigenwaves and the rotation is applied to them all the same. For
// transmission the outgoing rays' direction takes the exit medium's
// ordinary index.
//
// Bandwidth. A Gaussian line of full width at half maximum w in wavelength
// (Gauss-Hermite nodes, lambda = lambda0 + sigma x, sigma = w / (2
// sqrt(2 ln 2))), or a top-hat of full width w (Gauss-Legendre nodes on
// [lambda0 - w/2, lambda0 + w/2]). The permittivities are those given for
// the centre wavelength at every node, or the caller supplies one stack of
// permittivities per node (evaluated at the node wavelengths that
// spectral_nodes gives).
//
// Thickness. A Gaussian distribution (standard deviation sd) of one
// layer's thickness over the spot: Gauss-Hermite nodes d0 + sd x, all of
// which must stay >= 0.
//
// The rules combine as a tensor product (every aperture node at every
// wavelength node at every thickness node). An n-node Gauss rule is exact
// for polynomials of degree 2n - 1 in its variable; for the fast phase
// oscillations of a thick layer across a band the node count must resolve
// them, which the caller checks by doubling it.
#ifndef CALVERA_INCOHERENT_MUELLER_AVERAGE_H
#define CALVERA_INCOHERENT_MUELLER_AVERAGE_H

#include <cstdint>

#include "calvera.h"
#include "common/layer_stack.h"
#include "common/status.h"

namespace calvera {
namespace incoherent {

// Line shapes of the spectral average.
constexpr int32_t kLineNone = 0;
constexpr int32_t kLineGaussian = 1;
constexpr int32_t kLineTopHat = 2;

// The most azimuths of the aperture rule, and the most nodes of one point
// (the product of the three rules' counts).
constexpr int32_t kMaxAzimuthNodes = 1024;
constexpr int64_t kMaxAverageNodes = int64_t{1} << 22;

struct AverageRequest {
    double numerical_aperture = 0.0;  // 0: the nominal direction alone
    int32_t n_radial = 1;
    int32_t n_azimuth = 1;
    int32_t line_shape = kLineNone;
    double bandwidth = 0.0;
    int32_t n_spectral = 1;
    // 0: the stack's permittivities at every wavelength node; n_spectral:
    // one stack of n_layers permittivities per node, node k at
    // eps_o_nodes[n_layers k ..].
    int32_t n_eps_sets = 0;
    const Complex *eps_o_nodes = nullptr;
    const Complex *eps_e_nodes = nullptr;
    int32_t thickness_layer = -1;  // the layer whose thickness varies (from 0)
    double thickness_sd = 0.0;
    int32_t n_thickness = 1;  // 1: no thickness average
};

// Wavelength nodes and weights (summing to 1) of a line shape: one node at
// lambda0 for kLineNone, n otherwise. Returns kOk, or
// kBadArgument (unknown shape, n outside 1 .. kMaxQuadratureNodes, a
// width negative or not finite, a node wavelength not positive) with
// nothing written.
int32_t spectral_nodes(int32_t line_shape, int32_t n, double wavelength, double width,
                       double *nodes, double *weights);

// The averaged Mueller matrices of a sweep of (angle, azimuth offset)
// points: per point mueller[32 i ..] (reflection, then transmission, 16
// each, column by column, power units), normalised[32 i ..] the same
// divided by their m11 (NaN where m11 is 0), power[4 i ..] the power
// fractions R_p, R_s, T_p, T_s of p and s incident light, status[i].
// coherent[j] is 1 for a coherent layer, 0 for an incoherent one (read for
// the inner layers only). A point whose status is not 0 has NaN outputs.
// All inputs are read before any output is written. Needs n_points >= 1
// and stack.n_layers >= 1. Returns the largest status.
int32_t mueller_average_sweep(const LayerStack &stack, const int32_t *coherent, int32_t n_points,
                              double wavelength, const double *angles, const double *psi,
                              const AverageRequest &request, double *mueller, double *normalised,
                              double *power, int32_t *status, int32_t requested_threads,
                              StatusCodes codes = public_codes);

}  // namespace incoherent
}  // namespace calvera

#endif
