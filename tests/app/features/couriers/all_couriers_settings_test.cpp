// The all-couriers rules: search, the columns and filters with and without the finance
// right, the earning and zone labels, and the texts and bodies of the bulk settings.

#include "features/couriers/all_couriers_settings.h"

#include "core/data.h"

#include <gtest/gtest.h>

namespace json = boost::json;
using namespace all_couriers_settings;

namespace {

// The stored name and the search are compared in plain letters, and each search word only has to
// occur somewhere in the name. So "yılmaz şükrü" matches in reverse order and "yil" matches as
// part of Yılmaz, while "sukru kaya" fails because one of its words is missing. A search with no
// words matches the row.
TEST(AllCouriersRules, EverySearchWordMustMatch) {
  const auto row = json::parse(R"({"fullName":"Şükrü İnce Yılmaz"})").as_object();
  for (const auto& [search, match] : std::vector<std::pair<const char*, bool>>{{"", true},
                                                                               {"  ", true},
                                                                               {"sukru", true},
                                                                               {"yılmaz şükrü", true},
                                                                               {" ince   yil ", true},
                                                                               {"sukru kaya", false},
                                                                               {"ahmet", false}})
    EXPECT_EQ(courierSettingsMatches(row, QString::fromUtf8(search)), match) << search;
}

// The older threshold form becomes the same band list the newer form stores: the threshold closes
// the first band at 5000 m with the lower fee, and the second band carries the beyond fee. Its
// end, 18000 m, is not in the input; the conversion supplies it.
TEST(AllCouriersRules, LegacyThresholdPricingOpensAsTwoBands) {
  const auto legacy =
      json::parse(
          R"({"baseFeeKurus":9000,"distancePricing":{"thresholdMeters":5000,"upToThresholdFeeKurus":9000,"beyondThresholdFeeKurus":12000}})")
          .as_object();
  EXPECT_EQ(courierTariffBands(legacy),
            json::parse(R"([{"upToMeters":5000,"feeKurus":9000},{"upToMeters":18000,"feeKurus":12000}])"));
  // When a tariff holds both forms, the band list wins: one stored band stays one, where
  // converting the threshold as well would give two or more.
  const auto banded =
      json::parse(
          R"({"distanceBands":[{"upToMeters":3000,"feeKurus":8000}],"distancePricing":{"thresholdMeters":5000}})")
          .as_object();
  EXPECT_EQ(courierTariffBands(banded).size(), 1u);
  // An empty pricing object means no distance pricing, so the base fee alone is not turned into a
  // band.
  EXPECT_TRUE(courierTariffBands(json::parse(R"({"baseFeeKurus":9000,"distancePricing":{}})").as_object()).empty());
}

}  // namespace

#include "domain/distance_bands.h"

