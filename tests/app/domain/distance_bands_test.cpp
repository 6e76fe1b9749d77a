/*
 * Checks the text and number conversions behind a list of distance price bands. Typed kilometres
 * become whole metres, amounts in kurus become comma texts, and a draft row holds both as text.
 * Stored bands or defaults open as drafts, a row can be added, and the checked drafts become a
 * JSON array or an error text. The last test covers range labels and turning a single-threshold
 * price into two bands. The cases are plain calls that share no state.
 */
#include "domain/distance_bands.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace json = boost::json;
using namespace distance_bands;

TEST(DistanceBands, KilometreTexts) {
  // Comma and dot both work as the decimal mark and outer spaces are dropped. One decimal is the
  // finest step, so "1,25" fails, and the limits run from 0,1 to 500 km. A refused text gives no
  // value rather than 0, so it can't pass for a real limit.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"0,1", 100},         {"12.5", 12500},         {"500", 500000},        {" 6 ", 6000},
      {"0", std::nullopt},  {"500,1", std::nullopt}, {"1,25", std::nullopt}, {"1000", std::nullopt},
      {"-3", std::nullopt}, {"", std::nullopt},      {"1,", std::nullopt},
  };
  for (const auto& [text, meters] : cases) EXPECT_EQ(parseBandKm(QString::fromLatin1(text)), meters) << text;
  EXPECT_EQ(formatBandKm(6000), QStringLiteral("6"));
  EXPECT_EQ(formatBandKm(2500), QStringLiteral("2,5"));
  // 12340 m is 12,34 km and shows as 12,3, so formatting and parsing again would give 12300 m.
  EXPECT_EQ(formatBandKm(12340), QStringLiteral("12,3"));
  // Every readable amount is written with its sign, the most negative one too.
  const std::pair<std::int64_t, const char*> money[] = {
      {8500, "85,00"},
      {1999, "19,99"},
      {0, "0,00"},
      {-5, "-0,05"},
      {-12345, "-123,45"},
      {INT64_MAX, "92233720368547758,07"},
      {INT64_MIN + 1, "-92233720368547758,07"},
      {INT64_MIN, "-92233720368547758,08"},
  };
  // INT64_MIN has no positive counterpart in 64 signed bits, so a formatter that simply negates
  // the amount would overflow on the last case.
  for (const auto& [kurus, text] : money) EXPECT_EQ(bandMoneyInput(kurus), QString::fromLatin1(text)) << kurus;
}

TEST(DistanceBands, DraftsFromStoredBandsDefaultsAndAdding) {
  const auto drafts = bandDraftsFrom(
      json::parse(R"([{"upToMeters": 6000, "feeKurus": 8500}, {"upToMeters": "12000.0", "feeKurus": 9000.7}])")
          .as_array());
  ASSERT_EQ(drafts.size(), 2u);
  EXPECT_EQ(drafts[0], (DistanceBandDraft{QStringLiteral("6"), QStringLiteral("85,00")}));
  // A limit written as "12000.0" is not whole digits: unreadable, so it opens empty rather
  // than as a made-up 0 km; a number's fraction is cut.
  EXPECT_EQ(drafts[1], (DistanceBandDraft{QString(), QStringLiteral("90,00")}));
  const auto defaults = defaultBandDrafts(8500);
  EXPECT_EQ(defaults.size(), 3u);
  EXPECT_EQ(defaults[2], (DistanceBandDraft{QStringLiteral("18"), QStringLiteral("85,00")}));

  // The new row copies the last price and goes further out, but stops at the 500 km ceiling.
  EXPECT_EQ(addBandDraft({{QStringLiteral("497"), QStringLiteral("10,00")}}).back(),
            (DistanceBandDraft{QStringLiteral("500"), QStringLiteral("10,00")}));
  // With no readable last limit there is nothing to count from, so the new row starts at 6 km.
  EXPECT_EQ(addBandDraft({{QStringLiteral("x"), QStringLiteral("1")}}).back().km, QStringLiteral("6"));
  EXPECT_EQ(addBandDraft({}).back(), (DistanceBandDraft{QStringLiteral("6"), QString()}));
  std::vector<DistanceBandDraft> ten(10, DistanceBandDraft{QStringLiteral("1"), QStringLiteral("1")});
  // Ten rows is the ceiling: asking for another leaves the size as it was.
  EXPECT_EQ(addBandDraft(ten).size(), 10u);
}

TEST(DistanceBands, CheckingRows) {
  // parseBandDrafts returns either an error text or the array; the empty string here means no
  // error.
  auto error = [](std::vector<DistanceBandDraft> drafts) {
    const auto result = parseBandDrafts(drafts);
    return std::holds_alternative<QString>(result) ? std::get<QString>(result) : QString();
  };
  EXPECT_EQ(error({}), QStringLiteral("En az bir kilometre aralığı ekleyin."));
  // Limits must strictly grow, so two equal ones are refused as well.
  EXPECT_EQ(error({{QStringLiteral("6"), QStringLiteral("85")}, {QStringLiteral("6"), QStringLiteral("90")}}),
            QStringLiteral("Kilometre sınırları küçükten büyüğe olmalı."));
  EXPECT_EQ(error({{QStringLiteral("6"), QString()}}), QStringLiteral("Fiyatları kontrol edin."));
  // Limit and price are both wrong here, and the limit's message wins.
  EXPECT_EQ(error({{QStringLiteral("0"), QString()}}), QStringLiteral("Kilometre sınırlarını kontrol edin."));
  const auto ok =
      parseBandDrafts({{QStringLiteral("6"), QStringLiteral("85,00")}, {QStringLiteral("12,5"), QStringLiteral("90")}});
  ASSERT_TRUE(std::holds_alternative<json::array>(ok));
  EXPECT_EQ(json::serialize(std::get<json::array>(ok)),
            R"([{"upToMeters":6000,"feeKurus":8500},{"upToMeters":12500,"feeKurus":9000}])");
}

TEST(DistanceBands, RangeLabelsAndThresholdPricing) {
  const std::vector<std::optional<std::int64_t>> bounds{6000, 12000, std::nullopt, 18000};
  EXPECT_EQ(bandRangeLabel(bounds, 0), QStringLiteral("0–6 km"));
  EXPECT_EQ(bandRangeLabel(bounds, 1), QStringLiteral("6–12 km"));
  // The band before index 3 has no readable limit, so its lower end is shown as an ellipsis.
  EXPECT_EQ(bandRangeLabel(bounds, 3), QStringLiteral("…–18 km"));
  auto bands = [](int threshold) {
    return json::serialize(thresholdAsBands(json::object{
        {"thresholdMeters", threshold}, {"upToThresholdFeeKurus", 100}, {"beyondThresholdFeeKurus", 200}}));
  };
  // The second limit fits the larger of 18000 and threshold + 6000, capped at 500000: 5000 gives
  // 18000, 15000 gives 21000, and 499000 would give 505000 but ends at 500000.
  EXPECT_EQ(bands(5000), R"([{"upToMeters":5000,"feeKurus":100},{"upToMeters":18000,"feeKurus":200}])");
  EXPECT_EQ(bands(15000), R"([{"upToMeters":15000,"feeKurus":100},{"upToMeters":21000,"feeKurus":200}])");
  EXPECT_EQ(bands(499000), R"([{"upToMeters":499000,"feeKurus":100},{"upToMeters":500000,"feeKurus":200}])");
}
