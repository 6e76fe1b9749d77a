// The all-couriers search and the bands the bulk pay card opens with.

#include "features/couriers/all_couriers_settings.h"

#include <gtest/gtest.h>

namespace json = boost::json;
using namespace all_couriers_settings;

namespace {

TEST(AllCouriersRules, EverySearchWordMustMatch) {
  const auto row = json::parse(R"({"fullName":"Şükrü İnce Yılmaz"})").as_object();
  for (const auto& [search, match] : std::vector<std::pair<const char*, bool>>{
           {"", true}, {"  ", true}, {"sukru", true}, {"yılmaz şükrü", true}, {" ince   yil ", true}, {"sukru kaya", false}, {"ahmet", false}})
    EXPECT_EQ(courierSettingsMatches(row, QString::fromUtf8(search)), match) << search;
}

TEST(AllCouriersRules, LegacyThresholdPricingOpensAsTwoBands) {
  const auto legacy = json::parse(R"({"baseFeeKurus":9000,"distancePricing":{"thresholdMeters":5000,"upToThresholdFeeKurus":9000,"beyondThresholdFeeKurus":12000}})").as_object();
  EXPECT_EQ(courierTariffBands(legacy), json::parse(R"([{"upToMeters":5000,"feeKurus":9000},{"upToMeters":18000,"feeKurus":12000}])"));
  const auto banded = json::parse(R"({"distanceBands":[{"upToMeters":3000,"feeKurus":8000}],"distancePricing":{"thresholdMeters":5000}})").as_object();
  EXPECT_EQ(courierTariffBands(banded).size(), 1u);
  EXPECT_TRUE(courierTariffBands(json::parse(R"({"baseFeeKurus":9000,"distancePricing":{}})").as_object()).empty());
}

}  // namespace
