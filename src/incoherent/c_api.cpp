// Exported routines of the incoherent stacks and the Mueller averages:
// every argument by reference. Each one dereferences its counts, answers
// the cases with nothing to compute and forwards to mueller_average_sweep
// (a stack without averages is the one-node case of it). The sweep writes
// its statuses in the codes of the sweep family (common/status.h).
#include <cstdint>

#include "calvera.h"
#include "common/layer_stack.h"
#include "common/status.h"
#include "incoherent/mueller_average.h"

using namespace calvera::incoherent;
namespace legacy = calvera::legacy;

namespace {

int32_t run(const int32_t *n_layers, const int32_t *n_points, const Complex *eps_o,
            const Complex *eps_e, const double *phi, const double *theta, const double *thickness,
            const int32_t *coherent, const double *wavelength, const double *angles,
            const double *psi, const AverageRequest &request, double *mueller, double *normalised,
            double *power, int32_t *status, const int32_t *n_threads) {
    const int32_t points = *n_points;
    if (points <= 0) return 0;
    const int32_t n = *n_layers;
    if (n < 1) return calvera::fill_status(status, points, legacy::kSweepNoStack);
    const calvera::LayerStack stack{n, thickness, theta, phi, eps_o, eps_e};
    // No exception may reach the host; allocation failures are handled
    // inside, so this is the last guard only.
    try {
        return mueller_average_sweep(stack, coherent, points, *wavelength, angles, psi, request,
                                     mueller, normalised, power, status, *n_threads,
                                     legacy::sweep_code);
    } catch (...) {
        return calvera::fill_status(status, points, legacy::kSweepNoMemory);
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
    return legacy::sweep_code(
        spectral_nodes(*line_shape, *n_nodes, *wavelength, *bandwidth, nodes, weights));
}

}  // extern "C"
