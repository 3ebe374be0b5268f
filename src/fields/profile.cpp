// The electric field at chosen depths through a stack: the waves of every
// medium solved once (fields/mode_amplitudes.h), then each depth evaluated
// in the medium that holds it.
#include "fields/profile.h"

#include <cmath>
#include <new>

#include "common/status.h"
#include "fields/mode_amplitudes.h"
#include "four_by_four/stack_model.h"

namespace calvera {
namespace fields {

// Binary search over the exit faces. With film exits at 100 and 250 in a stack of 4 media, z = 100
// gives film 1, z = 101 film 2 and z = 300 the exit medium 3. A film of zero thickness is never
// chosen. The early return also keeps a single medium from yielding index 1.
int32_t medium_at(const physical::MediumWaves *media, int32_t n_media, double z) {
    if (n_media == 1 || z <= 0.0) return 0;
    // The first film whose exit face is at or beyond z; the faces are in
    // increasing order, since no thickness is negative.
    int32_t lo = 1, hi = n_media - 1;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        // mid stays below hi, so the exit medium's own face is never compared; it is what remains
        // when z lies beyond all films.
        if (media[mid].exit >= z) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

void electric_field_at(const physical::MediumWaves *media, int32_t n_media, int32_t j,
                       const four_by_four::ModeConstants &constants, const physical::Direction &d,
                       double z, Complex E[3]) {
    Complex psi[4];
    // Here psi is the tangential field vector, not the azimuth offset. The flag is false only for
    // the exit medium, whose backward amplitudes are zero.
    physical::field_vector(media[j], j < n_media - 1, z, psi);
    physical::electric_field(constants.layer, d.kx_over_omega_eps0, psi, E);
}

void fill_profile_nan(int32_t n_depths, Complex *field, double *intensity) {
    for (int32_t i = 0; i < n_depths; ++i) {
        for (int k = 0; k < 3; ++k) field[3 * i + k] = Complex{NAN, NAN};
        intensity[i] = NAN;
    }
}

namespace {

int32_t evaluate(const LayerStack &stack, double wavelength, double alpha, double psi, Complex e_p,
                 Complex e_s, int32_t n_depths, const double *z, Complex *field,
                 double *intensity) {
    FieldsWorkspace ws(stack.n_layers);
    const four_by_four::WaveConstants w = four_by_four::wave_constants(wavelength);
    // Must precede solve_stack_waves, which builds the modes from these constants.
    four_by_four::prepare_constants(ws.solver(), stack, psi, 1.0, w.omega_eps0);
    physical::Direction d;
    physical::IncidentWave incident;
    const int32_t status = solve_stack_waves(ws, stack, w, alpha, e_p, e_s, d, incident);
    if (status != kOk) return status;
    const physical::MediumWaves *media = ws.media();
    const int32_t n = stack.n_layers;
    for (int32_t i = 0; i < n_depths; ++i) {
        const int32_t j = medium_at(media, n, z[i]);
        Complex *E = &field[3 * i];
        electric_field_at(media, n, j, ws.solver().constants[j], d, z[i], E);
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) sum += E[k].re * E[k].re + E[k].im * E[k].im;
        intensity[i] = sum;
        // The sum can overflow even when E is finite: a component of 1e155 squares to 1e310,
        // beyond double. Depths already written are then blanked by field_profile.
        if (!std::isfinite(sum)) return kSingular;
    }
    return kOk;
}

}  // namespace

int32_t field_profile(const LayerStack &stack, double wavelength, double alpha, double psi,
                      Complex e_p, Complex e_s, int32_t n_depths, const double *z, Complex *field,
                      double *intensity) {
    int32_t status = kNoMemory;
    try {
        // Only std::bad_alloc, such as from the workspace constructor, becomes a status here;
        // other exceptions pass to the caller.
        status = evaluate(stack, wavelength, alpha, psi, e_p, e_s, n_depths, z, field, intensity);
    } catch (const std::bad_alloc &) {
        status = kNoMemory;
    }
    if (status != kOk) fill_profile_nan(n_depths, field, intensity);
    return status;
}

}  // namespace fields
}  // namespace calvera
