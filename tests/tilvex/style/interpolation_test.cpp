#include <gtest/gtest.h>

#include <cmath>

#include "style_test_util.h"

using namespace tilvex;
using namespace style_test;

namespace {

double num(const char* expression, double zoom) {
  const StyleValue v = run(expression, EvalContext::layer(zoom));
  EXPECT_TRUE(v.isNumber()) << expression << " at " << zoom;
  return v.isNumber() ? v.number() : std::nan("");
}

}  // namespace

TEST(Interpolation, NumbersLinearExponentialAndBezier) {
  const char* linear = R"(["interpolate", ["linear"], ["zoom"], 10, 1, 20, 3])";
  const std::pair<double, double> linearCases[] = {{5, 1}, {10, 1}, {15, 2}, {20, 3}, {25, 3}, {12.5, 1.5}};
  for (auto [z, want] : linearCases) EXPECT_DOUBLE_EQ(num(linear, z), want) << z;

  EXPECT_NEAR(num(R"(["interpolate", ["exponential", 2], ["zoom"], 0, 0, 10, 1023])", 5), 31, 1e-9);
  // Base 1 is linear, and the factor follows (b^(x-x0) - 1) / (b^(x1-x0) - 1) otherwise.
  EXPECT_DOUBLE_EQ(num(R"(["interpolate", ["exponential", 1], ["zoom"], 0, 0, 10, 100])", 5), 50);
  EXPECT_NEAR(num(R"(["interpolate", ["exponential", 1.5], ["zoom"], 5, 2, 18, 30])", 12.25),
              2 + 28 * (std::pow(1.5, 7.25) - 1) / (std::pow(1.5, 13) - 1), 1e-9);
  // A base that is not a number reads as linear.
  EXPECT_DOUBLE_EQ(num(R"(["interpolate", ["exponential", "x"], ["zoom"], 0, 0, 10, 100])", 5), 50);

  const char* bezier = R"(["interpolate", ["cubic-bezier", 0.42, 0, 0.58, 1], ["zoom"], 0, 0, 10, 10])";
  EXPECT_NEAR(num(bezier, 5), 5, 1e-3);
  EXPECT_LT(num(bezier, 2), 2);  // ease-in at the start
  EXPECT_EQ(num(bezier, 0), 0);
  EXPECT_EQ(num(bezier, 10), 10);
  // Unknown types and a short cubic-bezier are linear.
  EXPECT_DOUBLE_EQ(num(R"(["interpolate", ["cubic-bezier", 1, 1], ["zoom"], 0, 0, 10, 10])", 3), 3);
  EXPECT_DOUBLE_EQ(num(R"(["interpolate", ["weird"], ["zoom"], 0, 0, 10, 10])", 3), 3);
  EXPECT_DOUBLE_EQ(num(R"(["interpolate", "linear", ["zoom"], 0, 0, 10, 10])", 3), 3);
}

TEST(Interpolation, StopsEdgeCases) {
  // Two stops with the same input: the first output at that input, the last above it.
  const char* same = R"(["interpolate", ["linear"], ["zoom"], 0, 0, 5, 1, 5, 2, 10, 3])";
  EXPECT_DOUBLE_EQ(num(same, 5), 1);
  EXPECT_DOUBLE_EQ(num(same, 7.5), 2.5);
  EXPECT_DOUBLE_EQ(num(R"(["interpolate", ["linear"], ["zoom"], 5, 7])", 1), 7);
  EXPECT_DOUBLE_EQ(num(R"(["interpolate", ["linear"], ["zoom"], 5, 7])", 9), 7);
  // An unpaired last element is ignored.
  EXPECT_DOUBLE_EQ(num(R"(["interpolate", ["linear"], ["zoom"], 0, 0, 10, 10, 20])", 15), 10);

  ExpressionParser p;
  EXPECT_TRUE(p.parse(J(R"(["interpolate", ["linear"], ["zoom"], 5])"))(EvalContext::layer(5)).isNull());
  EXPECT_TRUE(p.parse(J(R"(["step", ["zoom"]])"))(EvalContext::layer(5)).isNull());
  EXPECT_EQ(p.errors, (QStringList{"interpolate needs stops", "step needs input and base output"}));

  // An input that is not a number.
  EXPECT_TRUE(run(R"(["interpolate", ["linear"], "x", 0, 0, 10, 10])").isNull());
  EXPECT_EQ(run(R"(["step", "x", "base", 0, "one"])").asString(), "base");
}

