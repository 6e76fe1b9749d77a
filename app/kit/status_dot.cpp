/*
 * Fills an ellipse across the widget's fixed square in the stored colour; setColor() asks for the
 * repaint.
 */
#include <QPainter>

#include "kit/status_dot.h"

namespace components {

StatusDot::StatusDot(QColor color, int size, QWidget* parent) : QWidget(parent), color_(color) {
  setFixedSize(size, size);
}

void StatusDot::setColor(QColor color) {
  color_ = color;
  update();
}

void StatusDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Without a pen the dot has no outline.
  p.setPen(Qt::NoPen);
  p.setBrush(color_);
  p.drawEllipse(QRectF(rect()));
}

}  // namespace components
