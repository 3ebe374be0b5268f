// The entry points of the materials: the release-0.1
// calvera_material_permittivity (unpacks the by-reference arguments into a
// description, checks it once, and evaluates it wavelength by wavelength)
// and the public calvera_material_evaluate. Nothing is static, allocated or
// printed. The file readers' entry points are in files/c_api.cpp.
#include <cmath>

#include "calvera/materials.h"
#include "common/status.h"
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

// The public entry point calvera_material_evaluate (calvera/materials.h):
// the same description check and evaluation, with the statuses of
// calvera_status and NaN outputs wherever an entry fails.
namespace {

// The public status of one wavelength's evaluation.
int32_t public_point_status(int32_t point_status, double wavelength_um) {
    switch (point_status) {
        case CALVERA_MATERIAL_POINT_OK:
            return CALVERA_OK;
        case CALVERA_MATERIAL_POINT_BELOW_RANGE:
        case CALVERA_MATERIAL_POINT_ABOVE_RANGE:
            return CALVERA_OUT_OF_RANGE;
        case CALVERA_MATERIAL_POINT_BAD_WAVELENGTH:
            return std::isfinite(wavelength_um) ? CALVERA_BAD_VALUE : CALVERA_NOT_FINITE;
        default:
            return CALVERA_NOT_FINITE;
    }
}

}  // namespace

extern "C" CALVERA_API calvera_status calvera_material_evaluate(
    const calvera_material *material, int32_t n, const double *wavelengths_um, calvera_complex *eps,
    calvera_complex *index, int32_t *status, int32_t *fault_term) {
    using namespace calvera::materials;
    if (fault_term) *fault_term = -1;
    if (n < 0) return CALVERA_BAD_ARGUMENT;
    const bool arrays = n == 0 || (wavelengths_um && status);
    bool valid = arrays && material && material->n_terms >= 1 && material->model &&
                 material->role && material->param_offset && material->params && material->range_um;
    if (valid) {
        const Description d{material->n_terms,      material->model,  material->role,
                            material->param_offset, material->params, material->range_um};
        int32_t bad_term = -1;
        valid = check_description(d, &bad_term) == CALVERA_MATERIAL_ERROR_NONE;
        if (!valid && fault_term) *fault_term = bad_term;
        if (valid) {
            int32_t worst = CALVERA_OK;
            for (int32_t i = 0; i < n; ++i) {
                Complex e, N;
                const int32_t code = public_point_status(
                    evaluate_material(d, wavelengths_um[i], &e, &N), wavelengths_um[i]);
                if (code != CALVERA_OK) e = N = Complex{NAN, NAN};
                if (eps) eps[i] = e;
                if (index) index[i] = N;
                status[i] = code;
                if (code > worst) worst = code;
            }
            return static_cast<calvera_status>(worst);
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        if (eps) eps[i] = Complex{NAN, NAN};
        if (index) index[i] = Complex{NAN, NAN};
        if (status) status[i] = CALVERA_BAD_ARGUMENT;
    }
    return CALVERA_BAD_ARGUMENT;
}
