// The automatic-dispatch settings section, its advanced part, the map's "O" and "H"
// buttons and the learned values, against a scripted service.

#include "features/dispatch/automatic_toggle.h"
#include "features/dispatch/h3_dispatch_section.h"
#include "features/dispatch/h3_learned_values.h"
#include "features/map/map_letter_button.h"
#include "kit/forms/editable_setting.h"
#include "kit/forms/switch_setting.h"
#include "kit/inline_banner.h"
#include "kit/notice_host.h"

#include "app/features/dispatch/controls_fixture.h"

#include "support/press_check.h"
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using velmora::test::userClick;

namespace json = boost::json;

namespace {

// The window owns the section through Qt's parent link, so section is a plain pointer that is
// valid only while window lives.
class SectionTest : public ControlsFixture {
 protected:
  std::unique_ptr<QWidget> window;
  H3DispatchSettingsSection* section = nullptr;

  void TearDown() override {
    // The widgets were built on *ws, which the base TearDown destroys, so the window has to go
    // first.
    window.reset();
    ControlsFixture::TearDown();
  }
  // Changes to center or zones must be made before this call to be part of the first load; later
  // ones show only after another read. The window is shown because several tests check visibility.
  void open() {
    start();
    window = std::make_unique<QWidget>();
    window->resize(720, 1400);
    auto* layout = new QVBoxLayout(window.get());
    section = new H3DispatchSettingsSection(*ws, window.get());
    layout->addWidget(section);
    window->show();
    spinEvents();
  }
  template <class T>
  T* find(const QString& name) const {
    // Searches the whole widget tree by object name and gives null when there is no match, so
    // tests also use it to prove that a widget is absent.
    return window->findChild<T*>(name);
  }
  // Setting keys double as object names: corridorSeconds is found as h3-dispatch-corridorSeconds.
  EditableSetting* row(const char* key) const {
    return find<EditableSetting>(QStringLiteral("h3-dispatch-") + QString::fromLatin1(key));
  }
  // Counts the settings changes sent so far in the test, answered ones included, so it never goes
  // down.
  int patches() const {
    spinEvents();
    return int(sent("PATCH", "/h3-dispatch-settings").size());
  }
};

}  // namespace

TEST_F(SectionTest, NumberRowsParseBeforeSendingAndTheSaveWritesTheCentreInPlace) {
  center["h3DispatchSettings"] = json::object{{"enabled", true}, {"corridorSeconds", 90}};
  open();
  EditableSetting* corridor = row("corridorSeconds");
  ASSERT_TRUE(corridor);
  // The row shows the exact 90 s, but the editor works in whole minutes and opens with 1.5 rounded
  // up to 2.
  EXPECT_EQ(corridor->valueText(), QStringLiteral("1 dk 30 sn"));
  corridor->open();
  EXPECT_EQ(corridor->fieldText(), QStringLiteral("2"));
  // One value above the range, one fraction and one far too large; each must stop in the editor
  // with the same sentence.
  for (const char* typed : {"9", "2,5", "1000"}) {
    corridor->setFieldText(QString::fromLatin1(typed));
    corridor->save();
    EXPECT_EQ(corridor->error().value_or(QString()), QStringLiteral("0\u20138 dk arası tam sayı yazın.")) << typed;
  }
  EXPECT_EQ(patches(), 0);

  // With the centre list held, the refresh after the save cannot land, so what ws->center() shows
  // next can only come from the local write.
  holdCenters = true;
  corridor->setFieldText(QStringLiteral("8"));
  corridor->save();
  const int index = last("PATCH", "/centers/c1/h3-dispatch-settings");
  ASSERT_GE(index, 0);
  // Compared as text: only the changed key goes out, in seconds (8 × 60 = 480), together with the
  // stamp the centre was last read with.
  EXPECT_EQ(json::serialize(bodyOf(index)), R"({"corridorSeconds":480,"expectedUpdatedAt":"v1"})");
  answer(index, json::object{{"corridorSeconds", 480}, {"enabled", true}, {"updatedAt", "v2"}});
  // Until the refresh lands, the selected centre record holds the merged settings.
  const json::object& local = ws->center();
  // The reply's updatedAt moves to the centre itself while the setting goes into
  // h3DispatchSettings. The next save needs that new stamp.
  EXPECT_EQ(data::textOf(data::member(local, "updatedAt")), QStringLiteral("v2"));
  EXPECT_EQ(data::integer(data::member(data::member(local, "h3DispatchSettings"), "corridorSeconds")), 480);
  EXPECT_EQ(corridor->valueText(), QStringLiteral("8 dk"));
  EXPECT_TRUE(corridor->busy());  // the save waits for the refresh
}

TEST_F(SectionTest, PoolDelayAcceptsBothMinusSignsAndTakesTheReplysSwitch) {
  center["courierPoolAutoPublishEnabled"] = false;
  open();
  EditableSetting* pool = row("courierPoolAutoPublishDelayMinutes");
  // With publishing off the row says so instead of a delay, and the editor starts empty.
  EXPECT_EQ(pool->valueText(), QStringLiteral("Kapalı"));
  pool->open();
  EXPECT_EQ(pool->fieldText(), QString());
  // Typed with the minus sign U+2212 and not the ASCII hyphen; it must still reach the service as
  // the integer -15.
  pool->setFieldText(QStringLiteral("\u221215"));
  holdCenters = true;
  pool->save();
  const int index = last("PATCH", "/h3-dispatch-settings");
  ASSERT_GE(index, 0);
  EXPECT_EQ(data::integer(bodyOf(index).at("courierPoolAutoPublishDelayMinutes")), -15);
  // The reply names neither the delay nor the switch, yet the record ends up with -15 and
  // publishing on: saving a delay also turns publishing on locally.
  answer(index, json::object{{"updatedAt", "v2"}});
  EXPECT_TRUE(data::member(ws->center(), "courierPoolAutoPublishEnabled").as_bool());
  EXPECT_EQ(data::integer(data::member(ws->center(), "courierPoolAutoPublishDelayMinutes")), -15);
}

