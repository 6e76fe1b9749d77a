#include "features/map/operations_map.h"

#include "kit/frame_gate.h"

#include "core/api.h"
#include "core/url_launcher.h"
#include "core/workspace.h"
#include "features/map/map_style.h"
#include "features/map/spot_list.h"
#include "features/map/style_load.h"
#include "features/map/zone_overlay.h"
#include "kit/error_line.h"
#include "kit/plain_text.h"
#include "kit/rounded_corners.h"
#include "kit/sized_font.h"
#include "kit/theme.h"
#include "kit/touch_zoom.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"
#include "tilvex/view/map_view.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr const char* kLicenceUrl = "https://www.openstreetmap.org/copyright";

constexpr int kCornerRadius = 12;

tilvex::LatLng latLng(const data::Point& p) { return {p.latitude, p.longitude}; }

std::vector<tilvex::LatLng> latLngs(const std::vector<data::Point>& points) {
  std::vector<tilvex::LatLng> out;
  out.reserve(points.size());
  for (const auto& p : points) out.push_back(latLng(p));
  return out;
}

// One 32 x 32 tool of the floating panel, its glyph drawn.
class MapTool : public QToolButton {
 public:
  enum Glyph { plus, minus, focus };
  MapTool(Glyph glyph, const QString& label, QWidget* parent) : QToolButton(parent), glyph_(glyph) {
    setFixedSize(32, 32);
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) p.fillRect(rect(), theme::withAlpha(theme::ink, 12 / 255.0));
    p.setPen(QPen(QColor::fromRgba(theme::mutedInk), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c(16, 16);
    switch (glyph_) {
      case plus:
        p.drawLine(c + QPointF(-6, 0), c + QPointF(6, 0));
        p.drawLine(c + QPointF(0, -6), c + QPointF(0, 6));
        break;
      case minus: p.drawLine(c + QPointF(-6, 0), c + QPointF(6, 0)); break;
      case focus: {
        const double a = 7, b = 3.5;
        for (int sx : {-1, 1}) {
          for (int sy : {-1, 1}) {
            const QPointF corner = c + QPointF(sx * a, sy * a);
            p.drawLine(corner, corner - QPointF(sx * b, 0));
            p.drawLine(corner, corner - QPointF(0, sy * b));
          }
        }
        p.drawEllipse(c, 2.2, 2.2);
        break;
      }
    }
  }

 private:
  Glyph glyph_;
};

bool sameStroke(const tilvex::StrokeStyle& a, const tilvex::StrokeStyle& b) {
  return a.color == b.color && a.width == b.width && a.dashPattern == b.dashPattern && a.dashFitsSides == b.dashFitsSides;
}

bool samePolygons(const std::vector<tilvex::PolygonOverlay>& a, const std::vector<tilvex::PolygonOverlay>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.id == y.id && x.outer == y.outer && x.holes == y.holes && x.fill == y.fill && sameStroke(x.outline, y.outline);
  });
}

bool sameLines(const std::vector<tilvex::PolylineOverlay>& a, const std::vector<tilvex::PolylineOverlay>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.id == y.id && x.points == y.points && sameStroke(x.stroke, y.stroke);
  });
}

// The gestures a map answers while it draws with `method` (or draws nothing).
tilvex::MapGestures gestures(const std::optional<ZoneDrawMethod>& method) {
  const auto flags = map::interactionFlags(method);
  tilvex::MapGestures g;
  g.wheelZoom = flags.scrollWheelZoom;
  g.dragPan = flags.drag;
  g.doubleClickZoom = flags.doubleTapZoom;
  g.pinchZoom = flags.pinchZoom;
  return g;
}

}  // namespace

QHash<QString, OperationsMap::SessionCamera>& OperationsMap::sessionCameras() {
  static QHash<QString, SessionCamera> cameras;
  return cameras;
}

OperationsMap::OperationsMap(Workspace& workspace, OperationsMapParams params, Clock& clock, QWidget* parent)
    : QWidget(parent), workspace_(workspace), clock_(clock), params_(std::move(params)) {
  setMinimumSize(120, 120);
  setAutoFillBackground(false);

  loader_ = new velmora_loader::VelmoraLoadingView(64, this);
  error_ = new components::ErrorLine(QStringLiteral("Harita açılamadı."), [this] { retryStyle(); }, true, this);
  error_->hide();

  build_ = std::make_shared<map_markers::MarkerBuild>();
  // 1. couriers move without a workspace refresh; a burst of positions makes one rebuild
  locationGate_ = new FrameGate(
      clock_, [this] { scheduleRebuild({.fixesOnly = true}); }, this, FrameGate::kLocationsMs);
  connect(&workspace_.locations(), &ChangeNotifier::changed, this, [this] { locationGate_->request(); });
  // A page that rebuilds the map with new parameters on the same change makes the one
  // rebuild; otherwise the map rebuilds itself once the page has drawn what the change
  // brought it: on a large centre the page's lists, the markers' build and their paint
  // each take a good part of a frame, and in one turn of the event loop together they
  // would keep input waiting for more than one.
  // A map behind another page follows the changes once it shows again.
  connect(&workspace_, &Workspace::changed,
          whenShown(clock_, this,
                    [this] {
                      if (route_->stale()) route_->load(true);
                      scheduleRebuildAfterPaint();
                    }),
          &FrameGate::request);
  // 2. the Escape key of this map's window
  qApp->installEventFilter(this);
  // the route (loaded below, after the style is asked for) and its 15 s refresh
  route_ =
      new map::CourierRoute(workspace_, clock_, params_, this,
                            {.redraw = [this] { refreshOverlays(); },
                             .rebuild = [this] { rebuild(); },
                             .fitOrder = [this](const std::vector<data::Point>& points) { return fitRoute(points); },
                             .chipShown = [this] { return mapView_ && mapView_->isVisibleTo(this); }});
  // 3. the shared style
  style_ = new map::StyleLoad(
      clock_, this,
      [this] {
        loader_->show();
        error_->hide();
        if (exclusion_) exclusion_->hide();
        placeChrome();
      },
      [this] {
        if (!disposed_) showStyleResult();
      });
  style_->load(false);
  // 4. and 5. the route
  route_->load(true);
  // 6. every map asks for the zones once when it opens
  workspace_.loadZones().then(this, [this](const Task<void>& t) {
    if (disposed_ || t.isFailed()) return;
    if (mapReady_ && !cameraTouched_) fit();
  });
}

