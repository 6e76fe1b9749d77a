// The operations report's number texts, tiles, query and custom range rule.

#include "features/reports/report_rules.h"

#include <gtest/gtest.h>

namespace json = boost::json;
using namespace reports;

namespace {

// Pins how report figures become text: rounding half away from zero, a decimal comma, and a dash
// for what is not a finite number. The rows sit at the edges where rounding or the number of
// decimals changes, so they fail first when a rule moves.
TEST(ReportNumbers, MinutesPercentAndDecimalTexts) {
  // From ten minutes on the text is whole, below ten it keeps one decimal unless that decimal is
  // zero. 9.96 rounds to 10,0 and must read "10 dk", while 9.94 stays "9,9 dk". A number sent as
  // text counts too: "7.25" gives "7,3 dk", but "inf" is refused like any word.
  const std::vector<std::pair<json::value, QString>> minutes{
      {9.96, "10 dk"}, {9.94, "9,9 dk"}, {10.5, "11 dk"}, {12.4, "12 dk"}, {json::value("7.25"), "7,3 dk"},
      {4.0, "4 dk"}, {json::value(nullptr), "—"}, {json::value("yok"), "—"}, {json::value("inf"), "—"}};
  for (const auto& [value, text] : minutes) EXPECT_EQ(reportMinutesText(value), text) << json::serialize(value);
  EXPECT_EQ(reportPercentText(87.5), "%88");
  EXPECT_EQ(reportPercentText(json::value()), "—");
  EXPECT_EQ(reportDecimalText(3.46), "3,5");
  EXPECT_EQ(reportDecimalText(4.0), "4");
  // A negative half moves away from zero: -0.25 becomes -0,3, not -0,2.
  EXPECT_EQ(reportDecimalText(-0.25), "-0,3");
}

TEST(ReportTiles, FullReplyGivesEightTilesInOrder) {
  const json::object report = json::parse(R"({"delivered":{"deliveredPackageCount":1234,"cancelledPackageCount":2,
    "deliveringCourierCount":1234,"averageOrderToDeliveryMinutes":31.6,"averageRideMinutes":"12.2",
    "averageReadyToPickupWaitMinutes":4.25,"onTimePickupRatePercent":87.5,"packagesPerCourier":3.46,
    "busiestDeliveryHour":{"label":"12:00–13:00","packageCount":1500}}})").as_object();
  // The reply mixes numbers with a number as text ("12.2") on purpose; both must come out
  // formatted. The wait of 4.25 keeps a decimal as "4,3 dk", the longer times do not.
  const auto tiles = deliveredReportTiles(report);
  ASSERT_EQ(tiles.size(), 8u);
  const std::vector<QString> keys{"delivered", "cancelled", "order-to-delivery", "ride", "ready-wait", "on-time-pickup", "per-courier", "busiest-hour"};
  const std::vector<QString> values{"1.234", "2", "32 dk", "12 dk", "4,3 dk", "%88", "3,5", "12:00–13:00"};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(tiles[i].key, keys[i]);
    EXPECT_EQ(tiles[i].value, values[i]) << i;
  }
  EXPECT_EQ(tiles[0].tone, Tone::success);
  EXPECT_EQ(tiles[1].tone, Tone::danger);
  EXPECT_EQ(tiles[6].caption, "paket · 1.234 kurye");
  EXPECT_EQ(tiles[7].caption, "1.500 teslim");
}

TEST(ReportTiles, OlderStatusFormFillsCountsAndDashesTheRest) {
  const json::object report = json::parse(R"({"status":{"completedPackageCount":17,"cancelledPackageCount":0}})").as_object();
  // This form has no "delivered" object, so the two counts come from "status". No courier count or
  // busiest hour exists either, so those captions shrink to their bare unit.
  const auto tiles = deliveredReportTiles(report);
  EXPECT_EQ(tiles[0].value, "17");
  EXPECT_EQ(tiles[1].value, "0");
  // Zero cancellations keep the tile neutral; two of them in the full reply above turn it to the
  // danger tone.
  EXPECT_EQ(tiles[1].tone, Tone::neutral);
  for (size_t i = 2; i < 7; ++i) EXPECT_EQ(tiles[i].value, "—") << i;
  EXPECT_EQ(tiles[6].caption, "paket");
  EXPECT_EQ(tiles[7].value, "—");
  EXPECT_EQ(tiles[7].caption, "teslim");
}

TEST(ReportPeriod, QueryLabelAndCustomRangeLimit) {
  EXPECT_EQ(reportQuery("LAST_7_DAYS", std::nullopt), "period=LAST_7_DAYS");
  // A custom period without its dates cannot be asked for, so the query falls back to today.
  EXPECT_EQ(reportQuery("CUSTOM", std::nullopt), "period=TODAY");
  // Both ends count: 31 + 28 + 31 days plus 2 in April make 92, the longest range allowed. One day
  // more is refused below, and a range that starts and ends on the same day is 1.
  const DateRange range{QDate(2025, 1, 1), QDate(2025, 4, 2)};
  EXPECT_EQ(reportQuery("CUSTOM", range), "period=CUSTOM&from=2025-01-01&to=2025-04-02");
  EXPECT_EQ(rangeDays(range), 92);
  EXPECT_EQ(customRangeError(range), std::nullopt);
  EXPECT_EQ(customRangeError({QDate(2025, 1, 1), QDate(2025, 4, 3)}), std::optional<QString>("En fazla 92 günlük bir aralık seçin."));
  EXPECT_EQ(rangeDays({QDate(2025, 5, 5), QDate(2025, 5, 5)}), 1);
  EXPECT_EQ(periodLabel("CUSTOM", DateRange{QDate(2025, 3, 1), QDate(2025, 3, 14)}), "1 Mar – 14 Mar");
  EXPECT_EQ(periodLabel("YESTERDAY", std::nullopt), "Dün");
  EXPECT_EQ(deliveredReportColumns(795), 2);
  EXPECT_EQ(deliveredReportColumns(796), 4);
}

}  // namespace
