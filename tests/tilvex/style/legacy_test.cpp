/*
 * Checks how ExpressionParser handles the older style syntax: filters that name a property
 * directly, and functions given as objects with stops. The filter tests first pin how a list is
 * judged to be legacy or expression, then evaluate compiled filters against features built by the
 * shared helpers. The function tests compile an object, evaluate it at a zoom or on a feature, and
 * also read the parser's error list and key tracking. That tracking lives in the parser, so tests
 * that inspect it keep one of their own instead of the helpers' temporary one.
 */
#include <gtest/gtest.h>

#include "style_test_util.h"

using namespace tilvex;
using namespace style_test;

namespace {

// Compiles and evaluates in one step. Pass a parser to inspect its errors or used keys afterwards;
// otherwise a local one is discarded. A result that is not boolean fails the test and returns
// false, so an EXPECT_FALSE on this helper cannot hide a wrong result type.
bool filter(const char* json, const EvalContext& c, ExpressionParser* parser = nullptr) {
  ExpressionParser local;
  ExpressionParser& p = parser ? *parser : local;
  const boost::json::value v = J(json);
  const StyleValue r = p.parseFilter(&v)(c);
  EXPECT_TRUE(r.isBool()) << json;
  return r.isBool() && r.asBool();
}

}  // namespace

