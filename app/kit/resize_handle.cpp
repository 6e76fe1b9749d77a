/*
 * Turns a horizontal drag on a thin strip into steps for onDelta and a closing call to onEnd, with
 * a line that fades in as feedback. Press stores the pointer's position, each move reports the
 * distance since the last one, and release ends the drag. The line stays lit while the strip is
 * hovered or dragged.
 */
#include "kit/resize_handle.h"

#include "core/clock.h"
#include "kit/motion.h"
#include "kit/side_panel.h"
#include "kit/theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace side_panel_detail {

ResizeHandle::ResizeHandle(std::function<void(double)> onDelta, std::function<void()> onEnd, Qt::Alignment alignment,
                           QWidget* parent)
    : QWidget(parent), onDelta_(std::move(onDelta)), onEnd_(std::move(onEnd)), alignment_(alignment) {
  setObjectName(QStringLiteral("panelResizeHandle"));
  setCursor(Qt::SplitHCursor);
  setAttribute(Qt::WA_Hover);
  setFixedWidth(6);
  shade_ = new motion::Tween(this, systemClock());
}

void ResizeHandle::paintEvent(QPaintEvent*) {
  if (shade_->value() <= 0.0) return;
  QPainter p(this);
  // At the fixed width of 6, a right-aligned line starts at 4 and any other at 0.
  const int x = alignment_ & Qt::AlignRight ? width() - 2 : 0;
  QColor line = theme::color(theme::brand);
  line.setAlphaF(float(shade_->value()));
  p.fillRect(QRect(x, 0, 2, height()), line);
}

void ResizeHandle::enterEvent(QEnterEvent*) {
  hovered_ = true;
  shade_->animateTo(1.0, kHoverFadeMs);
}

void ResizeHandle::leaveEvent(QEvent*) {
  hovered_ = false;
  // During a drag the line stays although the pointer has left; the release fades it instead.
  if (!dragging_) shade_->animateTo(0.0, kHoverFadeMs);
}

void ResizeHandle::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  dragging_ = true;
  shade_->animateTo(1.0, kHoverFadeMs);
  // Screen coordinates keep the steps right even if the strip itself moves during the drag;
  // positions 300, 304, 302 report 4 and then -2.
  lastX_ = e->globalPosition().x();
  e->accept();
}

void ResizeHandle::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  const double x = e->globalPosition().x();
  const double dx = x - lastX_;
  lastX_ = x;
  // Vertical movement does nothing.
  if (dx != 0 && onDelta_) onDelta_(dx);
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent* e) {
  if (!dragging_ || e->button() != Qt::LeftButton) return;
  dragging_ = false;
  if (!hovered_) shade_->animateTo(0.0, kHoverFadeMs);
  update();
  // Also runs after a press without movement, when no step was reported.
  if (onEnd_) onEnd_();
}

}  // namespace side_panel_detail
