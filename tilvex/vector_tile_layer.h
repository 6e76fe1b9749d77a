#pragma once
// The tile layer under every map view: it turns the view's camera into a grid of display
// tiles, loads them (result cache, memory, provisional renders, stores, retries), runs
// their render jobs from a frame ticker within a frame budget, keeps the previous zoom's
// tiles until the new level is ready, and paints tiles with cross-fades and then labels.
//
// A map view calls attach() once, build(camera) whenever its camera or size changes and
// paint() in its paint event, and repaints on repaintNeeded(). UI thread only.

#include "tilvex/core/cancellation.h"
#include "tilvex/core/engine_clock.h"
#include "tilvex/core/image_ref.h"
#include "tilvex/core/logger.h"
#include "tilvex/grid/grid_layout.h"
#include "tilvex/grid/render_job_queue.h"
#include "tilvex/grid/tile_result_cache.h"
#include "tilvex/grid/tile_sources.h"
#include "tilvex/map_camera.h"
#include "tilvex/render/image_compositor.h"
#include "tilvex/render/labels.h"
#include "tilvex/render/pattern_resolver.h"
#include "tilvex/render/tile_rasterizer.h"
#include "tilvex/style/sprites.h"
#include "tilvex/style/theme.h"

#include <QObject>
#include <QSet>
#include <QSizeF>

#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace tilvex {

class AppLifecycle;
enum class AppState;

// The style's sprites as the layer sees them. Compared by identity.
struct LayerSprites {
  QString id;
  PatternSource patterns;
  SpriteAtlasPtr atlas;  // the style's atlas, handed to the label code (icons)
};

struct VectorTileLayerConfig {
  std::shared_ptr<const Theme> theme;
  std::shared_ptr<TileSourceSet> sources;
  std::shared_ptr<const LayerSprites> sprites;  // none: no icons or patterns
  int tileOffset = -1;
  std::int64_t tileFadeDurationMs = 150;
  std::int64_t labelFadeDurationMs = 150;
  std::int64_t rasterCacheBytes = -1;  // -1: automatic; below 1: no result cache
  bool renderFlag = true;
  Logger* logger = nullptr;
  LabelHooks labels;
  EngineClock* clock = nullptr;         // null: the system clock
  AppLifecycle* lifecycle = nullptr;    // null: the process-wide one
};

enum class TileState { loading, ready, empty };
QString toString(TileState s);

namespace fade {
// Linear progress 0 .. 1 of a fade that started at `startUs`; 1 without a start.
double fadeProgressOf(std::optional<std::int64_t> startUs, std::int64_t nowUs, std::int64_t durationUs);
}  // namespace fade

// One tile of the layer's grid (current or retained). It owns its images.
struct DisplayTile {
  explicit DisplayTile(TileKey k) : key(k) {}
  DisplayTile(const DisplayTile&) = delete;
  DisplayTile& operator=(const DisplayTile&) = delete;
  ~DisplayTile() { dispose(); }

  TileKey key;
  CancellationTokenPtr token = CancellationToken::create();
  TileState state = TileState::loading;
  ImageRef image;
  ImageRef previousImage;
  SymbolListPtr symbols = emptySymbols();
  bool symbolsProvisional = false;
  bool symbolsPending = false;
  bool provisional = false;
  std::optional<std::int64_t> fadeStartUs;
  std::optional<QSet<QString>> sources;
  int retries = 0;
  std::unique_ptr<OneShotTimer> retryTimer;
  std::int64_t generation = 0;
  // Whether `image` covers all its pixels, for the image with this cache key (the painter's).
  mutable qint64 opaqueImageKey = 0;
  mutable bool opaqueImage = false;

  void setImage(bool fadeIn, ImageRef newImage, bool isProvisional, bool pendingSymbols, std::int64_t nowUs);
  void setSymbols(SymbolListPtr list, bool isProvisional);
  void scheduleRetry(EngineClock& clock, std::int64_t delayMs, std::function<void()> callback);
  double fadeProgress(std::int64_t nowUs, std::int64_t durationUs) const {
    return fade::fadeProgressOf(fadeStartUs, nowUs, durationUs);
  }
  void dispose();
};
using DisplayTilePtr = std::shared_ptr<DisplayTile>;

// One queued render. It owns the raster image handles it carries.
struct RenderJob {
  SourceMap<PreparedTilePtr> sources;
  SourceMap<RenderRaster> rasters;
  SourceMap<std::vector<PreparedTilePtr>> descendantSources;
  SourceMap<std::vector<RenderRaster>> descendantRasters;
  bool provisional = false;
  std::int64_t priority = 0;
  bool fadeIn = true;
  bool complete = false;
  std::int64_t generation = 0;
  bool fromCache = false;
  SymbolListPtr symbols;  // null until laid out
  int prewarmed = 0;

  DisplayTileData data(const TileKey& key) const {
    return DisplayTileData{key, &sources, &rasters, &descendantSources, &descendantRasters};
  }
  void dispose();
};
using RenderJobPtr = std::shared_ptr<RenderJob>;

