/*
 * Checks how MapLabelPainter turns a symbol's text into a shared layout: style quantisation, font
 * choice, line breaking, grapheme clusters, caching and disposal. Most tests go through lay(),
 * which builds an instance from a small JSON theme and calls _layoutText directly, so the resolved
 * style can be read back from the instance and the layout from the returned pointer. The later
 * tests drive the same caches through prewarm(), paint() and dispose(). Expected sizes are in base
 * pixels, with fonts set at 16 pixels whatever text size is asked for.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "label_test_util.h"
#include "tilvex/render/label_painter.h"

using namespace tilvex;
using namespace label_test;

namespace {

// Googletest builds a new fixture for each test, so the painter's caches and its shaped counter
// start empty; the exact counts checked below depend on that.
class LabelText : public ::testing::Test {
 protected:
  // Runs after the painter member is constructed but before the test body. The family must be set
  // before the first layout, since the font and glyph checks assume it.
  void SetUp() override { setLabelFontFamily(QStringLiteral("Noto Sans")); }

  // Lays out the text of a fresh instance of a theme's layer at zoom 14.
  LaidOutTextPtr lay(const Theme& t, const QString& text, bool alongLine = false, double textSize = 16,
                     std::shared_ptr<SymbolInstance>* out = nullptr) {
    // The text is passed in directly, so the "text-field" value "x" in the themes never shows up
    // in a result. The instance shares ownership of the layer, which lets callers pass a temporary
    // theme.
    auto s = instance(symbolLayer(t), text);
    // Must be set before the layout call, because the flag decides whether the text may wrap and
    // which cached layout is used.
    s->alongLine = alongLine;
    if (out) *out = s;
    const EvalContext c(14, s->properties, s->geometryType, s->featureId);
    return painter._layoutText(*s, *s->layer, c, textSize);
  }

  MapLabelPainter painter;
};

}  // namespace

TEST_F(LabelText, OpacityAndHaloQuantum) {
  std::shared_ptr<SymbolInstance> s;
  lay(symbolTheme(R"("text-field": "x")", R"("text-opacity": 0.49, "text-color": "#ff0000", "text-halo-color": "#ffffff", "text-halo-width": 1)"),
      "Moda", false, 16, &s);
  ASSERT_TRUE(s->textStyle);
  // Opacity is rounded to a step before it scales the alpha: 0.49 * 255 unrounded would give 125,
  // not 128.
  EXPECT_EQ(s->textStyle->color >> 24, 128u);      // k = 16: half the alpha
  EXPECT_EQ(s->textStyle->haloColor >> 24, 128u);
  EXPECT_EQ(s->textStyle->haloWidth, 8);            // round(1 / 16 * 128)

  // A fully transparent halo colour: no halo, whatever the width says.
  const auto plain = lay(symbolTheme(R"("text-field": "x")", R"("text-halo-width": 3)"), "Moda", false, 16, &s);
  EXPECT_EQ(s->textStyle->haloWidth, 0);
  EXPECT_EQ(s->textStyle->haloColor, 0u);
  EXPECT_FALSE(plain->haloPainter);
  EXPECT_TRUE(s->textStyle->styleKey.contains(QStringLiteral("|0|0|")));

  // Width 10 counts as 8.
  lay(symbolTheme(R"("text-field": "x")", R"("text-halo-color": "#fff", "text-halo-width": 10)"), "Moda", false, 16, &s);
  // Quantised as 8 / 16 * 128 = 64; an uncapped 10 would give 80.
  EXPECT_EQ(s->textStyle->haloWidth, 64);

  // Size 12, width 1.5: q = 16, a stroke of 4 base pixels.
  const auto halo = lay(symbolTheme(R"("text-field": "x")", R"("text-halo-color": "#fff", "text-halo-width": 1.5)"), "Moda", false, 12, &s);
  // The width is taken relative to the text size: 1.5 / 12 * 128 = 16.
  EXPECT_EQ(s->textStyle->haloWidth, 16);
  ASSERT_TRUE(halo->haloStyle);
  // 16 / 128 of the 16 pixel base font is 2 pixels, doubled because a stroke is centred on the
  // outline and only its outer half shows.
  EXPECT_EQ(halo->haloStyle->strokeWidth, 4);
  ASSERT_TRUE(halo->haloPainter);
}

TEST_F(LabelText, FontNamesPickWeightAndSlant) {
  // Semibold and ExtraBold contain "bold" yet must not end up as 700, and "Extra Light" counts as
  // light. "Black" selects no weight of its own and stays at 400.
  const struct {
    const char* names;
    int weight;
    bool italic;
  } rows[] = {{"Open Sans Semibold Italic", 600, true}, {"Roboto Bold", 700, false}, {"Noto Sans Regular", 400, false},
              {"Source Sans Extra Light", 300, false}, {"Metropolis Black", 400, false},
              {"Inter ExtraBold", 800, false}, {"Inter Medium", 500, false}, {"Inter Thin", 200, false}};
  for (const auto& r : rows) {
    const _TextStyle style = MapLabelPainter::_textStyle({QString::fromUtf8(r.names)}, ColorValue::black(), 0);
    EXPECT_EQ(style.weight, r.weight) << r.names;
    EXPECT_EQ(style.italic, r.italic) << r.names;
    EXPECT_EQ(style.font.family(), QStringLiteral("Noto Sans"));
    EXPECT_EQ(style.font.pixelSize(), 16);
  }
  // Letter spacing is given in ems and stored in base pixels: 0.1 * 16 = 1.6.
  EXPECT_EQ(MapLabelPainter::_textStyle({"Noto Sans Regular"}, ColorValue::black(), 0.1).letterSpacing, 1.6);
  EXPECT_FALSE(MapLabelPainter::_textStyle({"Noto Sans Regular"}, ColorValue::black(), 0).letterSpacing);
}

TEST_F(LabelText, LinesAndWidths) {
  const QString longName = QStringLiteral("Kadıköy Moda Caddesi Bahariye Sokak İskele Meydanı Çarşı Yolu Şair Nedim Sokak");
  const auto line = lay(symbolTheme(R"("text-field": "x", "text-max-width": 4)"), longName, true);
  // A limit of 4 ems would be 64 pixels, but text along a line ignores it and stays on one line.
  EXPECT_EQ(line->painter->lineCount(), 1);
  EXPECT_GT(line->size.width(), 400);
  // One line is 1.15 times the 16 pixel font size, which is 18.4.
  EXPECT_NEAR(line->size.height(), 18.4, 1e-9);

  const auto point = lay(symbolTheme(R"("text-field": "x", "text-max-width": 6)"), longName);
  EXPECT_EQ(point->painter->lineCount(), 4);  // at most four lines
  // 6 ems of 16 pixels are 96; the extra 0.01 only absorbs rounding.
  EXPECT_LE(point->size.width(), 96.01);
  EXPECT_NEAR(point->size.height(), 4 * 18.4, 1e-9);

  // "text-max-width" 1 still allows 32 base pixels: two short words share no line.
  const auto narrow = lay(symbolTheme(R"("text-field": "x", "text-max-width": 1)"), QStringLiteral("Ev Su"));
  EXPECT_EQ(narrow->painter->lineCount(), 2);
  EXPECT_LE(narrow->size.width(), 32.01);
}

TEST_F(LabelText, SharedLayoutsPerTextStyleAndFlag) {
  const Theme t = symbolTheme(R"("text-field": "x", "text-max-width": 8)");
  const auto a = lay(t, QStringLiteral("Bağdat Caddesi"));
  const auto b = lay(t, QStringLiteral("Bağdat Caddesi"));
  // Compares pointers, so this demands the very same layout object and not just an equal one.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, lay(t, QStringLiteral("Bağdat Caddesi"), true));
  EXPECT_NE(a, lay(symbolTheme(R"("text-field": "x", "text-max-width": 10)"), QStringLiteral("Bağdat Caddesi")));
  // Five calls shape three times: the first text, the along-line variant and the wider limit. The
  // repeated text and the comparison operand for the flag cost nothing extra beyond that.
  EXPECT_EQ(painter.stats.shaped, 3);

  // A memo at the same zoom answers from the cache without evaluating anything.
  std::shared_ptr<SymbolInstance> s;
  const auto first = lay(t, QStringLiteral("Moda"), false, 16, &s);
  const EvalContext c(14, s->properties, s->geometryType, s->featureId);
  EXPECT_EQ(painter._layoutText(*s, *s->layer, c, 16), first);
  const EvalContext later(14.5, s->properties, s->geometryType, s->featureId);
  // A new zoom makes the memo stale, so the style is worked out again; it comes out the same and
  // finds the same shared layout.
  EXPECT_EQ(painter._layoutText(*s, *s->layer, later, 16), first);
  EXPECT_EQ(s->textStyle->zoom, 14.5);
}

TEST_F(LabelText, GraphemeClustersKeepTheirPositions) {
  const Theme t = symbolTheme(R"("text-field": "x")");
  const auto two = lay(t, QStringLiteral("Ab  Cd"), true);
  const auto& c = two->clusters();
  // Spaces produce no cluster, so b is at index 1 and C at index 2. The assertion stops the test
  // before the indexing below could run out of range.
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].grapheme, "A");
  EXPECT_EQ(c[2].grapheme, "C");
  // Two spaces lie between b and C.
  const double gap = (c[2].centerX - c[2].width / 2) - (c[1].centerX + c[1].width / 2);
  const double space = QFontMetricsF(two->style.font).horizontalAdvance(QLatin1Char(' '));
  EXPECT_NEAR(gap, 2 * space, 1.0);
  // Turkish letters, precomposed and with a combining dot: one cluster each.
  const auto turkish = lay(t, QString::fromUtf8("Kadi\u0307ko\u0308y İğ"), true);
  std::vector<QString> graphemes;
  for (const auto& g : turkish->clusters()) graphemes.push_back(g.grapheme);
  EXPECT_EQ(graphemes, (std::vector<QString>{"K", "a", "d", QString::fromUtf8("i\u0307"), "k", QString::fromUtf8("o\u0308"), "y",
                                             QString::fromUtf8("İ"), QString::fromUtf8("ğ")}));
  for (std::size_t i = 1; i < turkish->clusters().size(); ++i) {
    EXPECT_GT(turkish->clusters()[i].centerX, turkish->clusters()[i - 1].centerX);
  }
}

TEST_F(LabelText, TurkishLettersHaveGlyphsInTheLabelFont) {
  const _TextStyle style = MapLabelPainter::_textStyle({"Noto Sans Regular"}, ColorValue::black(), 0);
  const QFontMetricsF metrics(style.font);
  // Going through single QChars works because these letters are precomposed and each takes one
  // UTF-16 unit.
  for (const QChar ch : QString::fromUtf8("ğĞıİşŞçÇöÖüÜ")) EXPECT_TRUE(metrics.inFont(ch)) << int(ch.unicode());
  const QFontMetricsF bold(MapLabelPainter::_textStyle({"Noto Sans Bold"}, ColorValue::black(), 0).font);
  // Equal widths would mean the bold name had resolved to the regular face.
  EXPECT_GT(bold.horizontalAdvance(QStringLiteral("İstiklal")), metrics.horizontalAdvance(QStringLiteral("İstiklal")));
}

TEST_F(LabelText, PrewarmYieldsAndResumes) {
  const Theme t = symbolTheme(R"("text-field": "x")");
  SymbolList list;
  for (int i = 0; i < 10; ++i) {
    auto s = instance(symbolLayer(t), QStringLiteral("Sokak %1").arg(i));
    if (i == 3) s->text.clear();
    list.push_back(s);
  }
  int asked = 0;
  // The return value is the index to resume from; starting at the end does no work and never asks
  // the yield test.
  EXPECT_EQ(painter.prewarm(list, 10, [&] { ++asked; return true; }, 14), 10);
  EXPECT_EQ(asked, 0);
  // The yield test is asked only after one symbol was prepared.
  EXPECT_EQ(painter.prewarm(list, 0, [&] { ++asked; return true; }, 14), 1);
  EXPECT_EQ(painter.stats.shaped, 1);
  int budget = 3;
  // The fourth call is the first to return true (3, 2, 1, 0, then -1), so indices 1 to 4 are
  // handled and 5 is returned. The empty text at index 3 uses up one of those calls.
  EXPECT_EQ(painter.prewarm(list, 1, [&] { return --budget < 0; }, 14), 5);
  EXPECT_EQ(painter.prewarm(list, 5, nullptr, 14), 10);
  EXPECT_EQ(painter.stats.shaped, 9);  // the empty text is skipped
  // Curved labels get their glyph painters too.
  auto curved = instance(symbolLayer(t), QStringLiteral("Çırağan"));
  curved->alongLine = true;
  curved->path = std::make_shared<const SymbolPath>(std::vector<float>{0, 0, 100, 0}, std::vector<float>{0, 100});
  painter.prewarm({curved}, 0, nullptr, 14);
  ASSERT_TRUE(painter._glyphCache);
  EXPECT_EQ(painter._glyphCache->size(), 6u);  // seven graphemes, "a" twice
}

TEST_F(LabelText, EvictedTextsAreDisposedAtTheNextFrame) {
  const Theme t = symbolTheme(R"("text-field": "x")");
  const auto first = lay(t, QStringLiteral("label 0"));
  // With label 0 this makes one text more than the cache holds, so exactly one, the oldest, is
  // evicted.
  for (int i = 1; i <= MapLabelPainter::kTextCacheEntries; ++i) lay(t, QStringLiteral("label %1").arg(i));
  EXPECT_EQ(painter._textCache->size(), std::size_t(MapLabelPainter::kTextCacheEntries));
  EXPECT_EQ(painter._retired.size(), 1u);
  EXPECT_FALSE(first->painter->disposed());  // still usable during this frame
  QImage canvas(10, 10, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&canvas);
  // An empty symbol list is enough: starting a frame is what disposes the retired texts. The test
  // still holds its own pointer to the first layout, so it can be inspected afterwards.
  painter.paint(p, FrameTime(0), 1, QSizeF(10, 10), nullptr, 1, 14, {});
  EXPECT_TRUE(first->painter->disposed());
  EXPECT_TRUE(painter._retired.empty());
  painter.dispose();
  EXPECT_EQ(painter._textCache->size(), 0u);
}
