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

}  // extern "C"
