#pragma once
// Rules of the all-couriers settings table and its bulk settings: the service paths,
// the search, the twelve columns and thirteen filters (ten and eleven without the
// finance right), the labels of the earning and zone cells, the share texts of the
// bulk rows and the bands the bulk pay card opens with.

#include "core/kurus.h"
#include "domain/settings_list_filters.h"
#include "kit/data_table.h"

#include <boost/json.hpp>

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace all_couriers_settings {

using CourierFilter = SettingsListFilter<>;

// "/centers/{centerId}/couriers/settings", the id encoded as one path segment.
QString courierSettingsListPath(const QString& centerId);
// "/centers/{centerId}/couriers/bulk-settings".
QString courierBulkSettingsPath(const QString& centerId);
// "/centers/{centerId}/courier-dispatch-settings".
QString courierDispatchSettingsPath(const QString& centerId);
// "/centers/{centerId}/courier-capacity".
QString courierCapacityPath(const QString& centerId);

// A switch or flag of a row counts as on only when it is the value true.
bool isOn(const boost::json::object& row, std::string_view member);
// The row's list member as texts (a missing list is empty; ids compared as text).
QStringList idsOf(const boost::json::object& row, std::string_view member);

// Every word of the search occurs in the courier's folded fullName; an empty search
// matches every row.
bool courierSettingsMatches(const boost::json::object& row, const QString& search);
// "Km'ye Göre" for bands or legacy distance pricing, else the flat fee as money.
QString courierEarningLabel(const boost::json::value& tariff);
// "Merkez Geneli" first when the row works the main area, then the names of the list's
// zones the row holds (in the list's order); "Bölge yok" when nothing is left.
QString courierZonesLabel(const boost::json::object& row, const boost::json::array& zones);

// The twelve columns (the zone list feeds the zones cell).
std::vector<TableColumn> courierSettingsColumns(const boost::json::array& zones);
// Without the finance right "Kurye Hak Edişi" and "İade" are left out.
std::vector<TableColumn> courierSettingsColumnsFor(const boost::json::array& zones, bool finance);
// The thirteen filters (the zone list gives the zone filter's options).
QList<CourierFilter> courierSettingsFilters(const boost::json::array& zones);
// Without the finance right "earning" and "return" are left out.
QList<CourierFilter> courierSettingsFiltersFor(const boost::json::array& zones, bool finance);

// One rebuild of the table from the list reply: the couriers of the list, those that
// match the search and then pass the filters.
struct CourierSettingsView {
  QList<boost::json::object> all;
  QList<boost::json::object> shown;
  bool narrowed = false;  // a search or a filter is active
};
CourierSettingsView buildCourierSettingsView(const boost::json::object& list, const QString& search,
                                             const settings_list_filters::FilterValues& values, bool finance);
// The couriers of a list reply.
QList<boost::json::object> listCouriers(const boost::json::object& list);
// The positions in `all` of the rows that match the search and pass the filters (the
// page keeps `all` and copies only the rows it shows).
std::vector<int> shownCourierIndexes(const QList<boost::json::object>& all, const QList<CourierFilter>& filters,
                                     const QString& search, const settings_list_filters::FilterValues& values);
// The count after the active filters: "40 kurye" or "12 / 40 kurye".
QString courierCountLabel(int shown, int total);

// ---- Bulk settings ----------------------------------------------------------------
// "{n} kuryeye uygulansın mı?"
QString bulkConfirmMessage(int count);
// "4/12": how many of the couriers have the member true, of all of them.
QString bulkShareText(const QList<boost::json::object>& couriers, std::string_view member);
// "{k}/{n}": the couriers whose zoneIds hold the zone.
QString zoneShareText(const QList<boost::json::object>& couriers, const QString& zoneId);
// "{k}/{n}": the couriers that may serve the restaurant (it is not among their blocked ones).
QString restaurantShareText(const QList<boost::json::object>& couriers, const QString& restaurantId);
// The bands of a centre tariff for the pay card: its distanceBands when there are any,
// else the two bands of its legacy threshold pricing, else none (a flat fee).
boost::json::array courierTariffBands(const boost::json::object& tariff);
// What the bulk pay card opens with, read from the centre's `tariff`. A missing or null
// tariff or member reads as the money rules read it (a fee of 0, no bands); what is of
// another kind cannot be read and is never taken as a value: the fee is none (shown "—")
// when the tariff is not an object or its fee is unreadable, and the bands are unreadable
// when `distanceBands` is not a list of objects (null and [] are none) or, without bands,
// `distancePricing` is not an object.
struct PayInputs {
  kurus::Amount fee;
  std::optional<boost::json::array> bands;
  bool bandsUnread = false;
  // `baseFeeKurus` as stored (null for a tariff that is not an object): what a save in bands
  // mode writes while the flat fee was not typed.
  boost::json::value storedFee;
};
PayInputs courierPayInputs(const boost::json::value& tariff);
// A tariff extra of the centre: none when the tariff is not an object (or null) or the
// member cannot be read.
kurus::Amount tariffFigure(const boost::json::value& tariff, std::string_view member);
// The body of a centre-wide change: the change with applyToAllCouriers and the version
// of the settings it was made against.
boost::json::object centreWideBody(const boost::json::object& change, const boost::json::value& updatedAt);
// The pay card's save as a tariff change: the fee as the card hands it (the stored value
// when bands hide it), and no bands for a flat fee.
boost::json::object tariffChange(const boost::json::value& fee, const std::optional<boost::json::array>& bands);

}  // namespace all_couriers_settings
