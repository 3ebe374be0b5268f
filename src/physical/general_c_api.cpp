// The public entry points of tensor stacks (include/calvera/tensor.h): the
// tensor of principal values and Euler angles, the stack check, and the
// four-by-four solution over a grid of wavelengths and points.
//
// The solver checks its arguments and the stack once, then computes every
// entry from its own inputs alone (its wavelength's permittivity set, its
// angle and azimuth offset) on the threads of common/threaded_sweep.h, so
// the bits of an entry do not depend on the thread count or on how a host
// splits the grid. An entry whose inputs are outside their domain, or whose
// stack has no solution there, gets NaN outputs and its status.
#include <cmath>
#include <complex>
#include <cstdint>

#include "calvera.h"
#include "common/entry_outputs.h"
#include "common/stack_check.h"
#include "common/status.h"
#include "common/threaded_sweep.h"
#include "four_by_four/general_modes.h"
#include "four_by_four/stack_model.h"
#include "physical/general_solver.h"

namespace {

using namespace calvera;
using cplx = std::complex<double>;

int32_t solve_tensor_grid(const calvera_tensor_stack *stack, int32_t n_w, const double *wavelengths,
                          int32_t n_p, const double *angles, const double *azimuths, Complex *r,
                          Complex *t, double *R, double *T, int32_t *status, int32_t n_threads) {
    const EntryOutputs out = EntryOutputs(status).add(r, 4).add(t, 4).add(R, 4).add(T, 4);
    if (n_w < 0 || n_p < 0) return kBadArgument;
    const int64_t entries = static_cast<int64_t>(n_w) * n_p;
    if (entries > kMaxEntries) return kBadArgument;
    const bool arrays = entries == 0 || (status && wavelengths && angles && azimuths);
    if (n_threads < 0 || !arrays) {
        out.fail(0, entries, kBadArgument);
        return kBadArgument;
    }
    if (physical::check_tensor_stack(stack, n_w) != kOk) {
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
            cplx a_r[4], a_t[4];
            double p_r[4], p_t[4];
            if (code == kOk) {
                const calvera_complex *eps =
                    stack->eps + (stack->n_sets == 1 ? 0 : int64_t{9} * n * w);
                const double k0 = four_by_four::wave_constants(wavelengths[w]).k0;
                code = physical::tensor_point(n, eps, stack->thickness, k0, angles[i], azimuths[i],
                                              a_r, a_t, p_r, p_t);
            }
            if (code != kOk) {
                out.record(k, code);
                continue;
            }
            for (int m = 0; m < 4; ++m) {
                if (r) r[4 * k + m] = Complex{a_r[m].real(), a_r[m].imag()};
                if (t) t[4 * k + m] = Complex{a_t[m].real(), a_t[m].imag()};
                if (R) R[4 * k + m] = p_r[m];
                if (T) T[4 * k + m] = p_t[m];
            }
            status[k] = kOk;
        }
    });
    return worst_status(status, entries);
}

}  // namespace

extern "C" {

CALVERA_API calvera_status calvera_tensor_of_principal(const calvera_complex principal[3],
                                                       const double euler[3],
                                                       calvera_complex eps[9]) {
    if (!principal || !euler || !eps) return CALVERA_BAD_ARGUMENT;
    bool finite = true;
    cplx p[3];
    for (int k = 0; k < 3; ++k) {
        finite = finite && std::isfinite(principal[k].re) && std::isfinite(principal[k].im) &&
                 std::isfinite(euler[k]);
        p[k] = cplx(principal[k].re, principal[k].im);
    }
    if (!finite) {
        for (int m = 0; m < 9; ++m) eps[m] = calvera_complex{kNaN, kNaN};
        return CALVERA_NOT_FINITE;
    }
    const four_by_four::general::Tensor3 e =
        four_by_four::general::tensor_of_principal(p, euler[0], euler[1], euler[2]);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            eps[3 * j + i] = calvera_complex{e(i, j).real(), e(i, j).imag()};
    return CALVERA_OK;
}

CALVERA_API calvera_status calvera_tensor_stack_check(const calvera_tensor_stack *stack,
                                                      int32_t n_sets, int32_t *layer,
                                                      const char **argument, const char **rule) {
    StackFault fault;
    if (physical::check_tensor_stack(stack, n_sets > 0 ? n_sets : 0, &fault) == kOk)
        return CALVERA_OK;
    if (layer) *layer = fault.layer;
    if (argument) *argument = fault.argument;
    if (rule) *rule = fault.rule;
    return CALVERA_BAD_STACK;
}

CALVERA_API calvera_status calvera_solve_tensor_4x4(const calvera_tensor_stack *stack, int32_t n_w,
                                                    const double *wavelengths, int32_t n_p,
                                                    const double *angles, const double *azimuths,
                                                    calvera_complex *r, calvera_complex *t,
                                                    double *R, double *T, int32_t *status,
                                                    int32_t n_threads) {
    try {
        return static_cast<calvera_status>(solve_tensor_grid(
            stack, n_w, wavelengths, n_p, angles, azimuths, r, t, R, T, status, n_threads));
    } catch (...) {
        // The last guard: nothing may reach the host.
        const int64_t entries = static_cast<int64_t>(n_w) * n_p;
        if (status && n_w >= 0 && n_p >= 0 && entries <= kMaxEntries)
            EntryOutputs(status).add(r, 4).add(t, 4).add(R, 4).add(T, 4).fail(0, entries,
                                                                              kNoMemory);
        return CALVERA_NO_MEMORY;
    }
}

}  // extern "C"
