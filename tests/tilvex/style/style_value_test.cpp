/*
 * Checks the values that style expressions work on and the typed properties that turn expression
 * results into usable numbers, colours, texts and lists. The first tests cover conversions between
 * kinds, the order kept by objects and the shadowing of variables. The typed property tests then
 * rely on those rules: a property evaluates its expression, converts the result and falls back to
 * its default when that fails. Evaluators that count their calls show when a property reuses an
 * earlier result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "style_test_util.h"
#include "tilvex/style/number_text.h"
#include "tilvex/style/typed_props.h"

using namespace tilvex;
using namespace style_test;
using expression::toBoolean;
using expression::toColor;
using expression::toNumber;
using expression::toStringValue;

namespace {
// Short builders for test values. Reals and integers have separate ones because a value remembers
// which of the two it is.
StyleValue S(const char* s) { return StyleValue::string(QString::fromUtf8(s)); }
StyleValue R(double d) { return StyleValue::real(d); }
StyleValue I(std::int64_t i) { return StyleValue::integer(i); }
StyleValue L(StyleList l) { return StyleValue::list(std::move(l)); }
}  // namespace

TEST(StyleValueConversions, ToNumber) {
  EXPECT_EQ(toNumber(S("  2.5 ")), 2.5);
  EXPECT_EQ(toNumber(S("-1e3")), -1000);
  EXPECT_EQ(toNumber(S("+.5")), 0.5);
  EXPECT_EQ(toNumber(StyleValue::boolean(true)), 1);
  // False gives a present 0, which differs from the empty result of the failing inputs below.
  EXPECT_EQ(toNumber(StyleValue::boolean(false)), 0);
  EXPECT_EQ(toNumber(I(7)), 7);
  EXPECT_FALSE(toNumber(L({R(1)})));
  // A real that is already infinite is refused, unlike overflowing text, which yields infinity
  // further down.
  EXPECT_FALSE(toNumber(R(std::numeric_limits<double>::infinity())));
  EXPECT_FALSE(toNumber(R(std::nan(""))));
  EXPECT_FALSE(toNumber(S("")));
  // The whole text must be a number written with a point; a leading number such as the 12 in
  // "12px" does not count.
  EXPECT_FALSE(toNumber(S("1,5")));
  EXPECT_FALSE(toNumber(S("12px")));
  EXPECT_FALSE(toNumber(S("nan")));
  EXPECT_FALSE(toNumber(S("Infinity")));
  EXPECT_FALSE(toNumber(StyleValue()));
  // Overflowing text reads as infinite (returned unchanged), underflow as zero.
  EXPECT_EQ(toNumber(S("1e999")), std::numeric_limits<double>::infinity());
  EXPECT_EQ(toNumber(S("-1e999")), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(toNumber(S("1e-999")), 0.0);
}

TEST(StyleValueConversions, ToBoolean) {
  // Text is judged by being empty or not, so the word "false" is true.
  EXPECT_TRUE(toBoolean(S("false")));
  EXPECT_FALSE(toBoolean(S("")));
  EXPECT_FALSE(toBoolean(R(0)));
  EXPECT_FALSE(toBoolean(R(-0.0)));
  EXPECT_FALSE(toBoolean(I(0)));
  EXPECT_FALSE(toBoolean(R(std::nan(""))));
  EXPECT_TRUE(toBoolean(R(0.1)));
  // Empty lists and objects are true, unlike empty text.
  EXPECT_TRUE(toBoolean(L({})));
  EXPECT_TRUE(toBoolean(StyleValue::object(StyleObject::empty())));
  EXPECT_TRUE(toBoolean(StyleValue::color(ColorValue::transparent())));
  EXPECT_FALSE(toBoolean(StyleValue()));
}

// Pins the text form of reals: whole values lose their fraction, small ones switch to an exponent
// between 1e-6 and 1e-7, and other digits are kept as far as reading back needs them.
TEST(StyleValueConversions, NumberTextForms) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {3.0, "3"},       {2.5, "2.5"},         {0.1, "0.1"},      {-0.0, "0"},         {-12.0, "-12"},
      {1e-7, "1e-7"},   {1.5e-7, "1.5e-7"},   {-2e-7, "-2e-7"},  {1e-6, "0.000001"},  {123456.789, "123456.789"},
      {0.30000000000000004, "0.30000000000000004"}, {1e15, "1000000000000000"}, {1.0 / 3, "0.3333333333333333"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(toStringValue(R(c.value)), QString::fromUtf8(c.text));
    // Shortest form reads back to the same real.
    EXPECT_EQ(toNumber(S(c.text)), c.value);
  }
  EXPECT_EQ(toStringValue(I(-42)), "-42");
  EXPECT_EQ(toStringValue(StyleValue()), "");
  EXPECT_EQ(toStringValue(StyleValue::boolean(true)), "true");
}

TEST(StyleValueConversions, ColourText) {
  EXPECT_EQ(toStringValue(StyleValue::color(ColorValue::fromArgb32(0xFFFF0000))), "rgba(255,0,0,1.0)");
  // The constructor takes alpha first, so this is half-transparent blue. The text puts alpha last
  // and keeps a decimal even for whole values.
  EXPECT_EQ(toStringValue(StyleValue::color(ColorValue(0.5, 0, 0, 1))), "rgba(0,0,255,0.5)");
  EXPECT_EQ(toStringValue(StyleValue::color(ColorValue::transparent())), "rgba(0,0,0,0.0)");
}

TEST(StyleValueConversions, ToColorFromLists) {
  // 10, 20 and 30 are 0A, 14 and 1E in hex, and a missing alpha means opaque, FF.
  EXPECT_EQ(toColor(L({R(10), R(20), R(30)}))->toArgb32(), 0xFF0A141Eu);
  // Channels are limited to 0..255: 300 becomes 255 and -5 becomes 0.
  EXPECT_EQ(toColor(L({R(300), R(-5), R(0)}))->toArgb32(), 0xFFFF0000u);
  EXPECT_EQ(toColor(L({R(0), R(0), R(0), R(2)}))->alpha, 1.0);
  // Unreadable alpha falls back to opaque, while an unreadable colour channel, as with the null
  // below, rejects the list.
  EXPECT_EQ(toColor(L({R(0), R(0), R(0), S("x")}))->alpha, 1.0);
  // Alpha 0.5 is 127.5 of 255 and rounds up to 128, hex 80.
  EXPECT_EQ(toColor(L({R(0), R(0), R(0), R(0.5)}))->toArgb32(), 0x80000000u);
  EXPECT_FALSE(toColor(L({R(0), StyleValue(), R(0)})));
  EXPECT_FALSE(toColor(L({R(0), R(0)})));
  EXPECT_FALSE(toColor(R(5)));
  EXPECT_EQ(toColor(S("red"))->toArgb32(), 0xFFFF0000u);
  // Overflowing channel text must not fail.
  EXPECT_TRUE(toColor(L({S("1e999"), R(0), R(0), S("-1e999")})));
}

// Looks entries up by position, since "z" before "a" shows that the order of the document is kept.
// Also checks that 1 stays an integer and 1.0 a real.
TEST(StyleValueConversions, JsonKeepsKindsAndOrder) {
  const StyleValue v = expression::fromJson(J(R"({"z": 1, "a": 1.0, "m": [2, 2.5], "s": "x", "n": null})"));
  ASSERT_TRUE(v.isObject());
  const auto& entries = v.asObject()->entries();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].first, "z");
  EXPECT_EQ(entries[1].first, "a");
  EXPECT_EQ(entries[4].first, "n");
  EXPECT_TRUE(entries[0].second.isInt());
  EXPECT_TRUE(entries[1].second.isReal());
  EXPECT_TRUE(entries[2].second.asList()->at(0).isInt());
  EXPECT_TRUE(entries[2].second.asList()->at(1).isReal());
  EXPECT_TRUE(entries[4].second.isNull());
}

// Inner variables hide outer ones of the same name and the rest stay visible. The outer context
// must not change, as it can still be in use after the nested one is made.
TEST(EvalContextTest, WithVarsShadowsAndLeavesTheOuterAlone) {
  StyleObject outer;
  outer.insert("a", I(1));
  outer.insert("b", I(2));
  const EvalContext base = EvalContext::layer(3).withVars(outer);
  StyleObject inner;
  inner.insert("a", I(10));
  const EvalContext nested = base.withVars(inner);
  EXPECT_EQ(nested.vars->find("a")->asInt(), 10);
  EXPECT_EQ(nested.vars->find("b")->asInt(), 2);
  EXPECT_EQ(base.vars->find("a")->asInt(), 1);
  EXPECT_EQ(nested.zoom, 3);
}

TEST(StyleObjectTest, ManyKeysUseTheIndexAndLaterKeysReplace) {
  StyleObject o;
  for (int i = 0; i < 40; ++i) o.insert(QStringLiteral("k%1").arg(i), I(i));
  // Replaces the earlier value instead of adding an entry, so 41 inserts leave 40 keys.
  o.insert("k3", I(-3));
  EXPECT_EQ(o.size(), 40);
  EXPECT_EQ(o.find("k39")->asInt(), 39);
  EXPECT_EQ(o.find("k3")->asInt(), -3);
  EXPECT_EQ(o.find("k40"), nullptr);
}

// --- typed properties ---

namespace {

// An evaluator that counts its calls.
Expr counting(int* calls, StyleValue result) {
  // The counter is captured by pointer and must outlive the expression.
  return Expr::fn([calls, result](const EvalContext&) {
    ++*calls;
    return result;
  });
}

}  // namespace

// Each expression is planted after the constant is built. If eval ran it, the counter would move
// and 99 would replace 3.
TEST(TypedProps, ConstantsNeverCallAnEvaluator) {
  const EvalContext c = EvalContext::layer(5);
  DoubleProp d = DoubleProp::constant(3);
  int calls = 0;
  d.expr = counting(&calls, R(99));
  EXPECT_EQ(d.eval(c), 3);
  ColorProp col = ColorProp::constant(ColorValue::black());
  col.expr = counting(&calls, StyleValue());
  EXPECT_EQ(col.eval(c), ColorValue::black());
  NumListProp nl = NumListProp::constant({1, 2});
  nl.expr = counting(&calls, StyleValue());
  EXPECT_EQ(nl.eval(c), (QList<double>{1, 2}));
  StringListProp sl = StringListProp::constant({"a"});
  sl.expr = counting(&calls, StyleValue());
  EXPECT_EQ(sl.eval(c), QStringList{"a"});
  EXPECT_EQ(calls, 0);
  // A constant boolean has no short cut but still gives its value.
  EXPECT_TRUE(BoolProp::constant(true).eval(c));
}

TEST(TypedProps, ZoomOnlyCacheAnswersTheSameZoomOnce) {
  int calls = 0;
  DoubleProp p(counting(&calls, R(7)), 1, /*zoomOnly=*/true);
  // The two features differ but share zoom 10, so the second call is answered from the stored
  // result.
  EXPECT_EQ(p.eval(feature(R"({"a":1})", 10)), 7);
  EXPECT_EQ(p.eval(feature(R"({"b":2})", 10)), 7);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(p.eval(feature("{}", 11)), 7);
  EXPECT_EQ(p.eval(feature("{}", 10)), 7);
  EXPECT_EQ(calls, 3);  // one entry only: back and forth recomputes
  // A not-a-number zoom never hits.
  p.eval(EvalContext::layer(std::nan("")));
  // Not-a-number does not equal itself, so the stored zoom cannot match and both calls evaluate: 3
  // becomes 5.
  p.eval(EvalContext::layer(std::nan("")));
  EXPECT_EQ(calls, 5);

  // Feature-dependent properties are computed for every call.
  int featureCalls = 0;
  ColorProp fc(counting(&featureCalls, S("red")), ColorValue::black(), false);
  fc.eval(feature("{}", 10));
  fc.eval(feature("{}", 10));
  EXPECT_EQ(featureCalls, 2);

  // Every type caches the same way.
  int others = 0;
  StringProp sp(counting(&others, S("x")), "", true);
  StringListProp slp(counting(&others, S("x")), {}, true);
  NumListProp nlp(counting(&others, L({R(1)})), {}, true);
  BoolProp bp(counting(&others, StyleValue::boolean(true)), false, true);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sp.eval(EvalContext::layer(4)), "x");
    EXPECT_EQ(slp.eval(EvalContext::layer(4)), QStringList{"x"});
    EXPECT_EQ(nlp.eval(EvalContext::layer(4)), QList<double>{1});
    EXPECT_TRUE(bp.eval(EvalContext::layer(4)));
  }
  EXPECT_EQ(others, 4);
}

