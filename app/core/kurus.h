#pragma once
// Checked arithmetic on kuruş amounts. An amount is none when it could not be read or when
// a sum or difference that made it does not fit in 64 bits; every step over a none gives
// none, so a figure is either exact or shown as no value, never wrapped or clamped.

#include <cstdint>
#include <optional>

namespace boost::json {
class value;
}

namespace kurus {

using Amount = std::optional<std::int64_t>;

// A kuruş figure of a record: what data::integer reads (0 when missing or mistyped), but
// none for a number beyond the 64-bit range, which no figure may stand for.
Amount of(const boost::json::value& value);

inline Amount add(Amount a, Amount b) {
  std::int64_t out = 0;
  if (!a || !b || __builtin_add_overflow(*a, *b, &out)) return std::nullopt;
  return out;
}

inline Amount subtract(Amount a, Amount b) {
  std::int64_t out = 0;
  if (!a || !b || __builtin_sub_overflow(*a, *b, &out)) return std::nullopt;
  return out;
}

inline Amount negate(Amount a) { return subtract(std::int64_t{0}, a); }

inline Amount magnitude(Amount a) { return a && *a < 0 ? negate(a) : a; }

}  // namespace kurus
