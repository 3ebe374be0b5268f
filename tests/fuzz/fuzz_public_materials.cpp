// Fuzz target: calvera_material_evaluate.
//
// Input: a selector byte (bits 0-1 which of eps and index are NULL, bit 2
// no fault_term), the term count, then per term its model (a code, or a
// value no model has), role, parameter count (now and then negative, so
// that the offsets decrease) and range, the parameters, the wavelength count and the wavelengths.
// Properties:
//  - no input changes;
//  - a negative count: CALVERA_BAD_ARGUMENT and nothing written;
//  - the failure rule over every wavelength, a description fault being
//    CALVERA_BAD_ARGUMENT at every wavelength with the term at fault in
//    range (or -1), and -1 on success;
//  - a computed wavelength has the bits of calvera_material_permittivity.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "public_checks.h"

using namespace calvera_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t select = in.byte();
    const int32_t n_terms = in.count(-1, 3, 4);
    const size_t T = n_terms > 0 ? static_cast<size_t>(n_terms) : 0;
    static const int32_t models[] = {1,  2,  3,  4,  5,  6,   7,   8,   9,   10, 11,
                                     12, 13, 14, 15, 16, 101, 102, 105, 109, 0,  99};
    Exact<int32_t> model(static_cast<int64_t>(T)), role(static_cast<int64_t>(T)),
        offset(static_cast<int64_t>(T) + 1);
    Exact<double> range(2 * static_cast<int64_t>(T));
    offset[0] = 0;
    for (size_t j = 0; j < T; ++j) {
        model[j] = models[in.byte() % 22];
        role[j] = in.byte() % 4;
        // The sum in 64 bits, kept within int32 (INT_MIN stays possible).
        const int64_t next = static_cast<int64_t>(offset[j]) + in.count(0, 9, 9);
        offset[j + 1] =
            static_cast<int32_t>(std::max<int64_t>(next, std::numeric_limits<int32_t>::min()));
        range[2 * j] = in.byte() < 128 ? 0.0 : in.value();
        range[2 * j + 1] = in.byte() < 128 ? std::numeric_limits<double>::infinity() : in.value();
    }
    // Offsets may decrease (a hostile count): the parameters cover the
    // largest of them.
    int64_t n_params = 0;
    for (size_t j = 0; j <= T; ++j) n_params = std::max<int64_t>(n_params, offset[j]);
    Exact<double> params(n_params);
    for (int64_t k = 0; k < n_params; ++k) params[static_cast<size_t>(k)] = in.value();
    const int32_t n = in.count(-1, 6, 8);
    const size_t N = n > 0 ? static_cast<size_t>(n) : 0;
    Exact<double> wl(static_cast<int64_t>(N));
    for (size_t i = 0; i < N; ++i) wl[i] = in.value();
    Exact<Complex> eps(static_cast<int64_t>(N)), index(static_cast<int64_t>(N));
    Exact<int32_t> status(static_cast<int64_t>(N));
    fill_sentinel(eps.data(), N);
    fill_sentinel(index.data(), N);
    fill_sentinel(status.data(), N);
    int32_t fault = kIntSentinel;
    const calvera_material m{n_terms,       model.data(),  role.data(),
                             offset.data(), params.data(), range.data()};
    Complex *pe = (select & 1) ? nullptr : eps.data();
    Complex *pi = (select & 2) ? nullptr : index.data();
    const Snapshot<double> s_p(params.data(), static_cast<size_t>(n_params)), s_w(wl.data(), N);
    const int32_t r = calvera_material_evaluate(&m, n, wl.data(), pe, pi, status.data(),
                                                (select & 4) ? nullptr : &fault);
    FUZZ_REQUIRE(s_p.unchanged() && s_w.unchanged());
    const std::vector<Output> outputs = {{pe ? as_doubles(pe) : nullptr, 2},
                                         {pi ? as_doubles(pi) : nullptr, 2}};
    if (!(select & 4)) FUZZ_REQUIRE(fault == -1 || (fault >= 0 && fault < n_terms));
    if (n < 0) {
        FUZZ_REQUIRE(r == CALVERA_BAD_ARGUMENT);
        FUZZ_REQUIRE(untouched(outputs, status.data(), 0));
        FUZZ_REQUIRE(all_sentinel(eps.data(), N) && all_sentinel(index.data(), N));
        return 0;
    }
    if (N == 0) return 0;
    check_failure_rule(r, status.data(), static_cast<int64_t>(N), outputs);
    if (r == CALVERA_BAD_ARGUMENT) {
        for (size_t i = 0; i < N; ++i) FUZZ_REQUIRE(status[i] == CALVERA_BAD_ARGUMENT);
        return 0;
    }
    if (!(select & 4)) FUZZ_REQUIRE(fault == -1);
    std::vector<Complex> old_eps(N), old_index(N);
    std::vector<int32_t> old_status(N), outcome(2);
    calvera_material_permittivity(&n_terms, model.data(), role.data(), offset.data(), params.data(),
                                  range.data(), &n, wl.data(), old_eps.data(), old_index.data(),
                                  old_status.data(), outcome.data());
    FUZZ_REQUIRE(outcome[0] == 0);
    for (size_t i = 0; i < N; ++i) {
        FUZZ_REQUIRE((status[i] == CALVERA_OK) == (old_status[i] == 0));
        if (status[i] != CALVERA_OK) continue;
        if (pe) FUZZ_REQUIRE(same_bits(eps[i], old_eps[i]));
        if (pi) FUZZ_REQUIRE(same_bits(index[i], old_index[i]));
    }
    return 0;
}