TEST_F(SectionTest, SwitchingOnWhilePausedClearsThePauseAtOnce) {
  center["h3DispatchSettings"] = json::object{{"enabled", false}};
  // A pause with an end time and a reason, to show which members survive the switch.
  center["automaticOfferControl"] =
      json::object{{"paused", true}, {"pausedUntil", "2026-03-10T12:00:00Z"}, {"reason", "X"}};
  open();
  // A refresh would bring back the fake centre's record, which is still paused, and hide the local
  // change.
  holdCenters = true;
  find<SwitchSetting>(QStringLiteral("h3-dispatch-enabled"))->flip(true);
  const int index = last("PATCH", "/h3-dispatch-settings");
  ASSERT_GE(index, 0);
  answer(index, json::object{{"enabled", true}, {"updatedAt", "v2"}});
  // Only the pause is lifted: paused turns false and pausedUntil disappears, while the reason
  // stays. The reply did not mention the pause at all.
  EXPECT_EQ(json::serialize(data::member(ws->center(), "automaticOfferControl")), R"({"paused":false,"reason":"X"})");
  EXPECT_TRUE(find<SwitchSetting>(QStringLiteral("h3-dispatch-enabled"))->value());
}

TEST_F(SectionTest, AStaleSaveShowsTheServicesSentenceUnderTheEditor) {
  open();
  EditableSetting* capacity = row("courierCapacityPackages");
  capacity->open();
  capacity->setFieldText(QStringLiteral("4"));
  capacity->save();
  // 409 answers a save made with an outdated stamp. The service's own sentence is shown, not a
  // general one.
  refuse(last("PATCH", "/h3-dispatch-settings"), 409, "Ayarlar siz düzenlerken değişti.");
  EXPECT_EQ(capacity->error().value_or(QString()), QStringLiteral("Ayarlar siz düzenlerken değişti."));
  // The editor stays open so the typed text is not lost, and the record reads as if no save had
  // been tried.
  EXPECT_TRUE(capacity->editing());
  EXPECT_EQ(data::member(ws->center(), "h3DispatchSettings"), json::value(nullptr));
}

TEST_F(SectionTest, ResetToDefaultsAsksSendsOnlyTheDifferencesAndReportsAFailure) {
  center["h3DispatchSettings"] = json::object{{"corridorSeconds", 60}};
  // 10 is this setting's default, so it counts as unchanged and must be missing from the body
  // below.
  center["courierPoolAutoPublishDelayMinutes"] = 10;
  open();
  // Built on the window, so it comes after open(). Being on the stack, it is gone before TearDown
  // destroys the window.
  components::NoticeHost host(window.get(), clock);
  auto* defaults = find<QPushButton>(QStringLiteral("h3-dispatch-defaults"));
  ASSERT_TRUE(defaults->isEnabled());
  ASSERT_TRUE(userClick(defaults));
  spinEvents();
  // The button sends nothing by itself; the change goes out only once the question is accepted.
  QDialog* question = dialog(QStringLiteral("confirmDialog"));
  ASSERT_TRUE(question);
  question->accept();
  spinEvents();
  const int index = last("PATCH", "/h3-dispatch-settings");
  ASSERT_GE(index, 0);
  // The corridor goes from 60 back to its default of 180 s. No other key is sent, because nothing
  // else differs.
  EXPECT_EQ(json::serialize(bodyOf(index)), R"({"corridorSeconds":180,"expectedUpdatedAt":"v1"})");
  refuse(index, 409, "Ayarlar siz düzenlerken değişti.");
  ASSERT_TRUE(host.current());
  bool shown = false;
  // The sentence may sit in any label of the notice, so all of them are searched.
  for (QLabel* l : host.current()->findChildren<QLabel*>())
    shown = shown || l->text() == QStringLiteral("Ayarlar siz düzenlerken değişti.");
  EXPECT_TRUE(shown);
}

TEST_F(SectionTest, DefaultsAreOffWhenEverythingIsAtItsDefault) {
  // A centre without stored settings counts as being at the defaults, so with the pool delay at 10
  // nothing is left to reset.
  center["courierPoolAutoPublishDelayMinutes"] = 10;
  open();
  EXPECT_FALSE(find<QPushButton>(QStringLiteral("h3-dispatch-defaults"))->isEnabled());
}

