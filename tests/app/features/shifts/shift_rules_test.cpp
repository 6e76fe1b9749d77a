/*
 * Checks the shift helpers with fixed inputs and literal expected results, passing instants in as
 * arguments. The first tests cover weeks and labels at the centre's local time, slot and break
 * summaries, request paths and bodies, and typed clock times. The later ones pass settings JSON
 * through ShiftSettingsDraft::from, edit the draft, and look at what toJson writes back and which
 * problem or unread note is reported. A value that cannot be read must survive that round trip as
 * stored and block the save until it is set. Each test builds its own data, so their order does
 * not matter.
 */
#include "core/api.h"
#include "features/shifts/shift_rules.h"
#include "features/shifts/shift_settings.h"

#include <gtest/gtest.h>

namespace {

namespace json = boost::json;

// Expects ISO text ending in Z, which makes the result a UTC instant. Malformed text would give an
// invalid QDateTime rather than a failure here.
QDateTime utc(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

TEST(ShiftWeeks, WeeksStartOnMondayOfTheLocalDay) {
  // Sunday 22:30 UTC is Monday 01:30 in the centre: the next week.
  EXPECT_EQ(shifts::shiftWeekStart(utc("2026-03-15T22:30:00Z")), QDate(2026, 3, 16));
  // The other side of local midnight: 20:59 UTC is 23:59 on Sunday 15 March, so the week is still
  // the one that began on Monday 9 March.
  EXPECT_EQ(shifts::shiftWeekStart(utc("2026-03-15T20:59:00Z")), QDate(2026, 3, 9));
  // The second argument moves the result by whole weeks: 9 March plus 14 days is 23 March.
  EXPECT_EQ(shifts::shiftWeekStart(utc("2026-03-15T20:59:00Z"), 2), QDate(2026, 3, 23));
  // Both ends of the range are inclusive, Monday to Sunday, and the week may cross a year:
  // Wednesday 31 December 2025 belongs to 29 December to 4 January.
  EXPECT_EQ(shifts::shiftWeekRange(utc("2025-12-31T12:00:00Z"), 0),
            qMakePair(QStringLiteral("2025-12-29"), QStringLiteral("2026-01-04")));

  // One-off days run from today to the Sunday that closes the second week after this one. From a
  // Monday that is three full weeks, 21 days.
  const auto monday = shifts::oneOffShiftDays(utc("2026-03-16T09:00:00Z"));
  ASSERT_EQ(monday.size(), 21);
  EXPECT_EQ(monday.first(), QDate(2026, 3, 16));
  EXPECT_EQ(monday.last(), QDate(2026, 4, 5));
  // From the Sunday of the same week the last day is still 5 April, so 15 days remain: today plus
  // two full weeks.
  const auto sunday = shifts::oneOffShiftDays(utc("2026-03-22T09:00:00Z"));
  ASSERT_EQ(sunday.size(), 15);
  EXPECT_EQ(sunday.first(), QDate(2026, 3, 22));
  EXPECT_EQ(sunday.last(), QDate(2026, 4, 5));

  // The label repeats no more than it must: years appear when the week crosses one, both months
  // when they differ, and otherwise one month follows the two day numbers.
  EXPECT_EQ(shifts::shiftWeekLabel(QDate(2025, 12, 29)), QStringLiteral("29 Aralık 2025 – 4 Ocak 2026"));
  EXPECT_EQ(shifts::shiftWeekLabel(QDate(2025, 4, 28)), QStringLiteral("28 Nisan – 4 Mayıs"));
  EXPECT_EQ(shifts::shiftWeekLabel(QDate(2026, 3, 2)), QStringLiteral("2–8 Mart"));
  EXPECT_EQ(shifts::shiftDateLabel(QStringLiteral("2026-03-05")), QStringLiteral("Perşembe 5 Mart"));
  // Date keys must be zero-padded. A key that does not parse is shown unchanged, so odd stored
  // data stays visible instead of turning into an empty label.
  EXPECT_EQ(shifts::shiftDateLabel(QStringLiteral("2026-3-5")), QStringLiteral("2026-3-5"));
  // Parsing does not trim: a single leading space is enough to refuse the key.
  EXPECT_EQ(shifts::parseShiftDate(QStringLiteral(" 2026-03-05")), std::nullopt);
  // Years below 1000 are padded to four digits, so the key keeps its fixed width.
  EXPECT_EQ(shifts::shiftDateKey(QDate(987, 1, 2)), QStringLiteral("0987-01-02"));
}

TEST(ShiftLabels, SlotsCouriersAndBreakQueue) {
  // The start is not a date and the third courier is a bare number, so the helpers have to cope
  // with both.
  const auto slot = json::parse(R"({"startAt":"yarın","endAt":"2026-03-16T14:00:00Z","capacity":3,
      "couriers":[{"extensionRequest":{"status":"PENDING","minutes":30}},{"extensionRequest":{"status":"APPROVED"}},5]})");
  // An unreadable start leaves its side of the range blank, while the end still shows: 14:00 UTC
  // is 17:00 local.
  EXPECT_EQ(shifts::shiftRangeLabel(slot), QStringLiteral("–17:00"));
  // Two couriers are counted against a capacity of 3, because the list member 5 is not an object.
  // One of the two has a PENDING extension, and the APPROVED one does not count as pending.
  EXPECT_EQ(shifts::shiftFillLabel(slot), QStringLiteral("2/3"));
  EXPECT_EQ(shifts::shiftPendingExtensions(slot), 1);
  EXPECT_EQ(shifts::courierShiftStatusLabel(QStringLiteral("ON_BREAK")), QStringLiteral("Molada"));
  // An unknown status falls back to the not-started label instead of showing the raw code.
  EXPECT_EQ(shifts::courierShiftStatusLabel(QStringLiteral("???")), QStringLiteral("Başlamadı"));

  EXPECT_EQ(shifts::breakReservationsLine(json::parse(R"({"breakReservations":[]})")), QString());
  // The entries are listed by start time, so Ece at 10:00 UTC comes before Ali at 11:00 although
  // the input has them the other way round. Ali's name is trimmed. He has both flags set, and the
  // waiting text wins over the whenFree one.
  EXPECT_EQ(shifts::breakReservationsLine(json::parse(R"({"breakReservations":[
      {"fullName":" Ali ","startAt":"2026-03-16T11:00:00Z","endsAt":"2026-03-16T11:30:00Z","whenFree":true,"waiting":true},
      {"fullName":"Ece","startAt":"2026-03-16T10:00:00Z","endsAt":"2026-03-16T10:15:00Z","whenFree":true}]})")),
            QStringLiteral("Mola sırası: Ece 13:00–13:15 (yer boşalınca), Ali 14:00–14:30 · paket bitince"));

