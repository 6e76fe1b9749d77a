/*
 * Paints a white card and fits a panel's content into it. The panel sets up its rounded corners
 * once, and each resize places them again for the new size.
 */
#include <QPainter>
#include <QVBoxLayout>

#include "kit/panel.h"
#include "kit/rounded_corners.h"
#include "kit/theme.h"

namespace components {

void paintCard(QWidget* w, double radius) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme::color(theme::line), 1));
  p.setBrush(theme::color(theme::white));
  // The half-pixel inset centres the 1-pixel pen inside the widget: at width 100 the outline runs
  // from 0.5 to 99.5, so no side is cut off.
  p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

Panel::Panel(QWidget* child, int padding, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("panel"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(padding, padding, padding, padding);
  if (child) l->addWidget(child);
  makeRoundedCorners(this, 12);
}

// The radius must match the one given to makeRoundedCorners, or border and clipped corners would
// part.
void Panel::paintEvent(QPaintEvent*) { paintCard(this, 12); }

void Panel::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  // Clip the content to the rounded shape, smoothed along the arcs.
  placeRoundedCorners(this, roundedCornersOf(this), true);
}

}  // namespace components
