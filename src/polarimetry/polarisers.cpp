// The transmission between two linear polarisers (polarisers.h), through
// the Stokes vectors of the two polarisers' states.
#include "polarimetry/polarisers.h"

#include "polarimetry/stokes.h"

namespace calvera {
namespace polarimetry {

double transmission_between_polarisers(const double *m, double polariser, double analyser) {
    // The polarisers' states are linear ellipses (ellipticity 0) of unit
    // intensity: (1, cos 2P, sin 2P, 0).
    double p[4], a[4], s[4];
    stokes_of_ellipse(polariser, 0.0, p);
    stokes_of_ellipse(analyser, 0.0, a);
    transform_stokes(m, p, s);
    return 0.5 * (a[0] * s[0] + a[1] * s[1] + a[2] * s[2] + a[3] * s[3]);
}

}  // namespace polarimetry
}  // namespace calvera
