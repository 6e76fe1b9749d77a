/*
 * Checks the contracts document that describes request bodies, labels and help texts, and the
 * functions that work from it. A test loads a file or a text into the static Contracts holder,
 * takes a schema or the guide from it, and passes that on to projection, validation, form defaults
 * or the help lookup. The shipped asset is tested for completeness against one example body per
 * operation. A small second file, with members in no sorted order and some of odd types, serves
 * for ordering and tolerance.
 */
#include "core/contracts.h"

#include "core/data.h"
#include "kit/forms/forms_help.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <boost/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace json = boost::json;

namespace {

// Both paths are joined at compile time from macros that the build has to define as string
// literals.
const QString kAsset = QStringLiteral(VELMORA_SOURCE_ASSETS "/contracts.json");
const QString kUnordered = QStringLiteral(VELMORA_TEST_DATA_DIR "/contracts/unordered.json");

// Returns the member names in the order in which the object holds them, which a comparison of two
// JSON objects would not show. It throws when the value is not an object.
std::vector<std::string> keysOf(const json::value& v) {
  std::vector<std::string> out;
  for (const auto& e : v.as_object()) out.emplace_back(e.key());
  return out;
}

// One body of each operation as its caller sends it (hidden members included).
const std::map<std::string, const char*>& exampleBodies() {
  // Built once and kept for the whole run, since several tests walk it. The bodies stay as text
  // and are parsed where they are used, and the map yields them sorted by schema name.
  static const std::map<std::string, const char*> bodies = {
      {"CancelOrderInputSchema",
       R"({"reason":"Takip merkezi tarafından sipariş iptal edildi.","courierPayKurus":0,"expectedVersion":7})"},
      {"CompleteCenterOperationsSetupInputSchema", R"({
        "mainServiceArea":{"administrativeAreas":[{"province":"İstanbul","district":"Kadıköy","neighborhood":"Moda"}],
          "name":"Ana çalışma alanı","kind":"MAIN_SERVICE_AREA","courierIds":[],"overflowEnabled":false,
          "overflowMetric":"ESTIMATED_DURATION","overflowLimit":8,"automaticOfferEnabled":true},
        "automaticOfferSettings":{"enabled":false,"automaticAction":"FORCE_ASSIGN","maxPackagesPerCourier":3,
          "courierPriorityMode":"BALANCED"},
        "zoneMatchMode":"PICKUP_AND_DROPOFF","courierPoolAutoPublishEnabled":true,
        "courierPoolAutoPublishDelayMinutes":10,"launchMode":"OFF",
        "dispatchActions":{"offerEnabled":false,"forceAssignmentEnabled":true,"courierPoolEnabled":true},
        "expectedMainServiceAreaVersion":2,"expectedUpdatedAt":null})"},
      {"CorrectOrderFinancialDetailsInputSchema", R"({"collectionMethod":"CASH","collectionAmountKurus":25000,
        "orderAmountKurus":25000,"deliveryFeeKurus":8500,"courierEarningKurus":6000,"reason":"Tutar düzeltildi.",
        "expectedVersion":3})"},
      {"CreateBroadcastNotificationInputSchema",
       R"({"title":"Yağmur uyarısı","body":"Bugün teslimatlarda dikkatli olun.","audience":"COURIERS","priority":"HIGH"})"},
      {"CreateCenterStaffInputSchema", R"({"centerId":"c1","fullName":"Ayşe Yılmaz","email":"ayse@example.com",
        "password":"Gizli!Parola1","centerStaffRole":"OPERATIONS"})"},
      {"CreateCourierAccountInputSchema", R"({"centerId":"c1","fullName":"Mehmet Kaya","phone":"05551234567",
        "email":"mehmet@example.com","password":"Gizli!Parola1"})"},
      {"CreateCourierSupportThreadInputSchema", R"({"courierId":"k1","body":"Merhaba, konumunuz güncellenmiyor."})"},
      {"CreateResolvedRestaurantAccountInputSchema", R"({"centerId":"c1","restaurantName":"Moda Kebap",
        "accountFullName":"Ali Demir","phone":"02161234567","email":"ali@example.com","password":"Gizli!Parola1",
        "pickupAddress":{"label":"Restoran","fullText":"Moda Cd. No: 5, Kadıköy, İstanbul",
          "point":{"latitude":40.98,"longitude":29.03},"resolutionStatus":"RESOLVED","pinSource":"MANUAL",
          "components":{"province":"İstanbul","district":"Kadıköy","neighborhood":"Moda","street":"Moda Cd.",
            "buildingNumber":"5"}}})"},
      {"ExtendOrderPreparationInputSchema", R"({"additionalMinutes":5,"expectedVersion":4})"},
      {"RemoveCenterManagedAccountInputSchema", R"({"reason":"Kurye işi bıraktı."})"},
      {"SetOrderPreparationTimeInputSchema", R"({"preparationMinutes":25,"expectedVersion":4})"},
      {"UnassignOrderCourierInputSchema", R"({"reason":"Takip merkezi tarafından paket kuryeden çıkarıldı.",
        "automaticHoldMinutes":15,"expectedOrderVersion":9})"},
      {"UpdateAllRestaurantAgreementsInputSchema",
       R"({"centerId":"c1","deliveryFeeKurus":9000,"reason":"Teslimat ücreti güncellendi."})"},
      {"UpdateCenterManagedCourierAccountInputSchema", R"({"fullName":"Mehmet Kaya","phone":"05551234567",
        "accountFullName":"Mehmet Kaya","email":"mehmet@example.com","reason":"Telefon değişti.",
        "expectedUpdatedAt":"2026-03-01T10:00:00Z","expectedUserUpdatedAt":"2026-03-01T10:00:00Z"})"},
      {"UpdateCenterManagedRestaurantAccountInputSchema", R"({"restaurantName":"Moda Kebap","accountFullName":"Ali Demir",
        "email":"ali@example.com","reason":"Adres düzeltildi.",
        "pickupAddress":{"label":"Restoran","fullText":"Moda Cd. No: 5","point":{"latitude":40.98,"longitude":29.03},
          "resolutionStatus":"RESOLVED","pinSource":"AUTOMATIC","components":{},"deliveryNote":"Arka kapı"},
        "expectedUpdatedAt":"2026-03-01T10:00:00Z"})"},
      {"UpdateCenterStaffInputSchema",
       R"({"fullName":"Ayşe Yılmaz","centerStaffRole":"FINANCE","status":"ACTIVE","expectedUpdatedAt":"2026-03-01T10:00:00Z"})"},
      {"UpdateCourierCapacityInputSchema", R"({"maxActivePackagesPerCourier":4,"expectedUpdatedAt":"2026-03-01T10:00:00Z"})"},
      {"UpdateCourierDispatchSettingsInputSchema", R"({"courierPoolEnabled":true,"blockedRestaurantIds":["r1"],
        "maxActivePackages":null,"tariff":{"baseFeeKurus":6000,"perKilometerKurus":0,"distancePricing":null,
          "distanceBands":[{"upToMeters":3000,"feeKurus":6000},{"upToMeters":6000,"feeKurus":8000}]},
        "returnPricing":{"withoutReturn":{"mode":"ORDER_FEE","multiplier":1},
          "withReturn":{"mode":"ORDER_FEE","multiplier":1,"extraKurus":1500}},
        "expectedUpdatedAt":"2026-03-01T10:00:00Z"})"},
      {"UpdateCourierOrderPoolInputSchema", R"({"orderIds":["o1"],"enabled":true})"},
      {"UpdateOperationZoneMatchModeInputSchema", R"({"zoneMatchMode":"DROPOFF_ONLY","expectedUpdatedAt":null})"},
      {"UpdateOrderAutomaticOfferSettingsInputSchema", R"({"action":"HOLD","minutes":15,"expectedVersion":2})"},
      {"UpdateOrderReturnInputSchema", R"({"action":"CLOSE_WITHOUT_RETURN","reason":"Müşteri iadeyi istemedi.",
        "expectedVersion":5})"},
  };
  return bodies;
}

