/*
 * Draws a list of chips as fixed-height text lines inside a single widget. Line i starts at i *
 * kLineHeight, and the size hint, the painting and the tooltip lookup must all keep to that
 * spacing or the tip would name the wrong line. They read the list that setChips stores.
 */
#include "features/shifts/shift_courier_chips.h"

#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QHelpEvent>
#include <QList>
#include <QPainter>
#include <QToolTip>
#include <QWidget>

#include <array>

ShiftCourierChips::ShiftCourierChips(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ShiftCourierChips::setChips(QList<Chip> chips) {
  // An equal list costs no repaint. The layout is asked again only when the count changes, because
  // sizeHint depends on nothing else in the list.
  if (chips == chips_) return;
  const bool resized = chips.size() != chips_.size();
  chips_ = std::move(chips);
  if (resized) updateGeometry();
  update();
}

QSize ShiftCourierChips::sizeHint() const { return QSize(120, int(chips_.size()) * kLineHeight); }

void ShiftCourierChips::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont base = font();
  QFont small = base;
  small.setPixelSize(12);
  const QFontMetrics fm(small);
  for (int i = 0; i < chips_.size(); ++i) {
    const Chip& c = chips_[i];
    const int y = i * kLineHeight;
    p.setPen(Qt::NoPen);
    p.setBrush(c.dot);
    p.drawEllipse(QRectF(0, y + (kLineHeight - 8) / 2.0, 8, 8));
    p.setFont(small);
    // The badge takes its room first: at width 200 a badge text 30 px wide gives a 40 px box and
    // leaves right at 156, so the name is elided to 142 px.
    int right = width();
    if (!c.badge.isEmpty()) {
      const int w = fm.horizontalAdvance(c.badge) + 10;
      const QRectF box(right - w, y + 2, w, kLineHeight - 4);
      p.setBrush(theme::toneSoft(Tone::warning));
      p.drawRoundedRect(box, 6, 6);
      p.setPen(theme::toneStrong(Tone::warning));
      p.drawText(box, Qt::AlignCenter, c.badge);
      right -= w + 4;
    }
    p.setPen(theme::color(theme::deepInk));
    p.drawText(QRect(14, y, std::max(0, right - 14), kLineHeight), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(c.name, Qt::ElideRight, std::max(0, right - 14)));
  }
}

bool ShiftCourierChips::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    // With 18 px lines, y = 40 gives index 2, the third chip; below the last line the tip is
    // hidden.
    const int i = help->pos().y() / kLineHeight;
    if (i >= 0 && i < chips_.size())
      QToolTip::showText(help->globalPos(), components::plainToolTip(chips_[i].tip), this);
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::event(e);
}
