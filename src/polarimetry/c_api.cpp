// The release-0.1 entry points of polarimetry (calvera_legacy.h): they check the counts and
// switches, loop over the points and forward each one to the C++ routines
// of mueller.h, stokes.h, generalised_ellipsometry.h and
// mueller_ellipsometry.h. The routines report the statuses of
// common/status.h, written here in the codes of the polarimetry family.
// Every point is independent and nothing is kept between calls, so the
// entry points are reentrant; a point costs some tens of floating-point operations, far
// below what a thread would save, so they run on the calling thread.
//
// The public entry points of polarimetry (include/calvera/polarimetry.h):
// each checks its counts and switches, then takes the entries one by one
// through the C++ routines of mueller.h, stokes.h, generalised_ellipsometry.h,
// mueller_ellipsometry.h and polarisers.h, on the calling thread. An entry
// that fails has every output NaN.
#include <cmath>
#include <cstdint>

#include "calvera.h"
#include "common/entry_outputs.h"
#include "common/numbers.h"
#include "common/status.h"
#include "polarimetry/colour.h"
#include "polarimetry/generalised_ellipsometry.h"
#include "polarimetry/mueller.h"
#include "polarimetry/mueller_ellipsometry.h"
#include "polarimetry/polarisers.h"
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
    // The 64-bit index keeps a_stride * i from overflowing: at 16 values per point, a 32-bit
    // product would wrap from point 134217728 on.
    for (int64_t i = 0; i < n; ++i) {
        calvera::fill_nan(a + a_stride * i, a_stride);
        // The second array is optional because some callers have a single output. Without one, b
        // stays null and its stride is unused.
        if (b) calvera::fill_nan(b + b_stride * i, b_stride);
        status[i] = legacy::kPolarimetryBadArgument;
    }
    return legacy::kPolarimetryBadArgument;
}

// Writes the point's status in the family's codes; returns the worse of
// that and the call's status so far.
int32_t record(int32_t *status, int64_t i, int32_t point_status, int32_t call_status) {
    // The status is translated before it is compared, because the call's status is already in the
    // family's codes. Comparing the untranslated point_status would mix two numberings.
    status[i] = legacy::polarimetry_code(point_status);
    return worse_status(call_status, status[i]);
}

}  // namespace

