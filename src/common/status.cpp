// The sentences of the status codes, and the legacy families'
// translations of the status vocabulary (see status.h): one table per
// family, indexed by the status code.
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
namespace legacy {

namespace {

using Table = int32_t[kStatusCount];

// kOk, kSingular, kNoLight, kOutOfRange, kNotFinite, kBadValue, kBadStack,
// kBadArgument, kNoMemory in that order.
constexpr Table kSweepCodes = {kSweepOk,          kSweepSingular,    kSweepSingular,
                               kSweepBadArgument, kSweepBadArgument, kSweepBadArgument,
                               kSweepNoStack,     kSweepBadArgument, kSweepNoMemory};
constexpr Table kPolarimetryCodes = {
    kPolarimetryComputed,    kPolarimetryNotFinite,   kPolarimetryNoIntensity,
    kPolarimetryNotPhysical, kPolarimetryNotFinite,   kPolarimetryNotPhysical,
    kPolarimetryBadArgument, kPolarimetryBadArgument, kPolarimetryBadArgument};
constexpr Table kFieldsCodes = {kFieldsComputed, kFieldsSingular, kFieldsBadInput,
                                kFieldsBadInput, kFieldsBadInput, kFieldsBadInput,
                                kFieldsNoStack,  kFieldsBadInput, kFieldsNoMemory};

// A code outside the vocabulary is an argument error in every family.
int32_t look_up(const Table &table, int32_t status, int32_t unknown) {
    return status >= 0 && status < kStatusCount ? table[status] : unknown;
}

}  // namespace

int32_t sweep_code(int32_t status) { return look_up(kSweepCodes, status, kSweepBadArgument); }

int32_t polarimetry_code(int32_t status) {
    return look_up(kPolarimetryCodes, status, kPolarimetryBadArgument);
}

int32_t fields_code(int32_t status) { return look_up(kFieldsCodes, status, kFieldsBadInput); }

}  // namespace legacy
}  // namespace calvera
