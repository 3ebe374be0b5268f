// The one check of a host's stack (stack_check.h).
#include "common/stack_check.h"

#include <cmath>

#include "common/entry_outputs.h"
#include "common/numbers.h"
#include "common/status.h"

namespace calvera {

int32_t check_stack(const calvera_stack *stack, StackRules rules) {
    if (stack == nullptr) return kBadStack;
    const calvera_stack &s = *stack;
    const int32_t n = s.n_layers;
    if (n < 1) return kBadStack;
    if (s.n_sets != 1 && !(rules.n_sets > 0 && s.n_sets == rules.n_sets)) return kBadStack;
    if (!s.eps_o || !s.eps_e || !s.theta || !s.phi || !s.thickness) return kBadStack;
    for (int32_t j = 0; j < n; ++j) {
        if (!std::isfinite(s.theta[j]) || !std::isfinite(s.phi[j])) return kBadStack;
        const bool inner = j > 0 && j < n - 1;
        if (inner && !(std::isfinite(s.thickness[j]) && s.thickness[j] >= 0.0)) return kBadStack;
        if (s.coherent) {
            const int32_t flag = s.coherent[j];
            if (flag != 0 && flag != 1) return kBadStack;
            if (flag == 0 && inner && !rules.incoherent) return kBadStack;
        }
    }
    const int64_t values = static_cast<int64_t>(n) * s.n_sets;
    for (int64_t k = 0; k < values; ++k)
        if (!is_finite(s.eps_o[k]) || !is_finite(s.eps_e[k])) return kBadStack;
    for (int64_t set = 0; set < s.n_sets; ++set)
        if (!(s.eps_o[set * n].re > 0.0)) return kBadStack;
    return kOk;
}

}  // namespace calvera
