// The entry points every host needs before anything else: the version of
// the library loaded, the sentences of the status codes and the check of a
// stack.
#include "calvera.h"
#include "common/stack_check.h"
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

CALVERA_API calvera_status calvera_stack_check(const calvera_stack *stack, int32_t n_sets,
                                               int32_t incoherent, int32_t *layer,
                                               const char **argument, const char **rule) {
    calvera::StackFault fault;
    const calvera::StackRules rules{n_sets > 0 ? n_sets : 0, incoherent != 0};
    if (calvera::check_stack(stack, rules, &fault) == calvera::kOk) return CALVERA_OK;
    if (layer) *layer = fault.layer;
    if (argument) *argument = fault.argument;
    if (rule) *rule = fault.rule;
    return CALVERA_BAD_STACK;
}

}  // extern "C"
