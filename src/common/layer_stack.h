// The layers of a stack as a host passes them to either solver: parallel
// arrays of n_layers values, layer 0 first. In the four-by-four solver the
// first layer is the medium of incidence and the last the exit medium; in
// the two-by-two solver the medium of incidence lends its eps_o to the
// tangential wave vector. Angles are in radians unless a routine takes an
// angle unit; thicknesses in the length unit of the wavelength.
#ifndef CALVERA_COMMON_LAYER_STACK_H
#define CALVERA_COMMON_LAYER_STACK_H

#include <cstddef>
#include <cstdint>

#include "calvera.h"
#include "common/byte_ranges.h"

namespace calvera {

struct LayerStack {
    int32_t n_layers;
    const double *thickness;
    const double *theta;   // tilt of the optic axis from the normal
    const double *phi;     // azimuth of the optic axis
    const Complex *eps_o;  // ordinary permittivity
    const Complex *eps_e;  // extraordinary permittivity
};

// The memory a sweep of n_points points over a stack reads: the five layer
// arrays, the angles and the azimuth offsets (a sweep whose outputs meet
// these runs its points in order; see common/byte_ranges.h).
struct SweepInputs {
    static constexpr std::size_t kCount = 7;
    ByteRange range[kCount];
};

inline SweepInputs sweep_inputs(const LayerStack &s, int32_t n_points, const double *angles,
                                const double *psi) {
    const std::size_t n = static_cast<std::size_t>(s.n_layers);
    const std::size_t p = static_cast<std::size_t>(n_points);
    return SweepInputs{{byte_range(s.eps_o, n), byte_range(s.eps_e, n), byte_range(s.phi, n),
                        byte_range(s.theta, n), byte_range(s.thickness, n), byte_range(angles, p),
                        byte_range(psi, p)}};
}

}  // namespace calvera

#endif
