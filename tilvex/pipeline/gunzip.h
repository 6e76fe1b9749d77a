#pragma once
// gzip (RFC 1952) decoding of tile bytes.

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <stdexcept>
#include <vector>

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

// The same, but gzip output goes to `buffer` (grown as needed, reused by the caller) and
// the result views either `bytes` or the front of `buffer`.
QByteArrayView maybeGunzipInto(const QByteArray& bytes, std::vector<char>& buffer,
                               std::size_t maxBytes = kMaxTileBytes);

}  // namespace prepare_gunzip_io
}  // namespace tilvex
