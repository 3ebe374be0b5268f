// Fuzz target: the threaded four-by-four sweep calvera_4x4_sweep against
// the single-threaded ainter_.
//
// Input: a flag byte (isotropic layers), the layer count (hostile counts up
// to 16 included), the point count, the thread count, per layer eps_o, eps_e, phi,
// theta, thickness, then per point its angle and offset, and the
// wavelength. Every array is an exact-size heap block; status holds exactly
// one entry per point. Properties:
//  - no input array changes;
//  - n_points <= 0: nothing read or written, status untouched;
//  - n_layers < 1: every status 3 and every output untouched;
//  - otherwise every status is 0 or 1 (2 only with every status 2 and
//    every output untouched, an allocation failure); status 1 means the
//    point's 16 entries are untouched, status 0 that all 16 are written
//    and obey the power/amplitude relation of the stack model;
//  - each point has exactly ainter_'s bits (any NaN equal to any NaN), and
//    status 1 exactly where ainter_ leaves the point untouched.
#include <cstdint>
#include <limits>

#include "four_by_four_checks.h"
#include "fuzz_support.h"

using namespace calvera_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t flags = in.byte();
    // Up to 16 layers: stacks beyond the 4096 of the static tables are the
    // hostile-input suite's (one call there costs what thousands here do).
    const int32_t n_layers = in.count(-1, 5, 16);
    int32_t n_points = in.count(-1, 6, 8);
    static const int32_t thread_counts[] = {1,
                                            2,
                                            3,
                                            4,
                                            8,
                                            0,
                                            -1,
                                            std::numeric_limits<int32_t>::min(),
                                            std::numeric_limits<int32_t>::max(),
                                            5,
                                            7,
                                            16};
    const int32_t n_threads = thread_counts[in.byte() % 12];
    const size_t n = n_layers > 0 ? static_cast<size_t>(n_layers) : 0;
    const size_t N = n_points > 0 ? static_cast<size_t>(n_points) : 0;

    Exact<Complex> eps_o(n), eps_e(n);
    Exact<double> phi(n), theta(n), thickness(n);
    for (size_t j = 0; j < n; ++j) {
        eps_o[j] = in.complex();
        eps_e[j] = (flags & 1) ? eps_o[j] : in.complex();
        phi[j] = in.value();
        theta[j] = in.value();
        thickness[j] = in.value();
    }
    Exact<double> angles(N), psi(N);
    for (size_t a = 0; a < N; ++a) {
        angles[a] = in.value();
        psi[a] = in.value();
    }
    Exact<double> wavelength(1);
    wavelength[0] = in.value();

    Exact<double> power(8 * static_cast<int64_t>(N)), ref_power(8 * static_cast<int64_t>(N));
    Exact<Complex> amplitude(8 * static_cast<int64_t>(N)),
        ref_amplitude(8 * static_cast<int64_t>(N));
    fill_sentinel(power.data(), power.size());
    fill_sentinel(ref_power.data(), ref_power.size());
    fill_sentinel(amplitude.data(), amplitude.size());
    fill_sentinel(ref_amplitude.data(), ref_amplitude.size());
    Exact<int32_t> status(n_points);
    fill_sentinel(status.data(), status.size());
    const Snapshot<Complex> s_eo(eps_o.data(), n), s_ee(eps_e.data(), n);
    const Snapshot<double> s_phi(phi.data(), n), s_theta(theta.data(), n),
        s_thick(thickness.data(), n), s_angles(angles.data(), N), s_psi(psi.data(), N);

    calvera_4x4_sweep(&n_layers, &n_points, eps_o.data(), eps_e.data(), phi.data(), theta.data(),
                      thickness.data(), wavelength.data(), power.data(), amplitude.data(),
                      angles.data(), psi.data(), status.data(), &n_threads);

    FUZZ_REQUIRE(s_eo.unchanged() && s_ee.unchanged() && s_phi.unchanged() && s_theta.unchanged() &&
                 s_thick.unchanged() && s_angles.unchanged() && s_psi.unchanged());
    if (n_points <= 0) return 0;  // nothing allocated, nothing to be written
    const bool no_output = all_sentinel(power.data(), power.size()) &&
                           all_sentinel(amplitude.data(), amplitude.size());
    if (n_layers < 1) {
        for (size_t a = 0; a < N; ++a) FUZZ_REQUIRE(status[a] == 3);
        FUZZ_REQUIRE(no_output);
        return 0;
    }
    if (status[0] == 2) {
        for (size_t a = 0; a < N; ++a) FUZZ_REQUIRE(status[a] == 2);
        FUZZ_REQUIRE(no_output);
        return 0;
    }

    ainter_(&n_layers, &n_points, eps_o.data(), eps_e.data(), phi.data(), theta.data(),
            thickness.data(), wavelength.data(), ref_power.data(), ref_amplitude.data(),
            angles.data(), psi.data());
    const double n_in = std::sqrt(eps_o[0].re);
    const double n_out = std::sqrt(eps_o[n - 1].re);
    for (size_t a = 0; a < N; ++a) {
        note("point %zu of %d, %d layers, %d threads, status %d", a, n_points, n_layers, n_threads,
             status[a]);
        FUZZ_REQUIRE(status[a] == 0 || status[a] == 1);
        const double *pw = &power[8 * a];
        const Complex *amp = &amplitude[8 * a];
        if (status[a] == 1) {
            FUZZ_REQUIRE(all_sentinel(pw, 8) && all_sentinel(amp, 8));
        } else {
            FUZZ_REQUIRE(none_sentinel(pw, 8) && none_sentinel(amp, 8));
        }
        for (int k = 0; k < 8; ++k) {
            FUZZ_REQUIRE(same_bits(pw[k], ref_power[8 * a + k]) &&
                         is_sentinel(pw[k]) == is_sentinel(ref_power[8 * a + k]));
            FUZZ_REQUIRE(same_bits(amp[k], ref_amplitude[8 * a + k]) &&
                         is_sentinel(amp[k].re) == is_sentinel(ref_amplitude[8 * a + k].re));
        }
        if (status[a] == 0) check_point(angles[a], n_in, n_out, pw, amp);
    }
    return 0;
}