TEST_F(SectionTest, AdvancedAddsAWindowAndEmptiesTheFields) {
  // The zone gives the advanced part a switch, whose presence shows that it has been built from
  // the loaded zones.
  zones.push_back(json::object{{"id", "z1"}, {"kind", "MAIN_SERVICE_AREA"}, {"status", "ACTIVE"}, {"name", "Ana"}});
  open();
  section->setAdvancedOpen(true);
  spinEvents();
  ASSERT_TRUE(find<SwitchSetting>(QStringLiteral("h3-zone-z1")));
  // Bare hours are enough: 22 becomes 22:00 and 6 becomes 06:00. An end before the start is
  // accepted as a window that runs past midnight.
  find<QLineEdit>(QStringLiteral("h3-window-Başlangıç"))->setText(QStringLiteral("22"));
  find<QLineEdit>(QStringLiteral("h3-window-Bitiş"))->setText(QStringLiteral("6"));
  ASSERT_TRUE(userClick(find<QPushButton>(QStringLiteral("h3-window-add"))));
  const int index = last("PATCH", "/h3-dispatch-settings");
  ASSERT_GE(index, 0);
  EXPECT_EQ(json::serialize(bodyOf(index).at("activeWindows")), R"([{"start":"22:00","end":"06:00","action":"ON"}])");
  // The fake centre takes over the saved state before the answer, because the refresh after the
  // save reads it again and would otherwise bring back a record without the window.
  center["h3DispatchSettings"] = json::object{{"activeWindows", bodyOf(index).at("activeWindows")}};
  center["updatedAt"] = "v2";
  answer(index, json::object{{"activeWindows", bodyOf(index).at("activeWindows")}, {"updatedAt", "v2"}});
  spinEvents();
  EXPECT_TRUE(find<QLineEdit>(QStringLiteral("h3-window-Başlangıç"))->text().isEmpty());
  auto* label = find<QLabel>(QStringLiteral("h3-window-label-0"));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), QStringLiteral("22:00 \u2013 06:00 (ertesi gün)"));
  // A refused typed time sends nothing and keeps the text.
  find<QLineEdit>(QStringLiteral("h3-window-Başlangıç"))->setText(QStringLiteral("25"));
  // Only the start is wrong here, since 25 is no hour; the end of 6 was accepted above.
  find<QLineEdit>(QStringLiteral("h3-window-Bitiş"))->setText(QStringLiteral("6"));
  section->advanced()->add();
  EXPECT_EQ(section->advanced()->error().value_or(QString()), QStringLiteral("Saatleri 11:00 gibi yazın."));
  // Still the one change from the first window.
  EXPECT_EQ(patches(), 1);
}

TEST_F(SectionTest, WindowLinesAndZoneSwitchesStayThroughSavesAndRefreshes) {
  center["h3DispatchSettings"] = json::parse(R"({"activeWindows": [{"start": "09:00", "end": "17:00", "action": "ON"},
      {"start": "18:00", "end": "22:00", "action": "OFF"}]})");
  zones.push_back(json::object{{"id", "z1"}, {"kind", "MAIN_SERVICE_AREA"}, {"status", "ACTIVE"}, {"name", "Ana"}});
  zones.push_back(json::object{{"id", "z2"}, {"kind", "SUBZONE"}, {"status", "ACTIVE"}, {"name", "Moda"}});
  open();
  section->setAdvancedOpen(true);
  spinEvents();
  // QPointer turns null when its widget is deleted, so these two show whether the lines were
  // rebuilt during the save.
  QPointer<QWidget> first = find<QWidget>(QStringLiteral("h3-window-line-0"));
  QPointer<QPushButton> action = find<QPushButton>(QStringLiteral("h3-window-action-1"));
  ASSERT_TRUE(first && action);
  // The button's text follows the line's stored action: Kapat for OFF, and Aç once the click has
  // switched it.
  EXPECT_EQ(action->text(), "Kapat");
  ASSERT_TRUE(userClick(action));
  const int index = last("PATCH", "/h3-dispatch-settings");
  ASSERT_GE(index, 0);
  // The windows that were sent are played back as the stored ones, so the reply and the next read
  // agree.
  const json::value windows = bodyOf(index).at("activeWindows");
  center["h3DispatchSettings"] = json::object{{"activeWindows", windows}};
  center["updatedAt"] = "v2";
  answer(index, json::object{{"activeWindows", windows}, {"updatedAt", "v2"}});
  // The saved line changed in place: the same button now reads the new action.
  EXPECT_TRUE(first);
  ASSERT_TRUE(action);
  EXPECT_EQ(find<QPushButton>(QStringLiteral("h3-window-action-1")), action.data());
  EXPECT_EQ(action->text(), "Aç");
  EXPECT_TRUE(action->isEnabled());

  // A refresh keeps the zones' switches; a new zone adds its own, a renamed one is made anew.
  QPointer<SwitchSetting> main = find<SwitchSetting>(QStringLiteral("h3-zone-z1"));
  ASSERT_TRUE(main);
  // Focus makes a rebuild visible: a switch made anew would not have it.
  main->toggle()->setFocus();
  // The first reload brings the same zones and must change nothing.
  await(ws->loadZones());
  spinEvents();
  EXPECT_EQ(find<SwitchSetting>(QStringLiteral("h3-zone-z1")), main.data());
  // The second reload has one renamed and one added zone; z1 is the same in both, so its switch
  // and its focus must survive.
  zones[1].as_object()["name"] = "Moda Sahil";
  zones.push_back(json::object{{"id", "z3"}, {"kind", "SUBZONE"}, {"status", "ACTIVE"}, {"name", "Fenerbahçe"}});
  await(ws->loadZones());
  spinEvents();
  EXPECT_EQ(find<SwitchSetting>(QStringLiteral("h3-zone-z1")), main.data());
  EXPECT_EQ(window->focusWidget(), main->toggle());
  EXPECT_TRUE(find<SwitchSetting>(QStringLiteral("h3-zone-z3")));
  bool renamed = false;
  // Looked up by name again, because the renamed zone's earlier switch has been replaced.
  for (auto* l : find<SwitchSetting>(QStringLiteral("h3-zone-z2"))->findChildren<QLabel*>())
    renamed = renamed || l->text() == "Moda Sahil";
  EXPECT_TRUE(renamed);
}