  const auto plan = json::parse(R"({"slots":[{"id":"b","date":"2026-03-16","startAt":"2026-03-16T12:00:00Z"},
      {"id":"a","date":"2026-03-16","startAt":"2026-03-16T06:00:00Z"},{"id":"c","startAt":"x"},{"id":"d","date":"16.03.2026"}]})");
  // Slots are matched on their date text in key form, so "c" without a date and "d" in another
  // format drop out. "a" starts at 06:00 and comes ahead of "b" at 12:00, though the plan lists
  // "b" first.
  const auto on = shifts::shiftSlotsOn(plan, QStringLiteral("2026-03-16"));
  ASSERT_EQ(on.size(), 2);
  EXPECT_EQ(on[0].at("id"), "a");
}

TEST(ShiftRequests, PathsEncodeIdsAndEditBodiesHoldOnlyChanges) {
  // Ids are percent-encoded as single path segments. Without that, the slash in "c/1" would add a
  // segment, and the question mark in "k?1" below would start a query.
  EXPECT_EQ(shifts::shiftPlanPath(QStringLiteral("c/1"), QStringLiteral("2026-03-16"), QStringLiteral("2026-03-22")),
            QStringLiteral("/centers/c%2F1/shifts?from=2026-03-16&to=2026-03-22"));
  EXPECT_EQ(shifts::shiftCourierPath(QStringLiteral("c1"), QStringLiteral("s 1"), QStringLiteral("k?1"),
                                     QStringLiteral("remove")),
            QStringLiteral("/centers/c1/shifts/s%201/couriers/k%3F1/remove"));
  EXPECT_EQ(shifts::shiftSettingsPath(QStringLiteral("c1")), QStringLiteral("/centers/c1/shift-settings"));
  // Percent-encoding leaves dots as they are, so an id of ".." would still be a parent segment.
  // The path check in api has to refuse it.
  EXPECT_TRUE(api::refusedPath(shifts::shiftSlotPath(QStringLiteral("c1"), QStringLiteral(".."))));

  const auto slot =
      json::parse(R"({"startAt":"2026-03-16T06:00:00Z","endAt":"2026-03-16T14:00:00Z","capacity":3,"updatedAt":"v7"})");
  // The arguments after the slot are capacity, end and start. The stored slot is 09:00 to 17:00
  // local with 3 places, and "9" normalises to 09:00, so nothing differs and there is no body to
  // send.
  EXPECT_EQ(shifts::shiftEditBody(slot, 3, QStringLiteral("17:00"), QStringLiteral("9")), std::nullopt);
  // Capacity goes from 3 to 4 and "1730" becomes 17:30. The start is unchanged and so is left out,
  // while the slot's stamp goes along as expectedUpdatedAt.
  const auto body = shifts::shiftEditBody(slot, 4, QStringLiteral("1730"), QStringLiteral("9"));
  ASSERT_TRUE(body);
  EXPECT_EQ(json::serialize(*body), R"({"end":"17:30","capacity":4,"expectedUpdatedAt":"v7"})");
  // Text that is no clock time is sent as typed: the end "25" stays "25", while the start "930"
  // becomes 09:30.
  EXPECT_EQ(json::serialize(shifts::oneOffShiftBody(2, {}, QStringLiteral("2026-03-16"), QStringLiteral("25"),
                                                    QStringLiteral("930"))),
            R"({"date":"2026-03-16","start":"09:30","end":"25","capacity":2})");

  // A conflict is recognised by its error code. Status 409 with another code is not one, and
  // neither is an exception of another type.
  EXPECT_TRUE(
      shifts::isShiftConflict(std::make_exception_ptr(ApiException("x", 409, "CENTER_VERSION_CONFLICT", true))));
  EXPECT_FALSE(shifts::isShiftConflict(std::make_exception_ptr(ApiException("x", 409, "OTHER", true))));
  EXPECT_FALSE(shifts::isShiftConflict(std::make_exception_ptr(std::runtime_error("x"))));
}

