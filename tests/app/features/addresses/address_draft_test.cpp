/*
 * Drives an address draft through choosing levels, loading stored addresses, placing pins and
 * building output, and then checks plain rules for changing a drop-off address. Levels are
 * numbers: 0 province, 1 district, 2 neighbourhood, 3 street, 4 building number, and choosing one
 * clears the levels after it. The draft asks for option lists through a function it is given, here
 * a fake that records each path and leaves the reply open, so a test decides when and how it is
 * answered. No event loop runs; results are read straight after each call.
 */
#include "features/addresses/address_draft.h"

#include "core/api.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <vector>

namespace json = boost::json;

namespace {

// Returns by value, so the object outlives the parsed temporary it came from.
json::object rec(const char* text) { return json::parse(text).as_object(); }

// Catalogue requests held open until the test answers them.
struct FakeCatalogue {
  // Kept in request order, so sent[0] is the first path asked for. A new request may reallocate
  // the vector, so index it afresh rather than hold a reference to an element.
  std::vector<std::pair<QString, Promise<json::value>>> sent;
  AddressDraft::Request request() {
    // The function captures this: the catalogue must stay in place and outlive the draft, which is
    // why each test declares it first.
    return [this](const QString& path) {
      sent.emplace_back(path, Promise<json::value>());
      return sent.back().second.task();
    };
  }
};

// A null pinSource leaves the key out altogether, which is a case of its own. The spaces around
// the province and the blank apartmentNumber are there on purpose: tests below expect the first
// trimmed and the second dropped.
json::object completeAddress(const char* pinSource = nullptr) {
  json::object a = rec(R"({"label":"Ev","fullText":"Caferağa Mah., Moda Cad., No: 12, Kadıköy/İstanbul",
    "point":{"latitude":40.987,"longitude":29.026},
    "components":{"province":" İstanbul ","district":"Kadıköy","neighborhood":"Caferağa",
      "street":"Moda Cad.","buildingNumber":"12","floorHint":"3","apartmentNumber":""}})");
  if (pinSource) a["pinSource"] = pinSource;
  return a;
}

}  // namespace

TEST(AddressDraft, PinRequiredFollowsStreetAndBuildingPoints) {
  FakeCatalogue catalogue;
  AddressDraft draft(catalogue.request());
  draft.load(completeAddress("AUTOMATIC"));
  EXPECT_TRUE(draft.complete());
  EXPECT_FALSE(draft.pinRequired()) << "the stored automatic pin is trusted";
  EXPECT_EQ(draft.value("province"), "İstanbul");

  // A new street empties the building number and lends the draft its own point, which is too
  // coarse to do without a pin.
  draft.choose(3, rec(R"({"label":"Bahariye Cad.","point":{"latitude":40.99,"longitude":29.03}})"));
  EXPECT_TRUE(draft.pinRequired());
  EXPECT_EQ(draft.value("buildingNumber"), "");
  // Boost.JSON writes doubles with an exponent, so 40.99 reads 4.099E1. Comparing text also fixes
  // the key order and shows that nothing else was copied in.
  EXPECT_EQ(json::serialize(*draft.point()), R"({"latitude":4.099E1,"longitude":2.903E1})");

  draft.choose(4, rec(R"({"label":"5"})"));
  EXPECT_TRUE(draft.pinRequired()) << "a building number without a point keeps the street's point";
  ASSERT_TRUE(draft.point());
  EXPECT_DOUBLE_EQ(draft.point()->at("latitude").as_double(), 40.99);

  // This number brings its own point, so the pin is no longer needed.
  draft.choose(4, rec(R"({"label":"7","point":{"latitude":40.991,"longitude":29.031}})"));
  EXPECT_FALSE(draft.pinRequired());
  EXPECT_TRUE(draft.buildingPoint());

  // A pin placed by hand is trusted; an invalid one changes nothing.
  draft.choose(3, rec(R"({"label":"Bahariye Cad."})"));
  EXPECT_TRUE(draft.pinRequired());
  // Read after the street was chosen, so only the two placements below could make a difference.
  const int before = draft.revision();
  // A latitude of 120 is beyond 90, so the point is refused and the pin stays required.
  draft.placePin(rec(R"({"latitude":120,"longitude":29})"));
  EXPECT_TRUE(draft.pinRequired());
  draft.placePin(rec(R"({"latitude":40.99,"longitude":29.03})"));
  EXPECT_FALSE(draft.pinRequired());
  EXPECT_EQ(draft.revision(), before) << "a hand-placed pin does not move the revision";
}

