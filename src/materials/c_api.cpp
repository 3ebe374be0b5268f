// The exported entry point calvera_material_permittivity: unpacks the
// by-reference arguments into a description, checks it once, and evaluates
// it wavelength by wavelength. Nothing is static, allocated or printed.
#include "materials/materials.h"

extern "C" CALVERA_API int32_t calvera_material_permittivity(
    const int32_t *n_terms, const int32_t *model, const int32_t *role, const int32_t *param_offset,
    const double *params, const double *range_um, const int32_t *n_points,
    const double *wavelength_um, Complex *eps, Complex *index, int32_t *status, int32_t *outcome) {
    using namespace calvera::materials;
    const Description d{*n_terms, model, role, param_offset, params, range_um};
    int32_t bad_term = -1;
    const int32_t code = check_description(d, &bad_term);
    outcome[0] = code;
    outcome[1] = bad_term;
    if (code != CALVERA_MATERIAL_ERROR_NONE) return code;
    int32_t refused = 0;
    for (int32_t i = 0; i < *n_points; ++i) {
        status[i] = evaluate_material(d, wavelength_um[i], &eps[i], &index[i]);
        if (status[i] != CALVERA_MATERIAL_POINT_OK) ++refused;
    }
    return refused;
}
