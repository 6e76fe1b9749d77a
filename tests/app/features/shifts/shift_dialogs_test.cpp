// The shift input fields, the hours dialog and the shift settings dialog over a fake
// centre.
#include "app/kit/forms/forms_fixture.h"

#include "features/shifts/shift_clock_field.h"
#include "features/shifts/shift_number_field.h"
#include "features/shifts/shift_hours_dialog.h"
#include "features/shifts/shift_picker.h"
#include "features/shifts/shift_slot_dialog.h"
#include "features/shifts/shift_rules.h"
#include "features/shifts/shift_settings_dialog.h"
#include "kit/error_line.h"
#include "kit/filter_tabs.h"
#include "kit/modal.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// GoogleTest finds PrintTo through the namespace of the argument's type. QString lives in the
// global namespace, so this has to stand outside the unnamed one below, or failed comparisons
// would not print the text in readable form.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using namespace forms_test;

// The fields name their inner line edit after their own key plus "-input". An unknown key gives
// null, and callers use the result unchecked, so a renamed field ends the test run instead of
// failing one check.
QLineEdit* input(QWidget* root, const QString& key) {
  return root->findChild<QLineEdit*>(key + QStringLiteral("-input"));
}

// The clock field takes digits, dots and colons up to five characters: from the typed keys 9 . 3 0
// : get in, and the later 1 and 5 find it full. The number field drops the colon and stops after
// three digits, so 1:2345 leaves 123. Neither reformats while the user types.
TEST(ShiftFields, TypingIsFilteredAndFieldsCanBeLocked) {
  ShiftClockField clock(QStringLiteral("c"), QStringLiteral("Başlangıç"));
  QTest::keyClicks(clock.input(), QStringLiteral("9a .30:1x5"));
  EXPECT_EQ(clock.text(), QStringLiteral("9.30:")) << "letters, spaces and a sixth character do not get in";
  ShiftNumberField number(QStringLiteral("n"), QStringLiteral("Kişi sayısı"), QString(), {}, {}, false);
  EXPECT_FALSE(number.fieldEnabled());
  number.setFieldEnabled(true);
  QTest::keyClicks(number.input(), QStringLiteral("1:2345"));
  EXPECT_EQ(number.text(), QStringLiteral("123"));
}

// The slot is stored in UTC and shown three hours later, so 06:00Z reads 09:00. An end before the
// start counts as the next day: 23:45 to 00:10 is 25 minutes, below the minimum of 30. On saving,
// 930 becomes 09:30 and 007 becomes 7.
TEST(ShiftHoursDialogTest, ChecksHoursAndAnswersNormalisedValues) {
  const auto slot = json::parse(R"({"startAt":"2026-03-16T06:00:00Z","endAt":"2026-03-16T14:00:00Z","capacity":3})");
  {
    ShiftHoursDialog dialog(slot, false);
    EXPECT_EQ(dialog.startField()->text(), QStringLiteral("09:00"));
    EXPECT_EQ(dialog.endField()->text(), QStringLiteral("17:00"));
    EXPECT_EQ(dialog.capacityField()->text(), QStringLiteral("3"));
    dialog.startField()->setText(QStringLiteral("23:45"));
    dialog.endField()->setText(QStringLiteral("00:10"));
    dialog.save();
    EXPECT_EQ(dialog.errorLine()->message(), QStringLiteral("Vardiya en az 30 dakika, en çok 16 saat olmalı."));
    EXPECT_FALSE(dialog.result());
    EXPECT_EQ(dialog.startField()->text(), QStringLiteral("23:45")) << "the input stays as typed";
    dialog.startField()->setText(QStringLiteral("930"));
    dialog.endField()->setText(QStringLiteral("1730"));
    dialog.capacityField()->setText(QStringLiteral("007"));
    QTest::keyClick(dialog.capacityField()->input(), Qt::Key_Return);
    ASSERT_TRUE(dialog.result());
    // ShiftHours lists the capacity first, then the end, then the start. Both hours are strings,
    // so swapping them would still compile.
    EXPECT_EQ(*dialog.result(), (ShiftHours{7, QStringLiteral("17:30"), QStringLiteral("09:30")}));
  }
  // The flag marks a shift that has started: its hours are locked and the capacity stays open. The
  // result still carries both hours, so the caller gets a complete answer either way.
  ShiftHoursDialog started(slot, true);
  EXPECT_FALSE(started.startField()->fieldEnabled());
  EXPECT_FALSE(started.endField()->fieldEnabled());
  EXPECT_TRUE(started.capacityField()->fieldEnabled());
  started.capacityField()->setText(QStringLiteral("4"));
  started.save();
  ASSERT_TRUE(started.result());
  EXPECT_EQ(*started.result(), (ShiftHours{4, QStringLiteral("17:00"), QStringLiteral("09:00")}));
}

