// Extended-Jones treatment of the two-by-two solver: the physical
// transmission of a stack read as the four-by-four solver reads it (layer 0
// the medium of incidence, the last layer the exit medium, the films between
// them in the order light crosses them), neglecting every reflected wave.
//
//   - At every interface the forward waves are transmitted exactly as by a
//     single interface between the two media on either side (the entrance,
//     every interface between two films that differ in permittivity or
//     optic axis, the exit), from both media's four-by-four modes: the
//     reflected wave is taken into account for the transmission but not
//     followed further.
//   - Inside each film the forward waves are carried across its thickness
//     by their propagation factors exp(i q d) in the film's own modes,
//     which is what the two-by-two forward transfer matrix of the film is
//     in that basis (consecutive films of one medium, the same
//     permittivities and axis, as one film of their total thickness:
//     nothing happens at the faces between them).
//
// Only the forward block of each interface is needed, and it is formed in
// closed form from the previous medium's modes (their orthogonality under
// the reciprocity product gives the rows of the inverse mode matrix that
// belong to the forward waves, no factorisation), with an exact fallback
// to the full 4x4 inversion where the modes are not orthogonal to working
// precision (nearly isotropic media, modes crossing, waves near q = 0).
//
// Carrying the tangential field continuously across an interface between
// different media, as the plain forward method does, is no approximation
// of this kind: it creates flux wherever the waves' admittances change (at
// oblique incidence by factors of 2 and more between mismatched films, and
// by up to a hundred for an abrupt turn of the axis near grazing
// incidence), so it is not used.
//
// The outputs are those of the four-by-four physical outputs' transmission
// half, in the same basis: the Jones matrix t and the Poynting power
// fractions T. T is the exact flux of this forward-wave model and never
// exceeds 1 for passive media; it differs from the four-by-four
// transmission by the neglected multiple reflections (for thick films, the
// transmission of incoherent light without its Fabry-Perot fringes).
#ifndef CALVERA_PHYSICAL_EXTENDED_JONES_H
#define CALVERA_PHYSICAL_EXTENDED_JONES_H

#include <cstdint>

#include "calvera.h"
#include "common/layer_stack.h"
#include "common/status.h"
#include "four_by_four/stack_model.h"
#include "four_by_four/workspace.h"
#include "four_by_four/layer_modes.h"

namespace calvera {
namespace physical {

// Working storage of one thread: a workspace whose mode constants hold the
// layers a point needs at its azimuth offset (prepare_offset), with the
// row-scale store of the fallback 4x4 inversions, and a film table
// (prepare_films): the runs of one medium and their base constants.

// What a run of one medium (consecutive films with the same permittivities
// and axis) keeps from one azimuth offset to the next: its total thickness
// and its axis trigonometry and permittivity combinations at offset 0.
struct FilmRun {
    int32_t end;  // the run's last film
    double thickness;
    four_by_four::LayerOptics base;
};

// The runs of the films (entries 1 .. n_layers-2 of a table of n_layers; the
// others are not used): for the first film j of each run, runs[j] describes
// it. Depends on the stack only (not on the wave nor on the offset).
void prepare_films(FilmRun *runs, const LayerStack &stack);

// What depends on the azimuth offset psi and the wave but not on the angle
// of incidence: the four-by-four mode constants of the outer media and of
// every run of one medium (into ws, of capacity >= n_layers, at the first
// film of each run). The runs' axes are turned by psi from their base
// constants by the angle-addition formulas. Points of one offset share
// them.
void prepare_offset(four_by_four::Workspace &ws, const LayerStack &stack, const FilmRun *runs,
                    const four_by_four::WaveConstants &wave, double psi);

// One point: angle of incidence alpha (radians, in the incidence medium of
// index sqrt(Re eps_o[0])) and azimuth offset psi, with ws prepared by
// prepare_offset for that offset and runs by prepare_films. Writes t[0..3]
// (pp, sp, ps, ss) and T[0..3] and returns kOk, or kSingular (an interface
// matrix singular) with nothing written.
int32_t extended_jones(const four_by_four::Workspace &ws, const LayerStack &stack,
                       const FilmRun *runs, const four_by_four::WaveConstants &wave, double alpha,
                       double psi, Complex t[4], double T[4]);

}  // namespace physical
}  // namespace calvera

#endif
