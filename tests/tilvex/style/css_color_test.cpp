/*
 * Checks parseCssColor against a table of accepted and rejected spellings, the keyword table
 * against Qt's own colours, and the cache that sits in front of the parser. Rejected text gives an
 * empty optional, not a default colour. The cache is shared by the whole process, so the cache
 * test clears it before it counts entries.
 */
#include <gtest/gtest.h>

#include <QColor>

#include "tilvex/style/css_color.h"

using namespace tilvex;
using css_color::parseCssColor;

namespace {

ColorValue argb(int a, int r, int g, int b) { return ColorValue::fromArgb8(a, r, g, b); }

}  // namespace

TEST(CssColor, FormsTable) {
  struct Case {
    const char* text;
    std::optional<ColorValue> expected;
  };
  // Channels are clamped and then rounded to 8 bits: 300 gives 255, -20 gives 0, 12.5 gives 13,
  // and an alpha of 50% is 127.5, which gives 128. Short hex doubles each digit, so the 8 in
  // "#f008" is 0x88, or 136. A run of commas, blanks and slashes counts as one separator.
  const Case cases[] = {
      {"#F00", argb(255, 255, 0, 0)},
      {"#f00", argb(255, 255, 0, 0)},
      {"#ff0000", argb(255, 255, 0, 0)},
      {"#ff000080", argb(128, 255, 0, 0)},
      {"#f008", argb(136, 255, 0, 0)},
      {"#12345", std::nullopt},
      {"#1234567", std::nullopt},
      {"#ggg", std::nullopt},
      {"#", std::nullopt},
      {"rgb(255 0 0 / 50%)", argb(128, 255, 0, 0)},
      {"rgba(255, 0, 0, 0.5)", argb(128, 255, 0, 0)},
      {"rgb(100%, 0%, 0%)", argb(255, 255, 0, 0)},
      {"rgb(300, -20, 12.5)", argb(255, 255, 0, 13)},
      {"rgb(1, 2)", std::nullopt},
      {"rgb 1, 2, 3", std::nullopt},
      {"rgb(1, 2, x)", std::nullopt},
      {"rgb(1,,2 ,/ 3)", argb(255, 1, 2, 3)},
      {"rgba(0, 0, 0, 2)", argb(255, 0, 0, 0)},
      {"rgb(1e999, 0, 0)", argb(255, 255, 0, 0)},
      {"hsl(120deg, 100%, 50%)", argb(255, 0, 255, 0)},
      {"hsl(-120, 100%, 50%)", argb(255, 0, 0, 255)},
      {"hsl(120, 50, 50)", argb(255, 255, 255, 255)},
      {"hsla(0, 100%, 50%, 0.25)", argb(64, 255, 0, 0)},
      {"hsl(0, 0%, 50%)", argb(255, 128, 128, 128)},
      {"hsl(30turn, 100%, 50%)", std::nullopt},
      {"hsl(1e999, 100%, 50%)", std::nullopt},
      {"  Red  ", argb(255, 255, 0, 0)},
      {"rebeccapurple", argb(255, 102, 51, 153)},
      {"transparent", argb(0, 0, 0, 0)},
      {"GREY", argb(255, 128, 128, 128)},
      {"notacolour", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = parseCssColor(QString::fromUtf8(c.text));
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(got->toArgb32(), c.expected->toArgb32());
      // The check above compares packed 8-bit values; this one compares the stored channels, so an
      // alpha of 50% must be held as 128/255 and not as 0.5.
      EXPECT_EQ(*got, *c.expected);  // whole multiples of 1/255
    }
  }
}

TEST(CssColor, NamedTableMatchesTheStandardKeywords) {
  // 148 keywords plus "transparent".
  EXPECT_EQ(css_color::namedColorCount(), 149);
  // Every SVG/CSS3 keyword Qt knows must agree with our table.
  int checked = 0;
  for (const QString& name : QColor::colorNames()) {
    const auto ours = css_color::namedColor(name);
    ASSERT_TRUE(ours.has_value()) << name.toStdString();
    if (name == QLatin1String("transparent")) continue;
    const QColor q = QColor::fromString(name);
    EXPECT_EQ(ours->toArgb32(), q.rgba()) << name.toStdString();
    ++checked;
  }
  // One less than our 148 keywords, so Qt may lack one of them; rebeccapurple is checked on its
  // own below.
  EXPECT_GE(checked, 147);
  EXPECT_EQ(css_color::namedColor("rebeccapurple")->toArgb32(), 0xFF663399u);
}

TEST(CssColor, CacheParsesOnceAndEmptiesWholeAtTheLimit) {
  // Earlier tests in the same run have already filled the cache.
  css_color::clearCache();
  parseCssColor("#abc");
  parseCssColor("#abc");
  parseCssColor("nothing");  // a miss is cached too
  parseCssColor("nothing");
  EXPECT_EQ(css_color::cacheSize(), 2);
  // The key is the exact text: a blank-padded spelling is a new entry.
  parseCssColor(" #abc");
  EXPECT_EQ(css_color::cacheSize(), 3);

  css_color::clearCache();
  // Keys are texts, so an i above 255 still adds an entry although its colour clamps to the same
  // red.
  for (int i = 0; i < css_color::kCacheLimit; ++i) parseCssColor(QStringLiteral("rgb(%1,0,0)").arg(i));
  // Reaching the limit empties nothing by itself; the next call does.
  EXPECT_EQ(css_color::cacheSize(), css_color::kCacheLimit);
  // Asking again for a cached text at the limit empties the cache and parses again.
  const auto again = parseCssColor("rgb(5,0,0)");
  EXPECT_EQ(css_color::cacheSize(), 1);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->toArgb32(), 0xFF050000u);
}