TEST(ShiftClock, TypedClockTimes) {
  // One or two digits are an hour; with three or four the last two are minutes, so "930" is 9 and
  // 30. A colon or dot may separate them, but then two minute digits are required, which refuses
  // "12:5". Hours stop at 23 and minutes at 59. The last row holds digits outside ASCII, which are
  // refused too. A null pointer marks text that must be refused.
  const std::vector<std::pair<const char*, const char*>> cases{
      {"9", "09:00"},     {"09", "09:00"},   {"7", "07:00"},       {"930", "09:30"},   {"0930", "09:30"},
      {"9:30", "09:30"},  {"9.30", "09:30"}, {" 09:30 ", "09:30"}, {"00:00", "00:00"}, {"2400", nullptr},
      {"24:00", nullptr}, {"960", nullptr},  {"1260", nullptr},    {"9:60", nullptr},  {"12:5", nullptr},
      {":30", nullptr},   {"9:", nullptr},   {"", nullptr},        {"ab", nullptr},    {"12345", nullptr},
      {"١٢", nullptr},
  };
  for (const auto& [typed, want] : cases) {
    // The typed text is decoded as UTF-8 because of the non-ASCII row; the expected times are
    // plain ASCII.
    const auto got = shifts::normalizeShiftClock(QString::fromUtf8(typed));
    if (want) {
      EXPECT_EQ(got, QString::fromLatin1(want)) << typed;
    } else {
      EXPECT_EQ(got, std::nullopt) << typed;
    }
  }
  // An end at or before the start falls on the next day: 360 + 1440 - 1320 = 480 minutes. Equal
  // times therefore mean a full 1440 minutes, not zero.
  EXPECT_EQ(shifts::shiftBlockMinutes(QStringLiteral("22:00"), QStringLiteral("06:00")), 480);
  EXPECT_EQ(shifts::shiftBlockMinutes(QStringLiteral("08:00"), QStringLiteral("08:00")), 1440);
  EXPECT_TRUE(shifts::shiftEndsNextDay(QStringLiteral("22:00"), QStringLiteral("06:00")));
  EXPECT_FALSE(shifts::shiftEndsNextDay(QStringLiteral("09:00"), QStringLiteral("17:00")));
  // Both times are normalised before they are compared, so "9" equals "09:00" and the block ends
  // the next day. A time that cannot be read, as in the next check, gives false.
  EXPECT_TRUE(shifts::shiftEndsNextDay(QStringLiteral("9"), QStringLiteral("09:00")));
  EXPECT_FALSE(shifts::shiftEndsNextDay(QStringLiteral("25:00"), QStringLiteral("06:00")));
}

