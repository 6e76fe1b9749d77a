/*
 * Measures and paints text character by character, giving digits one shared advance taken from the
 * current font. The size hint and the painting both rest on figureWidth and textWidth, so the
 * width asked for is the width drawn.
 */
#include "kit/figure_label.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace components {

FigureLabel::FigureLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

double FigureLabel::figureWidth() const {
  const QFontMetricsF fm(font());
  double widest = 0;
  for (QChar d = u'0'; d <= u'9'; d = QChar(d.unicode() + 1)) widest = std::max(widest, fm.horizontalAdvance(d));
  return widest;
}

// With a widest digit of 8 and a comma of 3, "1,11" measures 8 + 3 + 8 + 8 = 27. advanceOf in
// paintEvent must follow the same rule.
double FigureLabel::textWidth() const {
  const QFontMetricsF fm(font());
  const double figure = figureWidth();
  double width = 0;
  for (const QChar c : text()) width += c.isDigit() ? figure : fm.horizontalAdvance(c);
  return width;
}

QSize FigureLabel::sizeHint() const {
  const QFontMetricsF fm(font());
  const QMargins m = contentsMargins();
  return QSize(int(std::ceil(textWidth())) + m.left() + m.right(), int(std::ceil(fm.height())) + m.top() + m.bottom());
}

void FigureLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  p.setPen(palette().color(foregroundRole()));
  const QFontMetricsF fm(font());
  const QRectF box = QRectF(contentsRect());
  const double figure = figureWidth();
  const auto advanceOf = [&](QChar c) { return c.isDigit() ? figure : fm.horizontalAdvance(c); };
  QString shown = text();
  double width = textWidth();
  if (width > box.width()) {
    // A text wider than the label keeps its beginning, a figure its sign and leading digits,
    // and is cut at the right with an ellipsis, whatever its alignment.
    const QChar ellipsis(0x2026);
    // In a box of 30 with an ellipsis of 9, room is 21: two digits of 8 fit (16), a third would
    // reach 24. A box narrower than the ellipsis keeps no character.
    const double room = box.width() - fm.horizontalAdvance(ellipsis);
    double used = 0;
    qsizetype kept = 0;
    while (kept < shown.size() && used + advanceOf(shown[kept]) <= room) used += advanceOf(shown[kept++]);
    shown = shown.left(kept) + ellipsis;
    width = used + fm.horizontalAdvance(ellipsis);
  }
  double x = box.left();
  if (alignment() & Qt::AlignRight) x = box.right() - width;
  if (alignment() & Qt::AlignHCenter) x = box.left() + (box.width() - width) / 2;
  // drawText at a point takes the baseline, so the ascent is added to the top of the vertically
  // centred line.
  const double baseline = box.top() + (box.height() - fm.height()) / 2 + fm.ascent();
  for (const QChar c : shown) {
    const double advance = advanceOf(c);
    // a figure stands in the middle of its cell
    const double inset = c.isDigit() ? (figure - fm.horizontalAdvance(c)) / 2 : 0;
    p.drawText(QPointF(x + inset, baseline), QString(c));
    x += advance;
  }
}

}  // namespace components
