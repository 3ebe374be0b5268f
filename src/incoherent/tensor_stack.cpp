// Incoherent layers in stacks of general layers (tensor_stack.h).
#include "incoherent/tensor_stack.h"

#include <cmath>
#include <complex>

#include "common/status.h"
#include "incoherent/combination.h"
#include "physical/general_solver.h"
#include "polarimetry/mueller.h"

namespace calvera {
namespace incoherent {

namespace {

using cplx = std::complex<double>;

void mueller_of(const cplx jones[4], double *m) {
    const Complex j[4] = {{jones[0].real(), jones[0].imag()},
                          {jones[1].real(), jones[1].imag()},
                          {jones[2].real(), jones[2].imag()},
                          {jones[3].real(), jones[3].imag()}};
    polarimetry::mueller_from_jones(j, m);
}

Complex plain(cplx z) { return Complex{z.real(), z.imag()}; }

}  // namespace

// Walks the stack once from the front, holding in total the Mueller matrices of everything up to
// the last cut and in layer the crossing of the incoherent layer at that cut. Amplitude units are
// kept until the end, where the fluxes of the outer media convert them to power.
int32_t tensor_incoherent_point(int32_t n_layers, const calvera_complex *eps,
                                const double *thickness, const int32_t *coherent, double k0,
                                double alpha, double azimuth, double reflection[16],
                                double transmission[16]) {
    const int32_t n = n_layers;
    // Tangential component in units of k0, shared by every layer: a first permittivity of 2.25 at
    // 30 degrees gives 1.5 * 0.5 = 0.75.
    const double xi = std::sqrt(eps[0].re) * std::sin(alpha);
    physical::MediumWaves incidence, front, back;
    if (!physical::medium_waves(eps, xi, azimuth, false, incidence)) return kSingular;
    front = incidence;
    Part total;
    Crossing layer;
    int32_t first = 0;
    // The blocks from the front, each cut at the next incoherent layer or at
    // the exit medium (a stack of one medium is one block of it alone).
    for (int32_t j = n == 1 ? 0 : 1; j < n; ++j) {
        const bool exit = j == n - 1;
        // The exit medium closes the last block whatever its flag; with coherent null it is the
        // only cut.
        if (!exit && !(coherent && coherent[j] == 0)) continue;
        if (!physical::medium_waves(eps + 9 * j, xi, azimuth, false, back)) return kSingular;
        physical::BlockScattering block;
        // Both outer media count: with n = 4 and layer 2 incoherent, the blocks are layers 0..2 (3
        // layers) and 2..3 (2 layers).
        if (!physical::tensor_block(j - first + 1, eps + 9 * first, thickness + first, k0, xi,
                                    azimuth, front, back, block))
            return kSingular;
        Part part;
        mueller_of(block.s21, part.Rf);
        mueller_of(block.s11, part.Tf);
        mueller_of(block.s12, part.Rb);
        mueller_of(block.s22, part.Tb);
        // A cut lies at j >= 1, so first is 0 only for the front block, when layer is still unset.
        if (first == 0) {
            total = part;
        } else if (!combine(total, layer, part, !exit)) {
            return kSingular;
        }
        if (!exit) {
            // Must follow combine, which needs the crossing of layer first, not of layer j.
            const double d = k0 * thickness[j];
            crossing(plain(back.q[0]), plain(back.q[1]), d, false, layer.forward);
            crossing(plain(back.q[2]), plain(back.q[3]), d, true, layer.backward);
        }
        front = back;
        first = j;
    }
    const physical::MediumWaves &out = n == 1 ? incidence : back;

    // Amplitude units to power units.
    if (!(incidence.flux[0] > 0.0) || !(incidence.flux[1] > 0.0)) return kNoLight;
    double to_in[16], to_r[16], to_t[16], r[16], t[16];
    flux_scaling(incidence.flux[0], incidence.flux[1], true, to_in);
    // Backward waves carry negative flux along the normal, hence the sign change.
    flux_scaling(-incidence.flux[2], -incidence.flux[3], false, to_r);
    flux_scaling(out.flux[0], out.flux[1], false, to_t);
    product3(to_r, total.Rf, to_in, r);
    product3(to_t, total.Tf, to_in, t);
    // Checked on local copies, so a NaN or infinity leaves the caller's arrays untouched.
    for (int k = 0; k < 16; ++k)
        if (!std::isfinite(r[k]) || !std::isfinite(t[k])) return kSingular;
    for (int k = 0; k < 16; ++k) {
        reflection[k] = r[k];
        transmission[k] = t[k];
    }
    return kOk;
}

}  // namespace incoherent
}  // namespace calvera