using LayerRenderQueue = RenderJobQueue<DisplayTilePtr, RenderJobPtr>;

// What one painted frame showed, for the frame log.
struct FrameReport {
  int currentTiles = 0;
  int drawnTiles = 0;
  int fadingTiles = 0;     // drawn at an opacity below 1
  int crossFades = 0;      // previous image drawn under a fading one
  int retainedDrawn = 0;
  int provisionalDrawn = 0;
  int loadingTiles = 0;
  int queuedJobs = 0;
  int labelCandidates = 0;
};

class VectorTileLayer : public QObject {
  Q_OBJECT
 public:
  explicit VectorTileLayer(VectorTileLayerConfig config, QObject* parent = nullptr);
  ~VectorTileLayer() override;

  // Set-up: lifecycle registration, tickers, stores, recovery. Called once.
  void attach();
  // Disposal in order; the process-wide caches stay filled. Safe to call twice.
  void dispose();

  // A new configuration in place of the old one (parts compared by identity).
  void setConfig(VectorTileLayerConfig config);
  const VectorTileLayerConfig& config() const { return config_; }

  // Brings the grid in line with the camera; call whenever camera or size changes.
  void build(const MapCamera& camera);
  // Draws background, retained and current tiles and the labels for the last built camera.
  void paint(QPainter& canvas, const QSizeF& size);

  void setDevicePixelRatio(double ratio);
  double devicePixelRatio() const { return devicePixelRatio_; }

  // Automatic result-cache budget: (columns + 3) x (rows + 3) tile images x 2.5, 64..256 MiB.
  static std::int64_t autoRasterCacheBytesFor(const QSizeF& size, double pixelRatio);
  static QString signatureOf(const VectorTileLayerConfig& config, double pixelRatio);

  // Process-wide suspension bookkeeping.
  static std::int64_t suspendEpoch();
  static bool suspended();
  // For tests: forget the process-wide suspension state.
  static void resetSuspensionForTests();

  // ---- inspection (tests, frame log) ----
  const std::map<TileKey, DisplayTilePtr, TileKeyLess>& tiles() const { return tiles_; }
  const std::map<TileKey, DisplayTilePtr, TileKeyLess>& retained() const { return retained_; }
  const LayerRenderQueue& renderQueue() const { return *queue_; }
  std::int64_t storeGeneration() const { return storeGeneration_; }
  std::int64_t labelGeneration() const { return labelGeneration_; }
  bool renderTickerRunning() const { return renderTicker_ && renderTicker_->isRunning(); }
  bool fadeTickerRunning() const { return fadeTicker_ && fadeTicker_->isRunning(); }
  bool resumed() const { return resumed_; }
  const std::optional<GridLayout>& layout() const { return layout_; }
  const FrameReport& lastFrame() const { return lastFrame_; }
  std::int64_t recoveries() const { return recoveries_; }
  std::int64_t jobsRun() const { return jobsRun_; }
  // The last pump tick: its duration and the jobs it ran (for the frame log).
  std::int64_t lastPumpUs() const { return lastPumpUs_; }
  int lastPumpJobs() const { return lastPumpJobs_; }
  std::vector<TileStatus> currentStatuses(std::int64_t nowUs) const;
  std::int64_t nowUs() const { return clock_->nowUs(); }
  static constexpr std::int64_t kLoadRetryDelayMs = 16000;
  static constexpr std::int64_t kFrameBudgetUs = 4000;
  static constexpr int kMaxRetries = 4;

  // App lifecycle change (normally from the AppLifecycle this layer watches).
  void onLifecycleChanged(AppState state);

  // Hooks for tests: replace the rasterizer (called for every raster job).
  using RasterizeFn = std::function<ImageRef(const DisplayTileData&, PatternResolver*, const Theme&, double, double)>;
  void setRasterizerForTests(RasterizeFn fn) { rasterize_ = std::move(fn); }

 signals:
  void repaintNeeded();

 private:
  struct LoadState;
  struct GhostLabels {
    TileKey key;
    std::int64_t sinceUs;
    SymbolListPtr symbols;
  };

  // stores
  void buildStores();
  void disposeStores();
  void clearTiles();
  TileResultCache* resultCache();
  std::int64_t rasterCacheBytesOf(const VectorTileLayerConfig& c) const;
  QString resultSignature();
  void recoverIfSuspect();
  void discardSuspectRasters();

  // grid and loading
  void updateGrid(const MapCamera& camera);
  void loadTile(const DisplayTilePtr& tile, std::int64_t priority, bool fadeIn = true);
  void finishLoad(const std::shared_ptr<LoadState>& load);
  void addSubstitutes(RenderJob& job, const std::vector<QString>& pending,
                      const std::vector<std::pair<QString, TileKey>>& pendingRasters, const DisplayTile& tile);
  void refreshTiles();
  void reloadRefreshed(const std::function<std::optional<TileKey>(const TileKey&)>& dataKeyFor,
                       const TileKey& dataKey);
  void revalidateSourcesOf(const DisplayTilePtr& tile);

