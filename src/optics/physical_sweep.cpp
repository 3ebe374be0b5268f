// The threaded sweeps of the physical outputs (see physical_sweep.h).
//
// Every worker owns a four-by-four workspace (mode constants and the
// row-scale store of the 4x4 inversions), allocated on the calling thread
// before any point is computed; the two-by-two films' layer constants are
// one table of the call, written before the threads start and only read
// after. Within a block, a point takes over the four-by-four layer constants
// of the previous point when its azimuth offset has the same bits (which
// gives the bits of preparing them again). Nothing is printed: a singular
// point is reported in its status.
#include "optics/physical_sweep.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#include "common/byte_ranges.h"
#include "common/parallel_for.h"
#include "common/same_bits.h"
#include "four_by_four/stack_model.h"
#include "four_by_four/workspace.h"
#include "optics/extended_jones.h"
#include "optics/scattering_outputs.h"
#include "two_by_two/layer_matrix.h"

namespace calvera {
namespace optics {

namespace {

// Whether an output array shares memory with an input or another output:
// then a point's results could change what later points read, and only the
// order point after point on one thread defines the outcome.
bool outputs_alias_inputs(const LayerStack &s, int32_t n_points, const double *angles,
                          const double *psi, const void *amplitude, std::size_t amplitude_bytes,
                          const void *power, std::size_t power_bytes, const int32_t *status) {
    const std::size_t n = static_cast<std::size_t>(s.n_layers);
    const std::size_t p = static_cast<std::size_t>(n_points);
    const ByteRange in[7] = {byte_range(s.eps_o, n),     byte_range(s.eps_e, n),
                             byte_range(s.phi, n),       byte_range(s.theta, n),
                             byte_range(s.thickness, n), byte_range(angles, p),
                             byte_range(psi, p)};
    const ByteRange out[3] = {
        byte_range(static_cast<const unsigned char *>(amplitude), amplitude_bytes),
        byte_range(static_cast<const unsigned char *>(power), power_bytes), byte_range(status, p)};
    return outputs_overlap(out, 3, in, 7);
}

int32_t worst(const int32_t *status, int32_t n_points) {
    int32_t w = kPointOk;
    for (int32_t i = 0; i < n_points; ++i) w = std::max(w, status[i]);
    return w;
}

int32_t fill(int32_t *status, int32_t n_points, int32_t value) {
    for (int32_t i = 0; i < n_points; ++i) status[i] = value;
    return value;
}

using Workspaces = std::array<std::unique_ptr<four_by_four::OwnedWorkspace>, kMaxParallelThreads>;

}  // namespace

int32_t scattering_sweep(const LayerStack &stack, int32_t n_points, double wavelength,
                         const double *angles, const double *psi, Complex *amplitude, double *power,
                         int32_t *status, int32_t requested_threads) {
    const std::size_t p = static_cast<std::size_t>(n_points);
    int threads = resolve_thread_count(requested_threads, n_points);
    const bool aliased =
        outputs_alias_inputs(stack, n_points, angles, psi, amplitude, 8 * p * sizeof(Complex),
                             power, 8 * p * sizeof(double), status);
    if (aliased) threads = 1;
    const four_by_four::WaveConstants wave = four_by_four::wave_constants(wavelength);

    Workspaces workspaces;
    auto allocate = [&](int worker) {
        try {
            workspaces[static_cast<std::size_t>(worker)].reset(
                new four_by_four::OwnedWorkspace(stack.n_layers));
            return true;
        } catch (const std::bad_alloc &) {
            return false;
        }
    };
    auto compute = [&](int worker, int64_t begin, int64_t end) {
        four_by_four::Workspace &ws = workspaces[static_cast<std::size_t>(worker)]->view();
        for (int64_t i = begin; i < end; ++i) {
            if (i == begin || aliased || !same_bits(psi[i], psi[i - 1]))
                four_by_four::prepare_constants(ws, stack, psi[i], 1.0, wave.omega_eps0);
            Complex a[8];
            double w[8];
            const int32_t s = scattering_outputs(ws, stack, wave, angles[i], a, w);
            if (s == kPointOk)
                for (int k = 0; k < 8; ++k) {
                    amplitude[8 * i + k] = a[k];
                    power[8 * i + k] = w[k];
                }
            status[i] = s;
        }
    };
    if (!parallel_blocks(n_points, threads, block_size(n_points, threads), allocate, compute))
        return fill(status, n_points, kPointNoMemory);
    return worst(status, n_points);
}

int32_t extended_jones_sweep(const LayerStack &stack, int32_t n_points, double wavelength,
                             const double *angles, const double *psi, Complex *t, double *T,
                             int32_t *status, int32_t requested_threads) {
    const std::size_t p = static_cast<std::size_t>(n_points);
    int threads = resolve_thread_count(requested_threads, n_points);
    if (outputs_alias_inputs(stack, n_points, angles, psi, t, 4 * p * sizeof(Complex), T,
                             4 * p * sizeof(double), status))
        threads = 1;
    const four_by_four::WaveConstants wave = four_by_four::wave_constants(wavelength);

    // The films' layer constants, one table for the call.
    const std::size_t n = static_cast<std::size_t>(stack.n_layers);
    std::unique_ptr<two_by_two::LayerConstants[]> table(new (std::nothrow)
                                                            two_by_two::LayerConstants[n]);
    if (!table) return fill(status, n_points, kPointNoMemory);
    prepare_film_table(table.get(), stack, wave.k0);

    Workspaces workspaces;
    auto allocate = [&](int worker) {
        try {
            workspaces[static_cast<std::size_t>(worker)].reset(
                new four_by_four::OwnedWorkspace(kExtendedJonesLayers));
            return true;
        } catch (const std::bad_alloc &) {
            return false;
        }
    };
    auto compute = [&](int worker, int64_t begin, int64_t end) {
        const four_by_four::Workspace &ws = workspaces[static_cast<std::size_t>(worker)]->view();
        for (int64_t i = begin; i < end; ++i) {
            Complex a[4];
            double w[4];
            const int32_t s = extended_jones(ws, stack, table.get(), wave, angles[i], psi[i], a, w);
            if (s == kPointOk)
                for (int k = 0; k < 4; ++k) {
                    t[4 * i + k] = a[k];
                    T[4 * i + k] = w[k];
                }
            status[i] = s;
        }
    };
    if (!parallel_blocks(n_points, threads, block_size(n_points, threads), allocate, compute))
        return fill(status, n_points, kPointNoMemory);
    return worst(status, n_points);
}

}  // namespace optics
}  // namespace calvera
