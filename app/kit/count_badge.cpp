/*
 * Sizes and draws a rounded count, both as a widget and through static calls that need no widget.
 * The setters store their values and call relayout, which fixes the size and asks for a repaint;
 * paintEvent then passes the stored state to the static paint. Measuring and drawing share
 * badgeFont and badgeText, so a change there reaches both.
 */
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "kit/count_badge.h"
#include "kit/text_helpers.h"

namespace components {

using theme::TextStyle;

namespace {

QFont badgeFont() {
  QFont f = theme::font(TextStyle::overline);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  return f;
}

QColor backgroundOf(bool quiet, Tone tone) { return quiet ? theme::color(theme::fieldFill) : theme::toneStrong(tone); }
QColor foregroundOf(bool quiet) { return quiet ? theme::color(theme::mutedInk) : theme::color(theme::white); }

constexpr int kHeight = 18;

}  // namespace

CountBadge::CountBadge(qint64 count, Tone tone, bool showZero, bool muted, QWidget* parent) : QWidget(parent) {
  setFont(badgeFont());
  set(count, tone, showZero, muted);
}

void CountBadge::set(qint64 count, Tone tone, bool showZero, bool muted) {
  count_ = count;
  tone_ = tone;
  showZero_ = showZero;
  muted_ = muted;
  relayout();
}

void CountBadge::setCount(qint64 count) {
  if (count == count_) return;
  count_ = count;
  relayout();
}

QString CountBadge::text() const { return badgeText(count_); }

QColor CountBadge::background() const { return backgroundOf(isQuiet(), tone_); }

QColor CountBadge::foreground() const { return foregroundOf(isQuiet()); }

QSize CountBadge::sizeFor(qint64 count) {
  const int textWidth = static_cast<int>(std::ceil(QFontMetricsF(badgeFont()).horizontalAdvance(badgeText(count))));
  // Text 7 wide gives 17, raised to 18 for a circle; text 20 wide gives a 30 by 18 pill.
  return QSize(std::max(kHeight, textWidth + 10), kHeight);
}

QSize CountBadge::sizeHint() const {
  if (!isDrawn()) return QSize(0, 0);
  return sizeFor(count_);
}

void CountBadge::paint(QPainter& painter, const QRect& box, qint64 count, Tone tone, bool muted) {
  // Must stay the same rule as isQuiet, or background() and foreground() would report other
  // colours than those painted.
  const bool quiet = muted || count < 1;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QRectF shape(box);
  if (quiet) {
    painter.setPen(QPen(theme::color(theme::line), 1));
    // The pen is centred on the outline, so half a pixel inward keeps the border inside the box.
    shape.adjust(0.5, 0.5, -0.5, -0.5);
  } else {
    painter.setPen(Qt::NoPen);
  }
  painter.setBrush(backgroundOf(quiet, tone));
  painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
  painter.setPen(foregroundOf(quiet));
  painter.setFont(badgeFont());
  painter.drawText(QRectF(box), Qt::AlignCenter, badgeText(count));
  painter.restore();
}

void CountBadge::relayout() {
  setFixedSize(sizeHint());
  setAccessibleName(isDrawn() ? text() : QString());
  update();
}

void CountBadge::paintEvent(QPaintEvent*) {
  if (!isDrawn()) return;
  QPainter p(this);
  paint(p, rect(), count_, tone_, muted_);
}

}  // namespace components
