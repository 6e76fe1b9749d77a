#pragma once
// The courier strip's row of tiles.

#include "features/livemap/courier_strip.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

// The row of tiles: one widget as wide as the tiles side by side, which paints only the
// tiles in the part asked for and finds a tile by position. A press and release on one
// tile chooses its courier; the strip drags the row (see CourierStrip::dragRow).
class CourierStripRow : public QWidget {
  Q_OBJECT
 public:
  explicit CourierStripRow(CourierStrip& strip, QWidget* parent = nullptr);
  // The tile at a point of the row; -1 in a gap or past the last tile.
  int tileAt(QPoint at) const;
  // The k-th tile's rectangle in the row.
  static QRect tileRect(int k) {
    return {k * (CourierStripTile::kSize.width() + CourierStripTile::kSpacing), 0, CourierStripTile::kSize.width(),
            CourierStripTile::kSize.height()};
  }
  int hovered() const { return hovered_; }
  int count() const { return count_; }
  // The k-th tile's courier name and tooltip, and its press (for assistive technology,
  // which sees each tile as a button).
  QString tileName(int k) const;
  QString tileToolTip(int k) const;
  void press(int k);
  // Lays the row out for `count` tiles; the hovered tile is forgotten when the tiles change.
  void setCount(int count, bool sameTiles);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent*) override;

 private:
  void hover(int k);

  CourierStrip& strip_;
  int count_ = 0;
  int hovered_ = -1;
  int pressed_ = -1;
};
