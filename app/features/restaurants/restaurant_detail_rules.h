#pragma once
// The rules of a restaurant's detail views, without widgets: the record's path, the
// phone's call link, the period labels of the detail's menus, the parsers of the
// settings rows, the restaurant's own "Paket Birleştirme Ek Süre" against the centre's,
// the marketplace state of a connection and the lifecycle actions' confirmations.

#include "domain/history_filters.h"
#include "kit/forms/all_settings.h"
#include "kit/forms/pickers.h"

#include <boost/json.hpp>

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace restaurant_detail {

// "/restaurants/" and the id as one encoded path segment.
QString _restaurantPath(const QString& id);

// ---- phone -------------------------------------------------------------------------------
// 7 to 15 digits once every other character is dropped.
bool callable(const QString& phone);
// "tel:+<digits>" for a phone written with a leading "+", else "tel:<digits>"; none when
// the phone is not callable.
std::optional<QUrl> telLink(const QString& phone);

// ---- period labels -----------------------------------------------------------------------
QString _daysLabel(const forms::DateRange& range);
QString _periodLabel(HistoryDate period, const std::optional<forms::DateRange>& range);
// The enumeration name of a period value ("thisMonth"), as menu item keys use it.
QString historyDateName(HistoryDate period);

// ---- settings parsers --------------------------------------------------------------------
// A text row's parse: an error, or the accepted text.
struct TextParse {
  std::optional<QString> error;
  QString value;
};
TextParse parseTextSetting(const QString& text);
TextParse parsePhoneSetting(const QString& text);
TextParse parseNoteSetting(const QString& text);

// The restaurant's own group extra time: an error, or seconds (none for an empty text,
// which hands the restaurant back to the centre's value).
struct GroupExtraParse {
  std::optional<QString> error;
  std::optional<std::int64_t> seconds;
};
GroupExtraParse parseRestaurantGroupExtra(const QString& text);
// Whole minutes of the restaurant's own value (h3GroupMaxExtraSeconds), or none.
std::optional<std::int64_t> ownGroupExtraMinutes(const boost::json::object& restaurant);
// Whole minutes of the centre's value (its automatic-dispatch settings, 240 s when it has
// no valid one).
std::int64_t centerGroupExtraMinutes(const boost::json::object& center);

// ---- marketplace and lifecycle -----------------------------------------------------------
enum class MarketState { open, closed, notConnected };
MarketState marketState(const boost::json::value& connection);

struct LifecycleEntry {
  QString title;
  QString message;
  QString confirm;
  QString reason;
  bool danger = false;
};
// "activate", "suspend" or "remove".
LifecycleEntry lifecycleEntry(const QString& action);
// The toggle action of a status: "activate" for a suspended restaurant, else "suspend".
QString toggleAction(const QString& status);

}  // namespace restaurant_detail
