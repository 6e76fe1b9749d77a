/*
 * Turns mouse presses on an operations map into a ring of coordinates and hands it to the map's
 * onDrawnArea parameter. An event filter on the map view feeds pointerDown, pointerMove and
 * pointerUp, which change either corners_ or stroke_ according to the current drawMethod.
 * publishSketch() then copies the live one into sketch_, redraws the overlay layer and refreshes
 * the buttons. View events arrive only after attach() has found the map's view. Parameters are
 * read from the map again at each use, so a change of tool or a withheld callback counts from the
 * next event on.
 */
#include "features/zones/zone_drawing.h"

#include "features/map/operations_map.h"
#include "features/zones/zone_icons.h"
#include "kit/buttons.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"
#include "tilvex/view/map_overlays.h"
#include "tilvex/view/map_view.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

const QColor kSketch = theme::color(theme::routeBlue);

tilvex::LatLng latLng(const data::Point& p) { return {p.latitude, p.longitude}; }

// Multiplies the alpha instead of replacing it: a colour at 0.5 with opacity 0.12 ends at 0.06.
QColor withOpacity(QColor c, double opacity) {
  c.setAlphaF(c.alphaF() * opacity);
  return c;
}

// The pen runs along the middle of the outline, so the drawn width is 2 * radius + borderWidth,
// with 2 more for soft edges. Radius 5 with border 2.5 gives 14.5, rounded up to a side of 15,
// stored as 30 x 30 pixels.
QImage dotImage(double radius, QColor fill, QColor border, double borderWidth) {
  const double ratio = 2;
  const int side = static_cast<int>(std::ceil(2 * radius + borderWidth + 2));
  QImage img(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
  // Set before the painter is opened, so the drawing below works in logical units and not in the
  // doubled pixels.
  img.setDevicePixelRatio(ratio);
  // A new QImage starts with undefined pixels, so it has to be cleared before anything is painted.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(border, borderWidth));
  p.setBrush(fill);
  p.drawEllipse(QPointF(side / 2.0, side / 2.0), radius, radius);
  return img;
}

// An event without points counts as pointer 0, the same number that eventFilter() cancels when the
// view loses the mouse.
int pointerOf(const QMouseEvent* e) { return e->points().isEmpty() ? 0 : e->points().front().id(); }

}  // namespace

