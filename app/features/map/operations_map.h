#pragma once
// OperationsMap: the one map view of the program. Over the shared base map it stacks the
// zone overlay, the route and outline lines, the markers and the drawing sketch, with the
// zoom and fit tools, the attribution and, on the live page, the page's own controls.
// The places that show it (live page, point picker, zones page, zone editor, membership
// approval) differ only in the parameters they give.

#include "core/async.h"
#include "core/clock.h"
#include "core/data.h"
#include "features/map/map_camera_rules.h"
#include "features/map/map_marker_filter.h"
#include "features/map/map_markers.h"
#include "tilvex/map_camera.h"
#include "tilvex/style/style_reader.h"
#include "tilvex/view/map_overlays.h"

#include <boost/json.hpp>

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QLabel;
class Workspace;
class UrlLauncher;

namespace components {
class ErrorLine;
}
namespace velmora_loader {
class VelmoraLoadingView;
}
namespace tilvex {
class MapView;
}

struct OperationsMapParams {
  using Record = boost::json::object;
  std::optional<Record> focusedOrder;
  std::function<void(const Record&)> onOrderTap;
  std::function<void(const Record&)> onCourierTap;
  std::function<void(const Record&)> onRestaurantTap;
  std::function<void(const Record&)> onOrderOpen;
  std::function<void(const data::Point&)> onMapTap;
  std::vector<data::Point> outline;
  std::optional<ZoneDrawMethod> drawMethod;
  std::function<void(const std::vector<data::Point>&)> onDrawnArea;
  std::function<void(const QString&)> onDrawMessage;
  std::vector<Record> highlightedAreas;
  std::vector<Record> contextAreas;
  QVariant fitKey;  // invalid: none
  std::optional<data::Point> pin;
  bool standalone = false;
  bool externalFocus = false;
  bool rememberCamera = false;
  bool rounded = false;
  QSet<QString> selectedOrderIds;
  QStringList selectionOrder;  // the selected ids in the order they were selected
  QSet<QString> listedOrderIds;
  std::optional<QString> courierId;
  std::optional<QString> restaurantId;
  QHash<QString, int> courierRanks;
  QWidget* overlayControls = nullptr;  // placed at the top left unless standalone
  bool zonesOnly = false;
  bool showSubzones = false;
  std::optional<QColor> highlightColor;
  MapMarkerFilter markerFilter = MapMarkerFilter::all();
};

class OperationsMap : public QWidget {
  Q_OBJECT
 public:
  using Record = boost::json::object;
  // The live markers of the map; the marker layer asks it on every rebuild.
  using MarkerBuilder = std::function<std::vector<tilvex::MarkerOverlay>(const OperationsMap&)>;

  OperationsMap(Workspace& workspace, OperationsMapParams params, Clock& clock = systemClock(),
                QWidget* parent = nullptr);
  ~OperationsMap() override;

  // New parameters (the update step): compares with the previous ones.
  void setParams(OperationsMapParams params);
  const OperationsMapParams& params() const { return params_; }
  Workspace& workspace() const { return workspace_; }

  // Replaces the map's own markers (tests and special maps).
  void setMarkerBuilder(MarkerBuilder builder);
  void setUrlLauncher(UrlLauncher* launcher) { urlLauncher_ = launcher; }
  // The drawing sketch (freehand and corners) plugs in here: whether a sketch is in
  // progress, and how to clear it.
  void setSketchHooks(std::function<bool()> active, std::function<void()> reset);

  // ---- operations ----
  void fit();
  std::vector<data::Point> allPoints() const;
  std::vector<data::Point> mainAreaPoints() const;
  QMarginsF cameraPadding() const;
  std::optional<tilvex::LatLngBounds> cameraBounds() const;
  std::optional<QString> focusedCourierId() const;
  std::optional<QString> focusedRestaurantId() const;
  QSet<QString> selectedIds() const;
  void zoomBy(double delta);
  // Retries the style at once (the error line's action).
  void retryStyle();

