/*
 * Presents the field definitions of h3_dispatch_settings in the form the set-up uses, and passes
 * parsing and display back to that module. The table is built once, on first use, and shared by
 * the lookups.
 */
#include "features/setup/setup_h3_fields.h"

#include "features/dispatch/h3_dispatch_settings.h"

#include <cmath>
#include <deque>
#include <string>

namespace operations_setup::h3 {

namespace {

// Field keeps a bare pointer to its key, so the text has to live elsewhere at a fixed address. A
// deque does not move its elements on push_back, as a vector could; a copied Table would still
// point into the original.
Field fieldFrom(const H3DispatchField& f, std::int64_t defaultStored, std::deque<std::string>& keys) {
  keys.push_back(f.key.toStdString());
  return Field{keys.back().c_str(), f.label, f.inMinutes, f.inMinutes ? QStringLiteral("dk") : f.unit, f.min, f.max,
               defaultStored};
}

const H3DispatchField& dispatchFieldOf(const Field& field) {
  if (const auto* f = h3_dispatch_settings::fieldOf(QLatin1String(field.key))) return *f;
  return h3_dispatch_settings::h3PoolDelayField();
}

struct Table {
  std::deque<std::string> keys;
  std::vector<Field> fields;
  Field delay;
};

const Table& table() {
  static const Table t = [] {
    Table out;
    const json::object& defaults = h3_dispatch_settings::h3DispatchDefaults();
    for (const auto& f : h3_dispatch_settings::h3DispatchFields()) {
      // A default that is missing or not a signed integer becomes 0.
      const auto* d = defaults.if_contains(f.key.toStdString());
      out.fields.push_back(fieldFrom(f, d && d->is_int64() ? d->get_int64() : 0, out.keys));
    }
    out.delay = fieldFrom(h3_dispatch_settings::h3PoolDelayField(), h3_dispatch_settings::kDefaultPoolDelayMinutes, out.keys);
    return out;
  }();
  return t;
}

}  // namespace

const std::vector<Field>& fields() { return table().fields; }

const Field& poolDelayField() { return table().delay; }

const Field* fieldOf(const QString& key) {
  for (const auto& f : fields()) {
    if (key == QLatin1String(f.key)) return &f;
  }
  if (key == QLatin1String(poolDelayField().key)) return &poolDelayField();
  return nullptr;
}

std::optional<std::int64_t> wholeInRange(const json::value& value, const Field& field) {
  std::optional<std::int64_t> n;
  // A double is taken only when it is whole, 2.0 but not 2.5, and small enough to be held exactly.
  if (value.is_int64()) n = value.get_int64();
  else if (value.is_uint64() && value.get_uint64() <= std::uint64_t(INT64_MAX)) n = std::int64_t(value.get_uint64());
  else if (value.is_double() && std::isfinite(value.get_double()) && std::floor(value.get_double()) == value.get_double() &&
           std::fabs(value.get_double()) < 9e15) {
    n = std::int64_t(value.get_double());
  }
  // Limits are in minutes but stored values in seconds for such a field: with a maximum of 10, 600
  // passes and 601 does not. Within the range, 90 passes too.
  const std::int64_t scale = field.minutes ? 60 : 1;
  if (!n || *n < field.minimum * scale || *n > field.maximum * scale) return std::nullopt;
  return n;
}

json::object settingsOf(const json::object& record) { return h3_dispatch_settings::h3DispatchSettingsOf(record); }

std::optional<std::int64_t> poolDelayOf(const json::object& record) { return h3_dispatch_settings::h3PoolDelayOf(record); }

Parsed parseField(const Field& field, const QString& text) {
  const auto parsed = h3_dispatch_settings::parseH3DispatchField(dispatchFieldOf(field), text);
  return {parsed.error, parsed.value};
}

QString display(const Field& field, std::int64_t stored) {
  return h3_dispatch_settings::h3DispatchDisplay(dispatchFieldOf(field), stored);
}

}  // namespace operations_setup::h3