// Sets up two copies of the same settings: plan is handed to the dialog when it opens, freshPlan
// is what the centre answers when a save reads again. Tests change one of them to act out a change
// made elsewhere or a value that cannot be read.
class ShiftSettingsTest : public FormsFixture {
 protected:
  json::object plan;       // the plan the page had
  json::object freshPlan;  // what a new read answers
  bool holdPlan = false;

  void SetUp() override {
    FormsFixture::SetUp();
    plan = json::parse(R"({"settings":{"enabled":true,"weeklyTemplate":{
        "1":[{"id":"m1","start":"08:00","end":"12:00","capacity":2},{"id":"m2","start":"12:00","end":"16:00","capacity":3}],
        "2":[{"id":"t1","start":"10:00","end":"11:00","capacity":1},{"id":"t2","start":"11:00","end":"12:00","capacity":1},
             {"id":"t3","start":"12:00","end":"13:00","capacity":1}]}},
        "settingsUpdatedAt":"v1"})")
               .as_object();
    freshPlan = plan;
    // freshPlan and holdPlan are looked up when a request arrives, so a test can change them after
    // SetUp. Answering nullopt leaves the request pending, which keeps a save in its reading
    // phase.
    centre.on("GET", QStringLiteral("/shifts"), [this](const http::Request&) -> std::optional<http::Response> {
      if (holdPlan) return std::nullopt;
      return velmora::test::FakeCentre::reply(freshPlan);
    });
    centre.hold("PUT", QString());  // answered by the test
  }
  // Returns positions in the request log, not the requests; they are passed to http->at(),
  // bodyOf() and http->reply().
  std::vector<int> puts() const { return http->matching(QStringLiteral("PUT"), QStringLiteral("/shift-settings")); }
};

TEST_F(ShiftSettingsTest, OpensWithDefaultsForAPlanWithoutSettings) {
  ShiftSettingsDialog dialog(*ws, json::object{});
  EXPECT_FALSE(dialog.findChild<QCheckBox*>(QStringLiteral("shift-settings-enabled"))->isChecked());
  EXPECT_EQ(dialog.selectedDay(), QStringLiteral("1"));
  // isVisibleTo() is used because the dialog is never shown here. isVisible() would be false for
  // its children whatever state they were in.
  EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("shift-template-empty"))->isVisibleTo(&dialog));
  const QStringList keys{"shift-break-concurrent", "shift-break-minutes", "shift-break-count", "shift-reminder",
                         "shift-late-tolerance"};
  QStringList values;
  for (const auto& k : keys) values << input(&dialog, k)->text();
  EXPECT_EQ(values, (QStringList{"2", "30", "1", "30", "10"}));
  EXPECT_EQ(dialog.draft().allowance, QStringLiteral("MINUTES"));
  EXPECT_EQ(dialog.draft().whenFull, QStringLiteral("BOTH"));

  dialog.addBlock();
  ASSERT_EQ(dialog.draft().weeklyTemplate.value("1").size(), 1);
  EXPECT_EQ(dialog.draft().weeklyTemplate.value("1")[0].start, QStringLiteral("09:00"));
  // The second block starts where the first one ends and also ends at 17:00. Whether that is read
  // as 0 or as 24 hours, it lies outside 30 minutes to 16 hours, so the save is refused. The
  // message names the day and the block's position, and the check comes before any request.
  dialog.addBlock();
  EXPECT_EQ(dialog.draft().weeklyTemplate.value("1")[1].start, QStringLiteral("17:00"));
  EXPECT_EQ(dialog.draft().weeklyTemplate.value("1")[1].end, QStringLiteral("17:00"));
  dialog.save();
  EXPECT_EQ(dialog.error(), QStringLiteral("Pazartesi 2. vardiya en az 30 dakika, en çok 16 saat olmalı."));
  EXPECT_EQ(reads("/shifts"), 0);

  // With the two blocks above this makes twelve calls, by which time Monday takes no more. Tuesday
  // still has its add button, so the limit counts per day.
  for (int i = 0; i < 10; ++i) dialog.addBlock();
  EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("shift-block-add"))->isEnabled());
  dialog.selectDay(QStringLiteral("2"));
  EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("shift-block-add"))->isEnabled());

  input(&dialog, QStringLiteral("shift-break-concurrent"))->clear();
  QTest::keyClicks(input(&dialog, QStringLiteral("shift-break-concurrent")), QStringLiteral("0"));
  EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("shift-break-concurrent-note"))->isVisibleTo(&dialog));
}

