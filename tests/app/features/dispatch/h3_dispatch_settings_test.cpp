/*
 * Checks the functions that read a centre's dispatch settings, turn them into display and editor
 * text and back, edit and evaluate time windows, list zones and choose the look of the automatic
 * dispatch button. Stored JSON goes in as part of a centre object; reading it replaces unusable
 * values with defaults, and the other functions work on such cleaned values or on windows built by
 * hand. The time is passed in as an argument, so results do not depend on when the tests run. The
 * tests share only small builders and no state, so they can run in any order.
 */
#include "features/dispatch/automatic_toggle.h"
#include "features/dispatch/h3_dispatch_settings.h"

#include "core/data.h"

#include <gtest/gtest.h>

namespace json = boost::json;
using namespace h3_dispatch_settings;

namespace {

// The settings may be any JSON value, not just an object, so that a stored value of the wrong kind
// can be tried as well.
json::object centerWith(const char* settings) {
  return json::object{{"id", "c1"}, {"updatedAt", "v1"}, {"h3DispatchSettings", json::parse(settings)}};
}

// The lookup result is dereferenced unchecked, so the key must be one of the known fields.
const H3DispatchField& field(const char* key) { return *fieldOf(QString::fromLatin1(key)); }

json::object window(const char* start, const char* end, const char* action = "ON") {
  return json::object{{"start", start}, {"end", end}, {"action", action}};
}

// Gives the UTC instant at which Istanbul, three hours ahead, shows h:m. For example istanbul(8,
// 0) is 05:00 UTC, so the code under test has to convert to local time itself to get the right
// answer.
QDateTime istanbul(int h, int m) { return QDateTime(QDate(2026, 3, 10), QTime(h, m), Qt::UTC).addSecs(-3 * 3600); }

}  // namespace

TEST(H3DispatchSettings, DescriptorsKeepTheirOrderAndStoredBounds) {
  QStringList keys;
  for (const auto& f : h3DispatchFields()) keys << f.key;
  EXPECT_EQ(keys.join(','), QStringLiteral("corridorSeconds,pickupReachSeconds,dropoffReachSeconds,boundaryReachSeconds,"
                                           "groupMaxExtraSeconds,readyToleranceSeconds,reassignGainSeconds,maxReassignments,"
                                           "courierCapacityPackages,capacityOverflowPackages,poolReachSeconds"));
  QStringList defaults;
  // The key is a view with a length, so the text is built from both and does not count on a
  // terminating zero.
  for (const auto& [k, v] : h3DispatchDefaults()) defaults << QString::fromUtf8(k.data(), int(k.size()));
  EXPECT_EQ(defaults.first(), QStringLiteral("enabled"));
  EXPECT_EQ(defaults.last(), QStringLiteral("activeWindows"));
  // A minutes field accepts 60 × its bounds when stored.
  EXPECT_EQ(data::integer(h3DispatchSettingsOf(centerWith(R"({"corridorSeconds": 480, "poolReachSeconds": 3600})")).at("corridorSeconds")), 480);
  // 59 seconds is below the smallest accepted value, so the default of 900 is read instead of the
  // nearest bound.
  EXPECT_EQ(data::integer(h3DispatchSettingsOf(centerWith(R"({"poolReachSeconds": 59})")).at("poolReachSeconds")), 900);
}

