/*
 * Shows one help scene at the fixed ratio 100:64. The layout asks heightForWidth() for a height,
 * and paintEvent() fits the drawing into the box it gets.
 */
#include "features/dispatch/h3_help_picture.h"

#include "features/dispatch/h3_help_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

H3HelpPicture::H3HelpPicture(H3HelpScene scene, QWidget* parent) : QWidget(parent), scene_(std::move(scene)) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int H3HelpPicture::heightForWidth(int width) const { return int(std::round(width / 1.5625)); }

void H3HelpPicture::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.setRenderHint(QPainter::Antialiasing);
  // Keep 100:64 inside the widget's box.
  QSizeF size(width(), width() / 1.5625);
  // A box of 300 by 100 would need a height of 192, so the height rules: 156.25 by 100, placed at
  // the top left.
  if (size.height() > height()) size = QSizeF(height() * 1.5625, height());
  const QRectF box(QPointF(0, 0), size);
  QPainterPath clip;
  clip.addRoundedRect(box, 12, 12);
  g.save();
  g.setClipPath(clip);
  H3HelpPainter(&scene_).paint(g, size);
  g.restore();
  g.setPen(QPen(QColor(0xE4E1D9), 1));
  g.drawPath(clip);
}
