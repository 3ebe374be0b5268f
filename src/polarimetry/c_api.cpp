// The C entry points of the polarimetry routines: they check the counts and
// switches, loop over the points and forward each one to the C++ routines
// of mueller.h, stokes.h, generalised_ellipsometry.h and
// mueller_ellipsometry.h. The routines report the statuses of
// common/status.h, written here in the codes of the polarimetry family.
// Every point is independent and nothing is kept between calls, so the
// entry points are reentrant; a point costs some tens of floating-point operations, far
// below what a thread would save, so they run on the calling thread.
#include <cmath>
#include <cstdint>

#include "calvera.h"
#include "common/numbers.h"
#include "common/status.h"
#include "polarimetry/colour.h"
#include "polarimetry/generalised_ellipsometry.h"
#include "polarimetry/mueller.h"
#include "polarimetry/mueller_ellipsometry.h"
#include "polarimetry/stokes.h"

namespace {

namespace polarimetry = calvera::polarimetry;
namespace legacy = calvera::legacy;
using calvera::kBadValue;
using calvera::kNotFinite;
using calvera::kOk;
using calvera::worse_status;

// Marks every point of a call refused for a bad switch.
int32_t refuse_all(int64_t n, int32_t *status, double *a, int a_stride, double *b = nullptr,
                   int b_stride = 0) {
    for (int64_t i = 0; i < n; ++i) {
        calvera::fill_nan(a + a_stride * i, a_stride);
        if (b) calvera::fill_nan(b + b_stride * i, b_stride);
        status[i] = legacy::kPolarimetryBadArgument;
    }
    return legacy::kPolarimetryBadArgument;
}

// Writes the point's status in the family's codes; returns the worse of
// that and the call's status so far.
int32_t record(int32_t *status, int64_t i, int32_t point_status, int32_t call_status) {
    status[i] = legacy::polarimetry_code(point_status);
    return worse_status(call_status, status[i]);
}

}  // namespace

