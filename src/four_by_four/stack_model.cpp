// Stack model: per incidence angle the modes of every layer, the scattering
// recursion, and the conversion of its reflection and transmission blocks
// into the eight amplitude and power coefficients, with the refraction and
// obliquity factors of the two outer media; the wave constants derived from
// the wavelength, and the drivers of cinter_ and ainter_.
//
// Each layer's angle-independent constants are prepared once per call (and,
// in a sweep, once per run of points with the same azimuth offset); at each
// angle the modes of one layer are computed and folded into the recursion
// at once, so the modes of the whole stack are never stored and the hot
// loop touches one small record per layer.
#include "four_by_four/stack_model.h"

#include <cassert>
#include <cmath>
#include <cstddef>

#include "common/byte_ranges.h"
#include "common/diagnostic.h"
#include "common/same_bits.h"
#include "common/status.h"
#include "common/wave_number.h"
#include "four_by_four/layer_modes.h"
#include "four_by_four/scattering_recursion.h"

namespace calvera {
namespace four_by_four {

namespace {

// Block elements of squared modulus up to the single-precision value
// nearest 1e-16 count as zero.
constexpr double kSmallValueCut = 1.0000000168623835e-16;

// Speed of light as the single-precision constant 299792448 (not 299792458);
// eps0 = 1/(mu0 c^2) for this c. Every result depends on these bits.
constexpr double kSpeedOfLight = 299792448.0;
constexpr double kMu0 = 1.2566370614359173e-06;
constexpr double kEps0 = 8.854188408308249e-12;

}  // namespace

WaveConstants wave_constants(double wavelength) {
    WaveConstants w;
    w.k0 = wave_number(wavelength);
    w.omega_mu0 = (w.k0 * kSpeedOfLight) * kMu0;
    w.omega_eps0 = (w.k0 * kEps0) * kSpeedOfLight;
    return w;
}

void prepare_constants(Workspace &ws, const LayerStack &stack, double psi, double angle_unit,
                       double omega_eps0) {
    assert(stack.n_layers <= ws.capacity);
    for (int32_t j = 0; j < stack.n_layers; ++j)
        ws.constants[j] = mode_constants(prepare_layer(stack.eps_o[j], stack.eps_e[j], stack.phi[j],
                                                       stack.theta[j], psi, angle_unit),
                                         omega_eps0);
}

void prepare_permittivities(Workspace &ws, const LayerStack &stack, double omega_eps0) {
    assert(stack.n_layers <= ws.capacity);
    for (int32_t j = 0; j < stack.n_layers; ++j)
        ws.constants[j] = mode_constants(
            with_permittivities(ws.constants[j].layer, stack.eps_o[j], stack.eps_e[j]), omega_eps0);
}

void model_angles(Workspace &ws, const LayerStack &stack, int32_t n_angles, double angle_unit,
                  double k0, double omega_mu0, double *power, Complex *amplitude,
                  const double *angles, int32_t &ierr) {
    const int32_t n_layers = stack.n_layers;
    const ModeConstants *layer = ws.constants;
    // Refractive indices of the outer media (isotropic by assumption).
    const double n_in = std::sqrt(stack.eps_o[0].re);
    const double n_out = std::sqrt(stack.eps_o[n_layers - 1].re);

    for (int32_t a = 0; a < n_angles; ++a) {
        const double alpha = angles[a] * angle_unit;
        const double sin_alpha = std::sin(alpha);
        const double xi = n_in * sin_alpha;

        // The modes of medium 1, then each further medium's modes folded in
        // as soon as they are known.
        recursion::State state;
        Complex q[4];
        Mat4 field;
        if (n_layers > 1) {
            layer_modes(layer[0], xi, k0, omega_mu0, q, field);
            state.start(q, field, stack.thickness[0]);
            for (int32_t n = 1; n < n_layers; ++n) {
                layer_modes(layer[n], xi, k0, omega_mu0, q, field);
                if (!state.add_medium(ws, q, field, stack.thickness[n], n == n_layers - 1, ierr))
                    break;
            }
        }
        if (ierr != 0) {
            if (ws.report) diagnostic_line("Angle = ", angles[a]);
            return;
        }
        // r(1,1), r(2,1), r(1,2), r(2,2), then t in the same order.
        Complex z[8];
        state.finish(&z[0], &z[4]);

        // Index 1 is the p, index 2 the s wave; the factors turn mode
        // amplitudes (unit field vectors) into p/s amplitudes and powers.
        double f[8];
        const double c = std::cos(alpha);
        f[0] = 1.0;
        f[2] = 1.0 / (c * c);
        f[1] = 1.0 / f[2];
        f[3] = 1.0;
        const double ratio_sin = (n_in / n_out) * sin_alpha;
        const double w = 1.0 - ratio_sin * ratio_sin;
        if (w < 0.0) {
            // Total internal reflection at the exit medium: nothing transmitted.
            f[4] = f[5] = f[6] = f[7] = 0.0;
        } else {
            const double cos_beta = std::sqrt(w);
            const double cos2_beta = cos_beta * cos_beta;
            f[7] = (n_out / n_in) * cos_beta / c;
            f[4] = f[7] * (c * c) / cos2_beta;
            f[5] = f[7] * (c * c);
            f[6] = f[7] / cos2_beta;
        }

        // 64-bit offsets: 8 a overflows 32 bits past 2^28 angles.
        const std::ptrdiff_t at = 8 * static_cast<std::ptrdiff_t>(a);
        double *pw = &power[at];
        Complex *amp = &amplitude[at];
        for (int k = 0; k < 8; ++k) {
            double m = z[k].re * z[k].re + z[k].im * z[k].im;
            if (m <= kSmallValueCut) {
                z[k] = Complex{0.0, 0.0};
                m = 0.0;
            }
            const double root_f = std::sqrt(f[k]);
            pw[k] = f[k] * m;
            amp[k] = Complex{z[k].re * root_f, z[k].im * root_f};
        }
    }
}

void stack_model(Workspace &ws, const LayerStack &stack, int32_t n_angles, double psi,
                 double angle_unit, double k0, double omega_mu0, double omega_eps0, double *power,
                 Complex *amplitude, const double *angles, int32_t &ierr) {
    assert(stack.n_layers >= 1 && stack.n_layers <= ws.capacity);
    prepare_constants(ws, stack, psi, angle_unit, omega_eps0);
    if (n_angles <= 0) return;
    model_angles(ws, stack, n_angles, angle_unit, k0, omega_mu0, power, amplitude, angles, ierr);
}

void single_offset(Workspace &ws, const LayerStack &stack, int32_t n_angles, double wavelength,
                   double *power, Complex *amplitude, const double *angles, double psi) {
    const WaveConstants w = wave_constants(wavelength);
    int32_t ierr = 0;
    // A singular matrix has been reported by the model; nothing more to do.
    stack_model(ws, stack, n_angles, psi, 1.0, w.k0, w.omega_mu0, w.omega_eps0, power, amplitude,
                angles, ierr);
}

void sweep_points(Workspace &ws, const LayerStack &stack, int32_t count, double wavelength,
                  double *power, Complex *amplitude, const double *angles, const double *psi,
                  int32_t *status, StatusCodes codes) {
    assert(stack.n_layers >= 1 && stack.n_layers <= ws.capacity && count >= 1);
    const WaveConstants w = wave_constants(wavelength);
    // The layer constants depend on the stack, the wavelength and the
    // point's azimuth offset only: a run of points with the same offset
    // shares one preparation, which gives exactly the bits of preparing
    // again. Unless the outputs overlap the layer arrays (then a point's
    // results could change the next point's stack, as they would when each
    // point prepares afresh).
    const std::size_t n = static_cast<std::size_t>(stack.n_layers);
    const std::size_t m = 8 * static_cast<std::size_t>(count);
    const bool outputs_alias_stack = [&] {
        const ByteRange outputs[2] = {byte_range(power, m), byte_range(amplitude, m)};
        const ByteRange layers[4] = {byte_range(stack.eps_o, n), byte_range(stack.eps_e, n),
                                     byte_range(stack.phi, n), byte_range(stack.theta, n)};
        for (const ByteRange &o : outputs)
            for (const ByteRange &l : layers)
                if (ranges_meet(o, l)) return true;
        return false;
    }();
    bool prepared = false;
    double prepared_psi = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        if (!prepared || outputs_alias_stack || !same_bits(psi[i], prepared_psi)) {
            prepare_constants(ws, stack, psi[i], 1.0, w.omega_eps0);
            prepared = true;
            prepared_psi = psi[i];
        }
        // Every point is a complete computation with its own error flag.
        int32_t ierr = 0;
        const std::ptrdiff_t at = 8 * static_cast<std::ptrdiff_t>(i);
        model_angles(ws, stack, 1, 1.0, w.k0, w.omega_mu0, &power[at], &amplitude[at], &angles[i],
                     ierr);
        if (status) status[i] = codes((ierr != 0) ? kSingular : kOk);
    }
}

}  // namespace four_by_four
}  // namespace calvera
