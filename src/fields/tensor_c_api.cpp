// The public entry points of fields and absorption in tensor stacks
// (include/calvera/tensor.h): each checks its arguments and the stack once;
// the absorption computes every point from its own inputs alone on the
// threads of common/threaded_sweep.h (the same bits for every thread
// count). Failed entries get NaN outputs and their status.
#include <cmath>
#include <complex>
#include <cstdint>

#include "calvera.h"
#include "common/entry_outputs.h"
#include "common/stack_check.h"
#include "common/status.h"
#include "common/threaded_sweep.h"
#include "fields/tensor_fields.h"
#include "four_by_four/stack_model.h"
#include "physical/general_solver.h"

namespace {

using namespace calvera;
using cplx = std::complex<double>;

// Computes fields in depth and absorbed fractions for tensor stacks by calling tensor_field once
// per depth and tensor_absorption once per point. Pointers are judged first, then the stack, then
// the values, because each check reads what the earlier ones have established. A fault at one
// depth fails a whole profile, whereas a faulty point of an absorption sweep fails alone and the
// call returns the worst status. The exported functions wrap the two workers, catch what they
// throw and mark all outputs as failed.
bool finite(const calvera_complex &z) { return std::isfinite(z.re) && std::isfinite(z.im); }

// Expects n_depths of at least 0, which the exported caller ensures. Each depth solves the stack
// afresh inside tensor_field, so the cost grows with the number of depths times the work for one
// stack.
int32_t profile(const calvera_tensor_stack *stack, double wavelength, double angle, double azimuth,
                const calvera_complex *polarisation, int32_t n_depths, const double *z,
                calvera_complex *field, double *intensity) {
    auto fail = [&](int32_t code) {
        nan_entries(field, 3, 0, n_depths);
        nan_entries(intensity, 1, 0, n_depths);
        return code;
    };
    if (!polarisation || (n_depths > 0 && !z)) return fail(kBadArgument);
    if (physical::check_tensor_stack(stack, 0) != kOk) return fail(kBadStack);
    int32_t code = worse_status(wavelength_fault(wavelength), direction_fault(angle, azimuth));
    if (!finite(polarisation[0]) || !finite(polarisation[1])) code = worse_status(code, kNotFinite);
    for (int32_t i = 0; i < n_depths; ++i)
        if (!std::isfinite(z[i])) code = worse_status(code, kNotFinite);
    if (code != kOk) return fail(code);
    // Computed only after the wavelength has passed its check.
    const double k0 = four_by_four::wave_constants(wavelength).k0;
    const cplx pol[2] = {cplx(polarisation[0].re, polarisation[0].im),
                         cplx(polarisation[1].re, polarisation[1].im)};
    // The depths are judged first, then written: a failure at any depth
    // fails the call.
    for (int32_t i = 0; i < n_depths; ++i) {
        cplx e[3];
        // The code needs no translation, as tensor_field already returns kOk or kSingular, and e
        // is filled only on kOk.
        code = fields::tensor_field(stack->n_layers, stack->eps, stack->thickness, k0, angle,
                                    azimuth, pol, z[i], e);
        // Overwrites the depths already written: a failure at depth 7 also fails depths 0 to 6.
        if (code != kOk) return fail(code);
        // Depth i takes entries 3 i to 3 i + 2, so depth 2 fills 6, 7 and 8.
        if (field)
            for (int k = 0; k < 3; ++k)
                field[3 * i + k] = calvera_complex{e[k].real(), e[k].imag()};
        // std::norm is the squared modulus, so a field of (1, i, 0) has intensity 2.
        if (intensity) intensity[i] = std::norm(e[0]) + std::norm(e[1]) + std::norm(e[2]);
    }
    return kOk;
}

int32_t absorption(const calvera_tensor_stack *stack, double wavelength, int32_t n_p,
                   const double *angles, const double *azimuths,
                   const calvera_complex *polarisation, double *absorbed, double *reflected,
                   double *transmitted, int32_t *status, int32_t n_threads) {
    // Worked out before the stack is checked because the failure paths need the width of absorbed;
    // a null stack or fewer than two layers gives 0.
    const int64_t n_films =
        stack && stack->n_layers >= 2 ? static_cast<int64_t>(stack->n_layers) - 2 : 0;
    // Ties each output to its number of values per point, so that every failure path below covers
    // the same arrays.
    const EntryOutputs out =
        EntryOutputs(status).add(absorbed, n_films).add(reflected, 1).add(transmitted, 1);
    // Must precede any use of out.fail, which takes the range from 0 to n_p.
    if (n_p < 0) return kBadArgument;
    // With no points the arrays and the polarisation may be missing; the return on n_p == 0
    // further down therefore has to stay ahead of the reads of polarisation.
    const bool arrays = n_p == 0 || (status && angles && azimuths && polarisation);
    if (n_threads < 0 || !arrays) {
        out.fail(0, n_p, kBadArgument);
        return kBadArgument;
    }
    if (physical::check_tensor_stack(stack, 0) != kOk) {
        out.fail(0, n_p, kBadStack);
        return kBadStack;
    }
    if (n_p == 0) return kOk;
    int32_t call_fault = wavelength_fault(wavelength);
    if (!finite(polarisation[0]) || !finite(polarisation[1]))
        call_fault = worse_status(call_fault, kNotFinite);
    // A bad wavelength or polarisation concerns all points alike, so they all get this code and no
    // sweep starts.
    if (call_fault != kOk) {
        out.fail(0, n_p, call_fault);
        return call_fault;
    }
    const double k0 = four_by_four::wave_constants(wavelength).k0;
    const cplx pol[2] = {cplx(polarisation[0].re, polarisation[0].im),
                         cplx(polarisation[1].re, polarisation[1].im)};
    // Each run writes only the entries of its own points and reads shared inputs that do not
    // change, so the threads need no lock.
    threaded_sweep(SweepPlan{n_p, n_threads}, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            int32_t code = direction_fault(angles[i], azimuths[i]);
            double r = 0.0, t = 0.0;
            // Point i owns n_films values from n_films * i on: with 3 films, point 2 fills 6, 7
            // and 8. A null pointer is fine here, as tensor_absorption tests it.
            double *a = absorbed ? absorbed + n_films * i : nullptr;
            if (code == kOk)
                code = fields::tensor_absorption(stack->n_layers, stack->eps, stack->thickness, k0,
                                                 angles[i], azimuths[i], pol, a, &r, &t);
            // tensor_absorption may have stored some films before it failed, so the whole entry is
            // recorded as failed.
            if (code != kOk) {
                out.record(i, code);
                continue;
            }
            if (reflected) reflected[i] = r;
            if (transmitted) transmitted[i] = t;
            status[i] = kOk;
        }
    });
    // Taken from the finished statuses after the sweep, so it does not depend on the order in
    // which threads end.
    return worst_status(status, n_p);
}

}  // namespace

