/*
 * Checks list filters that are built from a key, a label, options and a match function. Chosen
 * values are looked up by key; a row stays when each filter with a valid choice accepts it. The
 * same definitions give the texts of the active filters, and changing a choice returns a new set
 * of values. The sample rows carry two flags, cash and test, and the last test runs the shared
 * yes/no matchers directly.
 */
#include "domain/settings_list_filters.h"

#include <gtest/gtest.h>

using namespace settings_list_filters;
using Row = boost::json::object;
using Filter = SettingsListFilter<>;

namespace {

Row row(const char* name, bool cash, bool test) {
  Row r;
  r["name"] = name;
  r["cash"] = cash;
  r["test"] = test;
  return r;
}

// The optional counter records how often the cash filter is asked. The lambda keeps the pointer,
// so the counter must outlive the returned filters. The std::monostate argument is the unused
// context of the default filter type.
QList<Filter> filters(int* cashCalls = nullptr) {
  return {
      {"cash",
       QStringLiteral("Nakit"),
       {{"on", QStringLiteral("Açık")}, {"off", QStringLiteral("Kapalı")}},
       [cashCalls](const Row& r, const QString& v, const std::monostate&) {
         if (cashCalls) ++*cashCalls;
         return onOffMatches(r.at("cash").as_bool(), v);
       }},
      {"test",
       QStringLiteral("Test Kuryeleri"),
       {{"hide", QStringLiteral("Gizle")}, {"only", QStringLiteral("Yalnız Test")}},
       [](const Row& r, const QString& v, const std::monostate&) { return testMatches(r.at("test").as_bool(), v); }},
  };
}

QStringList names(const QList<Row>& rows) {
  QStringList out;
  for (const Row& r : rows) out << QString::fromStdString(std::string(r.at("name").as_string()));
  return out;
}

}  // namespace

TEST(SettingsListFilters, Apply) {
  // The four rows cover each combination of the two flags, so one filter keeps two rows and both
  // together keep one.
  const QList<Row> rows = {row("a", true, false), row("b", false, false), row("c", true, true), row("d", false, true)};
  EXPECT_EQ(names(applySettingsListFilters(rows, filters(), {}, std::monostate{})), (QStringList{"a", "b", "c", "d"}));
  EXPECT_EQ(names(applySettingsListFilters(rows, filters(), {{"cash", "on"}}, std::monostate{})),
            (QStringList{"a", "c"}));
  // Values may come in another order than the filters. Both must accept the row, which leaves d
  // alone.
  EXPECT_EQ(names(applySettingsListFilters(rows, filters(), {{"test", "only"}, {"cash", "off"}}, std::monostate{})),
            (QStringList{"d"}));
  EXPECT_EQ(names(applySettingsListFilters(rows, filters(), {{"test", "hide"}}, std::monostate{})),
            (QStringList{"a", "b"}));
  // Unknown keys and values that are no option are ignored.
  EXPECT_EQ(names(applySettingsListFilters(rows, filters(), {{"zone", "z1"}, {"cash", "removed"}}, std::monostate{})),
            (QStringList{"a", "b", "c", "d"}));
  // A later filter is not asked once an earlier one refused the row.
  int cashCalls = 0;
  applySettingsListFilters(rows, filters(&cashCalls), {{"cash", "on"}, {"test", "only"}}, std::monostate{});
  // Cash stands first here, so it is asked for each of the four rows.
  EXPECT_EQ(cashCalls, 4);
  cashCalls = 0;
  QList<Filter> reversed = filters(&cashCalls);
  std::swap(reversed[0], reversed[1]);
  applySettingsListFilters(rows, reversed, {{"cash", "on"}, {"test", "only"}}, std::monostate{});
  // With the test filter first, "only" lets c and d through, so cash is asked just twice. The
  // order of the filter list decides this, not the order of the values.
  EXPECT_EQ(cashCalls, 2);
}

TEST(SettingsListFilters, DescribeAndChange) {
  EXPECT_EQ(activeSettingsListFilters(filters(), {{"cash", "off"}}),
            (ActiveFilters{{"cash", QStringLiteral("Nakit: Kapalı")}}));
  // "all" is not among the options, so it counts as no choice, as does a key without a filter.
  EXPECT_TRUE(activeSettingsListFilters(filters(), {{"cash", "all"}, {"zone", "x"}}).isEmpty());
  // The active filters follow the order of the definitions: cash comes first although test was
  // given first.
  EXPECT_EQ(activeSettingsListFilters(filters(), {{"test", "only"}, {"cash", "on"}}),
            (ActiveFilters{{"cash", QStringLiteral("Nakit: Açık")},
                           {"test", QStringLiteral("Test Kuryeleri: Yalnız Test")}}));

  const FilterValues values{{"cash", "on"}};
  // Choosing "all" removes the key instead of storing it, so the result equals an untouched set.
  EXPECT_EQ(withFilterValue(values, "cash", "all"), FilterValues{});
  EXPECT_EQ(withFilterValue(values, "pos", "off"), (FilterValues{{"cash", "on"}, {"pos", "off"}}));
  EXPECT_EQ(withFilterValue(values, "cash", "off"), (FilterValues{{"cash", "off"}}));
  EXPECT_EQ(withFilterValue({{"a", "1"}, {"b", "2"}}, "a", "3"), (FilterValues{{"b", "2"}, {"a", "3"}}));
  // The calls above returned changed copies; the set they started from is as before.
  EXPECT_EQ(values, (FilterValues{{"cash", "on"}}));

  // When nothing is filtered out one number is enough; otherwise the label shows the visible
  // count, then the total.
  EXPECT_EQ(settingsListCountLabel(40, 40), "40");
  EXPECT_EQ(settingsListCountLabel(12, 40), "12 / 40");
}

TEST(SettingsListFilters, Matchers) {
  struct Case {
    bool (*fn)(bool, const QString&);
    const char* yes;
    const char* no;
  };
  // The four matchers share one signature, so one table runs them all: a flag, then the chosen
  // option.
  const Case cases[] = {{ownMatches, "own", "center"},
                        {hasMatches, "yes", "no"},
                        {onOffMatches, "on", "off"},
                        {testMatches, "only", "hide"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(c.fn(true, c.yes));
    EXPECT_FALSE(c.fn(false, c.yes));
    EXPECT_FALSE(c.fn(true, c.no));
    EXPECT_TRUE(c.fn(false, c.no));
    // A value that is neither option lets the row pass, whatever its flag, so an outdated choice
    // can't empty a list.
    EXPECT_TRUE(c.fn(true, "all"));
    EXPECT_TRUE(c.fn(false, "whatever"));
  }
}
