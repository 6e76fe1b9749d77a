// The all-restaurants table rules: Turkish ordering, the restaurants shown, search and
// the filters offered with and without the finance right.

#include "features/restaurants/all_restaurants.h"

#include "core/contracts.h"
#include "core/data.h"
#include "core/kurus.h"

#include "support/money_figures.h"

#include <gtest/gtest.h>

namespace json = boost::json;
using namespace all_restaurants;

namespace {

// Malformed JSON, or JSON whose root is not an object, throws here, so a typo in a fixture fails
// the test instead of passing as an empty record. The object is returned by value and outlives the
// parsed temporary.
json::object r(const char* text) { return json::parse(text).as_object(); }

TEST(AllRestaurantsRules, TurkishOrder) {
  // each pair: the first comes before the second
  const std::vector<std::pair<const char*, const char*>> before{
      {"Işık Döner", "İnci Pastanesi"}, {"Cafe", "Çiğköfte"},        {"Çiğköfte", "Dürüm"},
      {"Restoran 2", "Restoran 10"},    {"1. Cadde Büfe", "Adana Sofrası"}, {"Restoran", "Restoran Merkez"},
      {"Zeytin 9", "Zeytin 00010"},     {"Ogün", "Öğün"},              {"Usta", "Üstat"},
      {"Sarı", "Şark"},                 {"Gaga", "Ğ"},                 {"Zz", "Zzz"},
      {"Restoran 99999999999999999999", "Restoran 100000000000000000000"}};
  // Digit runs compare as numbers, so "Zeytin 9" comes before "Zeytin 00010". The last pair has 20
  // and 21 digits, beyond 64 bits, so converting the runs to integers would overflow. Both
  // directions are checked because a sort needs the comparison to be antisymmetric.
  for (const auto& [a, b] : before) {
    EXPECT_LT(compareTurkish(QString::fromUtf8(a), QString::fromUtf8(b)), 0) << a << " < " << b;
    EXPECT_GT(compareTurkish(QString::fromUtf8(b), QString::fromUtf8(a)), 0) << b << " > " << a;
  }
  // Case, outer spaces, the circumflex and leading zeros do not count. Different strings can
  // therefore compare as 0, and a caller that needs a fixed order must break the tie itself.
  for (const auto& [a, b] : std::vector<std::pair<const char*, const char*>>{
           {"ABC", "abc"}, {" Kâse ", "kase"}, {"Restoran 01", "Restoran 1"}, {"İNCİ", "inci"}, {"IŞIK", "ışık"}})
    EXPECT_EQ(compareTurkish(QString::fromUtf8(a), QString::fromUtf8(b)), 0) << a << " = " << b;
}

// "Hizmet Bedeli" reads a fee as Restoranlar reads it: one the record does not state
// (missing or null) is "—", never ₺0,00; one it states is written out, 0 too.
TEST(AllRestaurantsRules, AFeeNotStatedReadsAsNoValue) {
  const std::pair<const char*, QString> cases[] = {
      {R"({"id":"r1"})", QStringLiteral("—")},
      {R"({"id":"r1","deliveryFeeKurus":null})", QStringLiteral("—")},
      {R"({"id":"r1","deliveryFeeKurus":"abc"})", QStringLiteral("—")},
      {R"({"id":"r1","deliveryFeeKurus":0})", data::moneyOf(0)},
      {R"({"id":"r1","deliveryFeeKurus":8500})", data::moneyOf(8500)},
      {R"({"id":"r1","deliveryFeeDistanceBands":[{"upToMeters":3000,"feeKurus":9000}]})",
       QStringLiteral("Km · 1 aralık")},
  };
  for (const auto& [record, shown] : cases) EXPECT_EQ(restaurantFeeLabel(r(record)), shown) << record;
  // If zero were itself written as "—", the stated-0 case above would pass without telling a
  // stated fee from a missing one.
  EXPECT_NE(data::moneyOf(0), QStringLiteral("—"));
}

TEST(AllRestaurantsRules, TargetsSkipArchivedAndPutTestOnesLast) {
  // "Aaa" would lead by name, but its simulated flag must send it to the end. "abc" and "ABC" tie
  // by name and are listed with id b first, so a stable sort on the name alone would give b, a and
  // fail.
  const std::vector<json::object> list{
      r(R"({"id":"t1","name":"Aaa","simulated":true})"), r(R"({"id":"b","name":"abc"})"),
      r(R"({"id":"a","name":"ABC"})"),                     r(R"({"id":"z","name":"Zzz"})"),
      r(R"({"id":"x","name":"Arşiv","status":"ARCHIVED"})"), r(R"({"id":"i","name":"İnci Pastanesi"})"),
      r(R"({"id":"k","name":"Işık Döner"})")};
  QStringList ids;
  for (const auto& t : allRestaurantsTargets(list)) ids << QString::fromUtf8(t.at("id").as_string().c_str());
  EXPECT_EQ(ids, (QStringList{"a", "b", "k", "i", "z", "t1"}));
}

TEST(AllRestaurantsRules, SearchAndFilters) {
  const auto sis = r(R"({"name":"Şiş Evi","phone":"0216 555 12 12","pickupAddress":{"fullText":"Moda Cad. No:4"}})");
  // Search is looser than the ordering: here "sis" finds "Şiş", while compareTurkish keeps s and ş
  // apart ("Sarı" before "Şark").
  EXPECT_TRUE(matches(sis, QStringLiteral(" sis ")));
  EXPECT_TRUE(matches(sis, QStringLiteral("0216 555")));
  EXPECT_TRUE(matches(sis, QStringLiteral("moda")));
  EXPECT_FALSE(matches(sis, QStringLiteral("kebap")));
  // An empty query matches, so a cleared search box hides nothing.
  EXPECT_TRUE(matches(sis, QString()));

  EXPECT_EQ(restaurantFiltersFor(true).size(), 10);
  QStringList keys;
  for (const auto& f : restaurantFiltersFor(false)) keys << f.key;
  // The order of the keys is compared too. "return-extra", which the bulk tests find in
  // restaurantSettingsFilters, must not appear without the finance right.
  EXPECT_EQ(keys, (QStringList{"status", "automatic", "return", "preparation", "group", "note", "couriers", "test"}));

  // Two places can hold a block: the courier's own blockedRestaurantIds and the list nested under
  // dispatchSettings.overrides. c3 covers the nested one.
  const std::vector<json::object> couriers{
      r(R"({"id":"c1","status":"ACTIVE","blockedRestaurantIds":["r1"]})"),
      r(R"({"id":"c2","status":"SUSPENDED","blockedRestaurantIds":["r1"]})"),
      r(R"({"id":"c3","status":"ACTIVE","dispatchSettings":{"overrides":{"blockedRestaurantIds":["r2"]}}})")};
  // c1 and c2 both block r1, but c2 is suspended, so the count is 1 and not 2.
  EXPECT_EQ(restaurantBlockedCourierCount("r1", couriers), 1);
  EXPECT_EQ(restaurantBlockedCourierCount("r2", couriers), 1);

  const json::object defaults = r(R"({"deliveryFeeKurus":9000,"deliveryFeeDistanceBands":[{"upToMeters":3000,"feeKurus":9000}]})");
  EXPECT_TRUE(restaurantFeeIsCenter(r(R"({"deliveryFeeKurus":9000,"deliveryFeeDistanceBands":[{"upToMeters":3000,"feeKurus":9000}]})"), defaults));
  EXPECT_FALSE(restaurantFeeIsCenter(
      r(R"({"deliveryFeeKurus":9000,"deliveryFeeDistanceBands":[{"upToMeters":3000,"feeKurus":9000},{"upToMeters":5000,"feeKurus":11000}]})"), defaults));
  // The same band with its keys swapped counts as the restaurant's own fee. Boost.JSON's object
  // equality ignores key order, so switching the comparison to it would break this line.
  EXPECT_FALSE(restaurantFeeIsCenter(r(R"({"deliveryFeeKurus":9000,"deliveryFeeDistanceBands":[{"feeKurus":9000,"upToMeters":3000}]})"), defaults));
  // a fee that cannot be read equals no other fee, the centre's 0 or its own kind included
  for (const char* fee : {R"("12,5")", R"("abc")", "true", "9223372036854775808"}) {
    SCOPED_TRACE(fee);
    // The figure is spliced in as raw JSON, so its quotes decide whether it is a string.
    // 9223372036854775808 is one more than the largest signed 64-bit integer.
    const json::object own = r((std::string(R"({"deliveryFeeKurus":)") + fee + "}").c_str());
    EXPECT_FALSE(restaurantFeeIsCenter(own, r(R"({"deliveryFeeKurus":0})")));
    // Even two identical records do not match here, so a shortcut that returns true for equal JSON
    // would be wrong.
    EXPECT_FALSE(restaurantFeeIsCenter(own, own));
  }

  // The couriers are handed over by pointer, so the vector must outlive extra and the lambda that
  // uses it.
  const RestaurantFilterExtra extra{&couriers, defaults};
  auto passes = [&](const char* key, const char* option, const json::object& row) {
    for (const auto& f : restaurantSettingsFilters())
      if (f.key == QLatin1String(key)) return f.matches(row, QString::fromLatin1(option), extra);
    // Returning false alone would let an EXPECT_FALSE pass on a misspelt or removed key.
    // ADD_FAILURE records the error and, unlike FAIL, can be used in a function that returns a
    // value.
    ADD_FAILURE() << key;
    return false;
  };
  // A null group limit means the restaurant follows the centre, just as a stated 90 makes it the
  // restaurant's own.
  EXPECT_TRUE(passes("group", "center", r(R"({"h3GroupMaxExtraSeconds":null})")));
  EXPECT_TRUE(passes("group", "own", r(R"({"h3GroupMaxExtraSeconds":90})")));
  // A record without a status passes as ACTIVE, and one without the automatic-offer setting passes
  // as on, so sparse records stay visible under these filters.
  EXPECT_TRUE(passes("status", "ACTIVE", r(R"({})")));
  EXPECT_TRUE(passes("automatic", "on", r(R"({})")));
  // r1 is blocked by the active c1, while r3 appears in no courier's list.
  EXPECT_TRUE(passes("couriers", "yes", r(R"({"id":"r1"})")));
  EXPECT_TRUE(passes("couriers", "no", r(R"({"id":"r3"})")));
  EXPECT_TRUE(passes("test", "only", r(R"({"simulated":true})")));
  EXPECT_FALSE(passes("test", "hide", r(R"({"simulated":true})")));
}

}  // namespace

