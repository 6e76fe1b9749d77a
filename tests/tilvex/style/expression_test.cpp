/*
 * Parses JSON expressions with ExpressionParser, runs the resulting Expr against a feature or a
 * layer context, and compares the value with a short text form. Most groups are tables handed to
 * runTable, where a row holds the expression, the expected text and, if needed, the feature's
 * properties. Bad input is expected to give null or a fallback and to leave a message in the
 * parser's errors, not to throw. The last groups check what the parser records about the data an
 * expression reads, and its limit on nesting.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "style_test_util.h"

using namespace tilvex;
using namespace style_test;

namespace {

// Evaluates and returns the text form, with a kind prefix for non-strings so that
// "1" (string) and 1 (number) are told apart.
QString show(const StyleValue& v) {
  if (v.isNull()) return "null";
  if (v.isString()) return "'" + v.asString() + "'";
  if (v.isBool()) return v.asBool() ? "true" : "false";
  return expression::toStringValue(v);
}

struct Case {
  const char* expression;
  const char* expected;  // show() of the result
  // Rows that leave this out run on a feature with no properties, so a get on it gives null.
  const char* properties = "{}";
};

// Each row gets a new parser, so flags and errors cannot leak between rows. Recorded errors are
// not compared here; tests that care about them build their own parser.
void runTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    ExpressionParser p;
    const Expr e = p.parse(J(c.expression));
    // The fixed zoom 12, geometry type and id 42 are what the zoom, geometry-type and id rows
    // expect back.
    EXPECT_EQ(show(e(feature(c.properties, 12, "LineString", 42))), QString::fromUtf8(c.expected));
  }
}

}  // namespace

TEST(ExpressionCompiler, EveryOperatorNameCompiles) {
  const QStringList names = ExpressionParser::operatorNames().values();
  // Adding or removing an operator means changing this number as well.
  EXPECT_EQ(names.size(), 81);
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    // A generous argument list: every operator must accept it and never throw.
    const std::string doc = "[\"" + name.toStdString() + "\", 1, 2, 3, 4, 5, 6]";
    ExpressionParser p;
    Expr e;
    ASSERT_NO_THROW(e = p.parse(J(doc.c_str())));
    ASSERT_NO_THROW(e(feature(R"({"a": 1})")));
    for (const QString& err : p.errors) {
      EXPECT_FALSE(err.startsWith("unsupported operator")) << err.toStdString();
      // within is the one name allowed to record an error here, because it parses but is reported
      // as not supported.
      if (name != QLatin1String("within")) {
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
      }
    }
    // And with no argument at all.
    ExpressionParser bare;
    // With no arguments an operator may complain about what it lacks, so only the unknown-operator
    // message is ruled out. The layer context also makes it run without a feature.
    const std::string bareDoc = "[\"" + name.toStdString() + "\"]";
    ASSERT_NO_THROW(bare.parse(J(bareDoc.c_str()))(EvalContext::layer(1)));
    for (const QString& err : bare.errors) EXPECT_FALSE(err.startsWith("unsupported operator"));
  }
  ExpressionParser p;
  p.parse(J(R"(["nope", 1])"));
  p.parse(J(R"(["Get", "a"])"));  // names are case-sensitive
  EXPECT_EQ(p.errors, (QStringList{"unsupported operator \"nope\"", "unsupported operator \"Get\""}));
}

// Equality converts nothing between kinds: 1 equals 1.0, but "1" does not equal 1 and true does
// not equal 1. Two separate lists are unequal even with the same content. Ordering is looser: two
// texts compare as text, so "10" comes before "9", while mixed kinds compare as numbers, so true
// >= 1 holds. Text that is no number makes both < and > false.
TEST(ExpressionCompiler, EqualityAndComparisonAcrossTypes) {
  runTable({
      {R"(["==", 1, 1.0])", "true"},
      {R"(["==", "1", 1])", "false"},
      {R"(["==", null, ["get", "missing"]])", "true"},
      {R"(["==", ["literal", [1]], ["literal", [1]]])", "false"},
      {R"(["==", true, 1])", "false"},
      {R"(["==", ["get", "n"], 2])", "true", R"({"n": 2.0})"},
      {R"(["!=", ["get", "n"], 2])", "false", R"({"n": 2})"},
      {R"(["==", ["to-color", "red"], ["to-color", "#f00"]])", "true"},
      {R"(["<", "10", "9"])", "true"},
      {R"(["<", "10", 9])", "false"},
      {R"(["<", "a", 1])", "false"},
      {R"([">", "a", 1])", "false"},
      {R"(["<=", "ab", "abc"])", "true"},
      {R"([">=", true, 1])", "true"},
      {R"(["<", 1, 2, ["collator", {}]])", "true"},
      {R"(["!", null])", "true"},
      {R"(["!"])", "true"},
      {R"(["all"])", "true"},
      {R"(["any"])", "false"},
      {R"(["all", true, 0])", "false"},
      {R"(["any", "", 0, "x"])", "true"},
  });
}

TEST(ExpressionCompiler, MatchKeys) {
  // Numbers match by value, so 2.0 and 2 both reach "low", while the text "2" and 2.5 fall to the
  // fallback. When a label is repeated, the later output wins. The last argument is the fallback
  // even when it also stands in an output's place, which is why "b" gives 1 in the three-argument
  // form.
  const char* m = R"(["match", ["get", "n"], [1, 2], "low", 3, "three", "other"])";
  runTable({
      {m, "'low'", R"({"n": 2.0})"},
      {m, "'low'", R"({"n": 1})"},
      {m, "'three'", R"({"n": 3})"},
      {m, "'other'", R"({"n": "2"})"},
      {m, "'other'", R"({"n": 2.5})"},
      {m, "'other'", "{}"},
      {R"(["match", ["get", "x"], "a", 1, "a", 2, 0])", "2", R"({"x": "a"})"},
      {R"(["match", ["get", "x"], "a", 1])", "1", R"({"x": "a"})"},
      {R"(["match", ["get", "x"], "a", 1])", "1", R"({"x": "b"})"},
      {R"(["match", ["get", "b"], true, "yes", false, "no", "?"])", "'no'", R"({"b": false})"},
      {R"(["match", ["get", "b"], true, "yes", "?"])", "'?'", R"({"b": 1})"},
      {R"(["match", ["get", "c"], ["motorway", "trunk"], 1, 0])", "1", R"({"c": "trunk"})"},
  });
  ExpressionParser p;
  // Too few arguments give an expression that can still be run and yields null, next to the
  // recorded error.
  EXPECT_EQ(show(p.parse(J(R"(["match", 1, 2])"))(EvalContext::layer(1))), "null");
  EXPECT_EQ(p.errors, QStringList{"match needs input and fallback"});
}

// A case without a final else gives null when no condition holds, and 0 and empty text count as
// false. Coalesce skips only null, so false is a result like any other.
TEST(ExpressionCompiler, CaseAndCoalesce) {
  runTable({
      {R"(["case", false, 1])", "null"},
      {R"(["case", false, 1, 2])", "2"},
      {R"(["case", ["has", "a"], "A", ["has", "b"], "B", "none"])", "'B'", R"({"b": 0})"},
      {R"(["case", 0, "zero", "", "empty", "x", "text"])", "'text'"},
      {R"(["case"])", "null"},
      {R"(["coalesce", ["get", "x"], ["get", "y"], 5])", "'why'", R"({"y": "why"})"},
      {R"(["coalesce", ["get", "x"], null])", "null"},
      {R"(["coalesce"])", "null"},
      {R"(["coalesce", false, 1])", "false"},
  });
}

// Bindings of one let are worked out in the scope outside it, so "b" cannot see its sibling "a"
// and the first nested form gives null. In the next one the inner "a" is 2, but "b" reads the
// outer "a", which is 1, and the sum is 3. Passing an object as a second argument makes get and
// has look there instead of in the feature.
TEST(ExpressionCompiler, LookupsAndContext) {
  runTable({
      {R"(["get", "name"])", "'Kadıköy'", R"({"name": "Kadıköy"})"},
      {R"(["get", "n"])", "3", R"({"n": 3})"},
      {R"(["get", ["concat", "na", "me"]])", "'x'", R"({"name": "x"})"},
      {R"(["get", "k", ["literal", {"k": 7}]])", "7"},
      {R"(["get", "k", 5])", "null"},
      {R"(["has", "k", ["literal", {"k": null}]])", "true"},
      {R"(["has", "k", "text"])", "false"},
      {R"(["has", "a"])", "true", R"({"a": null})"},
      {R"(["id"])", "42"},
      {R"(["geometry-type"])", "'LineString'"},
      {R"(["zoom"])", "12"},
      {R"(["typeof", ["properties"]])", "'object'"},
      {R"(["literal", [1, 2]])", "[1,2]"},
      {R"(["literal"])", "null"},
      {R"([1, 2])", "[1,2]"},
      {R"(["let", "a", 1, "b", ["var", "a"], ["var", "b"]])", "null"},
      {R"(["let", "a", 1, ["let", "a", 2, "b", ["var", "a"], ["+", ["var", "a"], ["var", "b"]]]])", "3"},
      {R"(["let", "w", ["get", "n"], ["*", ["var", "w"], 2]])", "8", R"({"n": 4})"},
      {R"(["var", "nothing"])", "null"},
      {R"(["let", ["zoom"]])", "12"},
  });
}

// Searching a list compares by kind and value, so "2" is not found among numbers, while searching
// a text turns the needle into text, so 1 is found in "a1". An index loses its fraction: 1.9 reads
// element 1, which is 6. Slice cuts an end past the text back to its length, and a start past the
// end gives empty text. "1e999" overflows and acts as an index out of range.
TEST(ExpressionCompiler, ListsAndStrings) {
  runTable({
      {R"(["in", 2, ["literal", [1, 2.0, 3]]])", "true"},
      {R"(["in", ["get", "c"], ["literal", ["a", "b"]]])", "true", R"({"c": "b"})"},
      {R"(["in", "2", ["literal", [1, 2, 3]]])", "false"},
      {R"(["in", "b", "abc"])", "true"},
      {R"(["in", 1, "a1"])", "true"},
      {R"(["in", 1, 5])", "false"},
      {R"(["in", 2.0, ["get", "l"]])", "true", R"({"l": [1, 2]})"},
      {R"(["index-of", "c", "abc"])", "2"},
      {R"(["index-of", 9, ["literal", [1, 2]]])", "-1"},
      {R"(["index-of", 2, ["literal", [1, 2.0]]])", "1"},
      {R"(["index-of", 2, 3])", "-1"},
      {R"(["slice", "hello", 1, 3])", "'el'"},
      {R"(["slice", "hello", -2])", "''"},
      {R"(["slice", "hello", 2])", "'llo'"},
      {R"(["slice", "hello", 4, 1])", "''"},
      {R"(["slice", "hello", 1, 99])", "'ello'"},
      {R"(["slice", "hello", 9])", "''"},
      {R"(["slice", ["literal", [1, 2, 3]], 1])", "[2,3]"},
      {R"(["slice", 5, 1])", "null"},
      {R"(["slice", "hello", "1e999"])", "''"},
      {R"(["at", 1.9, ["literal", [5, 6, 7]]])", "6"},
      {R"(["at", -1, ["literal", [5]]])", "null"},
      {R"(["at", 3, ["literal", [5]]])", "null"},
      {R"(["at", "1e999", ["literal", [5]]])", "null"},
      {R"(["length", "héllo"])", "5"},
      {R"(["length", ["literal", [1, 2]]])", "2"},
      {R"(["length", 5])", "null"},
  });
  // Integer results of length and index-of.
  EXPECT_TRUE(run(R"(["length", "abc"])").isInt());
  EXPECT_TRUE(run(R"(["index-of", "b", "abc"])").isInt());
}

// The to- forms convert and take the first argument that works, so "x" is passed over and "7"
// gives 7. The string, number, boolean, object and array forms convert nothing and pick the first
// argument already of that kind, so number skips "1" and returns 2. The text "false" is true
// because it is not empty.
TEST(ExpressionCompiler, ConversionsAndText) {
  runTable({
      {R"(["to-number", "x", "7", 3])", "7"},
      {R"(["to-number", "x"])", "0"},
      {R"(["to-string", 2.5])", "'2.5'"},
      {R"(["to-string", ["rgb", 255, 0, 0]])", "'rgba(255,0,0,1.0)'"},
      {R"(["to-boolean", "false"])", "true"},
      {R"(["to-color", "nope", "blue"])", "rgba(0,0,255,1.0)"},
      {R"(["to-color", "nope"])", "null"},
      {R"(["typeof", null])", "'null'"},
      {R"(["typeof", ["to-color", "red"]])", "'color'"},
      {R"(["typeof", ["literal", []]])", "'array'"},
      {R"(["string", 1, "s", "t"])", "'s'"},
      {R"(["number", "1", 2])", "2"},
      {R"(["boolean", 1, false])", "false"},
      {R"(["object", 1])", "null"},
      {R"(["array", 1, ["literal", [3]]])", "[3]"},
      {R"(["concat", "a", 1, true, null])", "'a1true'"},
      {R"(["concat", ["get", "n"], "m"])", "'2.5m'", R"({"n": 2.5})"},
      {R"(["format", "x", {"font-scale": 1.2}, "y"])", "'xy'"},
      {R"(["upcase", "straße"])", "'STRASSE'"},
      {R"(["downcase", "ÇAĞ"])", "'çağ'"},
      // The same mapping in every locale: i and I pair as in English, the dotless ı rises to I
      // and the dotted İ falls to i with its combining dot.
      {R"(["upcase", "Beşiktaş Nişantaşı ılık"])", "'BEŞIKTAŞ NIŞANTAŞI ILIK'"},
      {R"(["downcase", "ISPARTA İSTANBUL"])", "'isparta i\u0307stanbul'"},
      {R"(["downcase", "INFO"])", "'info'"},
      {R"(["==", ["upcase", ["get", "class"]], "PRIMARY"])", "true", R"({"class": "primary"})"},
      {R"(["==", ["downcase", ["get", "class"]], "primary"])", "true", R"({"class": "PRIMARY"})"},
      {R"(["image", "park-icon"])", "'park-icon'"},
      {R"(["is-supported-script", "x"])", "true"},
      {R"(["resolved-locale", ["collator", {}]])", "'en'"},
      {R"(["collator", {}])", "null"},
      {R"(["feature-state", "hover"])", "null"},
      {R"(["line-progress"])", "0"},
  });
  // Concat of plain literals is folded to a constant.
  ExpressionParser p;
  EXPECT_TRUE(p.parse(J(R"(["concat", "a", 1, true, null])")).isConstant());
  // A get depends on the feature, so the whole concat has to wait until evaluation.
  EXPECT_FALSE(p.parse(J(R"(["concat", "a", ["get", "b"]])")).isConstant());
}

// Results that are not finite become null, as with 1/0 or 10^400, and one null operand makes a sum
// or a max null. The remainder is not negative whatever the signs: -5 is 3 times -2 plus 1, so the
// result is 1, and 5 % -3 gives 2. Halves round away from zero, so -2.5 gives -3. The log10 row is
// pinned to its last digit, so a formula that returns exactly 3 fails here.
TEST(ExpressionCompiler, ColoursAndArithmetic) {
  runTable({
      {R"(["rgb", 255, 0, 0, 0.5])", "rgba(255,0,0,0.5019607843137255)"},
      {R"(["rgba", 1, 2])", "null"},
      {R"(["rgba", 10, 20, 30])", "rgba(10,20,30,1.0)"},
      {R"(["rgb", ["get", "r"], 0, 0])", "rgba(128,0,0,1.0)", R"({"r": 127.5})"},
      {R"(["rgb", "x", 0, 0])", "null"},
      {R"(["to-rgba", "#ff000080"])", "[255,0,0,0.5019607843137255]"},
      {R"(["to-rgba", 5])", "null"},
      {R"(["/", 1, 0])", "null"},
      {R"(["/", 1, 4])", "0.25"},
      {R"(["sqrt", -1])", "null"},
      {R"(["ln", 0])", "null"},
      {R"(["^", 10, 400])", "null"},
      {R"(["^", 2, 10])", "1024"},
      {R"(["%", -5, 3])", "1"},
      {R"(["%", 5, -3])", "2"},
      {R"(["%", -6, 3])", "0"},
      {R"(["%", 5, 0])", "null"},
      {R"(["-", 5])", "-5"},
      {R"(["-", 5, 2, 1])", "3"},
      {R"(["-", "x"])", "null"},
      {R"(["+"])", "0"},
      {R"(["*"])", "1"},
      {R"(["+", 1, "2", true])", "4"},
      {R"(["+", 1, "x"])", "null"},
      {R"(["*", 2, 3, 4])", "24"},
      {R"(["min", 3, 1, 2])", "1"},
      {R"(["max", 3, "9", 2])", "9"},
      {R"(["min"])", "null"},
      {R"(["max", 1, null])", "null"},
      {R"(["round", 2.5])", "3"},
      {R"(["round", -2.5])", "-3"},
      {R"(["floor", -1.5])", "-2"},
      {R"(["ceil", 1.2])", "2"},
      {R"(["abs", -4])", "4"},
      {R"(["log2", 8])", "3"},
      {R"(["log10", 1000])", "2.9999999999999996"},
      {R"(["e"])", "2.718281828459045"},
      {R"(["pi"])", "3.141592653589793"},
      {R"(["ln2"])", "0.6931471805599453"},
      {R"(["+", 1, ["within", "x"]])", "null"},
  });
  ExpressionParser p;
  EXPECT_TRUE(p.parse(J(R"(["rgb", 255, 0, 0])")).isConstant());
  // Parsing alone records the error; the expression is not run here.
  p.parse(J(R"(["+", 1, ["within", "x"]])"));
  EXPECT_EQ(p.errors, QStringList{"within is not supported"});
}

// The zoomOnly result belongs to one parsed property, while usedKeys, readsAllProperties and
// featureDependent belong to the parser and build up over its calls. Each block therefore starts
// with a new parser.
TEST(ExpressionCompiler, Bookkeeping) {
  {
    ExpressionParser p;
    const auto r = p.parseForProperty(J(R"(["get", "name"])"));
    EXPECT_FALSE(r.zoomOnly);
    EXPECT_EQ(p.usedKeys, QSet<QString>{"name"});
    EXPECT_FALSE(p.readsAllProperties);
  }
  {
    ExpressionParser p;
    EXPECT_TRUE(p.parseForProperty(J(R"(["interpolate", ["linear"], ["zoom"], 5, 1, 10, 2])")).zoomOnly);
    EXPECT_TRUE(p.usedKeys.isEmpty());
    // A later feature read does not turn back a zoom-only flag given earlier, and the
    // parser remembers that something read feature data.
    EXPECT_FALSE(p.parseForProperty(J(R"(["id"])")).zoomOnly);
    EXPECT_TRUE(p.featureDependent);
    // A plain constant counts as zoom-only too, since it reads no feature data.
    EXPECT_TRUE(p.parseForProperty(J("3")).zoomOnly);
    EXPECT_TRUE(p.featureDependent);
  }
  {
    ExpressionParser p;
    // Only a key written as a literal is listed by name. This one is put together by concat, so
    // all properties count as read, even though its parts are constants.
    p.parse(J(R"(["get", ["concat", "na", "me"]])"));
    EXPECT_TRUE(p.readsAllProperties);
  }
  {
    ExpressionParser p;
    // This get reads the object given to it and not the feature, so "k" must stay out of usedKeys.
    p.parse(J(R"(["get", "k", ["literal", {"k": 1}]])"));
    p.parse(J(R"(["has", "h"])"));
    EXPECT_EQ(p.usedKeys, QSet<QString>{"h"});
    EXPECT_FALSE(p.readsAllProperties);
  }
  {
    ExpressionParser p;
    // Hands out the whole property map, so no list of keys could describe what is read.
    p.parse(J(R"(["properties"])"));
    EXPECT_TRUE(p.readsAllProperties);
    EXPECT_TRUE(p.featureDependent);
  }
  {
    ExpressionParser p;
    p.parse(J("[]"));
    EXPECT_EQ(p.errors, QStringList{"empty expression"});
  }
}

TEST(ExpressionCompiler, DeepNestingIsAnErrorNotACrash) {
  std::string deep;
  // Builds 1000 nested "!" calls around true, far past the depth the parser accepts.
  for (int i = 0; i < 1000; ++i) deep += "[\"!\",";
  deep += "true";
  for (int i = 0; i < 1000; ++i) deep += "]";
  boost::json::parse_options opt;
  // The JSON library's default depth limit would reject the text before ExpressionParser ever saw
  // it.
  opt.max_depth = 5000;
  const boost::json::value v = boost::json::parse(deep, {}, opt);
  ExpressionParser p;
  const Expr e = p.parse(v);
  EXPECT_NO_THROW(e(EvalContext::layer(1)));
  EXPECT_TRUE(p.errors.contains("expression nested too deeply"));
  // The filter entry point gets the same value, since it must withstand deep nesting as well.
  ExpressionParser f;
  EXPECT_NO_THROW(f.parseFilter(&v)(EvalContext::layer(1)));
}
