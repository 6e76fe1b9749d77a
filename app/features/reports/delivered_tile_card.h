#pragma once
// One figure of the operations report as a card: its icon, title, value and caption.

#include "features/reports/report_rules.h"

#include <QFrame>
#include <QString>

class QLabel;

// One figure of the report.
class DeliveredTileCard : public QFrame {
  Q_OBJECT
 public:
  explicit DeliveredTileCard(QWidget* parent = nullptr);
  void setTile(const reports::DeliveredReportTile& tile);
  QString valueText() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QLabel* icon_;
  QLabel* title_;
  QLabel* value_;
  QLabel* caption_;
};
