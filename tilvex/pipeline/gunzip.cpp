#include "tilvex/pipeline/gunzip.h"

#include <zlib.h>

#include <algorithm>

namespace tilvex::prepare_gunzip_io {

QByteArray maybeGunzip(const QByteArray& bytes, std::size_t maxBytes) {
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0x1F ||
      static_cast<unsigned char>(bytes[1]) != 0x8B) {
    return bytes;
  }
  z_stream zs{};
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw GzipError("gzip: cannot initialise inflater");
  struct Guard {
    z_stream* z;
    ~Guard() { inflateEnd(z); }
  } guard{&zs};

  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
  zs.avail_in = static_cast<uInt>(bytes.size());

  // Start from a guess and grow geometrically; never beyond maxBytes (+1 to detect excess).
  QByteArray out;
  std::size_t capacity = std::min<std::size_t>(std::max<std::size_t>(std::size_t(bytes.size()) * 4, 4096), maxBytes + 1);
  out.resize(qsizetype(capacity));
  std::size_t produced = 0;
  for (;;) {
    if (produced == capacity) {
      if (capacity > maxBytes) throw GzipError("gzip: tile inflates beyond the size limit");
      capacity = std::min(capacity * 2, maxBytes + 1);
      out.resize(qsizetype(capacity));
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
  out.resize(qsizetype(produced));
  return out;
}

}  // namespace tilvex::prepare_gunzip_io
