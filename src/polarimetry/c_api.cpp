// The C entry points of the polarimetry routines: they check the counts and
// switches, loop over the points and forward each one to the C++ routines
// of mueller.h, stokes.h and generalised_ellipsometry.h. Every point is
// independent and nothing is kept between calls, so the entry points are
// reentrant; a point costs some tens of floating-point operations, far
// below what a thread would save, so they run on the calling thread.
#include <cmath>
#include <cstdint>

#include "calvera.h"
#include "polarimetry/generalised_ellipsometry.h"
#include "polarimetry/mueller.h"
#include "polarimetry/status.h"
#include "polarimetry/stokes.h"

namespace {

namespace polarimetry = calvera::polarimetry;

bool finite_jones(const Complex *j) {
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(j[k].re) || !std::isfinite(j[k].im)) return false;
    return true;
}

bool finite_values(const double *x, int n) {
    for (int k = 0; k < n; ++k)
        if (!std::isfinite(x[k])) return false;
    return true;
}

void fill_nan(double *x, int n) {
    for (int k = 0; k < n; ++k) x[k] = NAN;
}

// Marks every point of a call refused for a bad switch.
int32_t refuse_all(int64_t n, int32_t *status, double *a, int a_stride, double *b = nullptr,
                   int b_stride = 0) {
    for (int64_t i = 0; i < n; ++i) {
        fill_nan(a + a_stride * i, a_stride);
        if (b) fill_nan(b + b_stride * i, b_stride);
        status[i] = polarimetry::kPolarimetryBadArgument;
    }
    return polarimetry::kPolarimetryBadArgument;
}

int32_t worse(int32_t a, int32_t b) { return a > b ? a : b; }

}  // namespace

extern "C" {

CALVERA_API int32_t calvera_mueller(const int32_t *n_points, const Complex *jones, double *mueller,
                                    const int32_t *normalise, int32_t *status) {
    const int64_t n = *n_points;
    if (n <= 0) return polarimetry::kPolarimetryComputed;
    if (*normalise != 0 && *normalise != 1) return refuse_all(n, status, mueller, 16);
    int32_t call_status = polarimetry::kPolarimetryComputed;
    for (int64_t i = 0; i < n; ++i) {
        const Complex *j = jones + 4 * i;
        double *m = mueller + 16 * i;
        int32_t s = polarimetry::kPolarimetryComputed;
        if (!finite_jones(j)) {
            fill_nan(m, 16);
            s = polarimetry::kPolarimetryNotFinite;
        } else {
            polarimetry::mueller_from_jones(j, m);
            if (*normalise == 1) s = polarimetry::normalise_mueller(m);
        }
        status[i] = s;
        call_status = worse(call_status, s);
    }
    return call_status;
}

CALVERA_API int32_t calvera_stokes(const int32_t *n_points, const double *mueller,
                                   const int32_t *n_inputs, const double *stokes_in,
                                   double *stokes_out, double *polarisation, int32_t *status) {
    const int64_t n = *n_points;
    if (n <= 0) return polarimetry::kPolarimetryComputed;
    const int64_t inputs = *n_inputs;
    if (inputs != 1 && inputs != n) return refuse_all(n, status, stokes_out, 4, polarisation, 3);
    // One input for every point is checked once.
    const int32_t shared_input = inputs == 1 ? polarimetry::check_stokes(stokes_in) : 0;
    int32_t call_status = polarimetry::kPolarimetryComputed;
    for (int64_t i = 0; i < n; ++i) {
        const double *m = mueller + 16 * i;
        const double *in = stokes_in + (inputs == 1 ? 0 : 4 * i);
        double *out = stokes_out + 4 * i;
        double *pol = polarisation + 3 * i;
        int32_t s = inputs == 1 ? shared_input : polarimetry::check_stokes(in);
        if (s == polarimetry::kPolarimetryComputed && !finite_values(m, 16))
            s = polarimetry::kPolarimetryNotFinite;
        if (s != polarimetry::kPolarimetryComputed) {
            fill_nan(out, 4);
            fill_nan(pol, 3);
        } else {
            polarimetry::transform_stokes(m, in, out);
            s = polarimetry::describe_stokes(out, &pol[0], &pol[1], &pol[2]);
        }
        status[i] = s;
        call_status = worse(call_status, s);
    }
    return call_status;
}

CALVERA_API int32_t calvera_stokes_of_ellipse(const int32_t *n_states, const double *azimuth,
                                              const double *ellipticity, double *stokes,
                                              int32_t *status) {
    const int64_t n = *n_states;
    int32_t call_status = polarimetry::kPolarimetryComputed;
    for (int64_t i = 0; i < n; ++i) {
        status[i] = polarimetry::stokes_of_ellipse(azimuth[i], ellipticity[i], stokes + 4 * i);
        call_status = worse(call_status, status[i]);
    }
    return call_status;
}

CALVERA_API int32_t calvera_generalised_ellipsometry(const int32_t *n_points, const Complex *jones,
                                                     const int32_t *delta_convention, double *psi,
                                                     double *delta, int32_t *status) {
    const int64_t n = *n_points;
    if (n <= 0) return polarimetry::kPolarimetryComputed;
    if (*delta_convention != polarimetry::kDeltaBasis &&
        *delta_convention != polarimetry::kDeltaReversedReflectedP) {
        return refuse_all(n, status, psi, 3, delta, 3);
    }
    const polarimetry::DeltaConvention convention =
        static_cast<polarimetry::DeltaConvention>(*delta_convention);
    int32_t call_status = polarimetry::kPolarimetryComputed;
    for (int64_t i = 0; i < n; ++i) {
        status[i] = polarimetry::generalised_ellipsometry(jones + 4 * i, convention, psi + 3 * i,
                                                          delta + 3 * i);
        call_status = worse(call_status, status[i]);
    }
    return call_status;
}

}  // extern "C"