TEST(AddressDraft, LoadReadsPinSourceAndKeepsUnknownComponents) {
  FakeCatalogue catalogue;
  AddressDraft draft(catalogue.request());
  draft.load(completeAddress());
  EXPECT_FALSE(draft.manualPin()) << "a missing pin source reads as automatic";
  draft.load(completeAddress("SOMETHING"));
  // An unfamiliar source counts as placed by hand, unlike a missing one.
  EXPECT_TRUE(draft.manualPin());
  EXPECT_EQ(draft.components().at("floorHint").as_string(), "3");
  EXPECT_FALSE(draft.components().contains("apartmentNumber"));
  // Levels are replaced as a set: the district is trimmed, the blank street and the absent
  // neighbourhood both end up empty. floorHint is not a level, so it survives, and so does the
  // manual mark.
  draft.fillFromPin(rec(R"({"province":"İstanbul","district":" Üsküdar ","street":""})"));
  EXPECT_EQ(draft.value("district"), "Üsküdar");
  EXPECT_EQ(draft.value("street"), "");
  EXPECT_EQ(draft.value("neighborhood"), "");
  EXPECT_EQ(draft.value("floorHint"), "3");
  EXPECT_TRUE(draft.manualPin());

  auto bad = completeAddress();
  // One coordinate of the wrong type spoils the whole point, which leaves the map nothing to start
  // from.
  bad["point"] = rec(R"({"latitude":"x","longitude":29})");
  draft.load(bad);
  EXPECT_FALSE(draft.point());
  EXPECT_FALSE(draft.mapStart());
}

TEST(AddressDraft, ChoosingAProvinceClearsTheRestAndMovesTheMapStart) {
  FakeCatalogue catalogue;
  AddressDraft draft(catalogue.request());
  draft.load(completeAddress("AUTOMATIC"));
  draft.choose(0, rec(R"({"label":"İstanbul","point":{"latitude":41.0,"longitude":28.9}})"));
  EXPECT_EQ(draft.value("district"), "");
  EXPECT_EQ(draft.value("buildingNumber"), "");
  EXPECT_FALSE(draft.point());
  auto start = draft.mapStart();
  ASSERT_TRUE(start);
  // The start follows the deepest level with a point: a province opens at zoom 10, the district
  // chosen below at 13.
  EXPECT_EQ(start->second, 10.0);
  EXPECT_DOUBLE_EQ(start->first.at("latitude").as_double(), 41.0);
  draft.choose(1, rec(R"({"label":"Kadıköy","point":{"latitude":40.98,"longitude":29.05}})"));
  EXPECT_EQ(draft.mapStart()->second, 13.0);
  // Choosing the province again without a point also clears the district and its point. The map
  // then falls back to the point read by load(), even though the draft itself holds none any more.
  draft.choose(0, rec(R"({"label":"İstanbul"})"));
  start = draft.mapStart();
  ASSERT_TRUE(start);
  EXPECT_EQ(start->second, 17.0) << "without level points the stored point opens the map";
  EXPECT_DOUBLE_EQ(start->first.at("latitude").as_double(), 40.987);
}