OperationsMap::~OperationsMap() {
  disposed_ = true;
  qApp->removeEventFilter(this);
}

void OperationsMap::setMarkerSource(MarkerSource source) {
  markerSource_ = std::move(source);
  rebuild();
}

void OperationsMap::setSketchHooks(std::function<bool()> active, std::function<void()> reset) {
  sketchActive_ = std::move(active);
  resetSketch_ = std::move(reset);
}

void OperationsMap::setParams(OperationsMapParams params) {
  OperationsMapParams previous = std::move(params_);
  params_ = std::move(params);
  if (previous.drawMethod != params_.drawMethod && resetSketch_) resetSketch_();
  if (previous.rounded != params_.rounded) shapeCorners();
  if (previous.overlayControls != params_.overlayControls) {
    if (overlayControls_ && overlayControls_ != params_.overlayControls) overlayControls_->hide();
    overlayControls_ = params_.overlayControls;
    if (overlayControls_) overlayControls_->setParent(this);
  }
  if (mapView_) {
    mapView_->setGestures(gestures(params_.drawMethod));
    applyConstraints();
  }
  if (previous.fitKey != params_.fitKey && mapReady_) {
    QMetaObject::invokeMethod(
        this, [this] { if (!disposed_) fit(); }, Qt::QueuedConnection);
  }
  route_->followParams();
  if (route_->stale()) {
    ownCourierId_.reset();
    ownRestaurantId_.reset();
    route_->load(true);
  }
  placeChrome();
  rebuild();
}

// ---- style ---------------------------------------------------------------------------

void OperationsMap::retryStyle() { style_->retryNow(); }

QWidget* OperationsMap::loader() const { return loader_; }

bool OperationsMap::hasBaseLayer() const { return mapView_ && mapView_->tileLayer(); }

void OperationsMap::showStyleResult() {
  loader_->hide();
  if (style_->style().isFailed()) {
    error_->show();
    if (exclusion_) exclusion_->hide();
    for (QWidget* w : {tools_, static_cast<QWidget*>(attribution_)}) {
      if (w) w->hide();
    }
    placeChrome();
    return;
  }
  error_->hide();
  buildMap(style_->style().get());
}

void OperationsMap::buildMap(const tilvex::StylePtr& style) {
  const bool first = mapView_ == nullptr;
  if (first) {
    mapView_ = new tilvex::MapView();
    // a page-level zoom gesture leaves the map's area to the map
    exclusion_ = new PageZoomExclusion(mapView_, this);
    exclusion_->setGeometry(rect());
    // The map lies under whatever the page already placed over it (the zone editor's
    // toolbar, the live page's buttons), though it is made later, when the style arrives.
    exclusion_->lower();
    polygons_ = new tilvex::OverlayLayer(mapView_);
    lines_ = new tilvex::OverlayLayer(mapView_);
    markers_ = new tilvex::OverlayLayer(mapView_);
    mapView_->addOverlay(polygons_);
    mapView_->addOverlay(lines_);
    mapView_->addOverlay(markers_);
    // a marker picture is painted when it first shows, and a burst of moves remakes
    // hundreds (labels lifted or let down, pins turned): a paint makes a few, the others
    // are made on the turns after it
    markers_->setPicturesAhead(kPicturesPerPaint, [this] { schedulePictures(); });
    for (tilvex::OverlayLayer* layer : {polygons_, lines_}) layer->setSimplification(map::kShapeSimplification);
    mapView_->resize(size());
    applyConstraints();
    const auto points = allPoints();
    tilvex::MapCamera camera = mapView_->camera();
    camera.center = points.empty() ? tilvex::LatLng{map::kDefaultLatitude, map::kDefaultLongitude} : latLng(points.front());
    camera.zoom = map::kInitialZoom;
    camera.rotation = 0;
    setCameraProgrammatically(camera);
    {
      const tilvex::MapCamera& now = mapView_->camera();
      const double h = now.viewSize.height(), w = now.viewSize.width();
      if (h > 0 && w > 0) {
        detail_ = map::detailForSpan(
            std::abs(now.fromScreen(QPointF(w / 2, 0)).latitude - now.fromScreen(QPointF(w / 2, h)).latitude));
      }
      rotation_ = now.rotation;
    }
    connect(mapView_, &tilvex::MapView::cameraChanged, this, &OperationsMap::onCameraChanged);
    connect(mapView_, &tilvex::MapView::mapClicked, this, &OperationsMap::onMapClicked);
    connect(mapView_, &tilvex::MapView::markerClicked, this, [this](const QString& id) {
      if (longPressed_) return;  // the press already ran as a long press
      tapMarker(id);
    });
    mapView_->setMouseTracking(true);
    mapView_->installEventFilter(this);

    tools_ = new QFrame(this);
    tools_->setObjectName(QStringLiteral("map-tools"));
    theme::setRole(tools_, "map-card");
    auto* column = new QVBoxLayout(tools_);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto addDivider = [&] {
      auto* line = new QFrame(tools_);
      line->setFixedSize(24, 1);
      theme::setRole(line, "map-rule");
      column->addWidget(line, 0, Qt::AlignHCenter);
    };
    auto* in = new MapTool(MapTool::plus, QStringLiteral("Yakınlaştır"), tools_);
    in->setObjectName(QStringLiteral("map-zoom-in"));
    auto* out = new MapTool(MapTool::minus, QStringLiteral("Uzaklaştır"), tools_);
    out->setObjectName(QStringLiteral("map-zoom-out"));
    auto* all = new MapTool(MapTool::focus, QStringLiteral("Tümünü göster"), tools_);
    all->setObjectName(QStringLiteral("map-fit"));
    column->addWidget(in);
    addDivider();
    column->addWidget(out);
    addDivider();
    column->addWidget(all);
    connect(in, &QToolButton::clicked, this, [this] { zoomBy(1); });
    connect(out, &QToolButton::clicked, this, [this] { zoomBy(-1); });
    connect(all, &QToolButton::clicked, this, [this] { fit(); });

    attribution_ = new QLabel(QStringLiteral("© OpenStreetMap katkıda bulunanlar · ODbL"), this);
    attribution_->setObjectName(QStringLiteral("map-attribution"));
    attribution_->setFont(theme::sizedFont(10.5, QFont::Normal));
    theme::setRole(attribution_, "attribution");
    attribution_->setCursor(Qt::PointingHandCursor);
    attribution_->installEventFilter(this);

    overlayControls_ = params_.overlayControls;
    if (overlayControls_) overlayControls_->setParent(this);
  }
  map::installTileLayer(*mapView_, style);
  exclusion_->show();
  mapView_->show();
  tools_->show();
  attribution_->show();
  mapView_->setGestures(gestures(params_.drawMethod));
  placeChrome();
  refreshOverlays();
  if (first && !readyScheduled_) {
    readyScheduled_ = true;
    QMetaObject::invokeMethod(this, [this] { onReady(); }, Qt::QueuedConnection);
  }
}