TEST_F(ShiftSettingsTest, RowsFollowRemovalsAndCopiesKeepTheTargetsIds) {
  ShiftSettingsDialog dialog(*ws, plan);
  dialog.selectDay(QStringLiteral("2"));
  EXPECT_EQ(input(&dialog, QStringLiteral("shift-block-start-0"))->text(), QStringLiteral("10:00"));
  // Rows are named by position and not by block: once t1 is gone, row 0 shows t2 and row 1 shows
  // t3. The inputs are therefore looked up again after the removal.
  dialog.removeBlock(0);
  spinEvents();
  EXPECT_EQ(input(&dialog, QStringLiteral("shift-block-start-0"))->text(), QStringLiteral("11:00"));
  EXPECT_EQ(input(&dialog, QStringLiteral("shift-block-start-1"))->text(), QStringLiteral("12:00"));

  dialog.selectDay(QStringLiteral("1"));
  ShiftCopyDaysDialog picker(QStringLiteral("3"));
  EXPECT_EQ(picker.chosen(), (QStringList{"1", "2", "4", "5", "6", "7"}));
  for (const auto& d : picker.chosen()) picker.dayBox(d)->setChecked(false);
  EXPECT_FALSE(picker.applyButton()->isEnabled());

  // Tuesday has t2 and t3 left. Monday's two blocks are written over them by position, so 08:00 to
  // 12:00 goes under t2: the times come from the source day, the ids from the target day. The
  // revision is 1 after a removal and a copy, so the removal did not raise it.
  dialog.copyDayTo({"2", "3", "4", "5", "6", "7"});
  EXPECT_EQ(dialog.revision(), 1);
  const auto tuesday = dialog.draft().weeklyTemplate.value("2");
  ASSERT_EQ(tuesday.size(), 2);
  EXPECT_EQ(tuesday[0].id, QStringLiteral("t2")) << "Tuesday keeps its first ids by position";
  EXPECT_EQ(tuesday[0].start, QStringLiteral("08:00"));

  // Typing into a clock shows "+1 gün" when the block ends the next day.
  auto* end = input(&dialog, QStringLiteral("shift-block-end-1"));
  end->selectAll();
  QTest::keyClicks(end, QStringLiteral("02:00"));
  EXPECT_EQ(dialog.draft().weeklyTemplate.value("1")[1].end, QStringLiteral("02:00"));
  EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("shift-block-next-day-1"))->isVisibleTo(&dialog));
}

