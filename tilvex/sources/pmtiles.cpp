/*
 * Reads single tiles out of a PMTiles archive on a web host by asking for byte ranges. open()
 * fetches the start of the archive, parses the header and root directory and builds the provider.
 * load() turns a tile key into a number, and _load() looks it up in the root and, where an entry
 * points further, in leaf directories, then fetches the tile's range. Leaf directories are cached,
 * and concurrent requests for one leaf or tile go through shared flights. Directories are inflated
 * here when the header says so; tile bytes are passed on as stored.
 */
#include "tilvex/sources/pmtiles.h"

#include "tilvex/core/wire_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace tilvex {

namespace {

// Little-endian: the bytes 2C 01 followed by six zeros give 300. The casts to uint8_t matter where
// char is signed, as a byte from 0x80 up would otherwise fill the higher bits with ones. The
// caller makes sure that eight bytes exist from the position on.
std::uint64_t readU64(const QByteArray& b, int at) {
  auto u32 = [&](int p) {
    return std::uint32_t(std::uint8_t(b[p])) | (std::uint32_t(std::uint8_t(b[p + 1])) << 8) |
           (std::uint32_t(std::uint8_t(b[p + 2])) << 16) | (std::uint32_t(std::uint8_t(b[p + 3])) << 24);
  };
  return std::uint64_t(u32(at)) | (std::uint64_t(u32(at + 4)) << 32);
}

// How a directory's varints fail (see core/wire_reader.h).
struct DirectoryErrors {
  [[noreturn]] static void fail(const char* message) { throw PmTilesException(QString::fromLatin1(message)); }
  // A varint carries seven bits a byte, so nine bytes hold at most 63 bits.
  static constexpr int kMaxVarintBytes = 9;
  static constexpr const char* kTruncatedVarint = "truncated directory (varint overrun)";
  static constexpr const char* kVarintTooLong = "malformed directory (varint too long)";
};

// The varints of a directory, one after the other.
class VarintReader {
 public:
  // Reads through a pointer into the array, which has to stay alive and unchanged meanwhile.
  explicit VarintReader(const QByteArray& bytes)
      : reader_(reinterpret_cast<const std::uint8_t*>(bytes.constData()), 0, std::size_t(bytes.size())) {}
  std::uint64_t read() { return reader_.readVarint(); }
  qsizetype remaining() const { return qsizetype(reader_.remaining()); }

 private:
  wire::Reader<DirectoryErrors> reader_;
};

// The end of an HTTP range is inclusive: offset 100 and length 50 give "bytes=100-149". The length
// must be at least 1, or the end falls before the start; root, leaf and tile fetches turn zero
// away beforehand.
QString rangeHeader(std::uint64_t offset, std::uint64_t length) {
  return QStringLiteral("bytes=%1-%2").arg(offset).arg(offset + length - 1);
}

}  // namespace

PmTilesHeader PmTilesHeader::parse(const QByteArray& bytes) {
  // Comes first, as it covers the fixed positions read below, the last of which is byte 101.
  if (bytes.size() < kLength) throw PmTilesException(QStringLiteral("archive shorter than the 127-byte header"));
  if (std::memcmp(bytes.constData(), "PMTiles", 7) != 0) {
    throw PmTilesException(QStringLiteral("not a PMTiles archive (bad magic)"));
  }
  const int version = std::uint8_t(bytes[7]);
  if (version != 3) throw PmTilesException(QStringLiteral("unsupported PMTiles version %1").arg(version));
  PmTilesHeader h;
  h.rootDirectoryOffset = readU64(bytes, 8);
  h.rootDirectoryLength = readU64(bytes, 16);
  h.leafDirectoriesOffset = readU64(bytes, 40);
  h.tileDataOffset = readU64(bytes, 56);
  h.internalCompression = std::uint8_t(bytes[97]);
  h.tileCompression = std::uint8_t(bytes[98]);
  h.minZoom = std::uint8_t(bytes[100]);
  h.maxZoom = std::uint8_t(bytes[101]);
  // Checked once here, so later code needs to tell only 2 (gzip) from 1 (none). Any other value,
  // zero included, rejects the archive.
  for (int c : {h.internalCompression, h.tileCompression}) {
    if (c != 1 && c != 2) throw PmTilesException(QStringLiteral("unsupported compression %1 (only none and gzip)").arg(c));
  }
  return h;
}