extern "C" {

CALVERA_API int32_t calvera_mueller(const int32_t *n_points, const Complex *jones, double *mueller,
                                    const int32_t *normalise, int32_t *status) {
    const int64_t n = *n_points;
    if (n <= 0) return legacy::kPolarimetryComputed;
    if (*normalise != 0 && *normalise != 1) return refuse_all(n, status, mueller, 16);
    int32_t call_status = legacy::kPolarimetryComputed;
    for (int64_t i = 0; i < n; ++i) {
        const Complex *j = jones + 4 * i;
        double *m = mueller + 16 * i;
        int32_t s = kOk;
        if (!calvera::all_finite(j, 4)) {
            calvera::fill_nan(m, 16);
            s = kNotFinite;
        } else {
            polarimetry::mueller_from_jones(j, m);
            if (*normalise == 1) s = polarimetry::normalise_mueller(m);
        }
        call_status = record(status, i, s, call_status);
    }
    return call_status;
}

CALVERA_API int32_t calvera_stokes(const int32_t *n_points, const double *mueller,
                                   const int32_t *n_inputs, const double *stokes_in,
                                   double *stokes_out, double *polarisation, int32_t *status) {
    const int64_t n = *n_points;
    if (n <= 0) return legacy::kPolarimetryComputed;
    const int64_t inputs = *n_inputs;
    if (inputs != 1 && inputs != n) return refuse_all(n, status, stokes_out, 4, polarisation, 3);
    // One input for every point is checked once.
    const int32_t shared_input = inputs == 1 ? polarimetry::check_stokes(stokes_in) : kOk;
    int32_t call_status = legacy::kPolarimetryComputed;
    for (int64_t i = 0; i < n; ++i) {
        const double *m = mueller + 16 * i;
        const double *in = stokes_in + (inputs == 1 ? 0 : 4 * i);
        double *out = stokes_out + 4 * i;
        double *pol = polarisation + 3 * i;
        int32_t s = inputs == 1 ? shared_input : polarimetry::check_stokes(in);
        if (s == kOk && !calvera::all_finite(m, 16)) s = kNotFinite;
        if (s != kOk) {
            calvera::fill_nan(out, 4);
            calvera::fill_nan(pol, 3);
        } else {
            polarimetry::transform_stokes(m, in, out);
            s = polarimetry::describe_stokes(out, &pol[0], &pol[1], &pol[2]);
        }
        call_status = record(status, i, s, call_status);
    }
    return call_status;
}

CALVERA_API int32_t calvera_stokes_of_ellipse(const int32_t *n_states, const double *azimuth,
                                              const double *ellipticity, double *stokes,
                                              int32_t *status) {
    const int64_t n = *n_states;
    int32_t call_status = legacy::kPolarimetryComputed;
    for (int64_t i = 0; i < n; ++i) {
        call_status = record(
            status, i, polarimetry::stokes_of_ellipse(azimuth[i], ellipticity[i], stokes + 4 * i),
            call_status);
    }
    return call_status;
}

CALVERA_API int32_t calvera_generalised_ellipsometry(const int32_t *n_points, const Complex *jones,
                                                     const int32_t *delta_convention, double *psi,
                                                     double *delta, int32_t *status) {
    const int64_t n = *n_points;
    if (n <= 0) return legacy::kPolarimetryComputed;
    if (*delta_convention != polarimetry::kDeltaBasis &&
        *delta_convention != polarimetry::kDeltaReversedReflectedP) {
        return refuse_all(n, status, psi, 3, delta, 3);
    }
    const polarimetry::DeltaConvention convention =
        static_cast<polarimetry::DeltaConvention>(*delta_convention);
    int32_t call_status = legacy::kPolarimetryComputed;
    for (int64_t i = 0; i < n; ++i) {
        call_status = record(status, i,
                             polarimetry::generalised_ellipsometry(jones + 4 * i, convention,
                                                                   psi + 3 * i, delta + 3 * i),
                             call_status);
    }
    return call_status;
}

CALVERA_API int32_t calvera_mueller_ellipsometry(const int32_t *n_points, const double *mueller,
                                                 const int32_t *delta_convention, double *angles,
                                                 int32_t *status) {
    const int64_t n = *n_points;
    if (n <= 0) return legacy::kPolarimetryComputed;
    if (*delta_convention != polarimetry::kDeltaBasis &&
        *delta_convention != polarimetry::kDeltaReversedReflectedP)
        return refuse_all(n, status, angles, 3);
    const polarimetry::DeltaConvention convention =
        static_cast<polarimetry::DeltaConvention>(*delta_convention);
    int32_t call_status = legacy::kPolarimetryComputed;
    for (int64_t i = 0; i < n; ++i)
        call_status =
            record(status, i,
                   polarimetry::mueller_ellipsometry(mueller + 16 * i, convention, angles + 3 * i),
                   call_status);
    return call_status;
}

// Colour of transmission spectra: checks the arguments once, then one
// spectrum after the other (each a few hundred operations).
CALVERA_API int32_t calvera_colour_of_spectra(int32_t illuminant, int32_t n_wavelengths,
                                              const double *wavelengths_nm, int32_t n_cells,
                                              const double *fractions, double *xyz, double *rgb,
                                              int32_t *status) {
    if (n_cells == 0) return calvera::kOk;
    if (n_cells < 0) return calvera::kBadArgument;
    const int64_t cells = n_cells;
    const auto fail = [&](int64_t i, int32_t code) {
        if (xyz) calvera::fill_nan(xyz + 3 * i, 3);
        if (rgb) calvera::fill_nan(rgb + 3 * i, 3);
        status[i] = code;
    };
    bool valid = illuminant >= 0 && illuminant < polarimetry::kIlluminantCount &&
                 n_wavelengths >= 1 &&
                 static_cast<int64_t>(n_wavelengths) * cells <= int64_t{2147483647};
    for (int32_t j = 0; valid && j < n_wavelengths; ++j)
        valid = std::isfinite(wavelengths_nm[j]) && wavelengths_nm[j] > 0.0 &&
                (j == 0 || wavelengths_nm[j] > wavelengths_nm[j - 1]);
    if (!valid) {
        for (int64_t i = 0; i < cells; ++i) fail(i, calvera::kBadArgument);
        return calvera::kBadArgument;
    }
    double weights[3 * polarimetry::kCieNodes];
    polarimetry::tristimulus_weights(static_cast<polarimetry::Illuminant>(illuminant), weights);
    int32_t call_status = calvera::kOk;
    for (int64_t i = 0; i < cells; ++i) {
        int32_t code = calvera::kOk;
        for (int32_t j = 0; j < n_wavelengths; ++j) {
            const double f = fractions[j * cells + i];
            if (!std::isfinite(f)) {
                code = calvera::kNotFinite;
                break;
            }
            if (f < 0.0) code = calvera::kBadValue;
        }
        call_status = worse_status(call_status, code);
        if (code != calvera::kOk) {
            fail(i, code);
            continue;
        }
        double c[3];
        polarimetry::tristimulus(weights, n_wavelengths, wavelengths_nm, fractions + i, cells, c);
        if (!(std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]))) {
            // Fractions near the largest double overflow the sums.
            call_status = worse_status(call_status, calvera::kSingular);
            fail(i, calvera::kSingular);
            continue;
        }
        if (xyz)
            for (int k = 0; k < 3; ++k) xyz[3 * i + k] = c[k];
        if (rgb) polarimetry::srgb_of_xyz(c, rgb + 3 * i);
        status[i] = calvera::kOk;
    }
    return call_status;
}

}  // extern "C"