TEST_F(SectionTest, AStoredWindowThatDoesNotReadBlocksAddingInsteadOfOverwritingIt) {
  // The first window is readable and the second is not (25:00). A save sends the whole list, so
  // adding to the readable part alone would drop the other entry from the centre.
  center["h3DispatchSettings"] =
      json::parse(R"({"activeWindows": [{"start": "09:00", "end": "17:00"}, {"start": "25:00", "end": "06:00"}]})");
  open();
  section->setAdvancedOpen(true);
  spinEvents();
  find<QLineEdit>(QStringLiteral("h3-window-Başlangıç"))->setText(QStringLiteral("11"));
  find<QLineEdit>(QStringLiteral("h3-window-Bitiş"))->setText(QStringLiteral("14"));
  ASSERT_TRUE(userClick(find<QPushButton>(QStringLiteral("h3-window-add"))));
  spinEvents();
  EXPECT_EQ(patches(), 0);
  // The same sentence is checked twice, in the section's state and in the label the user sees.
  EXPECT_EQ(section->advanced()->error().value_or(QString()), h3_dispatch_settings::windowsUnreadSentence());
  EXPECT_EQ(find<QLabel>(QStringLiteral("h3-window-error"))->text(), h3_dispatch_settings::windowsUnreadSentence());
}

TEST_F(SectionTest, AStoredZoneListWithANumberBlocksTheZoneSwitch) {
  // One number among the ids makes the entire list unread, z2 included.
  center["h3DispatchSettings"] = json::parse(R"({"disabledZoneIds": ["z2", 7]})");
  zones.push_back(json::object{{"id", "z1"}, {"kind", "MAIN_SERVICE_AREA"}, {"status", "ACTIVE"}, {"name", "Ana"}});
  zones.push_back(json::object{{"id", "z2"}, {"kind", "SUBZONE"}, {"status", "ACTIVE"}, {"name", "Moda"}});
  open();
  components::NoticeHost host(window.get(), clock);
  section->setAdvancedOpen(true);
  spinEvents();
  auto* zone = find<SwitchSetting>(QStringLiteral("h3-zone-z1"));
  ASSERT_TRUE(zone);
  EXPECT_TRUE(zone->value());  // the list reads as empty: every zone shows on
  zone->flip(false);
  spinEvents();
  // Switching a zone off would send a new list and lose the stored one, so the flip is refused and
  // the switch goes back to on.
  EXPECT_EQ(patches(), 0);
  EXPECT_TRUE(zone->value());
  ASSERT_TRUE(host.current());
  bool shown = false;
  for (QLabel* l : host.current()->findChildren<QLabel*>())
    shown = shown || l->text() == h3_dispatch_settings::zonesUnreadSentence();
  EXPECT_TRUE(shown);
  // A save of another setting keeps the unread list in the record, so the refusal holds.
  holdCenters = true;
  row("maxReassignments")->open();
  row("maxReassignments")->setFieldText(QStringLiteral("3"));
  row("maxReassignments")->save();
  // The reply names only maxReassignments, so the merge has to leave the other stored members as
  // they are, the unread list among them.
  answer(last("PATCH", "/h3-dispatch-settings"), json::object{{"maxReassignments", 3}, {"updatedAt", "v2"}});
  EXPECT_TRUE(h3_dispatch_settings::storedZonesUnread(ws->center()));
}

// Stored settings that are not an object: the section shows their note instead of the
// defaults, and neither the switch, a number row, a zone nor a window sends a change.
TEST_F(SectionTest, StoredSettingsThatAreNotAnObjectShowTheNoteAndSendNothing) {
  zones.push_back(
      json::object{{"id", "zon_kdk_1"}, {"kind", "MAIN_SERVICE_AREA"}, {"status", "ACTIVE"}, {"name", "Ana"}});
  zones.push_back(
      json::object{{"id", "zon_kdk_3"}, {"kind", "SUBZONE"}, {"status", "ACTIVE"}, {"name", "Moda ve Çarşı"}});
  const QString note = h3_dispatch_settings::settingsUnreadSentence();
  EXPECT_EQ(
      note,
      QStringLiteral(
          "Kayıtlı otomatik atama ayarları okunamadı; değişiklik gönderilmedi. Ayarları yenileyip tekrar deneyin."));
  // A text, a number, a truth value and an array. The array holds a real zone id, which must not
  // be taken for a list of disabled zones.
  for (const json::value& kind :
       {json::value("abc"), json::value(7), json::value(true), json::value(json::array{"zon_kdk_3"})}) {
    SCOPED_TRACE(json::serialize(kind));
    center["h3DispatchSettings"] = kind;
    open();
    {
      // The inner block ends the host's life before window.reset() at the bottom of the round.
      components::NoticeHost host(window.get(), clock);
      auto* shown = find<QLabel>(QStringLiteral("h3-dispatch-unread"));
      ASSERT_TRUE(shown);
      EXPECT_TRUE(shown->isVisibleTo(window.get()));
      EXPECT_EQ(shown->text(), note);
      EXPECT_EQ(row("corridorSeconds")->valueText(), QStringLiteral("—")) << "not the default 3 dk";
      EXPECT_FALSE(find<QPushButton>(QStringLiteral("h3-dispatch-defaults"))->isEnabled());
      section->setAdvancedOpen(true);
      // Zones are loaded explicitly, so the missing switch below is a decision of the section and
      // not a load that has yet to arrive.
      await(ws->loadZones());
      spinEvents();
      EXPECT_FALSE(find<SwitchSetting>(QStringLiteral("h3-zone-zon_kdk_3"))) << "no zone shows as on";
      find<QLineEdit>(QStringLiteral("h3-window-Başlangıç"))->setText(QStringLiteral("11"));
      find<QLineEdit>(QStringLiteral("h3-window-Bitiş"))->setText(QStringLiteral("14"));
      ASSERT_TRUE(userClick(find<QPushButton>(QStringLiteral("h3-window-add"))));
      EXPECT_EQ(section->advanced()->error().value_or(QString()), note);

      // From here each way to change a setting is tried in turn; the count of changes has to stay
      // at 0 for all of them.
      find<SwitchSetting>(QStringLiteral("h3-dispatch-enabled"))->flip(true);
      spinEvents();
      row("maxReassignments")->open();
      row("maxReassignments")->setFieldText(QStringLiteral("3"));
      row("maxReassignments")->save();
      spinEvents();
      EXPECT_EQ(row("maxReassignments")->error().value_or(QString()), note);
      EXPECT_EQ(patches(), 0);
      // The map's switch goes through the same save.
      Task<json::object> direct = h3_dispatch_settings::saveH3DispatchSettings(*ws, json::object{{"enabled", true}});
      spinEvents();
      // The save function itself refuses, so callers outside the section are covered too: the task
      // fails without a request.
      EXPECT_TRUE(direct.isFailed());
      EXPECT_EQ(patches(), 0);
    }
    // The next open() replaces ws, so the widgets built on the old one are destroyed first.
    window.reset();
  }
}

