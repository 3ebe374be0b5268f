// Shared pieces of the fuzz targets: decoding counts and doubles from the
// fuzz input, exact-size heap arrays pre-filled with a sentinel, and the
// property checks that abort (a libFuzzer finding) when they fail.
//
// Input format (every target): a stream of bytes read front to back; an
// exhausted stream reads as zeros, so every input decodes to some call.
//   count: one byte. Values below 0xF0 map onto the target's range
//          [lo, hi]; 0xF0..0xFF pick the hostile counts of kHostileCounts
//          (clamped into what the target can allocate, see count()).
//   double: one selector byte s, then
//          s < 0x60          the special value kSpecials[s % size];
//          s < 0xA0          a small grid value (int8 byte) / 16, in [-8, 8);
//          s < 0xE0          sign, 8-bit exponent in [-64, 63], 16-bit
//                            mantissa: moderate magnitudes 1e-19 .. 1e19;
//          otherwise         eight raw little-endian bytes (any bit pattern,
//                            NaN payloads, subnormals), except that the
//                            sentinel pattern is replaced by a quiet NaN.
#ifndef CALVERA_FUZZ_SUPPORT_H
#define CALVERA_FUZZ_SUPPORT_H

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "calvera.h"

namespace calvera_fuzz {

// A signalling NaN with a payload no computation produces: arithmetic on a
// signalling NaN yields a quiet one, so an output element still holding
// these bits was not written. The decoder never hands this pattern to the
// library as an input.
constexpr uint64_t kSentinelBits = 0x7FF4DEADBEEF5A5Aull;

inline double sentinel_double() {
    double d;
    std::memcpy(&d, &kSentinelBits, sizeof d);
    return d;
}
inline bool is_sentinel(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b == kSentinelBits;
}
inline bool is_sentinel(Complex z) { return is_sentinel(z.re) && is_sentinel(z.im); }
inline bool untouched(Complex z) { return is_sentinel(z); }
inline bool written(Complex z) { return !is_sentinel(z.re) && !is_sentinel(z.im); }

// Integer sentinel for int32 outputs (pivot records, orders).
constexpr int32_t kIntSentinel = -0x5A5A5A5B;

// Bit equality, any NaN equal to any NaN.
inline bool same_bits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}
inline bool same_bits(Complex a, Complex b) {
    return same_bits(a.re, b.re) && same_bits(a.im, b.im);
}
// Exact bit equality, NaN payloads included (for "untouched" checks).
inline bool identical(const void *a, const void *b, size_t bytes) {
    return bytes == 0 || std::memcmp(a, b, bytes) == 0;
}

// What the current check is looking at, printed with a violation (targets
// fill it with note() before a group of checks).
inline char g_context[640] = "";

template <typename... Args>
void note(const char *format, Args... args) {
    std::snprintf(g_context, sizeof g_context, format, args...);
}

