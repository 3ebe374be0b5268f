// The one vocabulary of outcomes of the public entry points. The public
// enum calvera_status (include/calvera/types.h) takes its values from here,
// and so does every C++ core that reports a status. A larger code is a
// worse outcome: the status of a call is the largest status of its entries.
// The legacy routines' own codes, which hosts rely on, are listed at the
// end with the one function per family that translates to them.
#ifndef CALVERA_COMMON_STATUS_H
#define CALVERA_COMMON_STATUS_H

#include <cstdint>

namespace calvera {

enum Status : int32_t {
    kOk = 0,           // computed
    kSingular = 1,     // no solution at this entry: a singular matrix, overflow
    kNoLight = 2,      // nothing to divide by: no incident flux, m11 = 0, S0 = 0
    kOutOfRange = 3,   // a wavelength outside a material's stated range
    kNotFinite = 4,    // an input value NaN or infinite, or a model pole
    kBadValue = 5,     // an input outside its physical domain at this entry
    kBadStack = 6,     // the stack is not valid: nothing computed
    kBadArgument = 7,  // an argument outside its values: nothing computed
    kNoMemory = 8,     // working memory not allocated: nothing computed
};

constexpr int32_t kStatusCount = 9;

// The worse of two outcomes.
inline int32_t worse_status(int32_t a, int32_t b) { return a > b ? a : b; }

// status[0 .. n-1] = code, one outcome for every entry; returns the code.
inline int32_t fill_status(int32_t *status, int64_t n, int32_t code) {
    for (int64_t k = 0; k < n; ++k) status[k] = code;
    return code;
}

// The worst status of status[0 .. n-1] (kOk for none).
inline int32_t worst_status(const int32_t *status, int64_t n) {
    int32_t worst = kOk;
    for (int64_t k = 0; k < n; ++k) worst = worse_status(worst, status[k]);
    return worst;
}

// A constant English sentence for every code.
const char *status_string(int32_t status);

// The numbers a core writes for its statuses: the vocabulary's own
// (public_codes) or a legacy family's (below). A core that writes a status
// per entry takes one of these and applies it as it writes, so a host whose
// status array shares memory with another output finds in it what the
// family's routines always left there.
using StatusCodes = int32_t (*)(int32_t status);

inline int32_t public_codes(int32_t status) { return status; }

// The legacy routines' codes. Hosts of release 0.1 read these numbers, so
// they stay as they were, family by family: each family's entry points
// have the cores write them through the family's function (in each family
// a larger code is a worse outcome too, so the largest code of a call is
// the translation of its worst status).
namespace legacy {

// The sweeps: calvera_4x4_sweep, calvera_4x4_physical, calvera_2x2_physical,
// calvera_4x4_spectral, calvera_2x2_spectral, calvera_incoherent_4x4,
// calvera_mueller_average and calvera_spectral_nodes.
enum SweepCode : int32_t {
    kSweepOk = 0,           // computed
    kSweepSingular = 1,     // a singular matrix or no flux to divide by
    kSweepNoMemory = 2,     // working memory not allocated: nothing computed
    kSweepNoStack = 3,      // n_layers < 1: nothing read or computed
    kSweepBadArgument = 4,  // an argument or a point outside its values
};

// The polarimetry routines: calvera_mueller, calvera_stokes*,
// calvera_generalised_ellipsometry and calvera_mueller_ellipsometry.
enum PolarimetryCode : int32_t {
    kPolarimetryComputed = 0,
    kPolarimetryNoIntensity = 1,  // m11 = 0 or S0 = 0 where it divides
    kPolarimetryNotFinite = 2,    // an input entry NaN or infinite
    kPolarimetryNotPhysical = 3,  // a Stokes vector or ellipticity outside its range
    kPolarimetryBadArgument = 4,  // a switch outside its values: nothing computed
};

// The field and absorption routines: calvera_4x4_field_profile and
// calvera_4x4_absorption.
enum FieldsCode : int32_t {
    kFieldsComputed = 0,
    kFieldsSingular = 1,  // no solution for the mode amplitudes, or overflow
    kFieldsNoMemory = 2,  // working memory not allocated: nothing computed
    kFieldsNoStack = 3,   // n_layers < 1: nothing read
    kFieldsBadInput = 4,  // an input outside its domain
};

int32_t sweep_code(int32_t status);
int32_t polarimetry_code(int32_t status);
int32_t fields_code(int32_t status);

}  // namespace legacy

}  // namespace calvera

#endif