TEST(ShiftClock, HoursAndHeadCountRules) {
  const QString length = QStringLiteral("Vardiya en az 30 dakika, en çok 16 saat olmalı.");
  const QString clock = QStringLiteral("Saat SS:DD olmalı.");
  const QString heads = QStringLiteral("Kişi sayısı 1–200 olmalı.");
  // The columns are start, end and head count as typed. Both length limits are inclusive: 08:00 to
  // 08:30 is 30 minutes and 08:00 to 00:00 is 960, while 00:01 makes 961 and fails. Equal times
  // count as 24 hours and fail as well. The head count must be a number as a whole, so "1x" is
  // refused but "007" passes as 7.
  const std::vector<std::tuple<const char*, const char*, const char*, std::optional<QString>>> cases{
      {"08:00", "08:30", "1", std::nullopt}, {"08:00", "00:00", "200", std::nullopt}, {"08:00", "08:29", "1", length},
      {"08:00", "00:01", "1", length},       {"23:45", "00:10", "1", length},         {"08:00", "08:00", "1", length},
      {"2400", "08:00", "1", clock},         {"08:00", "17:00", "0", heads},          {"08:00", "17:00", "201", heads},
      {"08:00", "17:00", " ", heads},        {"08:00", "17:00", "007", std::nullopt}, {"22:00", "6", "1x", heads},
  };
  for (const auto& [s, e, c, want] : cases) {
    EXPECT_EQ(shifts::shiftHoursProblem(s, e, c), want) << s << " " << e << " " << c;
  }
}

// ---- settings model ----------------------------------------------------------------------------

json::object blocks(int n, const char* start = "09:00", const char* end = "17:00") {
  json::array list;
  // Ids run b0, b1 and so on, so the blocks differ in nothing but their id.
  for (int i = 0; i < n; ++i)
    list.push_back(json::object{{"id", "b" + std::to_string(i)}, {"start", start}, {"end", end}, {"capacity", 2}});
  // Day keys count from Monday as 1, so "3" is Wednesday. The other members are absent and take
  // their defaults when read.
  return json::object{{"weeklyTemplate", json::object{{"3", list}}}};
}

TEST(ShiftSettings, ReadingFillsDefaultsAndWritingNormalises) {
  const auto empty = ShiftSettingsDraft::from(json::value());
  // Comparing serialised text fixes the member order as well as the values. The seven days are
  // written even when they are empty.
  EXPECT_EQ(
      json::serialize(empty.toJson()),
      R"({"enabled":false,"weeklyTemplate":{"1":[],"2":[],"3":[],"4":[],"5":[],"6":[],"7":[]},)"
      R"("breakRules":{"maxConcurrent":2,"maxMinutes":30,"maxBreaksPerShift":1,"allowance":"MINUTES","whenFull":"BOTH"},)"
      R"("reminderMinutes":30,"lateToleranceMinutes":10})");
  // Mixes values that can be converted with values that cannot. Numbers in text are accepted ("4",
  // "15") and 3.9 is cut to 3. A null counts as absent, so it takes the default without being
  // noted as unread. Codes must match exactly, which makes "queue" unreadable.
  const auto d = ShiftSettingsDraft::from(json::parse(R"({"enabled":"true","extra":1,
      "weeklyTemplate":{"1":[{"id":"","start":"930","end":"1730","capacity":"4"},{}],"2":null},
      "breakRules":{"allowance":"DAYS","whenFull":"queue","maxMinutes":"abc","maxConcurrent":3.9},
      "reminderMinutes":null,"lateToleranceMinutes":"15"})"));
  EXPECT_FALSE(d.enabled) << "the text true is not the value true";
  EXPECT_EQ(d.allowance, QStringLiteral("MINUTES"));
  EXPECT_EQ(d.whenFull, QStringLiteral("BOTH"));
  EXPECT_EQ(d.maxMinutes, 30);
  EXPECT_EQ(d.maxConcurrent, 3);
  EXPECT_EQ(d.reminderMinutes, 30);
  EXPECT_EQ(d.lateToleranceMinutes, 15);
  ASSERT_EQ(d.weeklyTemplate.value("1").size(), 2);
  // Neither block has a usable id, so the serial is what tells them apart inside the draft.
  EXPECT_NE(d.weeklyTemplate.value("1")[0].serial, d.weeklyTemplate.value("1")[1].serial);
  // An empty id is left out of the written block, and the empty object becomes a default block of
  // 09:00 to 17:00 for one person.
  EXPECT_EQ(json::serialize(d.toJson().at("weeklyTemplate").at("1")),
            R"([{"start":"09:30","end":"17:30","capacity":4},{"start":"09:00","end":"17:00","capacity":1}])");
  EXPECT_TRUE(d.weeklyTemplate.value("2").isEmpty());
  // What could not be read is kept as stored, never written as its default.
  QStringList unread;
  for (const auto& u : d.unread) unread << u.member;
  // The names follow the order of the written settings, not of the input, where allowance comes
  // before maxMinutes.
  EXPECT_EQ(unread, (QStringList{"enabled", "breakRules.maxMinutes", "breakRules.allowance", "breakRules.whenFull"}));
  EXPECT_EQ(d.toJson().at("breakRules").at("maxMinutes"), "abc");
  EXPECT_EQ(d.toJson().at("enabled"), "true");
}

