/*
 * Draws one row of figures whose bar shows an amount as a part of a total. The constructor lays
 * out empty labels and then calls set, which can be called again to change the same row in place.
 * set reduces the two amounts to a fraction through shareOf, and paintEvent draws from that stored
 * fraction alone, so the bar needs no access to the amounts.
 */
#include "features/accounts/share_row.h"

#include "domain/statement_words.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using theme::TextStyle;

// Gives 0 when either value is missing or the total is zero or less, which also keeps the division
// defined. The clamp holds other results to the bar: 2500 of 10000 gives 0.25, -500 of 10000 gives
// 0 and 12000 of 10000 gives 1.
double ShareRow::shareOf(kurus::Amount amountKurus, kurus::Amount totalKurus) {
  if (!amountKurus || !totalKurus || *totalKurus <= 0) return 0.0;
  return std::clamp(double(*amountKurus) / double(*totalKurus), 0.0, 1.0);
}

ShareRow::ShareRow(const QString& key, const QString& label, qint64 count, kurus::Amount amountKurus,
                   kurus::Amount totalKurus, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent) {
  setObjectName(key);
  setCursor(Qt::PointingHandCursor);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 6, 8, 10);
  column->setSpacing(4);
  auto* line = new QHBoxLayout;
  line->setSpacing(6);
  name_ = components::makeLabel(QString(), TextStyle::bodyStrong, this);
  // With its width hint ignored, a long name gives way to the count and amount instead of widening
  // the row.
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  name_->setMinimumWidth(40);
  line->addWidget(name_, 1);
  count_ = components::makeLabel(QString(), TextStyle::small, this, theme::color(theme::mutedInk));
  count_->setObjectName(key + QStringLiteral("-count"));
  line->addWidget(count_);
  line->addSpacing(12);
  amount_ = components::makeLabel(QString(), TextStyle::bodyStrong, this);
  amount_->setObjectName(key + QStringLiteral("-amount"));
  line->addWidget(amount_);
  column->addLayout(line);
  column->addSpacing(4);  // the bar is painted here
  setMinimumHeight(44);
  set(label, count, amountKurus, totalKurus, std::move(onTap));
}

void ShareRow::set(const QString& label, qint64 count, kurus::Amount amountKurus, kurus::Amount totalKurus,
                   std::function<void()> onTap) {
  name_->setText(label);
  count_->setText(QStringLiteral("%1 sipariş").arg(count));
  amount_->setText(statement_words::statementMoney(amountKurus));
  onTap_ = std::move(onTap);
  const double fraction = shareOf(amountKurus, totalKurus);
  if (fraction != fraction_) {
    fraction_ = fraction;
    update();
  }
}

void ShareRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (underMouse()) {
    QPainterPath hover;
    hover.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(hover, theme::color(theme::fieldFill));
  }
  // Lies in the layout's bottom margin of 10, clear of the labels: a row 200 by 44 gets a track at
  // x 8, y 34, 184 wide, and a share of 0.25 fills 46 of it.
  const QRectF track(8, height() - 10, width() - 16, 4);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::color(theme::line));
  p.drawRoundedRect(track, 2, 2);
  if (fraction_ > 0) {
    p.setBrush(theme::color(theme::brand));
    p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * fraction_, track.height()), 2, 2);
  }
}

void ShareRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !onTap_) return;
  // Through a copy: the tap may show another reply, which gives this row a new one.
  const std::function<void()> tap = onTap_;
  tap();
}
