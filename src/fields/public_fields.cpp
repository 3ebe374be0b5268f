// The public entry points of fields in depth and absorption per film
// (include/calvera/fields.h): each checks its arguments and the stack once,
// then forwards to field_profile.h and absorption.h; absorption sweeps run
// over pieces of at most kPieceEntries points (the sweep gives each point
// the same bits whatever the pieces), and an output the host left NULL
// goes to a buffer of the piece's size.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include "common/heap_array.h"

#include "calvera.h"
#include "common/entry_outputs.h"
#include "common/stack_check.h"
#include "common/status.h"
#include "fields/absorption.h"
#include "fields/profile.h"
#include "fields/status.h"

namespace {

using namespace calvera;

// Translates host calls into runs of the field and absorption routines, and their outcome codes
// back into public statuses. Both entry points refuse a negative count before touching an output,
// then judge pointers, the stack and the remaining values in that order, since each step reads
// what the one before it has checked. Failures go through a local fail lambda that overwrites the
// outputs, including results already written. The layers handed to the routines borrow their
// thicknesses from a Thicknesses object, which has to stay alive during the computation.
constexpr int64_t kPieceEntries = int64_t{1} << 14;

// The default branch takes in kFieldsBadInput as well as any code not listed, so an unknown
// outcome is reported as a bad value and not as success.
int32_t from_fields(int32_t code) {
    switch (code) {
        case fields::kFieldsComputed:
            return kOk;
        case fields::kFieldsSingular:
            return kSingular;
        case fields::kFieldsNoMemory:
            return kNoMemory;
        case fields::kFieldsNoStack:
            return kBadStack;
        default:
            return kBadValue;
    }
}

// The field routines read every thickness; those of the two half-spaces,
// which mean nothing, are taken as 0 when the host left them undefined.
struct Thicknesses {
    // Stays empty while the host's own array can be used as it is.
    HeapArray<double> copy;
    // Points either at the host's array or into copy, so a LayerStack built from it is valid only
    // as long as both this object and the host's stack are.
    const double *values;

    explicit Thicknesses(const calvera_stack &s) : values(s.thickness) {
        const int32_t last = s.n_layers - 1;
        // NaN, infinite and negative values all count as undefined.
        const auto defined = [](double d) { return std::isfinite(d) && d >= 0.0; };
        if (defined(s.thickness[0]) && defined(s.thickness[last])) return;
        // One undefined end is enough to set both to 0, while the films keep their values: {NaN,
        // 120, 80, 5} becomes {0, 120, 80, 0}. The host's array is left unchanged.
        copy.assign(s.thickness, s.thickness + s.n_layers);
        copy[0] = copy[static_cast<std::size_t>(last)] = 0.0;
        values = copy.data();
    }
};

LayerStack layers_with(const calvera_stack &s, const Thicknesses &d) {
    LayerStack layers = layers_of(s, 0);
    layers.thickness = d.values;
    return layers;
}

bool finite_polarisation(const calvera_complex *polarisation) {
    return finite(polarisation[0]) && finite(polarisation[1]);
}

}  // namespace

