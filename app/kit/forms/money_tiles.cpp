/*
 * Lays tiles out in one row when the width allows the minimum for each, otherwise at most two per
 * row. Each resize runs arrange, which rebuilds the grid only if the column count changes.
 */
#include "kit/forms/money_tiles.h"

#include <QGridLayout>

#include <algorithm>

MoneyTiles::MoneyTiles(QList<QWidget*> tiles, int minTileWidth, QWidget* parent)
    : QWidget(parent), tiles_(std::move(tiles)), minTileWidth_(minTileWidth) {
  setObjectName(QStringLiteral("money-tiles"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(8);
  for (QWidget* tile : std::as_const(tiles_)) tile->setParent(this);
  arrange(width() > 0 ? width() : minTileWidth_ * static_cast<int>(tiles_.size()));
}

void MoneyTiles::arrange(int width) {
  const int count = static_cast<int>(tiles_.size());
  if (count == 0) return;
  // Four tiles with a minimum of 160 share one row from 640 pixels up; at 639 they go two by two.
  // The gaps are not counted.
  const int perRow = width >= count * minTileWidth_ ? count : std::min(2, count);
  if (perRow == perRow_) return;
  perRow_ = perRow;
  for (QWidget* tile : std::as_const(tiles_)) grid_->removeWidget(tile);
  // Columns no longer used, such as the last two when going from four to two, would otherwise keep
  // their share of the width.
  for (int c = 0; c < count; ++c) grid_->setColumnStretch(c, 0);
  for (int i = 0; i < count; ++i) grid_->addWidget(tiles_[i], i / perRow, i % perRow);
  // Equal columns, so a lone last tile keeps the width of the tiles above it.
  for (int c = 0; c < perRow; ++c) {
    grid_->setColumnStretch(c, 1);
    grid_->setColumnMinimumWidth(c, 0);
  }
}

void MoneyTiles::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange(width());
}