// The controls are children of the map and not of its view, so they can be built before a view
// exists; attach() adds the parts that need one.
ZoneDrawing::ZoneDrawing(OperationsMap* map) : QObject(map), map_(map) {
  visibleArea_ = components::makeButton(QStringLiteral("Görünen alanı ekle"), QStringLiteral("outlined"), map);
  visibleArea_->setObjectName(QStringLiteral("draw-visible-area"));
  visibleArea_->setIcon(zone_icons::icon(QStringLiteral("crop"), theme::color(theme::ink)));
  visibleArea_->hide();
  connect(visibleArea_, &QPushButton::clicked, this, [this] { addVisibleArea(); });

  panel_ = new QFrame(map);
  panel_->setObjectName(QStringLiteral("draw-controls"));
  theme::setRole(panel_, "draw-bar");
  auto* row = new QHBoxLayout(panel_);
  row->setContentsMargins(10, 4, 10, 4);
  row->setSpacing(6);
  panelText_ = components::makeLabel(QString(), theme::TextStyle::label, panel_);
  panelText_->setObjectName(QStringLiteral("draw-controls-text"));
  row->addWidget(panelText_, 0, Qt::AlignVCenter);
  undo_ = components::makeButton(QStringLiteral("Son noktayı sil"), QStringLiteral("text"), panel_);
  undo_->setObjectName(QStringLiteral("corner-undo"));
  cancel_ = components::makeCancelButton(panel_);
  cancel_->setObjectName(QStringLiteral("corner-cancel"));
  finish_ = components::makeButton(QStringLiteral("Bitir"), QStringLiteral("filled"), panel_);
  finish_->setObjectName(QStringLiteral("corner-finish"));
  for (auto* b : {undo_, cancel_, finish_}) {
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    row->addWidget(b, 0, Qt::AlignVCenter);
  }
  visibleArea_->setAutoDefault(false);
  visibleArea_->setFocusPolicy(Qt::NoFocus);
  connect(undo_, &QPushButton::clicked, this, [this] { removeLastCorner(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { resetSketch(); });
  connect(finish_, &QPushButton::clicked, this, [this] { finishCorners(); });
  panel_->hide();

  // Both callbacks hold this object: the first tells whether a sketch is under way, the second
  // drops it.
  map_->setSketchHooks([this] { return active(); }, [this] { resetSketch(); });
  map_->installEventFilter(this);
  connect(map_, &OperationsMap::viewReady, this, [this] { attach(); });
  connect(map_, &OperationsMap::rebuilt, this, [this] { syncControls(); });
  // The view may have been ready before this object connected to viewReady, so that case is caught
  // here.
  if (map_->mapReady()) attach();
  syncControls();
}

// The layer is a child of this object and is deleted right after this body, so the view has to let
// go of it first. view_ is a QPointer and reads null if the view died earlier.
ZoneDrawing::~ZoneDrawing() {
  if (view_ && layer_) view_->removeOverlay(layer_);
}

void ZoneDrawing::attach() {
  // Both the constructor and viewReady may lead here; a view that is already held is not filtered
  // or given a layer twice.
  if (view_ || !map_->mapView()) return;
  view_ = map_->mapView();
  viewObject_ = view_.data();
  layer_ = new tilvex::OverlayLayer(this);
  view_->addOverlay(layer_);  // above the map's marker layer
  view_->installEventFilter(this);
  drawSketch();
  syncControls();
}

data::Point ZoneDrawing::latLngAt(QPointF position) const {
  // Without a view there is no camera to convert with, and the caller gets a default point.
  if (!view_) return {};
  const tilvex::LatLng p = view_->camera().fromScreen(position);
  return {p.latitude, p.longitude};
}

void ZoneDrawing::message(const QString& text) const {
  if (map_->params().onDrawMessage) map_->params().onDrawMessage(text);
}

// ---- pointer ------------------------------------------------------------------------------

void ZoneDrawing::pointerDown(int pointer, QPointF position, Qt::MouseButtons buttons) {
  const auto& params = map_->params();
  if (!params.drawMethod || !map_->mapReady() || !(buttons & Qt::LeftButton)) return;
  const data::Point point = latLngAt(position);
  if (*params.drawMethod == ZoneDrawMethod::corners) {
    // The press is only remembered, because it may turn out to be a pan; pointerUp() decides. The
    // coordinate is taken now, since a pan would put another place under the same screen position.
    pendingCorner_ = PendingCorner{pointer, position, point};
  } else if (params.onDrawnArea) {
    // A stroke starts only when somebody can receive its ring. Publishing at once brings up the
    // drawing text before the first move.
    stroke_.emplace(pointer, position, point);
    publishSketch();
  }
}

void ZoneDrawing::pointerMove(int pointer, QPointF position) {
  if (!stroke_ || stroke_->pointer() != pointer) return;
  // A redraw is asked for only when add() reports true, and through the queue, since moves come in
  // quick succession.
  if (stroke_->add(position, latLngAt(position))) scheduleSketch();
}

void ZoneDrawing::pointerUp(int pointer, QPointF position) {
  if (stroke_ && stroke_->pointer() == pointer) {
    // The stroke is moved out and stroke_ emptied before any callback runs, so a receiver that
    // looks at this object finds no stroke in progress. The release position is added because the
    // last move may lie short of it.
    freehand::FreehandStroke stroke = std::move(*stroke_);
    stroke.add(position, latLngAt(position));
    stroke_.reset();
    publishSketch();
    const auto outcome = stroke.finish();
    if (outcome.kind == freehand::FreehandOutcomeKind::area) {
      if (map_->params().onDrawnArea) map_->params().onDrawnArea(outcome.points);
    } else {
      message(QStringLiteral("Alan eklenmedi: fareyi basılı tutup alanın çevresini biraz daha geniş çizin."));
    }
    return;
  }
  // Taken and cleared on each release that reaches this point, so one press can give one corner at
  // most.
  const auto pending = pendingCorner_;
  pendingCorner_.reset();
  const auto& params = map_->params();
  // The method is tested again because the tool may have changed between press and release. A
  // release too far from its press was a pan and adds nothing.
  if (!pending || pending->pointer != pointer || params.drawMethod != ZoneDrawMethod::corners ||
      !freehand::cornerPressIsTap(pending->position, position)) {
    return;
  }
  if (!params.onDrawnArea) {
    message(QStringLiteral("Alan hazırlanıyor; birazdan yeniden deneyin."));
    return;
  }
  std::vector<QPointF> screens;
  screens.reserve(corners_.size());
  // Corners are stored as coordinates and projected with the present camera, so the closeness of a
  // click to a corner is judged on the screen as it looks now, also after a pan or zoom.
  for (const auto& c : corners_) screens.push_back(view_ ? view_->camera().toScreen(latLng(c)) : QPointF());
  switch (freehand::cornerClickAction(screens, pending->position)) {
    case freehand::CornerClickAction::add:
      corners_.push_back(pending->point);
      publishSketch();
      break;
    // Takes the same way as the finish button, including its check for at least three points.
    case freehand::CornerClickAction::close: finishCorners(); break;
    case freehand::CornerClickAction::duplicate: break;
    case freehand::CornerClickAction::full:
      message(QStringLiteral("En fazla 250 nokta konabilir. “Bitir”e basın."));
      break;
  }
}

void ZoneDrawing::pointerCancel(int pointer) {
  // A waiting corner is dropped for whichever pointer is cancelled, a stroke only for its own.
  pendingCorner_.reset();
  if (stroke_ && stroke_->pointer() == pointer) {
    stroke_.reset();
    publishSketch();
  }
}

// Returning true hides an event from the view. That happens for the press, moves and release of a
// pen stroke, so the map does not pan under the pen; everything else passes through.
bool ZoneDrawing::eventFilter(QObject* watched, QEvent* event) {
  if (watched == map_ && event->type() == QEvent::Resize) {
    placeControls();
    return false;
  }
  if (watched != viewObject_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      pointerDown(pointerOf(e), e->position(), e->buttons() | e->button());
      // A pen stroke owns the press; in corners mode the map still pans.
      return stroke_.has_value();
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (!stroke_) return false;
      pointerMove(pointerOf(e), e->position());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) return false;
      // Read before pointerUp(), which empties stroke_. The view did not see the press of a
      // stroke, so it must not see its release either.
      const bool drawing = stroke_.has_value();
      pointerUp(pointerOf(e), e->position());
      return drawing;
    }
    case QEvent::UngrabMouse:
    case QEvent::Hide:
      // The view lost the pointer (another window took it): the press is gone.
      pointerCancel(0);
      break;
    default: break;
  }
  return false;
}

