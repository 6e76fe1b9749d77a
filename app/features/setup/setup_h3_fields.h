#pragma once
// The numeric automatic-dispatch (H3) settings as the set-up reads and writes them: the
// eleven settings and the courier-pool publishing delay, each with its label, unit, range
// and stored default. A thin view over the dispatch settings' own rules
// (features/dispatch/h3_dispatch_settings.h), which decide every value.

#include <boost/json.hpp>

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace operations_setup::h3 {

namespace json = boost::json;

struct Field {
  const char* key;
  QString label;
  // Stored in seconds and typed in whole minutes.
  bool minutes;
  QString unit;
  // Bounds in the typed unit.
  std::int64_t minimum;
  std::int64_t maximum;
  // Default in the stored unit.
  std::int64_t defaultStored;
};

// The eleven settings in their fixed order.
const std::vector<Field>& fields();
// The courier-pool publishing delay (whole minutes as stored, -60 .. 120).
const Field& poolDelayField();
// The descriptor of one key (the eleven and the delay), or null.
const Field* fieldOf(const QString& key);

// The validated settings of a record's h3DispatchSettings: enabled (boolean, else false),
// each value when it is a whole number in range (stored units) else its default,
// disabledZoneIds (texts) and activeWindows as they stand.
json::object settingsOf(const json::object& record);
// Whether the eleven values of `settings` carry a value for key (a whole number in range).
std::optional<std::int64_t> wholeInRange(const json::value& value, const Field& field);
// The record's publishing delay: none when courierPoolAutoPublishEnabled is false, else
// courierPoolAutoPublishDelayMinutes clamped to -60..120 when whole, else 10.
std::optional<std::int64_t> poolDelayOf(const json::object& record);

// The typed text read by the field's rules: (error sentence, stored value).
struct Parsed {
  std::optional<QString> error;
  std::optional<std::int64_t> value;
};
Parsed parseField(const Field& field, const QString& text);
// "3 dk", "2 dk 30 sn", "−15 dk", "3 paket".
QString display(const Field& field, std::int64_t stored);

}  // namespace operations_setup::h3