// A change's reply that is not the record is not merged into the centre: it is read again.
TEST_F(SectionTest, AReplyThatIsNotTheRecordIsNotMerged) {
  center["h3DispatchSettings"] = json::object{{"enabled", true}, {"maxReassignments", 2}};
  open();
  row("maxReassignments")->open();
  row("maxReassignments")->setFieldText(QStringLiteral("3"));
  row("maxReassignments")->save();
  const int index = last("PATCH", "/h3-dispatch-settings");
  ASSERT_GE(index, 0);
  // The earlier reads are counted first, since opening the section has already fetched the centre.
  const int reads = int(sent("GET", "/centers").size());
  // The new read stays in flight, so the record compared below is the one from before the reply.
  holdCenters = true;
  answer(index, json::value("x"));
  EXPECT_EQ(data::member(ws->center(), "h3DispatchSettings"),
            json::value(json::object{{"enabled", true}, {"maxReassignments", 2}}))
      << "the local record is not written from a guess";
  EXPECT_GT(int(sent("GET", "/centers").size()), reads) << "the centre is read again";
}

TEST_F(SectionTest, ACentreStampThatIsNotATextSendsNothing) {
  center["h3DispatchSettings"] = json::object{{"enabled", true}};
  // A number cannot serve as the expected stamp, so the save fails before anything is sent, and
  // the row reports an unreadable answer from the server.
  center["updatedAt"] = 7;
  open();
  row("maxReassignments")->open();
  row("maxReassignments")->setFieldText(QStringLiteral("3"));
  row("maxReassignments")->save();
  spinEvents();
  EXPECT_EQ(patches(), 0);
  EXPECT_EQ(row("maxReassignments")->error().value_or(QString()), QStringLiteral("Sunucudan gelen yanıt okunamadı."));
}

// ---- the map's buttons ----------------------------------------------------------------------------

TEST_F(SectionTest, AutomaticButtonShowsTheTargetAtOnceAndSavesAfterARefresh) {
  center["h3DispatchSettings"] = json::object{{"enabled", false}};
  center["automaticOfferControl"] = json::object{{"paused", true}};
  // The button stands alone here: start() loads the workspace without building the settings
  // section.
  start();
  window = std::make_unique<QWidget>();
  auto* toggle = new AutomaticDispatchToggle(*ws, window.get());
  toggle->adjustSize();
  window->show();
  EXPECT_FALSE(toggle->button()->isActive());
  EXPECT_EQ(toggle->button()->accessibleName(), QStringLiteral("Otomatik atama kapalı. Açmak için tıklayın."));
  // The index the next request will get, used below to show that the change was not the first one
  // after the click.
  const int before = http->size();
  ASSERT_TRUE(userClick(toggle->button()));
  // The target state shows before any answer has come, and the button is locked until the save
  // ends.
  EXPECT_TRUE(toggle->button()->isActive());
  EXPECT_TRUE(toggle->button()->isWarning());  // on, and the pause still stands
  EXPECT_FALSE(toggle->button()->isEnabled());
  spinEvents();
  const int index = last("PATCH", "/h3-dispatch-settings");
  // An index above before means at least one request went out ahead of the change, and the one
  // just before it was a read. The change thus carries the stamp of a fresh centre.
  ASSERT_GT(index, before);  // after the refresh's reads
  EXPECT_TRUE(http->at(index - 1).request.method == "GET");
  holdCenters = true;
  answer(index, json::object{{"enabled", true}, {"updatedAt", "v2"}});
  // The pause is cleared in the local record, which also takes away the warning, although the
  // reply named only enabled.
  EXPECT_EQ(json::serialize(data::member(ws->center(), "automaticOfferControl")), R"({"paused":false})");
  EXPECT_FALSE(toggle->button()->isWarning());
}

TEST_F(SectionTest, AFailedSwitchExplainsAndFallsBack) {
  start();
  window = std::make_unique<QWidget>();
  auto* toggle = new AutomaticDispatchToggle(*ws, window.get());
  toggle->adjustSize();
  window->show();
  ASSERT_TRUE(userClick(toggle->button()));
  spinEvents();
  // The refusal opens a dialog with the reason instead of changing the button without a word.
  refuse(last("PATCH", "/h3-dispatch-settings"), 409, "Ayarlar siz düzenlerken değişti.");
  QDialog* failure = dialog(QStringLiteral("dispatch-switch-failure"));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->windowTitle(), QStringLiteral("Otomatik atama açılamadı"));
  // The switch counts as busy until the dialog is closed; only then does the button return to off.
  EXPECT_TRUE(toggle->busy());
  failure->accept();
  spinEvents();
  EXPECT_FALSE(toggle->busy());
  EXPECT_FALSE(toggle->button()->isActive());
}

