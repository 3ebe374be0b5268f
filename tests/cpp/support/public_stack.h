// Stacks, grids and output buffers for the suites of the public API
// (include/calvera/*.h): a stack owning the arrays that a calvera_stack
// points to, with one or several permittivity sets; output arrays filled
// with a sentinel no computation produces (so "written" and "NaN" are
// exact statements); and bit-exact comparison of whole arrays.
#ifndef CALVERA_TEST_PUBLIC_STACK_H
#define CALVERA_TEST_PUBLIC_STACK_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "calvera.h"
#include "test_support.h"

namespace calvera_test {

// One layer: permittivities, optic axis by tilt and azimuth, thickness.
struct PublicLayer {
    Complex eps_o, eps_e;
    double theta, phi, thickness;
};

inline PublicLayer isotropic(Complex eps, double thickness = 0.0) {
    return {eps, eps, 0.0, 0.0, thickness};
}

// A stack that owns its arrays. Permittivity sets after the first are the
// first set scaled per set (a made-up dispersion, enough to tell sets
// apart): set s has eps * (1 + 0.01 s) in every layer.
class PublicStack {
  public:
    explicit PublicStack(const std::vector<PublicLayer> &layers, int32_t n_sets = 1)
        : n_sets_(n_sets) {
        for (const PublicLayer &l : layers) {
            theta.push_back(l.theta);
            phi.push_back(l.phi);
            thickness.push_back(l.thickness);
        }
        for (int32_t s = 0; s < n_sets; ++s) {
            const double f = 1.0 + 0.01 * s;
            for (const PublicLayer &l : layers) {
                eps_o.push_back(Complex{l.eps_o.re * f, l.eps_o.im * f});
                eps_e.push_back(Complex{l.eps_e.re * f, l.eps_e.im * f});
            }
        }
    }
    int32_t n_layers() const { return static_cast<int32_t>(theta.size()); }
    int32_t n_sets() const { return n_sets_; }

    // The view the entry points take; coherent flags when given.
    calvera_stack view() const {
        return calvera_stack{n_layers(),       n_sets_,
                             eps_o.data(),     eps_e.data(),
                             theta.data(),     phi.data(),
                             thickness.data(), coherent.empty() ? nullptr : coherent.data()};
    }

    // Set s's permittivities, n_layers values each.
    const Complex *eps_o_of(int32_t s) const { return &eps_o[static_cast<size_t>(s) * n_layers()]; }
    const Complex *eps_e_of(int32_t s) const { return &eps_e[static_cast<size_t>(s) * n_layers()]; }

    std::vector<Complex> eps_o, eps_e;
    std::vector<double> theta, phi, thickness;
    std::vector<int32_t> coherent;  // empty: every layer coherent

  private:
    int32_t n_sets_;
};

// A signalling NaN with a payload of its own: arithmetic yields quiet NaNs
// only, so an element with these bits was never written.
inline double sentinel() {
    const uint64_t bits = 0x7FF4DEADBEEF5A5Aull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
inline bool is_sentinel(double d) {
    const double s = sentinel();
    return std::memcmp(&d, &s, sizeof d) == 0;
}
constexpr int32_t kStatusSentinel = -77;

inline std::vector<double> doubles(size_t n) { return std::vector<double>(n, sentinel()); }
inline std::vector<Complex> complexes(size_t n) {
    return std::vector<Complex>(n, Complex{sentinel(), sentinel()});
}
inline std::vector<int32_t> statuses(size_t n) { return std::vector<int32_t>(n, kStatusSentinel); }

// NaN that a computation wrote (a quiet NaN, not the sentinel).
inline bool written_nan(double d) { return std::isnan(d) && !is_sentinel(d); }
inline bool written_nan(Complex z) { return written_nan(z.re) && written_nan(z.im); }

// Values [begin, end) of a, b equal bit for bit (NaN equal to NaN); the
// first difference described in `where`.
template <class T>
bool same_range(const T *a, const T *b, size_t begin, size_t end, std::string *where = nullptr) {
    for (size_t k = begin; k < end; ++k)
        if (!same_bits(a[k], b[k])) {
            if (where) *where = "value " + std::to_string(k);
            return false;
        }
    return true;
}
template <class T>
bool same_values(const std::vector<T> &a, const std::vector<T> &b) {
    return a.size() == b.size() && same_range(a.data(), b.data(), 0, a.size());
}

// Every value of [begin, end) a written NaN.
template <class T>
bool all_nan(const T *a, size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k)
        if (!written_nan(a[k])) return false;
    return true;
}

}  // namespace calvera_test

#endif
