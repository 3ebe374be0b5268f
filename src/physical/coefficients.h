// Mode amplitudes to physical coefficients: the electric-field Jones matrices
// of reflection and transmission in the common basis (outer_basis.h) and the
// power fractions, ratios of the normal component of the time-averaged
// Poynting vector of each outgoing wave to that of the incident wave.
//
// Every array of four holds (out, in) = (0,0), (1,0), (0,1), (1,1): pp, sp,
// ps, ss for isotropic outer media, the first letter the outgoing wave.
// Nothing is cut to zero: a power fraction is exactly 0 only where the
// outgoing wave carries no flux (an evanescent wave of a lossless medium),
// while its amplitude can still be nonzero.
#ifndef CALVERA_PHYSICAL_COEFFICIENTS_H
#define CALVERA_PHYSICAL_COEFFICIENTS_H

#include "calvera.h"
#include "physical/outer_basis.h"

namespace calvera {
namespace physical {

// Reflection: z holds the recursion's raw block r (column-major by raw
// slots); the incident and reflected waves both belong to `incidence`.
void reflection_coefficients(const Complex z[4], const SlotBasis &incidence, Complex r[4],
                             double R[4]);

// Transmission: z holds the raw mode-amplitude block from the incidence
// medium's forward modes (raw slots) to the exit medium's forward modes
// (raw slots), referred to the exit medium's entry face, so the power
// fractions are the flux just behind the last interface.
void transmission_coefficients(const Complex z[4], const SlotBasis &incidence,
                               const SlotBasis &exit, Complex t[4], double T[4]);

}  // namespace physical
}  // namespace calvera

#endif
