#pragma once
// A base map for the benches that show the program's own map views (OperationsMap): the
// test data's street style, its one vector source served in process by a map host that
// answers at once with the dense city fixture tiles (zoom 14 to 16 data, seven variants
// each, with named streets), read through the engine's style reader, tile stores, workers
// and memory caches as the program reads its map host. The caches on disk live in a
// folder of their own for the run. While it lives, every map made reads this style.

#include "bench/support/street_map.h"
#include "core/async.h"
#include "features/map/map_style.h"
#include "tests/support/mvt_encoder.h"
#include "tilvex/render/label_painter.h"
#include "tilvex/sources/disk_cache.h"
#include "tilvex/sources/http.h"
#include "tilvex/style/style_reader.h"
#include "tilvex/view/map_view.h"
#include "tilvex/vector_tile_layer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <boost/json.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace bench_support {

// The map host: "/tiles/{z}/{x}/{y}.pbf" answers the fixture of the zoom (the densest up
// to 14), its variant by the tile's place; anything else is not found. Called from the
// engine's workers too.
class CityMapHost final : public tilvex::HttpClient {
 public:
  tilvex::Future<tilvex::HttpResponse> get(const tilvex::HttpRequest& request) override {
    static const QRegularExpression tile(QStringLiteral("^/tiles/(\\d+)/(\\d+)/(\\d+)\\.pbf$"));
    const auto m = tile.match(request.url.path());
    if (!m.hasMatch()) return tilvex::Future<tilvex::HttpResponse>::ready({404, {}});
    const int z = m.captured(1).toInt();
    const long long x = m.captured(2).toLongLong(), y = m.captured(3).toLongLong();
    ++requests_;
    return tilvex::Future<tilvex::HttpResponse>::ready(
        {200, bytes(std::clamp(z - 14, 0, 2), unsigned((x * 31 + y) % 7))});
  }
  int requests() const { return requests_; }

 private:
  QByteArray bytes(int fixture, unsigned variant) {
    std::lock_guard guard(lock_);
    QByteArray& b = tiles_[{fixture, variant}];
    if (b.isEmpty()) {
      b = mvt_test::denseCityTile(mvt_test::cityTileOptionsForZoom(14 + fixture, 100 + variant)) +
          namedStreets(200 + variant);
    }
    return b;
  }
  std::mutex lock_;
  std::map<std::pair<int, unsigned>, QByteArray> tiles_;
  std::atomic<int> requests_{0};
};

// The street style with its vector source on the map host (and without the raster
// sources, sprites and glyphs the host does not serve).
inline QByteArray cityStyleDocument() {
  QFile f(QStringLiteral(__FILE__).section(u'/', 0, -4) + QStringLiteral("/tests/data/styles/street_map.json"));
  (void)f.open(QIODevice::ReadOnly);
  const QByteArray bytes = f.readAll();
  boost::json::object style = boost::json::parse(std::string_view(bytes.constData(), size_t(bytes.size()))).as_object();
  style["sources"] = boost::json::object{
      {"base", boost::json::object{{"type", "vector"},
                                   {"tiles", boost::json::array{"http://city.bench.invalid/tiles/{z}/{x}/{y}.pbf"}},
                                   {"minzoom", 0},
                                   {"maxzoom", 16}}}};
  style.erase("sprite");
  style.erase("glyphs");
  boost::json::array layers;
  for (const auto& layer : style["layers"].as_array()) {
    const auto* source = layer.as_object().if_contains("source");
    if (!source || source->as_string() == "base") layers.push_back(layer);
  }
  style["layers"] = std::move(layers);
  const std::string text = boost::json::serialize(style);
  return QByteArray(text.data(), qsizetype(text.size()));
}

// Installs the base map for the maps made while it lives; the maps made after it is gone
// read the program's default style again.
class CityBaseMap {
 public:
  CityBaseMap() {
    tilvex::cache_resolver_io::setApplicationSupportFolder(folder_.path());
    tilvex::setDefaultHttpClientFactory([host = host_] { return host; });
    map::setStyleLoader([host = host_]() -> Task<tilvex::StylePtr> {
      tilvex::setLabelFontFamily(QStringLiteral("Noto Sans"));
      tilvex::StyleReaderOptions options;
      options.uri = QStringLiteral("asset://city-style.json");
      options.client = host;
      options.assets = [](const QString&) -> std::optional<QByteArray> { return cityStyleDocument(); };
      options.openCache = [] { return tilvex::Future<tilvex::ByteCachePtr>::ready(nullptr); };
      auto reader = std::make_shared<tilvex::StyleReader>(options);
      Promise<tilvex::StylePtr> promise;
      reader->read().then(qApp, [promise, reader](const tilvex::Future<tilvex::StylePtr>& f) mutable {
        if (f.hasError()) {
          promise.reject(f.error());
        } else {
          promise.resolve(f.get());
        }
      });
      return promise.task();
    });
  }
  ~CityBaseMap() {
    map::resetStyleLoader();
    tilvex::setDefaultHttpClientFactory({});
    tilvex::cache_resolver_io::setApplicationSupportFolder({});
  }
  CityBaseMap(const CityBaseMap&) = delete;
  CityBaseMap& operator=(const CityBaseMap&) = delete;

  const CityMapHost& host() const { return *host_; }

  // Runs the event loop until the view's base map shows every tile of its camera with no
  // render left queued (at most `limitMs` of real time, the workers decoding meanwhile);
  // false when it did not.
  static bool settle(tilvex::MapView& view, int limitMs = 20000) {
    QElapsedTimer waited;
    waited.start();
    int quiet = 0;
    while (waited.elapsed() < limitMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      tilvex::VectorTileLayer* layer = view.tileLayer();
      const bool done = layer && layer->layout() && layer->lastFrame().currentTiles > 0 &&
                        layer->lastFrame().loadingTiles == 0 && layer->lastFrame().fadingTiles == 0 &&
                        layer->renderQueue().isEmpty();
      quiet = done ? quiet + 1 : 0;
      if (quiet > 20) return true;
      if (!done) view.update();
      QThread::msleep(2);
    }
    return false;
  }

 private:
  QTemporaryDir folder_;
  std::shared_ptr<CityMapHost> host_ = std::make_shared<CityMapHost>();
};

}  // namespace bench_support
