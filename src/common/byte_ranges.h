// Whether arrays a caller passes share memory. The sweeps compute their
// points in an order (or with a reuse) that is only equivalent to the
// point-by-point definition when no output lies on an input; these tests
// let them fall back to that definition otherwise.
#ifndef CALVERA_COMMON_BYTE_RANGES_H
#define CALVERA_COMMON_BYTE_RANGES_H

#include <cstddef>
#include <cstdint>

namespace calvera {

// The bytes [begin, end) of an array. Addresses are compared as integers,
// since the arrays need not belong to one object.
struct ByteRange {
    std::uintptr_t begin, end;
};

template <class T>
inline ByteRange byte_range(const T *p, std::size_t count) {
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(p);
    return ByteRange{b, b + count * sizeof(T)};
}

inline bool ranges_meet(ByteRange a, ByteRange b) { return a.begin < b.end && b.begin < a.end; }

// True when an output range meets an input range or another output range.
inline bool outputs_overlap(const ByteRange *outputs, std::size_t n_outputs,
                            const ByteRange *inputs, std::size_t n_inputs) {
    for (std::size_t i = 0; i < n_outputs; ++i) {
        for (std::size_t k = 0; k < n_inputs; ++k)
            if (ranges_meet(outputs[i], inputs[k])) return true;
        for (std::size_t j = i + 1; j < n_outputs; ++j)
            if (ranges_meet(outputs[i], outputs[j])) return true;
    }
    return false;
}

}  // namespace calvera

#endif