// Every member name declared under `properties`, at any depth.
void collectMemberNames(const json::value& v, std::vector<std::string>& out) {
  // Walks the whole value and copies the names found under each properties object. The recursion
  // then enters that object too, so nested schemas and array items are covered. A name declared in
  // two places is listed twice.
  if (const json::object* o = v.if_object()) {
    for (const auto& e : *o) {
      if (e.key() == "properties" && e.value().is_object()) {
        for (const auto& p : e.value().get_object()) out.emplace_back(p.key());
      }
      collectMemberNames(e.value(), out);
    }
  } else if (const json::array* a = v.if_array()) {
    for (const auto& item : *a) collectMemberNames(item, out);
  }
}

// Collects pointers to the enum values instead of copies, so the value passed in must outlive the
// list and must not be changed while the list is in use.
void collectEnums(const json::value& v, std::vector<const json::value*>& out) {
  if (const json::object* o = v.if_object()) {
    for (const auto& e : *o) {
      if (e.key() == "enum") out.push_back(&e.value());
      collectEnums(e.value(), out);
    }
  } else if (const json::array* a = v.if_array()) {
    for (const auto& item : *a) collectEnums(item, out);
  }
}

// Contracts keeps its document in static state that outlives a test. Putting back an empty one
// after each test lets the checks made before any load see the defaults, whatever ran earlier.
class ContractsTest : public ::testing::Test {
 protected:
  void TearDown() override { Contracts::setDocument(json::object()); }
};

}  // namespace

