/*
 * Reads CSS colour text into ColorValue and packs such values back into 32 bits. A lookup first
 * tries a process-wide cache; on a miss the text is trimmed, lower-cased and sent by its prefix to
 * the hex, rgb or hsl reader, or else to the table of names. The functional forms share one
 * splitter and one number reader, then clamp what is out of range instead of rejecting it. Every
 * reader rounds to 8-bit channels, and a malformed text gives no colour, a result that is cached
 * as well.
 */
#include "tilvex/style/css_color.h"

#include <QHash>
#include <algorithm>
#include <cmath>

#include "tilvex/style/number_text.h"

namespace tilvex {

std::uint32_t ColorValue::toArgb32() const {
  auto ch = [](double v) -> std::uint32_t {
    // Written as a negated test so that NaN lands here too and becomes 0; converting NaN to an
    // integer is undefined.
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    // Halves round up: 0.5 * 255 is 127.5 and gives 128.
    return std::uint32_t(std::round(v * 255));
  };
  return (ch(alpha) << 24) | (ch(red) << 16) | (ch(green) << 8) | ch(blue);
}

namespace css_color {
namespace {

// The rgb field is 0xRRGGBB with no alpha; namedTable adds the opaque alpha byte.
struct NamedColor {
  const char* name;
  std::uint32_t rgb;
};

// CSS Color Module Level 4 named colours, all opaque.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xf0f8ff},        {"antiquewhite", 0xfaebd7},     {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},       {"azure", 0xf0ffff},            {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},           {"black", 0x000000},            {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},             {"blueviolet", 0x8a2be2},       {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},        {"cadetblue", 0x5f9ea0},        {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},        {"coral", 0xff7f50},            {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},         {"crimson", 0xdc143c},          {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},         {"darkcyan", 0x008b8b},         {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},         {"darkgreen", 0x006400},        {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},        {"darkmagenta", 0x8b008b},      {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},       {"darkorchid", 0x9932cc},       {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},       {"darkseagreen", 0x8fbc8f},     {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},    {"darkslategrey", 0x2f4f4f},    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},       {"deeppink", 0xff1493},         {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},          {"dimgrey", 0x696969},          {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},        {"floralwhite", 0xfffaf0},      {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},          {"gainsboro", 0xdcdcdc},        {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},             {"goldenrod", 0xdaa520},        {"gray", 0x808080},
    {"green", 0x008000},            {"greenyellow", 0xadff2f},      {"grey", 0x808080},
    {"honeydew", 0xf0fff0},         {"hotpink", 0xff69b4},          {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},           {"ivory", 0xfffff0},            {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},         {"lavenderblush", 0xfff0f5},    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},     {"lightblue", 0xadd8e6},        {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},        {"lightgoldenrodyellow", 0xfafad2}, {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},       {"lightgrey", 0xd3d3d3},        {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},      {"lightseagreen", 0x20b2aa},    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},   {"lightslategrey", 0x778899},   {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},      {"lime", 0x00ff00},             {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},            {"magenta", 0xff00ff},          {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa}, {"mediumblue", 0x0000cd},       {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},     {"mediumseagreen", 0x3cb371},   {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a}, {"mediumturquoise", 0x48d1cc}, {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},     {"mintcream", 0xf5fffa},        {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},         {"navajowhite", 0xffdead},      {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},          {"olive", 0x808000},            {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},           {"orangered", 0xff4500},        {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},    {"palegreen", 0x98fb98},        {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},    {"papayawhip", 0xffefd5},       {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},             {"pink", 0xffc0cb},             {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},       {"purple", 0x800080},           {"rebeccapurple", 0x663399},
    {"red", 0xff0000},              {"rosybrown", 0xbc8f8f},        {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},      {"salmon", 0xfa8072},           {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},         {"seashell", 0xfff5ee},         {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},           {"skyblue", 0x87ceeb},          {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},        {"slategrey", 0x708090},        {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},      {"steelblue", 0x4682b4},        {"tan", 0xd2b48c},
    {"teal", 0x008080},             {"thistle", 0xd8bfd8},          {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},        {"violet", 0xee82ee},           {"wheat", 0xf5deb3},
    {"white", 0xffffff},            {"whitesmoke", 0xf5f5f5},       {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
};

// Built on first use and constant afterwards. "transparent" is added by hand because it is the one
// entry with zero alpha, which the opaque array cannot express.
const QHash<QString, ColorValue>& namedTable() {
  static const QHash<QString, ColorValue> table = [] {
    QHash<QString, ColorValue> t;
    t.reserve(160);
    t.insert(QStringLiteral("transparent"), ColorValue::transparent());
    for (const NamedColor& c : kNamedColors)
      t.insert(QString::fromLatin1(c.name), ColorValue::fromArgb32(0xFF000000u | c.rgb));
    return t;
  }();
  return table;
}

// An empty optional stored here means the text was parsed and is not a colour, which differs from
// a text that has no entry yet.
QHash<QString, std::optional<ColorValue>>& cache() {
  static QHash<QString, std::optional<ColorValue>> c;
  return c;
}

// Gives -1 for anything but an ASCII hex digit, so callers must test the sign before they do
// arithmetic with the result.
int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

double clampTo(double v, double lo, double hi) {
  // std::clamp would hand NaN back unchanged, and the callers convert the result to int, so NaN is
  // mapped to the lower bound first.
  if (std::isnan(v)) return lo;
  return std::clamp(v, lo, hi);
}

// round-half-away-from-zero of a value already clamped to 0..255.
int channel8(double v) { return int(std::round(clampTo(v, 0, 255))); }

// Commas, slashes and spaces count alike, so the old "rgba(1, 2, 3, 0.5)" and the newer "rgb(1 2 3
// / 50%)" split the same way.
bool isSeparator(QChar c) { return c == u',' || c == u'/' || c.isSpace(); }

}  // namespace

