// Fuzz target: the threaded two-by-two sweep calvera_2x2_sweep against the
// single-threaded lien_2x2_optics.
//
// Input: a flag byte, the entry and layer counts (hostile counts
// included), the thread count (negative, zero, small, huge), then the
// entries and layers as in fuzz_2x2_sweep. Both routines get identical,
// separate exact-size arrays. Flag bit 1 makes one output alias an input
// (jss2 is the psi array itself), the case the threaded sweep must hand to
// the calling thread entry by entry. Properties:
//  - no input array changes (other than an aliased one);
//  - every output element, and an aliased input, ends with the same bits
//    (any NaN equal to any NaN) as under lien_2x2_optics, whatever the
//    thread count, so untouched where that leaves them untouched.
#include <cstdint>
#include <limits>

#include "fuzz_support.h"

using namespace calvera_fuzz;

namespace {

struct Arrays {
    Exact<double> angles, psi, wavelength, thickness, theta, phi;
    Exact<Complex> eps_o, eps_e;
    Exact<double> m2[4];
    Exact<Complex> amp[4];
    Arrays(size_t N, size_t n)
        : angles(N),
          psi(N),
          wavelength(1),
          thickness(n),
          theta(n),
          phi(n),
          eps_o(n),
          eps_e(n),
          m2{Exact<double>(N), Exact<double>(N), Exact<double>(N), Exact<double>(N)},
          amp{Exact<Complex>(N), Exact<Complex>(N), Exact<Complex>(N), Exact<Complex>(N)} {
        for (int k = 0; k < 4; ++k) {
            fill_sentinel(m2[k].data(), N);
            fill_sentinel(amp[k].data(), N);
        }
    }
    void copy_inputs_from(const Arrays &o) {
        std::memcpy(angles.data(), o.angles.data(), angles.bytes());
        std::memcpy(psi.data(), o.psi.data(), psi.bytes());
        std::memcpy(wavelength.data(), o.wavelength.data(), wavelength.bytes());
        std::memcpy(thickness.data(), o.thickness.data(), thickness.bytes());
        std::memcpy(theta.data(), o.theta.data(), theta.bytes());
        std::memcpy(phi.data(), o.phi.data(), phi.bytes());
        std::memcpy(eps_o.data(), o.eps_o.data(), eps_o.bytes());
        std::memcpy(eps_e.data(), o.eps_e.data(), eps_e.bytes());
    }
};

bool same(const double *a, const double *b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!same_bits(a[i], b[i]) || is_sentinel(a[i]) != is_sentinel(b[i])) return false;
    return true;
}
bool same(const Complex *a, const Complex *b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!same_bits(a[i], b[i]) || is_sentinel(a[i].re) != is_sentinel(b[i].re)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t flags = in.byte();
    const int32_t n_entries = in.count(-2, 12, 32);
    const int32_t n_layers = in.count(-2, 5, 16);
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
    const size_t N = n_entries > 0 ? static_cast<size_t>(n_entries) : 0;
    const size_t n = n_layers > 0 ? static_cast<size_t>(n_layers) : 0;

    Arrays ref(N, n), par(N, n);
    for (size_t i = 0; i < N; ++i) {
        ref.angles[i] = in.value();
        ref.psi[i] = in.value();
    }
    ref.wavelength[0] = in.value();
    for (size_t j = 0; j < n; ++j) {
        ref.thickness[j] = in.value();
        ref.theta[j] = in.value();
        ref.phi[j] = in.value();
        ref.eps_o[j] = in.complex();
        ref.eps_e[j] = (flags & 1) ? ref.eps_o[j] : in.complex();
    }
    par.copy_inputs_from(ref);
    const bool alias = flags & 2;
    const Snapshot<double> s_angles(par.angles.data(), N), s_psi(par.psi.data(), N),
        s_thick(par.thickness.data(), n), s_theta(par.theta.data(), n), s_phi(par.phi.data(), n);
    const Snapshot<Complex> s_eo(par.eps_o.data(), n), s_ee(par.eps_e.data(), n);

    auto call = [&](Arrays &a, bool threaded) {
        double *jss2 = alias ? a.psi.data() : a.m2[3].data();
        if (threaded) {
            calvera_2x2_sweep(a.m2[0].data(), a.m2[1].data(), a.m2[2].data(), jss2, a.amp[0].data(),
                              a.amp[1].data(), a.amp[2].data(), a.amp[3].data(), &n_entries,
                              a.angles.data(), a.psi.data(), a.wavelength.data(), &n_layers,
                              a.thickness.data(), a.theta.data(), a.phi.data(), a.eps_o.data(),
                              a.eps_e.data(), &n_threads);
        } else {
            lien_2x2_optics(a.m2[0].data(), a.m2[1].data(), a.m2[2].data(), jss2, a.amp[0].data(),
                            a.amp[1].data(), a.amp[2].data(), a.amp[3].data(), &n_entries,
                            a.angles.data(), a.psi.data(), a.wavelength.data(), &n_layers,
                            a.thickness.data(), a.theta.data(), a.phi.data(), a.eps_o.data(),
                            a.eps_e.data());
        }
    };
    call(ref, false);
    call(par, true);

    FUZZ_REQUIRE(s_angles.unchanged() && s_thick.unchanged() && s_theta.unchanged() &&
                 s_phi.unchanged() && s_eo.unchanged() && s_ee.unchanged());
    if (!alias) FUZZ_REQUIRE(s_psi.unchanged());
    FUZZ_REQUIRE(same(par.psi.data(), ref.psi.data(), N));
    for (int k = 0; k < 4; ++k) {
        note("output %d, %d entries, %d layers, %d threads", k, n_entries, n_layers, n_threads);
        FUZZ_REQUIRE(same(par.m2[k].data(), ref.m2[k].data(), N));
        FUZZ_REQUIRE(same(par.amp[k].data(), ref.amp[k].data(), N));
    }
    return 0;
}
