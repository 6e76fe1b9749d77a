/*
 * Draws the two-letter sort switch by hand and reports a click as a request for the other sort.
 * The click does not change the switch: the receiver of onChanged_ must call setSort for the new
 * state to show.
 */
#include "features/orders/waiting_sort_switch.h"

#include "features/orders/sheet_tabs.h"
#include "kit/theme.h"

#include <QPainter>
#include <QPainterPath>

using sheet_tabs::kBlue;
using sheet_tabs::kGrey;
using sheet_tabs::kSand;

WaitingSortSwitch::WaitingSortSwitch(WaitingSort sort, std::function<void(WaitingSort)> onChanged, QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("waiting-sort-switch"));
  setFixedSize(64, 34);
  setCursor(Qt::PointingHandCursor);
  setSort(sort);
}

void WaitingSortSwitch::setSort(WaitingSort sort) {
  sort_ = sort;
  setToolTip(sort_ == WaitingSort::pickup ? QStringLiteral("Sıralama: en yakın restoran (R)")
                                          : QStringLiteral("Sıralama: en yakın teslimat (T)"));
  update();
}

void WaitingSortSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half-pixel inset puts the one-pixel outline on whole pixels. A radius of 17, half the
  // height of 34, rounds the ends fully.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 17, 17);
  p.fillPath(path, kSand);
  p.setPen(theme::color(theme::mapLine));
  p.drawPath(path);
  QFont f = font();
  f.setPixelSize(12);
  f.setBold(true);
  p.setFont(f);
  // Each disc is 26 wide with 4 px around it: the second ends at 34 + 26 = 60, leaving 4 of the
  // 64.
  const QRectF discs[] = {QRectF(4, 4, 26, 26), QRectF(34, 4, 26, 26)};
  const char* letters[] = {"R", "T"};
  for (int i = 0; i < 2; ++i) {
    const bool on = (i == 0) == (sort_ == WaitingSort::pickup);
    if (on) {
      p.setPen(Qt::NoPen);
      p.setBrush(kBlue);
      p.drawEllipse(discs[i]);
    }
    QColor c = on ? QColor(Qt::white) : kGrey;
    if (!on) c.setAlphaF(0.55);
    p.setPen(c);
    p.drawText(discs[i], Qt::AlignCenter, QString::fromLatin1(letters[i]));
  }
}

void WaitingSortSwitch::mouseReleaseEvent(QMouseEvent*) {
  if (onChanged_) onChanged_(sort_ == WaitingSort::pickup ? WaitingSort::dropoff : WaitingSort::pickup);
}
