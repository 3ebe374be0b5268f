// Stacks with incoherent thick layers: the coherent blocks between them
// combined by intensities, at the level of Mueller matrices.
//
// A layer marked incoherent (a millimetre substrate, say) is far thicker
// than the coherence length of the light, or varies in thickness over the
// illuminated spot by more than a wavelength, so the waves that cross it a
// different number of times no longer interfere: what adds up is their
// intensities. The stack is cut at every incoherent inner layer into
// coherent blocks; block j runs from one incoherent layer (or the medium of
// incidence) to the next (or the exit medium), both taken as its outer
// media. For each block the four-by-four solver gives the Jones matrices of
// reflection and transmission for light arriving from the front, and from
// the back through the mirrored block (layers in reverse order and the
// optic axes mirrored in the layer plane, tilt theta -> pi - theta): under
// that mirror the s and extraordinary amplitudes of the common basis keep
// their sign while the p and ordinary ones change it, so the back-side
// Jones matrices are the mirrored block's with their off-diagonal entries
// negated. Their Mueller matrices (mueller_from_jones) then describe each
// block at the intensity level, in the basis of the slots of the media on
// either side (p and s in an isotropic medium, extraordinary and ordinary
// waves in a uniaxial one).
//
// Crossing an incoherent layer of thickness d: each slot's wave is
// multiplied by exp(i q d) (forward waves; exp(-i q d) for backward ones, q
// its normal wave number). In an isotropic layer, or for a direction in
// which its two waves have the same q to 1e-9 (along the optic axis), both
// waves keep their phase relation and the layer acts by the Mueller matrix
// of that diagonal Jones matrix, exp(-2 Im q d) times the identity. In a
// uniaxial layer the two waves have different q, and a thick layer (a
// multiple-order retarder) averaged over its retardation keeps only their
// intensities: in the slot basis
//   P = a0 (1/2)[[1, 1], [1, 1]] (+) 0  +  a1 (1/2)[[1, -1], [-1, 1]] (+) 0,
// the Stokes components 2 and 3 (the coherences) vanish, a_k = |exp(i q_k
// d)|^2. Near the optic axis, where the layer's retardation (q0 - q1) d is
// no longer large, a real layer keeps part of that coherence; it is treated
// as lost there as well.
//
// Two parts, a front F and a back B separated by an incoherent layer with
// forward and backward matrices Pf and Pb, combine by summing the series of
// passes back and forth in closed form. With the loop X = F.Rb Pb B.Rf Pf
// (B's front-side reflection, then F's back-side one),
//   R  = F.Rf + F.Tb Pb B.Rf Pf (I - X)^-1 F.Tf,
//   T  = B.Tf Pf (I - X)^-1 F.Tf,
// and from the back, with Y = B.Rf Pf F.Rb Pb,
//   Rb = B.Rb + B.Tf Pf F.Rb Pb (I - Y)^-1 B.Tb,
//   Tb = F.Tb Pb (I - Y)^-1 B.Tb.
// The blocks are added one at a time from the front. The rays' lateral
// offset after oblique passes through a thick layer is ignored (the spots
// are taken to overlap), as are waves that the layer guides or that couple
// across it only through their evanescent tails (these are attenuated by
// exp(-2 Im q d), as above, which makes them vanish in a thick layer).
//
// Outputs: the Mueller matrices of reflection and transmission in units of
// power (Stokes vectors of the normal component of the time-averaged
// Poynting flux): M_power = D_out M D_in^-1 with D the Mueller matrix of
// diag(sqrt(w_0), sqrt(w_1)), w_k the flux per unit squared amplitude of
// slot k's wave in the outer medium. For isotropic transparent outer media
// this is the Jones-matrix Mueller matrix times the flux ratio (1 for
// reflection), and m11 + m12, m11 - m12 are the power fractions for p and s
// incident light. A stack with no incoherent layer gives exactly the power
// Mueller matrices of the coherent solution.
#ifndef CALVERA_INCOHERENT_STACK_H
#define CALVERA_INCOHERENT_STACK_H

#include <cstdint>

#include "calvera.h"
#include "common/layer_stack.h"
#include "common/status.h"
#include "four_by_four/stack_model.h"
#include "four_by_four/workspace.h"

namespace calvera {
namespace incoherent {

// A stack cut at its incoherent layers, as the point computation reads it.
struct IncoherentStack {
    // The stack with every incoherent layer's thickness replaced by 0, so
    // that each block refers the amplitudes in it to the block's own faces.
    LayerStack blocks;
    // The mirrored stack (layer n - 1 - j of `blocks`, tilt pi - theta), its
    // incoherent layers at thickness 0 as well.
    LayerStack mirrored;
    // The thickness of every layer as given (the incoherent ones crossed).
    const double *thickness;
    // The incoherent inner layers, in increasing order.
    const int32_t *incoherent;
    int32_t n_incoherent;
};

// The mirrored geometry of a stack: reversed order, theta -> pi - theta,
// phi kept; thickness_blocks receives the thickness with 0 at the
// incoherent layers, thickness_mirrored its reverse. Every output array
// holds n_layers values.
void mirror_stack(const LayerStack &stack, const int32_t *incoherent, int32_t n_incoherent,
                  double *phi, double *theta, double *thickness_blocks, double *thickness_mirrored);

// The mirrored permittivities (reversed order) of n_layers layers.
void mirror_permittivities(int32_t n_layers, const Complex *eps_o, const Complex *eps_e,
                           Complex *mirrored_o, Complex *mirrored_e);

// Mode constants of both stacks for one azimuth offset and omega_eps0:
// ws.constants[0 .. n) the stack, [n .. 2n) the mirrored stack (the layers
// of it that incoherent_point reads: none without incoherent layers). Needs
// ws.capacity >= 2 n_layers.
void prepare_incoherent(four_by_four::Workspace &ws, const IncoherentStack &stack, double psi,
                        double omega_eps0);

// The Mueller matrices of the whole stack at tangential component xi
// (units of k0) on constants prepared by prepare_incoherent: reflection[16]
// and transmission[16], power units, column by column. Returns kOk, or
// kSingular (a singular interface matrix in a block, a singular
// closed-form sum) or kNoLight (an incident wave that carries no flux)
// with nothing written. Allocates nothing.
//
// `store`, when given, holds what the coherent blocks give at this point
// (their Mueller matrices, the normal wave numbers of the waves that cross
// each incoherent layer, the outer media's slot bases), room for
// n_incoherent + 1 blocks: with `reuse` false they are computed and kept
// there; with `reuse` true they are taken from there, as kept by an
// earlier call at the same point (same xi, wave and prepared constants)
// on a stack that differs at most in the thicknesses of its incoherent
// layers. Only the crossings of those layers and the sums over the passes
// are then formed: the same bits as computing everything afresh.
struct BlockRecord;
struct BlockStore {
    BlockRecord *blocks;  // n_incoherent + 1 records
};

int32_t incoherent_point(const four_by_four::Workspace &ws, const IncoherentStack &stack,
                         const four_by_four::WaveConstants &wave, double xi, double reflection[16],
                         double transmission[16], const BlockStore *store = nullptr,
                         bool reuse = false);

// Records for a store of the blocks of a stack with n_incoherent incoherent
// layers (n_incoherent + 1 records; allocated by the caller once, outside
// the hot loop).
BlockRecord *new_block_records(int32_t n_incoherent);
void delete_block_records(BlockRecord *records);

}  // namespace incoherent
}  // namespace calvera

#endif
