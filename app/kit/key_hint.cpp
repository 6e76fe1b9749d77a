/*
 * Draws a key name centred in a small rounded box whose size is fixed at construction. The font
 * must be set before the size is taken, because sizeHint() measures the label with the widget's
 * own font.
 */
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "kit/key_hint.h"
#include "kit/theme.h"

namespace components {

KeyHint::KeyHint(const QString& label, QWidget* parent) : QWidget(parent), label_(label) {
  QFont f(QString::fromLatin1(theme::fontFamily));
  f.setPointSizeF(10.5 * 0.75);
  f.setWeight(QFont::DemiBold);
  setFont(f);
  setFixedSize(sizeHint());
}

QSize KeyHint::sizeHint() const {
  const QFontMetricsF fm(font());
  // Leaves 6 pixels on each side of the text. The height is 18: 10.5 * 1.3 is 13.65, rounded up to
  // 14, plus 4.
  return QSize(static_cast<int>(std::ceil(fm.horizontalAdvance(label_))) + 12,
               static_cast<int>(std::ceil(10.5 * 1.3)) + 4);
}

void KeyHint::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme::color(theme::line), 1));
  p.setBrush(theme::color(theme::fieldFill));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.setPen(theme::color(theme::mutedInk));
  p.drawText(QRectF(rect()), Qt::AlignCenter, label_);
}

}  // namespace components
