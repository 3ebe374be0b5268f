// The public entry point of tensor stacks with incoherent layers
// (include/calvera/tensor.h, calvera_solve_tensor_incoherent).
//
// The arguments and the stack are checked once; every entry is then
// computed from its own inputs alone (its wavelength's permittivity set,
// its angle and azimuth offset) on the threads of common/threaded_sweep.h,
// so its bits depend neither on the thread count nor on how a host splits
// the grid. An entry whose inputs are outside their domain, or whose stack
// has no solution there, gets NaN outputs and its status.
#include <cmath>
#include <cstdint>

#include "calvera.h"
#include "common/entry_outputs.h"
#include "common/stack_check.h"
#include "common/status.h"
#include "common/threaded_sweep.h"
#include "four_by_four/stack_model.h"
#include "incoherent/tensor_stack.h"
#include "physical/general_solver.h"
#include "polarimetry/mueller.h"

namespace {

using namespace calvera;

constexpr int kMuellerPair = 32;  // reflection and transmission, 16 each
constexpr int kPowers = 4;

int32_t solve_grid(const calvera_tensor_stack *stack, int32_t n_w, const double *wavelengths,
                   int32_t n_p, const double *angles, const double *azimuths, double *mueller,
                   double *normalised, double *power, int32_t *status, int32_t n_threads) {
    const EntryOutputs out = EntryOutputs(status)
                                 .add(mueller, kMuellerPair)
                                 .add(normalised, kMuellerPair)
                                 .add(power, kPowers);
    if (n_w < 0 || n_p < 0) return kBadArgument;
    const int64_t entries = static_cast<int64_t>(n_w) * n_p;
    if (entries > kMaxEntries) return kBadArgument;
    const bool arrays = entries == 0 || (status && wavelengths && angles && azimuths);
    if (n_threads < 0 || !arrays) {
        out.fail(0, entries, kBadArgument);
        return kBadArgument;
    }
    if (physical::check_tensor_stack(stack, n_w, nullptr, true) != kOk) {
        out.fail(0, entries, kBadStack);
        return kBadStack;
    }
    if (entries == 0) return kOk;
    const int32_t n = stack->n_layers;
    const SweepPlan plan{entries, n_threads};
    threaded_sweep(plan, [&](int64_t begin, int64_t end) {
        for (int64_t k = begin; k < end; ++k) {
            const int32_t w = static_cast<int32_t>(k / n_p), i = static_cast<int32_t>(k % n_p);
            int32_t code = wavelength_fault(wavelengths[w]);
            if (code == kOk) code = direction_fault(angles[i], azimuths[i]);
            double m[kMuellerPair];
            if (code == kOk) {
                const calvera_complex *eps =
                    stack->eps + (stack->n_sets == 1 ? 0 : int64_t{9} * n * w);
                const double k0 = four_by_four::wave_constants(wavelengths[w]).k0;
                code =
                    incoherent::tensor_incoherent_point(n, eps, stack->thickness, stack->coherent,
                                                        k0, angles[i], azimuths[i], m, m + 16);
            }
            if (code != kOk) {
                out.record(k, code);
                continue;
            }
            if (mueller)
                for (int q = 0; q < kMuellerPair; ++q) mueller[kMuellerPair * k + q] = m[q];
            if (normalised) {
                double *mn = normalised + kMuellerPair * k;
                for (int q = 0; q < kMuellerPair; ++q) mn[q] = m[q];
                polarimetry::normalise_mueller(mn);
                polarimetry::normalise_mueller(mn + 16);
            }
            if (power) {
                // Unit incident power of p light is the Stokes vector
                // (1, 1, 0, 0), of s light (1, -1, 0, 0).
                double *p = power + kPowers * k;
                p[0] = m[0] + m[4];
                p[1] = m[0] - m[4];
                p[2] = m[16] + m[20];
                p[3] = m[16] - m[20];
            }
            status[k] = kOk;
        }
    });
    return worst_status(status, entries);
}

}  // namespace

extern "C" {

CALVERA_API calvera_status calvera_solve_tensor_incoherent(const calvera_tensor_stack *stack,
                                                           int32_t n_w, const double *wavelengths,
                                                           int32_t n_p, const double *angles,
                                                           const double *azimuths, double *mueller,
                                                           double *normalised, double *power,
                                                           int32_t *status, int32_t n_threads) {
    try {
        return static_cast<calvera_status>(solve_grid(stack, n_w, wavelengths, n_p, angles,
                                                      azimuths, mueller, normalised, power, status,
                                                      n_threads));
    } catch (...) {
        // The last guard: nothing may reach the host.
        const int64_t entries = static_cast<int64_t>(n_w) * n_p;
        if (status && n_w >= 0 && n_p >= 0 && entries <= kMaxEntries)
            EntryOutputs(status)
                .add(mueller, kMuellerPair)
                .add(normalised, kMuellerPair)
                .add(power, kPowers)
                .fail(0, entries, kNoMemory);
        return CALVERA_NO_MEMORY;
    }
}

}  // extern "C"
