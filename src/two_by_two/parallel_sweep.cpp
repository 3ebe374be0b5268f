// calvera_2x2_sweep: the sweep of lien_2x2_optics on several threads. The
// entries are cut into contiguous chunks, one per thread; all threads read
// the one layer table of the call (built before they start, never written
// after) and each writes only its own entries, so every entry has the bits
// lien_2x2_optics gives it, whatever the number of threads.
#include "common/parallel_for.h"
#include "two_by_two/sweep_core.h"
#include "two_by_two/two_by_two.h"

void calvera_2x2_sweep(double *jpp2, double *jsp2, double *jps2, double *jss2, Complex *jpp,
                       Complex *jsp, Complex *jps, Complex *jss, const int32_t *n_angles,
                       const double *angles, const double *psi, const double *wavelength,
                       const int32_t *n_layers, const double *thickness, const double *theta,
                       const double *phi, const Complex *eps_o, const Complex *eps_e,
                       const int32_t *n_threads) {
    using namespace calvera::two_by_two;
    const JonesOutputs out{jpp2, jsp2, jps2, jss2, jpp, jsp, jps, jss};
    const LayerStack stack{*n_layers, thickness, theta, phi, eps_o, eps_e};
    const int threads = calvera::resolve_thread_count(*n_threads, *n_angles);
    run_sweep(out, *n_angles, angles, psi, wavelength, stack, threads);
}