// ---- camera --------------------------------------------------------------------------

void OperationsMap::setCameraProgrammatically(const tilvex::MapCamera& camera) {
  if (!mapView_) return;
  fitted_ = false;
  mapView_->setCamera(camera);
}

void OperationsMap::onReady() {
  if (disposed_ || !mapView_) return;
  mapReady_ = true;
  const QString centre = workspace_.centerId();
  if (params_.rememberCamera && sessionCameras().contains(centre)) {
    cameraTouched_ = true;
    const SessionCamera kept = sessionCameras().value(centre);
    tilvex::MapCamera camera = mapView_->camera();
    camera.center = kept.center;
    camera.zoom = kept.zoom;
    setCameraProgrammatically(camera);
  } else {
    fit();
  }
  emit viewReady();
}

void OperationsMap::onCameraChanged(const tilvex::MapCamera& camera, bool byGesture) {
  // Only the user moves count: a new widget size or a camera set by the program does not.
  if (byGesture) {
    cameraTouched_ = true;
    fitted_ = false;
  }
  if (params_.rememberCamera && mapReady_) {
    sessionCameras().insert(workspace_.centerId(), SessionCamera{camera.center, camera.zoom, camera.rotation});
  }
  const double h = camera.viewSize.height();
  const double w = camera.viewSize.width();
  double span = 0;
  if (h > 0 && w > 0) {
    span = std::abs(camera.fromScreen(QPointF(w / 2, 0)).latitude - camera.fromScreen(QPointF(w / 2, h)).latitude);
  }
  const MapDetail detail = map::detailForSpan(span);
  if (detail != detail_ || camera.rotation != rotation_) {
    detail_ = detail;
    rotation_ = camera.rotation;
    rebuild();
  }
}

void OperationsMap::applyConstraints() {
  if (!mapView_) return;
  tilvex::CameraConstraints c;
  const auto bounds = cameraBounds();
  c.minZoom = bounds ? map::zoomToShow(*bounds, QSizeF(size())) : map::kMinZoom;
  c.maxZoom = map::kMaxZoom;
  c.centerBounds = bounds;
  if (!(c.minZoom == mapView_->constraints().minZoom && c.maxZoom == mapView_->constraints().maxZoom &&
        c.centerBounds == mapView_->constraints().centerBounds)) {
    mapView_->setConstraints(c);
  }
}

void OperationsMap::fit() {
  if (!mapView_) return;
  map::FitInput in;
  in.outline = params_.outline;
  in.pin = params_.pin;
  in.highlightedAreas = params_.highlightedAreas;
  in.contextAreas = params_.contextAreas;
  in.standalone = params_.standalone;
  in.mainArea = mainAreaPoints();
  in.all = allPoints();
  const auto points = map::fitPoints(in);
  if (points.empty()) return;
  const bool touched = cameraTouched_;
  tilvex::MapCamera camera = mapView_->camera();
  if (points.size() == 1) {
    camera.center = latLng(points.front());
    camera.zoom = map::kFitMaxZoom;
  } else {
    tilvex::CameraConstraints limits;
    limits.minZoom = 0;
    limits.maxZoom = map::kFitMaxZoom;
    camera = tilvex::fitCamera(*map::boundsOf(points), QSizeF(mapView_->size()), cameraPadding(), limits, camera.rotation);
  }
  setCameraProgrammatically(camera);
  cameraTouched_ = touched;
  fitted_ = true;
}

