/*
 * Checks how zone records in JSON become size labels, minute limits, coverage rings, area keys and
 * the body of a change request. Each test builds plain JSON objects and compares what the
 * operation_zones functions return, with nothing shared between tests. A zone may carry its area
 * as a cell count, a cell list or a coverage, and incomplete records still have to give a usable
 * answer.
 */
#include "domain/zone_records.h"

#include <gtest/gtest.h>

namespace json = boost::json;
using namespace operation_zones;

namespace {
json::object zone(const char* text) { return json::parse(text).as_object(); }
}  // namespace

TEST(ZoneRecords, SizeLabelTable) {
  // Fifty cells give 0.75 km² at resolution 10, and resolution 7 gives the same, as if it were 10.
  // A count in quotes is ignored and the two baseCells are counted instead; a coverage without a
  // count can just say that an area is chosen.
  struct Case {
    const char* zone;
    const char* label;
  } cases[] = {
      {R"({"cellCount": 50, "h3Resolution": 10})", "yaklaşık 0.75 km²"},
      {R"({"cellCount": 100, "h3Resolution": 9})", "yaklaşık 11 km²"},
      {R"({"cellCount": 5, "h3Resolution": 8})", "yaklaşık 3.7 km²"},
      {R"({"cellCount": 67, "h3Resolution": 10})", "yaklaşık 1.0 km²"},
      {R"({"cellCount": 50, "h3Resolution": 7})", "yaklaşık 0.75 km²"},
      {R"({"cellCount": "50", "baseCells": ["a", "b"]})", "yaklaşık 0.03 km²"},
      {R"({"coverage": [{"boundary": [{"latitude": 1, "longitude": 1}]}]})", "Alan seçildi"},
      {R"({})", "Alan seçilmedi"},
  };
  for (const auto& c : cases) EXPECT_EQ(zoneSizeLabel(zone(c.zone)), QString::fromUtf8(c.label)) << c.zone;
}

TEST(ZoneRecords, OverflowLimitErrorAcceptsWholeMinutesOnly) {
  const QString refusal = QStringLiteral("Alan dışına çıkma payı 1 ile 240 dakika arasında bir tam sayı olmalı.");
  EXPECT_FALSE(overflowLimitError(QStringLiteral(" 15 ")));
  EXPECT_FALSE(overflowLimitError(QStringLiteral("240")));
  for (const char* bad : {"0", "241", "1.5", "1,5", "abc", "", "+", "99999999999999999999"}) {
    EXPECT_EQ(overflowLimitError(QString::fromUtf8(bad)), refusal) << bad;
  }
}

TEST(ZoneRecords, OverflowMinutesAndCoverage) {
  // A distance limit becomes minutes at 500 per minute, rounded up: 2000 gives 4 and 501 gives 2.
  // The result is kept between 1 and 240.
  EXPECT_EQ(overflowMinutesOf(zone(R"({"overflowMetric": "ROAD_DISTANCE", "overflowLimit": 2000})")), 4);
  EXPECT_EQ(overflowMinutesOf(zone(R"({"overflowMetric": "ROAD_DISTANCE", "overflowLimit": 501})")), 2);
  EXPECT_EQ(overflowMinutesOf(zone(R"({"overflowMetric": "ROAD_DISTANCE", "overflowLimit": 0})")), 1);
  EXPECT_EQ(overflowMinutesOf(zone(R"({"overflowMetric": "ESTIMATED_DURATION", "overflowLimit": 300})")), 240);
  EXPECT_EQ(overflowMinutesOf(zone(R"({})")), 1);

  // Cell b has a single corner and yields no ring.
  const auto rings = zoneCoverage(zone(R"({"cells": [
      {"h3Cell": "a", "boundary": [{"latitude": 1, "longitude": 1}, {"latitude": 1, "longitude": 2}, {"latitude": 2, "longitude": 2}]},
      {"h3Cell": "b", "boundary": [{"latitude": 1, "longitude": 1}]}]})"));
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_TRUE(rings[0].as_object().at("holes").as_array().empty());
}

TEST(ZoneRecords, MutationInputForMainAreaAndSubzone) {
  const json::object source = zone(R"({"polygon": [], "baseCells": [], "administrativeArea": {"province": "İstanbul"},
      "administrativeAreas": [{"province": "İstanbul", "district": "Kadıköy"}]})");
  MutationOptions options;
  options.parentZoneId = QStringLiteral("p1");
  options.courierIds = json::array{"c1"};
  options.overflowEnabled = true;
  options.automaticOfferEnabled = false;
  // A main area drops the parent, the couriers and the switched-off automatic offers that the
  // options ask for, and its limit of 300 becomes 8; the subzone below keeps 300.
  const auto main =
      zoneMutationInput(source, QStringLiteral("MAIN_SERVICE_AREA"), QStringLiteral(" Ana "), 300, options);
  EXPECT_EQ(main.at("name").as_string(), "Ana");
  EXPECT_FALSE(main.contains("parentZoneId"));
  EXPECT_FALSE(main.contains("baseCells"));
  EXPECT_FALSE(main.contains("administrativeArea"));
  EXPECT_TRUE(main.at("courierIds").as_array().empty());
  EXPECT_EQ(main.at("overflowLimit").as_int64(), 8);
  EXPECT_TRUE(main.at("automaticOfferEnabled").as_bool());
  options.parentZoneId = QString();
  const auto sub = zoneMutationInput(source, QStringLiteral("SUBZONE"), QStringLiteral("Alt"), 300, options);
  EXPECT_FALSE(sub.contains("parentZoneId"));
  EXPECT_EQ(sub.at("overflowLimit").as_int64(), 300);
}

TEST(ZoneRecords, AreaLabelAndKey) {
  EXPECT_EQ(areaLabel(zone(R"({"province": "İstanbul", "district": "Kadıköy", "neighborhood": "  "})")),
            QStringLiteral("Kadıköy, İstanbul"));
  // The key ignores case, outer spaces and an empty neighbourhood, and the Turkish dotted İ has to
  // match i.
  EXPECT_EQ(areaKey(zone(R"({"province": " İSTANBUL ", "district": "kadıköy"})")),
            areaKey(zone(R"({"province": "istanbul", "district": "KADIKÖY", "neighborhood": ""})")));
}
