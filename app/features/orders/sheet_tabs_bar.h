#pragma once
// The five sheet tabs and, when the courier pool is on, its "H" pill.

#include "domain/order_sheet.h"
#include "domain/sheet_rows.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;
class SheetPillTabs;

// The five tabs and, when the pool is on, the "H" pill.
class SheetTabsBar : public QWidget {
  Q_OBJECT
 public:
  struct Pool {
    bool active = false;
    int count = 0;
    std::function<void()> onTap;
  };
  SheetTabsBar(const QString& keyPrefix, std::function<void(SheetTab)> onTab, QWidget* parent = nullptr);
  void set(std::optional<SheetTab> tab, const TabCounts& counts, std::optional<Pool> pool);
  SheetPillTabs* pills() const { return pills_; }
  QWidget* poolPill() const { return poolPill_; }
  // The width the bar needs to show every tab's text whole.
  int wholeWidth() const;
  // The clock of the pills' change animations (the system clock unless set).
  void setClock(Clock& clock);
  // How selected the "H" pill is drawn now, 0..1 (it moves over kPillChangeMs).
  double poolBlend() const;

 private:
  QString keyPrefix_;
  SheetPillTabs* pills_ = nullptr;
  QWidget* poolPill_ = nullptr;
};