std::optional<ColorValue> parseCssColor(const QString& text) {
  auto& c = cache();
  // Emptied before the lookup, so the iterator below stays valid and the insert can bring the size
  // to kCacheLimit at most. The first call after the limit is reached parses again even if its
  // text had been cached.
  if (c.size() >= kCacheLimit) c.clear();
  const auto it = c.constFind(text);
  if (it != c.constEnd()) return it.value();
  std::optional<ColorValue> result = _parse(text);
  c.insert(text, result);
  return result;
}

int cacheSize() { return int(cache().size()); }
void clearCache() { cache().clear(); }

// The prefix tests come before the name lookup; this hides no name, since none in the table starts
// with "rgb" or "hsl". Lower-casing here is what lets the later steps compare against lower-case
// text.
std::optional<ColorValue> _parse(const QString& text) {
  const QString s = text.trimmed().toLower();
  if (s.isEmpty()) return std::nullopt;
  if (s.startsWith(u'#')) return _parseHex(QStringView(s).mid(1));
  if (s.startsWith(QLatin1String("rgb"))) return _parseRgb(s);
  if (s.startsWith(QLatin1String("hsl"))) return _parseHsl(s);
  return namedColor(s);
}

std::optional<ColorValue> _parseHex(QStringView digits) {
  const qsizetype n = digits.size();
  // Order is red, green, blue, alpha; the preset 255 makes the forms without alpha digits opaque.
  int v[4] = {0, 0, 0, 255};
  if (n == 3 || n == 4) {
    for (qsizetype i = 0; i < n; ++i) {
      const int d = hexDigit(digits[i]);
      if (d < 0) return std::nullopt;
      // Doubles a single digit: 8 becomes 8 * 17 = 136, which is 0x88, and f becomes 255.
      v[i] = d * 17;
    }
  } else if (n == 6 || n == 8) {
    for (qsizetype i = 0; i < n / 2; ++i) {
      const int hi = hexDigit(digits[2 * i]);
      const int lo = hexDigit(digits[2 * i + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      v[i] = hi * 16 + lo;
    }
  } else {
    return std::nullopt;
  }
  return ColorValue::fromArgb8(v[3], v[0], v[1], v[2]);
}

// Splits what stands between the first "(" and the last ")". Runs of separators count as one and
// empty pieces are dropped, so "rgb(1,,2)" yields two pieces and is refused later for having too
// few. A missing or misplaced bracket gives no list at all.
std::optional<QStringList> _args(const QString& s) {
  const qsizetype a = s.indexOf(u'(');
  const qsizetype b = s.lastIndexOf(u')');
  if (a < 0 || b <= a) return std::nullopt;
  QStringList pieces;
  const QStringView inner = QStringView(s).mid(a + 1, b - a - 1);
  qsizetype start = -1;
  // Runs one step past the end so that the end acts as a separator and closes the last piece;
  // start is -1 while no piece is open.
  for (qsizetype i = 0; i <= inner.size(); ++i) {
    const bool sep = i == inner.size() || isSeparator(inner[i]);
    if (sep) {
      if (start >= 0) pieces.append(inner.mid(start, i - start).toString());
      start = -1;
    } else if (start < 0) {
      start = i;
    }
  }
  return pieces;
}

// The scale applies to percentages alone: "50%" with scale 255 gives 127.5, while a plain "50"
// stays 50 whatever the scale.
std::optional<double> _number(QStringView piece, double percentScale) {
  if (piece.endsWith(u'%')) {
    const auto v = number_text::parseDecimal(piece.chopped(1));
    if (!v) return std::nullopt;
    return *v / 100 * percentScale;
  }
  return number_text::parseDecimal(piece);
}

std::optional<ColorValue> _parseRgb(const QString& s) {
  const auto args = _args(s);
  if (!args || args->size() < 3) return std::nullopt;
  double rgb[3];
  for (int i = 0; i < 3; ++i) {
    const QString& p = args->at(i);
    // Percent and plain channels may be mixed, as both end up in 0..255. Values outside survive
    // until channel8 clamps them, so 300 becomes 255 and -5 becomes 0.
    const auto v = p.endsWith(u'%') ? _number(p, 255) : _number(p);
    if (!v) return std::nullopt;
    rgb[i] = *v;
  }
  double alpha = 1;
  // A fourth piece is alpha, either a fraction or a percentage; pieces beyond it are ignored.
  if (args->size() >= 4) {
    const auto a = _number(args->at(3), 1);
    if (!a) return std::nullopt;
    alpha = *a;
  }
  const int a8 = int(std::round(clampTo(alpha, 0, 1) * 255));
  return ColorValue::fromArgb8(a8, channel8(std::round(rgb[0])), channel8(std::round(rgb[1])),
                               channel8(std::round(rgb[2])));
}

std::optional<ColorValue> _parseHsl(const QString& s) {
  const auto args = _args(s);
  if (!args || args->size() < 3) return std::nullopt;
  QString huePiece = args->at(0);
  // Works because the text was lower-cased in _parse; "120deg" and "120" give the same hue.
  huePiece.remove(QStringLiteral("deg"));
  const auto hue = _number(huePiece);
  const auto sat = _number(args->at(1), 1);
  const auto light = _number(args->at(2), 1);
  std::optional<double> alpha = 1.0;
  if (args->size() >= 4) alpha = _number(args->at(3), 1);
  if (!hue || !sat || !light || !alpha) return std::nullopt;
  // A hue that overflowed to infinity has no angle.
  if (!std::isfinite(*hue)) return std::nullopt;
  const double a = clampTo(*alpha, 0, 1);
  // The inner fmod keeps the sign of its input, so a turn is added and reduced again: -30 becomes
  // 330, and 720 becomes 0.
  const double h = std::fmod(std::fmod(*hue, 360.0) + 360.0, 360.0);
  const double sa = clampTo(*sat, 0, 1);
  const double l = clampTo(*light, 0, 1);
  // CSS Color 4 HSL to sRGB.
  const double k = sa * std::min(l, 1 - l);
  // Evaluates one channel, chosen by n: 0 for red, 8 for green, 4 for blue. For hsl(120, 100%,
  // 50%) k is 0.5; red has kk = 4 and gives 0.5 - 0.5 = 0, green has kk = 12 mod 12 = 0 and gives
  // 0.5 + 0.5 = 1, blue has kk = 8 and gives 0. The result is pure green.
  auto f = [&](double n) {
    const double kk = std::fmod(n + h / 30.0, 12.0);
    return l - k * std::max(-1.0, std::min({kk - 3, 9 - kk, 1.0}));
  };
  auto to8 = [](double v) { return int(std::round(clampTo(v, 0, 1) * 255)); };
  return ColorValue::fromArgb8(to8(a), to8(f(0)), to8(f(8)), to8(f(4)));
}

int namedColorCount() { return int(namedTable().size()); }

// Matches the key exactly, so the caller must pass trimmed, lower-case text as _parse does.
std::optional<ColorValue> namedColor(const QString& lowerCaseName) {
  const auto& t = namedTable();
  const auto it = t.constFind(lowerCaseName);
  if (it == t.constEnd()) return std::nullopt;
  return it.value();
}

}  // namespace css_color
}  // namespace tilvex