TEST(Interpolation, ColoursAndLists) {
  const StyleValue c = run(R"(["interpolate", ["linear"], ["zoom"], 0, "red", 10, "blue"])", EvalContext::layer(5));
  ASSERT_TRUE(c.isColor());
  EXPECT_EQ(c.asColor(), ColorValue(1, 0.5, 0, 0.5));
  // -hcl and -lab blend in sRGB like the plain form.
  for (const char* op : {"interpolate-hcl", "interpolate-lab"}) {
    const std::string e = std::string("[\"") + op + R"(", ["linear"], ["zoom"], 0, "red", 10, "blue"])";
    EXPECT_EQ(run(e.c_str(), EvalContext::layer(5)).asColor(), ColorValue(1, 0.5, 0, 0.5));
  }
  // Colours with alpha blend every channel.
  const StyleValue a = run(R"x(["interpolate", ["linear"], ["zoom"], 0, "rgba(0,0,0,0)", 10, "#ffffff"])x",
                           EvalContext::layer(2.5));
  EXPECT_DOUBLE_EQ(a.asColor().alpha, 0.25);
  EXPECT_DOUBLE_EQ(a.asColor().red, 0.25);

  const StyleValue l = run(R"(["interpolate", ["linear"], ["zoom"], 0, ["literal", [0, 0]], 10, ["literal", [10, 20]]])",
                           EvalContext::layer(5));
  ASSERT_TRUE(l.isList());
  EXPECT_EQ(l.asList()->at(0).number(), 5);
  EXPECT_EQ(l.asList()->at(1).number(), 10);
  // Three numbers blend as a colour.
  EXPECT_TRUE(run(R"(["interpolate", ["linear"], ["zoom"], 0, ["literal", [0, 0, 0]], 10, ["literal", [255, 0, 0]]])",
                  EvalContext::layer(5))
                  .isColor());
  // Texts that cannot blend switch at the middle.
  const char* texts = R"(["interpolate", ["linear"], ["zoom"], 0, "abc", 10, "xyz"])";
  EXPECT_EQ(run(texts, EvalContext::layer(4.9)).asString(), "abc");
  EXPECT_EQ(run(texts, EvalContext::layer(5)).asString(), "xyz");
  // Numeric text blends as numbers.
  EXPECT_EQ(run(R"(["interpolate", ["linear"], ["zoom"], 0, "0", 10, true])", EvalContext::layer(5)).number(), 0.5);
}

TEST(Interpolation, Steps) {
  const char* s = R"(["step", ["zoom"], 0, 10, 1, 15, 2])";
  const std::pair<double, double> cases[] = {{9.99, 0}, {10, 1}, {14.99, 1}, {15, 2}, {22, 2}, {-1, 0}};
  for (auto [z, want] : cases) EXPECT_EQ(num(s, z), want) << z;
  EXPECT_EQ(num(R"(["step", ["zoom"], 7])", 3), 7);
  // Only the chosen output is evaluated: a data-driven step reads one branch.
  EXPECT_EQ(run(R"(["step", ["get", "rank"], "big", 3, "small"])", feature(R"({"rank": 4})")).asString(), "small");
}

TEST(Interpolation, BezierSolverTerminatesOnAnyFactor) {
  const double factors[] = {std::nan(""), -1, 2, 0.5, 1e-300, 1 - 1e-16,
                            std::numeric_limits<double>::infinity()};
  const double curves[][4] = {{0.42, 0, 0.58, 1}, {0, 0, 1, 1}, {5, -3, -4, 9}, {0.5, 0.5, 0.5, 0.5}, {1, 0, 0, 1}};
  for (const auto& c : curves)
    for (double t : factors) (void)ExpressionParser::_cubicBezier(c[0], c[1], c[2], c[3], t);
  EXPECT_TRUE(std::isnan(ExpressionParser::_cubicBezier(0.42, 0, 0.58, 1, std::nan(""))));
  EXPECT_NEAR(ExpressionParser::_cubicBezier(0, 0, 1, 1, 0.3), 0.3, 1e-6);
  // Stops written as overflowing text give a not-a-number factor; evaluation still ends.
  const StyleValue v = run(R"(["interpolate", ["cubic-bezier", 0.4, 0, 0.6, 1], ["zoom"], "-1e999", 0, "1e999", 10])",
                           EvalContext::layer(3));
  (void)v;
}

TEST(Interpolation, SharedBlendingHelpers) {
  const auto inv = ExpressionParser::_inverseDenominators({0, 10, 10}, 2);
  ASSERT_EQ(inv.size(), 2u);
  EXPECT_DOUBLE_EQ(inv[0], 1.0 / 1023);
  EXPECT_EQ(inv[1], 0);  // zero-width interval
  EXPECT_EQ(ExpressionParser::_intervalFactor({0, 10, 10}, 1, &inv, 10, 2), 0);
  EXPECT_EQ(ExpressionParser::_intervalFactor({5, 5}, 0, nullptr, 5, 1), 0);
}
