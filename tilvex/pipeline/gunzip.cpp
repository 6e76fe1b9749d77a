#include "tilvex/pipeline/gunzip.h"

#include <zlib.h>

#include <algorithm>

namespace tilvex::prepare_gunzip_io {

namespace {

bool isGzip(const QByteArray& bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
         static_cast<unsigned char>(bytes[1]) == 0x8B;
}

// Inflates the gzip stream in `bytes` into `out` (resized as needed; only the front is
// written); returns the number of bytes produced.
template <typename Buffer>
std::size_t inflateInto(const QByteArray& bytes, Buffer& out, std::size_t maxBytes) {
  z_stream zs{};
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw GzipError("gzip: cannot initialise inflater");
  struct Guard {
    z_stream* z;
    ~Guard() { inflateEnd(z); }
  } guard{&zs};

  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
  zs.avail_in = static_cast<uInt>(bytes.size());

  // Start from a guess (or what the buffer already holds) and grow geometrically; never
  // beyond maxBytes (+1 to detect excess).
  std::size_t capacity = std::min<std::size_t>(std::max<std::size_t>(std::size_t(bytes.size()) * 4, 4096), maxBytes + 1);
  capacity = std::min(std::max(capacity, std::size_t(out.size())), maxBytes + 1);
  if (std::size_t(out.size()) < capacity) out.resize(decltype(out.size())(capacity));
  std::size_t produced = 0;
  for (;;) {
    if (produced == capacity) {
      if (capacity > maxBytes) throw GzipError("gzip: tile inflates beyond the size limit");
      capacity = std::min(capacity * 2, maxBytes + 1);
      out.resize(decltype(out.size())(capacity));
    }
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    zs.avail_out = static_cast<uInt>(capacity - produced);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    produced = capacity - zs.avail_out;
    if (rc == Z_STREAM_END) break;
    if (produced > maxBytes) throw GzipError("gzip: tile inflates beyond the size limit");
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && zs.avail_out == 0) continue;  // needs more room
    if (rc == Z_BUF_ERROR) throw GzipError("gzip: truncated stream");
    throw GzipError(std::string("gzip: ") + (zs.msg ? zs.msg : "broken stream"));
  }
  if (produced > maxBytes) throw GzipError("gzip: tile inflates beyond the size limit");
  return produced;
}

}  // namespace

QByteArray maybeGunzip(const QByteArray& bytes, std::size_t maxBytes) {
  if (!isGzip(bytes)) return bytes;
  QByteArray out;
  const std::size_t produced = inflateInto(bytes, out, maxBytes);
  out.resize(qsizetype(produced));
  return out;
}

QByteArrayView maybeGunzipInto(const QByteArray& bytes, std::vector<char>& buffer, std::size_t maxBytes) {
  if (!isGzip(bytes)) return QByteArrayView(bytes);
  const std::size_t produced = inflateInto(bytes, buffer, maxBytes);
  return QByteArrayView(buffer.data(), qsizetype(produced));
}

}  // namespace tilvex::prepare_gunzip_io