// The bytes hold columns, not rows: the count, then all id steps, all run lengths, all lengths and
// all offsets, so the loops must keep this order. The bytes 2, 5 3, 1 1, 100 40, 1 0 give two
// entries: ids 5 and 8, runs of 1, lengths 100 and 40, offsets 0 and 100.
PmTilesDirectory PmTilesDirectory::decode(const QByteArray& bytes) {
  VarintReader r(bytes);
  const std::uint64_t n = r.read();
  // Every entry takes at least four varints of one byte: a count the bytes cannot hold
  // is a truncated directory, whatever it promises.
  if (n > std::uint64_t(r.remaining()) / 4) throw PmTilesException(QStringLiteral("truncated directory (varint overrun)"));
  PmTilesDirectory dir;
  dir.entries.resize(std::size_t(n));
  std::uint64_t id = 0;
  for (auto& e : dir.entries) {
    // Ids are stored as steps from the previous one, which puts the entries in the ascending order
    // find() relies on.
    id += r.read();
    e.tileId = id;
  }
  for (auto& e : dir.entries) e.runLength = r.read();
  for (auto& e : dir.entries) e.length = r.read();
  for (std::size_t i = 0; i < dir.entries.size(); ++i) {
    const std::uint64_t v = r.read();
    // Zero means "directly behind the previous entry", and other values are the offset plus one.
    // The first entry has nothing before it, so zero is an error there.
    if (v == 0 && i > 0) {
      dir.entries[i].offset = dir.entries[i - 1].offset + dir.entries[i - 1].length;
    } else if (v == 0) {
      throw PmTilesException(QStringLiteral("malformed directory (offset of the first entry)"));
    } else {
      dir.entries[i].offset = v - 1;
    }
  }
  return dir;
}

// Gives the entry that covers the id, which need not start at it. A run length of zero marks a
// pointer to a leaf directory; callers have to test for it before treating the result as a tile.
std::optional<PmTilesEntry> PmTilesDirectory::find(std::uint64_t tileId) const {
  std::int64_t lo = 0;
  std::int64_t hi = std::int64_t(entries.size()) - 1;
  while (lo <= hi) {
    const std::int64_t mid = (lo + hi) / 2;
    const auto& e = entries[std::size_t(mid)];
    if (e.tileId == tileId) return e;
    if (e.tileId < tileId) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  // After the loop, hi is the last entry that starts below the id, or -1 when there is none. An
  // entry with id 10 and run length 3 covers 10 to 12: id 12 is 2 away and matches, id 13 is 3
  // away and does not. A leaf pointer has no end of its own and covers everything up to the next
  // entry.
  if (hi >= 0) {
    const auto& e = entries[std::size_t(hi)];
    if (e.runLength == 0 || tileId - e.tileId < e.runLength) return e;
  }
  return std::nullopt;
}

namespace pmtiles_format {
// Numbers tiles zoom by zoom, and within a zoom along a Hilbert curve. At zoom 1 the tiles (0,0),
// (0,1), (1,1) and (1,0) get the ids 1, 2, 3 and 4. The zoom limit keeps ids below 2^53, so the
// sums here cannot overflow.
std::uint64_t zxyToTileId(std::int64_t z, std::int64_t x, std::int64_t y) {
  if (z < 0 || z > 26) throw PmTilesException(QStringLiteral("zoom %1 outside the addressable range").arg(z));
  std::uint64_t base = 0;
  // Counts the tiles of all lower zooms, 4^i for each: zoom 2 starts at 1 + 4 = 5.
  for (std::int64_t i = 0; i < z; ++i) base += std::uint64_t(1) << (2 * i);
  std::uint64_t d = 0;
  std::uint64_t ux = std::uint64_t(x), uy = std::uint64_t(y);
  // Goes from the highest coordinate bit to the lowest and picks one quarter of the square at each
  // step. Zoom 0 has no bits, so its single tile gets id 0.
  for (std::uint64_t s = z > 0 ? (std::uint64_t(1) << (z - 1)) : 0; s > 0; s >>= 1) {
    const std::uint64_t rx = (ux & s) ? 1 : 0;
    const std::uint64_t ry = (uy & s) ? 1 : 0;
    d += s * s * ((3 * rx) ^ ry);
    // Turns the coordinates so that the curve inside this quarter has the standard direction for
    // the next step. The subtraction may wrap below zero, which does no harm, since later steps
    // test only lower bits and those come out right.
    if (ry == 0) {
      if (rx == 1) {
        ux = s - 1 - ux;
        uy = s - 1 - uy;
      }
      std::swap(ux, uy);
    }
  }
  return base + d;
}
}  // namespace pmtiles_format

namespace pmtiles_gunzip_io {
// Inflates in pieces of 16 KiB and checks the total before each append, so a small input cannot
// grow past maxBytes; a result of exactly maxBytes passes. Every exit after the start calls
// inflateEnd(), because zlib's state is not released by a throw.
QByteArray gunzip(const QByteArray& bytes, std::int64_t maxBytes) {
  z_stream zs{};
  // Adding 16 makes zlib accept the gzip wrapper only.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw PmTilesException(QStringLiteral("gzip: cannot start"));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
  zs.avail_in = uInt(bytes.size());
  QByteArray out;
  char chunk[16384];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&zs);
      throw PmTilesException(QStringLiteral("gzip: broken data"));
    }
    const qsizetype produced = qsizetype(sizeof chunk - zs.avail_out);
    if (std::int64_t(out.size()) + produced > maxBytes) {
      inflateEnd(&zs);
      throw PmTilesException(QStringLiteral("gzip: inflated data over %1 bytes").arg(maxBytes));
    }
    out.append(chunk, produced);
    // Input that ends too early fails in one of two ways: here, when the call used the last bytes
    // and produced nothing, or above, when the next call has no input and returns Z_BUF_ERROR.
    // Without them the loop would wait for a stream end that cannot come.
    if (rc == Z_OK && produced == 0 && zs.avail_in == 0) {
      inflateEnd(&zs);
      throw PmTilesException(QStringLiteral("gzip: truncated data"));
    }
  }
  inflateEnd(&zs);
  return out;
}
}  // namespace pmtiles_gunzip_io

