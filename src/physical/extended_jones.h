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
//     by the two-by-two solver's forward transfer matrix (consecutive films
//     of one medium, the same permittivities and axis, by the product of
//     theirs: nothing happens at the faces between them).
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
#include "two_by_two/layer_matrix.h"

namespace calvera {
namespace physical {

// Working storage of one thread: a workspace whose mode constants hold the
// layers a point needs at its azimuth offset (prepare_offset),
// with the row-scale store of the 4x4 inversions, and a table of the films'
// two-by-two layer constants (prepare_film_table) and azimuth terms.

// The films' two-by-two layer constants (entries 1 .. n_layers-2 of a table
// of n_layers; the others are not used) for wave number k0, and the runs of
// one medium (consecutive films with the same permittivities and axis): for
// the first film j of each run, run_end[j] is its last film.
void prepare_film_table(two_by_two::LayerConstants *table, int32_t *run_end,
                        const LayerStack &stack, double k0);

// What depends on the azimuth offset psi and the wave but not on the angle
// of incidence: the four-by-four mode constants of the outer media and of
// the first and last film of every run of one medium (into ws, of capacity
// >= n_layers, at the layers' own positions) and the two-by-two azimuth
// terms of every run (into terms, at the first film of each run, from the
// film table). Points of one offset share them.
void prepare_offset(four_by_four::Workspace &ws, two_by_two::AzimuthTerms *terms,
                    const LayerStack &stack, const two_by_two::LayerConstants *table,
                    const int32_t *run_end, const four_by_four::WaveConstants &wave, double psi);

// One point: angle of incidence alpha (radians, in the incidence medium of
// index sqrt(Re eps_o[0])) and azimuth offset psi, with ws and terms
// prepared by prepare_offset for that offset and table and run_end by
// prepare_film_table. Writes t[0..3] (pp, sp, ps, ss) and T[0..3] and
// returns kOk, or kSingular (an
// interface matrix or a film's field matrix singular) with nothing written.
int32_t extended_jones(const four_by_four::Workspace &ws, const LayerStack &stack,
                       const two_by_two::LayerConstants *table,
                       const two_by_two::AzimuthTerms *terms, const int32_t *run_end,
                       const four_by_four::WaveConstants &wave, double alpha, double psi,
                       Complex t[4], double T[4]);

}  // namespace physical
}  // namespace calvera

#endif
