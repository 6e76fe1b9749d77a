/*
 * Shows a hidden list's order counts on one line and gives the list its normal size back on a left
 * click. The counts come from the order panel of the same index. sync() has to run after they
 * change, and does nothing when neither text nor width differs.
 */
#include "features/livemap/hidden_list_bar.h"

#include "domain/order_sheet.h"
#include "domain/sheet_rows.h"
#include "features/livemap/live_view.h"
#include "features/orders/order_panel.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>

namespace live {

HiddenListBar::HiddenListBar(LiveView& page, int index, QWidget* parent) : QWidget(parent), page_(page), index_(index) {
  setObjectName((index == 0 ? QStringLiteral("work") : QStringLiteral("work2")) + QStringLiteral("-list-unfold"));
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  label_ = new QLabel(this);
  label_->setTextFormat(Qt::PlainText);
  QFont f(QString::fromLatin1(theme::fontFamily));
  f.setPixelSize(13);
  f.setBold(true);
  label_->setFont(f);
  row->addWidget(label_, 1);
  auto* eye = new QLabel(this);
  eye->setPixmap(theme::iconPixmap(QStringLiteral("visibility"), QColor::fromRgba(theme::mutedInk), 18));
  eye->setToolTip(QStringLiteral("Listeyi göster"));
  row->addWidget(eye);
  setAutoFillBackground(true);
}

QString HiddenListBar::text() const {
  const TabCounts counts = page_.panel(index_).tabCounts();
  return QStringLiteral("Bekleyen %1 · Atanan %2 · Yolda %3")
      .arg(counts[SheetTab::waiting])
      .arg(counts[SheetTab::assigned])
      .arg(counts[SheetTab::onTheWay]);
}

void HiddenListBar::sync() {
  const QString t = text();
  // The same text elides differently after a resize, so the width is compared too. The floor of 40
  // leaves room for some text while the label is still very narrow.
  const int width = std::max(40, label_->width());
  if (t == shown_ && width == shownWidth_) return;
  shown_ = t;
  shownWidth_ = width;
  label_->setText(label_->fontMetrics().elidedText(t, Qt::ElideRight, width));
  label_->setToolTip(t);
}

void HiddenListBar::mouseReleaseEvent(QMouseEvent* e) {
  // Letting go outside the bar cancels the click, as the pressed widget still receives the
  // release.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
    page_.setSize(index_, ListSize::normal);
}

}  // namespace live
