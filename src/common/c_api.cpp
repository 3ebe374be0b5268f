// The entry points every host needs before anything else: the version of
// the library loaded and the sentences of the status codes.
#include "calvera.h"
#include "common/status.h"

namespace {

// One public code against its value in common/status.h.
constexpr bool same_code(calvera_status outside, calvera::Status inside) {
    return static_cast<int32_t>(outside) == static_cast<int32_t>(inside);
}

static_assert(same_code(CALVERA_OK, calvera::kOk) &&
                  same_code(CALVERA_SINGULAR, calvera::kSingular) &&
                  same_code(CALVERA_NO_LIGHT, calvera::kNoLight) &&
                  same_code(CALVERA_OUT_OF_RANGE, calvera::kOutOfRange) &&
                  same_code(CALVERA_NOT_FINITE, calvera::kNotFinite) &&
                  same_code(CALVERA_BAD_VALUE, calvera::kBadValue) &&
                  same_code(CALVERA_BAD_STACK, calvera::kBadStack) &&
                  same_code(CALVERA_BAD_ARGUMENT, calvera::kBadArgument) &&
                  same_code(CALVERA_NO_MEMORY, calvera::kNoMemory) && calvera::kStatusCount == 9,
              "the public status enum takes its values from common/status.h");

}  // namespace

extern "C" {

CALVERA_API int32_t calvera_version(void) { return CALVERA_VERSION; }

CALVERA_API const char *calvera_status_string(int32_t status) {
    return calvera::status_string(status);
}

}  // extern "C"
