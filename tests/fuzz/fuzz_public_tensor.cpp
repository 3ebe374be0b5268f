// Fuzz target: the tensor-stack entry points calvera_tensor_of_principal,
// calvera_tensor_stack_check and calvera_solve_tensor_4x4.
//
// Input: a selector byte (bits 0-3 which outputs are NULL, bit 4 one
// permittivity set per wavelength, bit 5 no stack, bit 6 coherent flags
// given), the wavelength and point counts, the thread count, the layer
// count, per layer its thickness and flag, per set and layer a shape byte
// (0 isotropic: one complex value; 1 principal values and Euler angles,
// turned by calvera_tensor_of_principal; otherwise the nine entries), then
// the wavelengths and per point its angle and azimuth.
// Properties:
//  - no input changes;
//  - a negative count, or a grid beyond 2^31 - 1 entries: the return value
//    CALVERA_BAD_ARGUMENT and nothing written;
//  - calvera_tensor_of_principal: CALVERA_OK with finite entries for
//    finite inputs, CALVERA_NOT_FINITE with NaN entries otherwise;
//  - the solver refuses the stack exactly when calvera_tensor_stack_check
//    does (given valid counts and arrays);
//  - otherwise the failure rule over every entry (public_checks.h), and a
//    computed entry has the bits of the same call on one thread.
#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "public_checks.h"

using namespace calvera_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t select = in.byte();
    const int32_t n_w = in.count(-1, 4, 8);
    const int32_t n_p = in.count(-1, 6, 8);
    const int32_t threads = decode_threads(in);
    const int32_t n = in.count(-1, 5, 16);
    const int32_t sets = (select & 16) && n_w > 0 ? n_w : 1;
    const size_t layers = n > 0 ? static_cast<size_t>(n) : 0;
    Exact<double> thickness(static_cast<int64_t>(layers));
    Exact<int32_t> flags(static_cast<int64_t>(layers));
    for (size_t j = 0; j < layers; ++j) {
        thickness[j] = in.value();
        const uint8_t f = in.byte();
        flags[j] = f < 200 ? 1 : (f < 250 ? 0 : 2);
    }
    Exact<calvera_complex> eps(static_cast<int64_t>(9 * layers * static_cast<size_t>(sets)));
    for (size_t k = 0; k < layers * static_cast<size_t>(sets); ++k) {
        calvera_complex *e = &eps[9 * k];
        const uint8_t shape = in.byte() % 3;
        if (shape == 0) {
            const calvera_complex v = in.complex();
            for (int m = 0; m < 9; ++m) e[m] = m % 4 == 0 ? v : calvera_complex{0.0, 0.0};
        } else if (shape == 1) {
            const calvera_complex p[3] = {in.complex(), in.complex(), in.complex()};
            const double euler[3] = {in.value(), in.value(), in.value()};
            const int32_t made = calvera_tensor_of_principal(p, euler, e);
            bool finite = true;
            for (int m = 0; m < 3; ++m)
                finite = finite && std::isfinite(p[m].re) && std::isfinite(p[m].im) &&
                         std::isfinite(euler[m]);
            FUZZ_REQUIRE(made == (finite ? CALVERA_OK : CALVERA_NOT_FINITE));
            for (int m = 0; m < 9; ++m) {
                if (finite) {
                    // Products of finite values may still overflow; never NaN
                    // from finite principal values of moderate size.
                    if (std::fabs(p[0].re) + std::fabs(p[0].im) + std::fabs(p[1].re) +
                            std::fabs(p[1].im) + std::fabs(p[2].re) + std::fabs(p[2].im) <
                        1e300)
                        FUZZ_REQUIRE(std::isfinite(e[m].re) && std::isfinite(e[m].im));
                } else {
                    FUZZ_REQUIRE(std::isnan(e[m].re) && std::isnan(e[m].im));
                }
            }
        } else {
            for (int m = 0; m < 9; ++m) e[m] = in.complex();
        }
    }
    FuzzGrid grid(in, n_w, n_p);
    const int64_t entries = grid.entries;
    Exact<calvera_complex> r(4 * entries), t(4 * entries);
    Exact<double> R(4 * entries), T(4 * entries);
    Exact<int32_t> status(entries);
    fill_sentinel(r.data(), r.size());
    fill_sentinel(t.data(), t.size());
    fill_sentinel(R.data(), R.size());
    fill_sentinel(T.data(), T.size());
    fill_sentinel(status.data(), status.size());
    calvera_complex *pr = (select & 1) ? nullptr : r.data();
    calvera_complex *pt = (select & 2) ? nullptr : t.data();
    double *pR = (select & 4) ? nullptr : R.data();
    double *pT = (select & 8) ? nullptr : T.data();
    const Snapshot<calvera_complex> s_eps(eps.data(), eps.size());
    const Snapshot<double> s_d(thickness.data(), thickness.size()),
        s_w(grid.wavelengths.data(), grid.W), s_a(grid.angles.data(), grid.P),
        s_z(grid.azimuths.data(), grid.P);

    const calvera_tensor_stack view{n, sets, eps.data(), thickness.data(),
                                    (select & 64) ? flags.data() : nullptr};
    const calvera_tensor_stack *stack = (select & 32) ? nullptr : &view;
    auto call = [&](calvera_complex *a, calvera_complex *b, double *c, double *d, int32_t *st,
                    int32_t n_threads) {
        return calvera_solve_tensor_4x4(stack, n_w, grid.wavelengths.data(), n_p,
                                        grid.angles.data(), grid.azimuths.data(), a, b, c, d, st,
                                        n_threads);
    };
    const int32_t returned = call(pr, pt, pR, pT, status.data(), threads);
    FUZZ_REQUIRE(s_eps.unchanged() && s_d.unchanged() && s_w.unchanged() && s_a.unchanged() &&
                 s_z.unchanged());
    const std::vector<Output> outputs = {
        {pr ? as_doubles(pr) : nullptr, 8}, {pt ? as_doubles(pt) : nullptr, 8}, {pR, 4}, {pT, 4}};
    if (n_w < 0 || n_p < 0) {
        FUZZ_REQUIRE(returned == CALVERA_BAD_ARGUMENT);
        FUZZ_REQUIRE(untouched(outputs, status.data(), entries));
        return 0;
    }
    const int32_t checked = calvera_tensor_stack_check(stack, n_w, nullptr, nullptr, nullptr);
    if (entries == 0) {
        FUZZ_REQUIRE(returned == CALVERA_OK || returned == CALVERA_BAD_STACK ||
                     returned == CALVERA_BAD_ARGUMENT);
        return 0;
    }
    check_failure_rule(returned, status.data(), entries, outputs);
    if (threads >= 0) FUZZ_REQUIRE((returned == CALVERA_BAD_STACK) == (checked != CALVERA_OK));
    if (refused_whole(returned, status.data(), entries)) return 0;

    // One thread: the same bits.
    check_one_thread_bits(call, entries, pr, pt, pR, pT, status.data());
    return 0;
}