extern "C" {

// One direction and wavelength serve all depths, so a single fault, even in one depth, fails the
// whole call. Per depth, field holds three entries and intensity one.
CALVERA_API calvera_status calvera_field_profile(const calvera_stack *stack, double wavelength,
                                                 double angle, double azimuth,
                                                 const calvera_complex polarisation[2],
                                                 int32_t n_depths, const double *z,
                                                 calvera_complex *field, double *intensity) {
    // Returns before fail can be used, because a negative count gives no range of entries to fill.
    if (n_depths < 0) return CALVERA_BAD_ARGUMENT;
    auto fail = [&](int32_t code) {
        nan_entries(field, 3, 0, n_depths);
        nan_entries(intensity, 1, 0, n_depths);
        return static_cast<calvera_status>(code);
    };
    if (!polarisation || (n_depths > 0 && !z)) return fail(kBadArgument);
    if (check_stack(stack, StackRules{0, false}) != kOk) return fail(kBadStack);
    // Faults are gathered through worse_status before the call returns, so one fault does not hide
    // another that ranks worse.
    int32_t code = worse_status(wavelength_fault(wavelength), direction_fault(angle, azimuth));
    if (!finite_polarisation(polarisation)) code = worse_status(code, kNotFinite);
    for (int32_t i = 0; i < n_depths; ++i)
        if (!std::isfinite(z[i])) code = worse_status(code, kNotFinite);
    if (code != kOk) return fail(code);
    try {
        const Thicknesses d(*stack);
        HeapArray<Complex> field_buffer;
        HeapArray<double> intensity_buffer;
        const std::size_t depths = static_cast<std::size_t>(n_depths);
        // The routine is given two real arrays in either case; the buffer for an output the host
        // left out is dropped on return.
        if (!field) field_buffer.resize(3 * depths);
        if (!intensity) intensity_buffer.resize(depths);
        code = from_fields(fields::field_profile(layers_with(*stack, d), wavelength, angle, azimuth,
                                                 polarisation[0], polarisation[1], n_depths, z,
                                                 field ? field : field_buffer.data(),
                                                 intensity ? intensity : intensity_buffer.data()));
    } catch (...) {
        code = kNoMemory;  // allocation failures; nothing else may reach the host
    }
    return code == kOk ? CALVERA_OK : fail(code);
}

// Each point has its own status and can fail alone; the call returns the worst of them.
CALVERA_API calvera_status
calvera_absorption(const calvera_stack *stack, double wavelength, int32_t n_p, const double *angles,
                   const double *azimuths, const calvera_complex polarisation[2], double *absorbed,
                   double *reflected, double *transmitted, int32_t *status, int32_t n_threads) {
    if (n_p < 0) return CALVERA_BAD_ARGUMENT;
    // Needed before the stack is checked, since fail uses it as the width of absorbed. A null
    // stack or one below two layers gives 0; five layers give 3 films.
    const int64_t n_films =
        stack && stack->n_layers >= 2 ? static_cast<int64_t>(stack->n_layers) - 2 : 0;
    auto fail = [&](int64_t begin, int64_t end, int32_t code) {
        nan_entries(absorbed, n_films, begin, end);
        nan_entries(reflected, 1, begin, end);
        nan_entries(transmitted, 1, begin, end);
        mark_entries(status, begin, end, code);
        return code;
    };
    if (n_threads < 0 || !polarisation || (n_p > 0 && (!angles || !azimuths || !status)))
        return static_cast<calvera_status>(fail(0, n_p, kBadArgument));
    if (check_stack(stack, StackRules{0, false}) != kOk)
        return static_cast<calvera_status>(fail(0, n_p, kBadStack));
    // Comes after the pointer and stack checks, so a bad stack is refused even with no points, and
    // ensures that piece below is at least 1 and the loop advances.
    if (n_p == 0) return CALVERA_OK;
    int32_t call_fault = wavelength_fault(wavelength);
    if (!finite_polarisation(polarisation)) call_fault = worse_status(call_fault, kNotFinite);
    if (call_fault != kOk) return static_cast<calvera_status>(fail(0, n_p, call_fault));

    const std::size_t piece = static_cast<std::size_t>(std::min<int64_t>(n_p, kPieceEntries));
    int32_t worst = kOk;
    try {
        const Thicknesses d(*stack);
        const LayerStack layers = layers_with(*stack, d);
        HeapArray<double> absorbed_buffer, reflected_buffer, transmitted_buffer;
        // Sized for one piece and reused by the next: 40000 points run as 16384, 16384 and 7232,
        // so these buffers do not grow with n_p beyond one piece.
        if (!absorbed) absorbed_buffer.resize(static_cast<std::size_t>(n_films) * piece);
        if (!reflected) reflected_buffer.resize(piece);
        if (!transmitted) transmitted_buffer.resize(piece);
        // i0 is 64 bits wide because the last step may pass the largest int32_t when n_p is close
        // to it.
        for (int64_t i0 = 0; i0 < n_p; i0 += static_cast<int64_t>(piece)) {
            const int32_t points = static_cast<int32_t>(std::min<int64_t>(piece, n_p - i0));
            const int32_t swept = fields::absorption_sweep(
                layers, points, wavelength, angles + i0, azimuths + i0, polarisation[0],
                polarisation[1], absorbed ? absorbed + n_films * i0 : absorbed_buffer.data(),
                reflected ? reflected + i0 : reflected_buffer.data(),
                transmitted ? transmitted + i0 : transmitted_buffer.data(), status + i0, n_threads);
            // Gives up the whole call, so pieces that were already finished are overwritten as
            // failed too.
            if (swept == fields::kFieldsNoMemory)
                return static_cast<calvera_status>(fail(0, n_p, kNoMemory));
            for (int64_t k = i0; k < i0 + points; ++k) {
                // The direction is judged again here so that its own fault code wins over the code
                // the sweep left in status, which from_fields could only turn into a general one.
                int32_t code = direction_fault(angles[k], azimuths[k]);
                if (code == kOk) code = from_fields(status[k]);
                // Rewrites this one point: its outputs are failed and the routine's internal code
                // in status is replaced by the public one.
                if (code != kOk) fail(k, k + 1, code);
                worst = worse_status(worst, code);
            }
        }
    } catch (...) {
        return static_cast<calvera_status>(fail(0, n_p, kNoMemory));
    }
    return static_cast<calvera_status>(worst);
}

}  // extern "C"