namespace {

TEST(AllRestaurantsRules, ASavedRecordWinsOnlyWhileItIsTheLaterInstant) {
  const auto shared = r(R"({"id":"r1","updatedAt":"2026-03-05T09:00:00Z","deliveryFeeKurus":8500,"name":"Moda"})");
  const auto older = r(R"({"id":"r1","updatedAt":"2026-03-05T08:59:59.123Z","deliveryFeeKurus":9900})");
  // As text "…:00.123Z" sorts before "…:00Z", because "." precedes "Z". A string comparison would
  // drop this newer record.
  const auto newer = r(R"({"id":"r1","updatedAt":"2026-03-05T09:00:00.123Z","deliveryFeeKurus":9900})");
  // as text "…:59.123Z" < "…:00Z" would hold anyway; the trap is "…:00Z" against "…:00.123Z"
  const auto sameInstantLonger = r(R"({"id":"r1","updatedAt":"2026-03-05T12:00:00.000+03:00","deliveryFeeKurus":9900})");
  EXPECT_EQ(restaurantSettingsCurrent(shared, older), shared);
  // 12:00 at +03:00 is 09:00 UTC, the shared record's own instant. On a tie the shared record
  // stays, so the fee remains 8500.
  EXPECT_EQ(restaurantSettingsCurrent(shared, sameInstantLonger), shared);
  const auto merged = restaurantSettingsCurrent(shared, newer);
  EXPECT_EQ(data::integer(merged->at("deliveryFeeKurus")), 9900);
  // The newer record has no name, so the result must be its fields laid over the shared ones, not
  // a plain replacement.
  EXPECT_EQ(data::textOf(merged->at("name")), "Moda");
  // the saved record at "…:00.123Z" against a later Workspace record at "…:01Z"
  const auto later = r(R"({"id":"r1","updatedAt":"2026-03-05T09:00:01Z","deliveryFeeKurus":7000})");
  EXPECT_EQ(restaurantSettingsCurrent(later, newer), later);
  // the fault: a saved record at "…:00Z" is older than a Workspace record at "…:00.123Z",
  // though it sorts after it as text
  const auto savedAtWhole = r(R"({"id":"r1","updatedAt":"2026-03-05T09:00:00Z","deliveryFeeKurus":9900})");
  const auto sharedLater = r(R"({"id":"r1","updatedAt":"2026-03-05T09:00:00.123Z","deliveryFeeKurus":7000})");
  EXPECT_EQ(restaurantSettingsCurrent(sharedLater, savedAtWhole), sharedLater);
  // With one side absent the other is returned as it is, with no timestamps to compare.
  EXPECT_EQ(restaurantSettingsCurrent(std::nullopt, newer), newer);
  EXPECT_EQ(restaurantSettingsCurrent(shared, std::nullopt), shared);
}

}  // namespace

