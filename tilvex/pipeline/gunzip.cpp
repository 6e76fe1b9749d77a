#include "tilvex/pipeline/gunzip.h"

#include "tilvex/core/buffer_pool.h"

#include <libdeflate.h>

#include <algorithm>
#include <bit>

namespace tilvex::prepare_gunzip_io {

namespace {

bool isGzip(const QByteArray& bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
         static_cast<unsigned char>(bytes[1]) == 0x8B;
}

// One decompressor per thread, kept for the thread's life (it holds about 32 KB of tables).
libdeflate_decompressor* threadDecompressor() {
  struct Holder {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Holder() { libdeflate_free_decompressor(d); }
  };
  thread_local Holder holder;
  if (!holder.d) throw GzipError("gzip: cannot initialise inflater");
  return holder.d;
}

// Inflates the first gzip member in `bytes` into `out` (resized as needed; only the front
// is written); returns the number of bytes produced. The whole stream is inflated at once
// into room of the size its trailer states (a hint only: a stream may lie about it), and
// again into twice the room while that is too small, never past maxBytes.
template <typename Buffer>
std::size_t inflateInto(const QByteArray& bytes, Buffer& out, std::size_t maxBytes) {
  libdeflate_decompressor* d = threadDecompressor();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
  const std::size_t inSize = std::size_t(bytes.size());
  std::size_t stated = 0;
  if (inSize >= 18) {
    stated = std::size_t(in[inSize - 4]) | std::size_t(in[inSize - 3]) << 8 | std::size_t(in[inSize - 2]) << 16 |
             std::size_t(in[inSize - 1]) << 24;
  }
  // A stated size far beyond what the input could plausibly hold is not believed at first.
  std::size_t capacity = std::max<std::size_t>(std::min(stated, inSize * 64), std::max<std::size_t>(inSize * 4, 4096));
  capacity = std::min(std::max(capacity, std::size_t(out.size())), maxBytes);
  for (;;) {
    if (std::size_t(out.size()) < capacity) out.resize(decltype(out.size())(capacity));
    std::size_t produced = 0;
    const libdeflate_result rc =
        libdeflate_gzip_decompress_ex(d, in, inSize, out.data(), capacity, nullptr, &produced);
    if (rc == LIBDEFLATE_SUCCESS) return produced;
    if (rc != LIBDEFLATE_INSUFFICIENT_SPACE) throw GzipError("gzip: broken or truncated stream");
    if (capacity >= maxBytes) throw GzipError("gzip: tile inflates beyond the size limit");
    capacity = std::min(capacity * 2, maxBytes);
  }
}

}  // namespace

QByteArray maybeGunzip(const QByteArray& bytes, std::size_t maxBytes) {
  if (!isGzip(bytes)) return bytes;
  QByteArray out;
  const std::size_t produced = inflateInto(bytes, out, maxBytes);
  out.resize(qsizetype(produced));
  return out;
}

void InflateBuffer::resize(std::size_t bytes) {
  if (bytes <= size_) return;
  // Rounded to the pool's own sizes, and above a few megabytes to a power of two.
  const std::size_t room = buffer_pool::roundedSize(bytes > buffer_pool::kLargeBytes ? std::bit_ceil(bytes) : bytes);
  release();
  data_ = static_cast<char*>(buffer_pool::take(room));
  size_ = room;
}

void InflateBuffer::release() {
  buffer_pool::give(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

QByteArrayView maybeGunzipInto(const QByteArray& bytes, InflateBuffer& buffer, std::size_t maxBytes) {
  if (!isGzip(bytes)) return QByteArrayView(bytes);
  const std::size_t produced = inflateInto(bytes, buffer, maxBytes);
  return QByteArrayView(buffer.data(), qsizetype(produced));
}

}  // namespace tilvex::prepare_gunzip_io
