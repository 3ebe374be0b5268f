// Fuzz target: calvera_profile_sublayers, calvera_sublayer_midpoints and
// calvera_director_linear.
//
// Input: the sample count (usually a power of 3 up to 27, now and then any
// count), the wavelength and angle counts, the thickness, tolerance and
// thread count, then the samples' permittivities and angles, the
// wavelengths and the angles of incidence.
// Properties:
//  - no input changes;
//  - a refused call writes count 0 and error NaN;
//  - an accepted one gives a power of 3 between 1 and the sample count,
//    an error estimate that is finite, not negative, and within the
//    tolerance unless the count is the sample count; the same bits on one
//    thread and on three;
//  - the midpoints of a valid cut lie strictly inside (0, 1), increase, and
//    the linear director at them lies between its face values (when
//    their difference is a double).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"

using namespace calvera_fuzz;

namespace {

bool power_of_three_up_to(int32_t n, int32_t most) {
    if (n < 1 || n > most) return false;
    while (n % 3 == 0) n /= 3;
    return n == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t pick = in.byte();
    static const int32_t powers[] = {1, 3, 9, 27};
    const int32_t m = pick < 200 ? powers[pick % 4] : in.count(-2, 30, 30);
    const int32_t n_w = in.count(0, 3, 3);
    const int32_t n_p = in.count(0, 3, 3);
    const double thickness = in.byte() < 200 ? (in.byte() % 64) / 16.0 : in.value();
    const double tolerance = in.byte() < 200 ? std::ldexp(1.0, -(in.byte() % 40)) : in.value();
    const int32_t threads = static_cast<int32_t>(in.byte() % 4) - (in.byte() < 16 ? 2 : 0);
    const size_t M = m > 0 ? static_cast<size_t>(m) : 0;
    const size_t W = n_w > 0 ? static_cast<size_t>(n_w) : 0;
    const size_t P = n_p > 0 ? static_cast<size_t>(n_p) : 0;
    Exact<Complex> eo(static_cast<int64_t>(M * W)), ee(static_cast<int64_t>(M * W));
    Exact<double> theta(static_cast<int64_t>(M)), phi(static_cast<int64_t>(M));
    Exact<double> wl(static_cast<int64_t>(W)), angles(static_cast<int64_t>(P));
    for (size_t k = 0; k < M * W; ++k) {
        eo[k] = in.byte() < 200 ? Complex{1.0 + (in.byte() % 32) / 8.0, (in.byte() % 4) / 64.0}
                                : in.complex();
        ee[k] = in.byte() < 200 ? Complex{1.0 + (in.byte() % 32) / 8.0, 0.0} : in.complex();
    }
    for (size_t i = 0; i < M; ++i) {
        theta[i] = in.byte() < 220 ? (in.byte() % 32) / 10.0 : in.value();
        phi[i] = in.byte() < 220 ? (in.byte() % 64) / 10.0 : in.value();
    }
    for (size_t w = 0; w < W; ++w)
        wl[w] = in.byte() < 220 ? 0.3 + (in.byte() % 16) / 10.0 : in.value();
    for (size_t i = 0; i < P; ++i)
        angles[i] = in.byte() < 220 ? (in.byte() % 15) / 10.0 : in.value();

    const Snapshot<double> s_eo(reinterpret_cast<const double *>(eo.data()), 2 * M * W);
    const Snapshot<double> s_ee(reinterpret_cast<const double *>(ee.data()), 2 * M * W);
    const Snapshot<double> s_th(theta.data(), M), s_ph(phi.data(), M);
    const Snapshot<double> s_wl(wl.data(), W), s_an(angles.data(), P);
    int32_t count = kIntSentinel;
    double error = sentinel_double();
    const int32_t r = calvera_profile_sublayers(m, n_w, eo.data(), ee.data(), theta.data(),
                                                phi.data(), thickness, wl.data(), n_p,
                                                angles.data(), tolerance, &count, &error, threads);
    FUZZ_REQUIRE(s_eo.unchanged() && s_ee.unchanged() && s_th.unchanged() && s_ph.unchanged() &&
                 s_wl.unchanged() && s_an.unchanged());
    if (r != CALVERA_OK) {
        FUZZ_REQUIRE(count == 0 && std::isnan(error));
    } else {
        FUZZ_REQUIRE(power_of_three_up_to(count, m));
        FUZZ_REQUIRE(std::isfinite(error) && error >= 0.0);
        FUZZ_REQUIRE(error <= tolerance || count == m);
        if (threads != 3) {
            int32_t count3 = -1;
            double error3 = -1;
            const int32_t r3 = calvera_profile_sublayers(
                m, n_w, eo.data(), ee.data(), theta.data(), phi.data(), thickness, wl.data(), n_p,
                angles.data(), tolerance, &count3, &error3, 3);
            FUZZ_REQUIRE(r3 == r && count3 == count && same_bits(error3, error));
        }
    }

    // The cuts.
    const int32_t n = in.count(-1, 40, 64);
    const double t0 = in.value(), td = in.value(), p0 = in.value(), pd = in.value();
    const size_t N = n > 0 ? static_cast<size_t>(n) : 0;
    Exact<double> u(static_cast<int64_t>(N)), h(static_cast<int64_t>(N));
    Exact<double> th(static_cast<int64_t>(N)), ph(static_cast<int64_t>(N));
    fill_sentinel(u.data(), N);
    fill_sentinel(h.data(), N);
    const int32_t rc = calvera_sublayer_midpoints(n, thickness, u.data(), h.data());
    if (rc != CALVERA_OK) {
        FUZZ_REQUIRE(rc == CALVERA_BAD_ARGUMENT && all_sentinel(u.data(), N));
        return 0;
    }
    for (size_t j = 0; j < N; ++j) {
        FUZZ_REQUIRE(u[j] > 0.0 && u[j] < 1.0 && (j == 0 || u[j] > u[j - 1]));
        FUZZ_REQUIRE(same_bits(h[j], thickness / n));
    }
    // (A span td - t0 beyond the doubles overflows, as the linear profile
    // itself does.)
    if (calvera_director_linear(n, t0, td, p0, pd, thickness, th.data(), ph.data(), nullptr) ==
            CALVERA_OK &&
        std::isfinite(td - t0)) {
        for (size_t j = 0; j < N; ++j) {
            const double lo = std::fmin(t0, td), hi = std::fmax(t0, td);
            const double slack = 4 * DBL_EPSILON * (std::fabs(t0) + std::fabs(td));
            FUZZ_REQUIRE(!(th[j] < lo - slack) && !(th[j] > hi + slack));
        }
    }
    return 0;
}
