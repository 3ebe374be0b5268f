// The amplitudes of the forward and backward waves in every medium of a
// stack, for one direction of incidence and one incident wave.
//
// Two sweeps, neither of which ever multiplies by a growing exponential:
//   - from the exit medium back to the incidence medium, the reflection
//     matrix R_j of everything behind each interface (backward amplitudes
//     per forward amplitudes at medium j's exit face) and the transmission
//     matrix T_j into the next medium, from the continuity of the
//     tangential field vector, V_j (x, R_j x) = V_{j+1} (a, R'_{j+1} a) with
//     R'_{j+1} = diag(exp(-i q_b d)) R_{j+1} diag(exp(i q_f d)) the next
//     medium's reflection referred to its entry face;
//   - from the incidence medium forward, the amplitudes themselves: the
//     forward ones carried across each film by exp(i q_f d), reflected by
//     R_j and transmitted by T_j.
// Forward amplitudes are referred to their medium's entry face, backward
// ones to its exit face (physical/stack_waves.h), so only factors of modulus
// at most one occur, and a film thick enough for exp(-k0 Im q d) to
// underflow still gives finite fields on both of its sides.
#ifndef CALVERA_FIELDS_MODE_AMPLITUDES_H
#define CALVERA_FIELDS_MODE_AMPLITUDES_H

#include <cstdint>
#include <memory>

#include "calvera.h"
#include "common/layer_stack.h"
#include "four_by_four/stack_model.h"
#include "four_by_four/workspace.h"
#include "physical/incident_wave.h"
#include "physical/stack_waves.h"

namespace calvera {
namespace fields {

// Working storage for one stack: the four-by-four solver's mode constants
// and LU row scales, and the waves of every medium. All allocation happens
// in the constructor (std::bad_alloc when the memory cannot be had).
class FieldsWorkspace {
  public:
    explicit FieldsWorkspace(int32_t n_layers);
    FieldsWorkspace(const FieldsWorkspace &) = delete;
    FieldsWorkspace &operator=(const FieldsWorkspace &) = delete;
    four_by_four::Workspace &solver() { return solver_.view(); }
    physical::MediumWaves *media() { return media_.get(); }

  private:
    four_by_four::OwnedWorkspace solver_;
    std::unique_ptr<physical::MediumWaves[]> media_;
};

// The modes of every medium (from the mode constants prepared in `solver`
// for the point's azimuth offset), the depths of their faces, and R_j and
// T_j of every interface, for stack.n_layers >= 1 media. Returns false when
// a mode matrix has a zero row or an interface's forward block is singular
// or not finite.
bool solve_interfaces(four_by_four::Workspace &solver, const LayerStack &stack,
                      const four_by_four::WaveConstants &w, const physical::Direction &d,
                      physical::MediumWaves *media);

// The forward and backward amplitudes of every medium from the incident
// forward amplitudes (at the first interface) and the R_j, T_j of
// solve_interfaces. The exit medium's backward amplitudes are zero.
void propagate_amplitudes(physical::MediumWaves *media, int32_t n_media, const Complex incident[2]);

// The waves of every medium for one direction alpha and incident Jones
// vector (E_p, E_s), with the mode constants of the point's azimuth offset
// already prepared in ws.solver() (four_by_four::prepare_constants): the
// interfaces, the incident wave, the amplitudes. Returns kOk, kSingular
// (solve_interfaces failed) or kBadValue (no incident wave with those
// components); d and incident receive the direction and
// the incident wave.
int32_t solve_stack_waves(FieldsWorkspace &ws, const LayerStack &stack,
                          const four_by_four::WaveConstants &w, double alpha, Complex e_p,
                          Complex e_s, physical::Direction &d, physical::IncidentWave &incident);

}  // namespace fields
}  // namespace calvera

#endif
