// The sweep of the two-by-two solver over directions of incidence (angle
// alpha, azimuthal rotation psi of the whole stack), giving per entry the
// stack's Jones matrix in the p/s basis and its squared moduli, as both
// entry points run it (lien_2x2_optics on the calling thread,
// calvera_2x2_sweep on several).
//
// Per call, one scratch array holds the constants of every layer (what does
// not change from one sweep point to the next: the tilt's sine and cosine,
// eps_zz, the root of eps_o eps_e, ...). The entries are then taken in
// groups of a few consecutive points; the group runs through the layers from
// the last to the first and, at each layer, advances the stack product of
// every point of the group, forming the layer's azimuth terms afresh only
// where a point's offset psi differs (in its bits) from the previous point's;
// entries 2p and 2p + 1 of a group whose layer takes the general mode rule
// take that layer's step together on packed doubles (pair_step.h), with the
// operations of the scalar step in each lane.
// Each entry's result is computed from its own inputs by the same operations
// as the per-entry sweep (optics_sweep), so it has the same bits whatever
// group, block or thread it falls in.
#ifndef CALVERA_TWO_BY_TWO_SWEEP_H
#define CALVERA_TWO_BY_TWO_SWEEP_H

#include <cstdint>

#include "calvera.h"
#include "common/layer_stack.h"
#include "two_by_two/layer_matrix.h"

namespace calvera {
namespace two_by_two {

// Per-entry outputs of the sweep: the Jones matrix in the p/s basis and the
// squared moduli of its four elements (arrays of n_angles).
struct JonesOutputs {
    double *jpp2;
    double *jsp2;
    double *jps2;
    double *jss2;
    Complex *jpp;
    Complex *jsp;
    Complex *jps;
    Complex *jss;
};

// The sweep over n_angles directions of incidence, one stack product per
// entry. scratch must hold n_layers doubles (it receives the rotated
// azimuths of the current entry); when the stack has layers and scratch is
// null, nothing is written at all. With no layers neither scratch, psi,
// wavelength nor any layer array is read.
void optics_sweep(const JonesOutputs &out, int32_t n_angles, const double *angles,
                  const double *psi, double wavelength, const LayerStack &stack, double *scratch);

// Fills table[0 .. n_layers-1] with the constants of the stack's layers.
void prepare_layer_table(LayerConstants *table, const LayerStack &stack, double k0);

// Entries [begin, end) of the sweep, from a table prepared for this stack
// and k0. Requires stack.n_layers >= 1; writes only those entries.
void sweep_entries(const JonesOutputs &out, int32_t begin, int32_t end, const double *angles,
                   const double *psi, const LayerStack &stack, const LayerConstants *table);

// A whole call of an entry point: obtains the scratch array (falling back to
// the per-entry sweep with n doubles if the table cannot be had, and writing
// nothing if neither can), runs the entries on up to requested_threads
// threads (0: one per hardware thread; negative or 1: the calling thread
// only; never more than the entries or 256) and releases the array.
// wavelength is read only when there are layers and entries.
void run_sweep(const JonesOutputs &out, int32_t n_angles, const double *angles, const double *psi,
               const double *wavelength, const LayerStack &stack, int32_t requested_threads);

}  // namespace two_by_two
}  // namespace calvera

#endif
