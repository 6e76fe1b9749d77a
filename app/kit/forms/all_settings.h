#pragma once
// The parsers behind the settings rows of the restaurant, courier and dispatch screens
// (typed text to minutes, money and package counts, each with its Turkish refusal) and
// the two readers of the return-service pricing object. Pure functions.

#include "core/kurus.h"

#include <boost/json.hpp>

#include <QString>

#include <cstdint>
#include <optional>

namespace all_settings {

// Exactly one of the two is set.
struct SettingParse {
  std::optional<QString> error;
  std::optional<std::int64_t> value;
  friend bool operator==(const SettingParse&, const SettingParse&) = default;
};

// 0 to 180 minutes; empty counts as 0.
SettingParse parseMinutesSetting(const QString& text);
// Lira text to kuruş, 0 or more; empty counts as 0.
SettingParse parseMoneySetting(const QString& text);
// 1 to 50 packages.
SettingParse parseCapacitySetting(const QString& text);

// The note of a stored amount that cannot be read: shown when its editor opens, and the
// refusal of an empty field until a new amount is typed.
QString unreadableAmountNote();

// The extra fee of a returned order in kuruş: withReturn.extraKurus when withReturn.mode
// is "ORDER_FEE", else 0; none when that figure cannot be read (never taken for 0).
kurus::Amount returnServiceExtraKurus(const boost::json::value& pricing);
// The pricing object sent as `returnPricing` for an extra fee.
boost::json::object returnPricingWithExtra(std::int64_t extraKurus);

}  // namespace all_settings