extern "C" {

CALVERA_API calvera_status calvera_tensor_field_profile(const calvera_tensor_stack *stack,
                                                        double wavelength, double angle,
                                                        double azimuth,
                                                        const calvera_complex polarisation[2],
                                                        int32_t n_depths, const double *z,
                                                        calvera_complex *field, double *intensity) {
    // Stands before the try block because the handler below fills the entries from 0 to n_depths.
    if (n_depths < 0) return CALVERA_BAD_ARGUMENT;
    try {
        return static_cast<calvera_status>(profile(stack, wavelength, angle, azimuth, polarisation,
                                                   n_depths, z, field, intensity));
    } catch (...) {
        nan_entries(field, 3, 0, n_depths);
        nan_entries(intensity, 1, 0, n_depths);
        return CALVERA_NO_MEMORY;
    }
}

CALVERA_API calvera_status calvera_tensor_absorption(
    const calvera_tensor_stack *stack, double wavelength, int32_t n_p, const double *angles,
    const double *azimuths, const calvera_complex polarisation[2], double *absorbed,
    double *reflected, double *transmitted, int32_t *status, int32_t n_threads) {
    try {
        return static_cast<calvera_status>(absorption(stack, wavelength, n_p, angles, azimuths,
                                                      polarisation, absorbed, reflected,
                                                      transmitted, status, n_threads));
    } catch (...) {
        // Computed again here since the worker's own value is gone once it has thrown.
        const int64_t n_films =
            stack && stack->n_layers >= 2 ? static_cast<int64_t>(stack->n_layers) - 2 : 0;
        // The handler can be reached with arguments of any kind, so it tests the two that the
        // failure record depends on.
        if (status && n_p >= 0)
            EntryOutputs(status)
                .add(absorbed, n_films)
                .add(reflected, 1)
                .add(transmitted, 1)
                .fail(0, n_p, kNoMemory);
        return CALVERA_NO_MEMORY;
    }
}

}  // extern "C"
