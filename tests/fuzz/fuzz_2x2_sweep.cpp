// Fuzz target: the two-by-two sweep lien_2x2_optics and the stack product
// _lien_2x2_stack.
//
// Input: a flag byte, the entry count N and the layer count n (hostile
// counts included), then per entry (angle, psi), the wavelength and per
// layer (thickness, theta, phi, eps_o, eps_e). Every array is an exact-size
// heap block; with a count <= 0 its arrays have no elements at all, so any
// read of them is an out-of-bounds report. Properties:
//  - N <= 0: no output element is written;
//  - N >= 1: entries 0..N-1 of all eight outputs are written, each squared
//    modulus is bit for bit (Re z)^2 + (Im z)^2 of the stored amplitude, and
//    the amplitudes are those of the exported stack product called for the
//    entry's xi = sin(alpha) sqrt(Re eps_o[0]), azimuths phi + psi and
//    k0 = 2 pi / lambda (jpp = m11, jsp = m21 c, jps = m12 / c, jss = m22);
//  - n <= 0: jpp = jss = 1, moduli 1, 0, 0, 1, zero cross terms wherever
//    cos(alpha) is finite, and no layer array or the wavelength is read;
//  - the stack product with n <= 0 is the identity and reads no array
//    (they are passed as null pointers);
//  - no input array changes.
#include <cmath>
#include <cstdint>

#include "fuzz_support.h"

using namespace calvera_fuzz;

namespace {

constexpr double kTwoPi = 6.283185307179586;

double squared(Complex z) { return z.re * z.re + z.im * z.im; }

void check_identity(const Mat2 &m) {
    FUZZ_REQUIRE(same_bits(m.m[0], Complex{1.0, 0.0}) && same_bits(m.m[3], Complex{1.0, 0.0}));
    FUZZ_REQUIRE(same_bits(m.m[1], Complex{0.0, 0.0}) && same_bits(m.m[2], Complex{0.0, 0.0}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t flags = in.byte();
    const int32_t n_entries = in.count(-2, 6, 16);
    const int32_t n_layers = in.count(-2, 5, 16);
    const size_t N = n_entries > 0 ? static_cast<size_t>(n_entries) : 0;
    const size_t n = n_layers > 0 ? static_cast<size_t>(n_layers) : 0;

    Exact<double> angles(N), psi(N);
    for (size_t i = 0; i < N; ++i) {
        angles[i] = in.value();
        psi[i] = in.value();
    }
    Exact<double> wavelength(1);
    wavelength[0] = in.value();
    Exact<double> thickness(n), theta(n), phi(n);
    Exact<Complex> eps_o(n), eps_e(n);
    // Flag bit 0: one permittivity for both indices of every layer, so that
    // isotropic layers take the degenerate branches of the mode ratio.
    for (size_t j = 0; j < n; ++j) {
        thickness[j] = in.value();
        theta[j] = in.value();
        phi[j] = in.value();
        eps_o[j] = in.complex();
        eps_e[j] = (flags & 1) ? eps_o[j] : in.complex();
    }
    // With no layers the wavelength need not be readable at all.
    const double *lambda_ptr = n_layers >= 1 ? wavelength.data() : nullptr;

    Exact<double> m2[4] = {Exact<double>(N), Exact<double>(N), Exact<double>(N), Exact<double>(N)};
    Exact<Complex> amp[4] = {Exact<Complex>(N), Exact<Complex>(N), Exact<Complex>(N),
                             Exact<Complex>(N)};
    for (int k = 0; k < 4; ++k) {
        fill_sentinel(m2[k].data(), N);
        fill_sentinel(amp[k].data(), N);
    }
    const Snapshot<double> s_angles(angles.data(), N), s_psi(psi.data(), N),
        s_thick(thickness.data(), n), s_theta(theta.data(), n), s_phi(phi.data(), n);
    const Snapshot<Complex> s_eo(eps_o.data(), n), s_ee(eps_e.data(), n);

    lien_2x2_optics(m2[0].data(), m2[1].data(), m2[2].data(), m2[3].data(), amp[0].data(),
                    amp[1].data(), amp[2].data(), amp[3].data(), &n_entries, angles.data(),
                    psi.data(), lambda_ptr, &n_layers, thickness.data(), theta.data(), phi.data(),
                    eps_o.data(), eps_e.data());

    FUZZ_REQUIRE(s_angles.unchanged() && s_psi.unchanged() && s_thick.unchanged() &&
                 s_theta.unchanged() && s_phi.unchanged() && s_eo.unchanged() && s_ee.unchanged());

    // The stack product on its own, for the cross-check of every entry.
    Exact<double> rotated(n);
    for (size_t i = 0; i < N; ++i) {
        for (int k = 0; k < 4; ++k) {
            FUZZ_REQUIRE(!is_sentinel(m2[k][i]) && written(amp[k][i]));
            FUZZ_REQUIRE(same_bits(m2[k][i], squared(amp[k][i])));
        }
        const double c = std::cos(angles[i]);
        Mat2 M;
        if (n_layers >= 1) {
            const double xi = std::sin(angles[i]) * std::sqrt(eps_o[0].re);
            for (size_t j = 0; j < n; ++j) rotated[j] = phi[j] + psi[i];
            _lien_2x2_stack(&M, n_layers, theta.data(), rotated.data(), eps_o.data(), eps_e.data(),
                            thickness.data(), xi, kTwoPi / wavelength[0]);
        } else {
            _lien_2x2_stack(&M, n_layers, nullptr, nullptr, nullptr, nullptr, nullptr, in.value(),
                            in.value());
            check_identity(M);
            FUZZ_REQUIRE(same_bits(m2[0][i], 1.0) && same_bits(m2[3][i], 1.0));
            if (std::isfinite(c)) {
                FUZZ_REQUIRE(amp[1][i].re == 0.0 && amp[1][i].im == 0.0);
                FUZZ_REQUIRE(amp[2][i].re == 0.0 && amp[2][i].im == 0.0);
                FUZZ_REQUIRE(m2[1][i] == 0.0 && m2[2][i] == 0.0);
            }
        }
        FUZZ_REQUIRE(same_bits(amp[0][i], M.m[0]));
        FUZZ_REQUIRE(same_bits(amp[1][i], Complex{M.m[2].re * c, M.m[2].im * c}));
        FUZZ_REQUIRE(same_bits(amp[2][i], Complex{M.m[1].re / c, M.m[1].im / c}));
        FUZZ_REQUIRE(same_bits(amp[3][i], M.m[3]));
    }
    return 0;
}
