/*
 * Checks how an order's JSON is sorted into a sheet tab and which short code stands for it. Both
 * functions read loosely typed fields, so the cases mix missing, null, blank and wrongly shaped
 * values with ordinary ones.
 */
#include "domain/order_sheet.h"

#include <gtest/gtest.h>

namespace json = boost::json;

TEST(OrderSheet, SheetTabOf) {
  struct Case {
    const char* order;
    SheetTab tab;
  };
  // The cases fix which field wins: a cancelled status beats restaurant self-delivery, which beats
  // an assigned status. A filled pickedUpAt moves an order on the way even at AT_PICKUP, while a
  // blank one counts as absent.
  const Case cases[] = {
      {R"({"status":"CANCELLED","marketplaceFulfillment":"RESTAURANT_SELF"})", SheetTab::cancelled},
      {R"({"status":"DELIVERED","activeCourierId":"c1"})", SheetTab::delivered},
      {R"({"status":"ASSIGNED","marketplaceFulfillment":"RESTAURANT_SELF"})", SheetTab::delivered},
      {R"({"status":"PICKED_UP"})", SheetTab::onTheWay},
      {R"({"status":"EN_ROUTE_TO_DROPOFF"})", SheetTab::onTheWay},
      {R"({"status":"AT_PICKUP","pickedUpAt":"2026-03-05T09:00:00Z","activeCourierId":"c1"})", SheetTab::onTheWay},
      {R"({"status":"AT_PICKUP","pickedUpAt":"  ","activeCourierId":"c1"})", SheetTab::assigned},
      {R"({"status":"CREATED","activeCourierId":null})", SheetTab::waiting},
      {R"({})", SheetTab::waiting},
  };
  for (const Case& c : cases) EXPECT_EQ(order_sheet::sheetTabOf(json::parse(c.order)), c.tab) << c.order;
  EXPECT_EQ(order_sheet::sheetTabName(SheetTab::onTheWay), "onTheWay");
}

TEST(OrderSheet, ShortCode) {
  // The daily number comes first, as a number or as text, then displayCode, then id. A daily
  // number of 0 counts as none, and a value that is not an object gives an empty code.
  EXPECT_EQ(order_sheet::orderShortCode(json::parse(R"({"dailyNumber":17,"displayCode":"A-1","id":"o"})")), "17");
  EXPECT_EQ(order_sheet::orderShortCode(json::parse(R"({"dailyNumber":"4","id":"o"})")), "4");
  EXPECT_EQ(order_sheet::orderShortCode(json::parse(R"({"dailyNumber":0,"displayCode":"A-1","id":"o"})")), "A-1");
  EXPECT_EQ(order_sheet::orderShortCode(json::parse(R"({"id":"o"})")), "o");
  EXPECT_EQ(order_sheet::orderShortCode(json::parse("[]")), "");
}
