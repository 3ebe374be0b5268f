// The incident wave of the field and absorption routines: the amplitudes of
// the incidence medium's two forward waves for a Jones vector (E_p, E_s) in
// the package's one basis, and the power it carries into the stack.
//
// Basis: s = y for every wave, p = s x k for each wave's own direction, so
// the incident wave at angle alpha has p = (cos alpha, 0, -sin alpha). The
// incident wave is the superposition of the two forward waves whose
// electric field at the first interface has the component E_p along p and
// E_s along s (bilinear projections). In an isotropic incidence medium the
// forward waves are the p and the s wave themselves, so this is the p wave
// scaled to an electric field of length E_p along p plus the s wave scaled
// to E_s along y; in a uniaxial one the two forward waves are the
// extraordinary and the ordinary wave, and the field is the one of their
// combinations with those projections.
#ifndef CALVERA_PHYSICAL_INCIDENT_WAVE_H
#define CALVERA_PHYSICAL_INCIDENT_WAVE_H

#include "calvera.h"
#include "four_by_four/layer_modes.h"
#include "physical/stack_waves.h"

namespace calvera {
namespace physical {

struct IncidentWave {
    Complex amplitude[2];  // of the incidence medium's forward waves, slots 0 and 1
    double flux;           // normal Poynting flux at the first interface
};

// The incident wave for (E_p, E_s). Returns false when the forward waves'
// projections on p and s are singular (no combination of them has the
// asked-for components) or not finite.
bool incident_wave(const MediumWaves &incidence, const four_by_four::LayerOptics &layer,
                   const Direction &d, Complex e_p, Complex e_s, IncidentWave &out);

}  // namespace physical
}  // namespace calvera

#endif