// Every member the written settings depend on, set in turn to each kind it is not, is
// written back exactly as stored and refuses the save with its note; nothing else moves.
TEST(ShiftSettings, AMemberOfAnotherKindIsKeptAsStoredAndRefusesTheSave) {
  const json::value real = json::parse(R"({"enabled":true,"weeklyTemplate":{
      "1":[{"id":"m1","start":"08:00","end":"12:00","capacity":2},{"id":"m2","start":"12:00","end":"16:00","capacity":3}],
      "2":[],"3":[],"4":[],"5":[],"6":[],"7":[{"id":"s1","start":"10:00","end":"14:00","capacity":1}]},
      "breakRules":{"maxConcurrent":3,"maxMinutes":20,"maxBreaksPerShift":2,"allowance":"COUNT","whenFull":"QUEUE"},
      "reminderMinutes":15,"lateToleranceMinutes":5})");
  // The baseline is what the draft writes for fully readable settings, so the comparisons below
  // are between two written forms.
  const json::object readBack = ShiftSettingsDraft::from(real).toJson();
  // The loop expects exactly one unread member per change, which holds only if the starting
  // settings have none.
  ASSERT_TRUE(ShiftSettingsDraft::from(real).unread.isEmpty());
  struct Member {
    // The path walks the JSON tree, while the name is the dotted form that the draft reports in
    // unread.
    std::vector<std::string> path;
    QString name;
    json::kind own;  // the kind it is read as (a text: one of its codes)
  };
  const std::vector<Member> members{
      {{"enabled"}, "enabled", json::kind::bool_},
      {{"weeklyTemplate", "1"}, "weeklyTemplate.1", json::kind::array},
      {{"weeklyTemplate", "7"}, "weeklyTemplate.7", json::kind::array},
      {{"breakRules", "maxConcurrent"}, "breakRules.maxConcurrent", json::kind::int64},
      {{"breakRules", "maxMinutes"}, "breakRules.maxMinutes", json::kind::int64},
      {{"breakRules", "maxBreaksPerShift"}, "breakRules.maxBreaksPerShift", json::kind::int64},
      {{"breakRules", "allowance"}, "breakRules.allowance", json::kind::string},
      {{"breakRules", "whenFull"}, "breakRules.whenFull", json::kind::string},
      {{"reminderMinutes"}, "reminderMinutes", json::kind::int64},
      {{"lateToleranceMinutes"}, "lateToleranceMinutes", json::kind::int64},
  };
  // A text that is neither a number nor a code, a number, true, an object and a list of a
  // number (for a day: a list whose member is not a block).
  const std::vector<json::value> kinds{json::value("abc"), json::value(7), json::value(true),
                                       json::value(json::object{{"a", 1}}), json::value(json::array{1})};
  // Returns a reference into root, so it serves for both reading and assigning. The holders along
  // the path must be objects, and a missing last key would be added as null.
  const auto at = [](json::value& root, const std::vector<std::string>& path) -> json::value& {
    json::value* v = &root;
    for (const auto& key : path) v = &v->as_object()[key];
    return *v;
  };
  for (const Member& m : members) {
    for (const json::value& kind : kinds) {
      // Skip the kinds the member is read as (a text is never one of the codes here).
      if ((m.own == json::kind::bool_ && kind.is_bool()) || (m.own == json::kind::int64 && kind.is_number())) continue;
      SCOPED_TRACE(m.name.toStdString() + " = " + json::serialize(kind));
      json::value settings = real;
      at(settings, m.path) = kind;
      const auto draft = ShiftSettingsDraft::from(settings);
      ASSERT_EQ(draft.unread.size(), 1);
      EXPECT_EQ(draft.unread.front().member, m.name);
      json::value written = draft.toJson();
      EXPECT_EQ(at(written, m.path), kind) << "written exactly as stored";
      // The helper takes a non-const reference, so the constant settings are copied before it can
      // look inside them.
      json::value original = real;
      // Putting the original value back into the written form leaves a result that must equal the
      // baseline. A difference would mean that the one bad member had disturbed another.
      at(written, m.path) = at(original, m.path);
      EXPECT_EQ(written, json::value(readBack)) << "every other member as read";
      EXPECT_EQ(shifts::shiftSettingsUnread(draft), shifts::unreadSettingNote(m.name));
    }
  }
  EXPECT_EQ(
      shifts::unreadSettingNote(QStringLiteral("weeklyTemplate.1")),
      QStringLiteral(
          "Kayıtlı Pazartesi vardiyaları okunamadı; değişiklik gönderilmedi. Ayarları yenileyip tekrar deneyin."));

  // A block of another shape makes its day unread: an id, start or end that is not a text,
  // a head count that is not a whole number.
  for (const char* block :
       {R"({"id":7,"start":"08:00","end":"12:00"})", R"({"start":900,"end":"12:00"})",
        R"({"start":"08:00","end":"12:00","capacity":"abc"})", R"({"start":"08:00","end":["12:00"]})"}) {
    json::value settings = real;
    // The bad block joins two readable ones. The whole day then counts as one unread member, and
    // its three blocks are written back as stored, not just the readable part.
    at(settings, {"weeklyTemplate", "1"}).as_array().push_back(json::parse(block));
    const auto draft = ShiftSettingsDraft::from(settings);
    ASSERT_EQ(draft.unread.size(), 1) << block;
    EXPECT_EQ(draft.toJson().at("weeklyTemplate").at("1"), at(settings, {"weeklyTemplate", "1"})) << block;
  }
  // Holders that are not objects leave every member below them unread.
  for (const json::value& kind : kinds) {
    // An object is a valid holder: its missing members take defaults instead of being unread.
    if (kind.is_object()) continue;
    SCOPED_TRACE(json::serialize(kind));
    // The total is enabled, seven days, five break rules and the two minute settings: 1 + 7 + 5 +
    // 2 = 15.
    EXPECT_EQ(ShiftSettingsDraft::from(kind).unread.size(), 15);
    json::value weekly = real;
    at(weekly, {"weeklyTemplate"}) = kind;
    EXPECT_EQ(ShiftSettingsDraft::from(weekly).unread.size(), 7);
    json::value rules = real;
    at(rules, {"breakRules"}) = kind;
    EXPECT_EQ(ShiftSettingsDraft::from(rules).unread.size(), 5);
  }
  // Setting a member takes it as the draft holds it.
  json::value settings = real;
  at(settings, {"breakRules", "maxMinutes"}) = "abc";
  auto draft = ShiftSettingsDraft::from(settings);
  draft.maxMinutes = 45;
  // Marking the member as set ends its unread state, so the save is no longer refused and toJson
  // writes 45 in place of the kept "abc".
  draft.markSet(QStringLiteral("breakRules.maxMinutes"));
  EXPECT_EQ(shifts::shiftSettingsUnread(draft), std::nullopt);
  EXPECT_EQ(draft.toJson().at("breakRules").at("maxMinutes"), 45);
  // Settings that differ only in what could not be read are not the same settings.
  json::value other = settings;
  // Both texts would read as the same default of 30 minutes, so the comparison has to take the
  // kept text into account.
  at(other, {"breakRules", "maxMinutes"}) = "xyz";
  EXPECT_FALSE(shifts::sameShiftSettings(settings, other));
  EXPECT_FALSE(shifts::sameShiftSettings(json::value("a"), json::value("b")));
}

