#pragma once
// The rules of the all-restaurants settings table: Turkish ordering, the restaurants
// shown, search, the ten filters and the per-row figures.

#include "core/kurus.h"
#include "domain/settings_list_filters.h"

#include <boost/json.hpp>

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace all_restaurants {

namespace json = boost::json;

// What every filter is given besides the restaurant.
struct RestaurantFilterExtra {
  const std::vector<json::object>* couriers = nullptr;
  json::object defaults;
  // The closing-courier count per restaurant id when already worked out.
  const QHash<QString, int>* closedBy = nullptr;
};

using RestaurantFilter = SettingsListFilter<RestaurantFilterExtra>;

// "İ" -> "i", "I" -> "ı", plain lower-casing, then â/î/û folded.
QString _turkishLower(const QString& text);
// Negative when a comes first: Turkish letters in alphabet order after every other
// character, digit runs compared as whole numbers of any length.
int compareTurkish(const QString& a, const QString& b);
// The restaurants that are not archived: ordinary ones first, then test ones, each by
// name and then id.
QList<json::object> allRestaurantsTargets(const std::vector<json::object>& restaurants);
bool matches(const json::object& restaurant, const QString& query);
bool restaurantFeeIsCenter(const json::object& restaurant, const json::object& defaults);
// The restaurant ids a courier closed.
QStringList courierBlockedRestaurantIds(const json::object& courier);
int restaurantBlockedCourierCount(const QString& restaurantId, const std::vector<json::object>& couriers);
const QList<RestaurantFilter>& restaurantSettingsFilters();
QList<RestaurantFilter> restaurantFiltersFor(bool finance);

// The record a restaurant's settings panel shows: the Workspace record, or the record
// of the panel's last save written over it while that save is still the later one.
// updatedAt values are compared as instants (a text order would put "…:00Z" after
// "…:00.123Z"); an unreadable local time never wins.
std::optional<json::object> restaurantSettingsCurrent(const std::optional<json::object>& workspaceRecord,
                                                      const std::optional<json::object>& localRecord);

// The "Hizmet Bedeli" cell: "Km · n aralık" with distance bands, else the flat fee; "—"
// when the record states no fee or one that cannot be read.
QString restaurantFeeLabel(const json::object& restaurant);
QString restaurantGroupExtraLabel(const json::object& restaurant);

// One rebuild of the table: the targets, the rows that pass the search and the filters,
// and the closing-courier count of each shown row.
struct AllRestaurantsView {
  QList<json::object> targets;
  QList<json::object> shown;
  std::vector<int> closedBy;  // per shown row
  bool narrowed = false;      // a search or a filter is active
};
AllRestaurantsView buildAllRestaurantsView(const std::vector<json::object>& restaurants,
                                           const std::vector<json::object>& couriers, const json::object& defaults,
                                           const QString& query, const settings_list_filters::FilterValues& values,
                                           bool finance);


// The bulk settings of every restaurant at once.
// "–" for no restaurants, the one value they share, else "Farklı".
QString sharedSettingLabel(const QList<json::object>& restaurants,
                           const std::function<QString(const json::object&)>& valueOf);
// "3/5 Açık": how many restaurants have the switch on.
QString bulkSwitchSummary(const QList<json::object>& restaurants,
                          const std::function<bool(const json::object&)>& isOn);
QString bulkApplyQuestion(int count);
// The reason sent with a restaurant's new delivery fee (the fee as the fee card hands it).
QString agreementReason(const json::value& fee, bool withBands);

// What the bulk settings show and open their editors with.
struct BulkValues {
  json::object defaults;
  // none: the centre's default delivery fee cannot be read (the fee card opens empty)
  kurus::Amount centreFeeKurus = 0;
  // none: the restaurants share an extra fee that cannot be read, or they differ and the
  // centre's default cannot be read
  kurus::Amount commonReturnKurus = 0;
  std::int64_t commonPrepMinutes = 0;
  std::int64_t centreGroupMinutes = 4;
  // "Merkez: N dk": the centre's group time, the hint of the group field.
  QString centreGroupLabel;
  std::optional<std::int64_t> commonGroupMinutes;  // none: the edit text is empty
  QString automaticSummary, returnSummary, returnFeeLabel, prepLabel, groupLabel, noteLabel;
  QString commonNote;  // "" when the notes differ
};
BulkValues bulkValues(const QList<json::object>& targets, const json::object& centre,
                      const std::optional<json::object>& localDefaults);

}  // namespace all_restaurants