// A save first reads the plan again and compares its settings with those the dialog opened with.
// If they are equal, the fresh stamp v2 is sent, as something other than the settings moved it. If
// they differ, the opening stamp v1 is sent, so that the service can report a conflict instead of
// losing the other user's change. Without a fresh stamp v1 is used as well.
TEST_F(ShiftSettingsTest, SaveChoosesTheStampByWhetherTheSettingsChanged) {
  struct Case {
    const char* name;
    std::function<void(json::object&)> fresh;
    const char* expectedStamp;
  };
  const std::vector<Case> cases{
      {"stamp only", [](json::object& p) { p["settingsUpdatedAt"] = "v2"; }, "v2"},
      {"another user's change",
       [](json::object& p) {
         p["settingsUpdatedAt"] = "v3";
         p["settings"].as_object()["reminderMinutes"] = 45;
       },
       "v1"},
      {"no fresh stamp", [](json::object& p) { p.erase("settingsUpdatedAt"); }, "v1"},
  };
  for (const auto& c : cases) {
    freshPlan = plan;
    c.fresh(freshPlan);
    const size_t before = puts().size();
    auto* dialog = new ShiftSettingsDialog(*ws, plan);
    bool saved = false;
    components::openModal(dialog).then(nullptr, [&](const Task<int>& t) { saved = t.get() == QDialog::Accepted; });
    dialog->save();
    spinEvents();
    ASSERT_EQ(puts().size(), before + 1) << c.name;
    const int put = puts().back();
    EXPECT_EQ(http->at(put).target(), QStringLiteral("/v1/centers/c1/shift-settings"));
    const auto body = bodyOf(put);
    EXPECT_EQ(body.at("expectedUpdatedAt"), c.expectedStamp) << c.name;
    EXPECT_EQ(body.at("settings").at("weeklyTemplate").at("1").at(0).at("start"), "08:00");
    EXPECT_EQ(body.at("settings").at("lateToleranceMinutes"), 10) << "defaults are filled in";
    // before counts the PUTs of earlier rounds, so this expects one read for each save.
    EXPECT_EQ(http->matching(QStringLiteral("GET"), QStringLiteral("/shifts")).size(), before + 1);
    http->reply(put, 200, wrap(json::object{}));
    spinEvents();
    EXPECT_TRUE(saved) << c.name;
  }
  const QString read = http->at(http->matching(QStringLiteral("GET"), QStringLiteral("/shifts")).back()).target();
  // The read covers a single day, the Monday of the current week, as both limits use the same %1.
  // The settings come with any range, so a save does not fetch a whole week of shifts.
  const QString monday = shifts::shiftDateKey(shifts::shiftWeekStart(clock.now()));
  EXPECT_EQ(read, QStringLiteral("/v1/centers/c1/shifts?from=%1&to=%1").arg(monday));
}

TEST_F(ShiftSettingsTest, NothingTakesInputWhileSavingAndAConflictShowsTheSentence) {
  // The held read stops the save before its PUT, and the dialog stays busy for as long as the
  // checks below need.
  holdPlan = true;
  ShiftSettingsDialog dialog(*ws, plan);
  dialog.save();
  spinEvents();
  ASSERT_TRUE(dialog.busy());
  QStringList open;
  for (auto* edit : dialog.findChildren<QLineEdit*>()) {
    if (edit->isEnabled()) open << edit->objectName();
  }
  EXPECT_TRUE(open.isEmpty()) << open.join(',').toStdString();
  // Typing goes to a disabled input on purpose: the capacity must stay 2, since an edit made now
  // would not be part of the save under way.
  auto* capacity = input(&dialog, QStringLiteral("shift-block-capacity-0"));
  QTest::keyClicks(capacity, QStringLiteral("9"));
  EXPECT_EQ(capacity->text(), QStringLiteral("2"));
  EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("shift-settings-close"))->isEnabled());
  EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("shift-break-allowance"))->isEnabled());
  dialog.reject();
  EXPECT_TRUE(dialog.isVisible() || dialog.result() == 0) << "the dialog cannot be closed while saving";

  holdPlan = false;
  answerHeld();
  // Answers the reads of /shifts that are still pending with an unchanged plan. The save then goes
  // on to its PUT, which stays open until the 409 below.
  for (int i = 0; i < http->size(); ++i) {
    if (http->at(i).pending() && http->at(i).request.method == "GET" &&
        http->at(i).request.url.path().endsWith("/shifts")) {
      http->reply(i, 200, wrap(freshPlan));
    }
  }
  spinEvents();
  ASSERT_EQ(puts().size(), 1u);
  http->reply(
      puts()[0], 409,
      R"({"message":"Vardiya ayarları bu arada başka biri tarafından değiştirildi.","code":"CENTER_VERSION_CONFLICT"})");
  spinEvents();
  EXPECT_FALSE(dialog.busy());
  EXPECT_EQ(dialog.error(), QStringLiteral("Vardiya ayarları bu arada başka biri tarafından değiştirildi."));
  EXPECT_TRUE(capacity->isEnabled());
  EXPECT_EQ(http->matching(QStringLiteral("GET"), QStringLiteral("/shifts")).size(), 1u) << "a conflict reads nothing";
}

