/*
 * Keeps one style read for all maps and builds each map's tile layer from a loaded style.
 * sharedMapStyle starts the current loader, stores its task before anyone waits on it, and hands
 * the same task to later callers until the loader changes or a retry is asked for. When a read
 * ends, a continuation drops the stored task if it failed or gave null. The state lives in one
 * function-local struct, where the loader id and the read serial tell stale work from current
 * work.
 */
#include "features/map/map_style.h"

#include "core/tilvex_http.h"
#include "tilvex/core/logger.h"
#include "tilvex/style_layer.h"
#include "tilvex/view/map_view.h"

#include <QCoreApplication>
#include <QObject>

#include <memory>

namespace map {

namespace {

struct Shared {
  StyleLoader loader;
  int loaderId = 0;
  std::optional<Task<tilvex::StylePtr>> future;
  // Starts at -1, which no loader id reaches, since loaderId counts up from 0.
  int futureLoaderId = -1;
  int serial = 0;
  int reads = 0;
};

Shared& state() {
  static Shared s{defaultStyleLoad, 0, std::nullopt, -1, 0, 0};
  return s;
}

QObject* anchor() {
  static QObject* object = new QObject();  // lives for the run
  return object;
}

// Warnings of the engine's style reader are not the operator's business.
class QuietLogger final : public tilvex::Logger {
 public:
  void warn(const QString&) override {}
  void info(const QString&) override {}
};

}  // namespace

void setStyleLoader(StyleLoader loader) {
  auto& s = state();
  s.loader = std::move(loader);
  // The new id makes sharedMapStyle pass over a task stored under the previous loader; the task
  // itself stays until it is replaced or reset.
  ++s.loaderId;
}

void resetStyleLoader() {
  setStyleLoader(defaultStyleLoad);
  auto& s = state();
  // The serial is not set back, so a late result of an earlier read cannot match the number of a
  // later one.
  s.future.reset();
  s.reads = 0;
}

Task<tilvex::StylePtr> sharedMapStyle(bool retry) {
  auto& s = state();
  if (!retry && s.future && s.futureLoaderId == s.loaderId) return *s.future;
  Task<tilvex::StylePtr> task;
  try {
    task = s.loader();
  } catch (...) {
    // A loader that throws at once reaches callers as a failed task, the same way as a read that
    // fails later.
    task = Task<tilvex::StylePtr>::failed(std::current_exception());
  }
  // Serial and future are stored before then() is attached, so a continuation finds its own read
  // in place even if it runs at once.
  const int serial = ++s.serial;
  ++s.reads;
  s.future = task;
  s.futureLoaderId = s.loaderId;
  task.then(anchor(), [serial](const Task<tilvex::StylePtr>& t) {
    auto& st = state();
    // With a retry during a read, the first ends with serial 1 while the state holds 2, so it must
    // not drop the newer future.
    if (st.serial != serial) return;
    if (t.isFailed() || !t.get()) st.future.reset();
  });
  return task;
}

bool hasSharedStyle() { return state().future.has_value(); }
int styleReadCount() { return state().reads; }

QString mapHost() {
  QString host = qEnvironmentVariable("VELMORA_MAP_HOST").trimmed();
  if (host.isEmpty()) host = QStringLiteral("https://maps.velmora.com.tr");
  while (host.endsWith(u'/')) host.chop(1);
  return host;
}

Task<tilvex::StylePtr> defaultStyleLoad() {
  tilvex::setLabelFontFamily(QStringLiteral("Noto Sans"));
  // Static because the options carry its address into a reader that is still working after this
  // function returns.
  static QuietLogger logger;
  tilvex::StyleReaderOptions options;
  options.uri = mapHost() + QStringLiteral("/style.json");
  options.client = map_engine_http::shared();
  options.logger = &logger;
  options.cacheMaxAgeMs = 43200LL * 1000;
  auto reader = std::make_shared<tilvex::StyleReader>(options);
  Promise<tilvex::StylePtr> promise;
  // Capturing the reader keeps it alive until its read has ended.
  reader->read().then(anchor(), [promise, reader](const tilvex::Future<tilvex::StylePtr>& f) mutable {
    if (f.hasError()) {
      promise.reject(f.error());
    } else {
      promise.resolve(f.get());
    }
  });
  return promise.task();
}

void installTileLayer(tilvex::MapView& view, const tilvex::StylePtr& style) {
  if (!style || view.tileLayer()) return;
  tilvex::StyleTileSourcesOptions options;
  options.maxWorkers = 2;
  // 50 MiB on disk for 14 days, and 24 MiB in memory.
  options.diskCacheMaxBytes = 52428800;
  options.diskCacheMaxAgeMs = 1209600LL * 1000;
  options.memoryCacheBytes = 25165824;
  options.tileOffset = -1;
  tilvex::VectorTileLayerConfig config = tilvex::layerConfigForStyle(style, options);
  config.tileOffset = -1;
  config.tileFadeDurationMs = 150;
  config.labelFadeDurationMs = 150;
  config.rasterCacheBytes = -1;
  config.renderFlag = true;
  view.setTileLayer(std::make_unique<tilvex::VectorTileLayer>(std::move(config)));
}

}  // namespace map
