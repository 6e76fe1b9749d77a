/*
 * Lays out one child in a frame and leaves the painting of the frame itself to the theme.
 */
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
  // The layout makes the card the child's parent, so the card owns and deletes it from here on.
  column->addWidget(child);
}

void Card::paintEvent(QPaintEvent*) { theme::paintCard(*this); }

}  // namespace restaurant_detail
