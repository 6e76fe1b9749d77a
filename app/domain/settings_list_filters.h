#pragma once
// Filters of the long settings tables (all restaurants, all couriers): the
// filter description, the filter values and the pure functions that apply and
// describe them. Each page keeps its own filter list and values.

#include <QList>
#include <QPair>
#include <QString>

#include <boost/json.hpp>

#include <functional>
#include <optional>
#include <variant>

// One filter of a page. Extra is the page's own value handed to every
// predicate (std::monostate when the page has none).
template <typename Extra = std::monostate, typename Row = boost::json::object>
struct SettingsListFilter {
  QString key;
  QString label;
  // (value, label) pairs in display order; no option has the value "all".
  QList<QPair<QString, QString>> options;
  std::function<bool(const Row& row, const QString& value, const Extra& extra)> matches;
};

namespace settings_list_filters {

// Filter values: filter key -> selected option value, in insertion order.
// "all" means off and is never stored.
using FilterValues = QList<QPair<QString, QString>>;
// (filter key, "Label: Option label") pairs for the active-filter chips.
using ActiveFilters = QList<QPair<QString, QString>>;

inline const QString kAll = QStringLiteral("all");
inline const QString kAllLabel = QStringLiteral("Hepsi");

std::optional<QString> valueOf(const FilterValues& values, const QString& key);

template <typename Extra, typename Row>
bool _known(const std::optional<QString>& value, const SettingsListFilter<Extra, Row>& filter) {
  if (!value) return false;
  for (const auto& option : filter.options)
    if (option.first == *value) return true;
  return false;
}

template <typename Extra, typename Row>
QList<Row> applySettingsListFilters(const QList<Row>& rows, const QList<SettingsListFilter<Extra, Row>>& filters,
                                    const FilterValues& values, const Extra& extra) {
  QList<QPair<const SettingsListFilter<Extra, Row>*, QString>> active;
  for (const auto& filter : filters) {
    const auto value = valueOf(values, filter.key);
    if (_known(value, filter)) active.append({&filter, *value});
  }
  if (active.isEmpty()) return rows;
  QList<Row> out;
  for (const Row& row : rows) {
    bool pass = true;
    for (const auto& [filter, value] : active) {
      if (!filter->matches || !filter->matches(row, value, extra)) {
        pass = false;
        break;
      }
    }
    if (pass) out.append(row);
  }
  return out;
}

template <typename Extra, typename Row>
ActiveFilters activeSettingsListFilters(const QList<SettingsListFilter<Extra, Row>>& filters,
                                        const FilterValues& values) {
  ActiveFilters out;
  for (const auto& filter : filters) {
    const auto value = valueOf(values, filter.key);
    if (!value) continue;
    for (const auto& option : filter.options)
      if (option.first == *value) out.append({filter.key, filter.label + QStringLiteral(": ") + option.second});
  }
  return out;
}

// A new map without `key`, then `key` = `value` unless `value` is "all".
FilterValues withFilterValue(const FilterValues& values, const QString& key, const QString& value);
// "40" when all rows are shown, else "12 / 40".
QString settingsListCountLabel(int shown, int total);

// Standard matchers; an unknown value lets every row pass.
bool ownMatches(bool ownValue, const QString& value);  // "own" / "center"
bool hasMatches(bool has, const QString& value);       // "yes" / "no"
bool onOffMatches(bool on, const QString& value);      // "on" / "off"
bool testMatches(bool isTest, const QString& value);   // "hide" / "only"

}  // namespace settings_list_filters
