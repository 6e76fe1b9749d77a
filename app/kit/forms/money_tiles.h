/*
 * Shows tiles in equal columns, switching between a single row and rows of two as its width
 * changes.
 */
#pragma once

#include <QWidget>

class QGridLayout;

class MoneyTiles : public QWidget {
  Q_OBJECT
 public:
  MoneyTiles(QList<QWidget*> tiles, int minTileWidth, QWidget* parent = nullptr);
  int perRow() const { return perRow_; }
  bool hasHeightForWidth() const override { return true; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void arrange(int width);
  QList<QWidget*> tiles_;
  int minTileWidth_;
  /* 0 until the first arrangement, and for good when there are no tiles. */
  int perRow_ = 0;
  QGridLayout* grid_;
};