// Settles with the bytes of one range, whether the host honours ranges or sends the whole file.
// tolerateShort is for the first read, where the archive may be smaller than the range asked for.
// Callers keep the client alive until the future settles, because the 416 path uses it again
// through a plain pointer.
Future<QByteArray> PmTilesVectorTileProvider::fetchRange(HttpClient& client, const QString& url,
                                                         const HttpHeaders& headers, std::uint64_t offset,
                                                         std::uint64_t length, bool tolerateShort) {
  HttpRequest request;
  request.url = QUrl(url, QUrl::StrictMode);
  request.headers = headers;
  request.headers.append({QByteArray("range"), rangeHeader(offset, length).toLatin1()});
  request.timeoutMs = source_limits::kTileTimeoutMs;
  request.maxBodyBytes = source_limits::kArchiveBodyBytes;
  Promise<QByteArray> out;
  HttpClient* clientPtr = &client;
  checkedGet(client, request).then(nullptr, [out, url, headers, offset, length, tolerateShort,
                                             clientPtr](const Future<HttpResponse>& f) mutable {
    if (f.hasError()) {
      out.setError(f.error());
      return;
    }
    const HttpResponse& r = f.get();
    const auto size = std::uint64_t(r.body.size());
    if (r.status == 206) {
      // Other reads need the exact length, since a shorter piece would cut off a directory or
      // tile. Even a tolerated short answer must not be empty.
      if (size == length || (tolerateShort && size <= length && size > 0)) {
        out.setValue(r.body);
      } else {
        out.setError(std::make_exception_ptr(HttpTransportError(
            QStringLiteral("range answer of %1 bytes for %2 requested bytes from %3").arg(size).arg(length).arg(url).toStdString())));
      }
      return;
    }
    // The host ignored the range and sent the file from its start. For offset 100 and length 50, a
    // body of 200 bytes yields bytes 100 to 149, while one of 120 bytes cannot contain the range
    // and is refused.
    if (r.status == 200) {
      if (offset == 0 && tolerateShort && size <= length) {
        out.setValue(r.body);
      } else if (size < offset + length) {
        out.setError(std::make_exception_ptr(
            RangeNotSupportedException(QStringLiteral("host returned 200 with a short body for a range request"))));
      } else {
        out.setValue(r.body.mid(qsizetype(offset), qsizetype(length)));
      }
      return;
    }
    // Some hosts refuse a range that reaches past the end of a small file. The plain request then
    // returns the whole body, which may be longer than the length asked for.
    if (r.status == 416 && tolerateShort) {
      HttpRequest plain;
      plain.url = QUrl(url, QUrl::StrictMode);
      plain.headers = headers;
      plain.timeoutMs = source_limits::kTileTimeoutMs;
      plain.maxBodyBytes = source_limits::kArchiveBodyBytes;
      checkedGet(*clientPtr, plain).then(nullptr, [out, url](const Future<HttpResponse>& g) mutable {
        if (g.hasError()) {
          out.setError(g.error());
        } else if (g.get().status == 200) {
          out.setValue(g.get().body);
        } else {
          out.setError(std::make_exception_ptr(
              HttpStatusError(g.get().status, QStringLiteral("HTTP %1 for range request: %2").arg(g.get().status).arg(url).toStdString())));
        }
      });
      return;
    }
    out.setError(std::make_exception_ptr(
        HttpStatusError(r.status, QStringLiteral("HTTP %1 for range request: %2").arg(r.status).arg(url).toStdString())));
  });
  return out.future();
}

