// Bit-for-bit equality of two doubles. The sweeps reuse what they formed for
// one point at the next when an input is the same: equal bits (not ==,
// which equates +0 and -0 and never holds for NaN) guarantee that the reuse
// gives exactly the bits of forming it again.
#ifndef CALVERA_COMMON_SAME_BITS_H
#define CALVERA_COMMON_SAME_BITS_H

#include <cstdint>
#include <cstring>

namespace calvera {

inline bool same_bits(double a, double b) {
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

}  // namespace calvera

#endif