// The form depends on the operands as well as the operator: "==" with a plain key and one plain
// value is legacy, but a fourth item or a nested list as the value makes it an expression. In
// "all", a single legacy child is enough to make the whole list legacy.
TEST(LegacyFilters, FormDecision) {
  ExpressionParser p;
  struct Case {
    const char* json;
    // True for the expression form, false for the legacy form.
    bool expression;
  };
  const Case cases[] = {
      {R"(["==", "$type", "Polygon"])", false},
      {R"(["==", ["get", "a"], 1])", true},
      {R"(["==", "a", 1, 2])", true},
      {R"(["==", "a", ["literal", 1]])", true},
      {R"(["has", "$id"])", false},
      {R"(["has", "$type"])", false},
      {R"(["has", "name"])", true},
      {R"(["in", "class", "a", "b"])", false},
      {R"(["in", "a", ["literal", ["a"]]])", true},
      {R"(["in", ["get", "a"], "abc"])", true},
      {R"(["!in", "a", 1])", false},
      {R"(["!has", "a"])", false},
      {R"(["none", true])", false},
      {R"(["all", ["==", ["get", "a"], 1], true])", true},
      {R"(["all", ["==", "a", 1], ["==", ["get", "a"], 1]])", false},
      {R"(["any"])", true},
      {R"(["whatever"])", true},
      {R"([])", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(p._isExpressionFilter(J(c.json).as_array()), c.expression);
  }
}

TEST(LegacyFilters, TypeAndIdKeys) {
  const EvalContext polygon = feature(R"({"class": "park"})", 10, "Polygon", 7);
  // Built without an id, so "$id" counts as absent here while "$type" is still present.
  const EvalContext point = feature(R"({"class": "park"})", 10, "Point");
  EXPECT_TRUE(filter(R"(["==", "$type", "Polygon"])", polygon));
  EXPECT_FALSE(filter(R"(["==", "$type", "Polygon"])", point));
  EXPECT_TRUE(filter(R"(["!=", "$type", "Polygon"])", point));
  EXPECT_TRUE(filter(R"(["in", "$type", "LineString", "Polygon"])", polygon));
  EXPECT_TRUE(filter(R"(["has", "$id"])", polygon));
  EXPECT_FALSE(filter(R"(["has", "$id"])", point));
  EXPECT_TRUE(filter(R"(["!has", "$id"])", point));
  EXPECT_TRUE(filter(R"(["has", "$type"])", point));
  EXPECT_FALSE(filter(R"(["!has", "$type"])", point));
  EXPECT_TRUE(filter(R"(["==", "$id", 7])", polygon));
  // Ids compare by numeric value, so the integer id 7 equals the real 7.0.
  EXPECT_TRUE(filter(R"(["==", "$id", 7.0])", polygon));
  EXPECT_TRUE(filter(R"(["in", "$id", 7.0, 8])", polygon));

  // $type and $id are not property keys; they still make the filter feature-dependent.
  ExpressionParser p;
  // The result is ignored; the call is made for what compiling leaves behind in p.
  filter(R"(["all", ["==", "$type", "Point"], ["has", "$id"]])", point, &p);
  EXPECT_TRUE(p.usedKeys.isEmpty());
  EXPECT_FALSE(p.readsAllProperties);
  EXPECT_TRUE(p.featureDependent);
}

TEST(LegacyFilters, ComparisonsAndSets) {
  // Set members match by value within a type: 1.0 finds 1, but the text "1" finds neither the
  // number 1 nor the text "a".
  const char* in = R"(["in", "v", 1, 2, "a"])";
  EXPECT_TRUE(filter(in, feature(R"({"v": 1.0})")));
  EXPECT_TRUE(filter(in, feature(R"({"v": 2})")));
  EXPECT_TRUE(filter(in, feature(R"({"v": "a"})")));
  EXPECT_FALSE(filter(in, feature(R"({"v": "1"})")));
  EXPECT_FALSE(filter(in, feature("{}")));
  EXPECT_TRUE(filter(R"(["!in", "v", 1, 2])", feature(R"({"v": 3})")));

  // With a numeric limit the text is read as a number, 10 > 3. Compared as text, "10" would sort
  // before "3" and the filter would fail.
  EXPECT_TRUE(filter(R"([">", "rank", 3])", feature(R"({"rank": "10"})")));
  EXPECT_FALSE(filter(R"([">", "rank", 3])", feature(R"({"rank": "ten"})")));
  // Text that is no number fails ">" and "<=" alike, so one operator cannot be rewritten as the
  // negation of the other.
  EXPECT_FALSE(filter(R"(["<=", "rank", 3])", feature(R"({"rank": "ten"})")));
  EXPECT_FALSE(filter(R"([">", "rank", 3])", feature("{}")));
  EXPECT_TRUE(filter(R"(["<", "name", "b"])", feature(R"({"name": "a"})")));

  // A legacy "==" whose value is null matches the features without the property, as a
  // layer's filter reads it. A two-item "==" is no legacy filter at all: it is an
  // expression, which compares the text with null.
  EXPECT_TRUE(filter(R"(["==", "gone", null])", feature("{}")));
  EXPECT_TRUE(filter(R"(["==", "gone", null])", feature(R"({"gone": null})")));
  EXPECT_FALSE(filter(R"(["==", "gone", null])", feature(R"({"gone": 0})")));
  EXPECT_FALSE(filter(R"(["==", "gone", null])", feature(R"({"gone": ""})")));
  EXPECT_TRUE(filter(R"(["!=", "gone", null])", feature(R"({"gone": 0})")));
  EXPECT_TRUE(filter(R"(["all", ["==", "gone", null], ["==", "$type", "Point"]])", feature("{}")));
  EXPECT_FALSE(filter(R"(["==", "gone"])", feature("{}")));
  EXPECT_TRUE(filter(R"(["==", "n", 1])", feature(R"({"n": 1.0})")));
  EXPECT_FALSE(filter(R"(["==", "n", 1])", feature(R"({"n": "1"})")));
  // "has" asks whether the key exists, so a property holding null passes, although "==" with null
  // matches that same feature.
  EXPECT_TRUE(filter(R"(["has", "n"])", feature(R"({"n": null})")));
  EXPECT_TRUE(filter(R"(["!has", "m"])", feature(R"({"n": 1})")));
}

TEST(LegacyFilters, CombinatorsMixForms) {
  const EvalContext road = feature(R"({"class": "primary", "oneway": 1})", 10, "LineString");
  EXPECT_TRUE(filter(R"(["all", ["==", "class", "primary"], ["==", ["get", "oneway"], 1]])", road));
  EXPECT_FALSE(filter(R"(["all", ["==", "class", "primary"], ["==", ["get", "oneway"], 0]])", road));
  EXPECT_TRUE(filter(R"(["any", ["==", "class", "x"], ["in", "class", "primary"]])", road));
  EXPECT_FALSE(filter(R"(["none", ["==", "class", "x"], ["==", "class", "primary"]])", road));
  // With no children, nothing can match, so "none" holds.
  EXPECT_TRUE(filter(R"(["none"])", road));
  EXPECT_FALSE(filter(R"(["any", ["==", "class", "x"]])", road));
  // Non-list filters.
  for (const char* f : {"{}", "5", "\"x\"", "[]", "null"}) EXPECT_TRUE(filter(f, road)) << f;
  // Booleans are the non-list values that keep their meaning: false rejects the feature, while the
  // values in the loop above let it through.
  EXPECT_FALSE(filter("false", road));
  EXPECT_TRUE(filter("true", road));
  const EvalContext none;
  ExpressionParser p;
  // A null pointer stands for a layer without a filter and passes even with a default context.
  EXPECT_TRUE(p.parseFilter(nullptr)(none).asBool());

  // An unknown operator in filter position is an expression (and an error there); the
  // legacy compiler itself lets every feature through for an operator it does not know.
  ExpressionParser viaFilter;
  const boost::json::value v = J(R"(["any", ["==", "a", 1], ["!all", 1]])");
  // The first child makes "any" legacy. The second child is judged on its own, becomes an
  // expression and fails to compile, and road has no "a", so neither child matches.
  EXPECT_FALSE(viaFilter.parseFilter(&v)(road).asBool());
  EXPECT_EQ(viaFilter.errors, QStringList{"unsupported operator \"!all\""});
  ExpressionParser legacy;
  // Calls the legacy compiler directly, skipping the form decision that would send "!all" to the
  // expression parser.
  EXPECT_TRUE(legacy._parseLegacyFilter(J(R"(["!all", 1])").as_array())(road).asBool());
  EXPECT_EQ(legacy.errors, QStringList{"unsupported legacy filter \"!all\""});
}

TEST(LegacyFunctions, Stops) {
  auto at = [](const char* fn, double zoom, const char* props = "{}") { return run(fn, feature(props, zoom)); };
  // Base 1 is linear: zoom 5 is halfway, giving 50. Inputs outside the stops take the nearest end
  // value, 0 or 100, with no extrapolation.
  const char* exp = R"({"base": 1, "stops": [[0, 0], [10, 100]]})";
  EXPECT_DOUBLE_EQ(at(exp, 5).number(), 50);
  EXPECT_DOUBLE_EQ(at(exp, -1).number(), 0);
  EXPECT_DOUBLE_EQ(at(exp, 11).number(), 100);
  // Base 2 gives the fraction (2^5 - 1) / (2^10 - 1) = 31/1023, and times 1023 that is 31. The
  // tolerance absorbs rounding.
  EXPECT_NEAR(at(R"({"base": 2, "stops": [[0, 0], [10, 1023]]})", 5).number(), 31, 1e-9);
  // An interval function holds the output of the last stop reached: 9.99 still gives 0 and exactly
  // 10 gives 100.
  const char* interval = R"({"type": "interval", "stops": [[0, 0], [10, 100]]})";
  EXPECT_EQ(at(interval, 0).number(), 0);
  EXPECT_EQ(at(interval, 9.99).number(), 0);
  EXPECT_EQ(at(interval, 10).number(), 100);
  EXPECT_EQ(at(R"({"type": "interval", "stops": [[0, "a"], [5, "b"], [10, "c"]]})", 7).asString(), "b");
  // Colours interpolate.
  EXPECT_EQ(at(R"({"stops": [[0, "#000000"], [10, "#ffffff"]]})", 5).asColor().red, 0.5);

  // Keys 1.0 and 1 are the same number, and the earlier stop wins, hence "first". An input without
  // a stop takes the default.
  const char* cat = R"({"property": "k", "type": "categorical", "stops": [[1.0, "first"], [1, "second"], ["a", "A"]], "default": "d"})";
  EXPECT_EQ(at(cat, 1, R"({"k": 1})").asString(), "first");
  EXPECT_EQ(at(cat, 1, R"({"k": "a"})").asString(), "A");
  EXPECT_EQ(at(cat, 1, R"({"k": 2})").asString(), "d");

  // Interpolates over the property instead of the zoom: 500 lies halfway between 0 and 1000,
  // giving 1.5. Text that is no number and a missing property both give the default.
  const char* byProperty = R"({"property": "pop", "stops": [[0, 1], [1000, 2]], "default": 9})";
  EXPECT_DOUBLE_EQ(at(byProperty, 3, R"({"pop": 500})").number(), 1.5);
  EXPECT_EQ(at(byProperty, 3, R"({"pop": "many"})").number(), 9);
  EXPECT_EQ(at(byProperty, 3, "{}").number(), 9);
  // Zoom-and-property stop inputs count as 0.
  EXPECT_EQ(at(R"({"stops": [[{"zoom": 5, "value": 1}, 1], [10, 2]]})", 0).number(), 1);
  // No usable stop: the default.
  EXPECT_EQ(at(R"({"stops": [[1], 5], "default": 4})", 3).number(), 4);

  ExpressionParser p;
  EXPECT_TRUE(p.parseForProperty(J(exp)).zoomOnly);
  EXPECT_FALSE(p.parseForProperty(J(byProperty)).zoomOnly);
  // Keys collect across parses of one parser; the zoom function before added none.
  EXPECT_EQ(p.usedKeys, QSet<QString>{"pop"});
}

TEST(LegacyFunctions, IdentityConstantsAndFailures) {
  // Without a property, identity returns the zoom itself.
  EXPECT_EQ(run(R"({"type": "identity"})", EvalContext::layer(7.5)).number(), 7.5);
  EXPECT_EQ(run(R"({"type": "identity", "property": "w", "default": 3})", feature(R"({"w": 5})")).number(), 5);
  EXPECT_EQ(run(R"({"type": "identity", "property": "w", "default": 3})", feature("{}")).number(), 3);

  // With neither stops nor a type, the object is no function and comes back as a plain constant.
  const StyleValue constant = run(R"({"base": 2})");
  ASSERT_TRUE(constant.isObject());
  EXPECT_EQ(constant.asObject()->find("base")->asInt(), 2);

  ExpressionParser p;
  // A function that cannot be built is reported softly: it compiles to an evaluator giving null,
  // and one error is recorded.
  EXPECT_TRUE(p.parse(J(R"({"type": "exponential", "stops": []})"))(EvalContext::layer(1)).isNull());
  ASSERT_EQ(p.errors.size(), 1);
  EXPECT_TRUE(p.errors[0].startsWith("unsupported legacy function {"));

  ExpressionParser q;
  // A "property" or "type" that is not text throws instead of being recorded in the error list.
  EXPECT_THROW(q.parse(J(R"({"property": 5, "stops": [[0, 1]]})")), StyleError);
  EXPECT_THROW(q.parse(J(R"({"type": 1, "stops": [[0, 1]]})")), StyleError);
}
