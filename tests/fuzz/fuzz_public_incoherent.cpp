// Fuzz target: calvera_solve_incoherent and calvera_average_mueller.
//
// Input: a selector byte (bit 0 the average, bits 1-3 which outputs are
// NULL, bit 4 one permittivity set per wavelength or node), the stack
// flags (public_checks.h), the wavelength and point counts, the thread
// count, the average (aperture, counts, line shape, width, thickness
// layer, deviation, count; the counts kept small), the stack, the
// wavelengths, then per point its angle and azimuth. Properties:
//  - no input changes;
//  - a negative count: CALVERA_BAD_ARGUMENT and nothing written;
//  - otherwise the failure rule over every entry (public_checks.h), and a
//    whole-call code (6 to 8) on every entry alike;
//  - the same bits on one thread.
#include <cstdint>

#include "fuzz_support.h"
#include "public_checks.h"

using namespace calvera_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t select = in.byte();
    const bool average = (select & 1) != 0;
    const uint8_t stack_flags = in.byte();
    const int32_t n_w = average ? 1 : in.count(-1, 3, 6);
    const int32_t n_p = in.count(-1, 4, 6);
    const int32_t threads = decode_threads(in);
    calvera_average a{};
    a.numerical_aperture = in.byte() < 128 ? 0.0 : in.value();
    a.n_radial = in.count(0, 3, 3);
    a.n_azimuth = in.count(0, 4, 4);
    a.line_shape = in.byte() % 4;
    a.bandwidth = in.value();
    a.n_spectral = in.count(0, 3, 3);
    a.thickness_layer = in.count(-1, 4, 4);
    a.thickness_sd = in.value();
    a.n_thickness = in.count(0, 3, 3);
    const int32_t nodes = a.line_shape == CALVERA_LINE_NONE ? 1 : a.n_spectral;
    const int32_t sets_allowed = average ? nodes : n_w;
    const int32_t sets = (select & 16) && sets_allowed > 0 ? sets_allowed : 1;
    FuzzStack s;
    decode_stack(in, stack_flags, sets, s);
    FuzzGrid grid(in, n_w, n_p);
    const size_t W = grid.W, P = grid.P;
    Exact<double> &wavelengths = grid.wavelengths, &angles = grid.angles, &azimuths = grid.azimuths;
    const int64_t entries = grid.entries;
    Exact<double> m(32 * entries), mn(32 * entries), p(4 * entries);
    Exact<int32_t> status(entries);
    fill_sentinel(m.data(), m.size());
    fill_sentinel(mn.data(), mn.size());
    fill_sentinel(p.data(), p.size());
    fill_sentinel(status.data(), status.size());
    double *pm = (select & 2) ? nullptr : m.data();
    double *pmn = (select & 4) ? nullptr : mn.data();
    double *pp = (select & 8) ? nullptr : p.data();
    const Snapshot<Complex> s_eo(s.eps_o.data(), s.eps_o.size());
    const Snapshot<double> s_a(angles.data(), P), s_d(s.thickness.data(), s.thickness.size());

    const calvera_stack view = s.view();
    const calvera_stack *stack = s.null_stack ? nullptr : &view;
    auto call = [&](double *x, double *y, double *z, int32_t *st, int32_t n_threads) {
        const double wavelength = W > 0 ? wavelengths[0] : 0.5;
        return average
                   ? calvera_average_mueller(stack, &a, wavelength, n_p, angles.data(),
                                             azimuths.data(), x, y, z, st, n_threads)
                   : calvera_solve_incoherent(stack, n_w, wavelengths.data(), n_p, angles.data(),
                                              azimuths.data(), x, y, z, st, n_threads);
    };
    const int32_t returned = call(pm, pmn, pp, status.data(), threads);
    FUZZ_REQUIRE(s_eo.unchanged() && s_a.unchanged() && s_d.unchanged());
    const std::vector<Output> outputs = {{pm, 32}, {pmn, 32}, {pp, 4}};
    if (n_w < 0 || n_p < 0) {
        FUZZ_REQUIRE(returned == CALVERA_BAD_ARGUMENT);
        FUZZ_REQUIRE(untouched(outputs, status.data(), entries));
        return 0;
    }
    if (entries == 0) return 0;
    // A normalised matrix is NaN where m11 is 0 in a computed entry too.
    const std::vector<Output> strict = {{pm, 32}, {pp, 4}};
    check_failure_rule(returned, status.data(), entries, strict);
    if (pmn)
        for (int64_t k = 0; k < entries; ++k) {
            for (int64_t v = 32 * k; v < 32 * k + 32; ++v) {
                FUZZ_REQUIRE(!is_sentinel(mn[static_cast<size_t>(v)]));
                if (status[static_cast<size_t>(k)] != CALVERA_OK)
                    FUZZ_REQUIRE(std::isnan(mn[static_cast<size_t>(v)]));
            }
        }
    if (returned >= CALVERA_BAD_STACK) {
        for (int64_t k = 0; k < entries; ++k)
            FUZZ_REQUIRE(status[static_cast<size_t>(k)] == returned);
        return 0;
    }
    Exact<double> m1(32 * entries), mn1(32 * entries), p1(4 * entries);
    Exact<int32_t> status1(entries);
    call(m1.data(), mn1.data(), p1.data(), status1.data(), 1);
    for (size_t k = 0; k < static_cast<size_t>(entries); ++k) {
        FUZZ_REQUIRE(status1[k] == status[k]);
        for (size_t v = 32 * k; v < 32 * k + 32; ++v) {
            if (pm) FUZZ_REQUIRE(same_bits(m[v], m1[v]));
            if (pmn) FUZZ_REQUIRE(same_bits(mn[v], mn1[v]));
        }
        for (size_t v = 4 * k; v < 4 * k + 4; ++v)
            if (pp) FUZZ_REQUIRE(same_bits(p[v], p1[v]));
    }
    return 0;
}