TEST_F(ContractsTest, RealAssetHoldsEveryNamedSchemaAndAcceptsItsBody) {
  Contracts::loadFile(kAsset);
  // Pins the size of the table, so a body that is removed, or lost because its key repeats an
  // earlier one, is noticed instead of quietly shrinking the loop.
  ASSERT_EQ(exampleBodies().size(), 22u);
  for (const auto& [name, body] : exampleBodies()) {
    SCOPED_TRACE(name);
    const json::object schema = Contracts::schema(name);
    // An unknown name gives an empty schema instead of an error, so this has to stop the test
    // before the checks below work on nothing.
    ASSERT_FALSE(schema.empty());
    const json::value value = json::parse(body);
    const json::value projected = contracts::projectInput(schema, value);
    // The body carries only declared members, so projecting changes nothing.
    EXPECT_EQ(projected, value);
    // The result is empty for a valid body and otherwise holds the message for the user, which is
    // printed on failure.
    const auto problem = contracts::validateInput(schema, projected);
    EXPECT_FALSE(problem.has_value()) << problem.value_or(QString()).toStdString();
    // A form started from this body reaches the same body.
    EXPECT_EQ(json::value(contracts::inputDefaults(schema, value.as_object())), value);
  }
}

TEST_F(ContractsTest, RealAssetRefusesBrokenBodies) {
  Contracts::loadFile(kAsset);
  struct Case {
    const char* schema;
    const char* body;
    const char* message;
  };
  // Each body breaks one rule: expectedVersion is missing, 0 is below the minimum of 1, 2.5 is not
  // a whole number, and UNKNOWN is not among the choices. The message starts with the Turkish
  // label of the member at fault, then a colon and the reason.
  const std::vector<Case> cases = {
      {"CancelOrderInputSchema", R"({"reason":"Neden","courierPayKurus":0})", "Kayıt Bilgisi: Bu alan gerekli."},
      {"UpdateCourierCapacityInputSchema", R"({"maxActivePackagesPerCourier":0,"expectedUpdatedAt":null})",
       "Otomatik Atama Kapasitesi: En az 1 olmalı."},
      {"UpdateCourierCapacityInputSchema", R"({"maxActivePackagesPerCourier":2.5,"expectedUpdatedAt":null})",
       "Otomatik Atama Kapasitesi: Tam sayı girin."},
      {"UpdateOrderReturnInputSchema", R"({"action":"UNKNOWN","expectedVersion":1})", "İşlem: Seçilen değer geçersiz."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    const auto problem = contracts::validateInput(Contracts::schema(c.schema), json::parse(c.body));
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->toStdString(), c.message);
  }
  // The set-up wizard checks under its own root label.
  const auto setup = contracts::validateInput(Contracts::schema("CompleteCenterOperationsSetupInputSchema"),
                                              json::parse("[]"), {.field = {}, .path = QStringLiteral("Kurulum")});
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->toStdString(), "Kurulum: Bilgileri tamamlayın.");
}

