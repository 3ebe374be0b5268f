// The checks of a grid call before its first entry (entry_outputs.h).
#include "common/entry_outputs.h"

namespace calvera {

int32_t check_grid_call(const GridInputs &in, StackRules rules, const EntryOutputs &out) {
    if (in.n_w < 0 || in.n_p < 0) return kBadArgument;  // no entries to mark
    const int64_t entries = static_cast<int64_t>(in.n_w) * in.n_p;
    // A grid beyond what one call may hold is more likely a miscount than
    // arrays of that size: nothing is written.
    if (entries > kMaxEntries) return kBadArgument;
    const bool arrays =
        entries == 0 || (out.status() && in.wavelengths && in.angles && in.azimuths);
    if (in.n_threads < 0 || !arrays) {
        out.fail(0, entries, kBadArgument);
        return kBadArgument;
    }
    if (check_stack(in.stack, rules) != kOk) {
        out.fail(0, entries, kBadStack);
        return kBadStack;
    }
    return kOk;
}

}  // namespace calvera
