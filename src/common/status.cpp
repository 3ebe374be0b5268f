// The legacy families' translations of the status vocabulary (see status.h).
#include "common/status.h"

namespace calvera {
namespace legacy {

int32_t sweep_code(int32_t status) {
    switch (status) {
        case kOk:
            return kSweepOk;
        case kSingular:
        case kNoLight:
            return kSweepSingular;
        case kNoMemory:
            return kSweepNoMemory;
        case kBadStack:
            return kSweepNoStack;
        default:
            return kSweepBadArgument;
    }
}

int32_t polarimetry_code(int32_t status) {
    switch (status) {
        case kOk:
            return kPolarimetryComputed;
        case kNoLight:
            return kPolarimetryNoIntensity;
        case kSingular:
        case kNotFinite:
            return kPolarimetryNotFinite;
        case kBadValue:
        case kOutOfRange:
            return kPolarimetryNotPhysical;
        default:
            return kPolarimetryBadArgument;
    }
}

int32_t fields_code(int32_t status) {
    switch (status) {
        case kOk:
            return kFieldsComputed;
        case kSingular:
            return kFieldsSingular;
        case kNoMemory:
            return kFieldsNoMemory;
        case kBadStack:
            return kFieldsNoStack;
        default:
            return kFieldsBadInput;
    }
}

int32_t translate_statuses(int32_t *status, int64_t n, int32_t (*translate)(int32_t)) {
    int32_t worst = 0;
    for (int64_t k = 0; k < n; ++k) {
        status[k] = translate(status[k]);
        if (status[k] > worst) worst = status[k];
    }
    return worst;
}

}  // namespace legacy
}  // namespace calvera
