#pragma once
// Where the bytes of one map source come from. A provider answers every load with one
// of four kinds of TileResponse and never fails; vector and raster sources use the same
// interface.

#include "tilvex/core/cancellation.h"
#include "tilvex/core/future.h"
#include "tilvex/core/tile_key.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace tilvex {

struct TileResponse {
  enum class Kind {
    Data,       // the tile's bytes, exactly as served (never empty)
    NotFound,   // the source has no tile here; definitive
    Error,      // the request failed; transient
    Cancelled,  // the caller's token was cancelled before an answer was kept
  };
  Kind kind = Kind::Error;
  QByteArray bytes;

  static TileResponse data(QByteArray bytes) { return {Kind::Data, std::move(bytes)}; }
  static TileResponse notFound() { return {Kind::NotFound, {}}; }
  static TileResponse error() { return {Kind::Error, {}}; }
  static TileResponse cancelled() { return {Kind::Cancelled, {}}; }
};

class VectorTileProvider {
 public:
  virtual ~VectorTileProvider() = default;
  // Always completes with a response, never with an error.
  virtual Future<TileResponse> load(const TileKey& key, const CancellationTokenPtr& cancel) = 0;
  // Equal cache keys mean equal tiles (disk and memory caches, render signatures).
  virtual QString cacheKey() const = 0;
  virtual int minZoom() const = 0;
  virtual int maxZoom() const = 0;
};

using VectorTileProviderPtr = std::shared_ptr<VectorTileProvider>;

// Size limits of the data side. A body or decoded form over its limit fails like a
// broken one.
namespace source_limits {
inline constexpr std::int64_t kTileBodyBytes = 8 * 1024 * 1024;        // one tile as served
inline constexpr std::int64_t kDocumentBodyBytes = 8 * 1024 * 1024;    // style, TileJSON, sprite index
inline constexpr std::int64_t kSpriteSheetBytes = 16 * 1024 * 1024;    // sprite PNG as served
inline constexpr std::int64_t kSpriteImagePixels = 4096 * 4096;        // decoded sprite sheet
inline constexpr std::int64_t kRasterImagePixels = 2048 * 2048;        // one decoded raster tile
inline constexpr std::int64_t kDirectoryBytes = 16 * 1024 * 1024;      // one inflated PMTiles directory
inline constexpr std::int64_t kArchiveBodyBytes = 64 * 1024 * 1024;    // a whole archive sent as 200
inline constexpr std::int64_t kTileTimeoutMs = 30000;                  // transfer time-out of a tile
inline constexpr std::int64_t kDocumentTimeoutMs = 30000;              // style, TileJSON, sprites
}  // namespace source_limits

}  // namespace tilvex