TEST_F(SectionTest, PoolModeButtonShowsOnlyWhenThePoolIsAllowedAndSendsNoKey) {
  start();
  window = std::make_unique<QWidget>();
  auto* pool = new PoolModeButton(*ws, window.get());
  window->show();
  // The button exists but stays hidden until the centre allows the courier pool. The refresh below
  // makes it appear without a rebuild.
  EXPECT_FALSE(pool->isVisibleTo(window.get()));
  center["manualDispatchActionSettings"] = json::object{{"courierPoolEnabled", true}};
  await(ws->refresh());
  EXPECT_TRUE(pool->isVisibleTo(window.get()));
  ASSERT_TRUE(userClick(pool->button()));
  EXPECT_TRUE(pool->button()->isActive());
  const int index = last("PATCH", "/centers/c1/courier-pool-mode");
  ASSERT_GE(index, 0);
  // The body is the bare mode, without the expectedUpdatedAt that settings changes carry, and no
  // idempotency key is set.
  EXPECT_EQ(http->at(index).bodyText(), QStringLiteral(R"({"enabled":true})"));
  EXPECT_TRUE(http->at(index).header("Idempotency-Key").isEmpty());
  holdCenters = true;
  answer(index, json::object{{"courierPoolModeEnabled", true}});
  // The record has not been refreshed since: the confirmed mode is shown.
  EXPECT_TRUE(pool->enabled());
  EXPECT_EQ(pool->button()->accessibleName(),
            QStringLiteral("Havuz modu açık: bekleyen ve sonraki bütün siparişler havuzda. Kapatmak için tıklayın."));
}

TEST_F(SectionTest, PoolModeReplyThatIsNotTheRecordIsNotTakenAsTheMode) {
  center["manualDispatchActionSettings"] = json::object{{"courierPoolEnabled", true}};
  start();
  window = std::make_unique<QWidget>();
  auto* pool = new PoolModeButton(*ws, window.get());
  window->show();
  ASSERT_TRUE(userClick(pool->button()));
  const int index = last("PATCH", "/centers/c1/courier-pool-mode");
  ASSERT_GE(index, 0);
  // holdCenters stays false here, so the read that follows the odd reply completes and decides the
  // mode.
  const int reads = int(sent("GET", "/centers").size());
  answer(index, json::value("x"));
  spinEvents();
  EXPECT_GT(int(sent("GET", "/centers").size()), reads) << "the centre is read again";
  // The click had shown the mode as on. Since the reply confirms nothing, the centre's own record
  // wins.
  EXPECT_FALSE(pool->enabled()) << "the centre, read again, still says off";
}

// ---- learned values ------------------------------------------------------------------------------

TEST(H3LearnedValues, Texts) {
  using namespace h3_learned_values;
  // Minutes and seconds, leaving out a zero part: 150 = 2 × 60 + 30, and 45 has no minutes.
  EXPECT_EQ(h3DurationText(150), QStringLiteral("2 dk 30 sn"));
  EXPECT_EQ(h3DurationText(45), QStringLiteral("45 sn"));
  // A duration drops its sign; the delay text below is the one that shows it.
  EXPECT_EQ(h3DurationText(-90), QStringLiteral("1 dk 30 sn"));
  // Rounded to whole seconds first, and zero is written in minutes.
  EXPECT_EQ(h3DurationText(0.4), QStringLiteral("0 dk"));
  // Delays carry a sign, U+2212 for early and + for late; zero has none.
  EXPECT_EQ(h3PrepDelayText(-90), QStringLiteral("\u22121 dk 30 sn"));
  EXPECT_EQ(h3PrepDelayText(0), QStringLiteral("0 dk"));
  EXPECT_EQ(h3PrepDelayText(61), QStringLiteral("+1 dk 1 sn"));
  EXPECT_EQ(h3PrepDelayText(-30), QStringLiteral("\u221230 sn"));
  // Two decimals always, with a decimal comma.
  EXPECT_EQ(h3SpeedFactorText(1.25), QStringLiteral("×1,25"));
  EXPECT_EQ(h3SpeedFactorText(1), QStringLiteral("×1,00"));
}

