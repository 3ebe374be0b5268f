// The layers of a stack as a host passes them to either solver: parallel
// arrays of n_layers values, layer 0 first. In the four-by-four solver the
// first layer is the medium of incidence and the last the exit medium; in
// the two-by-two solver the medium of incidence lends its eps_o to the
// tangential wave vector. Angles are in radians unless a routine takes an
// angle unit; thicknesses in the length unit of the wavelength.
#ifndef CALVERA_COMMON_LAYER_STACK_H
#define CALVERA_COMMON_LAYER_STACK_H

#include <cstdint>

#include "calvera.h"

namespace calvera {

struct LayerStack {
    int32_t n_layers;
    const double *thickness;
    const double *theta;   // tilt of the optic axis from the normal
    const double *phi;     // azimuth of the optic axis
    const Complex *eps_o;  // ordinary permittivity
    const Complex *eps_e;  // extraordinary permittivity
};

}  // namespace calvera

#endif