// Dropdowns store a choice's value; the asset's enums are texts so that the stored value
// and the schema's value are the same JSON value.
TEST_F(ContractsTest, RealAssetEnumsAreNonEmptyTextLists) {
  Contracts::loadFile(kAsset);
  std::vector<const json::value*> enums;
  // The enum pointers collected next point into this value, so it has to be a named local that
  // lives until the loop is done.
  const json::value document(Contracts::document());
  collectEnums(document, enums);
  ASSERT_FALSE(enums.empty());
  for (const json::value* e : enums) {
    ASSERT_TRUE(e->is_array()) << json::serialize(*e);
    ASSERT_FALSE(e->as_array().empty());
    for (const auto& option : e->as_array()) EXPECT_TRUE(option.is_string()) << json::serialize(*e);
  }
}

// Validation messages and form fields are labelled with data::label of the member name;
// a name outside the label table would read "Alan".
TEST_F(ContractsTest, RealAssetMemberNamesHaveTurkishLabels) {
  Contracts::loadFile(kAsset);
  std::vector<std::string> names;
  // Passing a temporary is fine here because the names are copied out as strings, unlike the
  // pointers that collectEnums keeps.
  for (const auto& [name, body] : exampleBodies()) collectMemberNames(json::value(Contracts::schema(name)), names);
  // Without a lower bound, a walk that found nothing would let the loop below pass. Repeated names
  // count towards it.
  ASSERT_GT(names.size(), 50u);
  for (const std::string& name : names) {
    EXPECT_NE(data::label(QString::fromStdString(name)), QStringLiteral("Alan")) << name;
  }
  EXPECT_TRUE(Contracts::member("guide").is_object());
  // An unknown top-level name reads as null, where schema() would give an empty object.
  EXPECT_TRUE(Contracts::member("nope").is_null());
}

