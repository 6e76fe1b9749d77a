/*
 * Draws a 40 px wide strip that acts as one button and shows two counts. The constructor stacks a
 * chevron and both counts in a column; set() refreshes the numbers, and paintEvent() adds the
 * turned word beneath them, placed from the lower count's geometry. A left click runs the callback
 * given at construction.
 */
#include "features/livemap/collapsed_list_rail.h"

#include "kit/count_badge.h"
#include "kit/theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace live {

CollapsedListRail::CollapsedListRail(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("work-list-show"));
  setFixedWidth(40);
  setCursor(Qt::PointingHandCursor);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 12, 0, 12);
  column->setSpacing(0);
  auto* chevron = new QLabel(this);
  chevron->setPixmap(theme::iconPixmap(QStringLiteral("chevrons_right"), QColor::fromRgba(theme::mutedInk), 20));
  chevron->setToolTip(QStringLiteral("Listeyi göster"));
  column->addWidget(chevron, 0, Qt::AlignHCenter);
  column->addSpacing(14);
  waiting_ = new components::CountBadge(0, Tone::danger, /*showZero=*/false, /*muted=*/false, this);
  waiting_->setToolTip(QStringLiteral("Bekleyen siparişler"));
  column->addWidget(waiting_, 0, Qt::AlignHCenter);
  column->addSpacing(8);
  moving_ = new QLabel(QStringLiteral("0"), this);
  moving_->setObjectName(QStringLiteral("work-list-moving"));
  moving_->setToolTip(QStringLiteral("Atanan ve yoldaki paketler"));
  column->addWidget(moving_, 0, Qt::AlignHCenter);
  column->addStretch(1);
  setAutoFillBackground(true);
}

void CollapsedListRail::set(int waiting, int moving) {
  waiting_->setCount(waiting);
  waiting_->setVisible(waiting > 0);
  moving_->setText(QString::number(moving));
}

void CollapsedListRail::mouseReleaseEvent(QMouseEvent* e) {
  // A press released outside the rail does nothing, and an empty callback is allowed.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

void CollapsedListRail::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.fillRect(QRect(width() - 1, 0, 1, height()), QColor::fromRgba(theme::line));
  // "Siparişler", turned to read from bottom to top, below the counts
  p.save();
  QFont f(QString::fromLatin1(theme::fontFamily));
  f.setPixelSize(12);
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(QColor::fromRgba(theme::mutedInk));
  // Read at each paint, since the count moves up when the layout closes over a hidden badge.
  const int top = moving_->geometry().bottom() + 14;
  // After the turn, x runs up and y runs right: at width 40 the origin is (25, top + 80), so the
  // text box covers x 13 to 33 and the word starts at its bottom.
  p.translate(width() / 2.0 + 5, top + 80);
  p.rotate(-90);
  p.drawText(QRectF(0, -12, 80, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Siparişler"));
  p.restore();
}

}  // namespace live
