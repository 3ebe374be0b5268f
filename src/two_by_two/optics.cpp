// The host's entry point of the two-by-two solver: a sweep of directions of
// incidence (angle alpha, azimuthal rotation psi of the whole stack), giving
// per entry the stack's Jones matrix in the p/s basis and its squared moduli.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "two_by_two/two_by_two.h"

namespace calvera {
namespace two_by_two {

namespace {

constexpr double kTwoPi = 6.283185307179586;

inline double squared_modulus(Complex z) { return z.re * z.re + z.im * z.im; }

}  // namespace

void optics_sweep(const JonesOutputs &out, int32_t n_angles, const double *angles,
                  const double *psi, double wavelength, const LayerStack &stack,
                  double *scratch) {
    const int32_t n = stack.n_layers;
    // No room for the rotated azimuths: leave every output as the host set it.
    if (n >= 1 && scratch == nullptr) return;

    const double k0 = kTwoPi / wavelength;
    for (int32_t i = 0; i < n_angles; ++i) {
        // The tangential wave-vector component is fixed by the medium of
        // incidence, whose index is taken from the first layer (a real root:
        // a negative Re eps_o[0] gives NaN). Without layers it is never used.
        double xi = 0.0;
        if (n >= 1) {
            xi = std::sin(angles[i]) * std::sqrt(stack.eps_o[0].re);
            for (int32_t j = 0; j < n; ++j) scratch[j] = stack.phi[j] + psi[i];
        }
        Mat2 M;
        stack_matrix(M, n, stack.theta, scratch, stack.eps_o, stack.eps_e, stack.thickness, xi,
                     k0);

        // The first field component is the tangential part of the p field,
        // cos(alpha) times its amplitude; c and 1/c convert to p/s amplitudes.
        const double c = std::cos(angles[i]);
        const Complex jpp = M.m[0];
        const Complex jsp{M.m[2].re * c, M.m[2].im * c};
        const Complex jps{M.m[1].re / c, M.m[1].im / c};
        const Complex jss = M.m[3];
        out.jpp[i] = jpp;
        out.jsp[i] = jsp;
        out.jps[i] = jps;
        out.jss[i] = jss;
        out.jpp2[i] = squared_modulus(jpp);
        out.jsp2[i] = squared_modulus(jsp);
        out.jps2[i] = squared_modulus(jps);
        out.jss2[i] = squared_modulus(jss);
    }
}

}  // namespace two_by_two
}  // namespace calvera

void lien_2x2_optics(double *jpp2, double *jsp2, double *jps2, double *jss2, Complex *jpp,
                     Complex *jsp, Complex *jps, Complex *jss, const int32_t *n_angles,
                     const double *angles, const double *psi, const double *wavelength,
                     const int32_t *n_layers, const double *thickness, const double *theta,
                     const double *phi, const Complex *eps_o, const Complex *eps_e) {
    using namespace calvera::two_by_two;
    const int32_t n = *n_layers;
    const int32_t n_entries = *n_angles;

    // One scratch array of n doubles per call, reused by every entry. An empty
    // stack needs none. If it cannot be obtained nothing is written: there is
    // no error channel, and the host's values are the only safe outcome.
    double *scratch = nullptr;
    if (n >= 1) {
        scratch = static_cast<double *>(std::malloc(static_cast<std::size_t>(n) * sizeof(double)));
        if (scratch == nullptr) return;
    }

    // The wavelength only matters when a layer has a thickness to scale, so
    // it is read only then (a host may pass no value otherwise).
    const double lambda = (n >= 1 && n_entries >= 1) ? *wavelength
                                                     : std::numeric_limits<double>::quiet_NaN();
    const JonesOutputs out{jpp2, jsp2, jps2, jss2, jpp, jsp, jps, jss};
    const LayerStack stack{n, thickness, theta, phi, eps_o, eps_e};
    optics_sweep(out, n_entries, angles, psi, lambda, stack, scratch);

    std::free(scratch);
}
