// The one vocabulary of outcomes of the public entry points. The public
// enum calvera_status (include/calvera/types.h) takes its values from here,
// and so does every C++ core that reports a status. A larger code is a
// worse outcome: the status of a call is the largest status of its entries.
// The legacy routines' own codes, which hosts rely on, are listed at the
// end with the one place that translates to them.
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

// A constant English sentence for every code.
const char *status_string(int32_t status);

}  // namespace calvera

#endif