  // retention
  std::vector<TileStatus> statusesNow() const { return currentStatuses(clock_->nowUs()); }
  std::set<TileKey, TileKeyLess> retainedKeysWithSymbols() const;
  bool coveredByRetained(const TileKey& key) const;
  void pruneRetained(const MapCamera& camera);
  void dropRetained(const std::vector<TileKey>& keys);
  void releaseRetainedIfReady(std::int64_t nowUs);

  // render pump
  double styleZoomOf(double zoom) const;
  bool symbolsFollow(const DisplayTile& tile, const SourceMap<PreparedTilePtr>& sources) const;
  void enqueueRaster(const DisplayTilePtr& tile, RenderJobPtr job);
  void startRenderTicker();
  void pumpRenderQueue();
  // Rasterizes in steps of whole style layers within the frame's budget; true once the
  // image is set (the job is then disposed), else the job waits in `partialRaster_` and
  // goes on next frame.
  bool rasterizeJob(const DisplayTilePtr& tile, const RenderJobPtr& job, const Stopwatch& stopwatch);
  bool continueRaster(const Stopwatch& stopwatch);
  void finishRaster(const DisplayTilePtr& tile, const RenderJobPtr& job, ImageRef image);
  void dropPartialRaster();
  bool symbolsJob(const DisplayTilePtr& tile, const RenderJobPtr& job, const Stopwatch& stopwatch);
  void cacheResult(const DisplayTile& tile, const RenderJob& job, const SymbolListPtr& symbols);

  // painter and fades
  PatternResolver* patternResolver();
  void labelCandidatesChanged();
  void updateLabelCamera(const MapCamera& camera);
  void parkGhostLabels(const DisplayTile& tile);
  bool expireGhostLabels(std::int64_t nowUs);
  void ensureFadeTicker();
  void requestFadeFrames();
  void onFadeTick();
  static bool imageOpaque(const DisplayTile& tile);
  void drawTileImage(QPainter& canvas, const std::optional<compositor::DirectCanvas>& direct,
                     const DisplayTile& tile, const QPointF& origin, double progress, FrameReport& report,
                     bool retained);
  void paintLabels(QPainter& canvas, const QSizeF& size, const QPointF& centre, const QPointF& origin,
                   double styleZoom, FrameReport& report);
  void notifyRepaint();

  VectorTileLayerConfig config_;
  EngineClock* clock_;
  AppLifecycle* lifecycle_;
  bool attached_ = false;
  bool disposed_ = false;
  std::map<QString, std::unique_ptr<LayerVectorStore>> tileStores_;
  std::vector<QString> tileStoreOrder_;
  std::map<QString, std::unique_ptr<LayerRasterStore>> rasterStores_;
  std::vector<QString> rasterStoreOrder_;
  std::map<TileKey, DisplayTilePtr, TileKeyLess> tiles_;
  std::map<TileKey, DisplayTilePtr, TileKeyLess> retained_;
  std::unique_ptr<LayerRenderQueue> queue_;
  std::unique_ptr<LabelPainter> labels_;
  std::unique_ptr<PatternResolver> patterns_;
  std::unique_ptr<FrameTicker> fadeTicker_;
  std::unique_ptr<FrameTicker> renderTicker_;
  std::optional<int> gridZoom_;
  std::int64_t storeGeneration_ = 0;
  std::optional<GridLayout> layout_;
  std::optional<MapCamera> camera_;
  std::vector<GhostLabels> ghostLabels_;
  DrawnSymbolSet drawnSymbols_;
  bool resumed_ = true;
  std::int64_t recovered_ = 0;
  std::optional<QString> signature_;
  std::int64_t configVersion_ = 0;
  std::int64_t signatureVersion_ = -1;
  double signatureRatio_ = 0;
  QSizeF viewSize_;
  double devicePixelRatio_ = 2;
  bool fadeActive_ = false;
  bool fadeFramesRequested_ = false;
  std::int64_t labelGeneration_ = 0;
  struct LabelCamera {
    double latitude, longitude, rotation, zoom;
    bool operator==(const LabelCamera&) const = default;
  };
  std::optional<LabelCamera> labelCamera_;
  std::optional<std::set<TileKey, TileKeyLess>> retainedLabelKeys_;
  FrameReport lastFrame_;
  QRectF visibleRect_;             // the painted frame's view in the tiles' canvas coordinates
  std::size_t placedCapacity_ = 0;  // label candidates of the last frame
  std::int64_t recoveries_ = 0;
  std::int64_t jobsRun_ = 0;
  std::int64_t lastPumpUs_ = 0;
  int lastPumpJobs_ = 0;
  RasterizeFn rasterize_;
  // The raster job begun in an earlier frame, finished before any other job starts.
  struct PartialRaster {
    DisplayTilePtr tile;
    RenderJobPtr job;
    std::shared_ptr<const Theme> theme;  // the session paints its layers
    std::unique_ptr<TileRasterizer::Session> session;
  };
  std::optional<PartialRaster> partialRaster_;
  QMetaObject::Connection lifecycleConnection_;
};

}  // namespace tilvex
