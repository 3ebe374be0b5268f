// The release-0.1 routines of the physical outputs (calvera_legacy.h):
// every argument by reference.
// Each one dereferences its counts, answers the cases with nothing to
// compute, and forwards to the threaded sweeps of wavelength_sweep.h; a sweep
// at one wavelength is a spectrum of one column. The sweeps write their
// statuses in the codes of the sweep family (common/status.h).
//
// The public entry points of the two solvers' physical outputs,
// calvera_solve_4x4 and calvera_solve_2x2 (include/calvera/solvers.h).
//
// Each checks its arguments and the stack once, then runs the threaded
// spectral sweeps of wavelength_sweep.h over the grid piece by piece: a piece
// is a rectangle of wavelengths times points of at most kPieceEntries
// entries, computed into the piece's own interleaved buffers and copied
// into the host's separate (and optional) outputs. The sweeps give every
// entry the same bits whatever the split of the grid, so the pieces change
// nothing but the memory the call needs. Entries whose inputs are outside
// their domain, and entries the solver could not solve, get NaN outputs and
// their status.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "calvera.h"
#include "common/entry_outputs.h"
#include "common/heap_array.h"
#include "common/layer_stack.h"
#include "common/stack_check.h"
#include "common/status.h"
#include "physical/scattering_outputs.h"
#include "physical/wavelength_sweep.h"

using namespace calvera::physical;
namespace legacy = calvera::legacy;

namespace {

// The checks of the counts shared by every entry point, then `sweep` (one of
// the two sweeps of wavelength_sweep.h) over the stack.
template <class Sweep>
int32_t run(Sweep sweep, const int32_t *n_layers, const int32_t *n_wavelengths,
            const int32_t *n_points, const Complex *eps_o, const Complex *eps_e, const double *phi,
            const double *theta, const double *thickness, const double *wavelengths,
            const double *angles, const double *psi, Complex *amplitude, double *power,
            int32_t *status, const int32_t *n_threads) {
    const int32_t points = *n_points;
    const int32_t columns = *n_wavelengths;
    if (points <= 0 || columns <= 0) return 0;
    const int64_t pairs = static_cast<int64_t>(points) * columns;
    const int32_t n = *n_layers;
    if (n < 1) return calvera::fill_status(status, pairs, legacy::kSweepNoStack);
    const SpectralStack stack{n, columns, thickness, theta, phi, eps_o, eps_e, wavelengths};
    // No exception may reach the host; allocation failures are handled
    // inside before anything is computed, so this is the last guard only.
    try {
        return sweep(stack, points, angles, psi, amplitude, power, status, *n_threads,
                     legacy::sweep_code);
    } catch (...) {
        return calvera::fill_status(status, pairs, legacy::kSweepNoMemory);
    }
}

const int32_t kOneWavelength = 1;

}  // namespace

// The argument lists of the four routines as include/calvera.h declares
// them: the layers, then the sweep points and the outputs; the
// one-wavelength routines take `wavelength`, the spectral ones
// `n_wavelengths` after `n_layers` and `wavelengths`.
#define LAYER_ARGUMENTS                                                                 \
    const Complex *eps_o, const Complex *eps_e, const double *phi, const double *theta, \
        const double *thickness
#define POINT_ARGUMENTS                                                                          \
    const double *angles, const double *psi, Complex *amplitude, double *power, int32_t *status, \
        const int32_t *n_threads
#define ONE_WAVELENGTH_ARGUMENTS                                                                 \
    const int32_t *n_layers, const int32_t *n_points, LAYER_ARGUMENTS, const double *wavelength, \
        POINT_ARGUMENTS
#define SPECTRAL_ARGUMENTS                                                          \
    const int32_t *n_layers, const int32_t *n_wavelengths, const int32_t *n_points, \
        LAYER_ARGUMENTS, const double *wavelengths, POINT_ARGUMENTS

