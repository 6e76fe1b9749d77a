#include "features/map/operations_map.h"

#include "core/url_launcher.h"
#include "core/workspace.h"
#include "features/map/map_style.h"
#include "features/map/zone_overlay.h"
#include "kit/components.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "tilvex/grid/style_tile_sources.h"
#include "tilvex/vector_tile_layer.h"
#include "tilvex/view/map_view.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr const char* kLicenceUrl = "https://www.openstreetmap.org/copyright";

tilvex::LatLng latLng(const data::Point& p) { return {p.latitude, p.longitude}; }

std::vector<tilvex::LatLng> latLngs(const std::vector<data::Point>& points) {
  std::vector<tilvex::LatLng> out;
  out.reserve(points.size());
  for (const auto& p : points) out.push_back(latLng(p));
  return out;
}

// The pin of a single chosen point: a blue drop with a white dot, its tip on the point.
QImage pinImage() {
  static const QImage image = [] {
    const double ratio = 2;
    QImage img(QSize(28, 38) * ratio, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath drop;
    drop.moveTo(14, 37);
    drop.cubicTo(9, 29, 2, 22, 2, 14);
    drop.arcTo(QRectF(2, 2, 24, 24), 180, -180);
    drop.cubicTo(26, 22, 19, 29, 14, 37);
    drop.closeSubpath();
    p.fillPath(drop.translated(0, 1), QColor(0, 0, 0, 60));
    p.fillPath(drop, QColor(0x00, 0x57, 0xB8));
    p.setPen(QPen(QColor(0xFB, 0xFA, 0xF7), 1.5));
    p.drawPath(drop);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(9, 9, 10, 10));
    return img;
  }();
  return image;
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
    if (underMouse()) p.fillRect(rect(), QColor(0x13, 0x20, 0x1C, 12));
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

  // 1. couriers move without a workspace refresh
  connect(&workspace_.locations(), &ChangeNotifier::changed, this, [this] { rebuild(); });
  connect(&workspace_, &Workspace::changed, this, [this] { rebuild(); });
  // 2. the Escape key of this map's window
  qApp->installEventFilter(this);
  // 3. the shared style
  loadStyle(false);
  // 6. every map asks for the zones once when it opens
  workspace_.loadZones().then(this, [this](const Task<void>& t) {
    if (disposed_ || t.isFailed()) return;
    if (mapReady_ && !cameraTouched_) fit();
  });
}

OperationsMap::~OperationsMap() {
  disposed_ = true;
  qApp->removeEventFilter(this);
  ++styleSerial_;
  if (styleRetryTimer_) styleRetryTimer_->stop();
}

void OperationsMap::setMarkerBuilder(MarkerBuilder builder) {
  markerBuilder_ = std::move(builder);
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
  if (previous.overlayControls != params_.overlayControls) {
    if (overlayControls_ && overlayControls_ != params_.overlayControls) overlayControls_->hide();
    overlayControls_ = params_.overlayControls;
    if (overlayControls_) overlayControls_->setParent(this);
  }
  if (mapView_) {
    mapView_->setGestures([&] {
      const auto f = map::interactionFlags(params_.drawMethod);
      tilvex::MapGestures g;
      g.wheelZoom = f.scrollWheelZoom;
      g.dragPan = f.drag;
      g.doubleClickZoom = f.doubleTapZoom;
      g.pinchZoom = f.pinchZoom;
      return g;
    }());
    applyConstraints();
  }
  if (previous.fitKey != params_.fitKey && mapReady_) {
    QMetaObject::invokeMethod(
        this, [this] { if (!disposed_) fit(); }, Qt::QueuedConnection);
  }
  const QString before = previous.courierId.value_or(QString()) + u'|' + previous.restaurantId.value_or(QString());
  const QString after = params_.courierId.value_or(QString()) + u'|' + params_.restaurantId.value_or(QString());
  if (before != after) {
    ownCourierId_.reset();
    ownRestaurantId_.reset();
  }
  placeChrome();
  rebuild();
}

// ---- style ---------------------------------------------------------------------------

