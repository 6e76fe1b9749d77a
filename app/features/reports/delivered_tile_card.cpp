/*
 * Shows one report figure on a white rounded card that it paints itself. The constructor builds
 * empty labels, and setTile fills them and may be called again, so one card can show different
 * tiles over time.
 */
#include "features/reports/delivered_tile_card.h"

#include "features/reports/report_rules.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

DeliveredTileCard::DeliveredTileCard(QWidget* parent) : QFrame(parent) {
  setMinimumHeight(112);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->setSpacing(6);
  auto* top = new QHBoxLayout();
  top->setSpacing(6);
  icon_ = new QLabel(this);
  title_ = components::makeLabel(QString(), theme::TextStyle::small, this, theme::color(theme::mutedInk));
  top->addWidget(icon_);
  top->addWidget(title_, 1);
  layout->addLayout(top);
  value_ = new QLabel(this);
  QFont font = theme::font(theme::TextStyle::largeHeading, QFont::Bold);
  font.setPointSizeF(font.pointSizeF() * 1.25);
  value_->setFont(font);
  // The value is shown literally, so characters that look like markup are not interpreted.
  value_->setTextFormat(Qt::PlainText);
  layout->addWidget(value_);
  caption_ = components::makeLabel(QString(), theme::TextStyle::small, this, theme::color(theme::mutedInk));
  layout->addWidget(caption_);
  layout->addStretch(1);
}

void DeliveredTileCard::setTile(const reports::DeliveredReportTile& tile) {
  // The name follows the tile, not the card, so it changes when the card is reused.
  setObjectName(QStringLiteral("delivered-tile-") + tile.key);
  icon_->setPixmap(theme::icon(tile.icon, theme::color(theme::mutedInk), 16).pixmap(16, 16));
  title_->setText(tile.title);
  value_->setText(tile.value);
  caption_->setText(tile.caption);
  // A neutral tone takes the normal ink colour; other tones take their strong colour. It is set on
  // each call, so no colour remains from the previous tile.
  const QColor valueColor = tile.tone == Tone::neutral ? theme::color(theme::ink) : theme::toneStrong(tile.tone);
  QPalette palette = value_->palette();
  palette.setColor(QPalette::WindowText, valueColor);
  value_->setPalette(palette);
  // Lets a screen reader read the card as one phrase.
  setAccessibleName(tile.title + QStringLiteral(", ") + tile.value + QStringLiteral(", ") + tile.caption);
}

QString DeliveredTileCard::valueText() const { return value_->text(); }

void DeliveredTileCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(theme::color(theme::line), 1));
  painter.setBrush(theme::color(theme::white));
  // Inset by half the pen width so the border is sharp and not cut at the edge.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
