#pragma once
// Tiles out of one PMTiles version 3 archive on an HTTP server, read with range
// requests: the header and root directory when opened, then per tile at most two leaf
// directories (cached) and the tile's own bytes.

#include "tilvex/cache/lru_cache.h"
#include "tilvex/core/engine_clock.h"
#include "tilvex/core/logger.h"
#include "tilvex/core/single_flight.h"
#include "tilvex/sources/http.h"
#include "tilvex/sources/tile_provider.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tilvex {

class PmTilesException : public std::runtime_error {
 public:
  explicit PmTilesException(const QString& message)
      : std::runtime_error(("PmTilesException: " + message).toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

class RangeNotSupportedException : public std::runtime_error {
 public:
  explicit RangeNotSupportedException(const QString& message)
      : std::runtime_error(("RangeNotSupported: " + message).toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

struct PmTilesHeader {
  std::uint64_t rootDirectoryOffset = 0;
  std::uint64_t rootDirectoryLength = 0;
  std::uint64_t leafDirectoriesOffset = 0;
  std::uint64_t tileDataOffset = 0;
  int internalCompression = 1;
  int tileCompression = 1;
  int minZoom = 0;
  int maxZoom = 0;

  static constexpr int kLength = 127;
  // Throws PmTilesException for a short buffer, a wrong magic or version, or a
  // compression other than none (1) and gzip (2).
  static PmTilesHeader parse(const QByteArray& bytes);
};

struct PmTilesEntry {
  std::uint64_t tileId = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t runLength = 0;
  bool operator==(const PmTilesEntry&) const = default;
};

struct PmTilesDirectory {
  std::vector<PmTilesEntry> entries;

  // Throws PmTilesException for truncated or malformed varints.
  static PmTilesDirectory decode(const QByteArray& bytes);
  std::optional<PmTilesEntry> find(std::uint64_t tileId) const;
};

namespace pmtiles_format {
// The PMTiles v3 Hilbert tile id; throws PmTilesException for z outside 0 .. 26.
std::uint64_t zxyToTileId(std::int64_t z, std::int64_t x, std::int64_t y);
}  // namespace pmtiles_format

namespace pmtiles_gunzip_io {
// gzip (RFC 1952); throws on broken data or output over maxBytes.
QByteArray gunzip(const QByteArray& bytes, std::int64_t maxBytes);
}  // namespace pmtiles_gunzip_io

class PmTilesVectorTileProvider final : public VectorTileProvider,
                                        public std::enable_shared_from_this<PmTilesVectorTileProvider> {
 public:
  static constexpr int kRetries = 2;
  static constexpr std::int64_t kFirstReadBytes = 16384;

  // Reads the header and the root directory; fails with the error that stopped it.
  static Future<std::shared_ptr<PmTilesVectorTileProvider>> open(const QString& url, HttpClientPtr client,
                                                                 std::optional<int> maxZoom = std::nullopt,
                                                                 std::optional<int> minZoom = std::nullopt,
                                                                 Logger* logger = nullptr,
                                                                 EngineClock* clock = nullptr);

  Future<TileResponse> load(const TileKey& key, const CancellationTokenPtr& cancel) override;
  QString cacheKey() const override { return QStringLiteral("pmtiles:") + url_; }
  int minZoom() const override { return minZoom_; }
  int maxZoom() const override { return maxZoom_; }

  const PmTilesHeader& header() const { return header_; }
  std::size_t cachedLeafCount() const { return leafCache_.size(); }

  // One range request. A 206 body must be exactly `length` long, except with
  // tolerateShort, where it may be shorter (the first read of a short archive).
  static Future<QByteArray> fetchRange(HttpClient& client, const QString& url, const HttpHeaders& headers,
                                       std::uint64_t offset, std::uint64_t length, bool tolerateShort = false);

  PmTilesVectorTileProvider(QString url, HttpClientPtr client, PmTilesHeader header, PmTilesDirectory root,
                            int minZoom, int maxZoom, Logger* logger, EngineClock* clock);

 private:
  Future<std::optional<QByteArray>> fetchRetrying(std::uint64_t offset, std::uint64_t length,
                                                  const CancellationTokenPtr& cancel);
  Future<PmTilesDirectory> leafDirectory(const PmTilesEntry& entry);
  Future<TileResponse> _load(std::uint64_t id, const CancellationTokenPtr& token);

  QString url_;
  HttpHeaders headers_;
  PmTilesHeader header_;
  Logger* logger_;
  EngineClock* clock_;
  int minZoom_;
  int maxZoom_;
  HttpClientPtr client_;
  PmTilesDirectory root_;
  LruCache<std::uint64_t, std::shared_ptr<const PmTilesDirectory>> leafCache_;
  SingleFlight<std::uint64_t, PmTilesDirectory> leafFlights_;
  SingleFlight<std::uint64_t, TileResponse> tileFlights_;
};

}  // namespace tilvex
