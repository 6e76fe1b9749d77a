#pragma once
// Reads one map style document into a Style: the theme, a tile provider per usable
// vector source, the raster sources, the sprite atlas and the attributions. The style,
// TileJSON and sprite files come through the style disk cache (stale entries are served
// at once and refreshed in the background) and the HTTP client the program gives; only
// bytes that parse or decode are ever written to that cache.

#include "tilvex/core/engine_clock.h"
#include "tilvex/core/future.h"
#include "tilvex/core/logger.h"
#include "tilvex/sources/disk_cache.h"
#include "tilvex/sources/http.h"
#include "tilvex/sources/tile_provider.h"
#include "tilvex/store/raster_tile_store.h"
#include "tilvex/style/attribution.h"
#include "tilvex/style/sprites.h"
#include "tilvex/style/theme.h"

#include <QPointF>
#include <QString>

#include <boost/json/object.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tilvex {

class StyleReaderException : public std::runtime_error {
 public:
  explicit StyleReaderException(const QString& message, int status = 0)
      : std::runtime_error(("StyleReaderException: " + message).toStdString()), message_(message), status_(status) {}
  const QString& message() const { return message_; }
  // The HTTP status that caused it, 0 for none.
  int status() const { return status_; }

 private:
  QString message_;
  int status_;
};

// The vector sources by id, in the style's order.
class TileProviders {
 public:
  std::vector<std::pair<QString, VectorTileProviderPtr>> byId;
  VectorTileProviderPtr operator[](const QString& id) const {
    for (const auto& [k, v] : byId) {
      if (k == id) return v;
    }
    return nullptr;
  }
  bool isEmpty() const { return byId.empty(); }
};

struct GeoPoint {
  double latitude = 0;
  double longitude = 0;
};

// The immutable result of a read; shared by the program's map views.
struct Style {
  std::shared_ptr<const Theme> theme;
  TileProviders providers;
  std::vector<std::pair<QString, RasterTileSource>> rasterSources;
  SpriteAtlasPtr sprites;  // null when the style names no usable sprite
  std::optional<GeoPoint> center;
  std::optional<double> zoom;
  std::optional<QString> name;
  QList<StyleAttribution> attributions;

  const RasterTileSource* rasterSource(const QString& id) const {
    for (const auto& [k, v] : rasterSources) {
      if (k == id) return &v;
    }
    return nullptr;
  }
};

using StylePtr = std::shared_ptr<const Style>;

struct StyleReaderOptions {
  // "http://", "https://", "asset://" (an entry of the program's assets) or "mapbox://".
  QString uri;
  std::optional<QString> apiKey;
  HttpHeaders headers;
  Logger* logger = nullptr;
  HttpClientPtr client;
  std::int64_t cacheMaxAgeMs = 43200000;  // 12 h
  EngineClock* clock = nullptr;
  // Reads an asset by name (the text after "asset://"); none when it does not exist.
  // Unset: the Qt resource ":/<name>".
  std::function<std::optional<QByteArray>(const QString& name)> assets;
  // Unset: cache_resolver_io::openStyleCache.
  std::function<Future<ByteCachePtr>()> openCache;
};

class StyleReader {
 public:
  explicit StyleReader(StyleReaderOptions options);

  // The style, or an error (StyleReaderException, HttpTransportError, a JSON error).
  Future<StylePtr> read() const;

  static QString expandMapboxUri(const QString& url);
  static QString resolveUrl(const QString& url, const QString& base);
  static QString resolveTemplate(const QString& url, const QString& base);
  static QString redactKey(const QString& url);

  // Background refreshes started by reads so far that have not ended (tests).
  int pendingRefreshes() const;

  const StyleReaderOptions& options() const { return options_; }

 private:
  StyleReaderOptions options_;
  std::shared_ptr<int> pendingRefreshes_ = std::make_shared<int>(0);
};

}  // namespace tilvex
