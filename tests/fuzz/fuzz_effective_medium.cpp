// Fuzz target: calvera_effective_permittivity.
//
// Input: a selector byte (bits 0-1 which of eps and index are NULL, bit 2
// no fault), the rule (now and then one no rule has), the component count,
// the fractions (now and then nudged to add up to 1), the entry count and
// the components' permittivities.
// Properties:
//  - no input changes;
//  - a negative count: CALVERA_BAD_ARGUMENT and nothing written;
//  - the failure rule over every entry; an argument fault is
//    CALVERA_BAD_ARGUMENT at every entry with the fault in range;
//  - a computed entry is passive (Im eps >= 0, k >= 0) and has the bits the
//    same entry gives mixed alone.
#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "public_checks.h"

using namespace calvera_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t select = in.byte();
    const int32_t rule = static_cast<int32_t>(in.byte() % 6) - 1;
    const int32_t k = in.count(-1, 5, 8);
    const size_t K = k > 0 ? static_cast<size_t>(k) : 0;
    Exact<double> f(static_cast<int64_t>(K));
    double sum = 0.0;
    for (size_t i = 0; i < K; ++i) {
        f[i] = in.byte() < 160 ? (in.byte() % 17) / 16.0 : in.value();
        sum += f[i];
    }
    // Often a valid set: scale the fractions to add up to 1.
    if (K > 0 && in.byte() < 192 && sum > 0.0 && std::isfinite(sum))
        for (size_t i = 0; i < K; ++i) f[i] /= sum;
    const int32_t n = in.count(-1, 4, 8);
    const size_t N = n > 0 ? static_cast<size_t>(n) : 0;
    Exact<Complex> e(static_cast<int64_t>(N * K));
    for (size_t j = 0; j < N * K; ++j) e[j] = in.complex();
    Exact<Complex> eps(static_cast<int64_t>(N)), index(static_cast<int64_t>(N));
    Exact<int32_t> status(static_cast<int64_t>(N));
    fill_sentinel(eps.data(), N);
    fill_sentinel(index.data(), N);
    fill_sentinel(status.data(), N);
    int32_t fault = kIntSentinel;
    Complex *pe = (select & 1) ? nullptr : eps.data();
    Complex *pi = (select & 2) ? nullptr : index.data();
    const Snapshot<double> s_f(f.data(), K);
    const Snapshot<double> s_e(reinterpret_cast<const double *>(e.data()), 2 * N * K);
    const int32_t r = calvera_effective_permittivity(
        rule, k, f.data(), n, e.data(), pe, pi, status.data(), (select & 4) ? nullptr : &fault);
    FUZZ_REQUIRE(s_f.unchanged() && s_e.unchanged());
    const std::vector<Output> outputs = {{pe ? as_doubles(pe) : nullptr, 2},
                                         {pi ? as_doubles(pi) : nullptr, 2}};
    if (!(select & 4)) FUZZ_REQUIRE(fault == -1 || (fault >= 0 && fault <= k));
    if (n < 0) {
        FUZZ_REQUIRE(r == CALVERA_BAD_ARGUMENT);
        FUZZ_REQUIRE(untouched(outputs, status.data(), 0));
        return 0;
    }
    if (N == 0) return 0;
    check_failure_rule(r, status.data(), static_cast<int64_t>(N), outputs);
    if (r == CALVERA_BAD_ARGUMENT) {
        for (size_t i = 0; i < N; ++i) FUZZ_REQUIRE(status[i] == CALVERA_BAD_ARGUMENT);
        return 0;
    }
    if (!(select & 4)) FUZZ_REQUIRE(fault == -1);
    for (size_t w = 0; w < N; ++w) {
        if (status[w] != CALVERA_OK) continue;
        Complex alone, alone_index;
        int32_t st = -1;
        calvera_effective_permittivity(rule, k, f.data(), 1, e.data() + w * K, &alone, &alone_index,
                                       &st, nullptr);
        FUZZ_REQUIRE(st == CALVERA_OK);
        FUZZ_REQUIRE(alone.im >= 0.0 && alone_index.im >= 0.0);
        if (pe) FUZZ_REQUIRE(same_bits(eps[w], alone));
        if (pi) FUZZ_REQUIRE(same_bits(index[w], alone_index));
    }
    return 0;
}
