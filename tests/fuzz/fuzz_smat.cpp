// Fuzz target: the scattering-matrix recursion smat_.
//
// Input: the medium count (hostile counts included), the flag on entry
// (0 or 1), then per medium its thickness, four eigenvalues and 16 field
// vector elements. thickness, q (4 per medium) and W (one Mat4 per medium)
// are exact-size heap arrays, null pointers when the count is below 1; r
// and t are exact four-element blocks pre-filled with the sentinel. Inner
// media are ordered by the eigenvalue kernels, so arbitrary eigenvalues
// (NaN, infinite, tied) must still give indices inside each medium's four
// columns. Properties:
//  - n_layers <= 1: r = 0 and t = identity (in +0.0 / 1.0 bits), the flag
//    untouched and no array read;
//  - the flag ends 0 or 1 and never goes back from 1 to 0;
//  - flag 1 afterwards: r and t keep every sentinel bit;
//  - flag 0 afterwards: all eight elements of r and t are written;
//  - thickness, q and W are not changed.
#include <cstdint>

#include "fuzz_support.h"

using namespace calvera_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const int32_t n_layers = in.count(-1, 5, 64);
    const int32_t ierr_in = in.byte() & 1;
    const uint8_t shape = in.byte();
    const size_t n = n_layers > 0 ? static_cast<size_t>(n_layers) : 0;
    Exact<double> thickness(n);
    Exact<Complex> q(4 * n);
    Exact<Mat4> W(n);
    for (size_t j = 0; j < n; ++j) {
        thickness[j] = in.value();
        for (int k = 0; k < 4; ++k) q[4 * j + k] = in.complex();
        if (shape & 1) {
            // A diagonal-ish field matrix: regular unless the input zeroes it.
            for (int k = 0; k < 16; ++k) W[j].m[k] = Complex{0.0, 0.0};
            for (int k = 0; k < 4; ++k) W[j].m[5 * k] = in.complex();
            W[j].m[4 * (in.byte() % 4) + in.byte() % 4] = in.complex();
        } else {
            for (int k = 0; k < 16; ++k) W[j].m[k] = in.complex();
        }
    }
    Exact<Complex> r(4), t(4);
    fill_sentinel(r.data(), 4);
    fill_sentinel(t.data(), 4);
    const Snapshot<double> s_thick(thickness.data(), n);
    const Snapshot<Complex> s_q(q.data(), 4 * n);
    const Snapshot<Mat4> s_w(W.data(), n);
    int32_t ierr = ierr_in;

    smat_(n_layers > 0 ? thickness.data() : nullptr, &n_layers, r.data(), t.data(),
          n_layers > 0 ? q.data() : nullptr, n_layers > 0 ? W.data() : nullptr, &ierr);

    FUZZ_REQUIRE(s_thick.unchanged() && s_q.unchanged() && s_w.unchanged());
    FUZZ_REQUIRE(ierr == 0 || ierr == 1);
    FUZZ_REQUIRE(ierr >= ierr_in);
    if (n_layers <= 1) {
        FUZZ_REQUIRE(ierr == ierr_in);
        const Complex zero{0.0, 0.0}, one{1.0, 0.0};
        for (int k = 0; k < 4; ++k) FUZZ_REQUIRE(identical(&r[k], &zero, sizeof zero));
        FUZZ_REQUIRE(identical(&t[0], &one, sizeof one) && identical(&t[1], &zero, sizeof zero) &&
                     identical(&t[2], &zero, sizeof zero) && identical(&t[3], &one, sizeof one));
        return 0;
    }
    if (ierr != 0) {
        FUZZ_REQUIRE(all_sentinel(r.data(), 4) && all_sentinel(t.data(), 4));
    } else {
        FUZZ_REQUIRE(none_sentinel(r.data(), 4) && none_sentinel(t.data(), 4));
    }
    return 0;
}
