// Physical outputs of the four-by-four solver at one sweep point: the
// recursion's raw blocks (point_solution) turned into electric-field Jones
// matrices of reflection and transmission and Poynting power fractions in
// the common basis, for isotropic, uniaxial and absorbing outer media alike.
#ifndef CALVERA_PHYSICAL_SCATTERING_OUTPUTS_H
#define CALVERA_PHYSICAL_SCATTERING_OUTPUTS_H

#include <cstdint>

#include "calvera.h"
#include "common/layer_stack.h"
#include "common/status.h"
#include "four_by_four/stack_model.h"
#include "four_by_four/workspace.h"

namespace calvera {
namespace physical {

// One point at angle of incidence alpha (radians, in the incidence medium of
// index sqrt(Re eps_o[0]), as the solver takes it), with ws.constants
// prepared for the point's azimuth offset psi. Writes amplitude[0..7] (r pp,
// sp, ps, ss, t pp, sp, ps, ss) and power[0..7] (R and T in the same order)
// and returns kOk, or kSingular with nothing written. Within rounding of
// grazing incidence the outputs are their limit there, or the point is
// singular when another wave grazes too (grazing.h).
int32_t scattering_outputs(const four_by_four::Workspace &ws, const LayerStack &stack,
                           const four_by_four::WaveConstants &wave, double alpha, double psi,
                           Complex amplitude[8], double power[8]);

}  // namespace physical
}  // namespace calvera

#endif