bool OperationsMap::fitRoute(const std::vector<data::Point>& points) {
  if (!mapReady_ || !mapView_) return false;
  if (auto bounds = map::boundsOf(points)) {
    tilvex::CameraConstraints limits;
    limits.minZoom = 0;
    limits.maxZoom = map::kFitMaxZoom;
    const bool touched = cameraTouched_;
    setCameraProgrammatically(
        tilvex::fitCamera(*bounds, QSizeF(mapView_->size()), cameraPadding(), limits, mapView_->camera().rotation));
    cameraTouched_ = touched;
  }
  return true;
}

void OperationsMap::zoomBy(double delta) {
  if (!mapView_) return;
  cameraTouched_ = true;
  tilvex::MapCamera camera = mapView_->camera();
  camera.zoom = std::clamp(camera.zoom + delta, map::kMinZoom, map::kMaxZoom);
  setCameraProgrammatically(camera);
}

std::vector<data::Point> OperationsMap::allPoints() const {
  std::vector<data::Point> out;
  for (const auto& c : workspace_.couriers()) {
    if (auto p = data::point(data::member(c, "currentLocation"))) out.push_back(*p);
  }
  for (const auto& r : workspace_.restaurants()) {
    if (auto p = data::point(data::member(data::member(r, "pickupAddress"), "point"))) out.push_back(*p);
  }
  for (const auto* o : workspace_.activeOrders()) {
    if (auto p = data::point(data::member(data::member(*o, "dropoff"), "point"))) out.push_back(*p);
  }
  out.insert(out.end(), params_.outline.begin(), params_.outline.end());
  if (params_.pin) out.push_back(*params_.pin);
  const auto highlighted = map::boundaryPoints(params_.highlightedAreas);
  out.insert(out.end(), highlighted.begin(), highlighted.end());
  return out;
}

std::vector<data::Point> OperationsMap::mainAreaPoints() const { return map::mainAreaPoints(workspace_.zones()); }

QMarginsF OperationsMap::cameraPadding() const {
  return map::cameraPadding(params_.standalone, params_.overlayControls != nullptr);
}

std::optional<tilvex::LatLngBounds> OperationsMap::cameraBounds() const {
  return map::cameraBounds(params_.standalone, params_.contextAreas, mainAreaPoints(), params_.pin);
}

std::optional<QString> OperationsMap::focusedCourierId() const {
  if (params_.focusedOrder) {
    const QString c = data::textOf(data::member(*params_.focusedOrder, "activeCourierId"));
    if (!c.isEmpty()) return c;
  }
  return params_.externalFocus ? params_.courierId : ownCourierId_;
}

std::optional<QString> OperationsMap::focusedRestaurantId() const {
  if (params_.focusedOrder) {
    const QString r = data::textOf(data::member(*params_.focusedOrder, "restaurantId"));
    if (!r.isEmpty()) return r;
  }
  return params_.externalFocus ? params_.restaurantId : ownRestaurantId_;
}

QSet<QString> OperationsMap::selectedIds() const {
  QSet<QString> ids = params_.selectedOrderIds;
  if (params_.focusedOrder) ids.insert(data::textOf(data::member(*params_.focusedOrder, "id")));
  return ids;
}

// ---- taps and keys -------------------------------------------------------------------

void OperationsMap::onMapClicked(const tilvex::LatLng& position) {
  if (params_.drawMethod) return;
  if (ownCourierId_ || ownRestaurantId_) {
    ownCourierId_.reset();
    ownRestaurantId_.reset();
    rebuild();
  }
  if (params_.onMapTap) params_.onMapTap(data::Point{position.latitude, position.longitude});
}

bool OperationsMap::onKey(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) return false;
  if (!sketchActive_ || !sketchActive_()) return false;
  if (resetSketch_) resetSketch_();
  return true;
}

bool OperationsMap::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && !disposed_) {
    // Only keys of this map's own window: Escape in a dialog above the map is the dialog's.
    auto* target = qobject_cast<QWidget*>(watched);
    if (target && target->isWindow() ? target == window() : (target && target->window() == window())) {
      if (onKey(static_cast<QKeyEvent*>(event))) return true;
    }
    return false;
  }
  if (!corners_.empty() && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)) {
    // A new look of a widget the map lies on changes what the rounded corners show.
    auto* target = qobject_cast<QWidget*>(watched);
    if (target && target->isAncestorOf(this)) {
      for (QWidget* c : corners_) static_cast<components::RoundedCorner*>(c)->forgetBackdrop();
    }
  }
  if (watched == attribution_ && event->type() == QEvent::MouseButtonRelease) {
    const QUrl url(QString::fromLatin1(kLicenceUrl));
    if (urlLauncher_) {
      urlLauncher_->openUrl(url);
    } else {
      DesktopUrlLauncher().openUrl(url);
    }
    return true;
  }
  if (watched == mapView_ && event->type() == QEvent::Resize) {
    applyConstraints();
    // A fit made before the map had its final size is made again at the new size.
    if (mapReady_ && fitted_ && !cameraTouched_) fit();
  }
  if (watched == mapView_ && watchMarkers(event)) return true;
  return QWidget::eventFilter(watched, event);
}

// ---- layout and overlays -------------------------------------------------------------

void OperationsMap::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  loader_->setGeometry(rect());
  error_->setGeometry(rect());
  if (exclusion_) exclusion_->setGeometry(rect());
  applyConstraints();
  shapeCorners();
  placeChrome();
}

void OperationsMap::shapeCorners() {
  if (!params_.rounded) {
    for (QWidget* c : corners_) c->hide();
    clearMask();
    return;
  }
  if (corners_.empty()) corners_ = components::makeRoundedCorners(this, kCornerRadius);
  // placeChrome keeps them above the rest of the map's chrome.
  components::placeRoundedCorners(this, corners_, false);
}

void OperationsMap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), theme::color(theme::mapBlank));
}

