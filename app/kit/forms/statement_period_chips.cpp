/*
 * Shows one chip per entry of the period table and reports choices through a callback. A click
 * goes to choose(), which reports a fixed period directly or opens the range picker, whose result
 * is reported only when it passes the range check. The choice is not stored here: after
 * construction period_ changes only in setPeriod(), so the owner must pass the new period back for
 * the chips to follow.
 */
#include "kit/forms/statement_period_chips.h"

#include "core/clock.h"
#include "kit/filter_tabs.h"
#include "kit/notice_host.h"

#include <QHBoxLayout>

namespace {
const QString kCustom = QStringLiteral("CUSTOM");
}  // namespace

// A clock passed in is kept by reference and must outlive the widget; null selects the system
// clock.
StatementPeriodChips::StatementPeriodChips(StatementPeriod period,
                                           std::function<void(const StatementPeriod&)> onChanged,
                                           const QString& keyPrefix, QWidget* parent, Clock* clock)
    : QWidget(parent),
      period_(std::move(period)),
      onChanged_(std::move(onChanged)),
      prefix_(keyPrefix),
      clock_(clock ? *clock : systemClock()) {
  setObjectName(keyPrefix + QStringLiteral("chips"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  tabs_ = new components::FilterTabs(
      {}, QVariant(), [this](const QVariant& v) { choose(v.toString()); }, false, this);
  row->addWidget(tabs_);
  row->addStretch(1);
  sync();
}

void StatementPeriodChips::setPeriod(const StatementPeriod& period) {
  period_ = period;
  sync();
}

void StatementPeriodChips::sync() {
  QList<components::FilterTabItem> items;
  for (const auto& [code, label] : StatementPeriod::table()) {
    // The custom chip shows the period's own label while a custom period is set, and the table's
    // label otherwise.
    const QString shown = code == kCustom && period_.period == kCustom ? period_.label() : label;
    items.append({std::nullopt, prefix_ + code, shown, code});
  }
  tabs_->setItems(items);
  tabs_->setValue(period_.period);
}

forms::DateRangeOptions StatementPeriodChips::pickerOptions(QDate today,
                                                            const std::optional<forms::DateRange>& initial) {
  forms::DateRangeOptions options;
  options.helpText = QStringLiteral("Tarih aralığı seçin");
  // For a today of 15 May 2024 the earliest day is 1 January 2021.
  options.first = QDate(today.year() - 3, 1, 1);
  options.last = today;
  options.initial = initial;
  return options;
}

void StatementPeriodChips::choose(const QString& code) {
  if (code == kCustom) {
    _pick();
    return;
  }
  if (onChanged_) onChanged_(StatementPeriod{code, std::nullopt});
}

void StatementPeriodChips::_pick() {
  // Local time decides which day is today, since near midnight the UTC date can differ by one.
  const QDate today = clock_.now().toLocalTime().date();
  const std::optional<forms::DateRange> initial =
      period_.period == kCustom ? period_.range : std::optional<forms::DateRange>();
  forms::pickers()
      .pickDateRange(this, pickerOptions(today, initial))
      .then(this, [this](const Task<std::optional<forms::DateRange>>& picked) {
        // A failed pick, or one that ends without a range, leaves the period as it was and shows
        // nothing.
        if (!picked.isOk() || !picked.get()) return;
        const forms::DateRange range = *picked.get();
        // A range that breaks the rules is explained in a notice and never reaches the callback.
        if (auto error = statement_period::statementRangeError(range)) {
          components::notice(this, *error, true);
          return;
        }
        if (onChanged_) onChanged_(StatementPeriod{kCustom, range});
      });
}
