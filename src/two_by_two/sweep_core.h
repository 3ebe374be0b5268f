// The sweep of the two-by-two solver as both entry points run it
// (lien_2x2_optics on the calling thread, calvera_2x2_sweep on several).
//
// Per call, one scratch array holds the constants of every layer (what does
// not change from one sweep point to the next: the tilt's sine and cosine,
// eps_zz, the root of eps_o eps_e, ...). The entries are then taken in
// blocks of a few consecutive points; the block runs through the layers from
// the last to the first and, at each layer, advances the stack product of
// every point of the block, forming the layer's azimuth terms afresh only
// where a point's offset psi differs (in its bits) from the previous point's.
// Each entry's result is computed from its own inputs by the same operations
// as the per-entry sweep (optics_sweep), so it has the same bits whatever
// block, chunk or thread it falls in.
#ifndef CALVERA_TWO_BY_TWO_SWEEP_CORE_H
#define CALVERA_TWO_BY_TWO_SWEEP_CORE_H

#include <cstddef>
#include <cstdint>

#include "two_by_two/layer_terms.h"
#include "two_by_two/two_by_two.h"

namespace calvera {
namespace two_by_two {

// Fills table[0 .. n_layers-1] with the constants of the stack's layers.
void prepare_layer_table(LayerConstants *table, const LayerStack &stack, double k0);

// Entries [begin, end) of the sweep, from a table prepared for this stack
// and k0. Requires stack.n_layers >= 1; writes only those entries.
void sweep_entries(const JonesOutputs &out, int32_t begin, int32_t end, const double *angles,
                   const double *psi, const LayerStack &stack, const LayerConstants *table);

// A whole call of an entry point: obtains the scratch array (falling back to
// the per-entry sweep with n doubles if the table cannot be had, and writing
// nothing if neither can), runs the entries on `threads` threads (1: on the
// calling thread only) and releases the array. wavelength is read only when
// there are layers and entries.
void run_sweep(const JonesOutputs &out, int32_t n_angles, const double *angles, const double *psi,
               const double *wavelength, const LayerStack &stack, int threads);

}  // namespace two_by_two
}  // namespace calvera

#endif
