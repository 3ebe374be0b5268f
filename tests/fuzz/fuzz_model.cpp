// Fuzz target: the four-by-four stack model model_ and the entry points
// cinter_ and ainter_.
//
// Byte 0 chooses the routine, byte 1 holds flags (isotropic layers; model_
// constants derived from a wavelength the way cinter_ derives them, or
// taken raw), then the layer count (hostile counts up to 4097 included),
// the angle count, the flag on entry (model_), per layer eps_o, eps_e, phi,
// theta, thickness, then the angles, the offset(s) and the wavelength or
// the raw constants. Every array is an exact-size heap block; power and
// amplitude hold exactly 8 entries per angle and start as the sentinel.
// Properties:
//  - no input array changes;
//  - n_layers < 1 or > 4096: no output element is written;
//  - every point is either written in all 16 entries or left untouched in
//    all 16; model_ and cinter_ stop at a singular matrix, so their
//    untouched points form a suffix; ainter_ carries on point by point;
//  - model_: the flag ends 0 or 1 and never drops from 1; flag 0 means
//    every point was written, flag 1 that at least the last one was not,
//    and a flag of 1 on entry means nothing is written at all;
//  - for every written entry k the power and the amplitude come from one
//    cut block element z with the factor f_k that the angle and the outer
//    indices give: power = f_k |z|^2 and amplitude = sqrt(f_k) z, with NaN
//    and the infinities exactly where that arithmetic produces them (f_k
//    zero for total internal reflection, infinite at grazing incidence,
//    negative beyond it), and a nonzero amplitude only for |z|^2 above the
//    cut of 1.0000000168623835e-16.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "four_by_four_checks.h"
#include "fuzz_support.h"

using namespace calvera_fuzz;

namespace {

enum class Routine { model, cinter, ainter };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const Routine routine = static_cast<Routine>(in.byte() % 3);
    const uint8_t flags = in.byte();
    int32_t n_layers = in.count(-1, 5, 4097);
    // 4096 layers are a valid but slow stack (the hostile-input suite runs
    // it); the fuzzer spends its time on small ones.
    if (n_layers == 4096) n_layers = 3;
    const int32_t n_angles = in.count(-1, 4, 16);
    const int32_t ierr_in = (routine == Routine::model && (flags & 4)) ? 1 : 0;
    const bool oversized = n_layers > 4096;
    const size_t n = n_layers > 0 ? static_cast<size_t>(n_layers) : 0;
    const size_t N = n_angles > 0 ? static_cast<size_t>(n_angles) : 0;

    Exact<Complex> eps_o(n), eps_e(n);
    Exact<double> phi(n), theta(n), thickness(n);
    for (size_t j = 0; j < n; ++j) {
        if (oversized) {  // never read: refused before any layer is looked at
            eps_o[j] = eps_e[j] = Complex{1.0, 0.0};
            phi[j] = theta[j] = thickness[j] = 0.0;
            continue;
        }
        eps_o[j] = in.complex();
        eps_e[j] = (flags & 1) ? eps_o[j] : in.complex();
        phi[j] = in.value();
        theta[j] = in.value();
        thickness[j] = in.value();
    }
    Exact<double> angles(N);
    for (size_t a = 0; a < N; ++a) angles[a] = in.value();
    // ainter_ takes one offset per point, the others one for the call.
    Exact<double> psi(routine == Routine::ainter ? N : 1);
    for (size_t a = 0; a < psi.size(); ++a) psi[a] = in.value();
    Exact<double> wavelength(1);
    wavelength[0] = in.value();

    double angle_unit = 1.0, k0, omega_mu0, omega_eps0;
    if (routine == Routine::model && !(flags & 2)) {
        angle_unit = in.value();
        k0 = in.value();
        omega_mu0 = in.value();
        omega_eps0 = in.value();
    } else {
        // cinter_'s constants for this wavelength.
        k0 = 6.283185307179586 / wavelength[0];
        omega_mu0 = (k0 * 299792448.0) * 1.2566370614359173e-06;
        omega_eps0 = (k0 * 8.854188408308249e-12) * 299792448.0;
    }

    Exact<double> power(8 * static_cast<int64_t>(N));
    Exact<Complex> amplitude(8 * static_cast<int64_t>(N));
    fill_sentinel(power.data(), power.size());
    fill_sentinel(amplitude.data(), amplitude.size());
    const Snapshot<Complex> s_eo(eps_o.data(), n), s_ee(eps_e.data(), n);
    const Snapshot<double> s_phi(phi.data(), n), s_theta(theta.data(), n),
        s_thick(thickness.data(), n), s_angles(angles.data(), N), s_psi(psi.data(), psi.size());
    int32_t ierr = ierr_in;

    switch (routine) {
        case Routine::model:
            model_(&n_layers, eps_o.data(), eps_e.data(), phi.data(), theta.data(),
                   thickness.data(), nullptr, &n_angles, psi.data(), &angle_unit, &k0, &omega_mu0,
                   &omega_eps0, power.data(), amplitude.data(), angles.data(), &ierr);
            break;
        case Routine::cinter:
            cinter_(&n_layers, &n_angles, eps_o.data(), eps_e.data(), phi.data(), theta.data(),
                    thickness.data(), wavelength.data(), power.data(), amplitude.data(),
                    angles.data(), psi.data());
            break;
        case Routine::ainter:
            ainter_(&n_layers, &n_angles, eps_o.data(), eps_e.data(), phi.data(), theta.data(),
                    thickness.data(), wavelength.data(), power.data(), amplitude.data(),
                    angles.data(), psi.data());
            break;
    }

    FUZZ_REQUIRE(s_eo.unchanged() && s_ee.unchanged() && s_phi.unchanged() && s_theta.unchanged() &&
                 s_thick.unchanged() && s_angles.unchanged() && s_psi.unchanged());
    FUZZ_REQUIRE(ierr == 0 || ierr == 1);
    FUZZ_REQUIRE(ierr >= ierr_in);

    if (n_layers < 1 || oversized) {
        FUZZ_REQUIRE(all_sentinel(power.data(), power.size()) &&
                     all_sentinel(amplitude.data(), amplitude.size()));
        FUZZ_REQUIRE(ierr == ierr_in);
        return 0;
    }

    const double n_in = std::sqrt(eps_o[0].re);
    const double n_out = std::sqrt(eps_o[n - 1].re);
    size_t first_untouched = N;
    for (size_t a = 0; a < N; ++a) {
        const double *pw = &power[8 * a];
        const Complex *amp = &amplitude[8 * a];
        const bool none = all_sentinel(pw, 8) && all_sentinel(amp, 8);
        const bool all = none_sentinel(pw, 8) && none_sentinel(amp, 8);
        FUZZ_REQUIRE(none || all);
        if (none) {
            if (first_untouched == N) first_untouched = a;
            continue;
        }
        // Written after an untouched point: only a sweep may do that.
        if (first_untouched != N) FUZZ_REQUIRE(routine == Routine::ainter);
        check_point(angles[a] * angle_unit, n_in, n_out, pw, amp);
    }
    if (routine == Routine::model) {
        if (ierr_in == 1 && N > 0) FUZZ_REQUIRE(first_untouched == 0);
        if (N > 0) FUZZ_REQUIRE((ierr == 0) == (first_untouched == N));
    }
    return 0;
}
