// The release-0.1 entry points of fields and absorption (calvera_legacy.h): they refuse
// what the host must not pass (no layers, non-finite or out-of-range
// values), then forward to the C++ routines of profile.h and
// absorption.h. Nothing is printed and nothing kept between calls.
//
// The public entry points of fields in depth and absorption per film
// (include/calvera/fields.h): each checks its arguments and the stack once,
// then forwards to profile.h and absorption.h; absorption sweeps run
// over pieces of at most kPieceEntries points (the sweep gives each point
// the same bits whatever the pieces), and an output the host left NULL
// goes to a buffer of the piece's size.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "calvera.h"
#include "common/entry_outputs.h"
#include "common/heap_array.h"
#include "common/layer_stack.h"
#include "common/numbers.h"
#include "common/stack_check.h"
#include "common/status.h"
#include "fields/absorption.h"
#include "fields/profile.h"

namespace {

namespace fields = calvera::fields;
namespace legacy = calvera::legacy;

// Every layer value finite, no negative thickness, and an incidence medium
// whose index sqrt(Re eps_o) is real and positive.
bool valid_stack(const calvera::LayerStack &s) {
    // Covers the two half-spaces as well as the films, so the thickness of the incidence and exit
    // media must also be finite and not negative, although solve_interfaces adds up film
    // thicknesses only.
    for (int32_t j = 0; j < s.n_layers; ++j) {
        if (!calvera::is_finite(s.eps_o[j]) || !calvera::is_finite(s.eps_e[j]) ||
            !std::isfinite(s.phi[j]) || !std::isfinite(s.theta[j]) ||
            !std::isfinite(s.thickness[j]) || s.thickness[j] < 0.0)
            return false;
    }
    // Reads layer 0 unconditionally, so callers must have refused n_layers < 1 beforehand.
    return s.eps_o[0].re > 0.0;
}

bool valid_wavelength(double wavelength) { return std::isfinite(wavelength) && wavelength > 0.0; }

// Gives a refused or failed sweep the same shape as a computed one: NaN in each fraction and one
// common code in each status. With n_films = 0 absorbed is not touched.
void fill_sweep(int32_t n_points, int32_t n_films, double *absorbed, double *reflected,
                double *transmitted, int32_t *status, int32_t value) {
    for (int32_t i = 0; i < n_points; ++i) {
        // The index is formed in 64 bits because films times points can pass the int32_t range:
        // 100 films at point 30,000,000 start at entry 3,000,000,000.
        for (int32_t k = 0; k < n_films; ++k) absorbed[static_cast<int64_t>(n_films) * i + k] = NAN;
        reflected[i] = NAN;
        transmitted[i] = NAN;
        status[i] = value;
    }
}

}  // namespace

