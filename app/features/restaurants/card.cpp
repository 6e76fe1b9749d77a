#include "features/restaurants/card.h"

#include "kit/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace restaurant_detail {

Card::Card(QWidget* child, const QString& key, QWidget* parent) : QFrame(parent) {
  if (!key.isEmpty()) setObjectName(key);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->addWidget(child);
}

void Card::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(path, theme::color(theme::white));
  p.setPen(QPen(theme::color(theme::line), 1));
  p.drawPath(path);
}

}  // namespace restaurant_detail
