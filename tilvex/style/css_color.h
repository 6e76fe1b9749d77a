#pragma once
// CSS colour text: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", rgb()/rgba(), hsl()/hsla()
// and the CSS named colours (plus "transparent"). Results, including "not a colour",
// are kept in a bounded process-wide cache keyed by the exact text given. UI thread only.

#include <QString>
#include <QStringList>
#include <optional>

#include "tilvex/style/color_value.h"

namespace tilvex::css_color {

// The colour written in `text`, or none. Never throws. Goes through the cache.
std::optional<ColorValue> parseCssColor(const QString& text);

// The cache never holds more than this many texts; reaching it empties it whole.
inline constexpr int kCacheLimit = 1024;

// Number of texts in the cache (for tests and diagnostics).
int cacheSize();
// Empties the cache (for tests).
void clearCache();

// The parsing steps, uncached.
std::optional<ColorValue> _parse(const QString& text);
std::optional<ColorValue> _parseHex(QStringView digits);
std::optional<ColorValue> _parseRgb(const QString& s);
std::optional<ColorValue> _parseHsl(const QString& s);
std::optional<QStringList> _args(const QString& s);
std::optional<double> _number(QStringView piece, double percentScale = 1);

// The named-colour table (lower-case keys, "transparent" included), for tests.
int namedColorCount();
std::optional<ColorValue> namedColor(const QString& lowerCaseName);

}  // namespace tilvex::css_color
