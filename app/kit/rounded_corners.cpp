#include "kit/rounded_corners.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace components {

namespace {

// The part of a corner's square (radius on a side, in its own coordinates) that lies outside
// the rounded shape.
QPainterPath outsideCorner(int corner, int radius) {
  const double r = radius;
  QPainterPath square;
  square.addRect(QRectF(0, 0, r, r));
  QPainterPath disk;
  disk.addEllipse(QPointF(corner % 2 ? 0 : r, corner / 2 ? 0 : r), r, r);
  return square.subtracted(disk);
}

// The part outside the shape painted in black over a transparent image of the corner's square.
QImage outsideCover(int corner, int radius, double ratio) {
  QImage cover(QSize(radius, radius) * ratio, QImage::Format_ARGB32_Premultiplied);
  cover.setDevicePixelRatio(ratio);
  cover.fill(Qt::transparent);
  QPainter p(&cover);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(outsideCorner(corner, radius), Qt::black);
  return cover;
}

QRegion clearOfShape(int corner, int radius) {
  const QImage cover = outsideCover(corner, radius, 1);
  QRegion out;
  for (int y = 0; y < radius; ++y)
    for (int x = 0; x < radius; ++x)
      if (qAlpha(cover.pixel(x, y)) == 255) out += QRect(x, y, 1, 1);
  return out;
}

}  // namespace

RoundedCorner::RoundedCorner(int corner, int radius, QWidget* host)
    : QWidget(host), corner_(corner), radius_(radius), clear_(clearOfShape(corner, radius)) {
  setObjectName(QStringLiteral("rounded-corner"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  resize(radius, radius);
}

void RoundedCorner::forgetBackdrop() {
  backdrop_ = QImage();
  update();
}

void RoundedCorner::paintEvent(QPaintEvent*) {
  // A window's corner shows the windows under it: it follows the window's place on screen.
  const QPoint at = parentWidget()->isWindow() ? mapToGlobal(QPoint(0, 0)) : mapTo(window(), QPoint(0, 0));
  const double ratio = devicePixelRatioF();
  if (backdrop_.isNull() || at != backdropAt_ || ratio != backdrop_.devicePixelRatio()) {
    backdrop_ = backdrop(ratio);
    backdropAt_ = at;
  }
  QPainter p(this);
  p.drawImage(QPointF(0, 0), backdrop_);
}

void RoundedCorner::changeEvent(QEvent* event) {
  // A new look reaching this corner is the look of what lies behind it too.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) forgetBackdrop();
  QWidget::changeEvent(event);
}

// What lies behind the host under this square, cut to the part outside the shape.
QImage RoundedCorner::backdrop(double ratio) const {
  QImage out(QSize(radius_, radius_) * ratio, QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(ratio);
  out.fill(Qt::transparent);
  if (parentWidget()->isWindow()) {
    paintWindowsBehind(out);
  } else {
    paintAncestors(out);
  }
  QPainter p(&out);
  p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  p.drawImage(QPointF(0, 0), outsideCover(corner_, radius_, ratio));
  return out;
}

// A window host (a dialog shaped as a card) stands over the windows it was opened from:
// each of them, from the lowest, as it draws itself with its children (the scrim dimming
// it included) and cut to its own shape, as the screen shows them under this square.
void RoundedCorner::paintWindowsBehind(QImage& out) const {
  std::vector<QWidget*> below;
  QWidget* host = parentWidget();
  for (QWidget* w = host->parentWidget() ? host->parentWidget()->window() : nullptr;
       w && std::find(below.begin(), below.end(), w) == below.end();
       w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
    below.push_back(w);
  const QRect square(mapToGlobal(QPoint(0, 0)), size());
  QImage layer(out.size(), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(out.devicePixelRatio());
  for (auto it = below.rbegin(); it != below.rend(); ++it) {
    QWidget* w = *it;
    if (!w->isVisible()) continue;
    const QRect local = square.translated(-w->mapToGlobal(QPoint(0, 0)));
    const QRect part = local & w->rect();
    if (part.isEmpty()) continue;
    layer.fill(Qt::transparent);
    w->render(&layer, part.topLeft() - local.topLeft(), QRegion(part),
              QWidget::DrawWindowBackground | QWidget::DrawChildren);
    QPainter p(&out);
    p.setClipRegion((w->mask().isEmpty() ? QRegion(w->rect()) : w->mask()).translated(-local.topLeft()));
    p.drawImage(QPointF(0, 0), layer);
  }
}

// What the host's ancestors paint under this square.
void RoundedCorner::paintAncestors(QImage& out) const {
  const double ratio = out.devicePixelRatio();
  std::vector<QWidget*> below;
  for (QWidget* w = parentWidget() ? parentWidget()->parentWidget() : nullptr; w;
       w = w->isWindow() ? nullptr : w->parentWidget())
    below.push_back(w);
  QImage layer(out.size(), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(ratio);
  for (auto it = below.rbegin(); it != below.rend(); ++it) {
    QWidget* w = *it;
    // Only what each one paints itself (its children are the host and its neighbours),
    // each rendered alone and laid over the ones below it.
    layer.fill(Qt::transparent);
    w->render(&layer, QPoint(), QRegion(QRect(mapTo(w, QPoint(0, 0)), size())),
              w->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    QPainter p(&out);
    p.drawImage(QPointF(0, 0), layer);
  }
}

std::vector<QWidget*> makeRoundedCorners(QWidget* host, int radius) {
  std::vector<QWidget*> out;
  for (int corner = 0; corner < 4; ++corner) out.push_back(new RoundedCorner(corner, radius, host));
  return out;
}

std::vector<QWidget*> roundedCornersOf(QWidget* host) {
  std::vector<QWidget*> out;
  for (QObject* o : host->children()) {
    if (auto* c = dynamic_cast<RoundedCorner*>(o)) out.push_back(c);
  }
  return out;
}

void placeRoundedCorners(QWidget* host, const std::vector<QWidget*>& corners, bool raise) {
  if (raise) {
    // Raised only when something came above them: a raise repaints what it raises.
    std::vector<QWidget*> top;
    const QObjectList& kids = host->children();
    for (auto it = kids.crbegin(); it != kids.crend() && top.size() < corners.size(); ++it) {
      if (auto* w = qobject_cast<QWidget*>(*it)) top.insert(top.begin(), w);
    }
    if (top != corners) {
      for (QWidget* c : corners) c->raise();
    }
  }
  QRegion shape(host->rect());
  for (std::size_t corner = 0; corner < corners.size(); ++corner) {
    auto* c = static_cast<RoundedCorner*>(corners[corner]);
    const QPoint at(corner % 2 ? host->width() - c->width() : 0, corner / 2 ? host->height() - c->height() : 0);
    c->move(at);
    c->show();
    shape -= c->clear().translated(at);
  }
  host->setMask(shape);
}

}  // namespace components