extern "C" {

// Scalars arrive by pointer and are read directly, so the host has to supply each of them. Each
// path writes the status and returns the same value, and a refusal fills the outputs with NaN
// before returning.
CALVERA_API int32_t calvera_4x4_field_profile(const int32_t *n_layers, const Complex *eps_o,
                                              const Complex *eps_e, const double *phi,
                                              const double *theta, const double *thickness,
                                              const double *wavelength, const double *angle,
                                              const double *psi, const Complex *polarisation,
                                              const int32_t *n_depths, const double *z,
                                              Complex *field, double *intensity, int32_t *status) {
    // A negative count is treated as zero depths: z is then not read and no field is written, but
    // the stack and the incident wave are still checked and a status is still set.
    const int32_t depths = *n_depths > 0 ? *n_depths : 0;
    const int32_t n = *n_layers;
    // Has to come before valid_stack, which reads the first layer whatever the count.
    if (n < 1) {
        fields::fill_profile_nan(depths, field, intensity);
        return *status = legacy::kFieldsNoStack;
    }
    const calvera::LayerStack stack{n, thickness, theta, phi, eps_o, eps_e};
    bool valid = valid_stack(stack) && valid_wavelength(*wavelength) && std::isfinite(*angle) &&
                 std::isfinite(*psi) && calvera::is_finite(polarisation[0]) &&
                 calvera::is_finite(polarisation[1]);
    // Stops at the first non-finite depth, and reads none when an earlier check has already
    // failed. One bad depth refuses the whole profile.
    for (int32_t i = 0; valid && i < depths; ++i) valid = std::isfinite(z[i]);
    if (!valid) {
        fields::fill_profile_nan(depths, field, intensity);
        return *status = legacy::kFieldsBadInput;
    }
    try {
        *status = legacy::fields_code(fields::field_profile(stack, *wavelength, *angle, *psi,
                                                            polarisation[0], polarisation[1],
                                                            depths, z, field, intensity));
    } catch (...) {
        // No exception may reach the host; allocation failures are caught
        // inside, this is the last guard only.
        fields::fill_profile_nan(depths, field, intensity);
        *status = legacy::kFieldsNoMemory;
    }
    return *status;
}

CALVERA_API int32_t calvera_4x4_absorption(
    const int32_t *n_layers, const int32_t *n_points, const Complex *eps_o, const Complex *eps_e,
    const double *phi, const double *theta, const double *thickness, const double *wavelength,
    const double *angles, const double *psi, const Complex *polarisation, double *absorbed,
    double *reflected, double *transmitted, int32_t *status, const int32_t *n_threads) {
    const int32_t points = *n_points;
    // An empty sweep counts as computed: it returns before the layer count or any array is read,
    // and leaves status untouched.
    if (points <= 0) return legacy::kFieldsComputed;
    const int32_t n = *n_layers;
    if (n < 1) {
        // Without layers there is no film count to size absorbed by, so zero films are passed and
        // only reflected, transmitted and status are filled.
        fill_sweep(points, 0, absorbed, reflected, transmitted, status, legacy::kFieldsNoStack);
        return legacy::kFieldsNoStack;
    }
    // The two half-spaces are not films: 5 layers give 3 films, and a single medium gives 0
    // instead of -1.
    const int32_t n_films = n >= 2 ? n - 2 : 0;
    const calvera::LayerStack stack{n, thickness, theta, phi, eps_o, eps_e};
    // Only faults shared by the whole sweep are refused here. Angles and offsets are left to
    // absorption_sweep, which marks a non-finite one as kNotFinite at its own point and still
    // computes the others.
    if (!valid_stack(stack) || !valid_wavelength(*wavelength) ||
        !calvera::is_finite(polarisation[0]) || !calvera::is_finite(polarisation[1])) {
        fill_sweep(points, n_films, absorbed, reflected, transmitted, status,
                   legacy::kFieldsBadInput);
        return legacy::kFieldsBadInput;
    }
    try {
        // Passing legacy::fields_code makes the sweep write its statuses in the numbers of the
        // older interface; the default would write the public ones.
        return fields::absorption_sweep(stack, points, *wavelength, angles, psi, polarisation[0],
                                        polarisation[1], absorbed, reflected, transmitted, status,
                                        *n_threads, legacy::fields_code);
    } catch (...) {
        // Allocation failures are handled inside before anything is
        // computed, and the points neither allocate nor throw; this is the
        // last guard only.
        fill_sweep(points, n_films, absorbed, reflected, transmitted, status,
                   legacy::kFieldsNoMemory);
        return legacy::kFieldsNoMemory;
    }
}

}  // extern "C"

namespace {

using namespace calvera;

// 16384 points. This bounds the buffers that stand in for NULL outputs: with 3 films the one for
// absorbed holds at most 49152 doubles however long the sweep is.
constexpr int64_t kPieceEntries = int64_t{1} << 14;

bool finite_polarisation(const calvera_complex *polarisation) {
    return is_finite(polarisation[0]) && is_finite(polarisation[1]);
}

}  // namespace

