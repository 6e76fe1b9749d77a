#pragma once
// gzip (RFC 1952) decoding of tile bytes.

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <stdexcept>

namespace tilvex {

class GzipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace prepare_gunzip_io {

// The most bytes one tile may inflate to; a larger tile is refused as broken.
inline constexpr std::size_t kMaxTileBytes = 32u * 1024u * 1024u;

// Bytes starting with the gzip magic 1F 8B are decoded as one gzip stream; anything
// else is returned unchanged. Throws GzipError on a broken or truncated stream, or when
// the output would exceed `maxBytes`.
QByteArray maybeGunzip(const QByteArray& bytes, std::size_t maxBytes = kMaxTileBytes);

// Room for inflated bytes, reused tile after tile by its owner: taken from the buffer pool
// and never zero-filled, so a dense tile after another does not fault in and clear
// megabytes of fresh pages. Sizes above a few megabytes are rounded up to a power of two,
// so tiles of similar sizes share one buffer of the pool.
class InflateBuffer {
 public:
  InflateBuffer() = default;
  InflateBuffer(const InflateBuffer&) = delete;
  InflateBuffer& operator=(const InflateBuffer&) = delete;
  ~InflateBuffer() { release(); }

  char* data() { return data_; }
  std::size_t size() const { return size_; }
  // At least `bytes` of room; what the buffer held is lost when it grows.
  void resize(std::size_t bytes);
  // Gives the room back to the pool.
  void release();

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

// The same, but gzip output goes to `buffer` (grown as needed, reused by the caller) and
// the result views either `bytes` or the front of `buffer`.
QByteArrayView maybeGunzipInto(const QByteArray& bytes, InflateBuffer& buffer, std::size_t maxBytes = kMaxTileBytes);

}  // namespace prepare_gunzip_io
}  // namespace tilvex