// ---- operations ---------------------------------------------------------------------------

void ZoneDrawing::finishCorners() {
  const auto ring = freehand::cornerOutline(corners_);
  // On too few points the corners stay, so the operator can go on from them.
  if (ring.size() < 3) {
    message(QStringLiteral("Alanı kapatmak için en az 3 nokta koyun."));
    return;
  }
  if (!map_->params().onDrawnArea) return;
  // Cleared before the callback, which therefore finds no sketch in progress; ring is a separate
  // value and is not affected.
  corners_.clear();
  publishSketch();
  map_->params().onDrawnArea(ring);
}

void ZoneDrawing::removeLastCorner() {
  if (corners_.empty()) return;
  corners_.pop_back();
  publishSketch();
}

void ZoneDrawing::resetSketch() {
  corners_.clear();
  stroke_.reset();
  // Forgetting the press as well keeps a button that is still held from adding a corner on
  // release.
  pendingCorner_.reset();
  publishSketch();
}

void ZoneDrawing::addVisibleArea() {
  if (!view_ || !map_->params().onDrawnArea) return;
  const auto& camera = view_->camera();
  const QSizeF size = camera.viewSize;
  // Each limit starts at the opposite extreme, so the first corner replaces all four. With corner
  // latitudes 41.0 and 40.9, north goes from -90 to 41.0 and south from 90 to 40.9.
  double north = -90, south = 90, east = -180, west = 180;
  for (const QPointF corner : {QPointF(0, 0), QPointF(size.width(), 0), QPointF(0, size.height()),
                               QPointF(size.width(), size.height())}) {
    const auto p = camera.fromScreen(corner);
    north = std::max(north, p.latitude);
    south = std::min(south, p.latitude);
    east = std::max(east, p.longitude);
    west = std::min(west, p.longitude);
  }
  map_->params().onDrawnArea(freehand::visibleRectangle(north, south, east, west));
}

// ---- sketch -------------------------------------------------------------------------------

void ZoneDrawing::publishSketch() {
  // A stroke hides the corners while it lasts; once it ends the next call shows corners_ again.
  sketch_ = stroke_ ? stroke_->points() : corners_;
  ++publications_;
  drawSketch();
  syncControls();
}

void ZoneDrawing::scheduleSketch() {
  if (sketchScheduled_) return;
  sketchScheduled_ = true;
  // The next turn of the event loop: however many moves arrive, one redraw per frame.
  QPointer<ZoneDrawing> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self) return;
        // Cleared before publishing, so a later move can queue the next redraw.
        self->sketchScheduled_ = false;
        self->publishSketch();
      },
      Qt::QueuedConnection);
}