namespace {

// Shared by the column, filter and label tests. The order matters: zone options and zone labels
// are expected in this order, Moda before Fikirtepe.
const json::array kZones = json::parse(R"([{"id":"z1","name":"Moda"},{"id":"z2","name":"Fikirtepe"}])").as_array();

// Folding applies to both sides, so capitals, accented letters and the dotless ı all meet in one
// plain form: "isikgoz" finds Işıkgöz and "ÇAĞRI" finds Çağrı.
TEST(AllCouriersRules, TurkishLettersMatchTheirPlainForms) {
  const auto row = json::parse(R"({"fullName":"Çağrı Öztürk Işıkgöz"})").as_object();
  for (const char* search : {"cagri", "ozturk", "isikgoz", "ÇAĞRI", "çağrı öz"})
    EXPECT_TRUE(courierSettingsMatches(row, QString::fromUtf8(search))) << search;
  EXPECT_TRUE(courierSettingsMatches(json::parse(R"({"fullName":12})").as_object(), QStringLiteral("12")))
      << "a name read as text";
}

// Labels and keys are compared as ordered lists, so moving a column or filter fails here just as
// dropping one does. Without the finance right the earning and return entries go and the rest keep
// their order: 12 columns become 10, 13 filters become 11.
TEST(AllCouriersRules, ColumnsAndFiltersWithAndWithoutFinance) {
  auto labels = [](const std::vector<TableColumn>& cols) {
    QStringList out;
    for (const auto& c : cols) out << c.label;
    return out;
  };
  auto keys = [](const QList<CourierFilter>& filters) {
    QStringList out;
    for (const auto& f : filters) out << f.key;
    return out;
  };
  EXPECT_EQ(labels(courierSettingsColumns(kZones)),
            QStringList({"Kurye", "Nakit", "Kart", "Havuz", "Özel Havuz", "Otomatik", "Vardiya Dışı", "Bölgeler",
                         "Kapasite", "Kurye Hak Edişi", "İade", "Restoranlar"}));
  EXPECT_EQ(labels(courierSettingsColumnsFor(kZones, false)),
            QStringList({"Kurye", "Nakit", "Kart", "Havuz", "Özel Havuz", "Otomatik", "Vardiya Dışı", "Bölgeler",
                         "Kapasite", "Restoranlar"}));
  EXPECT_EQ(keys(courierSettingsFilters(kZones)),
            QStringList({"cash", "pos", "pool", "special", "automatic", "off-shift", "main-area", "zone", "capacity",
                         "earning", "return", "restaurants", "test"}));
  EXPECT_EQ(keys(courierSettingsFiltersFor(kZones, false)).size(), 11);
  EXPECT_FALSE(keys(courierSettingsFiltersFor(kZones, false)).contains("earning"));
  EXPECT_FALSE(keys(courierSettingsFiltersFor(kZones, false)).contains("return"));
  // the cells' texts: spoken labels of the switches, the zones, capacity and restaurants
  const auto cols = courierSettingsColumns(kZones);
  // The row mixes well-typed and odd members on purpose. The text "true" leaves a switch shown as
  // off, yet the text "4" still reads as a capacity of four; switches missing from the row show as
  // off too. Money is in kuruş, so 9000 shows as ₺90,00.
  const json::value row =
      json::parse(R"({"fullName":"Ali","cashOrdersEnabled":true,"offShiftWorkEnabled":"true","zoneIds":["z1"],
      "maxActivePackages":"4","blockedRestaurantIds":["r1","r2"],"tariff":{"baseFeeKurus":9000},"returnServiceExtraKurus":2500})");
  QStringList texts;
  // Each column makes its own cell text from the whole row, so the texts come out in column order
  // and line up with the labels above.
  for (const auto& c : cols) texts << c.text(row);
  EXPECT_EQ(texts, QStringList({"Ali", "Nakit açık", "Kart kapalı", "Havuz kapalı", "Özel Havuz kapalı",
                                "Otomatik Gönderim kapalı", "Vardiya dışında çalışabilir kapalı", "Moda", "4 paket",
                                "₺90,00", "₺25,00", "2 kapalı"}));
  // Taken by position: index 7 is "zone" in the key list expected above, so a filter added before
  // it moves this index. The options are the zones in their given order, then one extra entry for
  // couriers without a zone.
  const auto zone = courierSettingsFilters(kZones)[7];
  EXPECT_EQ(zone.options, (QList<QPair<QString, QString>>{{"z1", "Moda"}, {"z2", "Fikirtepe"}, {"none", "Bölge Yok"}}));
}

