// Stacks of general layers (include/calvera/tensor.h) with incoherent
// layers: the coherent blocks between them solved by the four-by-four
// solver of general layers, combined by intensities as for uniaxial stacks
// (combination.h, stack.h describes the sums).
//
// Each block's scattering matrix comes in one piece (physical/
// general_solver.h, tensor_block), for light from the front and from the
// back at once, in the mode bases of its two outer media: the isotropic
// outer media of the stack and every isotropic incoherent layer take their
// p and s waves, an anisotropic incoherent layer its two forward and two
// backward eigenwaves (general_modes), the same vectors for the block in
// front of it and for the block behind. An anisotropic incoherent layer
// passes the intensities of its eigenwaves, each attenuated by its own
// normal wave number, and loses their coherence (the retardation of a thick
// plate averaged out); an isotropic one, or a direction in which the two
// waves share q, keeps it. Stokes vectors of the outer media are converted
// to units of power with the Poynting flux of their p and s waves.
#ifndef CALVERA_INCOHERENT_TENSOR_STACK_H
#define CALVERA_INCOHERENT_TENSOR_STACK_H

#include <cstdint>

#include "calvera.h"

namespace calvera {
namespace incoherent {

// One point of a tensor stack of n_layers layers (eps 9 values per layer,
// thickness, coherent NULL or a flag per layer, 0 marking an incoherent
// inner layer), vacuum wave number k0 in the inverse unit of the
// thicknesses, angle of incidence alpha in the medium of incidence and
// azimuth offset: reflection[16] and transmission[16], the Mueller matrices
// in units of power, column by column. Returns kOk, kSingular (modes that
// cannot be separated, an interface without solution, a singular sum) or
// kNoLight (an incident wave that carries no flux), with nothing written
// then. Allocates nothing.
int32_t tensor_incoherent_point(int32_t n_layers, const calvera_complex *eps,
                                const double *thickness, const int32_t *coherent, double k0,
                                double alpha, double azimuth, double reflection[16],
                                double transmission[16]);

}  // namespace incoherent
}  // namespace calvera

#endif