  // ---- markers and taps ----
  // The last build's members, targets and actions; its markers themselves are handed to
  // the marker layer (markerLayer()->markers()).
  const map_markers::MarkerBuild& markerBuild() const { return *build_; }
  // A tap or a long press on the marker with this id (what a click on it does).
  void tapMarker(const QString& markerId);
  void longPressMarker(const QString& markerId);
  // The same-spot list: shows the members and completes with the chosen key, or none.
  using SpotListOpener = std::function<Task<std::optional<QString>>(QWidget* context, Workspace& workspace,
                                                                    const std::vector<map_presentation::MapSpotMember>&)>;
  static SpotListOpener& spotListOpener();

  // ---- route ----
  QString currentRouteKey() const;
  void loadRoute(bool clear = true);
  const std::vector<data::Point>& routePoints() const { return routePoints_; }
  const std::vector<map_presentation::RouteLeg>& routeLegs() const { return routeLegs_; }
  const std::optional<QString>& routeSummary() const { return routeSummary_; }
  const std::optional<QString>& routeError() const { return routeError_; }
  const std::optional<Record>& routeProjection() const { return routeProjection_; }
  bool routeLoading() const { return routeLoading_; }
  int routeGeneration() const { return routeGeneration_; }
  QWidget* routeChip() const { return routeChip_; }

  // ---- state (tests and overlays) ----
  bool mapReady() const { return mapReady_; }
  bool cameraTouched() const { return cameraTouched_; }
  MapDetail detail() const { return detail_; }
  double rotation() const { return rotation_; }
  int styleFailures() const { return styleFailures_; }
  bool styleRetryPending() const;
  qint64 styleRetryDelayMs() const { return lastRetryDelayMs_; }
  int rebuilds() const { return rebuilds_; }
  // The text of the marker tooltip on screen, empty when none is open.
  const QString& markerTooltip() const { return tooltipText_; }
  tilvex::MapView* mapView() const { return mapView_; }
  QWidget* zoomExclusion() const { return exclusion_; }
  components::ErrorLine* errorLine() const { return error_; }
  QWidget* loader() const;
  tilvex::OverlayLayer* polygonLayer() const { return polygons_; }
  tilvex::OverlayLayer* lineLayer() const { return lines_; }
  tilvex::OverlayLayer* markerLayer() const { return markers_; }
  bool hasBaseLayer() const;

  struct SessionCamera {
    tilvex::LatLng center;
    double zoom = 0;
    double rotation = 0;
  };
  static QHash<QString, SessionCamera>& sessionCameras();

  static constexpr qint64 styleRetryDelay(int failures) {
    const int n = failures < 0 ? 0 : (failures > 4 ? 4 : failures);
    const qint64 d = 5000LL << n;
    return d < 5000 ? 5000 : (d > 60000 ? 60000 : d);
  }

 signals:
  void rebuilt();
  // The map view exists and has its first camera (mapReady() is true from now on).
  void viewReady();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void customEvent(QEvent* event) override;

 private:
  void loadStyle(bool retry);
  void scheduleStyleRetry(int serial);
  void showStyleResult();
  void buildMap(const tilvex::StylePtr& style);
  void onReady();
  void onCameraChanged(const tilvex::MapCamera& camera, bool byGesture);
  void onMapClicked(const tilvex::LatLng& position);
  bool onKey(QKeyEvent* event);
  void rebuild();
  void refreshOverlays();
  void applyConstraints();
  void placeChrome();
  // The rounded corners' mask and their smoothed edges, or square corners.
  void shapeCorners();
  void setCameraProgrammatically(const tilvex::MapCamera& camera);
  // A rebuild on the next turn of the event loop; one for courier fixes alone moves the
  // moved couriers' markers in place when nothing else would change (moveCouriers). A late
  // one waits below that turn's repaints.
  void scheduleRebuild(bool fixesOnly = false, bool late = false);
  void runScheduledRebuild();
  // The rebuild a workspace change asks for, once the views that changed with it have
  // been drawn (see the constructor).
  void scheduleRebuildAfterPaint();
  bool moveCouriers();
  map_markers::MarkerInput markerInput() const;
  void runAction(const QString& spotKey, bool open, const std::shared_ptr<const map_markers::MarkerBuild>& build,
                 const QHash<QString, Record>* kept = nullptr);
  void openSpot(const std::vector<map_presentation::MapSpotMember>& members, bool open,
                std::shared_ptr<const map_markers::MarkerBuild> build);
  void estimateChunk(std::shared_ptr<struct RouteLoad> load, size_t chunk);
  void finishRoute(const std::shared_ptr<struct RouteLoad>& load);
  void routeFailed(int generation, const std::exception_ptr& error);
  void syncRouteChip();
  void routeTick();
  bool watchMarkers(QEvent* event);

