#pragma once
// The R/T switch of the waiting tab's sort.

#include "domain/sheet_rows.h"

#include <QWidget>

#include <functional>

// "R" / "T": the waiting tab's sort.
class WaitingSortSwitch : public QWidget {
  Q_OBJECT
 public:
  WaitingSortSwitch(WaitingSort sort, std::function<void(WaitingSort)> onChanged, QWidget* parent = nullptr);
  void setSort(WaitingSort sort);
  WaitingSort sort() const { return sort_; }
  QSize sizeHint() const override { return QSize(64, 34); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  WaitingSort sort_;
  std::function<void(WaitingSort)> onChanged_;
};