TEST(ShiftRequests, TheSlotStampGoesBackAsReadOrRefusesTheBody) {
  const json::object body{{"approve", true}};
  // Adds the slot's updatedAt to the given body as expectedUpdatedAt. A slot with no stamp, or a
  // null one, sends an empty text, so the member is present either way.
  EXPECT_EQ(shifts::shiftVersionBody(json::parse(R"({"updatedAt":"v3"})"), body).at("expectedUpdatedAt"), "v3");
  EXPECT_EQ(shifts::shiftVersionBody(json::parse(R"({"id":"s1"})"), body).at("expectedUpdatedAt"), "");
  EXPECT_EQ(shifts::shiftVersionBody(json::parse(R"({"updatedAt":null})"), body).at("expectedUpdatedAt"), "");
  // A stamp of another kind is not turned into text; building the body throws instead. The edit
  // asks for 3 places against the stored 2, so there is a change to send and the stamp is needed
  // there too.
  for (const char* stamp : {"7", "true", R"({"v":1})", R"(["v3"])"}) {
    const json::value slot = json::object{{"updatedAt", json::parse(stamp)}, {"capacity", 2}};
    EXPECT_THROW(shifts::shiftVersionBody(slot, body), ApiException) << stamp;
    EXPECT_THROW(shifts::shiftEditBody(slot, 3, QStringLiteral("17:00"), QStringLiteral("09:00")), ApiException)
        << stamp;
  }
}