void OperationsMap::loadStyle(bool retry) {
  style_ = map::sharedMapStyle(retry);
  const int serial = ++styleSerial_;
  if (!style_->isSettled()) {
    loader_->show();
    error_->hide();
    if (mapView_) mapView_->hide();
    placeChrome();
  }
  style_->then(this, [this, serial](const Task<tilvex::StylePtr>& t) {
    if (disposed_ || serial != styleSerial_) return;
    if (t.isOk() && t.get()) {
      styleFailures_ = 0;
    } else {
      scheduleStyleRetry(serial);
    }
    showStyleResult();
  });
}

void OperationsMap::scheduleStyleRetry(int serial) {
  if (disposed_ || serial != styleSerial_) return;
  const qint64 delay = styleRetryDelay(styleFailures_);
  ++styleFailures_;
  lastRetryDelayMs_ = delay;
  if (styleRetryTimer_) styleRetryTimer_->deleteLater();
  styleRetryTimer_ = clock_.singleShot(delay, this, [this, serial] {
    if (disposed_ || serial != styleSerial_) return;
    loadStyle(!map::hasSharedStyle());
  });
}

bool OperationsMap::styleRetryPending() const { return styleRetryTimer_ && styleRetryTimer_->isActive(); }

void OperationsMap::retryStyle() {
  if (styleRetryTimer_) styleRetryTimer_->stop();
  loadStyle(true);
}

QWidget* OperationsMap::loader() const { return loader_; }

bool OperationsMap::hasBaseLayer() const { return mapView_ && mapView_->tileLayer(); }

void OperationsMap::showStyleResult() {
  loader_->hide();
  if (style_->isFailed()) {
    error_->show();
    if (mapView_) mapView_->hide();
    for (QWidget* w : {tools_, static_cast<QWidget*>(attribution_)}) {
      if (w) w->hide();
    }
    placeChrome();
    return;
  }
  error_->hide();
  buildMap(style_->get());
}

void OperationsMap::buildMap(const tilvex::StylePtr& style) {
  const bool first = mapView_ == nullptr;
  if (first) {
    mapView_ = new tilvex::MapView(this);
    polygons_ = new tilvex::OverlayLayer(mapView_);
    lines_ = new tilvex::OverlayLayer(mapView_);
    markers_ = new tilvex::OverlayLayer(mapView_);
    mapView_->addOverlay(polygons_);
    mapView_->addOverlay(lines_);
    mapView_->addOverlay(markers_);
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
    mapView_->installEventFilter(this);

    tools_ = new QFrame(this);
    tools_->setObjectName(QStringLiteral("map-tools"));
    tools_->setStyleSheet(QStringLiteral("#map-tools { background: white; border: 1px solid #E4E1D9; border-radius: 8px; }"));
    auto* column = new QVBoxLayout(tools_);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto addDivider = [&] {
      auto* line = new QFrame(tools_);
      line->setFixedSize(24, 1);
      line->setStyleSheet(QStringLiteral("background: #E4E1D9;"));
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
    QFont f(QString::fromLatin1(theme::fontFamily));
    f.setPixelSize(10);  // 10.5 px type
    f.setPointSizeF(f.pointSizeF());
    f.setPixelSize(11);
    attribution_->setFont(f);
    attribution_->setStyleSheet(QStringLiteral("background: rgba(255,255,255,217); color: #5F6F69; padding: 0 3px;"));
    attribution_->setCursor(Qt::PointingHandCursor);
    attribution_->installEventFilter(this);

    overlayControls_ = params_.overlayControls;
    if (overlayControls_) overlayControls_->setParent(this);
  }
  if (style && !mapView_->tileLayer()) {
    tilvex::StyleTileSourcesOptions options;
    options.maxWorkers = 2;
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
    mapView_->setTileLayer(std::make_unique<tilvex::VectorTileLayer>(std::move(config)));
  }
  mapView_->show();
  tools_->show();
  attribution_->show();
  mapView_->setGestures([&] {
    const auto fl = map::interactionFlags(params_.drawMethod);
    tilvex::MapGestures g;
    g.wheelZoom = fl.scrollWheelZoom;
    g.dragPan = fl.drag;
    g.doubleClickZoom = fl.doubleTapZoom;
    g.pinchZoom = fl.pinchZoom;
    return g;
  }());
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
  programmatic_ = true;
  mapView_->setCamera(camera);
  programmatic_ = false;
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

void OperationsMap::onCameraChanged(const tilvex::MapCamera& camera) {
  if (!programmatic_) cameraTouched_ = true;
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
    programmatic_ = true;
    mapView_->setConstraints(c);
    programmatic_ = false;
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
}

void OperationsMap::zoomBy(double delta) {
  if (!mapView_) return;
  cameraTouched_ = true;
  tilvex::MapCamera camera = mapView_->camera();
  camera.zoom = std::clamp(camera.zoom + delta, map::kMinZoom, map::kMaxZoom);
  mapView_->setCamera(camera);
}

std::vector<data::Point> OperationsMap::allPoints() const {
  std::vector<data::Point> out;
  for (const auto& c : workspace_.couriers()) {
    if (auto p = data::point(data::member(c, "currentLocation"))) out.push_back(*p);
  }
  for (const auto& r : workspace_.restaurants()) {
    if (auto p = data::point(data::member(data::member(r, "pickupAddress"), "point"))) out.push_back(*p);
  }
  for (const auto& o : workspace_.activeOrders()) {
    if (auto p = data::point(data::member(data::member(o, "dropoff"), "point"))) out.push_back(*p);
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
  return params_.externalFocus ? params_.courierId : ownCourierId_;
}

std::optional<QString> OperationsMap::focusedRestaurantId() const {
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
  }
  return QWidget::eventFilter(watched, event);
}

// ---- layout and overlays -------------------------------------------------------------

void OperationsMap::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  loader_->setGeometry(rect());
  error_->setGeometry(rect());
  if (mapView_) mapView_->setGeometry(rect());
  applyConstraints();
  placeChrome();
  if (params_.rounded) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
  } else {
    clearMask();
  }
}

