/*
 * Lays report cards out in a grid whose column count follows the width. setTiles matches the
 * number of cards to the tiles and always lays them out again, while a resize does so only when
 * the column count changes.
 */
#include "features/reports/delivered_report_grid.h"

#include "core/data.h"
#include "features/reports/delivered_tile_card.h"
#include "features/reports/report_rules.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <QWidget>

#include <vector>

DeliveredReportGrid::DeliveredReportGrid(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("delivered-report"));
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(12);
  grid_->setVerticalSpacing(12);
}

void DeliveredReportGrid::setTiles(const std::vector<reports::DeliveredReportTile>& tiles) {
  while (cards_.size() < static_cast<qsizetype>(tiles.size())) cards_ << new DeliveredTileCard(this);
  while (cards_.size() > static_cast<qsizetype>(tiles.size())) delete cards_.takeLast();
  for (size_t i = 0; i < tiles.size(); ++i) cards_[static_cast<qsizetype>(i)]->setTile(tiles[i]);
  arrange(reports::deliveredReportColumns(width()));
}

int DeliveredReportGrid::rows() const {
  // Rounds up, so 9 cards in 4 columns give (9 + 3) / 4 = 3 rows. Before the first layout columns_
  // is 0 and so is the result.
  return columns_ ? static_cast<int>((cards_.size() + columns_ - 1) / columns_) : 0;
}

void DeliveredReportGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int columns = reports::deliveredReportColumns(event->size().width());
  if (columns != columns_) arrange(columns);
}

void DeliveredReportGrid::arrange(int columns) {
  for (DeliveredTileCard* card : cards_) grid_->removeWidget(card);
  // Runs over all four columns so that going from 4 to 2 clears the stretch of the last two, which
  // would otherwise keep taking width.
  for (int c = 0; c < 4; ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
  for (qsizetype i = 0; i < cards_.size(); ++i) {
    grid_->addWidget(cards_[i], static_cast<int>(i / columns), static_cast<int>(i % columns));
  }
  columns_ = columns;
}