void OperationsMap::placeChrome() {
  // Shown as part of this map, whether or not the page holding it is shown now: a page
  // resized while another one is shown places its chrome before it shows again.
  const bool mapShown = mapView_ && mapView_->isVisibleTo(this);
  // the chrome above everything else the map holds, in this order
  std::vector<QWidget*> chrome;
  if (tools_) {
    tools_->adjustSize();
    tools_->move(width() - 12 - tools_->width(), 12);
    chrome.push_back(tools_);
  }
  if (QWidget* chip = route_->chip(); chip && chip->isVisibleTo(this)) chip->move(12, height() - 28 - chip->height());
  if (attribution_) {
    attribution_->adjustSize();
    attribution_->move(width() - 5 - attribution_->width(), height() - 3 - attribution_->height());
    chrome.push_back(attribution_);
  }
  if (overlayControls_) {
    const bool show = mapShown && !params_.standalone;
    overlayControls_->setVisible(show);
    if (show) {
      overlayControls_->adjustSize();
      overlayControls_->move(12, 12);
      chrome.push_back(overlayControls_);
    }
  }
  for (QWidget* c : corners_) {
    if (c->isVisibleTo(this)) chrome.push_back(c);
  }
  // Raised only when something came above it: a raise that changes the order repaints the
  // raised widget and the map beneath it, and every change of the page places the chrome.
  std::vector<QWidget*> top;
  const QObjectList& kids = children();
  for (auto it = kids.crbegin(); it != kids.crend() && top.size() < chrome.size(); ++it) {
    if (auto* w = qobject_cast<QWidget*>(*it)) top.insert(top.begin(), w);
  }
  if (top != chrome) {
    for (QWidget* w : chrome) w->raise();
  }
}

void OperationsMap::rebuild() {
  if (disposed_) return;
  ++rebuilds_;
  if (locationGate_) locationGate_->ran();
  applyConstraints();  // the zones bound the camera
  refreshOverlays();
  emit rebuilt();
}

void OperationsMap::refreshOverlays() {
  if (!mapView_) return;
  map::ZoneOverlayInput in;
  in.zones = &workspace_.zones();
  in.standalone = params_.standalone;
  in.showSubzones = params_.showSubzones;
  in.contextAreas = params_.contextAreas;
  in.highlightedAreas = params_.highlightedAreas;
  in.highlightColor = params_.highlightColor;
  in.outline = params_.outline;
  std::vector<tilvex::PolygonOverlay> polygons;
  int n = 0;
  for (const auto& zp : map::zonePolygons(in)) {
    tilvex::PolygonOverlay p;
    p.id = QStringLiteral("zone-") + QString::number(n++);
    p.outer = latLngs(zp.boundary);
    for (const auto& hole : zp.holes) p.holes.push_back(latLngs(hole));
    p.fill = zp.fill;
    p.outline.color = zp.border;
    p.outline.width = zp.borderWidth;
    if (zp.dashed) {
      p.outline.dashPattern = {3, 2};  // 6 px dash, 4 px gap at 2 px, stretched to fit each side
      p.outline.dashFitsSides = true;
    }
    polygons.push_back(std::move(p));
  }
  // a layer given what it shows already is left alone (it would paint again)
  if (!samePolygons(polygons, polygons_->polygons())) polygons_->setPolygons(std::move(polygons));

  std::vector<tilvex::PolylineOverlay> lines;
  const std::vector<data::Point>& routePoints = route_->points();
  if (routePoints.size() >= 2) {
    tilvex::PolylineOverlay casing;
    casing.id = QStringLiteral("route-casing");
    casing.points = latLngs(routePoints);
    casing.stroke.color = Qt::white;
    casing.stroke.width = 8;
    lines.push_back(std::move(casing));
  }
  for (auto it = route_->legs().rbegin(); it != route_->legs().rend(); ++it) {
    tilvex::PolylineOverlay leg;
    leg.id = QStringLiteral("route-leg-") + QString::number(it->index);
    leg.points = latLngs(it->points);
    leg.stroke.color = it->index % 2 == 1 ? theme::color(theme::routeBlue) : theme::color(theme::routePurple);
    leg.stroke.width = 4;
    lines.push_back(std::move(leg));
  }
  if (params_.outline.size() >= 2) {
    tilvex::PolylineOverlay line;
    line.id = QStringLiteral("outline");
    line.points = latLngs(params_.outline);
    line.stroke.color = map::kBrandGreen;
    line.stroke.width = 2;
    lines.push_back(std::move(line));
  }
  if (!sameLines(lines, lines_->polylines())) lines_->setPolylines(std::move(lines));

  if (markerSource_) {
    stopBuild();
    std::vector<tilvex::MarkerOverlay> markers;
    if (!params_.standalone && !params_.zonesOnly) markers = markerSource_(*this);
    if (params_.pin) {
      tilvex::MarkerOverlay pin;
      pin.id = QStringLiteral("pin");
      pin.position = latLng(*params_.pin);
      pin.image = map_tokens::selectedPointPin();
      pin.alignment = Qt::AlignBottom | Qt::AlignHCenter;
      pin.tappable = false;
      markers.push_back(std::move(pin));
    }
    build_ = std::make_shared<map_markers::MarkerBuild>();
    markers_->setMarkers(std::move(markers));
    return;
  }
  map_markers::MarkerInput input = markerInput();
  // a refresh that changed nothing the markers show keeps them (and the layer its list);
  // a build in progress for another input is dropped
  if (build_ && map_markers::keep(*build_, input)) {
    stopBuild();
    return;
  }
  // one that changed nothing but where couriers stand (a refresh under way, a badge, while
  // fixes came) moves them in place: on a busy centre a build is a good part of a second
  if (build_ && map_markers::keepButMoves(*build_, input) && moveInPlace()) {
    stopBuild();
    return;
  }
  if (builder_.building(input)) return;  // (the build in progress gives the same)
  {
    std::lock_guard guard(emptiedMarkers_->lock);
    if (emptiedMarkers_->list.capacity() > spentMarkers_.capacity()) spentMarkers_.swap(emptiedMarkers_->list);
  }
  input.recycled = &spentMarkers_;
  input.shown = build_.get();
  input.takeShown = true;  // (showBuild takes them from the layer's list)
  // the shown build stays while the new one is made (it repeats its markers), and the
  // records it reads stand until they are replaced
  buildOver_ = build_;
  buildRecords_ = workspace_.recordsRevision();
  buildState_ = workspace_.stateRevision();
  builder_.start(input);
  // a small centre's build is made at once; a busy one's slices all run on later turns, so
  // that a page's sync that gives the map new parameters is not held up by one
  const size_t records = input.couriers->size() + input.restaurants->size() + input.orders->size();
  if (records * kRecordUnits <= size_t(std::max(markerSlice_, 0)) && builder_.step(markerSlice_)) {
    showBuild(builder_.take());
    return;
  }
  scheduleSlice();
}