void OperationsMap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0xE0, 0xE0, 0xE0));
}

void OperationsMap::placeChrome() {
  const bool mapShown = mapView_ && mapView_->isVisible();
  if (tools_) {
    tools_->adjustSize();
    tools_->move(width() - 12 - tools_->width(), 12);
    tools_->raise();
  }
  if (attribution_) {
    attribution_->adjustSize();
    attribution_->move(width() - 5 - attribution_->width(), height() - 3 - attribution_->height());
    attribution_->raise();
  }
  if (overlayControls_) {
    const bool show = mapShown && !params_.standalone;
    overlayControls_->setVisible(show);
    if (show) {
      overlayControls_->adjustSize();
      overlayControls_->move(12, 12);
      overlayControls_->raise();
    }
  }
}

void OperationsMap::rebuild() {
  if (disposed_) return;
  ++rebuilds_;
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
    if (zp.dashed) p.outline.dashPattern = {3, 2};  // 6 px dash, 4 px gap at 2 px
    polygons.push_back(std::move(p));
  }
  polygons_->setPolygons(std::move(polygons));

  std::vector<tilvex::PolylineOverlay> lines;
  if (params_.outline.size() >= 2) {
    tilvex::PolylineOverlay line;
    line.id = QStringLiteral("outline");
    line.points = latLngs(params_.outline);
    line.stroke.color = map::kBrandGreen;
    line.stroke.width = 2;
    lines.push_back(std::move(line));
  }
  lines_->setPolylines(std::move(lines));

  std::vector<tilvex::MarkerOverlay> markers;
  if (markerBuilder_ && !params_.standalone && !params_.zonesOnly) markers = markerBuilder_(*this);
  if (params_.pin) {
    tilvex::MarkerOverlay pin;
    pin.id = QStringLiteral("pin");
    pin.position = latLng(*params_.pin);
    pin.image = pinImage();
    pin.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    markers.push_back(std::move(pin));
  }
  markers_->setMarkers(std::move(markers));
}