TEST_F(ContractsTest, RealAssetGuideAndTables) {
  Task<void> loaded = Contracts::load();
  // Checked with no turn of the event loop in between: load() has to hand back a task that is
  // already settled.
  ASSERT_TRUE(loaded.isSettled());
  ASSERT_FALSE(loaded.isFailed());
  // This is also the value returned with nothing loaded, so it is the guide checks below that show
  // the asset was read.
  EXPECT_EQ(Contracts::constant(), 8500);

  const json::object guide = data::obj(data::member(Contracts::document(), "guide"));
  // Each of these help topics needs a title and at least one part to show.
  for (const char* key : {"zones", "mainServiceArea", "subzones", "draw", "cells", "areaSearch", "automaticOffer",
                          "overflow", "couriers"}) {
    SCOPED_TRACE(key);
    const json::object entry = data::obj(data::member(data::member(guide, "OPERATION_ZONE_HELP"), key));
    EXPECT_FALSE(data::textOf(data::member(entry, "title")).isEmpty());
    EXPECT_FALSE(data::rows(data::member(entry, "parts")).empty());
  }
  for (const char* key : {"COURIER_SPEED_FACTOR_HELP", "PREP_TIMES_HELP"}) {
    EXPECT_FALSE(data::rows(data::member(data::member(guide, key), "parts")).empty()) << key;
  }
  // Every setting listed needs a text for raising it and a picture for both directions, more and
  // less.
  for (const char* key : {"corridorSeconds", "pickupReachSeconds", "dropoffReachSeconds", "boundaryReachSeconds",
                          "groupMaxExtraSeconds", "readyToleranceSeconds", "reassignGainSeconds", "maxReassignments",
                          "courierCapacityPackages", "capacityOverflowPackages", "poolReachSeconds"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(data::textOf(data::member(data::member(data::member(guide, "H3_DISPATCH_SETTING_HELP"), key), "more"))
                     .isEmpty());
    const json::value& pictures = data::member(data::member(guide, "H3_DISPATCH_HELP_PICTURES"), key);
    EXPECT_FALSE(data::obj(data::member(pictures, "more")).empty());
    EXPECT_FALSE(data::obj(data::member(pictures, "less")).empty());
  }

  // schema() hands out any top-level object by name, so it serves for plain tables such as sales
  // and statement as well.
  const json::object sales = Contracts::schema("sales");
  EXPECT_EQ(data::textOf(data::member(data::member(sales, "SALES_SOURCE_LABELS"), "UBER_EATS")), "Trendyol Go");
  // rows() keeps just the records of a list, so the four payment texts count as 0 here and as 4 in
  // the raw array.
  EXPECT_EQ(data::rows(data::member(sales, "SALES_PAYMENT_KINDS")).size(), 0u);  // texts, not records
  EXPECT_EQ(data::member(sales, "SALES_PAYMENT_KINDS").as_array().size(), 4u);
  EXPECT_EQ(data::textOf(data::member(data::member(Contracts::schema("statement"), "CENTER_FINANCE_PERIOD_WORDS"),
                                      "CUSTOM")),
            "Seçilen tarihlerde");

  // The guide's setting help: the capacity has a unit, the automatic switch has help.
  const SettingHelp* capacity = Contracts::guide().find(QStringLiteral("maxActivePackagesPerCourier"));
  ASSERT_NE(capacity, nullptr);
  EXPECT_EQ(capacity->unit, "paket");
  // A bare enabled says too little, so the path is passed as well; SettingHelpForFields covers the
  // rule.
  EXPECT_TRUE(forms::settingHelpFor(QStringLiteral("enabled"), QStringLiteral("automaticOfferSettings.enabled")));
}

TEST_F(ContractsTest, MemberOrderSurvivesLoadProjectionAndDefaults) {
  Contracts::loadFile(kUnordered);
  const json::object schema = Contracts::schema("OrderedInputSchema");
  // This order is not alphabetical, so a loader that sorted its members would fail here.
  EXPECT_EQ(keysOf(schema.at("properties")), (std::vector<std::string>{"zeta", "alpha", "mike", "charlie"}));
  EXPECT_EQ(keysOf(schema.at("properties").at("mike").at("properties")), (std::vector<std::string>{"yankee", "bravo"}));

  // The members come in a different order from the schema's, and extra is not declared. Projection
  // has to drop extra and rebuild the rest in schema order, inside mike too.
  const json::value value = json::parse(R"({"charlie":"P","extra":0,"mike":{"bravo":null,"yankee":true},"alpha":2,"zeta":"a"})");
  const json::value projected = contracts::projectInput(schema, value);
  EXPECT_EQ(keysOf(projected), (std::vector<std::string>{"zeta", "alpha", "mike", "charlie"}));
  EXPECT_EQ(keysOf(projected.at("mike")), (std::vector<std::string>{"yankee", "bravo"}));

  // Starting from an empty object, each member gets its default, and the nested object is filled
  // in as well.
  const json::object start = contracts::inputDefaults(schema, json::object());
  EXPECT_EQ(json::value(start), json::parse(R"({"zeta":"z","alpha":1,"mike":{"yankee":false,"bravo":null},"charlie":"Q"})"));
  // JSON objects compare equal whatever their member order, so the comparison above cannot catch a
  // wrong order and the names are checked on their own.
  EXPECT_EQ(keysOf(json::value(start)), (std::vector<std::string>{"zeta", "alpha", "mike", "charlie"}));
}

TEST_F(ContractsTest, ReadersTolerateMissingAndIllTypedMembers) {
  // Before any load.
  EXPECT_EQ(Contracts::constant(), 8500);
  // With nothing loaded the readers give empty results instead of throwing, so callers need no
  // check for a finished load.
  EXPECT_TRUE(Contracts::schema("CancelOrderInputSchema").empty());
  EXPECT_TRUE(Contracts::guide().isEmpty());

  Contracts::loadFile(kUnordered);
  EXPECT_EQ(Contracts::constant(), 9000);  // a text of digits
  EXPECT_TRUE(Contracts::schema("Missing").empty());
  // Members that exist but are not objects are treated like missing ones.
  EXPECT_TRUE(Contracts::schema("ListMember").empty());
  EXPECT_TRUE(Contracts::schema("TextMember").empty());

  // schema() hands out a copy.
  json::object copy = Contracts::schema("OrderedInputSchema");
  copy.clear();
  EXPECT_FALSE(Contracts::schema(QStringLiteral("OrderedInputSchema")).empty());

  struct ConstantCase {
    const char* document;
    std::int64_t expected;
  };
  // The default of 8500 stands in when the constants are absent, are not an object, or hold a text
  // that is no number. A plain 9000 is taken as it is, just as the text of digits was above.
  for (const ConstantCase& c : std::vector<ConstantCase>{
           {R"({})", 8500},
           {R"({"constants":{"DEFAULT_RESTAURANT_DELIVERY_FEE_KURUS":"abc"}})", 8500},
           {R"({"constants":{"DEFAULT_RESTAURANT_DELIVERY_FEE_KURUS":9000}})", 9000},
           {R"({"constants":[1]})", 8500},
       }) {
    // Each load replaces the document, so a value from the row before cannot leak into the next.
    Contracts::loadText(c.document);
    EXPECT_EQ(Contracts::constant(), c.expected) << c.document;
  }

  // A document that is not an object is empty; a text that is not JSON fails the load.
  Contracts::loadText("[1,2]");
  EXPECT_TRUE(Contracts::document().empty());
  EXPECT_THROW(Contracts::loadText("{not json"), ContractsLoadError);
  // A missing file raises the same error type as broken JSON, so a caller can handle both in one
  // place.
  EXPECT_THROW(Contracts::loadFile(QStringLiteral(VELMORA_TEST_DATA_DIR "/contracts/missing.json")),
               ContractsLoadError);
}

TEST_F(ContractsTest, GuideIsBuiltFromTheLatestLoad) {
  Contracts::loadFile(kUnordered);
  const SetupGuide& guide = Contracts::guide();
  ASSERT_EQ(guide.entries().size(), 3u);
  // The entries keep the order of the document, which is why they can be checked by position.
  EXPECT_EQ(guide.entries()[0].first, "zoneMatchMode");
  EXPECT_EQ(guide.entries()[1].first, "broken");
  const SettingHelp* zone = guide.find(QStringLiteral("zoneMatchMode"));
  ASSERT_NE(zone, nullptr);
  // All four texts are compared at once; the two in the middle are empty and do not keep the entry
  // from being used.
  EXPECT_EQ(*zone, (SettingHelp{QStringLiteral("Ne yapar"), QString(), QString(), QStringLiteral("5")}));
  // An entry that is not an object has four empty texts.
  EXPECT_EQ(*guide.find(QStringLiteral("broken")), SettingHelp{});

  // The new document replaces the guide as a whole and is not merged into it, so zoneMatchMode
  // must be gone. The checks call guide() again and leave alone the reference and pointer taken
  // before this load.
  Contracts::loadText(R"({"guide":{"CENTER_SETTING_HELP":{"other":{"what":"Yeni"}}}})");
  EXPECT_EQ(Contracts::guide().find(QStringLiteral("zoneMatchMode")), nullptr);
  ASSERT_NE(Contracts::guide().find(QStringLiteral("other")), nullptr);
  EXPECT_EQ(Contracts::guide().find(QStringLiteral("other"))->what, "Yeni");
}

TEST_F(ContractsTest, SettingHelpForFields) {
  Contracts::loadFile(kUnordered);
  struct Case {
    const char* key;
    const char* path;
    bool hasHelp;
  };
  // For enabled, the parent decides: directly under automaticOfferSettings it has help at either
  // depth, but not alone or under dispatchActions. Other keys are found by name wherever they
  // stand, as settings.0.zoneMatchMode shows, and an unknown key has no help.
  for (const Case& c : std::vector<Case>{
           {"enabled", "automaticOfferSettings.enabled", true},
           {"enabled", "mainServiceArea.automaticOfferSettings.enabled", true},
           {"enabled", "enabled", false},
           {"enabled", "dispatchActions.enabled", false},
           {"zoneMatchMode", "zoneMatchMode", true},
           {"zoneMatchMode", "settings.0.zoneMatchMode", true},
           {"unknownKey", "unknownKey", false},
       }) {
    SCOPED_TRACE(std::string(c.key) + " @ " + c.path);
    const auto help = forms::settingHelpFor(QString::fromLatin1(c.key), QString::fromLatin1(c.path));
    EXPECT_EQ(help.has_value(), c.hasHelp);
  }
  // Having some help is not enough for a key as common as enabled, so the text itself is checked
  // to be the one for automatic offers.
  EXPECT_EQ(forms::settingHelpFor(QStringLiteral("enabled"), QStringLiteral("automaticOfferSettings.enabled"))->what,
            "Otomatik gönderim");
}