void OperationsMap::scheduleSlice() {
  if (slicePending_) return;
  slicePending_ = true;
  // on a turn of its own: the timer is armed once this turn's other events are handled
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (disposed_ || !slicePending_) return;
        sliceTimer_ = clock_.singleShot(0, this, [this] {
          slicePending_ = false;
          sliceTimer_ = nullptr;
          runSlice();
        });
      },
      Qt::QueuedConnection);
}

void OperationsMap::schedulePictures() {
  // on a turn of its own, as a build's slice (the layer asks again for the next)
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (disposed_) return;
        clock_.singleShot(0, this, [this] {
          if (!disposed_ && markers_) markers_->makeWaitingPictures(kPicturesPerTurn);
        });
      },
      Qt::QueuedConnection);
}

void OperationsMap::runSlice() {
  if (disposed_) return;
  if (!builder_.building()) {
    buildOver_.reset();
    return;
  }
  // records replaced since the build started: what it read of them is gone, and a build
  // of the new ones starts over (after the page has drawn them, as for any change)
  if (workspace_.recordsRevision() != buildRecords_) {
    stopBuild();
    scheduleRebuildAfterPaint();
    return;
  }
  if (!builder_.step(markerSlice_)) {
    scheduleSlice();
    return;
  }
  showBuild(builder_.take());
  // couriers that moved while it was made move now
  if (workspace_.stateRevision() != buildState_) scheduleRebuild({.fixesOnly = true});
  emit rebuilt();
}

void OperationsMap::stopBuild() {
  builder_.stop();
  buildOver_.reset();
  slicePending_ = false;
  if (sliceTimer_) {
    sliceTimer_->stop();
    sliceTimer_->deleteLater();
    sliceTimer_ = nullptr;
  }
}

void OperationsMap::showBuild(map_markers::MarkerBuild built) {
  auto build = std::make_shared<map_markers::MarkerBuild>(std::move(built));
  buildOver_.reset();
  // the layer takes the markers (thousands on a busy centre) instead of a copy; the build
  // keeps what taps and tooltips read, and the layer's previous list is kept for the next
  std::vector<tilvex::MarkerOverlay> markers = std::move(build->markers);
  build->markers.clear();
  // the markers that stand as the layer shows them are taken from its list, not copied
  const std::vector<char> takes = map_markers::takeShown(*build, markers, build_.get(), markers_->markers().size());
  std::shared_ptr<const map_markers::MarkerBuild> spent = std::exchange(build_, std::move(build));
  // the last build (tens of thousands of texts, targets and pictures on a busy centre) is
  // freed on the worker when there is one and no spot list holds it
  if (Worker* worker = workspace_.api().worker(); worker && spent.use_count() == 1)
    worker->post([spent = std::move(spent)]() mutable { spent.reset(); });
  // markers kept from the shown build keep where the layer placed them
  spentMarkers_ = markers_->setMarkers(std::move(markers), build_->repeats, takes);
  // the layer's last list (thousands of markers) is emptied on the worker too, and its
  // storage left for the next build
  if (Worker* worker = workspace_.api().worker(); worker && !spentMarkers_.empty()) {
    worker->post([spent = std::make_shared<std::vector<tilvex::MarkerOverlay>>(std::move(spentMarkers_)),
                  emptied = emptiedMarkers_] {
      spent->clear();
      std::lock_guard guard(emptied->lock);
      if (spent->capacity() > emptied->list.capacity()) emptied->list.swap(*spent);
    });
  }
  spentMarkers_.clear();
}

map_markers::MarkerInput OperationsMap::markerInput() const {
  map_markers::MarkerInput mi;
  mi.couriers = &workspace_.couriers();
  mi.restaurants = &workspace_.restaurants();
  mi.orders = &workspace_.orders();
  mi.center = &workspace_.center();
  mi.unread = &workspace_.unreadByCourier();
  mi.courierRevisions = &workspace_.courierRevisions();
  mi.restaurantRevisions = &workspace_.restaurantRevisions();
  mi.orderRevisions = &workspace_.orderRevisions();
  // what the builder keeps of each record follows the lists by these
  mi.courierChanges = &workspace_.courierChanges();
  mi.restaurantChanges = &workspace_.restaurantChanges();
  mi.orderChanges = &workspace_.orderChanges();
  mi.recordsRevision = workspace_.recordsRevision();
  mi.centerId = workspace_.centerId();
  mi.standalone = params_.standalone;
  mi.zonesOnly = params_.zonesOnly;
  mi.pin = params_.pin;
  mi.focusedOrder = params_.focusedOrder;
  mi.selectedOrderIds = params_.selectedOrderIds;
  mi.selectionOrder = params_.selectionOrder;
  mi.listedOrderIds = params_.listedOrderIds;
  mi.courierId = params_.courierId;
  mi.restaurantId = params_.restaurantId;
  mi.focusedCourierId = focusedCourierId();
  mi.focusedRestaurantId = focusedRestaurantId();
  mi.courierRanks = params_.courierRanks;
  mi.filter = params_.markerFilter;
  mi.detail = detail_;
  mi.rotation = rotation_;
  mi.routeProjection = route_->projection() ? &*route_->projection() : nullptr;
  mi.now = clock_.now();
  mi.hasOrderOpen = static_cast<bool>(params_.onOrderOpen);
  return mi;
}

