#include "tilvex/core/buffer_pool.h"

#include <bit>
#include <mutex>
#include <vector>

namespace tilvex::buffer_pool {

namespace {

// Four sizes per doubling, so a buffer is at most a quarter larger than asked.
struct SizeClass {
  std::size_t index;
  std::size_t bytes;
};

constexpr bool pooled(std::size_t bytes) { return bytes >= kMinPooledBytes && bytes <= kMaxPooledBytes; }

constexpr SizeClass classOf(std::size_t bytes) {
  const std::size_t b = bytes - 1;
  const unsigned e = unsigned(std::bit_width(b)) - 1;  // b's highest bit
  const std::size_t q = b >> (e - 2);                  // 4 .. 7
  return SizeClass{(e - 13) * 4 + (q - 4), (q + 1) << (e - 2)};
}

constexpr std::size_t kClasses = classOf(kMaxPooledBytes).index + 1;

struct Pool {
  std::mutex mutex;
  std::vector<void*> free[kClasses];
  std::size_t cached = 0;       // in buffers up to kLargeBytes
  std::size_t cachedLarge = 0;  // in larger ones
  std::size_t& total(std::size_t bytes) { return bytes > kLargeBytes ? cachedLarge : cached; }
};

Pool& pool() {
  // Never destroyed: buffers may come back from threads that outlive static destruction.
  static Pool* p = new Pool;
  return *p;
}

}  // namespace

std::size_t roundedSize(std::size_t bytes) { return pooled(bytes) ? classOf(bytes).bytes : bytes; }

void* take(std::size_t bytes) {
  if (!pooled(bytes)) return ::operator new(bytes);
  const SizeClass c = classOf(bytes);
  Pool& p = pool();
  {
    std::lock_guard lock(p.mutex);
    std::vector<void*>& list = p.free[c.index];
    if (!list.empty()) {
      void* out = list.back();
      list.pop_back();
      p.total(c.bytes) -= c.bytes;
      return out;
    }
  }
  return ::operator new(c.bytes);
}

void give(void* ptr, std::size_t bytes) noexcept {
  if (!ptr) return;
  if (!pooled(bytes)) {
    ::operator delete(ptr);
    return;
  }
  const SizeClass c = classOf(bytes);
  Pool& p = pool();
  {
    std::lock_guard lock(p.mutex);
    std::size_t& total = p.total(c.bytes);
    if (total + c.bytes <= (c.bytes > kLargeBytes ? kMaxCachedLargeBytes : kMaxCachedBytes)) {
      try {
        p.free[c.index].push_back(ptr);
        total += c.bytes;
        return;
      } catch (...) {
        // No room to note it: freed below.
      }
    }
  }
  ::operator delete(ptr);
}

std::size_t cachedBytes() {
  Pool& p = pool();
  std::lock_guard lock(p.mutex);
  return p.cached + p.cachedLarge;
}

}  // namespace tilvex::buffer_pool