TEST(AllCouriersRules, FiltersKeepTheRowsTheySay) {
  // Each courier stands for one kind of row: a has the main area but no zones, b a known zone, its
  // own tariff and a blocked restaurant, c is simulated with its own capacity, and d lists a zone
  // id that is a number and not in the zone list.
  const auto list = json::parse(R"({"zones":[{"id":"z1","name":"Moda"}],"couriers":[
      {"courierId":"a","fullName":"Ali","cashOrdersEnabled":true,"mainServiceAreaEnabled":true,"zoneIds":[]},
      {"courierId":"b","fullName":"Banu","cashOrdersEnabled":"true","zoneIds":["z1"],"ownTariff":true,"blockedRestaurantIds":["r1"]},
      {"courierId":"c","fullName":"Cem","simulated":true,"ownMaxActivePackages":true},
      {"courierId":"d","fullName":"Derya","mainServiceAreaEnabled":false,"zoneIds":[1]}]})")
                        .as_object();
  // Runs the whole view and returns the ids of the shown rows in list order. Finance defaults to
  // true and the search to empty, so a case names only what it changes.
  auto ids = [&](settings_list_filters::FilterValues values, bool finance = true, const QString& search = {}) {
    QStringList out;
    for (const auto& r : buildCourierSettingsView(list, search, values, finance).shown)
      out << data::textOf(r.at("courierId"));
    return out;
  };
  EXPECT_EQ(ids({{"cash", "on"}}), QStringList({"a"})) << "only the value true counts as on";
  // Off is everything that is not on: b has the text "true", and c and d have no such member at
  // all.
  EXPECT_EQ(ids({{"cash", "off"}}), QStringList({"b", "c", "d"}));
  EXPECT_EQ(ids({{"zone", "z1"}}), QStringList({"b"}));
  EXPECT_EQ(ids({{"zone", "none"}}), QStringList({"c"}))
      << "the main area counts as a zone; an unknown id is still a zone";
  EXPECT_EQ(ids({{"capacity", "own"}}), QStringList({"c"}));
  EXPECT_EQ(ids({{"earning", "own"}}), QStringList({"b"}));
  // A filter value whose filter is not offered is ignored rather than matching nothing, so all
  // four rows stay.
  EXPECT_EQ(ids({{"earning", "own"}}, false).size(), 4) << "the finance filters are not there without the right";
  EXPECT_EQ(ids({{"restaurants", "yes"}}), QStringList({"b"}));
  EXPECT_EQ(ids({{"test", "hide"}}), QStringList({"a", "b", "d"}));
  EXPECT_EQ(ids({{"test", "only"}, {"capacity", "own"}}), QStringList({"c"}));
  // The search keeps Ali, Banu and Derya, which contain an "a"; Cem does not.
  EXPECT_EQ(ids({}, true, QStringLiteral("a")), QStringList({"a", "b", "d"}));
  // A search of blanks has no words, so the view does not count as narrowed, and its full list
  // still holds all four couriers.
  const auto view = buildCourierSettingsView(list, QStringLiteral(" "), {}, true);
  EXPECT_FALSE(view.narrowed);
  EXPECT_EQ(view.all.size(), 4);
  EXPECT_TRUE(buildCourierSettingsView(list, {}, {{"test", "hide"}}, true).narrowed);
  // The total is shown only when it differs from the shown count.
  EXPECT_EQ(courierCountLabel(4, 4), "4 kurye");
  EXPECT_EQ(courierCountLabel(1, 4), "1 / 4 kurye");
}

// A tariff shows its base fee until it has real distance pricing; null, an empty list and an empty
// object all count as none. Zone labels put the main area first, then follow the order of the zone
// list, not of the row: ["z2","z1","zx"] gives Moda, Fikirtepe. The unknown zx has no name to
// show, so alone it reads as no zone, although the zone filter still counts it as one.
TEST(AllCouriersRules, EarningAndZoneLabels) {
  for (const auto& [tariff, label] : std::vector<std::pair<const char*, const char*>>{
           {R"({"baseFeeKurus":9000})", "₺90,00"},
           {R"({"baseFeeKurus":9000,"distancePricing":null,"distanceBands":[]})", "₺90,00"},
           {R"({"baseFeeKurus":9000,"distancePricing":{}})", "₺90,00"},
           {R"({"baseFeeKurus":9000,"distanceBands":[{"upToMeters":3000,"feeKurus":8000}]})", "Km'ye Göre"},
           {R"({"baseFeeKurus":9000,"distancePricing":{"thresholdMeters":5000}})", "Km'ye Göre"}})
    EXPECT_EQ(courierEarningLabel(json::parse(tariff)), QString::fromUtf8(label)) << tariff;
  for (const auto& [row, label] : std::vector<std::pair<const char*, const char*>>{
           {R"({"mainServiceAreaEnabled":true,"zoneIds":["z2","z1","zx"]})", "Merkez Geneli, Moda, Fikirtepe"},
           {R"({"zoneIds":["zx"]})", "Bölge yok"},
           {R"({"mainServiceAreaEnabled":"true"})", "Bölge yok"},
           {R"({"zoneIds":["z2"]})", "Fikirtepe"}})
    EXPECT_EQ(courierZonesLabel(json::parse(row).as_object(), kZones), QString::fromUtf8(label)) << row;
}