TEST(TypedProps, ResultsConvertOrFallBack) {
  const EvalContext c = EvalContext::layer(1);
  // Wraps a fixed value as an expression, so that eval converts it as it would a computed result.
  auto k = [](StyleValue v) { return expression::constExpr(std::move(v)); };
  EXPECT_EQ(DoubleProp(k(S("abc")), 4, false).eval(c), 4);
  EXPECT_EQ(DoubleProp(k(S("2.5")), 4, false).eval(c), 2.5);
  EXPECT_EQ(DoubleProp(k(StyleValue()), 4, false).eval(c), 4);
  EXPECT_EQ(ColorProp(k(S("nope")), ColorValue::black(), false).eval(c), ColorValue::black());
  EXPECT_EQ(StringProp(k(R(2.5)), "d", false).eval(c), "2.5");
  EXPECT_EQ(StringProp(k(StyleValue()), "d", false).eval(c), "d");
  // Empty text converts to false, but null takes the default, here true, even though toBoolean
  // turns null into false.
  EXPECT_FALSE(BoolProp(k(S("")), true, false).eval(c));
  EXPECT_TRUE(BoolProp(k(StyleValue()), true, false).eval(c));

  const QList<double> defNums{9};
  // Items are converted one by one, so "2" and true become 2 and 1. A single item that cannot be
  // converted, like "x" in the next check, discards the whole list for the default.
  EXPECT_EQ(NumListProp(k(L({R(1), S("2"), StyleValue::boolean(true)})), defNums, false).eval(c),
            (QList<double>{1, 2, 1}));
  EXPECT_EQ(NumListProp(k(L({R(1), S("x")})), defNums, false).eval(c), defNums);
  EXPECT_EQ(NumListProp(k(R(3)), defNums, false).eval(c), defNums);
  EXPECT_EQ(NumListProp::unset(defNums).eval(c), defNums);

  const QStringList defText{"d"};
  // A single text becomes a list of one. Within a list, items turn into text and null becomes an
  // empty one, but a bare number gives the default.
  EXPECT_EQ(StringListProp(k(S("one")), defText, false).eval(c), QStringList{"one"});
  EXPECT_EQ(StringListProp(k(L({I(1), StyleValue()})), defText, false).eval(c), (QStringList{"1", ""}));
  EXPECT_EQ(StringListProp(k(R(1)), defText, false).eval(c), defText);
}
