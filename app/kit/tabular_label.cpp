/*
 * Measures and paints one line of text with each digit in a cell as wide as the font's widest
 * digit. sizeHint and paintEvent both take the width from tabularWidth, so the room asked for fits
 * what is drawn. Other characters are gathered into runs and handled whole, which keeps their
 * kerning.
 */
#include <QLabel>
#include <QPainter>

#include <algorithm>

#include "kit/tabular_label.h"

namespace components {

using theme::TextStyle;

TabularLabel::TabularLabel(const QString& text, TextStyle style, QWidget* parent, QColor color) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(text);
  theme::applyTextStyle(this, style, color);
}

namespace {
int figureWidth(const QFontMetrics& metrics) {
  int widest = 0;
  for (char d = '0'; d <= '9'; ++d) widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(d)));
  return widest;
}
}  // namespace

int TabularLabel::tabularWidth(const QFontMetrics& metrics, const QString& text) {
  const int figure = figureWidth(metrics);
  int width = 0;
  QString run;
  for (const QChar c : text) {
    if (c.isDigit()) {
      width += metrics.horizontalAdvance(run) + figure;
      run.clear();
    } else {
      run += c;
    }
  }
  return width + metrics.horizontalAdvance(run);
}

QSize TabularLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  return {tabularWidth(fontMetrics(), text()) + 1 + m.left() + m.right(),
          fontMetrics().height() + m.top() + m.bottom()};
}

void TabularLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  const QFontMetrics metrics = fontMetrics();
  const QRect box = contentsRect();
  const int figure = figureWidth(metrics);
  const int width = tabularWidth(metrics, text());
  int x = box.left();
  // box.right() is the last pixel inside the box, hence the + 1: in a box 100 px wide from x 0, a
  // text of 30 px starts at 99 + 1 - 30 = 70.
  if (alignment() & Qt::AlignRight)
    x = box.right() + 1 - width;
  else if (alignment() & Qt::AlignHCenter)
    x = box.left() + (box.width() - width) / 2;
  // drawText wants the baseline, not the top of the line.
  const int baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
  QString run;
  auto flush = [&] {
    if (run.isEmpty()) return;
    painter.drawText(QPoint(x, baseline), run);
    x += metrics.horizontalAdvance(run);
    run.clear();
  };
  for (const QChar c : text()) {
    if (!c.isDigit()) {
      run += c;
      continue;
    }
    flush();
    // Each digit centred in a cell of the widest digit's width.
    painter.drawText(QPoint(x + (figure - metrics.horizontalAdvance(c)) / 2, baseline), QString(c));
    x += figure;
  }
  // Draws what follows the last digit, or the whole text when it has none.
  flush();
}

}  // namespace components
