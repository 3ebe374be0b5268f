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

namespace {

std::size_t layers(int32_t capacity) {
    return static_cast<std::size_t>(capacity > 0 ? capacity : 0);
}

std::size_t full_table_layers(int32_t capacity, OwnedWorkspace::Tables tables) {
    return tables == OwnedWorkspace::Tables::all ? layers(capacity) : 0;
}

}  // namespace

// The tables are sized in the member initialisers (the vectors' sizing
// constructors are inlined; their out-of-line growth routines would end up
// in the shared library's dynamic symbol table).
OwnedWorkspace::OwnedWorkspace(int32_t capacity, Tables tables)
    : trig_(6 * full_table_layers(capacity, tables)),
      permittivity_(3 * full_table_layers(capacity, tables)),
      mode_kz_(4 * full_table_layers(capacity, tables)),
      mode_field_(full_table_layers(capacity, tables)),
      constants_(layers(capacity)),
      lu_scale_(new kernels::LuScaleStore()),
      view_() {
    const std::size_t n = layers(capacity);
    const std::size_t all = full_table_layers(capacity, tables);
    double *trig = all ? trig_.data() : nullptr;
    Complex *perm = all ? permittivity_.data() : nullptr;
    view_.capacity = static_cast<int32_t>(n);
    view_.sin_phi = trig;
    view_.cos_phi = trig ? trig + n : nullptr;
    view_.sin2_phi = trig ? trig + 2 * n : nullptr;
    view_.cos2_phi = trig ? trig + 3 * n : nullptr;
    view_.sin_theta = trig ? trig + 4 * n : nullptr;
    view_.cos_theta = trig ? trig + 5 * n : nullptr;
    view_.delta_eps = perm;
    view_.eps_zz = perm ? perm + n : nullptr;
    view_.inv_eps_zz = perm ? perm + 2 * n : nullptr;
    view_.mode_kz = all ? mode_kz_.data() : nullptr;
    view_.mode_field = all ? mode_field_.data() : nullptr;
    view_.lu_scale = lu_scale_.get();
    view_.constants = constants_.data();
}

}  // namespace four_by_four
}  // namespace calvera
