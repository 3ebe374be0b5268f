// The working storage of the four-by-four solver: everything its production
// path reads besides the host's arrays. The core routines take a Workspace
// by reference; the exported routines pass the one static workspace, which
// gives their non-reentrant behaviour (and their diagnostic lines), while
// each thread of the parallel sweep owns a quiet heap workspace sized to its
// stack and gets the same bits from the same core routines.
#ifndef CALVERA_FOUR_BY_FOUR_WORKSPACE_H
#define CALVERA_FOUR_BY_FOUR_WORKSPACE_H

#include <cstdint>
#include <memory>

namespace calvera {
namespace kernels {
struct LuScaleStore;
}
namespace four_by_four {

struct ModeConstants;

// Capacity of the static workspace, and the largest stack the exported
// routines accept.
constexpr int32_t kLayerCapacity = 4096;

// A view of one set of tables. Nothing here owns memory: the static
// instance points at fixed arrays, an OwnedWorkspace at heap arrays it
// allocated once.
struct Workspace {
    int32_t capacity;                 // layers the constants table holds
    ModeConstants *constants;         // per-call mode constants, layer j (from 0) at j
    kernels::LuScaleStore *lu_scale;  // row scales of the 4x4 inversions
    bool report;                      // a singular matrix writes its diagnostic lines
    // Interfaces from the closed-form inverse of the previous medium's mode
    // matrix where it applies (interface_matrix.h, and the recursion's
    // row-by-row form in scattering_recursion.h): the workers of the
    // physical outputs set it; the exported routines and the raw sweeps,
    // whose bits are fixed, keep the LU inversion.
    bool closed_form_interfaces = false;
};

// The one static workspace of the exported routines: capacity 4096, the
// row-scale store of the exported ludcmp_, diagnostics on. Not reentrant.
Workspace &static_workspace();

// A heap workspace for `capacity` layers with its own row-scale store; it
// writes no diagnostic lines unless `report` is set. All allocation happens
// in the constructor (std::bad_alloc when the memory cannot be had).
class OwnedWorkspace {
  public:
    explicit OwnedWorkspace(int32_t capacity, bool report = false);
    ~OwnedWorkspace();
    OwnedWorkspace(const OwnedWorkspace &) = delete;
    OwnedWorkspace &operator=(const OwnedWorkspace &) = delete;
    Workspace &view() { return view_; }

  private:
    std::unique_ptr<ModeConstants[]> constants_;
    std::unique_ptr<kernels::LuScaleStore> lu_scale_;
    Workspace view_;
};

}  // namespace four_by_four
}  // namespace calvera

#endif
