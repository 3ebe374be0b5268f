// The solver's working storage: the one static workspace of the exported
// routines, and heap workspaces sized to a stack.
#include "four_by_four/workspace.h"

#include <cstddef>

#include "four_by_four/layer_modes.h"
#include "kernels/lu.h"

namespace calvera {
namespace four_by_four {

namespace {

// Module-level table of the exported routines, fixed capacity.
ModeConstants g_constants[kLayerCapacity];

}  // namespace

Workspace &static_workspace() {
    static Workspace ws{kLayerCapacity, g_constants, &kernels::shared_lu_scale_store(), true};
    return ws;
}

namespace {

std::size_t layers(int32_t capacity) {
    return static_cast<std::size_t>(capacity > 0 ? capacity : 0);
}

}  // namespace

OwnedWorkspace::OwnedWorkspace(int32_t capacity, bool report)
    : constants_(new ModeConstants[layers(capacity)]()),
      lu_scale_(new kernels::LuScaleStore()),
      view_{static_cast<int32_t>(layers(capacity)), constants_.get(), lu_scale_.get(), report} {}

OwnedWorkspace::~OwnedWorkspace() = default;

}  // namespace four_by_four
}  // namespace calvera
