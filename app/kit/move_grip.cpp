/*
 * Draws a small rounded handle and turns mouse input on it into callbacks: global positions during
 * a drag, the last one on release, a side swap on a double click and a cancel when the drag is cut
 * off. Hovering or dragging keeps the handle in its active colour; shade_ fades between idle (0)
 * and active (1).
 */
#include "kit/move_grip.h"

#include "core/clock.h"
#include "kit/motion.h"
#include "kit/side_panel.h"
#include "kit/theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace side_panel_detail {

MoveGrip::MoveGrip(std::function<void(QPoint)> onMove, std::function<void(QPoint)> onMoveEnd,
                   std::function<void()> onSwapSide, QWidget* parent)
    : QWidget(parent),
      onMove_(std::move(onMove)),
      onMoveEnd_(std::move(onMoveEnd)),
      onSwapSide_(std::move(onSwapSide)) {
  setObjectName(QStringLiteral("side-panel-grip"));
  setFixedSize(72, 14);
  setCursor(Qt::OpenHandCursor);
  setToolTip(QStringLiteral("Sola veya sağa sürükleyin"));
  setAttribute(Qt::WA_Hover);
  shade_ = new motion::Tween(this, systemClock());
}

void MoveGrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QColor idle = theme::color(theme::strongLine);
  const QColor active = theme::color(theme::brand);
  const double v = shade_->value();
  // Each channel is mixed linearly: at v = 0.25 the colour is a quarter of the way from idle to
  // active.
  p.setBrush(QColor::fromRgbF(float(idle.redF() + (active.redF() - idle.redF()) * v),
                              float(idle.greenF() + (active.greenF() - idle.greenF()) * v),
                              float(idle.blueF() + (active.blueF() - idle.blueF()) * v)));
  p.drawRoundedRect(QRectF((width() - 40) / 2.0, (height() - 4) / 2.0, 40, 4), 2, 2);
}

void MoveGrip::enterEvent(QEnterEvent*) {
  hovered_ = true;
  shade_->animateTo(1.0, kHoverFadeMs);
}

void MoveGrip::leaveEvent(QEvent*) {
  hovered_ = false;
  // A drag keeps the active colour after the pointer leaves; its release or cancel starts the fade
  // instead.
  if (!dragging_) shade_->animateTo(0.0, kHoverFadeMs);
}

void MoveGrip::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  dragging_ = true;
  // Stored at the press too, so a release without any movement still hands onMoveEnd_ a current
  // position.
  lastPosition_ = e->globalPosition().toPoint();
  setCursor(Qt::ClosedHandCursor);
  shade_->animateTo(1.0, kHoverFadeMs);
}

void MoveGrip::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  lastPosition_ = e->globalPosition().toPoint();
  if (onMove_) onMove_(lastPosition_);
}

void MoveGrip::mouseReleaseEvent(QMouseEvent* e) {
  if (!dragging_ || e->button() != Qt::LeftButton) return;
  // Cleared before the callback, so a cancelDrag that follows finds no drag and a finished move
  // isn't also cancelled.
  dragging_ = false;
  setCursor(Qt::OpenHandCursor);
  if (!hovered_) shade_->animateTo(0.0, kHoverFadeMs);
  if (onMoveEnd_) onMoveEnd_(lastPosition_);
}

// Qt delivers the second press here instead of to mousePressEvent, so it starts no drag; the first
// click has already gone through press and release, onMoveEnd_ included.
void MoveGrip::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && onSwapSide_) onSwapSide_();
}

// A release arriving after a cancel is ignored because dragging_ is false, so onMoveEnd_ doesn't
// run for that drag.
void MoveGrip::cancelDrag() {
  if (!dragging_) return;
  dragging_ = false;
  setCursor(Qt::OpenHandCursor);
  if (!hovered_) shade_->animateTo(0.0, kHoverFadeMs);
  if (onCancel_) onCancel_();
}

bool MoveGrip::event(QEvent* e) {
  // The system took the pointer away: the drag is cancelled.
  if (e->type() == QEvent::UngrabMouse || e->type() == QEvent::WindowDeactivate) cancelDrag();
  return QWidget::event(e);
}

}  // namespace side_panel_detail