TEST(H3DispatchSettings, StoredValuesReadAsDefaultsWhenMissingMistypedOrOutOfBounds) {
  struct Case {
    const char* stored;
    const char* key;
    std::int64_t expected;
  };
  // A value outside the bounds is not clamped: 500 is above 8 * 60 = 480 and gives the default,
  // 180. A decimal such as 240.0 counts as the wrong type even though it is whole, while 90 is
  // kept although it is not a full minute. Settings that are not an object give the defaults.
  const Case cases[] = {
      {R"({"corridorSeconds": 500})", "corridorSeconds", 180},
      {R"({"corridorSeconds": 240.0})", "corridorSeconds", 180},
      {R"({"corridorSeconds": "240"})", "corridorSeconds", 180},
      {R"({"corridorSeconds": 90})", "corridorSeconds", 90},
      {R"({"courierCapacityPackages": 0})", "courierCapacityPackages", 3},
      {R"({"reassignGainSeconds": 30})", "reassignGainSeconds", 180},
      {R"("not a map")", "maxReassignments", 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(h3DispatchSettingsOf(centerWith(c.stored)).at(c.key).as_int64(), c.expected) << c.stored;

  const auto read = h3DispatchSettingsOf(centerWith(R"({"enabled": "yes", "disabledZoneIds": ["z1", 7], "extra": 1})"));
  EXPECT_FALSE(read.at("enabled").as_bool());
  // One entry that is not a text empties the whole list; "z1" is not kept by itself.
  EXPECT_TRUE(read.at("disabledZoneIds").as_array().empty());
  // Members that are not known settings do not pass through.
  EXPECT_FALSE(read.contains("extra"));
  EXPECT_EQ(h3DispatchSettingsOf(centerWith(R"({"disabledZoneIds": ["z1", "z2"]})")).at("disabledZoneIds").as_array().size(), 2u);
}

TEST(H3DispatchSettings, DisplayEditorTextAndParsing) {
  EXPECT_EQ(h3DispatchDisplay(field("corridorSeconds"), 90), QStringLiteral("1 dk 30 sn"));
  EXPECT_EQ(h3DispatchDisplay(field("corridorSeconds"), 180), QStringLiteral("3 dk"));
  // The editor holds whole minutes only, so 90 seconds, shown as 1 dk 30 sn elsewhere, appears as
  // 2.
  EXPECT_EQ(h3DispatchInitialText(field("corridorSeconds"), 90), QStringLiteral("2"));
  EXPECT_EQ(h3DispatchDisplay(field("courierCapacityPackages"), 3), QStringLiteral("3 paket"));
  // Display text uses the true minus sign, U+2212, whereas the editor text below uses a plain
  // hyphen that can be typed.
  EXPECT_EQ(h3DispatchDisplay(h3PoolDelayField(), -15), QStringLiteral("\u221215 dk"));
  EXPECT_EQ(h3DispatchInitialText(h3PoolDelayField(), -15), QStringLiteral("-15"));

  const QString corridorError = QStringLiteral("0\u20138 dk arası tam sayı yazın.");
  const QString poolError = QStringLiteral("-60\u2013120 arası tam sayı yazın.");
  struct Case {
    const H3DispatchField* field;
    QString text;
    std::optional<std::int64_t> value;
    QString error;
  };
  // Minutes fields are checked in minutes and returned in seconds: "8" gives 8 * 60 = 480 and "9"
  // is refused. The pool delay stays in minutes, and both minus signs give -15. Spaces around the
  // number are ignored, but a decimal comma is not accepted. The failing values sit just past a
  // bound where possible, such as -61 for a lower bound of -60.
  const Case cases[] = {
      {&field("corridorSeconds"), QStringLiteral("8"), 480, {}},
      {&field("corridorSeconds"), QStringLiteral(" 0 "), 0, {}},
      {&field("corridorSeconds"), QStringLiteral("9"), std::nullopt, corridorError},
      {&field("corridorSeconds"), QStringLiteral("1000"), std::nullopt, corridorError},
      {&field("corridorSeconds"), QStringLiteral("2,5"), std::nullopt, corridorError},
      {&field("corridorSeconds"), QStringLiteral("-1"), std::nullopt, corridorError},
      {&h3PoolDelayField(), QStringLiteral("\u221215"), -15, {}},
      {&h3PoolDelayField(), QStringLiteral("-15"), -15, {}},
      {&h3PoolDelayField(), QStringLiteral("-61"), std::nullopt, poolError},
      {&field("maxReassignments"), QStringLiteral("6"), std::nullopt, QStringLiteral("0\u20135 arası tam sayı yazın.")},
  };
  for (const Case& c : cases) {
    const auto parsed = parseH3DispatchField(*c.field, c.text);
    EXPECT_EQ(parsed.value, c.value) << c.text.toStdString();
    // A successful parse carries no error, which matches the empty text in the case.
    EXPECT_EQ(parsed.error.value_or(QString()), c.error) << c.text.toStdString();
  }
}

TEST(H3DispatchSettings, DefaultChangesAndPoolDelay) {
  const auto defaults = h3DispatchSettingsOf(centerWith("{}"));
  EXPECT_TRUE(h3DispatchDefaultChanges(defaults, 10).empty());
  const auto delayOff = h3DispatchDefaultChanges(defaults, std::nullopt);
  // No delay means automatic publishing is off; the change that restores the default is then the
  // delay of 10 itself.
  EXPECT_EQ(json::serialize(delayOff), R"({"courierPoolAutoPublishDelayMinutes":10})");
  const auto changed = h3DispatchDefaultChanges(h3DispatchSettingsOf(centerWith(R"({"corridorSeconds": 60, "enabled": true})")), 10);
  // Only members that differ from their defaults are listed. "enabled" differs too but is left
  // out, so restoring defaults does not switch dispatching on or off.
  EXPECT_EQ(json::serialize(changed), R"({"corridorSeconds":180})");

  auto center = [](const char* members) { return json::parse(members).as_object(); };
  // Being switched off wins over a stored delay.
  EXPECT_EQ(h3PoolDelayOf(center(R"({"courierPoolAutoPublishEnabled": false, "courierPoolAutoPublishDelayMinutes": 5})")), std::nullopt);
  // Unlike the settings above, a whole number that is too large is clamped, here from 500 to 120.
  // A fraction or a missing value gives 10, and a missing enabled flag counts as on.
  EXPECT_EQ(h3PoolDelayOf(center(R"({"courierPoolAutoPublishDelayMinutes": 500})")), 120);
  EXPECT_EQ(h3PoolDelayOf(center(R"({"courierPoolAutoPublishDelayMinutes": 5.5})")), 10);
  EXPECT_EQ(h3PoolDelayOf(center("{}")), 10);
}

// A saved document stands in for the centre's own settings only while its updatedAt equals the
// centre's, here "v1". Once they differ, or when nothing was saved, the centre's settings are
// used.
TEST(H3DispatchSettings, SavedDocumentWinsOnlyWhileTheVersionHolds) {
  const auto center = centerWith(R"({"enabled": false})");
  H3DispatchSaved saved{json::object{{"enabled", true}}, QStringLiteral("v1")};
  EXPECT_TRUE(H3DispatchSaved::current(center, saved).at("enabled").as_bool());
  saved.updatedAt = QStringLiteral("v0");
  EXPECT_FALSE(H3DispatchSaved::current(center, saved).at("enabled").as_bool());
  EXPECT_FALSE(H3DispatchSaved::current(center, std::nullopt).at("enabled").as_bool());
}

TEST(H3Windows, TypedTimesNormalise) {
  // Without a separator the last two of three or four digits are the minutes, so "930" is 09:30.
  // With one, each side is a number of its own, so "9.5" is 09:05 and not half past nine. A null
  // expectation means the text must be refused.
  const std::pair<const char*, const char*> cases[] = {
      {"9", "09:00"}, {"930", "09:30"}, {"1130", "11:30"}, {"9.5", "09:05"}, {" 14,30 ", "14:30"},
      {"24", nullptr}, {"12:60", nullptr}, {"", nullptr}, {"12345", nullptr}, {"ab", nullptr},
  };
  for (const auto& [typed, expected] : cases) {
    const auto clock = normalizeClock(QString::fromLatin1(typed));
    if (expected) {
      // The placeholder turns a refused time into a readable mismatch instead of reading an empty
      // optional.
      EXPECT_EQ(clock.value_or(QStringLiteral("<none>")), QString::fromLatin1(expected)) << typed;
    } else {
      EXPECT_FALSE(clock.has_value()) << typed;
    }
  }
}

TEST(H3Windows, AddingRefusesInOrderAndAppends) {
  json::array list{window("10:00", "12:00", "ON")};
  EXPECT_EQ(h3AddWindow(list, "x", "12", "ON").refusal, QStringLiteral("Saatleri 11:00 gibi yazın."));
  // Both texts are normalised to 12:00 before they are compared.
  EXPECT_EQ(h3AddWindow(list, "12", "12:00", "ON").refusal, QStringLiteral("Başlangıç ve bitiş aynı olamaz."));
  // The action plays no part in the duplicate check: the same hours with OFF are still refused.
  EXPECT_EQ(h3AddWindow(list, "10", "12", "OFF").refusal, QStringLiteral("Bu saat aralığı zaten var."));
  // Overlap is allowed; 11:00 to 14:00 shares an hour with the existing window.
  const auto added = h3AddWindow(list, "11", "14", "ON");
  ASSERT_TRUE(added.windows);
  EXPECT_EQ(json::serialize(added.windows->back()), R"({"start":"11:00","end":"14:00","action":"ON"})");
  json::array full;
  for (int i = 0; i < kMaxWindows; ++i)
    full.push_back(window(QStringLiteral("%1:00").arg(i, 2, 10, QLatin1Char('0')).toLatin1().constData(), "23:00"));
  // These hours are readable, differ from each other and are not in the list, so only the count
  // can refuse them.
  EXPECT_EQ(h3AddWindow(full, "23:10", "23:20", "ON").refusal, QStringLiteral("En fazla 12 saat aralığı eklenebilir."));

  // A window without an action counts as ON, so toggling it gives OFF.
  EXPECT_EQ(json::serialize(h3ToggleWindowAction(json::array{json::object{{"start", "10:00"}, {"end", "12:00"}}}, 0)),
            R"([{"start":"10:00","end":"12:00","action":"OFF"}])");
  EXPECT_EQ(h3RemoveWindow(json::array{window("01:00", "02:00"), window("03:00", "04:00")}, 0).size(), 1u);
}

TEST(H3Windows, PastMidnightLabelsContainmentAndSchedule) {
  // The end is earlier than the start, which makes the window run past midnight.
  const auto night = window("22:00", "06:00");
  EXPECT_EQ(h3WindowTimeLabel(night), QStringLiteral("22:00 \u2013 06:00 (ertesi gün)"));
  EXPECT_EQ(h3WindowTimeLabel(window("09:00", "17:00")), QStringLiteral("09:00 \u2013 17:00"));
  EXPECT_TRUE(h3WindowContains(night, 23 * 60 + 30));
  EXPECT_TRUE(h3WindowContains(night, 5 * 60 + 59));
  // The end minute is outside: 5:59 is still contained, 6:00 is not.
  EXPECT_FALSE(h3WindowContains(night, 6 * 60));
  EXPECT_FALSE(h3WindowContains(night, 21 * 60 + 59));

  json::array day{window("09:00", "17:00")};
  // Once there is an ON window, hours beyond it are outside.
  EXPECT_EQ(h3DispatchScheduleAt(day, istanbul(8, 0)), H3Schedule::outside);
  EXPECT_EQ(h3DispatchScheduleAt(day, istanbul(12, 0)), H3Schedule::on);
  day.push_back(window("12:00", "13:00", "OFF"));
  // At 12:30 both windows apply, and the OFF one wins.
  EXPECT_EQ(h3DispatchScheduleAt(day, istanbul(12, 30)), H3Schedule::closed);
  const json::array offOnly{window("12:00", "13:00", "OFF")};
  // With OFF windows alone, the rest of the day stays on; an empty list leaves the whole day on.
  EXPECT_EQ(h3DispatchScheduleAt(offOnly, istanbul(20, 0)), H3Schedule::on);
  EXPECT_EQ(h3DispatchScheduleAt({}, istanbul(3, 0)), H3Schedule::on);
}

TEST(H3Windows, OneBadWindowEmptiesTheListAndMarksItUnread) {
  const auto center = centerWith(R"({"activeWindows": [{"start": "09:00", "end": "17:00"}, {"start": "25:00", "end": "06:00"}],
                                     "disabledZoneIds": ["z1", 3]})");
  // 25:00 is no valid time, and the sound first window is dropped together with it.
  EXPECT_TRUE(h3DispatchSettingsOf(center).at("activeWindows").as_array().empty());
  // The cleaned list looks the same whether nothing was stored or something unusable was. This
  // check tells the two apart, so a missing member and a valid empty list must both give false.
  EXPECT_TRUE(storedWindowsUnread(center));
  EXPECT_TRUE(storedZonesUnread(center));
  const auto clean = centerWith(R"({"activeWindows": [{"start": "09:00", "end": "17:00"}], "disabledZoneIds": []})");
  EXPECT_FALSE(storedWindowsUnread(clean));
  EXPECT_FALSE(storedZonesUnread(clean));
  EXPECT_FALSE(storedWindowsUnread(centerWith("{}")));
  EXPECT_TRUE(storedWindowsUnread(centerWith(R"({"activeWindows": "09:00-17:00"})")));
  // A missing action is filled in as ON; an unknown one, as below, makes the list unusable.
  EXPECT_EQ(h3DispatchSettingsOf(clean).at("activeWindows").as_array().front().as_object().at("action").as_string(), "ON");
  EXPECT_TRUE(_windowsOf(json::parse(R"([{"start": "09:00", "end": "17:00", "action": "MAYBE"}])")).empty());
}

TEST(H3Windows, ZoneRowsPutMainAreasFirstAndSkipInactive) {
  std::vector<json::object> zones{
      json::object{{"id", "b"}, {"kind", "SUBZONE"}, {"status", "ACTIVE"}, {"name", "Moda"}},
      json::object{{"id", "m"}, {"kind", "MAIN_SERVICE_AREA"}, {"status", "ACTIVE"}, {"name", "Ana"}},
      json::object{{"id", "a"}, {"kind", "SUBZONE"}, {"status", "ACTIVE"}, {"name", "Göztepe"}},
      json::object{{"id", "x"}, {"kind", "SUBZONE"}, {"status", "ARCHIVED"}, {"name", "Eski"}},
  };
  // The second argument lists the switched-off zones, so "a" comes out with false and the others
  // with true.
  const auto rows = h3ZoneRows(zones, {QStringLiteral("a")});
  ASSERT_EQ(rows.size(), 3u);
  // The main area moves to the front and gets a fixed label in place of its stored name, "Ana".
  EXPECT_EQ(rows[0], (H3ZoneRow{QStringLiteral("m"), QStringLiteral("Ana çalışma bölgesi"), true}));
  EXPECT_EQ(rows[1], (H3ZoneRow{QStringLiteral("a"), QStringLiteral("Göztepe"), false}));
  EXPECT_EQ(rows[2].label, QStringLiteral("Moda"));
}

TEST(AutomaticToggle, DativeEndings) {
  // The Turkish ending follows the last number spoken: the minutes, or the hour when the minutes
  // are 00. So 14:00 ends in "dört" and takes 'e, 14:30 in "otuz" and takes 'a, and 20:00 in
  // "yirmi", whose final vowel needs a joining y, 'ye.
  const std::pair<const char*, const char*> cases[] = {
      {"14:00", "14:00'e"}, {"14:30", "14:30'a"}, {"20:00", "20:00'ye"}, {"09:06", "09:06'ya"}, {"10:00", "10:00'a"},
      {"15:50", "15:50'ye"}, {"13:40", "13:40'a"}, {"00:00", "00:00'a"}, {"07:07", "07:07'ye"}, {"09:09", "09:09'a"},
  };
  for (const auto& [clock, expected] : cases)
    EXPECT_EQ(automatic_toggle::clockWithDative(QString::fromLatin1(clock)), QString::fromLatin1(expected));
}

TEST(AutomaticToggle, LookAndTooltipTakeTheFirstRuleThatApplies) {
  const QDateTime now = istanbul(18, 0);
  // The text is in UTC, 11:30 on the next day, yet the tooltip must show 14:30, the Istanbul time.
  const QString until = istanbul(14, 30).addDays(1).toString(Qt::ISODateWithMs);
  const QString past = istanbul(17, 0).toString(Qt::ISODateWithMs);
  // An empty control text leaves the member out altogether. The centre's own settings say enabled
  // in every case, so the off look can only come from the flag passed separately.
  auto center = [](const QString& control, const char* windows) {
    json::object c{{"h3DispatchSettings", json::object{{"enabled", true}, {"activeWindows", json::parse(windows)}}}};
    if (!control.isEmpty()) c["automaticOfferControl"] = json::parse(control.toStdString());
    return c;
  };
  struct Case {
    bool enabled;
    json::object center;
    AutomaticDispatchLook look;
    QString tooltip;
  };
  // Being off comes before a pause, and a pause before the schedule. A pause that ended at 17:00
  // no longer counts at 18:00, while one without an end holds. At 18:00 the 09:00 to 17:00 window
  // is over and the 17:00 to 19:00 OFF window applies; both look paused but differ in their
  // tooltips.
  const Case cases[] = {
      {true, center({}, "[]"), AutomaticDispatchLook::on, QStringLiteral("Otomatik atama açık. Kapatmak için tıklayın.")},
      {true, center(QStringLiteral(R"({"paused": true, "pausedUntil": "%1"})").arg(until), "[]"), AutomaticDispatchLook::paused,
       QStringLiteral("Otomatik atama saat 14:30'a kadar duraklatıldı. Kapatmak için tıklayın.")},
      {true, center(QStringLiteral(R"({"paused": true, "pausedUntil": "%1"})").arg(past), "[]"), AutomaticDispatchLook::on,
       QStringLiteral("Otomatik atama açık. Kapatmak için tıklayın.")},
      {true, center(QStringLiteral(R"({"paused": true})"), "[]"), AutomaticDispatchLook::paused,
       QStringLiteral("Otomatik atama duraklatıldı. Kapatmak için tıklayın.")},
      {true, center({}, R"([{"start": "09:00", "end": "17:00"}])"), AutomaticDispatchLook::paused,
       QStringLiteral("Otomatik atama saat aralığı dışında. Kapatmak için tıklayın.")},
      {true, center({}, R"([{"start": "17:00", "end": "19:00", "action": "OFF"}])"), AutomaticDispatchLook::paused,
       QStringLiteral("Otomatik atama bu saatte kapalı. Kapatmak için tıklayın.")},
      {false, center(QStringLiteral(R"({"paused": true})"), "[]"), AutomaticDispatchLook::off,
       QStringLiteral("Otomatik atama kapalı. Açmak için tıklayın.")},
  };
  for (const Case& c : cases) {
    const auto [look, tooltip] = automatic_toggle::automaticDispatchButtonView(c.enabled, c.center, now);
    EXPECT_EQ(look, c.look) << tooltip.toStdString();
    EXPECT_EQ(tooltip, c.tooltip);
  }
}
