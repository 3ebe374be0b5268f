// Shared pieces of the fuzz targets of the public entry points: a stack
// decoded from the fuzz input into exact-size arrays (any layer count,
// one or several permittivity sets, flags or none), and the properties of
// the failure rule that every public function keeps.
#ifndef CALVERA_FUZZ_PUBLIC_CHECKS_H
#define CALVERA_FUZZ_PUBLIC_CHECKS_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "calvera.h"
#include "fuzz_support.h"

namespace calvera_fuzz {

// A stack as a host would pass it; every array exactly as long as its
// counts say (none for a count below 1).
struct FuzzStack {
    int32_t n_layers = 0, n_sets = 1;
    Exact<Complex> eps_o{0}, eps_e{0};
    Exact<double> theta{0}, phi{0}, thickness{0};
    Exact<int32_t> coherent{0};
    bool has_coherent = false;
    bool null_stack = false;

    calvera_stack view() const {
        return calvera_stack{
            n_layers,     n_sets,     eps_o.data(),     eps_e.data(),
            theta.data(), phi.data(), thickness.data(), has_coherent ? coherent.data() : nullptr};
    }
};

// The grid of a sweep as a host would pass it: n_w wavelengths, then per
// point its angle and azimuth, decoded in that order (none for a count
// below 1), each array exactly as long as its count.
struct FuzzGrid {
    FuzzGrid(FuzzInput &in, int32_t n_w, int32_t n_p)
        : W(n_w > 0 ? static_cast<size_t>(n_w) : 0),
          P(n_p > 0 ? static_cast<size_t>(n_p) : 0),
          wavelengths(static_cast<int64_t>(W)),
          angles(static_cast<int64_t>(P)),
          azimuths(static_cast<int64_t>(P)),
          entries(static_cast<int64_t>(W * P)) {
        for (size_t w = 0; w < W; ++w) wavelengths[w] = in.value();
        for (size_t i = 0; i < P; ++i) {
            angles[i] = in.value();
            azimuths[i] = in.value();
        }
    }
    size_t W, P;
    Exact<double> wavelengths, angles, azimuths;
    int64_t entries;
};

// flags: bit 0 isotropic layers, bit 1 flags given (mostly 1, now and then
// 0 or 2), bit 2 no stack at all. sets is the number of permittivity sets
// the arrays hold (what the call allows, or 1).
inline void decode_stack(FuzzInput &in, uint8_t flags, int32_t sets, FuzzStack &s) {
    s.null_stack = (flags & 4) != 0;
    s.n_layers = in.count(-1, 5, 16);
    s.n_sets = sets;
    const int64_t n = s.n_layers > 0 ? s.n_layers : 0;
    const int64_t values = n * (sets > 0 ? sets : 0);
    s.eps_o = Exact<Complex>(values);
    s.eps_e = Exact<Complex>(values);
    s.theta = Exact<double>(n);
    s.phi = Exact<double>(n);
    s.thickness = Exact<double>(n);
    s.coherent = Exact<int32_t>(n);
    s.has_coherent = (flags & 2) != 0;
    for (int64_t j = 0; j < n; ++j) {
        s.theta[static_cast<size_t>(j)] = in.value();
        s.phi[static_cast<size_t>(j)] = in.value();
        s.thickness[static_cast<size_t>(j)] = in.value();
        const uint8_t f = in.byte();
        s.coherent[static_cast<size_t>(j)] = f < 200 ? 1 : (f < 250 ? 0 : 2);
    }
    for (int64_t k = 0; k < values; ++k) {
        s.eps_o[static_cast<size_t>(k)] = in.complex();
        s.eps_e[static_cast<size_t>(k)] =
            (flags & 1) ? s.eps_o[static_cast<size_t>(k)] : in.complex();
    }
}

// Thread counts worth trying: one, a few, all, hostile ones.
inline int32_t decode_threads(FuzzInput &in) {
    static const int32_t counts[] = {1,
                                     2,
                                     3,
                                     7,
                                     0,
                                     -1,
                                     std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()};
    return counts[in.byte() % 8];
}

// One optional output of a public function: `width` doubles per entry (a
// complex value counts two), NULL when not asked for.
struct Output {
    const double *values;
    int64_t width;
};

inline const double *as_doubles(const Complex *z) { return reinterpret_cast<const double *>(z); }

// Nothing written at all (a call refused before its first entry).
inline bool untouched(const std::vector<Output> &outputs, const int32_t *status, int64_t entries) {
    for (const Output &o : outputs)
        if (o.values && !all_sentinel(o.values, static_cast<size_t>(o.width * entries)))
            return false;
    for (int64_t k = 0; k < entries; ++k)
        if (status[k] != kIntSentinel) return false;
    return true;
}

// The failure rule over `entries` entries: every status a code of the
// enum, every output of a failed entry NaN (written, not the sentinel),
// every output of a computed entry written, and the return value the
// largest status.
inline void check_failure_rule(int32_t returned, const int32_t *status, int64_t entries,
                               const std::vector<Output> &outputs) {
    int32_t worst = CALVERA_OK;
    for (int64_t k = 0; k < entries; ++k) {
        const int32_t s = status[k];
        note("entry %lld of %lld, status %d, returned %d", static_cast<long long>(k),
             static_cast<long long>(entries), s, returned);
        FUZZ_REQUIRE(s >= CALVERA_OK && s <= CALVERA_NO_MEMORY);
        if (s > worst) worst = s;
        for (const Output &o : outputs) {
            if (!o.values) continue;
            for (int64_t v = o.width * k; v < o.width * (k + 1); ++v) {
                const double x = o.values[v];
                FUZZ_REQUIRE(!is_sentinel(x));
                if (s != CALVERA_OK) FUZZ_REQUIRE(std::isnan(x));
            }
        }
    }
    FUZZ_REQUIRE(returned == worst);
}

// A refusal of the whole call (a stack, an argument or memory refused) is
// written to every entry; true when the call was refused so.
inline bool refused_whole(int32_t returned, const int32_t *status, int64_t entries) {
    if (returned < CALVERA_BAD_STACK) return false;
    for (int64_t k = 0; k < entries; ++k) FUZZ_REQUIRE(status[k] == returned);
    return true;
}

// The outputs of a four-by-four call made with every output asked for.
struct FullOutputs {
    explicit FullOutputs(int64_t entries)
        : r(4 * entries), t(4 * entries), R(4 * entries), T(4 * entries), status(entries) {}
    Exact<calvera_complex> r, t;
    Exact<double> R, T;
    Exact<int32_t> status;
};

// The same bits on one thread: `call(r, t, R, T, status, n_threads)` run
// again on one thread, every output asked for, gives the statuses of the
// first call and the same bits in each output the first call asked for
// (r, t, R, T: its outputs, NULL where not asked for). Returns the
// one-thread outputs.
template <class Call>
inline FullOutputs check_one_thread_bits(const Call &call, int64_t entries,
                                         const calvera_complex *r, const calvera_complex *t,
                                         const double *R, const double *T, const int32_t *status) {
    FullOutputs one(entries);
    call(one.r.data(), one.t.data(), one.R.data(), one.T.data(), one.status.data(), 1);
    for (int64_t k = 0; k < entries; ++k) {
        const size_t q = static_cast<size_t>(k);
        FUZZ_REQUIRE(one.status[q] == status[q]);
        for (size_t m = 4 * q; m < 4 * q + 4; ++m) {
            if (r) FUZZ_REQUIRE(same_bits(r[m], one.r[m]));
            if (t) FUZZ_REQUIRE(same_bits(t[m], one.t[m]));
            if (R) FUZZ_REQUIRE(same_bits(R[m], one.R[m]));
            if (T) FUZZ_REQUIRE(same_bits(T[m], one.T[m]));
        }
    }
    return one;
}

}  // namespace calvera_fuzz

#endif
