/*
 * Stores list filters as key and value pairs, words the count label and tests a row's facts
 * against a filter value.
 */
#include "domain/settings_list_filters.h"

namespace settings_list_filters {

std::optional<QString> valueOf(const FilterValues& values, const QString& key) {
  for (const auto& entry : values)
    if (entry.first == key) return entry.second;
  return std::nullopt;
}

// The old entry is removed and the new one goes to the end, so a key is held once. kAll is not
// stored: a key without an entry means no filter.
FilterValues withFilterValue(const FilterValues& values, const QString& key, const QString& value) {
  FilterValues out;
  for (const auto& entry : values)
    if (entry.first != key) out.append(entry);
  if (value != kAll) out.append({key, value});
  return out;
}

QString settingsListCountLabel(int shown, int total) {
  if (shown == total) return QString::number(total);
  return QString::number(shown) + QStringLiteral(" / ") + QString::number(total);
}

namespace {
// A value that is neither of the two words lets every row through.
bool pairMatch(bool fact, const QString& value, const char* whenTrue, const char* whenFalse) {
  if (value == QLatin1String(whenTrue)) return fact;
  if (value == QLatin1String(whenFalse)) return !fact;
  return true;
}
}  // namespace

bool ownMatches(bool ownValue, const QString& value) { return pairMatch(ownValue, value, "own", "center"); }
bool hasMatches(bool has, const QString& value) { return pairMatch(has, value, "yes", "no"); }
bool onOffMatches(bool on, const QString& value) { return pairMatch(on, value, "on", "off"); }
bool testMatches(bool isTest, const QString& value) { return pairMatch(isTest, value, "only", "hide"); }

}  // namespace settings_list_filters
