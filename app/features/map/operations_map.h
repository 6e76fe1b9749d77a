#pragma once
// OperationsMap: the one map view of the program. Over the shared base map it stacks the
// zone overlay, the route and outline lines, the markers and the drawing sketch, with the
// zoom and fit tools, the attribution and, on the live page, the page's own controls.
// The places that show it (live page, point picker, zones page, zone editor, membership
// approval) differ only in the parameters they give.

#include "core/async.h"
#include "core/clock.h"
#include "core/data.h"
#include "features/map/courier_route.h"
#include "features/map/map_camera_rules.h"
#include "features/map/map_marker_filter.h"
#include "features/map/map_markers.h"
#include "features/map/style_load.h"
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
  using MarkerSource = std::function<std::vector<tilvex::MarkerOverlay>(const OperationsMap&)>;

  OperationsMap(Workspace& workspace, OperationsMapParams params, Clock& clock = systemClock(),
                QWidget* parent = nullptr);
  ~OperationsMap() override;

  // New parameters (the update step): compares with the previous ones.
  void setParams(OperationsMapParams params);
  const OperationsMapParams& params() const { return params_; }
  Workspace& workspace() const { return workspace_; }

  // Replaces the map's own markers (tests and special maps).
  void setMarkerSource(MarkerSource source);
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
  const std::vector<data::Point>& routePoints() const { return route_->points(); }
  const std::vector<map_presentation::RouteLeg>& routeLegs() const { return route_->legs(); }
  const std::optional<QString>& routeSummary() const { return route_->summary(); }
  const std::optional<QString>& routeError() const { return route_->error(); }
  const std::optional<Record>& routeProjection() const { return route_->projection(); }
  bool routeLoading() const { return route_->loading(); }

  // ---- state (tests and overlays) ----
  bool mapReady() const { return mapReady_; }
  bool cameraTouched() const { return cameraTouched_; }
  MapDetail detail() const { return detail_; }
  double rotation() const { return rotation_; }
  int styleFailures() const { return style_->failures(); }
  bool styleRetryPending() const { return style_->retryPending(); }
  qint64 styleRetryDelayMs() const { return style_->lastDelayMs(); }
  int rebuilds() const { return rebuilds_; }
  // A marker build is in progress (the markers shown are the last build's).
  bool markersBuilding() const { return builder_.building(); }
  // The work of one slice of a marker build (map_markers::MarkerBuilder::step): a busy
  // centre's build (18,000 markers) runs over several turns, each well within a frame. A
  // build of no more records than one slice covers (at about kRecordUnits units each) is
  // made at once.
  static constexpr int kMarkerSlice = 6000;
  static constexpr int kRecordUnits = 3;
  void setMarkerSlice(int units) { markerSlice_ = units; }
  // New marker pictures made in a paint, and on each turn after it for those it left (the
  // markers waiting show the picture they showed before).
  static constexpr int kPicturesPerPaint = 8;
  static constexpr int kPicturesPerTurn = 24;
  // The text of the marker tooltip on screen, empty when none is open.
  const QString& markerTooltip() const { return tooltipText_; }
  tilvex::MapView* mapView() const { return mapView_; }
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
  // Fits the camera to a focused order's route (false: the map is not ready for it yet).
  bool fitRoute(const std::vector<data::Point>& points);
  // A rebuild on the next turn of the event loop; one for courier fixes alone moves the
  // moved couriers' markers in place when nothing else would change (moveCouriers). A late
  // one waits below that turn's repaints.
  struct RebuildAsk {
    bool fixesOnly = false;
    bool late = false;
  };
  void scheduleRebuild(RebuildAsk ask);
  void runScheduledRebuild();
  // The rebuild a workspace change asks for, once the views that changed with it have
  // been drawn (see the constructor).
  void scheduleRebuildAfterPaint();
  // Moves the couriers that moved since the shown build in place, counted as a rebuild;
  // false when the build cannot (see courierMoves).
  bool moveCouriers();
  // The same, uncounted (for a rebuild that finds nothing else to do).
  bool moveInPlace();
  // A marker build runs a slice at a time, each on a turn of the event loop of its own (a
  // zero-time timer of the map's clock armed after the turn before), while the markers it
  // replaces stay on screen; it starts over when the records it reads are replaced before
  // it completes.
  void scheduleSlice();
  void runSlice();
  void schedulePictures();
  void stopBuild();
  void showBuild(map_markers::MarkerBuild built);
  map_markers::MarkerInput markerInput() const;
  // The member's action on its record of now (none when it is gone).
  void runAction(const QString& spotKey, bool open, const std::shared_ptr<const map_markers::MarkerBuild>& build);
  void openSpot(const std::vector<map_presentation::MapSpotMember>& members, bool open,
                std::shared_ptr<const map_markers::MarkerBuild> build);
  bool watchMarkers(QEvent* event);

  Workspace& workspace_;
  Clock& clock_;
  OperationsMapParams params_;
  MarkerSource markerSource_;
  UrlLauncher* urlLauncher_ = nullptr;
  std::function<bool()> sketchActive_;
  std::function<void()> resetSketch_;

  map::StyleLoad* style_ = nullptr;  // (a child)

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
  // the builder of this map's markers (with what it keeps from build to build) and its last build
  map_markers::MarkerBuilder builder_;
  std::shared_ptr<const map_markers::MarkerBuild> build_;
  // while a build is in progress: the build it repeats, the workspace's records and state
  // revisions it read, and the timer of its next slice
  std::shared_ptr<const map_markers::MarkerBuild> buildOver_;
  quint64 buildRecords_ = 0;
  quint64 buildState_ = 0;
  QPointer<Timer> sliceTimer_;
  bool slicePending_ = false;
  int markerSlice_ = kMarkerSlice;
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

  map::CourierRoute* route_ = nullptr;  // (a child)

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