// ---- rebuilds ------------------------------------------------------------------------

namespace {
// Posted below every other event of its turn, the windows' repaints included: the wait for
// the page's paint, a slice of the orders' facts read ahead of the build, then the rebuild
// itself (whose further slices run on turns of their own).
const QEvent::Type kRebuildAfterPaint = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kLateRebuild = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kPrepareMarkers = static_cast<QEvent::Type>(QEvent::registerEventType());
constexpr int kAfterPaintPriority = Qt::LowEventPriority - 100;
}  // namespace

void OperationsMap::scheduleRebuildAfterPaint() {
  if (disposed_) return;
  if (rebuildPending_) {  // a rebuild waits already: it makes the whole one
    fullRebuildWanted_ = true;
    return;
  }
  // (a rebuild since an earlier change did not read this one: the waiting one stands down
  // only for a rebuild after the last change)
  rebuildsAtChange_ = rebuilds_;
  if (changeWait_ != ChangeWait::none) return;  // (its rebuild will read this change too)
  changeWait_ = ChangeWait::paint;
  QCoreApplication::postEvent(this, new QEvent(kRebuildAfterPaint), kAfterPaintPriority);
}

void OperationsMap::customEvent(QEvent* event) {
  if (event->type() == kLateRebuild) {
    runScheduledRebuild();
    return;
  }
  if (event->type() == kPrepareMarkers) {
    changeWait_ = ChangeWait::none;
    if (disposed_ || rebuilds_ != rebuildsAtChange_) return;
    if (mapView_ && !markerSource_) builder_.prepare(markerInput(), markerSlice_);
    scheduleRebuild({.late = true});
    return;
  }
  if (event->type() != kRebuildAfterPaint) return QWidget::customEvent(event);
  changeWait_ = ChangeWait::none;
  // A rebuild since the change (new parameters from the page) read it already. What the
  // markers read of the changed orders is read on the next turn, after this one's paint
  // (a slice of it on a busy centre), and the markers are built from the turn after that;
  // both below their turn's repaints
  // too: a view that asked for one after this turn's paint is drawn before the markers
  // are built, not in the same turn as well.
  if (disposed_ || rebuilds_ != rebuildsAtChange_) return;
  changeWait_ = ChangeWait::prepare;
  QCoreApplication::postEvent(this, new QEvent(kPrepareMarkers), kAfterPaintPriority);
}

void OperationsMap::scheduleRebuild(RebuildAsk ask) {
  if (!ask.fixesOnly) fullRebuildWanted_ = true;
  if (rebuildPending_ || disposed_) return;
  rebuildPending_ = true;
  rebuildsAtSchedule_ = rebuilds_;
  if (ask.late) {
    QCoreApplication::postEvent(this, new QEvent(kLateRebuild), kAfterPaintPriority);
    return;
  }
  QMetaObject::invokeMethod(this, [this] { runScheduledRebuild(); }, Qt::QueuedConnection);
}

void OperationsMap::runScheduledRebuild() {
  rebuildPending_ = false;
  const bool full = fullRebuildWanted_;
  fullRebuildWanted_ = false;
  if (rebuilds_ != rebuildsAtSchedule_) return;
  if (!full && moveCouriers()) return;
  rebuild();
}

bool OperationsMap::moveCouriers() {
  if (!moveInPlace()) return false;
  ++rebuilds_;
  if (locationGate_) locationGate_->ran();
  emit rebuilt();
  return true;
}

bool OperationsMap::moveInPlace() {
  if (disposed_ || !mapView_ || !markers_ || markerSource_ || !build_ || !build_->movable) return false;
  // a build no tap list holds any more is brought up to date in place
  std::shared_ptr<map_markers::MarkerBuild> next = build_.use_count() == 1
                                                       ? std::const_pointer_cast<map_markers::MarkerBuild>(build_)
                                                       : std::make_shared<map_markers::MarkerBuild>(*build_);
  auto changes = map_markers::courierMoves(*next, markerInput());
  if (!changes) {
    // a copy is left as it was; the build itself was not changed either (courierMoves
    // changes nothing when it gives none)
    return false;
  }
  build_ = std::move(next);
  if (!changes->moves.empty()) {
    std::vector<std::pair<std::size_t, tilvex::LatLng>> positions;
    positions.reserve(changes->moves.size());
    for (const auto& move : changes->moves) positions.emplace_back(move.index, move.position);
    markers_->moveMarkers(positions);
  }
  if (!changes->replaced.empty()) markers_->replaceMarkers(std::move(changes->replaced));
  return true;
}

// ---- marker taps ---------------------------------------------------------------------

OperationsMap::SpotListOpener& OperationsMap::spotListOpener() {
  static SpotListOpener opener = [](QWidget* context, Workspace& workspace,
                                    const std::vector<map_presentation::MapSpotMember>& members) {
    return map::openSpotList(context, workspace, members);
  };
  return opener;
}

