// Kuruş figures read from the service and checked kuruş arithmetic at the ends of the
// 64-bit range: every figure and result that fits is exact, every one that does not is no
// value, and no value carries through.

#include "core/kurus.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <limits>

namespace {

namespace json = boost::json;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
const kurus::Amount kNone;

TEST(Kurus, SumsAndDifferencesAtTheLimits) {
  struct Case {
    kurus::Amount a, b, sum, difference;
  } cases[] = {
      {kMax, 0, kMax, kMax},      {kMax, 1, kNone, kMax - 1}, {kMax, -1, kMax - 1, kNone}, {kMin, -1, kNone, kMin + 1},
      {kMin, 1, kMin + 1, kNone}, {kMin, kMin, kNone, 0},     {kMax, kMin, -1, kNone},     {kMin, kMax, -1, kNone},
      {0, kMin, kMin, kNone},     {-1, kMin, kNone, kMax},    {kMax, kMax, kNone, 0},      {1000, -250, 750, 1250},
      {kNone, 0, kNone, kNone},   {0, kNone, kNone, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.a ? std::to_string(*c.a) : "none") << ", "
                                      << (c.b ? std::to_string(*c.b) : "none"));
    EXPECT_EQ(kurus::add(c.a, c.b), c.sum);
    EXPECT_EQ(kurus::subtract(c.a, c.b), c.difference);
  }
}

TEST(Kurus, NegationAndMagnitudeAtTheLimits) {
  struct Case {
    kurus::Amount a, negated, magnitude;
  } cases[] = {
      {kMin, kNone, kNone}, {kMin + 1, kMax, kMax}, {kMax, kMin + 1, kMax}, {0, 0, 0}, {-5, 5, 5},
      {5, -5, 5},           {kNone, kNone, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a ? std::to_string(*c.a) : "none");
    EXPECT_EQ(kurus::negate(c.a), c.negated);
    EXPECT_EQ(kurus::magnitude(c.a), c.magnitude);
  }
}

// A kuruş figure beyond the 64-bit range is no value, never a clamped one, as a number and as
// a text of digits; a text that is not a whole decimal number, a boolean, an object or a list
// is unreadable too; only a missing or null figure counts as 0.
TEST(Kurus, FiguresBeyondTheRangeOrOfTheWrongTypeAreNoValue) {
  struct Case {
    const char* json;
    kurus::Amount figure;
  } cases[] = {
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"9223372036854775808", kNone},
      {"18446744073709551615", kNone},
      {"1e19", kNone},
      {"-1e300", kNone},
      {"12.9", 12},
      {"\"42\"", 42},
      {"-12.9", -12},
      {"\"-42\"", -42},
      {"\"9223372036854775807\"", kMax},
      {"\"9223372036854775808\"", kNone},
      {"\"99999999999999999999\"", kNone},
      {"\"-9223372036854775809\"", kNone},
      {"null", 0},
      {"\"x\"", kNone},
      {"\"12,5\"", kNone},
      {"\"12.5\"", kNone},
      {"\"abc\"", kNone},
      {"\"\"", kNone},
      {"true", kNone},
      {"false", kNone},
      {"{}", kNone},
      {"[1]", kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(kurus::of(json::parse(c.json)), c.figure) << c.json;
}

}  // namespace
