// The power a sample passes between two ideal linear polarisers, from its
// Mueller matrix: what a polarising microscope or a conoscope measures.
#ifndef CALVERA_POLARIMETRY_POLARISERS_H
#define CALVERA_POLARIMETRY_POLARISERS_H

namespace calvera {
namespace polarimetry {

// An ideal linear polariser at azimuth P (radians from p towards s) passes
// the Stokes vector (1/2) (1, cos 2P, sin 2P, 0) of unit power for every
// unit of incident power. The sample's Mueller matrix m (16 values, column
// by column, units of power) takes it to S = M p, and the analyser at
// azimuth A passes the projection a^T S / 2, a = (1, cos 2A, sin 2A, 0).
// Returns that power as a fraction of the power leaving the polariser,
// a^T M p / 2 (1 for the identity with P = A, 0 for crossed polarisers).
// Multiples of pi/4 give exact zeros and ones in p and a.
double transmission_between_polarisers(const double *m, double polariser, double analyser);

}  // namespace polarimetry
}  // namespace calvera

#endif
