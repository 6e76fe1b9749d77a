/*
 * Shows a map as one widget: tiles at the bottom, overlays above them in the order they were
 * added, and floating child widgets, all placed by one shared camera. Setters, the wheel, drags
 * and pinches each derive a new camera and pass it to applyCamera, which limits and stores it,
 * rebuilds the tiles, moves the floating widgets and requests a repaint. A press that never turns
 * into a drag is a click instead, and is offered to the overlays from the topmost down.
 */
#include "tilvex/view/map_view.h"

#include "tilvex/app_lifecycle.h"
#include "tilvex/vector_tile_layer.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace tilvex {

MapView::MapView(QWidget* parent) : QWidget(parent) {
  // Qt no longer clears the background before a paint, so render() has to fill the whole rectangle
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
  setFocusPolicy(Qt::WheelFocus);
  grabGesture(Qt::PinchGesture);
  camera_.zoom = constraints_.minZoom;
  camera_.viewSize = size();
  AppLifecycle::instance().watchApplication();
}

MapView::~MapView() {
  if (layer_) layer_->dispose();
}

void MapView::setTileLayer(std::unique_ptr<VectorTileLayer> layer) {
  // Disposed while still alive; the assignment below destroys it.
  if (layer_) layer_->dispose();
  layer_ = std::move(layer);
  if (!layer_) {
    update();
    return;
  }
  // The ratio and the connection come before attach() and build(), so a repaint requested during
  // either already reaches the view.
  layer_->setDevicePixelRatio(devicePixelRatioF());
  connect(layer_.get(), &VectorTileLayer::repaintNeeded, this, qOverload<>(&QWidget::update));
  layer_->attach();
  layer_->build(camera_);
  update();
}

void MapView::setConstraints(const CameraConstraints& c) {
  constraints_ = c;
  // Applying the current camera again makes the new limits take effect at once.
  applyCamera(camera_);
}

void MapView::setCamera(const MapCamera& camera) { applyCamera(camera); }

void MapView::setCenter(const LatLng& center) {
  MapCamera c = camera_;
  c.center = center;
  applyCamera(c);
}

void MapView::setZoom(double zoom) {
  MapCamera c = camera_;
  c.zoom = zoom;
  applyCamera(c);
}

void MapView::setRotation(double degrees) {
  MapCamera c = camera_;
  // Folds the angle into -180 to 180: 270 becomes -90, and 190 becomes -170.
  c.rotation = std::remainder(degrees, 360.0);
  applyCamera(c);
}

void MapView::fitBounds(const LatLngBounds& bounds, const QMarginsF& padding) {
  applyCamera(fitCamera(bounds, size(), padding, constraints_, camera_.rotation));
}

// The view size is always taken from the widget, whatever the caller passed. The comparison
// follows the constraining, so pushing against a limit emits nothing. The signal comes last: a
// receiver finds the camera, tiles and floating widgets already in step, and may set the camera
// again.
void MapView::applyCamera(MapCamera camera, bool byGesture) {
  camera.viewSize = size();
  camera = constrainCamera(camera, constraints_);
  const bool changed = !(camera == camera_);
  camera_ = camera;
  if (layer_) layer_->build(camera_);
  placeFloating();
  update();
  if (changed) emit cameraChanged(camera_, byGesture);
}

void MapView::addOverlay(OverlayLayer* layer) {
  if (!layer) return;
  // Held through a QPointer and not owned: a layer deleted elsewhere turns null, and the loops
  // over overlays_ skip it.
  overlays_.emplace_back(layer);
  connect(layer, &OverlayLayer::changed, this, &MapView::overlayChanged);
  update();
}

void MapView::overlayChanged() {
  // (a layer that tells where it changed repaints only there: its pictures made ahead)
  const auto* layer = qobject_cast<const OverlayLayer*>(sender());
  if (layer && layer->changedArea())
    update(*layer->changedArea());
  else
    update();
}

void MapView::removeOverlay(OverlayLayer* layer) {
  // A null argument matches the entries whose layer has been deleted, and so clears them out.
  overlays_.erase(std::remove(overlays_.begin(), overlays_.end(), QPointer<OverlayLayer>(layer)), overlays_.end());
  if (layer) disconnect(layer, nullptr, this, nullptr);
  update();
}

void MapView::addFloatingWidget(QWidget* widget, const LatLng& position, Qt::Alignment alignment) {
  if (!widget) return;
  widget->setParent(this);
  floating_.push_back(Floating{widget, position, alignment});
  // setParent() hides a widget, so it has to be shown again.
  widget->show();
  placeFloating();
}

void MapView::removeFloatingWidget(QWidget* widget) {
  // Entries whose widget has been deleted are dropped along the way.
  floating_.erase(std::remove_if(floating_.begin(), floating_.end(),
                                 [&](const Floating& f) { return !f.widget || f.widget == widget; }),
                  floating_.end());
}

void MapView::placeFloating() {
  for (auto& f : floating_) {
    if (!f.widget) continue;
    // The largest of hint, minimum and current size in each direction, so placing never shrinks a
    // widget.
    const QSize s = f.widget->sizeHint().expandedTo(f.widget->minimumSize()).expandedTo(f.widget->size());
    const QPointF at = camera_.toScreen(f.position);
    // The anchor is the point of the widget that sits on the position, its centre unless an edge
    // is named. A 100 x 40 widget aligned to the bottom has its anchor at (50, 40); with the
    // position at (300, 200) its top left goes to (250, 160).
    QPointF anchor(s.width() / 2.0, s.height() / 2.0);
    if (f.alignment & Qt::AlignLeft) anchor.setX(0);
    if (f.alignment & Qt::AlignRight) anchor.setX(s.width());
    if (f.alignment & Qt::AlignTop) anchor.setY(0);
    if (f.alignment & Qt::AlignBottom) anchor.setY(s.height());
    f.widget->setGeometry(QRect((at - anchor).toPoint(), s));
  }
}