PmTilesVectorTileProvider::PmTilesVectorTileProvider(QString url, HttpClientPtr client, PmTilesHeader header,
                                                     PmTilesDirectory root, int minZoom, int maxZoom, Logger* logger,
                                                     EngineClock* clock)
    : url_(std::move(url)),
      header_(header),
      logger_(&loggerOr(logger)),
      clock_(&clockOr(clock)),
      minZoom_(minZoom),
      maxZoom_(maxZoom),
      client_(std::move(client)),
      root_(std::move(root)),
      leafCache_(32, {2097152,
                      [](const std::shared_ptr<const PmTilesDirectory>& d) {
                        // The weight grows with the entry count, so 1000 entries weigh 48000; a
                        // null directory weighs nothing.
                        return std::int64_t(48) * std::int64_t(d ? d->entries.size() : 0);
                      },
                      nullptr}) {}

// Takes one request when the root directory lies within the first read and two when it does not.
// Nothing is retried here: the first error fails the future. A zoom limit given by the caller
// takes precedence over the header's.
Future<std::shared_ptr<PmTilesVectorTileProvider>> PmTilesVectorTileProvider::open(
    const QString& url, HttpClientPtr client, std::optional<int> maxZoom, std::optional<int> minZoom, Logger* logger,
    EngineClock* clock) {
  using Result = std::shared_ptr<PmTilesVectorTileProvider>;
  if (!client) {
    return Future<Result>::failed(std::make_exception_ptr(HttpTransportError("no HTTP client for " + url.toStdString())));
  }
  Promise<Result> out;
  auto fail = [out](std::exception_ptr e) mutable { out.setError(std::move(e)); };
  fetchRange(*client, url, {}, 0, kFirstReadBytes, true)
      .then(nullptr, [out, fail, url, client, maxZoom, minZoom, logger, clock](const Future<QByteArray>& f) mutable {
        if (f.hasError()) return fail(f.error());
        try {
          const QByteArray first = f.get();
          const PmTilesHeader header = PmTilesHeader::parse(first);
          // Checked before the directory is fetched or inflated, as the length comes from the
          // archive itself.
          if (header.rootDirectoryLength > std::uint64_t(source_limits::kDirectoryBytes)) {
            throw PmTilesException(QStringLiteral("root directory of %1 bytes is too large").arg(header.rootDirectoryLength));
          }
          // Catches its own exceptions because it may run in the second request's continuation,
          // after the try block around it has been left.
          auto finish = [out, url, client, header, maxZoom, minZoom, logger, clock](const QByteArray& rootBytes) mutable {
            try {
              const QByteArray plain = header.internalCompression == 2
                                           ? pmtiles_gunzip_io::gunzip(rootBytes, source_limits::kDirectoryBytes)
                                           : rootBytes;
              PmTilesDirectory root = PmTilesDirectory::decode(plain);
              auto provider = std::make_shared<PmTilesVectorTileProvider>(
                  url, client, header, std::move(root), minZoom.value_or(header.minZoom),
                  maxZoom.value_or(header.maxZoom), logger, clock);
              out.setValue(std::move(provider));
            } catch (...) {
              out.setError(std::current_exception());
            }
          };
          const std::uint64_t end = header.rootDirectoryOffset + header.rootDirectoryLength;
          // The first comparison catches a sum that wrapped around. With offset 127 and length 300
          // the end is 427, so a first read of at least 427 bytes already holds the root.
          if (end >= header.rootDirectoryOffset && std::uint64_t(first.size()) >= end) {
            finish(first.mid(qsizetype(header.rootDirectoryOffset), qsizetype(header.rootDirectoryLength)));
            return;
          }
          // Would otherwise ask for a range of no bytes. A zero length inside the first read
          // reaches finish() and fails in decoding.
          if (header.rootDirectoryLength == 0) throw PmTilesException(QStringLiteral("empty root directory"));
          fetchRange(*client, url, {}, header.rootDirectoryOffset, header.rootDirectoryLength)
              .then(nullptr, [out, finish](const Future<QByteArray>& g) mutable {
                if (g.hasError()) {
                  out.setError(g.error());
                  return;
                }
                finish(g.get());
              });
        } catch (...) {
          fail(std::current_exception());
        }
      });
  return out.future();
}