void ZoneDrawing::drawSketch() {
  if (!layer_) return;
  std::vector<tilvex::LatLng> points;
  points.reserve(sketch_.size());
  for (const auto& p : sketch_) points.push_back(latLng(p));
  std::vector<tilvex::PolygonOverlay> polygons;
  std::vector<tilvex::PolylineOverlay> lines;
  std::vector<tilvex::MarkerOverlay> dots;
  // What appears grows with the points: one gives a dot, two add the line, three add the fill and
  // the closing edge. An empty sketch sends empty lists, which wipes the layer.
  if (points.size() >= 3) {
    tilvex::PolygonOverlay fill;
    fill.id = QStringLiteral("sketch-fill");
    fill.outer = points;
    fill.fill = withOpacity(kSketch, 0.12);
    polygons.push_back(std::move(fill));
  }
  if (points.size() >= 2) {
    tilvex::PolylineOverlay line;
    line.id = QStringLiteral("sketch-line");
    line.points = points;
    line.stroke.color = kSketch;
    line.stroke.width = 3;
    lines.push_back(std::move(line));
  }
  if (points.size() >= 3) {
    // The edge back to the start is drawn apart and dashed, because the ring is not closed yet.
    // With two points it would only lie on top of the line.
    tilvex::PolylineOverlay closing;
    closing.id = QStringLiteral("sketch-closing");
    closing.points = {points.back(), points.front()};
    closing.stroke.color = withOpacity(kSketch, 0.55);
    closing.stroke.width = 2;
    closing.stroke.dashPattern = {3, 2.5};  // 6 px dashes, 5 px gaps at 2 px
    lines.push_back(std::move(closing));
  }
  // Pen strokes get no dots, or each of their samples would become a marker. The two images are
  // painted once and shared from then on.
  if (!stroke_) {
    static const QImage corner = dotImage(5, Qt::white, kSketch, 2.5);
    static const QImage first = dotImage(8, theme::color(theme::zoneMint), theme::color(theme::brand), 2.5);
    for (std::size_t i = 0; i < points.size(); ++i) {
      tilvex::MarkerOverlay m;
      m.id = QStringLiteral("sketch-corner-") + QString::number(i);
      m.position = points[i];
      // The first dot changes its look at three corners, the number finishCorners() needs for a
      // ring.
      m.image = (i == 0 && points.size() >= 3) ? first : corner;
      dots.push_back(std::move(m));
    }
  }
  layer_->setPolygons(std::move(polygons));
  layer_->setPolylines(std::move(lines));
  layer_->setMarkers(std::move(dots));
}

void ZoneDrawing::syncControls() {
  const auto& params = map_->params();
  const bool on = params.drawMethod.has_value() && view_ && view_->isVisible();
  const bool canAdd = static_cast<bool>(params.onDrawnArea);
  visibleArea_->setVisible(on);
  visibleArea_->setEnabled(canAdd);
  bool panel = false;
  // Undo, cancel and finish are left out during a stroke; the text names Esc as the way to give it
  // up.
  if (on && stroke_) {
    panel = true;
    panelText_->setText(QStringLiteral("Çiziliyor… Bırakınca alan eklenir · Esc: vazgeç"));
    for (auto* b : {undo_, cancel_, finish_}) b->hide();
  } else if (on && *params.drawMethod == ZoneDrawMethod::corners) {
    panel = true;
    panelText_->setText(corners_.empty() ? QStringLiteral("İlk noktayı koyun")
                                         : QString::number(corners_.size()) + QStringLiteral(" nokta"));
    for (auto* b : {undo_, cancel_, finish_}) b->show();
    undo_->setEnabled(!corners_.empty());
    cancel_->setEnabled(!corners_.empty());
    // Three corners enable the button, but finishCorners() counts again on the outline it
    // computes.
    finish_->setEnabled(corners_.size() >= 3 && canAdd);
  }
  panel_->setVisible(panel);
  placeControls();
}

// Each control is sized before it is moved, since the panel's place depends on its height: a map
// 600 high and a panel 40 high give y = 530, with 30 px left below. Hidden controls are skipped
// and placed when syncControls() shows them.
void ZoneDrawing::placeControls() {
  if (visibleArea_->isVisible()) {
    visibleArea_->adjustSize();
    visibleArea_->move(12, 12);
    visibleArea_->raise();
  }
  if (panel_->isVisible()) {
    panel_->setMaximumWidth(std::max(0, map_->width() - 72));
    panel_->adjustSize();
    panel_->move(12, map_->height() - 30 - panel_->height());
    panel_->raise();
  }
}
