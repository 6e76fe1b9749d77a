#pragma once
// The figures of the operations report as a grid of cards, 4 a row from 796 px of width,
// else 2; the cards are kept and given new figures in place.

#include "features/reports/report_rules.h"

#include <QList>
#include <QWidget>

#include <vector>

class DeliveredTileCard;
class QGridLayout;

// The tiles, 4 a row from 796 px of width, else 2.
class DeliveredReportGrid : public QWidget {
  Q_OBJECT
 public:
  explicit DeliveredReportGrid(QWidget* parent = nullptr);
  void setTiles(const std::vector<reports::DeliveredReportTile>& tiles);
  int columns() const { return columns_; }
  int rows() const;
  const QList<DeliveredTileCard*>& cards() const { return cards_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void arrange(int columns);
  QGridLayout* grid_;
  QList<DeliveredTileCard*> cards_;
  int columns_ = 0;
};
