// An allocator whose blocks start on a 64-byte cache line, for arrays laid
// out so that elements read together share one line.
#pragma once

#include <cstddef>
#include <new>

namespace vexa_runtime {

inline constexpr std::size_t cache_line_bytes = 64;

template <typename T> struct CacheLineAllocator {
  using value_type = T;

  CacheLineAllocator() = default;
  template <typename U> CacheLineAllocator(const CacheLineAllocator<U> &) {}

  T *allocate(std::size_t count) {
    return static_cast<T *>(::operator new (count * sizeof(T), std::align_val_t{cache_line_bytes}));
  }
  void deallocate(T *block, std::size_t) {
    ::operator delete (block, std::align_val_t{cache_line_bytes});
  }

  template <typename U>
  friend bool operator==(const CacheLineAllocator &, const CacheLineAllocator<U> &) {
    return true;
  }
};

} // namespace vexa_runtime