TEST_F(ShiftSettingsTest, HelpButtonsAndTheCopyDialogWorkFromTheDialog) {
  QWidget window;
  window.resize(1000, 900);
  window.show();
  // The dialog gets a parent window because the help and copy dialogs are searched for among the
  // window's children, not the dialog's.
  auto* dialog = new ShiftSettingsDialog(*ws, plan, &window);
  components::openModal(dialog);
  spinEvents();
  QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("shift-help-breaks")), Qt::LeftButton);
  spinEvents();
  auto* help = window.findChild<QDialog*>(QStringLiteral("shift-help-dialog-Molalar"));
  ASSERT_NE(help, nullptr);
  QStringList lines;
  for (auto* label : help->findChildren<QLabel*>()) lines << label->text();
  EXPECT_EQ(lines.size(), 8) << "the title and seven lines";
  EXPECT_TRUE(lines.contains(QStringLiteral("Aynı anda molada 0 ise molalar kapalıdır.")));
  QTest::mouseClick(help->findChild<QPushButton*>(QStringLiteral("shift-help-close")), Qt::LeftButton);
  spinEvents();

  // Wednesday has no blocks, so copying it empties the chosen days. That makes the outcome easy to
  // see: Tuesday loses its three blocks, while Monday, unticked, keeps its two.
  dialog->selectDay(QStringLiteral("3"));
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("shift-copy-days")), Qt::LeftButton);
  spinEvents();
  auto* copy = window.findChild<ShiftCopyDaysDialog*>(QStringLiteral("shift-copy-dialog"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->chosen(), (QStringList{"1", "2", "4", "5", "6", "7"}));
  copy->dayBox(QStringLiteral("1"))->setChecked(false);
  QTest::mouseClick(copy->applyButton(), Qt::LeftButton);
  spinEvents();
  EXPECT_EQ(dialog->revision(), 1);
  EXPECT_TRUE(dialog->draft().weeklyTemplate.value("2").isEmpty()) << "Wednesday had no blocks";
  EXPECT_EQ(dialog->draft().weeklyTemplate.value("1").size(), 2) << "Monday was not chosen";
  dialog->reject();
}