extern "C" {

CALVERA_API int32_t calvera_4x4_physical(ONE_WAVELENGTH_ARGUMENTS) {
    return run(scattering_spectral_sweep, n_layers, &kOneWavelength, n_points, eps_o, eps_e, phi,
               theta, thickness, wavelength, angles, psi, amplitude, power, status, n_threads);
}

CALVERA_API int32_t calvera_2x2_physical(ONE_WAVELENGTH_ARGUMENTS) {
    return run(extended_jones_spectral_sweep, n_layers, &kOneWavelength, n_points, eps_o, eps_e,
               phi, theta, thickness, wavelength, angles, psi, amplitude, power, status, n_threads);
}

CALVERA_API int32_t calvera_4x4_spectral(SPECTRAL_ARGUMENTS) {
    return run(scattering_spectral_sweep, n_layers, n_wavelengths, n_points, eps_o, eps_e, phi,
               theta, thickness, wavelengths, angles, psi, amplitude, power, status, n_threads);
}

CALVERA_API int32_t calvera_2x2_spectral(SPECTRAL_ARGUMENTS) {
    return run(extended_jones_spectral_sweep, n_layers, n_wavelengths, n_points, eps_o, eps_e, phi,
               theta, thickness, wavelengths, angles, psi, amplitude, power, status, n_threads);
}

}  // extern "C"

