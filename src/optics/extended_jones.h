// Extended-Jones treatment of the two-by-two solver: the physical
// transmission of a stack read as the four-by-four solver reads it (layer 0
// the medium of incidence, the last layer the exit medium, the films between
// them in the order light crosses them), neglecting every reflected wave.
//
//   - At the entrance and at the exit interface the forward waves are
//     transmitted exactly as by a single interface between the two media on
//     either side (from both media's four-by-four modes, the reflected wave
//     taken into account for the transmission but not followed further).
//   - Inside the films the tangential electric field is carried from the
//     first film's entry face to the last film's exit face by the two-by-two
//     solver's forward transfer matrices, film after film; across the inner
//     interfaces the tangential field is continuous, as the forward method
//     assumes (exact for films of one material cut into sublayers of slowly
//     changing orientation, an error of first order in the index step
//     otherwise).
//
// The outputs are those of the four-by-four physical outputs' transmission
// half, in the same basis: the Jones matrix t and the Poynting power
// fractions T. For one film (any anisotropy, lossless or absorbing) T is the
// exact flux of the forward-wave model and never exceeds 1 for a passive
// film; it differs from the four-by-four transmission by the neglected
// multiple reflections.
#ifndef CALVERA_OPTICS_EXTENDED_JONES_H
#define CALVERA_OPTICS_EXTENDED_JONES_H

#include <cstdint>

#include "calvera.h"
#include "common/layer_stack.h"
#include "four_by_four/stack_model.h"
#include "four_by_four/workspace.h"
#include "two_by_two/layer_matrix.h"

namespace calvera {
namespace optics {

// Working storage of one thread: four mode constants (the two outer media,
// the first and the last film) and the row-scale store of the 4x4 inversions.
constexpr int32_t kExtendedJonesLayers = 4;

// The films' two-by-two layer constants (entries 1 .. n_layers-2 of a table
// of n_layers; the others are not used) for wave number k0.
void prepare_film_table(two_by_two::LayerConstants *table, const LayerStack &stack, double k0);

// One point: angle of incidence alpha (radians, in the incidence medium of
// index sqrt(Re eps_o[0])), azimuth offset psi. ws needs a capacity of
// kExtendedJonesLayers; table comes from prepare_film_table. Writes t[0..3]
// (pp, sp, ps, ss) and T[0..3] and returns kPointOk, or kPointSingular (an
// interface matrix or a film's field matrix singular) with nothing written.
int32_t extended_jones(const four_by_four::Workspace &ws, const LayerStack &stack,
                       const two_by_two::LayerConstants *table,
                       const four_by_four::WaveConstants &wave, double alpha, double psi,
                       Complex t[4], double T[4]);

}  // namespace optics
}  // namespace calvera

#endif
