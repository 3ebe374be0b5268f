// The legacy families' translations of the status vocabulary (see status.h):
// one table per family, indexed by the status code.
#include "common/status.h"

namespace calvera {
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