TEST(H3LearnedValues, RowsInOrderWithDefaultsAndNames) {
  // Stands in for the workspace's name lookup: r9 is known, and any other id gets the general
  // word.
  const auto names = [](const QString& id) {
    return id == QLatin1String("r9") ? QStringLiteral("Çiya") : QStringLiteral("Restoran");
  };
  // Flattens each row to key|label|current|proposed, with - for no proposal, so that order and
  // content are compared together.
  auto print = [&](const char* doc) {
    QStringList lines;
    for (const auto& r : h3_learned_values::h3LearnedRows(json::parse(doc).as_object(), names))
      lines << r.key + QLatin1Char('|') + r.label + QLatin1Char('|') + r.current + QLatin1Char('|') +
                   r.proposed.value_or(QStringLiteral("-"));
    return lines;
  };
  // An empty document still gives the three fixed rows with their defaults: factor 1, 120 s and
  // 180 s.
  EXPECT_EQ(print("{}"), (QStringList{"speedFactor|Araç süresi katsayısı|×1,00|-",
                                      "pickupServiceSeconds|Restoranda alım süresi|2 dk|-",
                                      "dropoffServiceSeconds|Teslim süresi|3 dk|-"}));
  // mid(3) skips the fixed rows. The restaurants follow by name as Turkish sorts it, Ç between B
  // and Z, where plain code order would put Çiya last. Names come from the document first and from
  // the lookup for r9, and a restaurant with only a proposal has 0 as its current value.
  EXPECT_EQ(
      print(
          R"({"approved": {"restaurantPrepDelaySeconds": {"r2": 61}}, "proposal": {"values": {"speedFactor": 1.1, "pickupServiceSeconds": "x",
                     "restaurantPrepDelaySeconds": {"r1": -30, "r9": 20}}}, "restaurantNames": {"r1": "Zeyrek", "r2": "Bahar"}})")
          .mid(3),
      (QStringList{QStringLiteral("restaurant:r2|Bahar|+1 dk 1 sn|-"), QStringLiteral("restaurant:r9|Çiya|0 dk|+20 sn"),
                   QStringLiteral("restaurant:r1|Zeyrek|0 dk|\u221230 sn")}));
  // An approved delay of 0 still keeps its row; only a restaurant with neither value is left out.
  EXPECT_EQ(print(R"({"approved": {"restaurantPrepDelaySeconds": {"r5": 0}}})").last(),
            QStringLiteral("restaurant:r5|Restoran|0 dk|-"));
}

namespace {

// Shares the window and helpers of SectionTest but shows the learned values in it, so section
// stays null in these tests.
class LearnedTest : public SectionTest {
 protected:
  H3LearnedValuesSection* learned = nullptr;
  // Building the section sends the first read, which stays in flight until the test answers it
  // through reads().back().
  void openLearned() {
    start();
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    learned = new H3LearnedValuesSection(*ws, window.get());
    layout->addWidget(learned);
    window->show();
    spinEvents();
  }
  // Holds answered reads as well, so its size tells how often the document has been asked for.
  std::vector<int> reads() const { return sent("GET", "/centers/c1/h3-learned-values"); }
};

}  // namespace

TEST_F(LearnedTest, ApproveAllSendsTheKeysInRowOrder) {
  restaurants.push_back(json::object{{"id", "r1"}, {"name", "Ayaz Pide"}});
  openLearned();
  ASSERT_EQ(reads().size(), 1u);
  // r2 is listed before r1, but Ayaz Pide sorts before Zeytin. The keys therefore go out with r1
  // first, after the fixed row.
  answer(reads().back(), json::parse(R"({"approved": {}, "proposal": {"values": {"pickupServiceSeconds": 150,
      "restaurantPrepDelaySeconds": {"r2": 30, "r1": 60}}, "computedAt": "2026-03-10T06:00:00Z"},
      "restaurantNames": {"r2": "Zeytin"}, "updatedAt": "v1"})"));
  auto* all = find<QPushButton>(QStringLiteral("h3-learned-approve-all"));
  ASSERT_TRUE(all && all->isVisibleTo(window.get()));
  EXPECT_TRUE(find<QLabel>(QStringLiteral("h3-learned-computed"))->text().startsWith(QStringLiteral("Son hesap: ")));
  // The fake centre still says v1; a refresh would overwrite the v2 checked below.
  holdCenters = true;
  ASSERT_TRUE(userClick(all));
  const int index = last("POST", "/h3-learned-values/approve");
  ASSERT_GE(index, 0);
  EXPECT_EQ(json::serialize(bodyOf(index)),
            R"({"keys":["pickupServiceSeconds","restaurant:r1","restaurant:r2"],"expectedUpdatedAt":"v1"})");
  EXPECT_TRUE(learned->busy());
  answer(index,
         json::parse(R"({"approved": {"pickupServiceSeconds": 150}, "proposal": {"values": {}}, "updatedAt": "v2"})"));
  EXPECT_EQ(data::textOf(data::member(ws->center(), "updatedAt")), QStringLiteral("v2"));
  // The reply is the new document and has no proposals left, so there is nothing to approve
  // together.
  EXPECT_FALSE(all->isVisibleTo(window.get()));
  // A changed centre stamp normally starts a new read. Here the centre and the document both say
  // v2, so none is needed.
  EXPECT_EQ(reads().size(), 1u);  // the version the approval left is the document's own
}

TEST_F(LearnedTest, ApprovingOneRowKeepsTheOtherRows) {
  restaurants.push_back(json::object{{"id", "r1"}, {"name", "Ayaz Pide"}});
  openLearned();
  answer(reads().back(), json::parse(R"({"approved": {}, "proposal": {"values": {"pickupServiceSeconds": 150,
      "restaurantPrepDelaySeconds": {"r1": 60}}}, "updatedAt": "v1"})"));
  // Watches the row that is not approved: both pointers turn null if the section rebuilds every
  // row.
  QPointer<QWidget> row = find<QWidget>(QStringLiteral("h3-learned-restaurant:r1"));
  QPointer<QPushButton> other = find<QPushButton>(QStringLiteral("h3-learned-approve-restaurant:r1"));
  ASSERT_TRUE(row && other);
  ASSERT_TRUE(userClick(find<QPushButton>(QStringLiteral("h3-learned-approve-pickupServiceSeconds"))));
  EXPECT_FALSE(other->isEnabled()) << "the rows wait while an approval runs";
  answer(last("POST", "/h3-learned-values/approve"), json::parse(R"({"approved": {"pickupServiceSeconds": 150},
      "proposal": {"values": {"restaurantPrepDelaySeconds": {"r1": 60}}}, "updatedAt": "v2"})"));
  // Widgets released with deleteLater() die only when this event is delivered. Without it a row
  // already marked for deletion would still look alive.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The approved row is made anew without its button; the restaurant's row and button stay.
  EXPECT_TRUE(row);
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->isEnabled());
  EXPECT_FALSE(find<QPushButton>(QStringLiteral("h3-learned-approve-pickupServiceSeconds")));
}

