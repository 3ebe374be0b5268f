// The one check of a stack that a host passes to a public entry point
// (calvera_stack, include/calvera/types.h), and its layers at one
// permittivity set as the C++ cores take them.
#ifndef CALVERA_COMMON_STACK_CHECK_H
#define CALVERA_COMMON_STACK_CHECK_H

#include <cstdint>

#include "calvera.h"
#include "common/heap_array.h"
#include "common/layer_stack.h"

namespace calvera {

// What a caller accepts beyond the common rules.
struct StackRules {
    // The permittivity sets allowed besides 1 (0: only 1).
    int32_t n_sets;
    // Whether layers may be incoherent (flags 0).
    bool incoherent;
};

// The rule a stack breaks: the layer (from 0; -1 for the stack as a whole),
// the argument ("n_layers", "n_sets", "eps_o", "eps_e", "theta", "phi",
// "thickness", "coherent") and a sentence saying what it must be. Constant
// strings, never freed.
struct StackFault {
    int32_t layer = -1;
    const char *argument = "";
    const char *rule = "";
};

// kOk, or kBadStack when `stack` is NULL or breaks a rule: n_layers >= 1,
// n_sets 1 or rules.n_sets, the arrays present (coherent may be NULL),
// every permittivity, tilt and azimuth finite, every inner thickness finite
// and >= 0, Re eps_o of the incidence medium > 0 in every set, every flag 0
// or 1 (and every inner flag 1 unless rules.incoherent). The first rule
// broken, in that order, goes to *fault when fault is not NULL.
int32_t check_stack(const calvera_stack *stack, StackRules rules, StackFault *fault = nullptr);

// The thicknesses the cores take: the host's, with those of the two outer
// media set to 0. The outer media are half-spaces; the four-by-four
// solver would take the thickness of the medium of incidence as the
// distance of the plane its phases refer to, so the public entry points
// give it none, and an outer thickness the host left undefined means
// nothing. Checked stacks only; std::bad_alloc when the copy cannot be had.
class CoreThickness {
  public:
    explicit CoreThickness(const calvera_stack &stack) {
        values_.assign(stack.thickness, stack.thickness + stack.n_layers);
        values_[0] = 0.0;
        values_[static_cast<std::size_t>(stack.n_layers) - 1] = 0.0;
    }
    const double *data() const { return values_.data(); }

  private:
    HeapArray<double> values_;
};

// The layers of permittivity set `set` (0 when there is one set), with the
// thicknesses of `thickness`.
inline LayerStack layers_of(const calvera_stack &stack, const CoreThickness &thickness,
                            int32_t set) {
    const int64_t offset = static_cast<int64_t>(set) * stack.n_layers;
    return LayerStack{stack.n_layers, thickness.data(),     stack.theta,
                      stack.phi,      stack.eps_o + offset, stack.eps_e + offset};
}

}  // namespace calvera

#endif
