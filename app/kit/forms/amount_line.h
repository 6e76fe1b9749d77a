#pragma once

#include <QColor>
#include <QLabel>
#include <QWidget>

#include "core/kurus.h"

#include <cstdint>

class AmountLine : public QWidget {
  Q_OBJECT
 public:
  AmountLine(const QString& key, const QString& label, kurus::Amount amountKurus, bool balance,
             const QString& note = QString(), QColor color = QColor(), QWidget* parent = nullptr);
  // Shows other figures in the same labels; an amount of no value reads "—".
  void set(const QString& label, kurus::Amount amountKurus, bool balance, const QString& note = QString(),
           QColor color = QColor());

 private:
  QLabel* label_;
  QLabel* amount_;
  QLabel* note_;
};