void OperationsMap::tapMarker(const QString& markerId) {
  const auto build = build_;
  const QString key = build->memberKey(markerId);
  if (key.isEmpty()) return;
  const auto group = build->group(key);
  if (!group) {
    runAction(key, false, build);
    return;
  }
  openSpot(*group, false, build);
}

void OperationsMap::longPressMarker(const QString& markerId) {
  const auto build = build_;
  const QString key = build->memberKey(markerId);
  if (key.isEmpty() || !build->openable().contains(key)) return;
  std::vector<map_presentation::MapSpotMember> points;
  if (const auto group = build->group(key)) {
    for (const auto& m : *group) {
      if (m.kind == map_presentation::MapSpotKind::destination) points.push_back(m);
    }
  }
  if (points.size() < 2) {
    runAction(key, true, build);
    return;
  }
  openSpot(points, true, build);
}

void OperationsMap::openSpot(const std::vector<map_presentation::MapSpotMember>& members, bool open,
                             std::shared_ptr<const map_markers::MarkerBuild> build) {
  QPointer<OperationsMap> self(this);
  // the list may stay open across refreshes: it keeps the members' keys, and the chosen
  // one's action runs with the record of its id then
  spotListOpener()(this, workspace_, members).then(this, [self, open, build](const Task<std::optional<QString>>& t) {
    if (!self || self->disposed_ || !t.isOk() || !t.get()) return;
    if (!self->isVisible()) return;
    self->runAction(*t.get(), open, build);
  });
}

void OperationsMap::runAction(const QString& key, bool open,
                              const std::shared_ptr<const map_markers::MarkerBuild>& build) {
  // the build may have outlived the lists it was made from (its rebuild waits for a paint,
  // or for the page to show again): the record is the workspace's of now, or none
  const Record* current = build->record(key, map_markers::finderOf(workspace_));
  if (!current) return;
  const Record record = *current;
  const QString id = data::textOf(data::member(record, "id"));
  // a record without an id has no panel to open (as in the palette)
  if (id.isEmpty()) return;
  if (open) {
    if (build->openable().contains(key) && params_.onOrderOpen) params_.onOrderOpen(record);
    return;
  }
  if (key.startsWith(QLatin1String("courier:"))) {
    ownCourierId_ = id;
    ownRestaurantId_.reset();
    auto callback = params_.onCourierTap;
    rebuild();
    if (callback) callback(record);
  } else if (key.startsWith(QLatin1String("restaurant:"))) {
    ownRestaurantId_ = id;
    ownCourierId_.reset();
    auto callback = params_.onRestaurantTap;
    rebuild();
    if (callback) callback(record);
  } else if (params_.onOrderTap) {
    auto callback = params_.onOrderTap;
    callback(record);
  }
}

bool OperationsMap::watchMarkers(QEvent* event) {
  if (!markers_) return false;
  auto hit = [this](const QPointF& at) -> QString {
    const QString id = markers_->markerAt(at, mapView_->camera());
    return build_->hasTarget(id) ? id : QString();
  };
  switch (event->type()) {
    case QEvent::ToolTip:
      // marker tooltips open on the map's own clock (below), never on the system's delay
      event->ignore();
      return true;
    case QEvent::Leave:
      hideMarkerTip();
      return false;
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->buttons() == Qt::NoButton) {
        const QString id = hit(mouse->position());
        if (id.isEmpty()) {
          mapView_->unsetCursor();
          hideMarkerTip();
        } else {
          mapView_->setCursor(Qt::PointingHandCursor);
          if (id != hoverMarker_) {
            hideMarkerTip();
            hoverMarker_ = id;
            tooltipTimer_ = clock_.singleShot(350, this, [this] { showMarkerTip(); });
          }
          hoverGlobal_ = mouse->globalPosition().toPoint();
        }
      } else if (!pressedMarker_.isEmpty() && (mouse->position() - pressedAt_).manhattanLength() > 6) {
        pressedMarker_.clear();
        if (longPressTimer_) longPressTimer_->stop();
      }
      return false;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      hideMarkerTip();
      longPressed_ = false;
      pressedMarker_.clear();
      if (mouse->button() != Qt::LeftButton) return false;
      const QString id = hit(mouse->position());
      if (id.isEmpty() || !build_->openable().contains(build_->memberKey(id))) return false;
      pressedMarker_ = id;
      pressedAt_ = mouse->position();
      if (longPressTimer_) longPressTimer_->deleteLater();
      longPressTimer_ = clock_.singleShot(500, this, [this] {
        if (pressedMarker_.isEmpty()) return;
        longPressed_ = true;
        const QString id = pressedMarker_;
        pressedMarker_.clear();
        longPressMarker(id);
      });
      return false;
    }
    case QEvent::MouseButtonRelease: {
      pressedMarker_.clear();
      if (longPressTimer_) longPressTimer_->stop();
      if (longPressed_) {
        longPressed_ = false;
        return true;  // the press already ran as a long press
      }
      return false;
    }
    default:
      return false;
  }
}

void OperationsMap::showMarkerTip() {
  if (disposed_ || hoverMarker_.isEmpty() || !build_->hasTarget(hoverMarker_)) return;
  tooltipText_ = components::plainToolTip(build_->target(hoverMarker_, map_markers::finderOf(workspace_)).label());
  QToolTip::showText(hoverGlobal_, tooltipText_, mapView_);
}

void OperationsMap::hideMarkerTip() {
  if (tooltipTimer_) {
    tooltipTimer_->stop();
    tooltipTimer_->deleteLater();
  }
  hoverMarker_.clear();
  if (!tooltipText_.isEmpty()) {
    tooltipText_.clear();
    QToolTip::hideText();
  }
}

// ---- route ---------------------------------------------------------------------------
