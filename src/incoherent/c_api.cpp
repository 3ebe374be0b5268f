// The release-0.1 routines of the incoherent stacks and the Mueller
// averages (calvera_legacy.h):
// every argument by reference. Each one dereferences its counts, answers
// the cases with nothing to compute and forwards to mueller_average_sweep
// (a stack without averages is the one-node case of it). The sweep writes
// its statuses in the codes of the sweep family (common/status.h).
//
// The public entry points of stacks with incoherent layers and of averaged
// Mueller matrices (include/calvera/incoherent.h).
//
// Each checks its arguments and the stack once and runs
// mueller_average_sweep (a stack without averages is its one-node case)
// one wavelength at a time, over pieces of at most kPieceEntries points
// (a spectrum of short sweeps shares its wavelengths among the threads
// instead).
// The sweep gives each point the same bits whatever the pieces, and writes
// all three outputs: an output the host left NULL goes to a buffer of the
// piece's size. Entries whose inputs are outside their domain get NaN
// outputs and their status.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "calvera.h"
#include "common/entry_outputs.h"
#include "common/heap_array.h"
#include "common/stack_check.h"
#include "common/status.h"
#include "common/threaded_sweep.h"
#include "common/threads.h"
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

namespace {

using namespace calvera;
using incoherent::AverageRequest;

constexpr int64_t kPieceEntries = int64_t{1} << 14;
constexpr int kMuellerPair = 32;  // reflection and transmission, 16 each
constexpr int kPowers = 4;

// The host's outputs, each NULL or kMuellerPair (kPowers) values per entry.
struct Outputs {
    double *mueller, *normalised, *power;
    int32_t *status;
    EntryOutputs entries() const {
        return EntryOutputs(status)
            .add(mueller, kMuellerPair)
            .add(normalised, kMuellerPair)
            .add(power, kPowers);
    }
    void fail(int64_t begin, int64_t end, int32_t code) const { entries().fail(begin, end, code); }
};

// The call's working memory: the flags of a stack given without them, and
// a piece's buffers for the outputs the host does not want.
struct Scratch {
    std::unique_ptr<CoreThickness> thickness;
    HeapArray<int32_t> coherent;
    HeapArray<double> mueller, normalised, power;
};

// One wavelength's sweep over n_p points, entries [first, first + n_p) of
// the host's outputs. Returns the largest public status, or kNoMemory
// (nothing further to do).
int32_t sweep_row(const LayerStack &layers, const int32_t *coherent, double wavelength, int32_t n_p,
                  const double *angles, const double *azimuths, const AverageRequest &request,
                  const Outputs &out, int64_t first, Scratch &scratch, int32_t n_threads) {
    const int32_t row_fault = wavelength_fault(wavelength);
    if (row_fault != kOk) {
        out.fail(first, first + n_p, row_fault);
        return row_fault;
    }
    int32_t worst = kOk;
    const int32_t piece = static_cast<int32_t>(std::min<int64_t>(n_p, kPieceEntries));
    for (int32_t i0 = 0; i0 < n_p; i0 += piece) {
        const int32_t points = std::min(piece, n_p - i0);
        const int64_t k0 = first + i0;
        double *m = out.mueller ? out.mueller + kMuellerPair * k0 : scratch.mueller.data();
        double *mn =
            out.normalised ? out.normalised + kMuellerPair * k0 : scratch.normalised.data();
        double *p = out.power ? out.power + kPowers * k0 : scratch.power.data();
        int32_t swept;
        try {
            swept = incoherent::mueller_average_sweep(layers, coherent, points, wavelength,
                                                      angles + i0, azimuths + i0, request, m, mn, p,
                                                      out.status + k0, n_threads);
        } catch (...) {
            swept = kNoMemory;  // the last guard: nothing may reach the host
        }
        if (swept == kNoMemory) return kNoMemory;
        const EntryOutputs entries = out.entries();
        for (int32_t di = 0; di < points; ++di)
            worst = worse_status(
                worst,
                entries.settle(k0 + di, direction_fault(angles[i0 + di], azimuths[i0 + di])));
    }
    return worst;
}

// The buffers of one worker for the outputs the host does not want, a
// piece of rows of n_p points; std::bad_alloc when they cannot be had.
void prepare_buffers(int32_t n_p, const Outputs &out, Scratch &scratch) {
    const std::size_t piece = static_cast<std::size_t>(std::min<int64_t>(n_p, kPieceEntries));
    if (!out.mueller) scratch.mueller.resize(kMuellerPair * piece);
    if (!out.normalised) scratch.normalised.resize(kMuellerPair * piece);
    if (!out.power) scratch.power.resize(kPowers * piece);
}

// Sets up the scratch space of a call over rows of n_p points; false when
// it cannot be had.
bool prepare_scratch(const calvera_stack &stack, int32_t n_p, const Outputs &out,
                     Scratch &scratch) {
    try {
        scratch.thickness.reset(new CoreThickness(stack));
        if (!stack.coherent) scratch.coherent.assign(static_cast<std::size_t>(stack.n_layers), 1);
        prepare_buffers(n_p, out, scratch);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

const int32_t *flags_of(const calvera_stack &stack, const Scratch &scratch) {
    return stack.coherent ? stack.coherent : scratch.coherent.data();
}

}  // namespace

extern "C" {

CALVERA_API calvera_status calvera_solve_incoherent(const calvera_stack *stack, int32_t n_w,
                                                    const double *wavelengths, int32_t n_p,
                                                    const double *angles, const double *azimuths,
                                                    double *mueller, double *normalised,
                                                    double *power, int32_t *status,
                                                    int32_t n_threads) {
    const Outputs out{mueller, normalised, power, status};
    const int32_t checked =
        check_grid_call(GridInputs{stack, n_w, wavelengths, n_p, angles, azimuths, n_threads},
                        StackRules{n_w, true}, out.entries());
    const int64_t entries = static_cast<int64_t>(n_w) * n_p;
    if (checked != kOk || entries == 0) return static_cast<calvera_status>(checked);
    Scratch scratch;
    if (!prepare_scratch(*stack, n_p, out, scratch)) {
        out.fail(0, entries, kNoMemory);
        return CALVERA_NO_MEMORY;
    }
    const AverageRequest none;
    const CoreThickness *thickness = scratch.thickness.get();
    const int32_t *flags = flags_of(*stack, scratch);
    auto row = [&](int32_t w, Scratch &buffers, int32_t row_threads) {
        const LayerStack layers = layers_of(*stack, *thickness, stack->n_sets == 1 ? 0 : w);
        return sweep_row(layers, flags, wavelengths[w], n_p, angles, azimuths, none, out,
                         static_cast<int64_t>(w) * n_p, buffers, row_threads);
    };
    // With wavelengths enough for every thread and rows that fit one piece,
    // the threads share the rows, each row on one thread; otherwise the rows
    // run one after the other, each on every thread. A point has the same
    // bits either way.
    const int threads = resolve_thread_count(n_threads, entries);
    if (threads > 1 && n_w >= threads && n_p <= kPieceEntries) {
        std::atomic<bool> no_memory{false};
        const bool ran = threaded_sweep<Scratch>(
            SweepPlan{n_w, n_threads},
            [&]() {
                std::unique_ptr<Scratch> buffers(new Scratch);
                prepare_buffers(n_p, out, *buffers);
                return buffers.release();
            },
            [&](Scratch &buffers, int64_t begin, int64_t end) {
                for (int64_t w = begin; w < end; ++w)
                    if (row(static_cast<int32_t>(w), buffers, 1) == kNoMemory) no_memory = true;
            });
        if (!ran || no_memory) {
            out.fail(0, entries, kNoMemory);
            return CALVERA_NO_MEMORY;
        }
        return static_cast<calvera_status>(worst_status(status, entries));
    }
    int32_t worst = kOk;
    for (int32_t w = 0; w < n_w; ++w) {
        const int32_t code = row(w, scratch, n_threads);
        if (code == kNoMemory) {
            out.fail(0, entries, kNoMemory);
            return CALVERA_NO_MEMORY;
        }
        worst = worse_status(worst, code);
    }
    return static_cast<calvera_status>(worst);
}

CALVERA_API calvera_status calvera_average_mueller(
    const calvera_stack *stack, const calvera_average *average, double wavelength, int32_t n_p,
    const double *angles, const double *azimuths, double *mueller, double *normalised,
    double *power, int32_t *status, int32_t n_threads) {
    const Outputs out{mueller, normalised, power, status};
    if (!average) {
        if (n_p > 0) out.fail(0, n_p, kBadArgument);
        return CALVERA_BAD_ARGUMENT;
    }
    // The request as the sweep takes it: a rule that is off has one node.
    AverageRequest request;
    request.numerical_aperture = average->numerical_aperture;
    if (average->numerical_aperture != 0.0) {
        request.n_radial = average->n_radial;
        request.n_azimuth = average->n_azimuth;
    }
    request.line_shape = average->line_shape;
    if (average->line_shape != CALVERA_LINE_NONE) {
        request.bandwidth = average->bandwidth;
        request.n_spectral = average->n_spectral;
    }
    if (average->n_thickness != 0 && average->n_thickness != 1) {
        request.thickness_layer = average->thickness_layer;
        request.thickness_sd = average->thickness_sd;
        request.n_thickness = average->n_thickness;
    }
    const int32_t node_sets = request.line_shape == CALVERA_LINE_NONE ? 1 : request.n_spectral;
    const int32_t checked =
        check_grid_call(GridInputs{stack, 1, &wavelength, n_p, angles, azimuths, n_threads},
                        StackRules{node_sets, true}, out.entries());
    if (checked != kOk) return static_cast<calvera_status>(checked);
    if (stack->n_sets != 1) {
        request.n_eps_sets = stack->n_sets;
        request.eps_o_nodes = stack->eps_o;
        request.eps_e_nodes = stack->eps_e;
    }
    Scratch scratch;
    if (!prepare_scratch(*stack, n_p, out, scratch)) {
        out.fail(0, n_p, kNoMemory);
        return CALVERA_NO_MEMORY;
    }
    const CoreThickness *thickness = scratch.thickness.get();
    const LayerStack layers = layers_of(*stack, *thickness, 0);
    const int32_t *flags = flags_of(*stack, scratch);
    // The request checked against the stack (a sweep of no points does
    // that alone): a refusal there is the whole call's.
    if (wavelength_fault(wavelength) == kOk) {
        int32_t probe;
        try {
            probe =
                incoherent::mueller_average_sweep(layers, flags, 0, wavelength, angles, azimuths,
                                                  request, nullptr, nullptr, nullptr, nullptr, 1);
        } catch (...) {
            probe = kNoMemory;
        }
        if (probe != kOk) {
            const int32_t code = probe == kNoMemory ? kNoMemory : kBadArgument;
            out.fail(0, n_p, code);
            return static_cast<calvera_status>(code);
        }
    }
    if (n_p == 0) return CALVERA_OK;
    const int32_t row = sweep_row(layers, flags, wavelength, n_p, angles, azimuths, request, out, 0,
                                  scratch, n_threads);
    if (row == kNoMemory) out.fail(0, n_p, kNoMemory);
    return static_cast<calvera_status>(row);
}

CALVERA_API calvera_status calvera_line_shape_nodes(int32_t line_shape, int32_t n_nodes,
                                                    double wavelength, double bandwidth,
                                                    double *nodes, double *weights) {
    int32_t code = kOk;
    if (n_nodes < 1 || !nodes || !weights || (line_shape == CALVERA_LINE_NONE && n_nodes != 1)) {
        code = kBadArgument;
    } else if (!std::isfinite(wavelength)) {
        code = kNotFinite;
    } else if (incoherent::spectral_nodes(line_shape, n_nodes, wavelength, bandwidth, nodes,
                                          weights) != kOk) {
        code = kBadArgument;
    }
    if (code != kOk && n_nodes > 0) {
        nan_entries(nodes, 1, 0, n_nodes);
        nan_entries(weights, 1, 0, n_nodes);
    }
    return static_cast<calvera_status>(code);
}

}  // extern "C"