TEST(AllCouriersRules, BulkTextsAndBodies) {
  // The centre id is percent-encoded as one path segment; a raw slash in it would split the path
  // into another segment.
  EXPECT_EQ(courierSettingsListPath(QStringLiteral("c 1/x")), "/centers/c%201%2Fx/couriers/settings");
  EXPECT_EQ(courierBulkSettingsPath(QStringLiteral("c1")), "/centers/c1/couriers/bulk-settings");
  EXPECT_EQ(bulkConfirmMessage(12), "12 kuryeye uygulansın mı?");
  QList<json::object> couriers;
  // Only the first courier has the pool switched on with a real true, since the number 1 does not
  // count. The first and third hold z1. Only the first blocks r1, and a courier without a blocked
  // list counts as open, which leaves two.
  for (const char* c : {R"({"courierPoolEnabled":true,"zoneIds":["z1"],"blockedRestaurantIds":["r1"]})",
                        R"({"courierPoolEnabled":1})", R"({"zoneIds":["z1","z2"]})"})
    couriers << json::parse(c).as_object();
  EXPECT_EQ(bulkShareText(couriers, "courierPoolEnabled"), "1/3");
  EXPECT_EQ(zoneShareText(couriers, QStringLiteral("z1")), "2/3");
  EXPECT_EQ(restaurantShareText(couriers, QStringLiteral("r1")), "2/3") << "the couriers the restaurant is open to";
  // The serialized text is compared, so member order counts: the change itself comes first, then
  // the flag for all couriers, then the timestamp, passed on exactly as given.
  const auto body =
      centreWideBody(json::object{{"cashOrdersEnabled", false}}, json::string("2026-03-10T08:00:00.000Z"));
  EXPECT_EQ(json::serialize(body),
            R"({"cashOrdersEnabled":false,"applyToAllCouriers":true,"expectedUpdatedAt":"2026-03-10T08:00:00.000Z"})");
  // No bands at all are sent as null, while an empty list given by the caller stays an empty list,
  // as the next case shows. Both send the per-kilometre fee as 0 and the threshold pricing as
  // null.
  EXPECT_EQ(json::serialize(tariffChange(9000, std::nullopt)),
            R"({"tariff":{"baseFeeKurus":9000,"perKilometerKurus":0,"distancePricing":null,"distanceBands":null}})");
  // a base fee the card carries hidden goes as the service wrote it
  EXPECT_EQ(json::serialize(tariffChange(json::string("12,5"), json::array{})),
            R"({"tariff":{"baseFeeKurus":"12,5","perKilometerKurus":0,"distancePricing":null,"distanceBands":[]}})");
}

// An empty id names no record: a zone or restaurant without an id is held by no courier,
// however many list an empty id, and shows in no zone label or zone filter.
TEST(AllCouriersRules, AnEmptyIdNamesNoZoneOrRestaurant) {
  // The first courier lists an empty id as both zone and blocked restaurant; a plain comparison of
  // ids would match it against the empty id asked for below.
  QList<json::object> couriers;
  for (const char* c : {R"({"zoneIds":[""],"blockedRestaurantIds":[""],"mainServiceAreaEnabled":false})",
                        R"({"zoneIds":["z1"],"blockedRestaurantIds":[]})"})
    couriers << json::parse(c).as_object();
  EXPECT_EQ(zoneShareText(couriers, QString()), "0/2");
  EXPECT_EQ(restaurantShareText(couriers, QString()), "2/2") << "blocked by nobody";
  // The zone without an id does have a name, so a label that merely looked up ids would show
  // "Kimliksiz" for the first courier.
  const json::array zones = json::parse(R"([{"id":"","name":"Kimliksiz"},{"id":"z1","name":"Moda"}])").as_array();
  EXPECT_EQ(courierZonesLabel(couriers[0], zones), "Bölge yok");
  EXPECT_EQ(courierZonesLabel(couriers[1], zones), "Moda");
  for (const auto& filter : courierSettingsFilters(zones))
    if (filter.key == QLatin1String("zone")) {
      // The filter is called directly with an empty choice, which must not match the empty id in
      // the row.
      EXPECT_FALSE(filter.matches(couriers[0], QString(), std::monostate{}));
      EXPECT_TRUE(filter.matches(couriers[1], QStringLiteral("z1"), std::monostate{}));
    }
}