TEST_F(LearnedTest, AnOlderLoadThatAnswersLastIsDropped) {
  openLearned();
  const int first = reads().back();
  // The centre moves on: a second load starts while the first still runs.
  ws->writeCenterMembers(QStringLiteral("c1"), json::object{{"updatedAt", "v2"}});
  // The new stamp differs from what the section has loaded, which makes it read again without
  // waiting for the first answer.
  spinEvents();
  ASSERT_EQ(reads().size(), 2u);
  // Answered in reverse: the newer read brings 1.5, then the older one 0.5. Taking whichever comes
  // last would leave the outdated factor.
  answer(reads().back(), json::parse(R"({"approved": {"speedFactor": 1.5}})"));
  answer(first, json::parse(R"({"approved": {"speedFactor": 0.5}})"));
  ASSERT_TRUE(learned->document());
  EXPECT_EQ(data::number(data::member(data::member(*learned->document(), "approved"), "speedFactor")), 1.5);
}

// The approval carries the document's stamp exactly as read (left out when it has none);
// a stamp of another kind sends nothing, shows the failure and reads the document again.
TEST_F(LearnedTest, TheApprovalCarriesTheStampAsReadOrSendsNothing) {
  openLearned();
  // Every round ends with one more read, which the next round answers with its own stamp; loads
  // keeps the expected total.
  int loads = 1;
  // An empty entry means the document has no updatedAt at all. The others are a text, null, a
  // number, a truth value, an object and an array.
  for (const char* stamp : {R"("v1")", "", "null", "7", "true", "{}", R"(["v1"])"}) {
    SCOPED_TRACE(stamp);
    std::string doc = R"({"proposal": {"values": {"speedFactor": 1.1}})";
    if (*stamp) doc += std::string(R"(, "updatedAt": )") + stamp;
    doc += "}";
    answer(reads().back(), json::parse(doc));
    // A missing stamp and a null one are treated alike: the approval goes out without
    // expectedUpdatedAt.
    const json::value read = *stamp ? json::parse(stamp) : json::value(nullptr);
    const auto before = sent("POST", "/h3-learned-values/approve").size();
    ASSERT_TRUE(userClick(find<QPushButton>(QStringLiteral("h3-learned-approve-speedFactor"))));
    spinEvents();
    if (read.is_string() || read.is_null()) {
      ASSERT_EQ(sent("POST", "/h3-learned-values/approve").size(), before + 1);
      const json::object body = bodyOf(last("POST", "/h3-learned-values/approve"));
      EXPECT_EQ(body.contains("expectedUpdatedAt"), read.is_string());
      if (read.is_string()) EXPECT_EQ(body.at("expectedUpdatedAt"), read);
      // Refusing the approval makes the section read the document again, just as a stamp of the
      // wrong kind does, so both branches meet the check below.
      refuse(last("POST", "/approve"), 409, "Değerler değişti.");
    } else {
      EXPECT_EQ(sent("POST", "/h3-learned-values/approve").size(), before) << "a stamp of another kind is never sent";
      EXPECT_TRUE(find<components::InlineBanner>(QStringLiteral("h3-learned-error"))->isVisibleTo(window.get()));
    }
    EXPECT_EQ(reads().size(), size_t(++loads)) << "the document is read again";
  }
}

// An approval answered with something that is not the document keeps the rows as they were
// and reads the document again, never takes an empty one.
TEST_F(LearnedTest, AnApprovalReplyThatIsNoDocumentIsReadAgain) {
  openLearned();
  for (const char* reply : {R"("x")", "7", "true", "[]", "null"}) {
    SCOPED_TRACE(reply);
    // Answers the read left over from the round before, which puts the proposal and its button
    // back.
    answer(reads().back(), json::parse(R"({"proposal": {"values": {"speedFactor": 1.1}}, "updatedAt": "v1"})"));
    const auto loads = reads().size();
    ASSERT_TRUE(userClick(find<QPushButton>(QStringLiteral("h3-learned-approve-speedFactor"))));
    answer(last("POST", "/h3-learned-values/approve"), json::parse(reply));
    // Even null and an empty array must not replace the document: the one from before the click
    // stays until the new read is answered.
    ASSERT_TRUE(learned->document());
    EXPECT_FALSE(learned->document()->empty()) << "the rows are never emptied by the reply";
    EXPECT_EQ(reads().size(), loads + 1) << "the document is read again";
  }
}

TEST_F(LearnedTest, ARefusedApprovalShowsABannerAndReadsAgain) {
  openLearned();
  answer(reads().back(), json::parse(R"({"proposal": {"values": {"speedFactor": 1.1}}, "updatedAt": "v1"})"));
  EXPECT_FALSE(find<QPushButton>(QStringLiteral("h3-learned-approve-all"))->isVisibleTo(window.get()));  // one proposal
  ASSERT_TRUE(userClick(find<QPushButton>(QStringLiteral("h3-learned-approve-speedFactor"))));
  // The banner and the second read go together: the message explains the refusal, and the read
  // fetches the values that changed meanwhile.
  refuse(last("POST", "/approve"), 409, "Değerler değişti.");
  EXPECT_TRUE(find<components::InlineBanner>(QStringLiteral("h3-learned-error"))->isVisibleTo(window.get()));
  EXPECT_EQ(reads().size(), 2u);
}