// Settles with the bytes, with none when cancelled, or with the last error. Cancellation is looked
// at before each attempt only, so bytes that arrive after it are still handed over.
Future<std::optional<QByteArray>> PmTilesVectorTileProvider::fetchRetrying(std::uint64_t offset, std::uint64_t length,
                                                                           const CancellationTokenPtr& cancel) {
  struct Loop : std::enable_shared_from_this<Loop> {
    // Keeps the provider alive while a request or a waiting retry still needs its client, clock
    // and logger.
    std::shared_ptr<PmTilesVectorTileProvider> provider;
    std::uint64_t offset, length;
    CancellationTokenPtr cancel;
    Promise<std::optional<QByteArray>> out;
    int attempt = 0;
    void step() {
      if (cancel->isCancelled()) {
        out.setValue(std::nullopt);
        return;
      }
      auto self = shared_from_this();
      fetchRange(*provider->client_, provider->url_, provider->headers_, offset, length)
          .then(nullptr, [self](const Future<QByteArray>& f) { self->answered(f); });
    }
    void answered(const Future<QByteArray>& f) {
      if (f.hasValue()) {
        out.setValue(f.get());
        return;
      }
      try {
        std::rethrow_exception(f.error());
      } catch (const RangeNotSupportedException& e) {
        provider->logger_->warn(QStringLiteral("pmtiles range request rejected: ") + e.message());
        // Every HTTP status that fetchRange() refuses, 404 included, counts as worth another
        // attempt.
        out.setError(f.error());
      } catch (const HttpStatusError&) {
        retry(f.error());
      } catch (const HttpTransportError&) {
        retry(f.error());
      } catch (...) {
        out.setError(f.error());
      }
    }
    void retry(std::exception_ptr error) {
      if (attempt >= PmTilesVectorTileProvider::kRetries) {
        out.setError(error);
        return;
      }
      // The wait doubles with each attempt: 250 ms, then 500 ms.
      const std::int64_t wait = 250LL << attempt;
      ++attempt;
      auto self = shared_from_this();
      provider->clock_->schedule(wait, nullptr, [self] { self->step(); });
    }
  };
  auto loop = std::make_shared<Loop>();
  loop->provider = shared_from_this();
  loop->offset = offset;
  loop->length = length;
  loop->cancel = tokenOrNone(cancel);
  auto result = loop->out.future();
  loop->step();
  return result;
}

// Looks in the cache first, then joins or starts a flight for the same offset, which is relative
// to the leaf section and serves as the key for both. A failure is not cached, so a later tile
// tries again.
Future<PmTilesDirectory> PmTilesVectorTileProvider::leafDirectory(const PmTilesEntry& entry) {
  if (auto hit = leafCache_.get(entry.offset)) return Future<PmTilesDirectory>::ready(**hit);
  auto self = shared_from_this();
  return leafFlights_.run(entry.offset, [self, entry](const CancellationTokenPtr&) {
    // The length comes from the archive. Zero has no valid range header, and a huge value is
    // refused before a request is made.
    if (entry.length > std::uint64_t(source_limits::kDirectoryBytes) || entry.length == 0) {
      return Future<PmTilesDirectory>::failed(std::make_exception_ptr(
          PmTilesException(QStringLiteral("leaf directory of %1 bytes is out of bounds").arg(entry.length))));
    }
    // A leaf fetch never stops for one tile's cancellation: other tiles need it too.
    Promise<PmTilesDirectory> out;
    self->fetchRetrying(self->header_.leafDirectoriesOffset + entry.offset, entry.length, CancellationToken::none())
        .then(nullptr, [self, entry, out](const Future<std::optional<QByteArray>>& f) mutable {
          if (f.hasError()) {
            out.setError(f.error());
            return;
          }
          try {
            // Holds a value: none stands for cancellation, and this fetch runs with a token nobody
            // cancels.
            const QByteArray& raw = *f.get();
            const QByteArray plain = self->header_.internalCompression == 2
                                         ? pmtiles_gunzip_io::gunzip(raw, source_limits::kDirectoryBytes)
                                         : raw;
            auto dir = std::make_shared<const PmTilesDirectory>(PmTilesDirectory::decode(plain));
            // Stored before the waiting callers are told, so a lookup made from their
            // continuations already finds it.
            self->leafCache_.put(entry.offset, dir);
            out.setValue(*dir);
          } catch (...) {
            out.setError(std::current_exception());
          }
        });
    return out.future();
  });
}

