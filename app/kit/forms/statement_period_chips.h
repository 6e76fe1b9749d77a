#pragma once

#include "domain/statement_period.h"
#include "kit/forms/pickers.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;
namespace components {
class FilterTabs;
}  // namespace components

// The period chips of a money screen. "Tarih seç" opens the range picker (also when a
// custom range is already shown); any other chip reports its period at once, also when
// it is already the selected one.
class StatementPeriodChips : public QWidget {
  Q_OBJECT
 public:
  StatementPeriodChips(StatementPeriod period, std::function<void(const StatementPeriod&)> onChanged,
                       const QString& keyPrefix, QWidget* parent = nullptr, Clock* clock = nullptr);
  void setPeriod(const StatementPeriod& period);
  const StatementPeriod& period() const { return period_; }
  components::FilterTabs* tabs() const { return tabs_; }
  // The picker's bounds as of `today`: 1 January three years back to today.
  static forms::DateRangeOptions pickerOptions(QDate today, const std::optional<forms::DateRange>& initial);
  void choose(const QString& code);

 private:
  void _pick();
  void sync();
  StatementPeriod period_;
  std::function<void(const StatementPeriod&)> onChanged_;
  QString prefix_;
  Clock& clock_;
  components::FilterTabs* tabs_;
};
