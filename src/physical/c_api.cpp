// The release-0.1 routines of the physical outputs (calvera_legacy.h):
// every argument by reference.
// Each one dereferences its counts, answers the cases with nothing to
// compute, and forwards to the threaded sweeps of spectral_sweep.h; a sweep
// at one wavelength is a spectrum of one column. The sweeps report the
// statuses of common/status.h, translated there into the codes of the sweep
// family.
//
// The public entry points of the two solvers' physical outputs,
// calvera_solve_4x4 and calvera_solve_2x2 (include/calvera/solvers.h).
//
// Each checks its arguments and the stack once, then runs the threaded
// spectral sweeps of spectral_sweep.h over the grid piece by piece: a piece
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
#include "physical/spectral_sweep.h"

using namespace calvera::physical;
namespace legacy = calvera::legacy;

namespace {

// The checks of the counts shared by every entry point, then `sweep` (one of
// the two sweeps of spectral_sweep.h) over the stack.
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
        sweep(stack, points, angles, psi, amplitude, power, status, *n_threads);
    } catch (...) {
        calvera::fill_status(status, pairs, calvera::kNoMemory);
    }
    return legacy::translate_statuses(status, pairs, legacy::sweep_code);
}

const int32_t kOneWavelength = 1;

}  // namespace

extern "C" {

CALVERA_API int32_t calvera_4x4_physical(const int32_t *n_layers, const int32_t *n_points,
                                         const Complex *eps_o, const Complex *eps_e,
                                         const double *phi, const double *theta,
                                         const double *thickness, const double *wavelength,
                                         const double *angles, const double *psi,
                                         Complex *amplitude, double *power, int32_t *status,
                                         const int32_t *n_threads) {
    return run(scattering_spectral_sweep, n_layers, &kOneWavelength, n_points, eps_o, eps_e, phi,
               theta, thickness, wavelength, angles, psi, amplitude, power, status, n_threads);
}

CALVERA_API int32_t calvera_2x2_physical(const int32_t *n_layers, const int32_t *n_points,
                                         const Complex *eps_o, const Complex *eps_e,
                                         const double *phi, const double *theta,
                                         const double *thickness, const double *wavelength,
                                         const double *angles, const double *psi,
                                         Complex *amplitude, double *power, int32_t *status,
                                         const int32_t *n_threads) {
    return run(extended_jones_spectral_sweep, n_layers, &kOneWavelength, n_points, eps_o, eps_e,
               phi, theta, thickness, wavelength, angles, psi, amplitude, power, status, n_threads);
}

CALVERA_API int32_t calvera_4x4_spectral(const int32_t *n_layers, const int32_t *n_wavelengths,
                                         const int32_t *n_points, const Complex *eps_o,
                                         const Complex *eps_e, const double *phi,
                                         const double *theta, const double *thickness,
                                         const double *wavelengths, const double *angles,
                                         const double *psi, Complex *amplitude, double *power,
                                         int32_t *status, const int32_t *n_threads) {
    return run(scattering_spectral_sweep, n_layers, n_wavelengths, n_points, eps_o, eps_e, phi,
               theta, thickness, wavelengths, angles, psi, amplitude, power, status, n_threads);
}

CALVERA_API int32_t calvera_2x2_spectral(const int32_t *n_layers, const int32_t *n_wavelengths,
                                         const int32_t *n_points, const Complex *eps_o,
                                         const Complex *eps_e, const double *phi,
                                         const double *theta, const double *thickness,
                                         const double *wavelengths, const double *angles,
                                         const double *psi, Complex *amplitude, double *power,
                                         int32_t *status, const int32_t *n_threads) {
    return run(extended_jones_spectral_sweep, n_layers, n_wavelengths, n_points, eps_o, eps_e, phi,
               theta, thickness, wavelengths, angles, psi, amplitude, power, status, n_threads);
}

}  // extern "C"