namespace {

TEST(AllRestaurantsBulk, SharedLabelsAndQuestion) {
  const auto note = [](const json::object& x) { return data::textOf(data::member(x, "operationNote")); };
  // An empty selection shows the en dash U+2013, a different character from the em dash used for a
  // fee that is not stated.
  EXPECT_EQ(sharedSettingLabel({}, note), QString(QChar(0x2013)));
  EXPECT_EQ(sharedSettingLabel({r(R"({"operationNote":"a"})"), r(R"({"operationNote":"a"})")}, note), "a");
  EXPECT_EQ(sharedSettingLabel({r(R"({"operationNote":"a"})"), r(R"({})")}, note), QStringLiteral("Farklı"));
  // as_bool throws on a value that is not a bool, so is_bool has to come first. A record without
  // the key then counts as off but still adds to the total, giving 1/3 below.
  const auto on = [](const json::object& x) { return data::member(x, "on").is_bool() && data::member(x, "on").as_bool(); };
  EXPECT_EQ(bulkSwitchSummary({r(R"({"on":true})"), r(R"({"on":false})"), r(R"({})")}, on), QStringLiteral("1/3 Açık"));
  EXPECT_EQ(bulkApplyQuestion(7), QStringLiteral("7 restorana uygulansın mı?"));
  EXPECT_EQ(agreementReason(9000, false),
            QStringLiteral("Yeni sipariş teslimat ücreti ") + data::money(json::value(9000)) + QStringLiteral(" olarak güncellendi."));
  EXPECT_EQ(agreementReason(9000, true), QStringLiteral("Yeni sipariş teslimat ücreti kilometreye göre güncellendi."));
}

json::object withReturnExtra(const char* figure) {
  // The figure goes in unquoted, so a caller can pass a number or any other JSON value. The three
  // closing braces end withReturn, returnPricing and the root.
  return json::parse(std::string(R"({"returnPricing":{"withReturn":{"mode":"ORDER_FEE","extraKurus":)") + figure +
                     "}}}")
      .as_object();
}

// An extra fee that cannot be read equals nothing, a real 0 least of all: the "own value"
// filter counts it as the restaurant's own, and the bulk row shows it as "—" or "Farklı"
// and starts its editor from no made-up figure.
TEST(AllRestaurantsBulk, AnUnreadableReturnExtraIsNeverTakenForZero) {
  const auto own = [](const json::object& row, const char* centreFigure) {
    // The return-extra filter is run without a courier list, hence the null pointer. The defaults
    // here are the bare object, whereas bulkValues takes a centre record that wraps them in
    // restaurantDefaults.
    const RestaurantFilterExtra extra{
        nullptr, json::parse(std::string(R"({"returnServiceExtraKurus":)") + centreFigure + "}").as_object()};
    for (const auto& f : restaurantSettingsFilters())
      if (f.key == QLatin1String("return-extra")) return f.matches(row, QStringLiteral("own"), extra);
    ADD_FAILURE() << "no return-extra filter";
    return false;
  };
  const auto centre = r(R"({"restaurantDefaults":{"returnServiceExtraKurus":700}})");
  // The control case: a readable 0 against a centre 0 is not the restaurant's own, so the
  // mismatches below come from the figures and not from the record's shape.
  EXPECT_FALSE(own(withReturnExtra("0"), "0"));
  for (const auto& c : velmora::test::kOrderMoneyFigures) {
    SCOPED_TRACE(c.figure);
    const QString shown = QString::fromUtf8(c.shown);
    const bool readable = shown != QStringLiteral("—");
    EXPECT_TRUE(own(withReturnExtra(c.figure), "0"));
    EXPECT_TRUE(own(withReturnExtra("0"), c.figure));
    // A readable figure equals itself and so is not "own"; an unreadable one is "own" even against
    // the same text.
    EXPECT_EQ(own(withReturnExtra(c.figure), c.figure), !readable);

    // Two restaurants with the same unreadable figure show "—", not "Farklı", and the common
    // amount stays the default-constructed Amount. A readable figure gives 12345 kuruş.
    auto v = bulkValues({withReturnExtra(c.figure), withReturnExtra(c.figure)}, centre, std::nullopt);
    EXPECT_EQ(v.returnFeeLabel, shown);
    EXPECT_EQ(v.commonReturnKurus, readable ? kurus::Amount(12345) : kurus::Amount());
    // Here the second restaurant has a real 0. An unreadable figure read as 0 would make the two
    // agree and hide the difference.
    v = bulkValues({withReturnExtra(c.figure), withReturnExtra("0")}, centre, std::nullopt);
    EXPECT_EQ(v.returnFeeLabel, QStringLiteral("Farklı"));
    EXPECT_EQ(v.commonReturnKurus, kurus::Amount(700)) << "the centre's default";
  }
}

TEST(AllRestaurantsBulk, ValuesFromRestaurantsAndDefaults) {
  const auto centre = r(R"({"restaurantDefaults":{"returnServiceExtraKurus":700,"centerPreparationExtraMinutes":5}})");
  // the notes differ, the minutes differ: the defaults give the editors' values
  const QList<json::object> mixed{
      r(R"({"id":"a","operationNote":"Kapı arkada","centerPreparationExtraMinutes":2,"automaticOfferEnabled":false,"h3GroupMaxExtraSeconds":120})"),
      r(R"({"id":"b","centerPreparationExtraMinutes":4,"returnUndeliverableToRestaurant":true})")};
  auto v = bulkValues(mixed, centre, std::nullopt);
  // Neither the centre record nor the absent last change states a delivery fee, so the value comes
  // from Contracts::constant().
  EXPECT_EQ(v.centreFeeKurus, Contracts::constant());
  // The restaurants say 2 and 4 minutes, so the editor starts from the centre's 5.
  EXPECT_EQ(v.commonPrepMinutes, 5);
  EXPECT_EQ(v.commonReturnKurus, 0);  // both restaurants share the empty return pricing
  EXPECT_EQ(v.prepLabel, QStringLiteral("Farklı"));
  EXPECT_EQ(v.noteLabel, QStringLiteral("Farklı"));
  EXPECT_EQ(v.commonNote, QString());
  // Missing switches read in opposite ways. b lacks the automatic-offer setting and counts as on,
  // while a lacks the return setting and counts as off, so both summaries come to 1/2.
  EXPECT_EQ(v.automaticSummary, QStringLiteral("1/2 Açık"));
  EXPECT_EQ(v.returnSummary, QStringLiteral("1/2 Açık"));
  EXPECT_EQ(v.groupLabel, QStringLiteral("Farklı"));
  // One restaurant has 120 seconds and the other none, and unlike the minutes above no centre
  // value is filled in.
  EXPECT_FALSE(v.commonGroupMinutes.has_value());

  const QList<json::object> same{r(R"({"id":"a","operationNote":"Zil","h3GroupMaxExtraSeconds":180})"),
                                 r(R"({"id":"b","operationNote":"Zil","h3GroupMaxExtraSeconds":180})")};
  // The third argument carries its fee at the top level, not under restaurantDefaults as the
  // centre record does.
  v = bulkValues(same, centre, r(R"({"deliveryFeeKurus":9100})"));
  EXPECT_EQ(v.centreFeeKurus, 9100);  // the defaults of the last change win over the centre record
  EXPECT_EQ(v.noteLabel, "Zil");
  EXPECT_EQ(v.commonNote, "Zil");
  EXPECT_EQ(v.groupLabel, QStringLiteral("3 dk"));
  // The records hold seconds and the editor works in minutes: 180 / 60 = 3.
  EXPECT_EQ(v.commonGroupMinutes, 3);

  v = bulkValues({r(R"({"id":"a"})")}, centre, std::nullopt);
  // One restaurant without a note is an agreed "none", so it reads "Yok" and not the dash that an
  // empty selection gets.
  EXPECT_EQ(v.noteLabel, QStringLiteral("Yok"));
  EXPECT_TRUE(v.groupLabel.startsWith(QStringLiteral("Merkez: ")));
  EXPECT_EQ(bulkValues({}, centre, std::nullopt).noteLabel, QString(QChar(0x2013)));
}

}  // namespace