  Workspace& workspace_;
  Clock& clock_;
  OperationsMapParams params_;
  MarkerBuilder markerBuilder_;
  UrlLauncher* urlLauncher_ = nullptr;
  std::function<bool()> sketchActive_;
  std::function<void()> resetSketch_;

  // style
  std::optional<Task<tilvex::StylePtr>> style_;
  int styleSerial_ = 0;
  int styleFailures_ = 0;
  QPointer<Timer> styleRetryTimer_;
  qint64 lastRetryDelayMs_ = 0;

  // view
  bool mapReady_ = false;
  bool cameraTouched_ = false;
  // The camera stands where fit() put it: a new map size fits again (a layout that sizes
  // the map after its first fit, a window resize), until anything else moves the camera.
  bool fitted_ = false;
  bool readyScheduled_ = false;
  bool disposed_ = false;
  MapDetail detail_ = MapDetail::neighborhood;
  double rotation_ = 0;
  int rebuilds_ = 0;
  std::optional<QString> ownCourierId_;
  std::optional<QString> ownRestaurantId_;
  bool rebuildPending_ = false;
  // What a workspace change's rebuild waits for: the page's paint, then the turn that reads
  // the orders' facts ahead of the build (then it is a pending rebuild).
  enum class ChangeWait { none, paint, prepare };
  ChangeWait changeWait_ = ChangeWait::none;
  int rebuildsAtChange_ = 0;
  int rebuildsAtSchedule_ = 0;  // rebuilds_ when the pending rebuild was asked for
  bool fullRebuildWanted_ = false;  // the pending rebuild is for more than courier fixes
  std::vector<tilvex::MarkerOverlay> spentMarkers_;  // storage for the next marker list
  // The layer's last list, emptied on the worker and left here for the next build's storage.
  struct EmptiedMarkers {
    std::mutex lock;
    std::vector<tilvex::MarkerOverlay> list;
  };
  std::shared_ptr<EmptiedMarkers> emptiedMarkers_ = std::make_shared<EmptiedMarkers>();
  // courier positions rebuild at most once per frame
  class FrameGate* locationGate_ = nullptr;
  std::shared_ptr<const map_markers::MarkerBuild> build_;
  // a press on a tappable marker, turned into a long press when held
  QString pressedMarker_;
  QPointF pressedAt_;
  QPointer<Timer> longPressTimer_;
  bool longPressed_ = false;
  // the marker under the pointer and its tooltip, opened after 350 ms of hovering
  QString hoverMarker_;
  QPoint hoverGlobal_;
  QPointer<Timer> tooltipTimer_;
  QString tooltipText_;
  void showMarkerTip();
  void hideMarkerTip();

  // route
  std::vector<data::Point> routePoints_;
  std::vector<map_presentation::RouteLeg> routeLegs_;
  std::optional<QString> routeSummary_;
  std::optional<QString> routeError_;
  std::optional<Record> routeProjection_;
  std::optional<QString> routeKey_;
  int routeGeneration_ = 0;
  bool routeLoading_ = false;
  std::optional<QString> fittedOrderId_;
  Timer* routeTimer_ = nullptr;
  QWidget* routeChip_ = nullptr;
  QLabel* routeChipIcon_ = nullptr;
  QLabel* routeChipText_ = nullptr;

  velmora_loader::VelmoraLoadingView* loader_ = nullptr;
  components::ErrorLine* error_ = nullptr;
  tilvex::MapView* mapView_ = nullptr;
  QWidget* exclusion_ = nullptr;
  tilvex::OverlayLayer* polygons_ = nullptr;
  tilvex::OverlayLayer* lines_ = nullptr;
  tilvex::OverlayLayer* markers_ = nullptr;
  QWidget* tools_ = nullptr;
  QLabel* attribution_ = nullptr;
  QPointer<QWidget> overlayControls_;
  std::vector<QWidget*> corners_;  // top left, top right, bottom left, bottom right
};