// What the pay card opens with: a missing or null member as the money rules read it; a
// member of another kind never as a value (no fee, or bands that cannot be read).
TEST(AllCouriersRules, ThePayCardsInputsReadNoMemberOfAnotherKind) {
  struct Case {
    const char* tariff;
    // Empty when the fee cannot be read, which differs from 0, the reading of a missing tariff or
    // a null fee.
    std::optional<std::int64_t> fee;
    int bands;  // how many bands, -1: unreadable
  };
  // Fee and bands are judged apart: a fee of "x" leaves the bands readable, and bands of "x" leave
  // the fee at 9000. One bad element, such as the 7 after a good band, makes the whole list
  // unreadable instead of shortening it. For the threshold pricing an empty object means none, but
  // an empty list is the wrong kind.
  const Case cases[] = {
      {R"({"baseFeeKurus":9000})", 9000, 0},
      {"null", 0, 0},
      {R"({"baseFeeKurus":null,"distanceBands":null,"distancePricing":null})", 0, 0},
      {R"({"baseFeeKurus":9000,"distanceBands":[]})", 9000, 0},
      {R"({"baseFeeKurus":9000,"distancePricing":{}})", 9000, 0},
      {R"({"baseFeeKurus":9000,"distanceBands":[{"upToMeters":3000,"feeKurus":8000}]})", 9000, 1},
      {R"({"baseFeeKurus":9000,"distancePricing":{"thresholdMeters":5000}})", 9000, 2},
      {R"("x")", std::nullopt, -1},
      {"7", std::nullopt, -1},
      {"[1]", std::nullopt, -1},
      {R"({"baseFeeKurus":"x"})", std::nullopt, 0},
      {R"({"baseFeeKurus":9000,"distanceBands":"x"})", 9000, -1},
      {R"({"baseFeeKurus":9000,"distanceBands":{}})", 9000, -1},
      {R"({"baseFeeKurus":9000,"distanceBands":[{"upToMeters":3000,"feeKurus":8000},7]})", 9000, -1},
      {R"({"baseFeeKurus":9000,"distancePricing":"x"})", 9000, -1},
      {R"({"baseFeeKurus":9000,"distancePricing":[]})", 9000, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tariff);
    const json::value tariff = json::parse(c.tariff);
    const PayInputs in = courierPayInputs(tariff);
    EXPECT_EQ(in.fee, c.fee);
    EXPECT_EQ(in.bandsUnread, c.bands < 0);
    // An unreadable case expects -1, which is raised to 0 here because no bands are handed over;
    // the flag checked above tells it from a tariff that simply has none.
    EXPECT_EQ(in.bands ? int(in.bands->size()) : 0, std::max(c.bands, 0));
    // The stored fee is kept raw beside the parsed one: for a fee of "x" the parsed fee is empty
    // while the stored one is still "x". A tariff that is not an object gives null.
    EXPECT_EQ(in.storedFee, tariff.is_object() ? data::member(tariff, "baseFeeKurus") : json::value(nullptr));
    // None of the cases has this member, so the check is about the tariff's own kind: an object or
    // null still yields a figure, while text, a number or a list yields none.
    EXPECT_EQ(tariffFigure(tariff, "nightExtraKurus").has_value(), tariff.is_object() || tariff.is_null());
  }
}

}  // namespace
