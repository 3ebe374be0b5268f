// The electric field at chosen depths through a stack, for one direction
// of incidence and one incident polarisation: the complex vector
// (Ex, Ey, Ez) in the frame of the four-by-four solver and |E|^2, in units
// of the incident wave's field (a Jones vector (E_p, E_s) of unit length
// gives an incident |E|^2 of 1 in an isotropic incidence medium).
//
// Depths are measured from the first interface: z < 0 lies in the
// incidence medium (incident plus reflected waves), the films follow one
// after the other, and beyond the last interface lies the exit medium
// (the transmitted waves). A depth on an interface is taken in the medium
// before it; the tangential components are continuous there and Ez jumps
// with eps_zz.
#ifndef CALVERA_FIELDS_PROFILE_H
#define CALVERA_FIELDS_PROFILE_H

#include <cstdint>

#include "calvera.h"
#include "common/layer_stack.h"
#include "four_by_four/layer_modes.h"
#include "physical/stack_waves.h"

namespace calvera {
namespace fields {

// The medium holding depth z (0 the incidence medium, n_media - 1 the exit
// medium), from the face depths of solve_interfaces.
int32_t medium_at(const physical::MediumWaves *media, int32_t n_media, double z);

// The electric field of medium j (of n_media) at depth z, with the
// medium's mode constants for the normal component.
void electric_field_at(const physical::MediumWaves *media, int32_t n_media, int32_t j,
                       const four_by_four::ModeConstants &constants, const physical::Direction &d,
                       double z, Complex E[3]);

// The field at n_depths depths z for the direction alpha (radians, in the
// incidence medium), azimuth offset psi and incident Jones vector
// (E_p, E_s): field receives (Ex, Ey, Ez) per depth, intensity |E|^2.
// Needs a valid stack (finite values, thicknesses >= 0, Re eps_o > 0 in the
// incidence medium) of n_layers >= 1 and finite, positive wavelength,
// finite alpha, psi and depths. Returns a status of common/status.h (kOk,
// kSingular, kBadValue or kNoMemory); on any status but kOk every output is
// NaN.
int32_t field_profile(const LayerStack &stack, double wavelength, double alpha, double psi,
                      Complex e_p, Complex e_s, int32_t n_depths, const double *z, Complex *field,
                      double *intensity);

// The outputs of a profile that could not be computed: every field
// component and intensity of the n_depths depths NaN.
void fill_profile_nan(int32_t n_depths, Complex *field, double *intensity);

}  // namespace fields
}  // namespace calvera

#endif
