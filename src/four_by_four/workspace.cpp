// The solver's table storage: the one static workspace of the exported
// routines, and heap workspaces sized to a stack.
#include <cstddef>

#include "four_by_four/four_by_four.h"

namespace calvera {
namespace four_by_four {

namespace {

// Module-level tables of the exported routines, fixed capacity.
struct StaticTables {
    double sin_phi[kLayerCapacity];
    double cos_phi[kLayerCapacity];
    double sin2_phi[kLayerCapacity];
    double cos2_phi[kLayerCapacity];
    double sin_theta[kLayerCapacity];
    double cos_theta[kLayerCapacity];
    Complex delta_eps[kLayerCapacity];
    Complex eps_zz[kLayerCapacity];
    Complex inv_eps_zz[kLayerCapacity];
    Complex mode_kz[4 * kLayerCapacity];
    Mat4 mode_field[kLayerCapacity];
    LayerConstants constants[kLayerCapacity];
};

StaticTables g_tables;

}  // namespace

Workspace &static_workspace() {
    static Workspace ws{kLayerCapacity,
                        g_tables.sin_phi,
                        g_tables.cos_phi,
                        g_tables.sin2_phi,
                        g_tables.cos2_phi,
                        g_tables.sin_theta,
                        g_tables.cos_theta,
                        g_tables.delta_eps,
                        g_tables.eps_zz,
                        g_tables.inv_eps_zz,
                        g_tables.mode_kz,
                        g_tables.mode_field,
                        &kernels::shared_lu_scale_store(),
                        g_tables.constants};
    return ws;
}

OwnedWorkspace::OwnedWorkspace(int32_t capacity)
    : trig_(6 * static_cast<std::size_t>(capacity > 0 ? capacity : 0)),
      permittivity_(3 * static_cast<std::size_t>(capacity > 0 ? capacity : 0)),
      mode_kz_(4 * static_cast<std::size_t>(capacity > 0 ? capacity : 0)),
      mode_field_(static_cast<std::size_t>(capacity > 0 ? capacity : 0)),
      constants_(static_cast<std::size_t>(capacity > 0 ? capacity : 0)),
      lu_scale_(new kernels::LuScaleStore()),
      view_() {
    const std::size_t n = mode_field_.size();
    double *trig = trig_.data();
    Complex *perm = permittivity_.data();
    view_.capacity = static_cast<int32_t>(n);
    view_.sin_phi = trig;
    view_.cos_phi = trig + n;
    view_.sin2_phi = trig + 2 * n;
    view_.cos2_phi = trig + 3 * n;
    view_.sin_theta = trig + 4 * n;
    view_.cos_theta = trig + 5 * n;
    view_.delta_eps = perm;
    view_.eps_zz = perm + n;
    view_.inv_eps_zz = perm + 2 * n;
    view_.mode_kz = mode_kz_.data();
    view_.mode_field = mode_field_.data();
    view_.lu_scale = lu_scale_.get();
    view_.constants = constants_.data();
}

}  // namespace four_by_four
}  // namespace calvera