// A weekday that is not a list and a break length that is not a number: neither shows a
// default, and a save sends nothing until the user sets both.
TEST_F(ShiftSettingsTest, UnreadMembersShowNoValueAndRefuseTheSaveUntilSet) {
  // The damage goes into plan before the dialog is built from it. freshPlan was copied in SetUp
  // and stays readable, so a refusal can come from nothing but the values the dialog opened with.
  plan["settings"].as_object()["weeklyTemplate"].as_object()["1"] = "iki vardiya";
  plan["settings"].as_object()["breakRules"] = json::object{{"maxMinutes", "abc"}, {"maxConcurrent", 3}};
  ShiftSettingsDialog dialog(*ws, plan);
  const QString mondayNote = QStringLiteral(
      "Kayıtlı Pazartesi vardiyaları okunamadı; değişiklik gönderilmedi. Ayarları yenileyip tekrar deneyin.");
  const QString breakNote =
      QStringLiteral("Kayıtlı mola süresi okunamadı; değişiklik gönderilmedi. Ayarları yenileyip tekrar deneyin.");
  auto* unreadDay = dialog.findChild<QLabel*>(QStringLiteral("shift-template-unread"));
  ASSERT_NE(unreadDay, nullptr);
  EXPECT_TRUE(unreadDay->isVisibleTo(&dialog));
  EXPECT_EQ(unreadDay->text(), mondayNote);
  EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("shift-template-empty"))->isVisibleTo(&dialog))
      << "an unread day is not an empty day";
  // Copying is off for an unread day, since it would replace the other days' blocks with a list
  // nobody has seen.
  EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("shift-copy-days"))->isEnabled());
  EXPECT_EQ(input(&dialog, QStringLiteral("shift-break-minutes"))->text(), QString()) << "no 30 stands in for it";
  auto* breakUnread = dialog.findChild<QLabel*>(QStringLiteral("shift-break-minutes-unread"));
  ASSERT_NE(breakUnread, nullptr);
  EXPECT_TRUE(breakUnread->isVisibleTo(&dialog));
  EXPECT_EQ(breakUnread->text(), breakNote);
  EXPECT_EQ(input(&dialog, QStringLiteral("shift-break-concurrent"))->text(), QStringLiteral("3"));
  EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("shift-break-concurrent-unread"))->isVisibleTo(&dialog));
  dialog.selectDay(QStringLiteral("2"));
  EXPECT_FALSE(unreadDay->isVisibleTo(&dialog));
  dialog.selectDay(QStringLiteral("1"));

  // Only the tolerance changed: the save names Monday and sends nothing.
  auto* tolerance = input(&dialog, QStringLiteral("shift-late-tolerance"));
  tolerance->selectAll();
  QTest::keyClicks(tolerance, QStringLiteral("15"));
  QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("shift-settings-save")), Qt::LeftButton);
  spinEvents();
  // Both values are unread at this point, and the day is reported first. The refusal comes before
  // the read, which is why there is no GET either.
  EXPECT_EQ(dialog.error(), mondayNote);
  EXPECT_TRUE(puts().empty());
  EXPECT_EQ(reads("/shifts"), 0);

  // The user's block becomes Monday; the break length is still not set.
  dialog.addBlock();
  EXPECT_FALSE(unreadDay->isVisibleTo(&dialog));
  dialog.save();
  spinEvents();
  EXPECT_EQ(dialog.error(), breakNote);
  EXPECT_TRUE(puts().empty());

  QTest::keyClicks(input(&dialog, QStringLiteral("shift-break-minutes")), QStringLiteral("45"));
  EXPECT_FALSE(breakUnread->isVisibleTo(&dialog));
  dialog.save();
  spinEvents();
  ASSERT_EQ(puts().size(), 1u);
  // The new Monday block is sent without an id, as it has none yet. The break length is the typed
  // 45, the readable 3 is kept, and Tuesday goes back with its three blocks, so repairing one
  // value leaves the others alone.
  const auto settings = bodyOf(puts()[0]).at("settings");
  EXPECT_EQ(json::serialize(settings.at("weeklyTemplate").at("1")),
            R"([{"start":"09:00","end":"17:00","capacity":1}])");
  EXPECT_EQ(settings.at("breakRules").at("maxMinutes"), 45);
  EXPECT_EQ(settings.at("breakRules").at("maxConcurrent"), 3);
  EXPECT_EQ(settings.at("lateToleranceMinutes"), 15);
  EXPECT_EQ(settings.at("weeklyTemplate").at("2").as_array().size(), 3u);
}

TEST_F(ShiftSettingsTest, AStampThatIsNotATextRefusesTheSave) {
  // If the settings were equal, the save would send the fresh stamp v1 and the numeric one would
  // never be looked at. The difference forces the opening stamp 7 to be used, which is then
  // refused.
  freshPlan["settings"].as_object()["reminderMinutes"] = 45;  // another user's change: the plan's stamp is sent
  plan["settingsUpdatedAt"] = 7;
  ShiftSettingsDialog dialog(*ws, plan);
  dialog.save();
  spinEvents();
  EXPECT_EQ(dialog.error(), QStringLiteral("Sunucudan gelen yanıt okunamadı."));
  EXPECT_TRUE(puts().empty());
  EXPECT_FALSE(dialog.busy());
}

