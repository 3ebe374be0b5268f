// The C entry points of the field and absorption routines: they refuse
// what the host must not pass (no layers, non-finite or out-of-range
// values), then forward to the C++ routines of profile.h and
// absorption.h. Nothing is printed and nothing kept between calls.
#include <cmath>
#include <cstdint>

#include "calvera.h"
#include "common/layer_stack.h"
#include "fields/absorption.h"
#include "fields/profile.h"
#include "fields/status.h"

namespace {

namespace fields = calvera::fields;

bool finite(Complex z) { return std::isfinite(z.re) && std::isfinite(z.im); }

// Every layer value finite, no negative thickness, and an incidence medium
// whose index sqrt(Re eps_o) is real and positive.
bool valid_stack(const calvera::LayerStack &s) {
    for (int32_t j = 0; j < s.n_layers; ++j) {
        if (!finite(s.eps_o[j]) || !finite(s.eps_e[j]) || !std::isfinite(s.phi[j]) ||
            !std::isfinite(s.theta[j]) || !std::isfinite(s.thickness[j]) || s.thickness[j] < 0.0)
            return false;
    }
    return s.eps_o[0].re > 0.0;
}

bool valid_wavelength(double wavelength) { return std::isfinite(wavelength) && wavelength > 0.0; }

void fill_profile_nan(int32_t n_depths, Complex *field, double *intensity) {
    for (int32_t i = 0; i < n_depths; ++i) {
        for (int k = 0; k < 3; ++k) field[3 * i + k] = Complex{NAN, NAN};
        intensity[i] = NAN;
    }
}

void fill_sweep(int32_t n_points, int32_t n_films, double *absorbed, double *reflected,
                double *transmitted, int32_t *status, int32_t value) {
    for (int32_t i = 0; i < n_points; ++i) {
        for (int32_t k = 0; k < n_films; ++k) absorbed[static_cast<int64_t>(n_films) * i + k] = NAN;
        reflected[i] = NAN;
        transmitted[i] = NAN;
        status[i] = value;
    }
}

}  // namespace

extern "C" {

CALVERA_API int32_t calvera_4x4_field_profile(const int32_t *n_layers, const Complex *eps_o,
                                              const Complex *eps_e, const double *phi,
                                              const double *theta, const double *thickness,
                                              const double *wavelength, const double *angle,
                                              const double *psi, const Complex *polarisation,
                                              const int32_t *n_depths, const double *z,
                                              Complex *field, double *intensity, int32_t *status) {
    const int32_t depths = *n_depths > 0 ? *n_depths : 0;
    const int32_t n = *n_layers;
    if (n < 1) {
        fill_profile_nan(depths, field, intensity);
        return *status = fields::kFieldsNoStack;
    }
    const calvera::LayerStack stack{n, thickness, theta, phi, eps_o, eps_e};
    bool valid = valid_stack(stack) && valid_wavelength(*wavelength) && std::isfinite(*angle) &&
                 std::isfinite(*psi) && finite(polarisation[0]) && finite(polarisation[1]);
    for (int32_t i = 0; valid && i < depths; ++i) valid = std::isfinite(z[i]);
    if (!valid) {
        fill_profile_nan(depths, field, intensity);
        return *status = fields::kFieldsBadInput;
    }
    try {
        *status = fields::field_profile(stack, *wavelength, *angle, *psi, polarisation[0],
                                        polarisation[1], depths, z, field, intensity);
    } catch (...) {
        // No exception may reach the host; allocation failures are caught
        // inside, this is the last guard only.
        fill_profile_nan(depths, field, intensity);
        *status = fields::kFieldsNoMemory;
    }
    return *status;
}

CALVERA_API int32_t calvera_4x4_absorption(
    const int32_t *n_layers, const int32_t *n_points, const Complex *eps_o, const Complex *eps_e,
    const double *phi, const double *theta, const double *thickness, const double *wavelength,
    const double *angles, const double *psi, const Complex *polarisation, double *absorbed,
    double *reflected, double *transmitted, int32_t *status, const int32_t *n_threads) {
    const int32_t points = *n_points;
    if (points <= 0) return fields::kFieldsComputed;
    const int32_t n = *n_layers;
    if (n < 1) {
        fill_sweep(points, 0, absorbed, reflected, transmitted, status, fields::kFieldsNoStack);
        return fields::kFieldsNoStack;
    }
    const int32_t n_films = n >= 2 ? n - 2 : 0;
    const calvera::LayerStack stack{n, thickness, theta, phi, eps_o, eps_e};
    if (!valid_stack(stack) || !valid_wavelength(*wavelength) || !finite(polarisation[0]) ||
        !finite(polarisation[1])) {
        fill_sweep(points, n_films, absorbed, reflected, transmitted, status,
                   fields::kFieldsBadInput);
        return fields::kFieldsBadInput;
    }
    try {
        return fields::absorption_sweep(stack, points, *wavelength, angles, psi, polarisation[0],
                                        polarisation[1], absorbed, reflected, transmitted, status,
                                        *n_threads);
    } catch (...) {
        // Allocation failures are handled inside before anything is
        // computed, and the points neither allocate nor throw; this is the
        // last guard only.
        fill_sweep(points, n_films, absorbed, reflected, transmitted, status,
                   fields::kFieldsNoMemory);
        return fields::kFieldsNoMemory;
    }
}

}  // extern "C"
