#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "kit/count_badge.h"
#include "kit/text_helpers.h"

namespace components {

using theme::TextStyle;

CountBadge::CountBadge(qint64 count, Tone tone, bool showZero, bool muted, QWidget* parent) : QWidget(parent) {
  QFont f = theme::font(TextStyle::overline);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  setFont(f);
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

QColor CountBadge::background() const { return isQuiet() ? theme::color(theme::fieldFill) : theme::toneStrong(tone_); }

QColor CountBadge::foreground() const { return isQuiet() ? theme::color(theme::mutedInk) : theme::color(theme::white); }

QSize CountBadge::sizeHint() const {
  if (!isDrawn()) return QSize(0, 0);
  const int textWidth = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
  return QSize(std::max(18, textWidth + 10), 18);
}

void CountBadge::relayout() {
  setFixedSize(sizeHint());
  setAccessibleName(isDrawn() ? text() : QString());
  update();
}

void CountBadge::paintEvent(QPaintEvent*) {
  if (!isDrawn()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF box(0, 0, width(), height());
  if (isQuiet()) {
    p.setPen(QPen(theme::color(theme::line), 1));
    box.adjust(0.5, 0.5, -0.5, -0.5);
  } else {
    p.setPen(Qt::NoPen);
  }
  p.setBrush(background());
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  p.setPen(foreground());
  p.setFont(font());
  p.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

}  // namespace components
