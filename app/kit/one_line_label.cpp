/*
 * Sizes and paints a label that keeps to one line where it can. The size hints tell a layout how
 * much width to offer and how little it may give; paintEvent then looks at the width received and
 * either leaves the drawing to QLabel or draws an elided copy, so text() itself stays whole.
 */
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "kit/one_line_label.h"

namespace components {

using theme::TextStyle;

OneLineLabel::OneLineLabel(const QString& text, TextStyle style, QWidget* parent, QColor color) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(text);
  theme::applyTextStyle(this, style, color);
}

QSize OneLineLabel::sizeHint() const {
  if (!wordWrap()) return QLabel::sizeHint();
  const QMargins m = contentsMargins();
  // The text's exact advance, rounded up, with a pixel to spare: word wrapping breaks a
  // line that is a fraction of a pixel wider than its room.
  const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 2 + m.left() + m.right();
  // The height is asked for this same width, so the hint is one line high; an advance of 80.3
  // without margins gives 81 + 2 = 83.
  return {width, heightForWidth(width)};
}

QSize OneLineLabel::minimumSizeHint() const {
  QSize size = QLabel::minimumSizeHint();
  if (!wordWrap()) {
    const QMargins m = contentsMargins();
    // The smaller of the two wins, so a text narrower than an ellipsis does not have its minimum
    // raised.
    size.setWidth(
        std::min(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + m.left() + m.right()));
  }
  return size;
}

void OneLineLabel::paintEvent(QPaintEvent* event) {
  const QRect box = contentsRect();
  if (wordWrap() || fontMetrics().horizontalAdvance(text()) <= box.width()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  painter.drawText(box, int(alignment()) | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
}

}  // namespace components
