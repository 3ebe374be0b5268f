// Stack model of the four-by-four solver: per incidence angle the modes of
// every layer folded into the scattering recursion, and the eight power and
// eight amplitude coefficients that follow from its reflection and
// transmission blocks; the per-wavelength constants; and the two drivers of
// the exported routines (one azimuth offset with a list of angles, a sweep
// of (angle, offset) points).
#ifndef CALVERA_FOUR_BY_FOUR_STACK_MODEL_H
#define CALVERA_FOUR_BY_FOUR_STACK_MODEL_H

#include <cstdint>

#include "calvera.h"
#include "common/layer_stack.h"
#include "common/status.h"
#include "four_by_four/workspace.h"

namespace calvera {
namespace four_by_four {

// Vacuum wave number and the two material constants for one wavelength.
struct WaveConstants {
    double k0;
    double omega_mu0;
    double omega_eps0;
};
WaveConstants wave_constants(double wavelength);

// Writes the mode constants of layers 1..n_layers (n_layers <= ws.capacity)
// for one azimuth offset, angle unit and omega_eps0.
void prepare_constants(Workspace &ws, const LayerStack &stack, double psi, double angle_unit,
                       double omega_eps0);

// The mode constants of layers 1..n_layers for new permittivities (the
// stack at another wavelength, say) at the azimuth offset, angle unit and
// geometry (tilt and azimuth of every layer) the table was last prepared
// for by prepare_constants: the axis trigonometry is taken from the table.
// Exactly the bits of prepare_constants with the same offset.
void prepare_permittivities(Workspace &ws, const LayerStack &stack, double omega_eps0);

// The angle loop of stack_model on prepared constants (n_angles >= 1). On a
// singular interface ierr becomes nonzero, the "Singular matrix." and
// "Angle = " lines are written when the workspace reports, and the angle and
// all later ones are left unwritten.
void model_angles(Workspace &ws, const LayerStack &stack, int32_t n_angles, double angle_unit,
                  double k0, double omega_mu0, double *power, Complex *amplitude,
                  const double *angles, int32_t &ierr);

// Eight power and eight amplitude coefficients per angle (the core of
// model_): the constants prepared, then the angle loop when n_angles >= 1.
// Needs 1 <= n_layers <= ws.capacity.
void stack_model(Workspace &ws, const LayerStack &stack, int32_t n_angles, double psi,
                 double angle_unit, double k0, double omega_mu0, double omega_eps0, double *power,
                 Complex *amplitude, const double *angles, int32_t &ierr);

// One azimuth offset and a list of angles (in radians) at one wavelength
// (the core of cinter_). Needs 1 <= n_layers <= ws.capacity.
void single_offset(Workspace &ws, const LayerStack &stack, int32_t n_angles, double wavelength,
                   double *power, Complex *amplitude, const double *angles, double psi);

// Points 1..count (count >= 1) of a sweep, each a complete computation with
// its own error flag, the bits of one single_offset call per point (the
// core of ainter_, and of each block of the parallel sweep); the mode
// constants are shared by consecutive points with the same offset. Needs
// 1 <= n_layers <= ws.capacity. status, when not null, receives kOk or
// kSingular (outputs untouched) per point, in the numbers of `codes`.
void sweep_points(Workspace &ws, const LayerStack &stack, int32_t count, double wavelength,
                  double *power, Complex *amplitude, const double *angles, const double *psi,
                  int32_t *status, StatusCodes codes = public_codes);

}  // namespace four_by_four
}  // namespace calvera

#endif
