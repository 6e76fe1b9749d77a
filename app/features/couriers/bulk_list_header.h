#pragma once
// A section header of the all-couriers page's "Hepsine Uygula" table (the zones, the
// restaurants).

#include "kit/tap_frame.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace components {
class Chevron;
}

// A tappable section header: bold title and the theme's chevron at its right edge.
class BulkListHeader : public components::TapFrame {
  Q_OBJECT
 public:
  BulkListHeader(const QString& key, const QString& title, std::function<void()> onTap, QWidget* parent = nullptr);
  void setOpen(bool open);
  void tap();

 private:
  std::function<void()> onTap_;
  components::Chevron* arrow_;
};
