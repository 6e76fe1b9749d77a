#pragma once
// Large buffers of the tile pipeline, kept for reuse instead of going back to the C
// allocator. Decoding and preparing a tile takes a few hundred kilobytes in buffers of
// tens of kilobytes (a layer's geometry, its feature list and value table, the prepared
// features) and gives them all back when the tile goes; the allocator would hand that
// memory to the system and fault it in again tile after tile, which cost more than the
// decoding itself. Buffers of the same rounded size are handed out again, from any
// thread, up to kMaxCachedBytes in all; small requests go straight to operator new.
// The densest tiles (a city's every tag of every object: 80,000 features, 238,000 values)
// take arrays of several megabytes; those are kept too, up to kMaxCachedLargeBytes of their
// own, so such tiles one after the other fault in no fresh pages.

#include <cstddef>
#include <new>

namespace tilvex::buffer_pool {

// Requests below this size are not pooled.
inline constexpr std::size_t kMinPooledBytes = 16 * 1024;
// Requests above this size are not pooled either (a rare huge tile keeps nothing).
inline constexpr std::size_t kMaxPooledBytes = 32u * 1024u * 1024u;
// Buffers above this size are large: kept within a total of their own.
inline constexpr std::size_t kLargeBytes = 4u * 1024u * 1024u;
// Bytes kept for reuse at most in buffers up to kLargeBytes, and in larger buffers.
inline constexpr std::size_t kMaxCachedBytes = 16u * 1024u * 1024u;
inline constexpr std::size_t kMaxCachedLargeBytes = 48u * 1024u * 1024u;

// At least `bytes` bytes, aligned as operator new aligns. Throws std::bad_alloc.
void* take(std::size_t bytes);
// Gives back what take(bytes) returned, with the same `bytes`.
void give(void* p, std::size_t bytes) noexcept;
// The size take(bytes) really hands out (what may be used of it).
std::size_t roundedSize(std::size_t bytes);
// Bytes held for reuse now (in buffers of every size).
std::size_t cachedBytes();

// A standard allocator over the pool, for containers of a tile's data.
template <class T>
struct Allocator {
  using value_type = T;
  Allocator() = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(take(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { give(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const Allocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace tilvex::buffer_pool