TEST(ShiftSettings, ProblemsComeInOrder) {
  // Thirteen blocks are one over the daily limit, and the message names the day by its key, 3.
  EXPECT_EQ(shifts::shiftSettingsProblem(ShiftSettingsDraft::from(blocks(13, "1", "2"))),
            QStringLiteral("Çarşamba en çok 12 vardiya olabilir."))
      << "the count comes before any block";
  // Twelve is still allowed. These blocks cover the same hours, so overlapping shifts on a day are
  // not a problem either.
  EXPECT_EQ(shifts::shiftSettingsProblem(ShiftSettingsDraft::from(blocks(12))), std::nullopt);

  auto d = ShiftSettingsDraft::from(json::object{});
  // The first block runs over midnight for 8 hours and is fine. The second lasts 15 minutes, and
  // the message counts blocks from 1.
  d.weeklyTemplate["1"] = {ShiftBlockDraft::make("22:00", "06:00", 1), ShiftBlockDraft::make("10:00", "10:15", 1)};
  EXPECT_EQ(shifts::shiftSettingsProblem(d),
            QStringLiteral("Pazartesi 2. vardiya en az 30 dakika, en çok 16 saat olmalı."));
  d.weeklyTemplate["1"][1].end = QStringLiteral("9:");
  EXPECT_EQ(shifts::shiftSettingsProblem(d), QStringLiteral("Pazartesi 2. vardiya: saat SS:DD olmalı."));
  // "11" makes the second block a valid hour, leaving the head count of 0 as its one problem.
  d.weeklyTemplate["1"][1].end = QStringLiteral("11");
  d.weeklyTemplate["1"][1].capacity = 0;
  EXPECT_EQ(shifts::shiftSettingsProblem(d), QStringLiteral("Pazartesi 2. vardiya: kişi sayısı 1–200 olmalı."));
  // Makes the draft valid again. The cases below start from copies of it, and the first expects no
  // problem at all.
  d.weeklyTemplate["1"][1].capacity = 1;

  struct Case {
    std::function<void(ShiftSettingsDraft&)> change;
    std::optional<QString> want;
  };
  // Each case makes one change, except the last. Zero people on break at once is a valid setting,
  // while the other ranges are probed just outside a limit or with a value well below it.
  const std::vector<Case> cases{
      {[](auto& x) { x.maxConcurrent = 0; }, std::nullopt},
      {[](auto& x) { x.maxConcurrent = 101; }, QStringLiteral("Aynı anda molada 0–100 olmalı.")},
      {[](auto& x) { x.maxMinutes = -1; }, QStringLiteral("Mola süresi 5–120 olmalı.")},
      {[](auto& x) { x.maxBreaksPerShift = 11; }, QStringLiteral("Vardiya başına mola 1–10 olmalı.")},
      {[](auto& x) { x.allowance = "X"; }, QStringLiteral("Mola hakkını seçin.")},
      {[](auto& x) { x.whenFull = ""; }, QStringLiteral("Sınır doluyken ne olacağını seçin.")},
      {[](auto& x) { x.reminderMinutes = 241; }, QStringLiteral("Hatırlatma 0–240 olmalı.")},
      {[](auto& x) { x.lateToleranceMinutes = -1; }, QStringLiteral("Geç kalma toleransı 0–120 olmalı.")},
      {[](auto& x) {
         // Two members are out of range here, and the break length is reported because it is
         // checked before the reminder.
         x.maxMinutes = -1;
         x.reminderMinutes = -1;
       },
       QStringLiteral("Mola süresi 5–120 olmalı.")},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // A fresh copy keeps one case's change from reaching the next.
    auto copy = d;
    cases[i].change(copy);
    EXPECT_EQ(shifts::shiftSettingsProblem(copy), cases[i].want) << "case " << i;
  }
}

