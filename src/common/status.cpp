// The sentences of the status codes (status.h).
#include "common/status.h"

namespace calvera {

const char *status_string(int32_t status) {
    switch (status) {
        case kOk:
            return "computed";
        case kSingular:
            return "no solution at this entry (a singular matrix or an overflow)";
        case kNoLight:
            return "no light to divide by (no incident flux, m11 = 0 or S0 = 0)";
        case kOutOfRange:
            return "a wavelength outside a material's stated range";
        case kNotFinite:
            return "an input value NaN or infinite, or a model singular there";
        case kBadValue:
            return "an input outside its physical domain at this entry";
        case kBadStack:
            return "the stack is not valid: nothing computed";
        case kBadArgument:
            return "an argument outside its values: nothing computed";
        case kNoMemory:
            return "working memory could not be allocated: nothing computed";
        default:
            return "unknown status";
    }
}

}  // namespace calvera
