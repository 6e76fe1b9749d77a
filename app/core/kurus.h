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

// A kuruş figure of a record, the one reader every screen uses for a stored amount: 0 when
// missing or null; a number cut toward zero (12.9 is 12); a text of whole decimal digits as
// its number. None (unreadable) for a number or digit text beyond the 64-bit range, any
// other text ("12,5", "abc", "12.5"), a boolean, an object or a list: such a figure is
// shown as "—", left out of every sum, and never sent back as if it were 0.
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