extern "C" {

// A negative depth count is refused before fail exists, since there is then no valid output size
// to fill with NaN. Later refusals go through fail, so the outputs never keep stale values next to
// an error code.
CALVERA_API calvera_status calvera_field_profile(const calvera_stack *stack, double wavelength,
                                                 double angle, double azimuth,
                                                 const calvera_complex polarisation[2],
                                                 int32_t n_depths, const double *z,
                                                 calvera_complex *field, double *intensity) {
    if (n_depths < 0) return CALVERA_BAD_ARGUMENT;
    auto fail = [&](int32_t code) {
        nan_entries(field, 3, 0, n_depths);
        nan_entries(intensity, 1, 0, n_depths);
        return static_cast<calvera_status>(code);
    };
    // z may be NULL only when there are no depths to read from it.
    if (!polarisation || (n_depths > 0 && !z)) return fail(kBadArgument);
    if (check_stack(stack, StackRules{0, false}) != kOk) return fail(kBadStack);
    // From here on faults are gathered instead of returned one by one, so the code reported is the
    // worst among wavelength, direction, polarisation and depths, not the first one met.
    int32_t code = worse_status(wavelength_fault(wavelength), direction_fault(angle, azimuth));
    if (!finite_polarisation(polarisation)) code = worse_status(code, kNotFinite);
    for (int32_t i = 0; i < n_depths; ++i)
        if (!std::isfinite(z[i])) code = worse_status(code, kNotFinite);
    if (code != kOk) return fail(code);
    try {
        const CoreThickness d(*stack);
        HeapArray<Complex> field_buffer;
        HeapArray<double> intensity_buffer;
        const std::size_t depths = static_cast<std::size_t>(n_depths);
        // field_profile writes both outputs unconditionally, so an output the host left NULL needs
        // somewhere to go. The size is computed in std::size_t because 3 * n_depths would overflow
        // int32_t above 715,827,882 depths.
        if (!field) field_buffer.resize(3 * depths);
        if (!intensity) intensity_buffer.resize(depths);
        code = fields::field_profile(layers_of(*stack, d, 0), wavelength, angle, azimuth,
                                     polarisation[0], polarisation[1], n_depths, z,
                                     field ? field : field_buffer.data(),
                                     intensity ? intensity : intensity_buffer.data());
    } catch (...) {
        code = kNoMemory;  // allocation failures; nothing else may reach the host
    }
    return code == kOk ? CALVERA_OK : fail(code);
}

CALVERA_API calvera_status
calvera_absorption(const calvera_stack *stack, double wavelength, int32_t n_p, const double *angles,
                   const double *azimuths, const calvera_complex polarisation[2], double *absorbed,
                   double *reflected, double *transmitted, int32_t *status, int32_t n_threads) {
    // Worked out before the stack has been checked, because the failure paths need the output
    // shape too; hence the guards for a NULL stack and for fewer than two layers.
    const int64_t n_films =
        stack && stack->n_layers >= 2 ? static_cast<int64_t>(stack->n_layers) - 2 : 0;
    const EntryOutputs out =
        EntryOutputs(status).add(absorbed, n_films).add(reflected, 1).add(transmitted, 1);
    auto fail = [&](int32_t code) {
        out.fail(0, n_p, code);
        return static_cast<calvera_status>(code);
    };
    // The polarisation is not part of GridInputs, so it is checked here. A negative n_p is passed
    // on to check_grid_call, as fail would otherwise receive a negative range.
    if (!polarisation && n_p >= 0) return fail(kBadArgument);
    // The sweep is presented as a grid with a single wavelength, which is why the address of the
    // scalar is passed with a count of 1.
    const int32_t checked =
        check_grid_call(GridInputs{stack, 1, &wavelength, n_p, angles, azimuths, n_threads},
                        StackRules{0, false}, out);
    if (checked != kOk) return static_cast<calvera_status>(checked);
    // Placed after the argument checks, so an empty sweep with a NULL polarisation is still
    // refused.
    if (n_p == 0) return CALVERA_OK;
    // Wavelength and polarisation are common to all points, so a fault in either fails the whole
    // call. Directions are judged point by point after the sweep.
    int32_t call_fault = wavelength_fault(wavelength);
    if (!finite_polarisation(polarisation)) call_fault = worse_status(call_fault, kNotFinite);
    if (call_fault != kOk) return fail(call_fault);

    // At least 1, since n_p is positive here; the loop below relies on that to advance.
    const std::size_t piece = static_cast<std::size_t>(std::min<int64_t>(n_p, kPieceEntries));
    int32_t worst = kOk;
    try {
        const CoreThickness d(*stack);
        const LayerStack layers = layers_of(*stack, d, 0);
        HeapArray<double> absorbed_buffer, reflected_buffer, transmitted_buffer;
        if (!absorbed) absorbed_buffer.resize(static_cast<std::size_t>(n_films) * piece);
        if (!reflected) reflected_buffer.resize(piece);
        if (!transmitted) transmitted_buffer.resize(piece);
        // With n_p = 40000 the pieces hold 16384, 16384 and 7232 points. The 64-bit counter cannot
        // overflow when the last step goes past an n_p near the int32_t limit.
        for (int64_t i0 = 0; i0 < n_p; i0 += static_cast<int64_t>(piece)) {
            const int32_t points = static_cast<int32_t>(std::min<int64_t>(piece, n_p - i0));
            const int32_t swept = fields::absorption_sweep(
                layers, points, wavelength, angles + i0, azimuths + i0, polarisation[0],
                polarisation[1], absorbed ? absorbed + n_films * i0 : absorbed_buffer.data(),
                reflected ? reflected + i0 : reflected_buffer.data(),
                transmitted ? transmitted + i0 : transmitted_buffer.data(), status + i0, n_threads);
            // Running out of memory in one piece fails the full range from point 0, including
            // pieces already computed.
            if (swept == kNoMemory) return fail(kNoMemory);
            // Directions are indexed over the whole sweep, not within the piece. The code settle
            // returns for each point feeds the worst one, which becomes the return value.
            for (int64_t k = i0; k < i0 + points; ++k)
                worst = worse_status(worst, out.settle(k, direction_fault(angles[k], azimuths[k])));
        }
    } catch (...) {
        return fail(kNoMemory);
    }
    return static_cast<calvera_status>(worst);
}

}  // extern "C"
