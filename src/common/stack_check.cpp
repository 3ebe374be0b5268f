// The one check of a host's stack (stack_check.h).
#include "common/stack_check.h"

#include <cmath>

#include "common/entry_outputs.h"
#include "common/numbers.h"
#include "common/status.h"

namespace calvera {

namespace {

// Tests a host's stack rule by rule and stops at the first breach, which broken() stores in the
// optional fault and turns into kBadStack. The pointer and count tests must come first, since the
// loops after them index by n_layers and n_sets and read through the array pointers.
int32_t broken(StackFault *fault, int32_t layer, const char *argument, const char *rule) {
    if (fault) *fault = StackFault{layer, argument, rule};
    return kBadStack;
}

}  // namespace

int32_t check_stack(const calvera_stack *stack, StackRules rules, StackFault *fault) {
    if (stack == nullptr) return broken(fault, -1, "stack", "the stack must not be NULL");
    const calvera_stack &s = *stack;
    const int32_t n = s.n_layers;
    if (n < 1) return broken(fault, -1, "n_layers", "a stack needs at least one layer");
    // The test rules.n_sets > 0 keeps a stack with n_sets 0 from matching a rule of 0, which would
    // leave the loops over the sets empty.
    if (s.n_sets != 1 && !(rules.n_sets > 0 && s.n_sets == rules.n_sets)) {
        return broken(fault, -1, "n_sets",
                      rules.n_sets > 0 ? "one permittivity set, or one per wavelength (or node)"
                                       : "this function takes one permittivity set");
    }
    if (!s.eps_o || !s.eps_e || !s.theta || !s.phi || !s.thickness)
        return broken(fault, -1, "stack", "no array of a stack may be NULL (but coherent)");
    // Widened before multiplying, so the product of two int32_t counts cannot overflow.
    const int64_t values = static_cast<int64_t>(n) * s.n_sets;
    for (int64_t k = 0; k < values; ++k) {
        // The sets follow one another, n values each: with n = 3, k = 7 is layer 1 of set 2.
        const int32_t layer = static_cast<int32_t>(k % n);
        if (!is_finite(s.eps_o[k])) return broken(fault, layer, "eps_o", "must be finite");
        if (!is_finite(s.eps_e[k])) return broken(fault, layer, "eps_e", "must be finite");
    }
    for (int32_t j = 0; j < n; ++j) {
        if (!std::isfinite(s.theta[j])) return broken(fault, j, "theta", "must be finite");
        if (!std::isfinite(s.phi[j])) return broken(fault, j, "phi", "must be finite");
        // False for both outer media, so their thickness goes unread here and their flag may be 0
        // under any rules; with n = 1 or 2 no layer is inner.
        const bool inner = j > 0 && j < n - 1;
        if (inner && !(std::isfinite(s.thickness[j]) && s.thickness[j] >= 0.0))
            return broken(fault, j, "thickness", "must be finite and not negative");
        if (s.coherent) {
            const int32_t flag = s.coherent[j];
            if (flag != 0 && flag != 1) return broken(fault, j, "coherent", "must be 0 or 1");
            if (flag == 0 && inner && !rules.incoherent)
                return broken(fault, j, "coherent",
                              "this function takes coherent layers only (flag 1)");
        }
    }
    // Layer 0 of a set sits at set * n, formed in 64 bits because set is int64_t.
    for (int64_t set = 0; set < s.n_sets; ++set) {
        if (!(s.eps_o[set * n].re > 0.0))
            return broken(fault, 0, "eps_o",
                          "the medium of incidence needs Re(eps_o) > 0, so that the incident "
                          "wave propagates");
    }
    return kOk;
}

}  // namespace calvera