TEST(AddressDraft, TextsAndPickupAddress) {
  FakeCatalogue catalogue;
  AddressDraft draft(catalogue.request());
  // With no province the slash still closes the text.
  draft.fillFromPin(rec(R"({"district":"Kadıköy"})"));
  EXPECT_EQ(draft.fullText(), "Kadıköy/");
  draft.load(completeAddress("AUTOMATIC"));
  auto saved = completeAddress("AUTOMATIC");
  saved["deliveryNote"] = "  Zili çalmayın ";
  // Nothing was edited since load(), so the stored full text comes back word for word, "Mah."
  // included, and the note is trimmed.
  auto out = draft.pickupAddress(saved);
  EXPECT_EQ(out.at("fullText").as_string(), "Caferağa Mah., Moda Cad., No: 12, Kadıköy/İstanbul");
  EXPECT_EQ(out.at("label").as_string(), "Ev");
  EXPECT_EQ(out.at("pinSource").as_string(), "AUTOMATIC");
  EXPECT_EQ(out.at("deliveryNote").as_string(), "Zili çalmayın");
  // Now the text is put together from the components: "Caferağa" has no "Mah.", and the blank
  // after the 4 is kept as typed. With no saved address the label falls back to "Restoran".
  draft.update("apartmentNumber", "4 ");
  out = draft.pickupAddress(json::object());
  EXPECT_EQ(out.at("label").as_string(), "Restoran");
  EXPECT_EQ(out.at("fullText").as_string(), "Caferağa, Moda Cad., No: 12, Daire: 4 , Kadıköy/İstanbul");
  EXPECT_FALSE(out.contains("deliveryNote"));
  // Boost.JSON objects iterate in insertion order, so this fixes the order of the keys as well as
  // their set.
  std::vector<std::string> keys;
  for (const auto& kv : out) keys.emplace_back(kv.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"label", "fullText", "point", "resolutionStatus", "pinSource", "components"}));
}

TEST(AddressDraft, OptionsAreCachedByRequestTextAndRefreshAsksAgain) {
  FakeCatalogue catalogue;
  AddressDraft draft(catalogue.request());
  // The first level depends on nothing; the second needs a province.
  EXPECT_TRUE(draft.canSelect(0));
  EXPECT_FALSE(draft.canSelect(1));
  auto none = draft.options(1);
  EXPECT_TRUE(catalogue.sent.empty()) << "a level whose previous level is empty sends nothing";

  draft.load(completeAddress());
  // A request for level 3 carries the three levels above it as percent-encoded UTF-8, so İ becomes
  // %C4%B0.
  auto first = draft.options(3);
  ASSERT_EQ(catalogue.sent.size(), 1u);
  EXPECT_EQ(catalogue.sent[0].first,
            "/maps/restaurant-address-options?level=STREET&province=%C4%B0stanbul&district=Kad%C4%B1k%C3%B6y"
            "&neighborhood=Cafera%C4%9Fa");
  catalogue.sent[0].second.resolve(json::parse(
      R"({"status":"AVAILABLE","options":[{"label":"Moda Cad."},{"label":""},{"label":"Moda Cad.","point":{"latitude":1,"longitude":2}},{"label":"Bahariye Cad."}]})"));
  ASSERT_TRUE(first.isOk());
  // Four options shrink to two: the one with an empty label and the second "Moda Cad." are left
  // out.
  ASSERT_EQ(first.get().size(), 2u);
  EXPECT_FALSE(first.get()[0].as_object().contains("point")) << "of two equal labels the first stays";

  auto cached = draft.options(3);
  EXPECT_EQ(catalogue.sent.size(), 1u);
  ASSERT_TRUE(cached.isOk());
  EXPECT_EQ(cached.get().size(), 2u);

  auto retried = draft.options(3, true);
  ASSERT_EQ(catalogue.sent.size(), 2u);
  catalogue.sent[1].second.resolve(json::parse(R"({"status":"UNAVAILABLE"})"));
  ASSERT_TRUE(retried.isFailed());
  try {
    retried.get();
  } catch (const ApiException& e) {
    EXPECT_EQ(e.message(), "Adres seçenekleri alınamadı.");
  }
  // The cached list stays from the good reply.
  draft.options(3);
  EXPECT_EQ(catalogue.sent.size(), 2u);
}

