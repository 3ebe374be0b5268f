// Fuzz target: calvera_field_profile and calvera_absorption.
//
// Input: a selector byte (bit 0 the absorption sweep, bits 1-3 which
// outputs are NULL), the stack flags (public_checks.h), the count of
// depths or points, the thread count, the wavelength, the polarisation,
// the stack, then per depth its z, or per point its angle and azimuth (the
// profile takes the first direction). Properties:
//  - no input changes;
//  - a negative count: CALVERA_BAD_ARGUMENT and nothing written;
//  - the profile: every output NaN unless the call's status is
//    CALVERA_OK, then every output written;
//  - the absorption sweep: the failure rule over every entry
//    (public_checks.h) and the same bits on one thread.
#include <cstdint>

#include "fuzz_support.h"
#include "public_checks.h"

using namespace calvera_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t select = in.byte();
    const bool sweep = (select & 1) != 0;
    const uint8_t stack_flags = in.byte();
    const int32_t count = in.count(-1, 6, 8);
    const int32_t threads = decode_threads(in);
    const double wavelength = in.value();
    const Complex pol_values[2] = {in.complex(), in.complex()};
    Exact<Complex> polarisation(2);
    polarisation[0] = pol_values[0];
    polarisation[1] = pol_values[1];
    FuzzStack s;
    decode_stack(in, stack_flags, 1, s);
    const size_t N = count > 0 ? static_cast<size_t>(count) : 0;
    Exact<double> x(static_cast<int64_t>(N)), y(static_cast<int64_t>(N));
    for (size_t i = 0; i < N; ++i) {
        x[i] = in.value();
        y[i] = in.value();
    }
    const double angle = in.value(), azimuth = in.value();
    const calvera_stack view = s.view();
    const calvera_stack *stack = s.null_stack ? nullptr : &view;
    const Snapshot<double> s_x(x.data(), N), s_d(s.thickness.data(), s.thickness.size());

    if (!sweep) {
        Exact<Complex> field(3 * static_cast<int64_t>(N));
        Exact<double> intensity(static_cast<int64_t>(N));
        fill_sentinel(field.data(), field.size());
        fill_sentinel(intensity.data(), intensity.size());
        Complex *pf = (select & 2) ? nullptr : field.data();
        double *pi = (select & 4) ? nullptr : intensity.data();
        const int32_t r = calvera_field_profile(stack, wavelength, angle, azimuth,
                                                polarisation.data(), count, x.data(), pf, pi);
        FUZZ_REQUIRE(s_x.unchanged() && s_d.unchanged());
        note("profile: status %d, %d depths", r, count);
        FUZZ_REQUIRE(r >= CALVERA_OK && r <= CALVERA_NO_MEMORY);
        if (count < 0) {
            FUZZ_REQUIRE(r == CALVERA_BAD_ARGUMENT);
            FUZZ_REQUIRE(all_sentinel(field.data(), field.size()) &&
                         all_sentinel(intensity.data(), intensity.size()));
            return 0;
        }
        for (size_t i = 0; i < N; ++i) {
            if (pi) {
                FUZZ_REQUIRE(!is_sentinel(intensity[i]));
                if (r != CALVERA_OK) FUZZ_REQUIRE(std::isnan(intensity[i]));
            }
            if (pf)
                for (size_t c = 3 * i; c < 3 * i + 3; ++c) {
                    FUZZ_REQUIRE(written(field[c]));
                    if (r != CALVERA_OK)
                        FUZZ_REQUIRE(std::isnan(field[c].re) && std::isnan(field[c].im));
                }
        }
        return 0;
    }

    const int64_t films = !s.null_stack && s.n_layers >= 3 ? s.n_layers - 2 : 0;
    const int64_t entries = static_cast<int64_t>(N);
    Exact<double> absorbed(films * entries), reflected(entries), transmitted(entries);
    Exact<int32_t> status(entries);
    fill_sentinel(absorbed.data(), absorbed.size());
    fill_sentinel(reflected.data(), reflected.size());
    fill_sentinel(transmitted.data(), transmitted.size());
    fill_sentinel(status.data(), status.size());
    double *pa = (select & 2) ? nullptr : absorbed.data();
    double *pr = (select & 4) ? nullptr : reflected.data();
    double *pt = (select & 8) ? nullptr : transmitted.data();
    const int32_t r = calvera_absorption(stack, wavelength, count, x.data(), y.data(),
                                         polarisation.data(), pa, pr, pt, status.data(), threads);
    FUZZ_REQUIRE(s_x.unchanged() && s_d.unchanged());
    const std::vector<Output> outputs = {{pa, films}, {pr, 1}, {pt, 1}};
    if (count < 0) {
        FUZZ_REQUIRE(r == CALVERA_BAD_ARGUMENT);
        FUZZ_REQUIRE(untouched(outputs, status.data(), entries));
        return 0;
    }
    if (entries == 0) return 0;
    check_failure_rule(r, status.data(), entries, outputs);
    if (r >= CALVERA_BAD_STACK) return 0;
    Exact<double> a1(films * entries), r1(entries), t1(entries);
    Exact<int32_t> st1(entries);
    calvera_absorption(stack, wavelength, count, x.data(), y.data(), polarisation.data(), a1.data(),
                       r1.data(), t1.data(), st1.data(), 1);
    for (size_t k = 0; k < N; ++k) {
        FUZZ_REQUIRE(st1[k] == status[k]);
        if (pr) FUZZ_REQUIRE(same_bits(reflected[k], r1[k]));
        if (pt) FUZZ_REQUIRE(same_bits(transmitted[k], t1[k]));
        for (int64_t j = 0; j < films; ++j)
            if (pa) FUZZ_REQUIRE(same_bits(absorbed[films * k + j], a1[films * k + j]));
    }
    return 0;
}
