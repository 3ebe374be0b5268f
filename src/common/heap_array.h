// A heap array of a size fixed when it is made, for working memory of the
// entry points. std::bad_alloc when it cannot be had. Its code is inline in
// the library's own namespace, so that no standard container's template
// code becomes part of the shared library's exported interface.
#ifndef CALVERA_COMMON_HEAP_ARRAY_H
#define CALVERA_COMMON_HEAP_ARRAY_H

#include <algorithm>
#include <cstddef>
#include <memory>

namespace calvera {

template <class T>
class HeapArray {
  public:
    // n value-initialised elements (zeros), replacing the old ones.
    void resize(std::size_t n) {
        data_.reset(new T[n]());
        size_ = n;
    }
    void assign(const T *first, const T *last) {
        resize(static_cast<std::size_t>(last - first));
        std::copy(first, last, data_.get());
    }
    void assign(std::size_t n, T value) {
        resize(n);
        std::fill(data_.get(), data_.get() + n, value);
    }
    std::size_t size() const { return size_; }
    T *data() { return data_.get(); }
    const T *data() const { return data_.get(); }
    T &operator[](std::size_t i) { return data_[i]; }
    const T &operator[](std::size_t i) const { return data_[i]; }
    const T *begin() const { return data_.get(); }
    const T *end() const { return data_.get() + size_; }

  private:
    std::unique_ptr<T[]> data_;
    std::size_t size_ = 0;
};

}  // namespace calvera

#endif
