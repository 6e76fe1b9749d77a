#pragma once
// One line of the sales report's platform shares: the name, the order count, the amount
// and a bar of its share of the total. An amount of no value reads "—" and fills no bar,
// as does any amount of a total of no value.

#include "core/kurus.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

class ShareRow : public QWidget {
  Q_OBJECT
 public:
  ShareRow(const QString& key, const QString& label, qint64 count, kurus::Amount amountKurus, kurus::Amount totalKurus,
           std::function<void()> onTap, QWidget* parent = nullptr);
  // Shows other figures in the same labels.
  void set(const QString& label, qint64 count, kurus::Amount amountKurus, kurus::Amount totalKurus,
           std::function<void()> onTap);
  // The filled part of the bar, 0..1.
  double fraction() const { return fraction_; }
  static double shareOf(kurus::Amount amountKurus, kurus::Amount totalKurus);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  double fraction_ = 0;
  std::function<void()> onTap_;
  QLabel* name_;
  QLabel* count_;
  QLabel* amount_;
};
