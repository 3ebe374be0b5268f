// Exported routines of the incoherent stacks and the Mueller averages:
// every argument by reference. Each one dereferences its counts, answers
// the cases with nothing to compute and forwards to mueller_average_sweep
// (a stack without averages is the one-node case of it), or, for the
// ellipsometric angles of Mueller matrices, to mueller_ellipsometry.
#include <cmath>
#include <cstdint>

#include "calvera.h"
#include "common/layer_stack.h"
#include "kernels/gauss_quadrature.h"
#include "incoherent/mueller_average.h"
#include "polarimetry/mueller_ellipsometry.h"
#include "polarimetry/status.h"
#include "physical/scattering_outputs.h"

using namespace calvera::incoherent;
namespace physical = calvera::physical;
namespace polarimetry = calvera::polarimetry;

namespace {

int32_t mark_all(int32_t *status, int32_t points, int32_t code) {
    for (int32_t i = 0; i < points; ++i) status[i] = code;
    return code;
}

int32_t run(const int32_t *n_layers, const int32_t *n_points, const Complex *eps_o,
            const Complex *eps_e, const double *phi, const double *theta, const double *thickness,
            const int32_t *coherent, const double *wavelength, const double *angles,
            const double *psi, const AverageRequest &request, double *mueller, double *normalised,
            double *power, int32_t *status, const int32_t *n_threads) {
    const int32_t points = *n_points;
    if (points <= 0) return 0;
    const int32_t n = *n_layers;
    if (n < 1) return mark_all(status, points, physical::kPointNoStack);
    const calvera::LayerStack stack{n, thickness, theta, phi, eps_o, eps_e};
    // No exception may reach the host; allocation failures are handled
    // inside, so this is the last guard only.
    try {
        return mueller_average_sweep(stack, coherent, points, *wavelength, angles, psi, request,
                                     mueller, normalised, power, status, *n_threads);
    } catch (...) {
        return mark_all(status, points, physical::kPointNoMemory);
    }
}

}  // namespace

extern "C" {

CALVERA_API int32_t calvera_incoherent_4x4(
    const int32_t *n_layers, const int32_t *n_points, const Complex *eps_o, const Complex *eps_e,
    const double *phi, const double *theta, const double *thickness, const int32_t *coherent,
    const double *wavelength, const double *angles, const double *psi, double *mueller,
    double *normalised, double *power, int32_t *status, const int32_t *n_threads) {
    const AverageRequest none;
    return run(n_layers, n_points, eps_o, eps_e, phi, theta, thickness, coherent, wavelength,
               angles, psi, none, mueller, normalised, power, status, n_threads);
}

CALVERA_API int32_t calvera_mueller_average(
    const int32_t *n_layers, const int32_t *n_points, const Complex *eps_o, const Complex *eps_e,
    const double *phi, const double *theta, const double *thickness, const int32_t *coherent,
    const double *wavelength, const double *angles, const double *psi,
    const double *numerical_aperture, const int32_t *n_radial, const int32_t *n_azimuth,
    const int32_t *line_shape, const double *bandwidth, const int32_t *n_spectral,
    const int32_t *n_eps_sets, const Complex *eps_o_nodes, const Complex *eps_e_nodes,
    const int32_t *thickness_layer, const double *thickness_sd, const int32_t *n_thickness,
    double *mueller, double *normalised, double *power, int32_t *status, const int32_t *n_threads) {
    AverageRequest request;
    request.numerical_aperture = *numerical_aperture;
    request.n_radial = *n_radial;
    request.n_azimuth = *n_azimuth;
    request.line_shape = *line_shape;
    request.bandwidth = *bandwidth;
    request.n_spectral = *n_spectral;
    request.n_eps_sets = *n_eps_sets;
    request.eps_o_nodes = eps_o_nodes;
    request.eps_e_nodes = eps_e_nodes;
    request.thickness_layer = *thickness_layer;
    request.thickness_sd = *thickness_sd;
    request.n_thickness = *n_thickness;
    return run(n_layers, n_points, eps_o, eps_e, phi, theta, thickness, coherent, wavelength,
               angles, psi, request, mueller, normalised, power, status, n_threads);
}

CALVERA_API int32_t calvera_spectral_nodes(const int32_t *line_shape, const int32_t *n_nodes,
                                           const double *wavelength, const double *bandwidth,
                                           double *nodes, double *weights) {
    return spectral_nodes(*line_shape, *n_nodes, *wavelength, *bandwidth, nodes, weights);
}

CALVERA_API int32_t calvera_mueller_ellipsometry(const int32_t *n_points, const double *mueller,
                                                 const int32_t *delta_convention, double *angles,
                                                 int32_t *status) {
    const int64_t n = *n_points;
    if (n <= 0) return polarimetry::kPolarimetryComputed;
    if (*delta_convention != 0 && *delta_convention != 1) {
        for (int64_t i = 0; i < n; ++i) {
            angles[3 * i] = angles[3 * i + 1] = angles[3 * i + 2] = NAN;
            status[i] = polarimetry::kPolarimetryBadArgument;
        }
        return polarimetry::kPolarimetryBadArgument;
    }
    const polarimetry::DeltaConvention convention =
        static_cast<polarimetry::DeltaConvention>(*delta_convention);
    int32_t worst = polarimetry::kPolarimetryComputed;
    for (int64_t i = 0; i < n; ++i) {
        status[i] = polarimetry::mueller_ellipsometry(mueller + 16 * i, convention, angles + 3 * i);
        if (status[i] > worst) worst = status[i];
    }
    return worst;
}

}  // extern "C"
