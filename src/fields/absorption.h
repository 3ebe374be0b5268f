// The fraction of the incident power absorbed in each film of a stack, with
// the reflected and transmitted fractions of the same computation, over a
// sweep of directions of incidence for one incident polarisation.
//
// Every fraction is a ratio of normal components of the time-averaged
// Poynting vector to that of the incident wave at the first interface:
//   film j:       (S_z at its entry face - S_z at its exit face), both from
//                 the film's own four waves;
//   reflected:    -S_z of the reflected waves alone at the first interface;
//   transmitted:  S_z of the transmitted waves just behind the last
//                 interface (for an absorbing exit medium, what enters it).
// Since the tangential fields are continuous, the fluxes at the two sides
// of each interface agree and the fractions add up to 1. In an absorbing
// incidence medium the incident and reflected waves exchange power through
// cross terms, and the reflected fraction of the reflected wave alone no
// longer closes the balance.
#ifndef CALVERA_FIELDS_ABSORPTION_H
#define CALVERA_FIELDS_ABSORPTION_H

#include <cstdint>

#include "calvera.h"
#include "common/layer_stack.h"
#include "common/status.h"
#include "physical/stack_waves.h"

namespace calvera {
namespace fields {

// The fractions of one point from its waves (n_media >= 1) and the incident
// flux: absorbed[0 .. n_media-3] for the films in order, the reflected and
// the transmitted fraction.
void power_fractions(const physical::MediumWaves *media, int32_t n_media, double incident_flux,
                     double *absorbed, double &reflected, double &transmitted);

// The sweep of n_points >= 1 points (angles in radians in the incidence
// medium, azimuth offsets psi) for one incident Jones vector (E_p, E_s):
// point i writes n_layers - 2 absorbed fractions at absorbed[i (n_layers -
// 2)], reflected[i], transmitted[i] and status[i] (of common/status.h; NaN
// outputs unless kOk). The stack must be valid as for field_profile and the
// wavelength finite and positive; a point with a non-finite angle or offset
// gets kNotFinite, one whose incident wave carries no power into the stack
// kNoLight, one whose incident wave cannot be formed kBadValue, and every
// point kNoMemory when not even one workspace can be had; the statuses are
// written in the numbers of `codes`. Runs on up to requested_threads threads
// (0: one per hardware thread; negative: one) with the same bits for every
// count. Returns the largest status written.
int32_t absorption_sweep(const LayerStack &stack, int32_t n_points, double wavelength,
                         const double *angles, const double *psi, Complex e_p, Complex e_s,
                         double *absorbed, double *reflected, double *transmitted, int32_t *status,
                         int32_t requested_threads, StatusCodes codes = public_codes);

}  // namespace fields
}  // namespace calvera

#endif