class ShiftSlotTest : public FormsFixture {
 protected:
  json::object slot = json::parse(R"({"id":"s1","date":"2026-03-16","startAt":"2026-03-16T06:00:00Z",
      "endAt":"2026-03-16T14:00:00Z","capacity":2,"updatedAt":"v1","couriers":[
      {"courierId":"k1","fullName":"Ayşe Kaya","status":"WORKING","extensionRequest":{"status":"PENDING","minutes":30}}]})")
                          .as_object();
  int reloads = 0;
  json::object reloaded;
  // Builds the callback a slot dialog uses to read its slot again. It counts the calls and answers
  // at once with whatever reloaded holds at that moment, so a test sets reloaded before it
  // triggers the reload.
  ShiftSlotDialog::Reload reload() {
    return [this]() -> Task<std::optional<json::object>> {
      ++reloads;
      return resolvedTask(std::optional<json::object>(reloaded));
    };
  }
};

// The command must carry the slot's stamp, and 7 is not a text, so nothing is sent and the slot is
// read again. The user's decision is not repeated by itself: the second decide() sends it, now
// with v2 from the reloaded slot.
TEST_F(ShiftSlotTest, AStampOfAnotherKindSendsNothingAndReadsTheSlotAgain) {
  slot["updatedAt"] = 7;
  reloaded = slot;
  reloaded["updatedAt"] = "v2";
  ShiftSlotDialog dialog(*ws, slot, {}, reload());
  dialog.decide(QStringLiteral("k1"), true);
  spinEvents();
  EXPECT_TRUE(changes().empty());
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(dialog.errorLine()->message(), QStringLiteral("Sunucudan gelen yanıt okunamadı."));
  EXPECT_FALSE(dialog.busy());
  // The slot read again carries a stamp that reads: the command goes with it.
  dialog.decide(QStringLiteral("k1"), true);
  spinEvents();
  ASSERT_EQ(changes().size(), 1u);
  EXPECT_EQ(bodyOf(changes()[0]).at("expectedUpdatedAt"), "v2");
}

TEST_F(ShiftSlotTest, AReplyThatIsNotTheSlotIsNotTakenAndTheSlotIsReadAgain) {
  reloaded = slot;
  reloaded["capacity"] = 5;
  // The replies are a string, an empty list and an object with the id of another slot. The last
  // one shows that the right kind is not enough: the id has to be s1.
  for (const json::value reply :
       {json::value("x"), json::value(json::array{}), json::value(json::object{{"id", "s9"}})}) {
    SCOPED_TRACE(json::serialize(reply));
    onChange = [reply](const http::Request&) { return std::optional(velmora::test::FakeCentre::reply(reply)); };
    std::vector<json::object> taken;
    ShiftSlotDialog dialog(
        *ws, slot, [&](const json::object& s) { taken.push_back(s); }, reload());
    const int before = reloads;
    dialog.decide(QStringLiteral("k1"), false);
    spinEvents();
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(reloads, before + 1);
    // The capacity tells the two slots apart: 2 before, 5 in the one read again. Finding 5 proves
    // that the dialog now shows the reloaded slot.
    EXPECT_EQ(data::integer(data::member(dialog.slot(), "capacity")), 5);
    EXPECT_FALSE(dialog.busy());
  }
}

// The command was answered with success, so the dialog closes as accepted and sends nothing again.
// The reply is no slot, so created() stays empty, and a caller has to check it even after
// Accepted.
TEST_F(ShiftSlotTest, AOneOffShiftReplyThatIsNotASlotIsNotTakenAsOne) {
  onChange = [](const http::Request&) { return std::optional(velmora::test::FakeCentre::reply(json::value("x"))); };
  ShiftFormDialog dialog(*ws);
  dialog.save();
  spinEvents();
  EXPECT_EQ(changes().size(), 1u);
  EXPECT_FALSE(dialog.created().has_value());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