namespace {

using namespace calvera;
using physical::SpectralStack;

// Entries per piece: a few megabytes of buffers.
constexpr int64_t kPieceEntries = int64_t{1} << 14;

// The host's outputs of one solver: Jones matrices and power fractions, 4
// values per entry each, any of them NULL.
struct Outputs {
    Complex *r, *t;
    double *R, *T;
    int32_t *status;

    void fail(int64_t begin, int64_t end, int32_t code) const {
        nan_entries(r, 4, begin, end);
        nan_entries(t, 4, begin, end);
        nan_entries(R, 4, begin, end);
        nan_entries(T, 4, begin, end);
        mark_entries(status, begin, end, code);
    }
};

// The two solvers: the sweep and the outputs it writes per entry (8 for the
// four-by-four, reflection then transmission; 4 for the two-by-two).
enum class Solver { four_by_four, two_by_two };

int32_t solve_grid(Solver solver, const calvera_stack *stack, int32_t n_w,
                   const double *wavelengths, int32_t n_p, const double *angles,
                   const double *azimuths, const Outputs &out, int32_t n_threads) {
    const int per_entry = solver == Solver::four_by_four ? 8 : 4;
    if (n_w < 0 || n_p < 0) return kBadArgument;  // no entries to mark
    const int64_t entries = static_cast<int64_t>(n_w) * n_p;
    // A grid beyond what one call may hold is more likely a miscount than
    // arrays of that size: nothing is written.
    if (entries > kMaxEntries) return kBadArgument;
    if (n_threads < 0 || (entries > 0 && !out.status) ||
        (entries > 0 && (!wavelengths || !angles || !azimuths))) {
        out.fail(0, entries, kBadArgument);
        return kBadArgument;
    }
    if (check_stack(stack, StackRules{n_w, false}) != kOk) {
        out.fail(0, entries, kBadStack);
        return kBadStack;
    }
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
            const SpectralStack grid{n, rows, thickness->data(), stack->theta, stack->phi,
                                     o, e,    wavelengths + w0};
            int32_t swept;
            try {
                swept = solver == Solver::four_by_four
                            ? physical::scattering_spectral_sweep(
                                  grid, points, angles + i0, azimuths + i0, amplitude.data(),
                                  power.data(), piece_status.data(), n_threads)
                            : physical::extended_jones_spectral_sweep(
                                  grid, points, angles + i0, azimuths + i0, amplitude.data(),
                                  power.data(), piece_status.data(), n_threads);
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
                    int32_t code =
                        row_fault != kOk ? row_fault : direction_fault(angles[i], azimuths[i]);
                    if (code == kOk) code = piece_status[q];
                    worst = worse_status(worst, code);
                    if (code != kOk) {
                        out.fail(k, k + 1, code);
                        continue;
                    }
                    out.status[k] = kOk;
                    const Complex *a = &amplitude[per_entry * q];
                    const double *p = &power[per_entry * q];
                    // The two-by-two sweep writes transmission alone.
                    const int transmission = per_entry - 4;
                    for (int m = 0; m < 4; ++m) {
                        if (out.r) out.r[4 * k + m] = a[m];
                        if (out.R) out.R[4 * k + m] = p[m];
                        if (out.t) out.t[4 * k + m] = a[transmission + m];
                        if (out.T) out.T[4 * k + m] = p[transmission + m];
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
    const Outputs out{r, t, R, T, status};
    return static_cast<calvera_status>(solve_grid(Solver::four_by_four, stack, n_w, wavelengths,
                                                  n_p, angles, azimuths, out, n_threads));
}

CALVERA_API calvera_status calvera_solve_2x2(const calvera_stack *stack, int32_t n_w,
                                             const double *wavelengths, int32_t n_p,
                                             const double *angles, const double *azimuths,
                                             calvera_complex *t, double *T, int32_t *status,
                                             int32_t n_threads) {
    const Outputs out{nullptr, t, nullptr, T, status};
    return static_cast<calvera_status>(solve_grid(Solver::two_by_two, stack, n_w, wavelengths, n_p,
                                                  angles, azimuths, out, n_threads));
}

}  // extern "C"