TEST(AddressDraft, QueryValuesCannotAddParameters) {
  FakeCatalogue catalogue;
  AddressDraft draft(catalogue.request());
  // The label holds the characters that structure a URL. Each must arrive encoded (& as %26, = as
  // %3D, # as %23, + as %2B), or the label would add a second level parameter or cut the path
  // short.
  draft.choose(0, rec(R"({"label":"İl&level=PROVINCE#x?y=1+2"})"));
  draft.options(1);
  ASSERT_EQ(catalogue.sent.size(), 1u);
  EXPECT_EQ(catalogue.sent[0].first,
            "/maps/restaurant-address-options?level=DISTRICT&province=%C4%B0l%26level%3DPROVINCE%23x%3Fy%3D1%2B2");
}

TEST(AddressDraft, NoNotificationAfterDispose) {
  FakeCatalogue catalogue;
  AddressDraft draft(catalogue.request());
  int notified = 0;
  QObject::connect(&draft, &AddressDraft::changed, [&] { ++notified; });
  draft.update("buildingName", "A Blok");
  EXPECT_EQ(notified, 1);
  draft.dispose();
  draft.update("buildingName", "B Blok");
  EXPECT_EQ(notified, 1);
}

#include "features/addresses/dropoff_address.h"

TEST(DropoffAddressRules, ChangeableNoticeAndActivityLines) {
  using namespace dropoff_address;
  struct Case {
    const char* order;
    bool changeable;
  };
  // A finished order, one the restaurant delivers itself and one with a return under way are
  // closed to changes. A return flow closed without a return leaves the order open.
  const Case cases[] = {
      {R"({"status":"ASSIGNED"})", true},
      {R"({"status":"DELIVERED"})", false},
      {R"({"status":"CANCELLED"})", false},
      {R"({"status":"CREATED","marketplaceFulfillment":"RESTAURANT_SELF"})", false},
      {R"({"status":"CREATED","returnFlow":{"status":"RETURN_REQUESTED"}})", false},
      {R"({"status":"CREATED","returnFlow":{"status":"CLOSED_WITHOUT_RETURN"}})", true},
  };
  for (const auto& c : cases) EXPECT_EQ(dropoffAddressChangeable(json::parse(c.order)), c.changeable) << c.order;

  // Amounts are in kurus, so 4500 shows as ₺45,00. One is sent as a string and must be read all
  // the same; the equal courier earnings add nothing to the notice.
  const auto change = json::parse(R"({"previousDeliveryFeeKurus":4500,"nextDeliveryFeeKurus":"5000",
    "previousCourierEarningKurus":7000,"nextCourierEarningKurus":7000})");
  EXPECT_EQ(dropoffChangeNotice(change, false), "Adres güncellendi");
  EXPECT_EQ(dropoffChangeNotice(change, true), "Adres güncellendi · Hizmet bedeli ₺45,00 → ₺50,00");
  const auto entry = json::parse(R"({"changedByRole":"COURIER","newAddress":"  Moda Cad. 3 ","previousCourierEarningKurus":7000,
    "newCourierEarningKurus":7300})");
  // The flag decides whether money is shown: without it the change from 7000 to 7300 is left out,
  // with it that change is the last line.
  EXPECT_EQ(dropoffActivityDetails(entry, false), (QStringList{"Kurye değiştirdi", "Yeni adres: Moda Cad. 3"}));
  EXPECT_EQ(dropoffActivityDetails(entry, true).last(), "Hak ediş ₺70,00 → ₺73,00");
  EXPECT_EQ(dropoffActivityDetails(json::parse(R"({"changedByRole":"CENTER"})"), true), QStringList{"Operasyon değiştirdi"});
}