Future<TileResponse> PmTilesVectorTileProvider::load(const TileKey& key, const CancellationTokenPtr& cancel) {
  // Also keeps zooms that zxyToTileId() would throw for away from it.
  if (key.z < minZoom_ || key.z > maxZoom_ || key.z > 26 || key.z < 0) {
    return Future<TileResponse>::ready(TileResponse::notFound());
  }
  const std::uint64_t id = pmtiles_format::zxyToTileId(key.z, key.x, key.y);
  auto self = shared_from_this();
  return tileFlights_.run(
      id, [self, id](const CancellationTokenPtr& token) { return self->_load(id, token); }, cancel);
}

Future<TileResponse> PmTilesVectorTileProvider::_load(std::uint64_t id, const CancellationTokenPtr& token) {
  // One lookup on its way through the directories. The callbacks hold the walk and the walk holds
  // the provider, so both last until out is settled.
  struct Walk : std::enable_shared_from_this<Walk> {
    std::shared_ptr<PmTilesVectorTileProvider> provider;
    std::uint64_t id = 0;
    CancellationTokenPtr token;
    Promise<TileResponse> out;
    int pass = 0;

    // A failure after cancellation counts as cancelled and is not logged. The whole line is masked
    // because error texts from the fetches can contain the URL.
    void fail(const std::exception_ptr& error) {
      if (token->isCancelled()) {
        out.setValue(TileResponse::cancelled());
        return;
      }
      provider->logger_->warn(
          url_mask::redact(QStringLiteral("pmtiles tile %1 failed: %2").arg(id).arg(errorText(error))));
      out.setValue(TileResponse::error());
    }

    void search(const PmTilesDirectory& dir) {
      // Bounds the walk to the root and two levels of leaves, so leaf pointers that lead in a
      // circle end as not found. The root makes pass 1 and the leaves 2 and 3; a further leaf is
      // dropped by the check in the callback below.
      if (pass >= 3) {
        out.setValue(TileResponse::notFound());
        return;
      }
      ++pass;
      if (token->isCancelled()) {
        out.setValue(TileResponse::cancelled());
        return;
      }
      // A copy, and dir is not used after this, so the directory need not outlive the call while
      // requests are pending.
      const auto entry = dir.find(id);
      if (!entry) {
        out.setValue(TileResponse::notFound());
        return;
      }
      auto self = shared_from_this();
      if (entry->runLength > 0) {
        if (entry->length > std::uint64_t(source_limits::kTileBodyBytes)) {
          fail(std::make_exception_ptr(
              PmTilesException(QStringLiteral("tile of %1 bytes is over the limit").arg(entry->length))));
          return;
        }
        if (entry->length == 0) {
          out.setValue(TileResponse::notFound());
          return;
        }
        provider->fetchRetrying(provider->header_.tileDataOffset + entry->offset, entry->length, token)
            .then(nullptr, [self](const Future<std::optional<QByteArray>>& f) {
              if (f.hasError()) return self->fail(f.error());
              // None means the fetch stopped for the token, which is not an error and needs no log
              // line.
              if (!f.get()) return void(self->out.setValue(TileResponse::cancelled()));
              const QByteArray& bytes = *f.get();
              self->out.setValue(bytes.isEmpty() ? TileResponse::notFound() : TileResponse::data(bytes));
            });
        return;
      }
      provider->leafDirectory(*entry).then(nullptr, [self](const Future<PmTilesDirectory>& f) {
        if (f.hasError()) return self->fail(f.error());
        if (self->token->isCancelled()) return void(self->out.setValue(TileResponse::cancelled()));
        if (self->pass >= 3) return void(self->out.setValue(TileResponse::notFound()));
        self->search(f.get());
      });
    }
  };
  auto walk = std::make_shared<Walk>();
  walk->provider = shared_from_this();
  walk->id = id;
  walk->token = token;
  // Taken before the search starts, because that can settle out at once, for instance when the
  // root has no entry for the id.
  auto result = walk->out.future();
  walk->search(root_);
  return result;
}

}  // namespace tilvex