void MapView::render(QPainter& p) {
  // A widget resized while hidden hears of it only when shown.
  if (camera_.viewSize != QSizeF(size())) applyCamera(camera_);
  p.fillRect(rect(), palette().window());
  if (layer_) layer_->paint(p, size());
  for (const auto& o : overlays_) {
    if (o) o->paint(p, camera_);
  }
}

void MapView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  render(p);
}

void MapView::resizeEvent(QResizeEvent*) {
  // Set before applyCamera(), whose build then works at the current ratio.
  if (layer_) layer_->setDevicePixelRatio(devicePixelRatioF());
  applyCamera(camera_);
}

void MapView::wheelEvent(QWheelEvent* e) {
  if (!gestures_.wheelZoom) {
    // An ignored wheel event goes on to the parent, so a surrounding scroll area can still scroll.
    e->ignore();
    return;
  }
  // An ordinary wheel notch is 120 units and zooms half a level, so 240 units give one level.
  const double steps = e->angleDelta().y() / 120.0;
  if (steps == 0) return;
  applyCamera(camera_.zoomedAbout(steps * 0.5, e->position()), true);
  e->accept();
}

void MapView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  dragging_ = gestures_.dragPan;
  dragMoved_ = false;
  dragLast_ = pressAt_ = e->position();
  if (dragging_) setCursor(Qt::ClosedHandCursor);
}

void MapView::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  const QPointF pos = e->position();
  // Small jitter still counts as a click: a move of (1, 1) sums to 2 and is passed over, (2, 1)
  // sums to 3 and starts the drag. dragLast_ stays at the press until then, so the first pan
  // covers the whole distance.
  if (!dragMoved_ && (pos - pressAt_).manhattanLength() < 3) return;
  dragMoved_ = true;
  // Each step starts from the camera as it now stands, so after a limit has held the map back, it
  // follows again as soon as the pointer turns round.
  const QPointF world = camera_.screenToWorld(dragLast_);
  dragLast_ = pos;
  applyCamera(camera_.withWorldAt(world, pos), true);
}

void MapView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const bool moved = dragMoved_;
  dragging_ = false;
  dragMoved_ = false;
  unsetCursor();
  if (moved) return;
  for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it) {
    if (!*it) continue;
    const QString id = (*it)->markerAt(e->position(), camera_);
    if (!id.isEmpty()) {
      emit markerClicked(id);
      return;
    }
  }
  emit mapClicked(camera_.fromScreen(e->position()));
}

void MapView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!gestures_.doubleClickZoom || e->button() != Qt::LeftButton) return;
  applyCamera(camera_.zoomedAbout(1, e->position()), true);
}

bool MapView::event(QEvent* e) {
  if (e->type() == QEvent::Gesture) return gestureEvent(static_cast<QGestureEvent*>(e));
  if (e->type() == QEvent::ScreenChangeInternal && layer_) {
    // The window moved to another screen, perhaps of another scale: the tiles follow its ratio.
    layer_->setDevicePixelRatio(devicePixelRatioF());
    update();
  }
  if (e->type() == QEvent::NativeGesture && gestures_.pinchZoom) {
    auto* g = static_cast<QNativeGestureEvent*>(e);
    if (g->gestureType() == Qt::ZoomNativeGesture) {
      // The value is the change in scale since the previous event: 0.25 means 1.25 times larger,
      // about 0.32 levels.
      applyCamera(camera_.zoomedAbout(std::log2(1 + g->value()), g->position()), true);
      return true;
    }
  }
  return QWidget::event(e);
}

bool MapView::gestureEvent(QGestureEvent* e) {
  auto* pinch = static_cast<QPinchGesture*>(e->gesture(Qt::PinchGesture));
  if (!pinch || !gestures_.pinchZoom) return false;
  if (pinch->state() == Qt::GestureStarted) pinchStartZoom_ = camera_.zoom;
  if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) {
    // The scale factor counts from the start of the pinch, hence the stored zoom. Starting at 10,
    // a factor of 4 aims at 12; if the camera is at 11.5, only 0.5 is added. The floor of 1e-3
    // keeps the logarithm finite.
    const double target = pinchStartZoom_ + std::log2(std::max(1e-3, pinch->totalScaleFactor()));
    applyCamera(camera_.zoomedAbout(target - camera_.zoom, mapFromGlobal(pinch->centerPoint().toPoint())), true);
  }
  e->accept(pinch);
  return true;
}

void MapView::changeEvent(QEvent* e) {
  // Only a view that is itself a window reports being minimized.
  if (e->type() == QEvent::WindowStateChange && isWindow()) {
    AppLifecycle::instance().setWindowVisible(!(windowState() & Qt::WindowMinimized));
  }
  QWidget::changeEvent(e);
}

void MapView::showEvent(QShowEvent* e) {
  if (layer_) layer_->setDevicePixelRatio(devicePixelRatioF());
  QWidget::showEvent(e);
}

void MapView::hideEvent(QHideEvent* e) {
  // a map behind another page keeps no pixels of its own (its shapes are drawn again when shown)
  for (const auto& o : overlays_) {
    if (o) o->dropKeptPixels();
  }
  QWidget::hideEvent(e);
}

}  // namespace tilvex
