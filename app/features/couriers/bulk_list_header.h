#pragma once
// A section header of the all-couriers page's "Hepsine Uygula" table (the zones, the
// restaurants).

#include "kit/tap_frame.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

// A tappable section header: bold title and an arrow up while open, down while closed.
class BulkListHeader : public components::TapFrame {
  Q_OBJECT
 public:
  BulkListHeader(const QString& key, const QString& title, std::function<void()> onTap, QWidget* parent = nullptr);
  void setOpen(bool open);
  void tap();

 private:
  std::function<void()> onTap_;
  QLabel* arrow_;
};