TEST(ShiftSettings, SameSettingsCompareTheWrittenForm) {
  const auto a = json::parse(
      R"({"weeklyTemplate":{"1":[{"id":"x","start":"9:00","end":"17:00"},{"id":"y","start":"18:00","end":"20:00"}]}})");
  // Differs from the first settings in spelling alone: a padded hour, another key order, the
  // default reminder written out and an unknown member. None of these changes the written form.
  const auto b = json::parse(
      R"({"reminderMinutes":30,"other":true,"weeklyTemplate":{"1":[{"start":"09:00","end":"17:00","id":"x"},{"id":"y","start":"18:00","end":"20:00"}]}})");
  const auto swapped = json::parse(
      R"({"weeklyTemplate":{"1":[{"id":"y","start":"18:00","end":"20:00"},{"id":"x","start":"9:00","end":"17:00"}]}})");
  EXPECT_TRUE(shifts::sameShiftSettings(a, b));
  // The order of blocks within a day is part of the settings, so the same two blocks swapped count
  // as a change.
  EXPECT_FALSE(shifts::sameShiftSettings(a, swapped));
  EXPECT_EQ(json::serialize(shifts::shiftSettingsBody(ShiftSettingsDraft::from(a), QStringLiteral("v1")))
                    .find(R"("expectedUpdatedAt":"v1")") != std::string::npos,
            true);
}

TEST(ShiftSettings, CopyingADayKeepsTheTargetsIdsByPosition) {
  auto d = ShiftSettingsDraft::from(json::object{});
  d.weeklyTemplate["1"] = {ShiftBlockDraft::make("08:00", "12:00", 2, "m1"),
                           ShiftBlockDraft::make("12:00", "16:00", 3, "m2"),
                           ShiftBlockDraft::make("16:00", "23:00", 4, "m3")};
  // Tuesday starts with more blocks than Monday, so the copy has to drop some as well as
  // overwrite.
  for (int i = 0; i < 5; ++i)
    d.weeklyTemplate["2"] << ShiftBlockDraft::make("10:00", "11:00", 1, QStringLiteral("t%1").arg(i + 1));
  const auto mondaySerials = d.weeklyTemplate["1"][0].serial;
  // Monday is named among its own targets and must be left alone. Tuesday's blocks take Monday's
  // hours and head counts but keep t1 to t3 by position, and t4 and t5 go. Sunday had no blocks,
  // so its copies have no id.
  shifts::copyShiftDay(d.weeklyTemplate, "1", {"1", "2", "7"});
  const auto tuesday = d.weeklyTemplate["2"];
  ASSERT_EQ(tuesday.size(), 3);
  EXPECT_EQ(tuesday[0].id, QStringLiteral("t1"));
  EXPECT_EQ(tuesday[2].id, QStringLiteral("t3"));
  EXPECT_EQ(tuesday[2].start, QStringLiteral("16:00"));
  EXPECT_EQ(tuesday[1].capacity, 3);
  const auto sunday = d.weeklyTemplate["7"];
  ASSERT_EQ(sunday.size(), 3);
  EXPECT_FALSE(sunday[0].id.has_value());
  EXPECT_EQ(d.weeklyTemplate["1"][0].id, QStringLiteral("m1")) << "the source day stays";
  EXPECT_EQ(d.weeklyTemplate["1"][0].serial, mondaySerials);
  // A copied block gets a serial of its own; sharing Monday's would make two blocks in the draft
  // indistinguishable.
  EXPECT_NE(tuesday[0].serial, mondaySerials);

  // Copying replaces the target day instead of merging into it, so Tuesday loses its three blocks.
  shifts::copyShiftDay(d.weeklyTemplate, "4", {"2"});
  EXPECT_TRUE(d.weeklyTemplate["2"].isEmpty()) << "an empty source empties the targets";
}

}  // namespace
