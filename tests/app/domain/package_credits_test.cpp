// Package credit texts, cards and history rows.

#include "domain/package_credits.h"

#include <gtest/gtest.h>

#include <cmath>

namespace json = boost::json;
using namespace package_credits;

namespace {

// Builds a complete view in which each test varies just the fields it needs. The delivered count
// is fixed at 1234, which the month card later shows as "1.234".
json::object view(double balance, bool unlimited = false, bool exhausted = false, double daysLeft = 0) {
  return json::object{{"balance", balance},
                      {"unlimited", unlimited},
                      {"exhausted", exhausted},
                      {"unlimitedDaysLeft", daysLeft},
                      {"thisMonthDelivered", 1234}};
}

TEST(PackageCredits, CountTexts) {
  EXPECT_EQ(packageCountText(1234567), "1.234.567");
  // The sign is the typographic minus, not the ASCII hyphen, so comparing with "-1.234" would
  // fail.
  EXPECT_EQ(packageCountText(-1234), "−1.234");
  // The fraction is cut, not rounded: 12.9 stays 12.
  EXPECT_EQ(packageCountText(12.9), "12");
  EXPECT_EQ(packageCountText(INFINITY), "—");
  // Digits held as JSON text are not taken as a number and show the same dash as an infinite
  // value.
  EXPECT_EQ(packageCountText(json::value("12")), "—");
  EXPECT_EQ(signedPackageCount(0), "+0");
  EXPECT_EQ(signedPackageCount(500), "+500");
  EXPECT_EQ(signedPackageCount(-20), "−20");
}

TEST(PackageCredits, BalanceCardTones) {
  struct Case {
    json::object view;
    QString value, caption;
    PackageCreditTone tone;
  };
  // The order of the rules shows here. Unlimited wins over the balance; then the exhausted flag or
  // a balance of 0 or less means danger, even with 50 left; then 100 is still a warning and 101 is
  // normal. Days left round up and never show below one, so 3.4 gives 4 while 0.2 and 0 give 1.
  const std::vector<Case> cases{
      {view(100), "100", "kalan kontör", PackageCreditTone::warning},
      {view(101), "101", "kalan kontör", PackageCreditTone::normal},
      {view(0), "0", "Kontör bitti", PackageCreditTone::danger},
      {view(-3), "−3", "Kontör bitti", PackageCreditTone::danger},
      {view(50, false, true), "50", "Kontör bitti", PackageCreditTone::danger},
      {view(40, true, false, 3.4), "Sınırsız", "4 gün kaldı", PackageCreditTone::unlimited},
      {view(40, true, false, 0.2), "Sınırsız", "1 gün kaldı", PackageCreditTone::unlimited},
      {view(40, true, false, 0), "Sınırsız", "1 gün kaldı", PackageCreditTone::unlimited},
  };
  for (const auto& c : cases) {
    const auto card = packageCreditBalanceCard(c.view);
    EXPECT_EQ(card.value, c.value);
    EXPECT_EQ(card.caption, c.caption);
    EXPECT_EQ(card.tone, c.tone) << c.value.toStdString();
  }
  // While the plan is unlimited the value shows no number, so the remaining balance moves to the
  // detail text.
  EXPECT_EQ(packageCreditBalanceCard(view(40, true, false, 2)).detail, std::optional<QString>("40 kontör"));
  const auto none = packageCreditBalanceCard(std::nullopt);
  EXPECT_EQ(none.value, "—");
  EXPECT_EQ(none.tone, PackageCreditTone::unknown);
  EXPECT_EQ(packageCreditMonthCard(view(1)).value, "1.234");
  EXPECT_EQ(packageCreditMonthCard(std::nullopt).tone, PackageCreditTone::unknown);
}

TEST(PackageCredits, ViewValidity) {
  // One view lacks a field and the other holds a flag as text. Both must be refused whole, because
  // a view is accepted only with its fields present and of the right type.
  json::object missing = view(5);
  missing.erase("thisMonthDelivered");
  json::object textFlag = view(5);
  textFlag["unlimited"] = "true";
  EXPECT_TRUE(isPackageCreditView(view(5)));
  EXPECT_FALSE(isPackageCreditView(missing));
  EXPECT_FALSE(isPackageCreditView(textFlag));
  EXPECT_FALSE(packageCreditViewOfCenter(json::object{{"packageCreditView", textFlag}}).has_value());
  EXPECT_TRUE(packageCreditViewOfCenter(json::object{{"packageCreditView", view(5)}}).has_value());
  json::object until = view(7, true, false, 3);
  until["unlimitedUntil"] = "2024-03-05T21:30:00Z";
  // 21:30 UTC on 5 March already falls on 6 March at UTC+3, the offset the shown dates follow.
  EXPECT_EQ(packageCreditSummaryDetails(until), (QStringList{"Bitiş: 6 Mar 2024", "7 kontör"}));
  EXPECT_TRUE(packageCreditSummaryDetails(view(7)).isEmpty());
}

TEST(PackageCredits, HistoryRowsSkipMalformedAndSortNewestFirst) {
  // Four of the nine entries are dropped: an unknown kind, a time given as a number, a balance
  // given as text, and a bare string. A LOAD without packages is kept.
  const json::value reply = json::parse(R"({"entries":[
    {"kind":"LAUNCH","at":"2024-01-01T09:00:00Z","balanceAfter":0,"days":30},
    {"kind":"LOAD","at":"2024-03-05T21:30:00Z","balanceAfter":500,"packages":500},
    {"kind":"LOAD","at":"2024-03-05T21:30:00Z","balanceAfter":480,"packages":-20},
    {"kind":"UNLIMITED_DAYS","at":"2024-02-01T09:00:00Z","balanceAfter":10},
    {"kind":"GIFT","at":"2024-02-02T09:00:00Z","balanceAfter":1},
    {"kind":"LOAD","at":12,"balanceAfter":1},
    {"kind":"LOAD","at":"2024-02-03T09:00:00Z","balanceAfter":"1"},
    {"kind":"LOAD","at":"2024-02-04T09:00:00Z","balanceAfter":3},
    "text"]})");
  const auto rows = packageCreditHistoryRows(reply);
  ASSERT_EQ(rows.size(), 5u);
  // The first two rows share one time, so they stay in the order of the reply.
  EXPECT_EQ(rows[0].changeText, std::optional<QString>("+500"));
  EXPECT_EQ(rows[0].change, PackageCreditChange::positive);
  EXPECT_EQ(rows[0].time, "6 Mar 2024 · 00:30");
  EXPECT_EQ(rows[0].balanceText, "Kalan: 500");
  EXPECT_EQ(rows[1].changeText, std::optional<QString>("−20"));
  EXPECT_EQ(rows[1].change, PackageCreditChange::negative);
  // This is the LOAD entry without packages, whose change counts as 0.
  EXPECT_EQ(rows[2].changeText, std::optional<QString>("+0"));
  EXPECT_EQ(rows[3].title, "Sınırsız gün");
  EXPECT_EQ(rows[4].title, "Başlangıç: 30 gün sınırsız");
  // A launch adds days rather than packages, so it has no change text and a neutral tone.
  EXPECT_EQ(rows[4].changeText, std::nullopt);
  EXPECT_EQ(rows[4].change, PackageCreditChange::neutral);
  EXPECT_TRUE(packageCreditHistoryRows(json::parse(R"({"entries":{}})")).empty());
  // The slash in the id is escaped, or it would split the id into two path segments.
  EXPECT_EQ(packageCreditHistoryPath("c 1/2"), "/centers/c%201%2F2/package-credits/history");
}

}  // namespace
