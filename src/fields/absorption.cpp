// Absorbed, reflected and transmitted fractions of the incident power from
// the waves of every medium, and their sweep over directions of incidence
// on the block scheduler of common/parallel_for.h.
#include "fields/absorption.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

#include "common/byte_ranges.h"
#include "common/numbers.h"
#include "common/same_bits.h"
#include "common/status.h"
#include "common/threaded_sweep.h"
#include "fields/mode_amplitudes.h"
#include "four_by_four/stack_model.h"

namespace calvera {
namespace fields {

void power_fractions(const physical::MediumWaves *media, int32_t n_media, double incident_flux,
                     double *absorbed, double &reflected, double &transmitted) {
    Complex psi[4];
    for (int32_t j = 1; j + 1 < n_media; ++j) {
        const physical::MediumWaves &m = media[j];
        // Entry face: forward waves as referred, backward ones carried back
        // across the film; exit face the other way round.
        Complex c[4] = {m.forward[0], m.forward[1], plain::mul(m.backward_factor[0], m.backward[0]),
                        plain::mul(m.backward_factor[1], m.backward[1])};
        physical::combine_modes<0, 4>(m.modes, c, psi);
        const double entry = physical::normal_flux(psi);
        c[0] = plain::mul(m.forward_factor[0], m.forward[0]);
        c[1] = plain::mul(m.forward_factor[1], m.forward[1]);
        c[2] = m.backward[0];
        c[3] = m.backward[1];
        physical::combine_modes<0, 4>(m.modes, c, psi);
        absorbed[j - 1] = (entry - physical::normal_flux(psi)) / incident_flux;
    }
    if (n_media == 1) {
        reflected = 0.0;
        transmitted = 1.0;
        return;
    }
    physical::combine_modes<2, 4>(media[0].modes, media[0].backward, psi);
    reflected = -physical::normal_flux(psi) / incident_flux;
    const physical::MediumWaves &last = media[n_media - 1];
    physical::combine_modes<0, 2>(last.modes, last.forward, psi);
    transmitted = physical::normal_flux(psi) / incident_flux;
}

namespace {

void fill_point_nan(int32_t n_films, double *absorbed, double *reflected, double *transmitted) {
    for (int32_t k = 0; k < n_films; ++k) absorbed[k] = NAN;
    *reflected = NAN;
    *transmitted = NAN;
}

struct Sweep {
    const LayerStack &stack;
    four_by_four::WaveConstants w;
    const double *angles, *psi;
    Complex e_p, e_s;
    double *absorbed, *reflected, *transmitted;
    int32_t *status;
    int32_t n_films;
    bool share_constants;  // consecutive points with the same offset share one preparation
    StatusCodes codes;     // the numbers the statuses are written in
};

// A worker's working memory and the slot of its worst status.
struct Worker {
    Worker(int32_t n_layers, int32_t *worst_slot) : ws(n_layers), worst(worst_slot) {}
    FieldsWorkspace ws;
    int32_t *worst;
};

// Points [begin, end) on one worker's workspace; worst receives the largest
// status met.
void sweep_block(const Sweep &s, FieldsWorkspace &ws, int64_t begin, int64_t end, int32_t &worst) {
    bool prepared = false;
    double prepared_psi = 0.0;
    for (int64_t i = begin; i < end; ++i) {
        double *absorbed = s.absorbed + static_cast<std::ptrdiff_t>(s.n_films) * i;
        int32_t point_status = kOk;
        if (!std::isfinite(s.angles[i]) || !std::isfinite(s.psi[i])) {
            point_status = kNotFinite;
        } else {
            if (!prepared || !s.share_constants || !same_bits(s.psi[i], prepared_psi)) {
                four_by_four::prepare_constants(ws.solver(), s.stack, s.psi[i], 1.0,
                                                s.w.omega_eps0);
                prepared = true;
                prepared_psi = s.psi[i];
            }
            physical::Direction d;
            physical::IncidentWave incident;
            point_status =
                solve_stack_waves(ws, s.stack, s.w, s.angles[i], s.e_p, s.e_s, d, incident);
            if (point_status == kOk && !(incident.flux > 0.0)) point_status = kNoLight;
            if (point_status == kOk) {
                power_fractions(ws.media(), s.stack.n_layers, incident.flux, absorbed,
                                s.reflected[i], s.transmitted[i]);
                if (!all_finite(absorbed, s.n_films) || !std::isfinite(s.reflected[i]) ||
                    !std::isfinite(s.transmitted[i]))
                    point_status = kSingular;
            }
        }
        if (point_status != kOk)
            fill_point_nan(s.n_films, absorbed, &s.reflected[i], &s.transmitted[i]);
        s.status[i] = s.codes(point_status);
        if (s.status[i] > worst) worst = s.status[i];
    }
}

// Whether an output shares memory with an input or another output: the
// points then depend on the order they are computed in, and run on one
// thread in order, each with its own preparation.
bool outputs_alias_inputs(const LayerStack &s, int32_t n_points, int32_t n_films,
                          const double *angles, const double *psi, const double *absorbed,
                          const double *reflected, const double *transmitted,
                          const int32_t *status) {
    const std::size_t p = static_cast<std::size_t>(n_points);
    const SweepInputs in = sweep_inputs(s, n_points, angles, psi);
    const ByteRange out[4] = {byte_range(absorbed, p * static_cast<std::size_t>(n_films)),
                              byte_range(reflected, p), byte_range(transmitted, p),
                              byte_range(status, p)};
    return outputs_overlap(out, 4, in.range, SweepInputs::kCount);
}

}  // namespace

int32_t absorption_sweep(const LayerStack &stack, int32_t n_points, double wavelength,
                         const double *angles, const double *psi, Complex e_p, Complex e_s,
                         double *absorbed, double *reflected, double *transmitted, int32_t *status,
                         int32_t requested_threads, StatusCodes codes) {
    const int32_t n_films = stack.n_layers >= 2 ? stack.n_layers - 2 : 0;
    const bool aliased = outputs_alias_inputs(stack, n_points, n_films, angles, psi, absorbed,
                                              reflected, transmitted, status);
    const Sweep s{stack,       four_by_four::wave_constants(wavelength),
                  angles,      psi,
                  e_p,         e_s,
                  absorbed,    reflected,
                  transmitted, status,
                  n_films,     !aliased,
                  codes};

    // Each worker keeps the worst status of its points in its own slot (the
    // status array may be shared with other outputs of a host that passes
    // overlapping arrays, so it is not read back).
    std::array<int32_t, kMaxParallelThreads> worst{};
    int32_t made = 0;
    auto make = [&] {
        return new Worker(stack.n_layers, &worst[static_cast<std::size_t>(made++)]);
    };
    auto compute = [&](Worker &w, int64_t begin, int64_t end) {
        sweep_block(s, w.ws, begin, end, *w.worst);
    };
    if (!threaded_sweep<Worker>(SweepPlan{n_points, requested_threads, aliased}, make, compute)) {
        for (int32_t i = 0; i < n_points; ++i)
            fill_point_nan(n_films, absorbed + static_cast<std::ptrdiff_t>(n_films) * i,
                           &reflected[i], &transmitted[i]);
        return fill_status(status, n_points, codes(kNoMemory));
    }
    int32_t call_status = kOk;
    for (int32_t w : worst) call_status = worse_status(call_status, w);
    return call_status;
}

}  // namespace fields
}  // namespace calvera