namespace {

using namespace calvera;
using physical::SpectralStack;

// Entries per piece: a few megabytes of buffers.
constexpr int64_t kPieceEntries = int64_t{1} << 14;

// The two solvers: the sweep and the outputs it writes per entry (8 for the
// four-by-four, reflection then transmission; 4 for the two-by-two).
enum class Solver { four_by_four, two_by_two };

int32_t solve_grid(Solver solver, const GridInputs &in, Complex *r, Complex *t, double *R,
                   double *T, int32_t *status) {
    const EntryOutputs out = EntryOutputs(status).add(r, 4).add(t, 4).add(R, 4).add(T, 4);
    const int per_entry = solver == Solver::four_by_four ? 8 : 4;
    const int32_t checked = check_grid_call(in, StackRules{in.n_w, false}, out);
    if (checked != kOk) return checked;
    const calvera_stack *stack = in.stack;
    const int32_t n_w = in.n_w, n_p = in.n_p;
    const double *wavelengths = in.wavelengths, *angles = in.angles, *azimuths = in.azimuths;
    const int64_t entries = static_cast<int64_t>(n_w) * n_p;
    if (entries == 0) return kOk;

    const int32_t n = stack->n_layers;
    const bool shared_set = stack->n_sets == 1;
    // A piece: rows of whole sweeps when a sweep is short, else part of one
    // row. With one permittivity set for every wavelength, the rows of a
    // piece get their own copies of it (the sweep reads one per row).
    const int32_t rows_per_piece = static_cast<int32_t>(std::max<int64_t>(
        1, std::min<int64_t>(
               n_w, std::min(kPieceEntries / n_p, shared_set ? kPieceEntries / n : int64_t{n_w}))));
    const int32_t points_per_piece = static_cast<int32_t>(std::min<int64_t>(n_p, kPieceEntries));
    const std::size_t piece = static_cast<std::size_t>(rows_per_piece) * points_per_piece;
    HeapArray<Complex> amplitude, eps_o, eps_e;
    HeapArray<double> power;
    HeapArray<int32_t> piece_status;
    std::unique_ptr<CoreThickness> thickness;
    try {
        thickness.reset(new CoreThickness(*stack));
        amplitude.resize(per_entry * piece);
        power.resize(per_entry * piece);
        piece_status.resize(piece);
        if (shared_set && rows_per_piece > 1) {
            const std::size_t values = static_cast<std::size_t>(rows_per_piece) * n;
            eps_o.resize(values);
            eps_e.resize(values);
            for (int32_t w = 0; w < rows_per_piece; ++w)
                for (int32_t j = 0; j < n; ++j) {
                    eps_o[static_cast<std::size_t>(w) * n + j] = stack->eps_o[j];
                    eps_e[static_cast<std::size_t>(w) * n + j] = stack->eps_e[j];
                }
        }
    } catch (const std::bad_alloc &) {
        out.fail(0, entries, kNoMemory);
        return kNoMemory;
    }

    int32_t worst = kOk;
    for (int32_t w0 = 0; w0 < n_w; w0 += rows_per_piece) {
        const int32_t rows = std::min(rows_per_piece, n_w - w0);
        for (int32_t i0 = 0; i0 < n_p; i0 += points_per_piece) {
            const int32_t points = std::min(points_per_piece, n_p - i0);
            const Complex *o = stack->eps_o, *e = stack->eps_e;
            if (!shared_set) {
                o += static_cast<int64_t>(w0) * n;
                e += static_cast<int64_t>(w0) * n;
            } else if (rows > 1) {
                o = eps_o.data();
                e = eps_e.data();
            }
            const SpectralStack grid{
                LayerStack{n, thickness->data(), stack->theta, stack->phi, o, e}, rows,
                wavelengths + w0};
            int32_t swept;
            try {
                swept = solver == Solver::four_by_four
                            ? physical::scattering_spectral_sweep(
                                  grid, points, angles + i0, azimuths + i0, amplitude.data(),
                                  power.data(), piece_status.data(), in.n_threads)
                            : physical::extended_jones_spectral_sweep(
                                  grid, points, angles + i0, azimuths + i0, amplitude.data(),
                                  power.data(), piece_status.data(), in.n_threads);
            } catch (...) {
                swept = kNoMemory;  // the last guard: nothing may reach the host
            }
            if (swept == kNoMemory) {
                out.fail(0, entries, kNoMemory);
                return kNoMemory;
            }
            for (int32_t dw = 0; dw < rows; ++dw) {
                const int32_t w = w0 + dw;
                const int32_t row_fault = wavelength_fault(wavelengths[w]);
                for (int32_t di = 0; di < points; ++di) {
                    const int32_t i = i0 + di;
                    const int64_t k = static_cast<int64_t>(w) * n_p + i;
                    const std::size_t q = static_cast<std::size_t>(dw) * points + di;
                    status[k] = piece_status[q];
                    const int32_t code = out.settle(
                        k, row_fault != kOk ? row_fault : direction_fault(angles[i], azimuths[i]));
                    worst = worse_status(worst, code);
                    if (code != kOk) continue;
                    const Complex *a = &amplitude[per_entry * q];
                    const double *p = &power[per_entry * q];
                    // The two-by-two sweep writes transmission alone.
                    const int transmission = per_entry - 4;
                    for (int m = 0; m < 4; ++m) {
                        if (r) r[4 * k + m] = a[m];
                        if (R) R[4 * k + m] = p[m];
                        if (t) t[4 * k + m] = a[transmission + m];
                        if (T) T[4 * k + m] = p[transmission + m];
                    }
                }
            }
        }
    }
    return worst;
}

}  // namespace

extern "C" {

CALVERA_API calvera_status calvera_solve_4x4(const calvera_stack *stack, int32_t n_w,
                                             const double *wavelengths, int32_t n_p,
                                             const double *angles, const double *azimuths,
                                             calvera_complex *r, calvera_complex *t, double *R,
                                             double *T, int32_t *status, int32_t n_threads) {
    const GridInputs in{stack, n_w, wavelengths, n_p, angles, azimuths, n_threads};
    return static_cast<calvera_status>(solve_grid(Solver::four_by_four, in, r, t, R, T, status));
}

CALVERA_API calvera_status calvera_solve_2x2(const calvera_stack *stack, int32_t n_w,
                                             const double *wavelengths, int32_t n_p,
                                             const double *angles, const double *azimuths,
                                             calvera_complex *t, double *T, int32_t *status,
                                             int32_t n_threads) {
    const GridInputs in{stack, n_w, wavelengths, n_p, angles, azimuths, n_threads};
    return static_cast<calvera_status>(
        solve_grid(Solver::two_by_two, in, nullptr, t, nullptr, T, status));
}

}  // extern "C"
