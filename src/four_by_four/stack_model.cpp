// Stack model: per incidence angle the modes of every layer, the scattering
// recursion, and the conversion of its reflection and transmission blocks
// into the eight amplitude and power coefficients, with the refraction and
// obliquity factors of the two outer media.
#include <cmath>

#include "common/diagnostic.h"
#include "four_by_four/four_by_four.h"

namespace calvera {
namespace four_by_four {

namespace {

// Block elements of squared modulus up to the single-precision value
// nearest 1e-16 count as zero.
constexpr double kSmallValueCut = 1.0000000168623835e-16;

}  // namespace

void stack_model(Workspace &ws, const Stack &stack, int32_t n_angles, double psi,
                 double angle_unit, double k0, double omega_mu0, double omega_eps0,
                 double *power, Complex *amplitude, const double *angles, int32_t &ierr) {
    const int32_t n_layers = stack.n_layers;
    // Nothing to read outside the host's arrays or write outside the tables.
    if (n_layers < 1 || n_layers > ws.capacity) return;

    prepare_layers(ws, n_layers, stack.eps_o, stack.eps_e, stack.phi, stack.theta, psi,
                   angle_unit);
    // Refractive indices of the outer media (isotropic by assumption).
    const double n_in = std::sqrt(stack.eps_o[0].re);
    const double n_out = std::sqrt(stack.eps_o[n_layers - 1].re);
    if (n_angles <= 0) return;

    for (int32_t a = 0; a < n_angles; ++a) {
        const double alpha = angles[a] * angle_unit;
        const double sin_alpha = std::sin(alpha);
        const double xi = n_in * sin_alpha;
        for (int32_t j = 0; j < n_layers; ++j)
            fill_layer_modes(ws, j, stack.eps_o, stack.eps_e, xi, k0, omega_mu0, omega_eps0);

        // r(1,1), r(2,1), r(1,2), r(2,2), then t in the same order.
        Complex z[8];
        scattering_recursion(stack.thickness, n_layers, &z[0], &z[4], ws.mode_kz,
                             ws.mode_field, ierr, *ws.lu_scale);
        if (ierr != 0) {
            diagnostic_line("Angle = ", angles[a]);
            return;
        }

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

        double *pw = &power[8 * a];
        Complex *amp = &amplitude[8 * a];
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

}  // namespace four_by_four
}  // namespace calvera
