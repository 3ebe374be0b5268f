// Fuzz target: the public solvers calvera_solve_4x4 and calvera_solve_2x2.
//
// Input: a selector byte (bit 0 the two-by-two solver, bits 1-4 which
// outputs are NULL, bit 5 one permittivity set per wavelength), the stack
// flags (public_checks.h), the wavelength and point counts, the thread
// count, the stack, the wavelengths, then per point its angle and azimuth.
// Properties:
//  - no input changes;
//  - a negative count, or a grid beyond 2^31 - 1 entries: the return value
//    CALVERA_BAD_ARGUMENT and nothing written;
//  - otherwise the failure rule over every entry (public_checks.h);
//  - a computed entry has the bits of the same call on one thread, and of
//    calvera_4x4_spectral / calvera_2x2_spectral given the same stack
//    with the outer media's thicknesses 0 (the new entry points do not read
//    them) when that routine computed it too.
#include <cstdint>
#include <limits>

#include "fuzz_support.h"
#include "public_checks.h"

using namespace calvera_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t select = in.byte();
    const bool two = (select & 1) != 0;
    const uint8_t stack_flags = in.byte();
    const int32_t n_w = in.count(-1, 4, 8);
    const int32_t n_p = in.count(-1, 6, 8);
    const int32_t threads = decode_threads(in);
    const int32_t sets = (select & 32) && n_w > 0 ? n_w : 1;
    FuzzStack s;
    decode_stack(in, stack_flags, sets, s);
    FuzzGrid grid(in, n_w, n_p);
    const size_t W = grid.W, P = grid.P;
    Exact<double> &wavelengths = grid.wavelengths, &angles = grid.angles, &azimuths = grid.azimuths;
    const int64_t entries = grid.entries;
    Exact<Complex> r(4 * entries), t(4 * entries);
    Exact<double> R(4 * entries), T(4 * entries);
    Exact<int32_t> status(entries);
    fill_sentinel(r.data(), r.size());
    fill_sentinel(t.data(), t.size());
    fill_sentinel(R.data(), R.size());
    fill_sentinel(T.data(), T.size());
    fill_sentinel(status.data(), status.size());
    Complex *pr = (select & 2) || two ? nullptr : r.data();
    Complex *pt = (select & 4) ? nullptr : t.data();
    double *pR = (select & 8) || two ? nullptr : R.data();
    double *pT = (select & 16) ? nullptr : T.data();
    const Snapshot<Complex> s_eo(s.eps_o.data(), s.eps_o.size()),
        s_ee(s.eps_e.data(), s.eps_e.size());
    const Snapshot<double> s_w(wavelengths.data(), W), s_a(angles.data(), P),
        s_z(azimuths.data(), P), s_d(s.thickness.data(), s.thickness.size());

    const calvera_stack view = s.view();
    const calvera_stack *stack = s.null_stack ? nullptr : &view;
    auto call = [&](Complex *a, Complex *b, double *c, double *d, int32_t *st, int32_t n_threads) {
        return two ? calvera_solve_2x2(stack, n_w, wavelengths.data(), n_p, angles.data(),
                                       azimuths.data(), b, d, st, n_threads)
                   : calvera_solve_4x4(stack, n_w, wavelengths.data(), n_p, angles.data(),
                                       azimuths.data(), a, b, c, d, st, n_threads);
    };
    const int32_t returned = call(pr, pt, pR, pT, status.data(), threads);

    FUZZ_REQUIRE(s_eo.unchanged() && s_ee.unchanged() && s_w.unchanged() && s_a.unchanged() &&
                 s_z.unchanged() && s_d.unchanged());
    const std::vector<Output> outputs = {
        {pr ? as_doubles(pr) : nullptr, 8}, {pt ? as_doubles(pt) : nullptr, 8}, {pR, 4}, {pT, 4}};
    if (n_w < 0 || n_p < 0) {
        FUZZ_REQUIRE(returned == CALVERA_BAD_ARGUMENT);
        FUZZ_REQUIRE(untouched(outputs, status.data(), entries));
        return 0;
    }
    if (entries == 0) {
        FUZZ_REQUIRE(returned == CALVERA_OK || returned == CALVERA_BAD_STACK ||
                     returned == CALVERA_BAD_ARGUMENT);
        return 0;
    }
    check_failure_rule(returned, status.data(), entries, outputs);
    if (refused_whole(returned, status.data(), entries)) return 0;

    // One thread: the same bits.
    const FullOutputs single = check_one_thread_bits(call, entries, pr, pt, pR, pT, status.data());

    // The release-0.1 spectral routine on the same stack (outer thicknesses
    // 0, the permittivities per wavelength).
    const int32_t n = s.n_layers;
    std::vector<Complex> eo, ee;
    for (size_t w = 0; w < W; ++w) {
        const size_t set = sets == 1 ? 0 : w;
        for (int32_t j = 0; j < n; ++j) {
            eo.push_back(s.eps_o[set * n + j]);
            ee.push_back(s.eps_e[set * n + j]);
        }
    }
    std::vector<double> d(s.thickness.data(), s.thickness.data() + n);
    d.front() = d.back() = 0.0;
    const int per = two ? 4 : 8;
    std::vector<Complex> amplitude(per * W * P);
    std::vector<double> power(per * W * P);
    std::vector<int32_t> old_status(W * P);
    const int32_t one = 1;
    (two ? calvera_2x2_spectral : calvera_4x4_spectral)(
        &n, &n_w, &n_p, eo.data(), ee.data(), s.phi.data(), s.theta.data(), d.data(),
        wavelengths.data(), angles.data(), azimuths.data(), amplitude.data(), power.data(),
        old_status.data(), &one);
    for (size_t k = 0; k < W * P; ++k) {
        if (single.status[k] != CALVERA_OK || old_status[k] != 0) continue;
        note("entry %zu against the spectral routine", k);
        for (int m = 0; m < 4; ++m) {
            FUZZ_REQUIRE(same_bits(single.t[4 * k + m], amplitude[per * k + per - 4 + m]));
            FUZZ_REQUIRE(same_bits(single.T[4 * k + m], power[per * k + per - 4 + m]));
            if (!two) {
                FUZZ_REQUIRE(same_bits(single.r[4 * k + m], amplitude[8 * k + m]));
                FUZZ_REQUIRE(same_bits(single.R[4 * k + m], power[8 * k + m]));
            }
        }
    }
    return 0;
}