[[noreturn]] inline void fail(const char *what, const char *file, int line) {
    std::fprintf(stderr, "PROPERTY VIOLATED at %s:%d: %s\n", file, line, what);
    if (g_context[0] != '\0') std::fprintf(stderr, "  context: %s\n", g_context);
    std::abort();
}
#define FUZZ_REQUIRE(cond)                                            \
    do {                                                              \
        if (!(cond)) ::calvera_fuzz::fail(#cond, __FILE__, __LINE__); \
    } while (0)

// Doubles the decoder offers by selector byte: the IEEE edge values, the
// library's own thresholds and physically meaningful values.
inline const std::vector<double> &specials() {
    static const std::vector<double> table = {
        0.0,  // first: an exhausted input reads as zeros
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        -0.0,
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        DBL_MIN * (1.0 - DBL_EPSILON),  // largest subnormal
        DBL_MIN,
        DBL_MAX,
        -DBL_MAX,
        1e300,
        -1e300,
        1e-300,
        1e154,  // squares overflow just above this
        1e-154,
        1.0,
        -1.0,
        2.0,
        0.5,
        2.25,
        4.0,
        1.5707963267948966,   // pi/2
        -1.5707963267948966,  // -pi/2
        3.141592653589793,
        6.283185307179586,
        0.4,
        0.7,
        1e-6,  // axis-sine threshold of the two-by-two layer
        2e-6,
        1e-7,
        1e-16,                   // construction threshold of the layer modes
        1.0000000168623835e-16,  // small-value cut of the stack model
        1e-20,                   // zero-row and tiny-pivot threshold
        1e-21,
        1e-12,  // forward-start threshold of the substitution
        1e-30,  // vanishing imaginary part of the eigenvalue ordering
        1e-31,
        3e-8,  // nearly lossless permittivity
        1e6,
        -1e6,
        0.25,
        1.2,
        -2.0,
        0.1,
        1e-3,
        5.0e-7,  // a wavelength in metres
        DBL_EPSILON,
        1.0 + DBL_EPSILON,
    };
    return table;
}

class FuzzInput {
  public:
    FuzzInput(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool exhausted() const { return pos_ >= size_; }

    // A count in [lo, hi], or now and then a hostile one (negative, zero,
    // the extremes of int32, or just above the layer capacity) as long as
    // it does not exceed `allocatable`, the largest count whose arrays the
    // target is prepared to allocate.
    int32_t count(int32_t lo, int32_t hi, int32_t allocatable) {
        const uint8_t b = byte();
        if (b >= 0xF0) {
            static const int32_t hostile[] = {
                0,     -1,   -2,   std::numeric_limits<int32_t>::min(),
                -1000, 4096, 4097, 1,
                2,     3,    4,    5,
                8,     16,   32,   64};
            const int32_t v = hostile[b - 0xF0];
            if (v <= allocatable) return v;
            return lo;
        }
        const int64_t span = static_cast<int64_t>(hi) - lo + 1;
        return static_cast<int32_t>(lo + static_cast<int64_t>(b) % span);
    }

    double value() {
        const uint8_t s = byte();
        const auto &table = specials();
        if (s < 0x60) return table[s % table.size()];
        if (s < 0xA0) return static_cast<int8_t>(byte()) / 16.0;
        if (s < 0xE0) {
            const uint8_t e = byte();
            const uint16_t m = static_cast<uint16_t>(byte() | (byte() << 8));
            const double mag = std::ldexp(1.0 + m / 65536.0, static_cast<int>(e % 128) - 64);
            return (e & 0x80) ? -mag : mag;
        }
        uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) bits |= static_cast<uint64_t>(byte()) << (8 * k);
        if (bits == kSentinelBits) return std::numeric_limits<double>::quiet_NaN();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

    Complex complex() {
        const double re = value();
        const double im = value();
        return Complex{re, im};
    }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// An exact-size heap array (so that AddressSanitizer reports the first
// element read or written beyond either end) with a pointer that is never
// null, even for zero elements: a zero-size allocation still has redzones.
template <typename T>
class Exact {
  public:
    explicit Exact(int64_t count) : n_(count > 0 ? static_cast<size_t>(count) : 0) {
        p_.reset(new T[n_]);
    }
    T *data() { return p_.get(); }
    const T *data() const { return p_.get(); }
    size_t size() const { return n_; }
    size_t bytes() const { return n_ * sizeof(T); }
    T &operator[](size_t i) { return p_[i]; }
    const T &operator[](size_t i) const { return p_[i]; }

  private:
    size_t n_;
    std::unique_ptr<T[]> p_;
};

inline void fill_sentinel(double *p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = sentinel_double();
}
inline void fill_sentinel(Complex *p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = Complex{sentinel_double(), sentinel_double()};
}
inline void fill_sentinel(int32_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = kIntSentinel;
}
inline bool all_sentinel(const double *p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!is_sentinel(p[i])) return false;
    return true;
}
inline bool all_sentinel(const Complex *p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!is_sentinel(p[i])) return false;
    return true;
}
inline bool none_sentinel(const double *p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (is_sentinel(p[i])) return false;
    return true;
}
inline bool none_sentinel(const Complex *p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (is_sentinel(p[i].re) || is_sentinel(p[i].im)) return false;
    return true;
}

// Snapshot of an input array, to prove that the library left it alone.
template <typename T>
class Snapshot {
  public:
    Snapshot(const T *p, size_t n) : p_(p), copy_(p, p + n) {}
    bool unchanged() const { return identical(p_, copy_.data(), copy_.size() * sizeof(T)); }

  private:
    const T *p_;
    std::vector<T> copy_;
};

// Plain complex product and sum of the four-by-four conventions (no
// infinity recovery): (ar br - ai bi) + i (ar bi + ai br).
inline Complex plain_mul(Complex a, Complex b) {
    return Complex{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline Complex plain_add(Complex a, Complex b) { return Complex{a.re + b.re, a.im + b.im}; }

inline bool finite(Complex z) { return std::isfinite(z.re) && std::isfinite(z.im); }
inline bool bounded(Complex z, double limit) {
    return std::fabs(z.re) <= limit && std::fabs(z.im) <= limit;
}

// The library writes its diagnostic lines to standard output; run.sh closes
// it (-close_fd_mask=1), and stray output of a reproducer run is harmless.

}  // namespace calvera_fuzz

#endif