extern "C" {

// Each point reads 4 complex Jones elements and writes 16 doubles. The matrix is built in place in
// the caller's array and then normalised there if asked, so the status of a point with finite
// input can only differ from kOk through normalise_mueller.
CALVERA_API int32_t calvera_mueller(const int32_t *n_points, const Complex *jones, double *mueller,
                                    const int32_t *normalise, int32_t *status) {
    const int64_t n = *n_points;
    // An empty call returns before the switch is read, so it succeeds whatever *normalise holds.
    if (n <= 0) return legacy::kPolarimetryComputed;
    if (*normalise != 0 && *normalise != 1) return refuse_all(n, status, mueller, 16);
    int32_t call_status = legacy::kPolarimetryComputed;
    for (int64_t i = 0; i < n; ++i) {
        const Complex *j = jones + 4 * i;
        double *m = mueller + 16 * i;
        int32_t s = kOk;
        // Finiteness is tested on the input, ahead of the conversion, so a NaN or infinite element
        // is reported as kNotFinite and mueller_from_jones sees finite values only.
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

// The input vectors are either one for the whole call or one per point. Each point goes through
// check, transform and describe in that order, since the description is taken from the transformed
// vector and not from the input.
CALVERA_API int32_t calvera_stokes(const int32_t *n_points, const double *mueller,
                                   const int32_t *n_inputs, const double *stokes_in,
                                   double *stokes_out, double *polarisation, int32_t *status) {
    const int64_t n = *n_points;
    if (n <= 0) return legacy::kPolarimetryComputed;
    const int64_t inputs = *n_inputs;
    // Any count between is refused, as there is no rule to pair it with the points: 3 inputs for 5
    // points mark all 5 as bad arguments. With n = 1 both forms coincide and the shared path is
    // taken.
    if (inputs != 1 && inputs != n) return refuse_all(n, status, stokes_out, 4, polarisation, 3);
    // One input for every point is checked once.
    const int32_t shared_input = inputs == 1 ? polarimetry::check_stokes(stokes_in) : kOk;
    int32_t call_status = legacy::kPolarimetryComputed;
    for (int64_t i = 0; i < n; ++i) {
        const double *m = mueller + 16 * i;
        // A shared input has an offset of zero, so every point reads the same four numbers.
        const double *in = stokes_in + (inputs == 1 ? 0 : 4 * i);
        double *out = stokes_out + 4 * i;
        double *pol = polarisation + 3 * i;
        int32_t s = inputs == 1 ? shared_input : polarimetry::check_stokes(in);
        // The verdict on the Stokes vector comes first: a point with both a refused input and a
        // non-finite matrix reports the code of check_stokes.
        if (s == kOk && !calvera::all_finite(m, 16)) s = kNotFinite;
        if (s != kOk) {
            calvera::fill_nan(out, 4);
            calvera::fill_nan(pol, 3);
        } else {
            polarimetry::transform_stokes(m, in, out);
            // The three description values are written straight to the caller's array, and the
            // status of this step becomes that of the point.
            s = polarimetry::describe_stokes(out, &pol[0], &pol[1], &pol[2]);
        }
        call_status = record(status, i, s, call_status);
    }
    return call_status;
}

// There is no switch to refuse here, so no early return is needed: for a count of zero or less the
// loop does not run and the call reports computed.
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

// The same convention holds for the whole call. Each point reads 4 Jones elements and fills 3
// values in psi and 3 in delta; checks on the numbers themselves are left to the routine, whose
// status is recorded as it comes.
CALVERA_API int32_t calvera_generalised_ellipsometry(const int32_t *n_points, const Complex *jones,
                                                     const int32_t *delta_convention, double *psi,
                                                     double *delta, int32_t *status) {
    const int64_t n = *n_points;
    if (n <= 0) return legacy::kPolarimetryComputed;
    // The integer is compared with both enumerators before the cast below, so the routine receives
    // one of the named conventions and no other value.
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

// The counterpart for Mueller input: 16 elements in and 3 angles out per point, with the two
// conventions accepted by calvera_generalised_ellipsometry.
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

namespace {

using namespace calvera;

// The checks every function makes before its first entry: a count >= 0,
// the arrays present when there are entries, a switch among its values.
// Returns kOk, or the code written to every entry.
int32_t check_call(int32_t n, bool arrays_present, bool switch_valid, const EntryOutputs &out) {
    // A negative count has no entries to mark, so the return value alone carries the refusal.
    if (n < 0) return kBadArgument;
    // Null arrays and bad switches matter only when there are entries, so a call with n = 0 passes
    // with null pointers. The status array is required along with the others.
    if (n > 0 && (!arrays_present || !out.status() || !switch_valid)) {
        out.fail(0, n, kBadArgument);
        return kBadArgument;
    }
    return kOk;
}

// Serves both the normalise flag and the delta convention, which take the values 0 and 1.
bool is_switch(int32_t value) { return value == 0 || value == 1; }

// The entries of a call: `checked` (check_call's code) when the call was
// refused or has none, else the worst of entry(k) over the entries, each
// recorded in `out` as it comes (the failure rule).
template <class Entry>
calvera_status each_entry(int32_t n, int32_t checked, const EntryOutputs &out, const Entry &entry) {
    // A refused call stops here because check_call has already dealt with its entries; running
    // them could read through a null array. For n = 0 the checked code is kOk, and that is
    // returned.
    if (checked != kOk || n == 0) return static_cast<calvera_status>(checked);
    int32_t worst = kOk;
    // One failing entry does not stop the loop: later entries are still computed, and the return
    // value keeps the worst code. The index is 64-bit, so products such as 16 * k in the entry
    // functions do not overflow.
    for (int64_t k = 0; k < n; ++k) worst = worse_status(worst, out.record(k, entry(k)));
    return static_cast<calvera_status>(worst);
}

}  // namespace

extern "C" {

// The entry function only returns a code; handling a failure is left to EntryOutputs, which was
// told of the 16 values per entry. That is why nothing is filled with NaN here, unlike in
// calvera_mueller.
CALVERA_API calvera_status calvera_mueller_of_jones(int32_t n, const calvera_complex *jones,
                                                    int32_t normalise, double *mueller,
                                                    int32_t *status) {
    const EntryOutputs out = EntryOutputs(status).add(mueller, 16);
    return each_entry(n, check_call(n, jones && mueller, is_switch(normalise), out), out,
                      [&](int64_t k) {
                          const Complex *j = jones + 4 * k;
                          double *m = mueller + 16 * k;
                          // The code starts as a failure and is replaced only once the input has
                          // proved finite, so a skipped conversion cannot be reported as kOk.
                          int32_t code = kNotFinite;
                          if (all_finite(j, 4)) {
                              polarimetry::mueller_from_jones(j, m);
                              // Without normalisation nothing after the conversion can fail, so
                              // the code is kOk; otherwise normalise_mueller decides it.
                              code = normalise == 1 ? polarimetry::normalise_mueller(m) : kOk;
                          }
                          return code;
                      });
}

// Takes the amplitudes and the power fractions of the same entry together, four of each, and needs
// both to be finite. There is no switch, hence the constant true passed to check_call.
CALVERA_API calvera_status calvera_mueller_of_transmission(int32_t n, const calvera_complex *t,
                                                           const double *T, double *mueller,
                                                           int32_t *status) {
    const EntryOutputs out = EntryOutputs(status).add(mueller, 16);
    return each_entry(n, check_call(n, t && T && mueller, true, out), out, [&](int64_t k) {
        const Complex *jones = t + 4 * k;
        const double *power = T + 4 * k;
        // The explicit int32_t gives all returns of the lambda the same type, which its deduced
        // return type requires.
        if (!all_finite(jones, 4) || !all_finite(power, 4)) return int32_t{kNotFinite};
        polarimetry::mueller_of_transmission(jones, power, mueller + 16 * k);
        return int32_t{kOk};
    });
}

CALVERA_API calvera_status calvera_stokes_of_mueller(int32_t n, const double *mueller,
                                                     int32_t n_inputs, const double *stokes_in,
                                                     double *stokes_out, double *polarisation,
                                                     int32_t *status) {
    const EntryOutputs out = EntryOutputs(status).add(stokes_out, 4).add(polarisation, 3);
    // polarisation is left out of the presence test because it is optional: with a null pointer
    // the Stokes vectors are still computed.
    return each_entry(
        n, check_call(n, mueller && stokes_in && stokes_out, n_inputs == 1 || n_inputs == n, out),
        out, [&](int64_t k) {
            const double *m = mueller + 16 * k;
            const double *in = stokes_in + (n_inputs == 1 ? 0 : 4 * k);
            double *s = stokes_out + 4 * k;
            // A shared input is checked again for each entry, so a bad one fails every entry with
            // the same code.
            int32_t code = polarimetry::check_stokes(in);
            if (code == kOk && !all_finite(m, 16)) code = kNotFinite;
            if (code == kOk) {
                polarimetry::transform_stokes(m, in, s);
                // The description goes to a local array first. This lets describe_stokes run, and
                // its code count, even when the caller passed no polarisation array, and nothing
                // is copied out unless it succeeded.
                double p[3];
                code = polarimetry::describe_stokes(s, &p[0], &p[1], &p[2]);
                if (code == kOk && polarisation)
                    for (int c = 0; c < 3; ++c) polarisation[3 * k + c] = p[c];
            }
            return code;
        });
}

// No finiteness test is made here: the code returned by stokes_of_ellipse for each azimuth and
// ellipticity pair is the entry's status.
CALVERA_API calvera_status calvera_stokes_of_ellipses(int32_t n, const double *azimuth,
                                                      const double *ellipticity, double *stokes,
                                                      int32_t *status) {
    const EntryOutputs out = EntryOutputs(status).add(stokes, 4);
    return each_entry(
        n, check_call(n, azimuth && ellipticity && stokes, true, out), out, [&](int64_t k) {
            return polarimetry::stokes_of_ellipse(azimuth[k], ellipticity[k], stokes + 4 * k);
        });
}

// psi and delta are registered as separate outputs of 3 values each, so a refused call covers
// both. Neither is optional.
CALVERA_API calvera_status calvera_ellipsometry_of_jones(int32_t n, const calvera_complex *jones,
                                                         int32_t delta_convention, double *psi,
                                                         double *delta, int32_t *status) {
    const EntryOutputs out = EntryOutputs(status).add(psi, 3).add(delta, 3);
    return each_entry(n, check_call(n, jones && psi && delta, is_switch(delta_convention), out),
                      out, [&](int64_t k) {
                          // each_entry runs this only after is_switch has accepted
                          // delta_convention, so the value cast is 0 or 1.
                          return polarimetry::generalised_ellipsometry(
                              jones + 4 * k,
                              static_cast<polarimetry::DeltaConvention>(delta_convention),
                              psi + 3 * k, delta + 3 * k);
                      });
}

// All three angles of an entry sit side by side in one array, so a single output of width 3 is
// registered, where the Jones form has two.
CALVERA_API calvera_status calvera_ellipsometry_of_mueller(int32_t n, const double *mueller,
                                                           int32_t delta_convention, double *angles,
                                                           int32_t *status) {
    const EntryOutputs out = EntryOutputs(status).add(angles, 3);
    return each_entry(
        n, check_call(n, mueller && angles, is_switch(delta_convention), out), out, [&](int64_t k) {
            return polarimetry::mueller_ellipsometry(
                mueller + 16 * k, static_cast<polarimetry::DeltaConvention>(delta_convention),
                angles + 3 * k);
        });
}

CALVERA_API calvera_status calvera_transmission_between_polarisers(int32_t n, const double *mueller,
                                                                   double polariser,
                                                                   double analyser,
                                                                   double *transmitted,
                                                                   int32_t *status) {
    const EntryOutputs out = EntryOutputs(status).add(transmitted, 1);
    // The two azimuths belong to the whole call and are tested once. A non-finite one is not a
    // refused argument: every entry then fails with kNotFinite, the code a non-finite matrix
    // gives.
    const bool azimuths_finite = std::isfinite(polariser) && std::isfinite(analyser);
    return each_entry(n, check_call(n, mueller && transmitted, true, out), out, [&](int64_t k) {
        const double *m = mueller + 16 * k;
        int32_t code = kNotFinite;
        if (azimuths_finite && all_finite(m, 16)) {
            transmitted[k] = polarimetry::transmission_between_polarisers(m, polariser, analyser);
            code = kOk;
        }
        return code;
    });
}

// Colour of transmission spectra: checks the arguments once, then one
// spectrum after the other (each a few hundred operations).
CALVERA_API calvera_status calvera_colour_of_spectra(int32_t illuminant, int32_t n_wavelengths,
                                                     const double *wavelengths_nm, int32_t n_cells,
                                                     const double *fractions, double *xyz,
                                                     double *rgb, int32_t *status) {
    // With no cells the call succeeds before any other argument is looked at, even if the pointers
    // are null.
    if (n_cells == 0) return CALVERA_OK;
    // Without a status array, or with a negative count, there is nowhere to record a failure, so
    // the call returns with nothing written. Everything below may rely on status being present.
    if (n_cells < 0 || !status) return CALVERA_BAD_ARGUMENT;
    const int64_t cells = n_cells;
    // Marks one cell as failed in whichever outputs the caller asked for; xyz and rgb may each be
    // null.
    const auto fail = [&](int64_t i, int32_t code) {
        if (xyz) calvera::fill_nan(xyz + 3 * i, 3);
        if (rgb) calvera::fill_nan(rgb + 3 * i, 3);
        status[i] = code;
    };
    // The pointers are tested first and the size last. The product is formed in 64 bits so that it
    // cannot wrap before the comparison: 50000 wavelengths for 50000 cells give 2500000000 and are
    // refused.
    bool valid = wavelengths_nm && fractions && illuminant >= 0 &&
                 illuminant < polarimetry::kIlluminantCount && n_wavelengths >= 1 &&
                 static_cast<int64_t>(n_wavelengths) * cells <= int64_t{2147483647};
    // The test of valid in the loop condition keeps a null wavelength array from being read.
    // Wavelengths must be finite, positive and strictly increasing, so 400, 400, 410 is refused at
    // the second value.
    for (int32_t j = 0; valid && j < n_wavelengths; ++j)
        valid = std::isfinite(wavelengths_nm[j]) && wavelengths_nm[j] > 0.0 &&
                (j == 0 || wavelengths_nm[j] > wavelengths_nm[j - 1]);
    if (!valid) {
        for (int64_t i = 0; i < cells; ++i) fail(i, calvera::kBadArgument);
        return CALVERA_BAD_ARGUMENT;
    }
    // The weights depend on the illuminant alone, so they are computed once and shared by all
    // cells.
    double weights[3 * polarimetry::kCieNodes];
    polarimetry::tristimulus_weights(static_cast<polarimetry::Illuminant>(illuminant), weights);
    int32_t call_status = calvera::kOk;
    for (int64_t i = 0; i < cells; ++i) {
        int32_t code = calvera::kOk;
        for (int32_t j = 0; j < n_wavelengths; ++j) {
            // Cells vary fastest: a cell's spectrum is spread over the array with a step of cells.
            // With 3 cells, cell 1 at wavelength 2 is element 2 * 3 + 1 = 7.
            const double f = fractions[j * cells + i];
            if (!std::isfinite(f)) {
                code = calvera::kNotFinite;
                break;
            }
            // A negative fraction is noted but the scan goes on, because a later non-finite value
            // takes precedence: -0.1 followed by NaN is reported as kNotFinite. The break above
            // keeps that code from being overwritten.
            if (f < 0.0) code = calvera::kBadValue;
        }
        call_status = worse_status(call_status, code);
        if (code != calvera::kOk) {
            // A bad spectrum costs only its own cell; the loop carries on with the next one.
            fail(i, code);
            continue;
        }
        double c[3];
        // Starting at fractions + i with a step of cells walks the same elements the scan above
        // checked, without copying the spectrum.
        polarimetry::tristimulus(weights, n_wavelengths, wavelengths_nm, fractions + i, cells, c);
        // The sums stay in a local array until they are known to be finite, so a cell's outputs
        // hold either a complete result or NaN. Finite fractions alone do not ensure this.
        if (!(std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]))) {
            // Fractions near the largest double overflow the sums.
            call_status = worse_status(call_status, calvera::kSingular);
            fail(i, calvera::kSingular);
            continue;
        }
        // Each output is written only if requested. The conversion to rgb reads the local values,
        // so it works without an xyz array.
        if (xyz)
            for (int k = 0; k < 3; ++k) xyz[3 * i + k] = c[k];
        if (rgb) polarimetry::srgb_of_xyz(c, rgb + 3 * i);
        status[i] = calvera::kOk;
    }
    return static_cast<calvera_status>(call_status);
}

}  // extern "C"
