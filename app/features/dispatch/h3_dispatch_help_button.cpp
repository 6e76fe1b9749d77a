/*
 * Paints a round question mark by hand and forwards clicks to a callback, which may be empty.
 */
#include "features/dispatch/h3_dispatch_help_button.h"

#include "kit/theme.h"

#include <QPainter>

H3DispatchHelpButton::H3DispatchHelpButton(const QString& label, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent) {
  setFixedSize(20, 20);
  setCursor(Qt::PointingHandCursor);
  // The painted "?" does not say which setting it explains, so the label goes into the accessible
  // name and the tooltip.
  setAccessibleName(label + QStringLiteral(": açıklama"));
  setToolTip(label + QStringLiteral(": açıklama"));
  connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
}

void H3DispatchHelpButton::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(theme::color(theme::strongLine), 1));
  g.setBrush(underMouse() ? theme::color(theme::fieldFill) : QColor(Qt::white));
  // The 1 px pen reaches half a pixel to each side of the path: from 0.5 to 19.5 the ring covers 0
  // to 20, just inside the fixed size.
  g.drawEllipse(QRectF(0.5, 0.5, 19, 19));
  g.setPen(theme::color(theme::mutedInk));
  g.setFont(theme::font(theme::TextStyle::label, 800));
  g.drawText(rect(), Qt::AlignCenter, QStringLiteral("?"));
}
