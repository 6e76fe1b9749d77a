// The settings screen over a scripted service: the chooser by width, the group keys, the
// centre setting form with a stale version, the sound switch and the shortcut table; the
// staff accounts page and the device session texts.
#include "app/kit/forms/forms_fixture.h"

#include "core/api.h"
#include "core/memory_preferences.h"
#include "features/settings/settings_view.h"
#include "features/shifts/staff_accounts.h"
#include "kit/key_hint.h"
#include "kit/notice_host.h"
#include "kit/preference_changes.h"
#include "kit/status_pill.h"
#include "kit/forms/contract_dialog.h"
#include "kit/theme.h"
#include "support/press_check.h"
#include "support/fit_check.h"

#include <QPointer>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QHelpEvent>
#include <QTest>

using velmora::test::userClick;

// Drives the settings screen, the staff accounts page and the device sessions with real clicks and
// key presses, against a scripted service and a clock the tests advance by hand. Tests change the
// served records or set onChange, act on a widget, let events run, and then check the widgets and
// the log of requests. The forms opened are separate top-level windows, so they are looked up in
// the application, and a test must close what it opened or the next lookup may find it. Tests of
// in-place updates hold row pointers across reads to prove that the same widgets remain. This
// printer stands beside QString at global scope so that GoogleTest shows readable text in
// failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using namespace forms_test;

// Shared by the screen, staff and session tests. Its helpers look at visible widgets or at the
// request log, not at private state.
class SettingsScreen : public FormsFixture {
 protected:
  MemoryPreferences preferences;
  // The default width of 1200 gives the side list; pass less than 980 for the strip of tabs. The
  // view is shown and events run before it is returned, because visibility and layout are checked
  // right away.
  std::unique_ptr<SettingsView> make(const QString& group, int width = 1200) {
    auto view = std::make_unique<SettingsView>(*ws, nullptr, preferences, group, [] {}, [](const json::object&) {}, [] {}, [] {});
    view->resize(width, 800);
    view->show();
    spinEvents();
    return view;
  }
  // A missing widget and a hidden one both give false, so a false result alone does not prove that
  // the widget was never made.
  static bool shown(QWidget* root, const QString& name) {
    auto* w = root->findChild<QWidget*>(name);
    return w && w->isVisible();
  }
  // Hidden labels are left out, so a text kept in an invisible row does not count as shown.
  static QStringList labels(QWidget* root) {
    QStringList out;
    for (auto* l : root->findChildren<QLabel*>())
      if (l->isVisible()) out << l->text();
    return out;
  }
  // The contract form on screen after up to 50 rounds of events, or null.
  static forms::ContractDialog* openForm() {
    // A form may need several rounds of events before it appears, as it can wait for a read. The
    // bound keeps a form that never opens from hanging the test, and the caller then gets null.
    forms::ContractDialog* form = nullptr;
    for (int i = 0; i < 50 && !form; ++i) {
      spinEvents();
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<forms::ContractDialog*>(w); d && d->isVisible()) form = d;
    }
    return form;
  }
  // Empty when no notice is up, so a check for a sentence fails plainly instead of reading through
  // a null pointer.
  static QStringList noticeTexts(const components::NoticeHost& host) {
    QStringList out;
    if (host.current())
      for (auto* l : host.current()->findChildren<QLabel*>()) out << l->text();
    return out;
  }
  // A stamp of another kind: no form opens, nothing is sent and the notice says why.
  void expectRefused(forms::ContractDialog* form, std::size_t sentBefore, const components::NoticeHost& host) {
    EXPECT_EQ(form, nullptr) << "no form opens";
    // Closes a form that opened against expectation, so that the next case does not take it for
    // its own.
    if (form) form->cancel();
    spinEvents();
    EXPECT_EQ(changes().size(), sentBefore) << "nothing is sent";
    EXPECT_TRUE(noticeTexts(host).contains(QStringLiteral("Sunucudan gelen yanıt okunamadı.")))
        << noticeTexts(host).join(u'|').toStdString();
  }
  // Submits the form and waits while it sends (it closes and goes once its change is sent).
  static void submitAndWait(forms::ContractDialog* form) {
    // The dialog may be deleted while events run. The guarded pointer turns null then, and the
    // loop ends without calling busy() on a dead object.
    const QPointer<forms::ContractDialog> sending(form);
    form->submit();
    for (int i = 0; i < 50 && sending && sending->busy(); ++i) spinEvents();
  }
  // A stamp as a test case: as read (and sent back as `sent`), or of another kind (nothing sent).
  struct StampCase {
    const char* name;
    // An empty optional removes the member, while a JSON null keeps it with a null value.
    std::optional<json::value> stamp;  // none: the member is missing
    std::optional<json::value> sent;   // none: nothing is sent
  };
  // Three stamps may be sent: a text goes back unchanged, milliseconds included, and both null and
  // a missing member go back as null. A number, a boolean, an object and a list must send nothing,
  // even when the object or the list holds a good stamp inside.
  static std::vector<StampCase> updatedAtCases() {
    return {{"a text", json::value("2026-03-02T08:00:00.123Z"), json::value("2026-03-02T08:00:00.123Z")},
            {"null", json::value(nullptr), json::value(nullptr)},
            {"missing", std::nullopt, json::value(nullptr)},
            {"a number", json::value(1772438400), std::nullopt},
            {"true", json::value(true), std::nullopt},
            {"an object", json::value(json::object{{"at", "2026-03-02T08:00:00Z"}}), std::nullopt},
            {"a list", json::value(json::array{"2026-03-02T08:00:00Z"}), std::nullopt}};
  }
  static void setStamp(json::object& record, const StampCase& c) {
    // The erase matters when one record is reused over several cases, since the stamp of the case
    // before would otherwise stay.
    if (c.stamp)
      record["updatedAt"] = *c.stamp;
    else
      record.erase("updatedAt");
  }
};

// Checks both sides of the limit on one view, 979 and then 980 pixels, so the layout must also
// switch on a resize and not just when the view is made.
TEST_F(SettingsScreen, TheChooserIsTabsBelow980AndASideListFrom980) {
  auto view = make(QStringLiteral("setup"), 979);
  EXPECT_FALSE(view->wide());
  // The sign-out button tells the two layouts apart here: it is visible with the side list and not
  // with the tabs.
  EXPECT_FALSE(shown(view.get(), QStringLiteral("settings-sign-out")));
  view->resize(980, 800);
  spinEvents();
  EXPECT_TRUE(view->wide());
  EXPECT_TRUE(shown(view.get(), QStringLiteral("settings-sign-out")));
  EXPECT_EQ(settings::settingsGroups(true).size(), 12);
  EXPECT_EQ(settings::settingsGroups(false).at(9).subtitle, QStringLiteral("Parola ve hesap silme"));
}

// The page shown and the entry highlighted are separate. An unknown key falls back to setup for
// both, while address-changes is a page of its own that keeps the operations entry lit.
TEST_F(SettingsScreen, GroupKeysChooseThePageAndTheHighlight) {
  struct Case {
    const char* key;
    const char* section;
    const char* highlight;
  };
  for (const Case& c : {Case{"nope", "setup", "setup"}, Case{"address-changes", "address-changes", "operations"},
                        Case{"balance", "balance", "balance"}, Case{"shifts", "shifts", "shifts"}}) {
    auto view = make(QString::fromLatin1(c.key));
    EXPECT_EQ(view->group(), QLatin1String(c.section)) << c.key;
    EXPECT_EQ(view->highlight(), QLatin1String(c.highlight)) << c.key;
  }
  auto view = make(QStringLiteral("operations"));
  // Reaches the subpage by its button this time, to show that the click gives the same page and
  // highlight as the key does.
  ASSERT_TRUE(userClick(view->findChild<QPushButton*>(QStringLiteral("settings-dropoff-address-changes-button"))));
  spinEvents();
  EXPECT_EQ(view->group(), QStringLiteral("address-changes"));
  EXPECT_EQ(view->highlight(), QStringLiteral("operations"));
  view->showPage(QStringLiteral("operations"));  // what the page's back action does
  EXPECT_EQ(view->group(), QStringLiteral("operations"));
}

TEST_F(SettingsScreen, AStaleCapacityEditShowsTheServicesSentenceInTheForm) {
  // Answers the change with a conflict and checks its path on the way. The form must then show the
  // service's own message.
  onChange = [](const http::Request& r) -> std::optional<http::Response> {
    EXPECT_TRUE(r.url.path().endsWith(QLatin1String("/centers/c1/courier-capacity"))) << r.url.path().toStdString();
    return FakeHttpClient::json(409, R"({"message":"Kayıt bu arada değişti. Sayfayı yenileyip tekrar deneyin.","code":"CENTER_VERSION_CONFLICT"})");
  };
  // The forms are built from the contracts, which have to be loaded before the button is pressed.
  Contracts::loadFile(Contracts::assetPath());
  auto view = make(QStringLiteral("dispatch"));
  ASSERT_TRUE(userClick(view->findChild<QPushButton*>(QStringLiteral("settings-automatic-capacity-button"))));
  forms::ContractDialog* form = nullptr;
  for (int i = 0; i < 50 && !form; ++i) {
    spinEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<forms::ContractDialog*>(w); d && d->isVisible()) form = d;
  }
  ASSERT_TRUE(form);
  EXPECT_NE(form->findChild<QWidget*>(QStringLiteral("automatic-capacity-scope")), nullptr);
  // Writes straight into the form's values, passing over its input fields; the test is about the
  // submit and not about typing.
  form->values()["maxActivePackagesPerCourier"] = 6;
  form->submit();
  // Waits for the refusal to arrive. The form stays open on an error, so the plain pointer remains
  // usable here.
  for (int i = 0; i < 50 && form->busy(); ++i) spinEvents();
  ASSERT_TRUE(form->error());
  EXPECT_EQ(*form->error(), QStringLiteral("Kayıt bu arada değişti. Sayfayı yenileyip tekrar deneyin."));
  EXPECT_TRUE(form->isVisible()) << "the form stays open";
  const auto sent = bodyOf(changes().back()).as_object();
  // The stamp sent is the one the centre was read with, which is what lets the service notice a
  // stale edit.
  EXPECT_EQ(sent.at("expectedUpdatedAt"), json::value("2026-03-01T10:00:00Z"));
  // The form is still open after the refusal and would be found by a later search of the top-level
  // windows.
  form->cancel();
  spinEvents();
}

// The centre's forms send its `updatedAt` back exactly as read (null when missing); one of
// another kind opens no form, says the reply could not be read and reads the centre again,
// instead of sending "" as the stamp.
TEST_F(SettingsScreen, ACentreFormSendsTheStampAsReadOrOpensNoForm) {
  Contracts::loadFile(Contracts::assetPath());
  auto view = make(QStringLiteral("dispatch"));
  components::NoticeHost host(view.get(), clock);
  for (const StampCase& c : updatedAtCases()) {
    SCOPED_TRACE(c.name);
    // Changes the record the service holds, not the view. The button reads the centre before it
    // opens the form, so the new stamp arrives without making the view again.
    setStamp(centre.center, c);
    // A notice left from the case before carries the same sentence and would satisfy the check in
    // this one.
    host.clear();
    const size_t sentBefore = changes().size();
    const int readsBefore = reads(QStringLiteral("/centers"));
    ASSERT_TRUE(userClick(view->findChild<QPushButton*>(QStringLiteral("settings-automatic-capacity-button"))));
    forms::ContractDialog* form = openForm();
    if (!c.sent) {
      expectRefused(form, sentBefore, host);
      EXPECT_EQ(reads(QStringLiteral("/centers")), readsBefore + 2) << "the read before the form and one again";
      continue;
    }
    ASSERT_NE(form, nullptr);
    // A changed value gives the form something to send; the stamp is what is under test.
    form->values()["maxActivePackagesPerCourier"] = 6;
    submitAndWait(form);
    // Exactly one change must go out, and the last one in the log is then known to be this form's.
    ASSERT_EQ(changes().size(), sentBefore + 1);
    const auto sent = bodyOf(changes().back()).as_object();
    ASSERT_TRUE(sent.contains("expectedUpdatedAt")) << json::serialize(sent);
    EXPECT_EQ(sent.at("expectedUpdatedAt"), *c.sent) << json::serialize(sent);
    // Closes a form that is still there, so the next case starts with none on screen.
    if (auto* open = openForm()) open->cancel();
    spinEvents();
  }
}

// The sound setting is a switch (the white thumb at the right end of the brand track when
// on, at the left end of the strong-line track when off) flipped by a click on its centre
// or by Space.
TEST_F(SettingsScreen, TheSoundSwitchStoresAndNotifiesAndTheShortcutFollowsTheFinanceRight) {
  // The colours compared below come from the theme, so it must be applied before the view is made
  // and painted.
  theme::applyDesktopTheme(*qApp);
  auto view = make(QStringLiteral("app"));
  auto* sound = view->findChild<QCheckBox*>(QStringLiteral("notification-sound"));
  ASSERT_TRUE(sound);
  EXPECT_TRUE(sound->isChecked()) << "on while never set";
  const QString white = QColor(Qt::white).name(), brand = theme::color(theme::brand).name(),
                strong = theme::color(theme::strongLine).name();
  // The indicator's own rectangle inside the check box. The click further down goes to its centre
  // and not to the label's text.
  const QRect track = velmora::test::indicatorRect(sound);
  EXPECT_GE(track.width(), track.height() * 3 / 2) << "a track, not a square box";
  // The pair holds the left end and then the right one: brand and white means on, with the thumb
  // at the right. After the click white comes first, beside the strong line colour.
  EXPECT_EQ(velmora::test::indicatorEnds(view.get(), sound), std::make_pair(brand, white));
  const int before = components::preferenceChanges().value();
  QTest::mouseClick(sound, Qt::LeftButton, {}, track.center());
  spinEvents();
  EXPECT_EQ(preferences.value(QStringLiteral("notification.sound")), QVariant(false));
  // One click must raise the counter by exactly one; a second step would mean that the change was
  // announced twice.
  EXPECT_EQ(components::preferenceChanges().value(), before + 1);
  EXPECT_EQ(velmora::test::indicatorEnds(view.get(), sound), std::make_pair(white, strong));
  // The key press needs the focus on the switch, which the mouse click alone is not relied on to
  // give.
  sound->setFocus();
  QTest::keyClick(sound, Qt::Key_Space);
  spinEvents();
  EXPECT_EQ(preferences.value(QStringLiteral("notification.sound")), QVariant(true));
  preferences.setValue(QStringLiteral("notification.sound"), false);  // the top bar's button
  // A preference written elsewhere reaches the open page through this counter, and the switch
  // follows without being touched.
  components::preferenceChanges().bump();
  EXPECT_FALSE(sound->isChecked());

  // Without the finance right the digit 7 is left out of the range, so the table does not promise
  // a key that this user lacks.
  EXPECT_EQ(settings::screenSwitchDigits(false), QStringLiteral("1–6, 8"));
  EXPECT_EQ(settings::screenSwitchDigits(true), QStringLiteral("1–8"));
  QStringList keys;
  for (auto* k : view->findChildren<components::KeyHint*>(QStringLiteral("shortcut-key"))) keys << k->accessibleName();
  // The expected text is built from the signed-in user's right, so the check holds whichever role
  // the fixture signs in with.
  EXPECT_TRUE(keys.contains(QStringLiteral("Ctrl+") + settings::screenSwitchDigits(api->canWriteFinance()))) << keys.join(u'|').toStdString();
}

TEST_F(SettingsScreen, AGroupSubtitleOpensAfter700msOnTheClock) {
  auto view = make(QStringLiteral("setup"));
  auto* item = view->findChild<QPushButton*>(QStringLiteral("settings-tab-dispatch"));
  ASSERT_TRUE(item && item->isVisible());
  // Sends the enter event straight to the button, so the test does not depend on where the real
  // pointer is.
  auto enter = [&] {
    QEnterEvent e(QPointF(5, 5), item->mapToGlobal(QPointF(5, 5)), item->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(item, &e);
  };
  auto leave = [&] {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(item, &e);
  };
  enter();
  QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), item->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(item, &help);  // the system's own tooltip event opens nothing
  EXPECT_TRUE(view->groupTip().isEmpty());
  // Time moves only by these calls: 699 ms is one short of the delay, and the next single
  // millisecond reaches 700.
  clock.advance(699);
  EXPECT_TRUE(view->groupTip().isEmpty());
  clock.advance(1);
  EXPECT_EQ(view->groupTip(), item->toolTip());
  // Guards the comparison above, which two empty texts would also pass.
  EXPECT_FALSE(item->toolTip().isEmpty());
  // leaving closes it, and coming back counts the full delay again
  leave();
  EXPECT_TRUE(view->groupTip().isEmpty());
  enter();
  clock.advance(400);
  leave();
  enter();
  // 800 ms have passed since the first enter but only 400 since the second, so the tip must stay
  // closed. The 300 added below complete 700.
  clock.advance(400);
  EXPECT_TRUE(view->groupTip().isEmpty()) << "a leave restarts the count";
  clock.advance(300);
  EXPECT_EQ(view->groupTip(), item->toolTip());
  leave();
}

// ---- staff accounts and device sessions ------------------------------------------------------

TEST_F(SettingsScreen, StaffRowsShowTheOwnerWithoutEditAndOthersWithEdit) {
  // One account of each kind: an owner, one with another role, and one without a role. The last
  // shows that the owner's label and the missing edit button are decided separately.
  centre.on(
      "", QStringLiteral("/center/accounts/staff"),
      json::array{
          json::object{
              {"id", "s1"}, {"fullName", "Elif Yılmaz"}, {"email", "sahip@x.test"}, {"centerStaffRole", "OWNER"}},
          json::object{
              {"id", "s2"}, {"fullName", "Zeynep Demir"}, {"centerStaffRole", "OPERATIONS"}, {"status", "ACTIVE"}},
          json::object{{"id", "s3"}, {"fullName", "Rolü Yok"}, {"email", "yok@x.test"}}});
  StaffAccounts page(*ws);
  page.show();
  spinEvents();
  ASSERT_EQ(page.rows().size(), 3);
  EXPECT_TRUE(shown(&page, QStringLiteral("staff-owner-s1")));
  // The owner's row has no edit button at all; it is not merely hidden.
  EXPECT_EQ(page.findChild<QPushButton*>(QStringLiteral("staff-edit-s1")), nullptr);
  EXPECT_TRUE(shown(&page, QStringLiteral("staff-edit-s2")));
  EXPECT_TRUE(shown(&page, QStringLiteral("staff-edit-s3"))) << "a missing role reads as owner but stays editable";
  const QStringList texts = labels(&page);
  EXPECT_TRUE(texts.contains(QStringLiteral("Ana yetkili · sahip@x.test")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Operasyon")));
  // The heading counts all listed accounts, the owner included.
  EXPECT_TRUE(texts.contains(QStringLiteral("HESAPLAR · 3")));
}

// Runs the page once for each role without the staff right. The lock must stand in place of the
// list and the header, and the request must not be made at all.
TEST_F(SettingsScreen, UsersWithoutTheStaffRightSeeOnlyTheLock) {
  for (const char* role : {"FINANCE", "OPERATIONS", "VIEWER"}) {
    // The workspace was made with the old api, so it goes first, before that api is replaced.
    ws.reset();
    api = makeApi();
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), role));
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    ASSERT_FALSE(api->canManageStaff()) << role;
    const int before = reads(QStringLiteral("/center/accounts/staff"));
    // Handed to the page, whose lock must keep this header out of sight as well.
    auto* header = new QLabel(QStringLiteral("başlık"));
    StaffAccounts page(*ws, {header});
    page.show();
    spinEvents();
    EXPECT_TRUE(page.locked());
    EXPECT_TRUE(labels(&page).contains(QStringLiteral("Alt hesapları yalnız ana yetkili yönetebilir."))) << role;
    EXPECT_FALSE(labels(&page).contains(QStringLiteral("başlık")));
    // Compared with a count taken before the page was made, because making the page is what would
    // start a read.
    EXPECT_EQ(reads(QStringLiteral("/center/accounts/staff")), before) << "nothing is read";
  }
}

// Reads used to be applied as they arrived, so an older list answered last replaced the
// newer one.
TEST_F(SettingsScreen, AnOlderStaffReadAnsweredLastIsDropped) {
  // Holds the answers back, so the test decides in which order the two reads finish.
  holdReads = true;
  StaffAccounts page(*ws);
  page.load();
  spinEvents();
  const auto held = http->matching(QStringLiteral("GET"), QStringLiteral("/center/accounts/staff"));
  // Two reads from a single load() call: making the page already starts the first.
  ASSERT_EQ(held.size(), 2u);
  // The later request is answered first. The older answer then comes last and must not replace the
  // new list.
  http->reply(held[1], 200, wrap(json::array{json::object{{"id", "new"}, {"fullName", "Yeni"}}}));
  spinEvents();
  http->reply(held[0], 200, wrap(json::array{json::object{{"id", "old"}, {"fullName", "Eski"}}}));
  spinEvents();
  ASSERT_EQ(page.rows().size(), 1);
  EXPECT_EQ(page.rows().front().at("id"), json::value("new"));
}

// Ending a session removes only its row; a refused end keeps the row and shows the
// service's sentence.
TEST_F(SettingsScreen, EndingADeviceSessionDropsOnlyThatRowAndAFailureKeepsIt) {
  // Three sessions, one marked as the current device. That one shows its mark and offers no button
  // to end it, since the other two are the ones that can be closed from here.
  centre.on(
      "GET", QStringLiteral("/center/accounts/staff/sessions"),
      json::array{
          json::object{{"deviceSessionId", "d1"}, {"deviceLabel", "Masaüstü"}, {"fullName", "Elif"}, {"current", true}},
          json::object{{"deviceSessionId", "d2"}, {"deviceLabel", "Dizüstü"}, {"fullName", "Zeynep"}},
          json::object{{"deviceSessionId", "d3"}, {"deviceLabel", "Tablet"}, {"fullName", "Can"}}});
  QWidget window;
  window.resize(900, 700);
  auto* host = new components::NoticeHost(&window, clock);
  // The window is the parent of both the notice host and the page and deletes them at the end of
  // the test.
  auto* sessions = new DeviceSessions(*ws, nullptr, &window);
  sessions->setGeometry(0, 0, 900, 700);
  window.show();
  spinEvents();
  ASSERT_TRUE(sessions->rows());
  ASSERT_EQ(sessions->rows()->size(), 3);
  EXPECT_NE(sessions->findChild<QWidget*>(QStringLiteral("device-session-current")), nullptr);
  EXPECT_EQ(sessions->findChild<QPushButton*>(QStringLiteral("device-session-end-d1")), nullptr) << "this device has no end";

  // Presses a row's end button and then accepts the confirmation. An assertion that fails here
  // leaves only this lambda, so the test goes on with its own checks.
  auto endAndAccept = [&](const QString& id) {
    auto* button = sessions->findChild<QPushButton*>(QStringLiteral("device-session-end-") + id);
    ASSERT_TRUE(button && button->isVisible()) << id.toStdString();
    ASSERT_TRUE(userClick(button));
    spinEvents();
    QPushButton* accept = nullptr;
    // The confirmation is found by name among all widgets of the application, because it need not
    // be a child of the page.
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == QLatin1String("confirmAccept") && w->isVisible()) accept = qobject_cast<QPushButton*>(w);
    ASSERT_NE(accept, nullptr);
    ASSERT_TRUE(userClick(accept));
    spinEvents();
    // A second round lets the answer to the change reach the rows after the first has sent it.
    spinEvents();
  };
  auto ids = [&] {
    QStringList out;
    for (const auto& r : *sessions->rows()) out << QString::fromStdString(std::string(r.at("deviceSessionId").as_string()));
    return out;
  };

  // The first attempt is refused with a sentence of the service's own, which must appear in the
  // notice unchanged.
  onChange = [](const http::Request& r) -> std::optional<http::Response> {
    EXPECT_TRUE(r.url.path().endsWith(QLatin1String("/center/accounts/staff/sessions/d2/end"))) << r.url.path().toStdString();
    return FakeHttpClient::json(409, R"({"message":"Oturum zaten kapanmış.","code":"SESSION_CLOSED"})");
  };
  endAndAccept(QStringLiteral("d2"));
  EXPECT_EQ(ids(), (QStringList{QStringLiteral("d1"), QStringLiteral("d2"), QStringLiteral("d3")})) << "a failure keeps the row";
  ASSERT_NE(host->current(), nullptr);
  QStringList noticeTexts;
  for (auto* l : host->current()->findChildren<QLabel*>()) noticeTexts << l->text();
  EXPECT_TRUE(noticeTexts.contains(QStringLiteral("Oturum zaten kapanmış."))) << noticeTexts.join(u'|').toStdString();
  // The button must still be there, because the second attempt below presses it again.
  EXPECT_TRUE(sessions->findChild<QPushButton*>(QStringLiteral("device-session-end-d2"))->isVisible());

  onChange = [](const http::Request&) -> std::optional<http::Response> { return FakeHttpClient::json(200, wrap(json::object{})); };
  // Remembered before the accepted end, so the comparison below shows that this row was not made
  // anew.
  QWidget* d3 = sessions->rowWidget(QStringLiteral("d3"));
  endAndAccept(QStringLiteral("d2"));
  EXPECT_EQ(ids(), (QStringList{QStringLiteral("d1"), QStringLiteral("d3")}));
  EXPECT_EQ(sessions->rowWidget(QStringLiteral("d3")), d3) << "the other rows stay as they were";
  EXPECT_EQ(sessions->findChild<QWidget*>(QStringLiteral("device-session-d2")), nullptr);
  EXPECT_TRUE(sessions->findChild<QWidget*>(QStringLiteral("device-session-d3"))->isVisible());
  const auto ends = http->matching(QStringLiteral("POST"), QStringLiteral("/center/accounts/staff/sessions/d2/end"));
  // The refused attempt and the accepted one make two requests; a repeat sent by the page itself
  // would make more.
  EXPECT_EQ(ends.size(), 2u);
}

// A new read keeps the rows of the sessions still listed (focus and hover stay on them),
// updates their texts, adds the new ones in the reply's order and drops the ones gone.
TEST_F(SettingsScreen, ADeviceSessionReadUpdatesTheShownRowsInPlace) {
  // The handler refers to this variable, so assigning a new list changes what the next load()
  // receives. It must outlive the requests made in this test.
  json::array list{json::object{{"deviceSessionId", "d1"}, {"deviceLabel", "Masaüstü"}, {"fullName", "Elif"}, {"current", true}},
                   json::object{{"deviceSessionId", "d2"}, {"deviceLabel", "Dizüstü"}, {"fullName", "Zeynep"}},
                   json::object{{"deviceSessionId", "d3"}, {"deviceLabel", "Tablet"}, {"fullName", "Can"}}};
  centre.on("GET", QStringLiteral("/center/accounts/staff/sessions"),
            [&list](const http::Request&) { return std::optional(velmora::test::FakeCentre::reply(list)); });
  QWidget window;
  window.resize(900, 700);
  auto* sessions = new DeviceSessions(*ws, nullptr, &window);
  sessions->setGeometry(0, 0, 900, 700);
  window.show();
  window.activateWindow();  // focus is only had by a widget of the active window
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  spinEvents();
  // These pointers are the heart of the test: equal addresses after the next read prove that the
  // widgets were kept and not replaced by look-alikes.
  QWidget* d1 = sessions->rowWidget(QStringLiteral("d1"));
  QWidget* d2 = sessions->rowWidget(QStringLiteral("d2"));
  auto* end2 = sessions->findChild<QPushButton*>(QStringLiteral("device-session-end-d2"));
  ASSERT_TRUE(d1 && d2 && end2 && sessions->rowWidget(QStringLiteral("d3")));
  // Focus is lost when a widget is deleted, so it also shows whether the button survived.
  end2->setFocus();

  // d2 renamed and moved first, d3 gone, d4 new
  list = json::array{json::object{{"deviceSessionId", "d2"}, {"deviceLabel", "İş dizüstü"}, {"fullName", "Zeynep"}},
                     json::object{{"deviceSessionId", "d1"}, {"deviceLabel", "Masaüstü"}, {"fullName", "Elif"}, {"current", true}},
                     json::object{{"deviceSessionId", "d4"}, {"deviceLabel", "Telefon"}, {"fullName", "Deniz"}}};
  sessions->load();
  spinEvents();
  spinEvents();
  EXPECT_EQ(sessions->rowWidget(QStringLiteral("d1")), d1);
  EXPECT_EQ(sessions->rowWidget(QStringLiteral("d2")), d2);
  EXPECT_EQ(sessions->findChild<QPushButton*>(QStringLiteral("device-session-end-d2")), end2);
  EXPECT_TRUE(end2->hasFocus()) << "the focused button survives the read";
  EXPECT_EQ(sessions->rowWidget(QStringLiteral("d3")), nullptr);
  // The widget itself must be gone, not just its entry in the page's lookup by id.
  EXPECT_EQ(sessions->findChild<QWidget*>(QStringLiteral("device-session-d3")), nullptr);
  QWidget* d4 = sessions->rowWidget(QStringLiteral("d4"));
  ASSERT_NE(d4, nullptr);
  EXPECT_NE(d4->findChild<QPushButton*>(QStringLiteral("device-session-end-d4")), nullptr);
  const QStringList texts = labels(sessions);
  EXPECT_TRUE(texts.contains(QStringLiteral("İş dizüstü")));
  // The old name must vanish from the kept row. Checking the new text alone would miss a label
  // that was added beside the old one.
  EXPECT_FALSE(texts.contains(QStringLiteral("Dizüstü")));
  EXPECT_FALSE(texts.contains(QStringLiteral("Tablet")));
  // Positions are mapped to the page, so rows can be compared whatever widget holds them. The
  // expected order from the top is d2, d1, d4, as in the reply, although d1 used to come first.
  const int y2 = d2->mapTo(sessions, QPoint()).y(), y1 = d1->mapTo(sessions, QPoint()).y(), y4 = d4->mapTo(sessions, QPoint()).y();
  EXPECT_LT(y2, y1);
  EXPECT_LT(y1, y4);
}

// Each read used to make every row again; rows are now kept by id and changed in place.
TEST_F(SettingsScreen, AStaffReadUpdatesTheShownRowsInPlace) {
  // Served by reference as well: each assignment to the list below is what the following load()
  // reads.
  json::array list{json::object{{"id", "s1"}, {"fullName", "Elif Yılmaz"}, {"centerStaffRole", "OWNER"}},
                   json::object{{"id", "s2"}, {"fullName", "Zeynep Demir"}, {"centerStaffRole", "OPERATIONS"}, {"status", "ACTIVE"}},
                   json::object{{"id", "s3"}, {"fullName", "Can Aksoy"}, {"centerStaffRole", "VIEWER"}}};
  centre.on("", QStringLiteral("/center/accounts/staff"),
            [&list](const http::Request&) { return std::optional(velmora::test::FakeCentre::reply(list)); });
  StaffAccounts page(*ws);
  page.resize(700, 900);
  page.show();
  spinEvents();
  ASSERT_EQ(page.rows().size(), 3);
  // Kept to compare addresses after the read; the edit button is followed on its own because it
  // may come and go while its row stays.
  QWidget* s1 = page.rowWidget(QStringLiteral("s1"));
  QWidget* s2 = page.rowWidget(QStringLiteral("s2"));
  auto* edit2 = page.findChild<QPushButton*>(QStringLiteral("staff-edit-s2"));
  ASSERT_TRUE(s1 && s2 && edit2);

  // s2 renamed and suspended and moved first, s3 gone, s4 new
  list = json::array{json::object{{"id", "s2"}, {"fullName", "Zeynep Kaya"}, {"centerStaffRole", "FINANCE"}, {"status", "SUSPENDED"}},
                     json::object{{"id", "s1"}, {"fullName", "Elif Yılmaz"}, {"centerStaffRole", "OWNER"}},
                     json::object{{"id", "s4"}, {"fullName", "Deniz Er"}, {"centerStaffRole", "OPERATIONS"}}};
  page.load();
  spinEvents();
  spinEvents();
  EXPECT_EQ(page.rowWidget(QStringLiteral("s1")), s1);
  EXPECT_EQ(page.rowWidget(QStringLiteral("s2")), s2);
  EXPECT_EQ(page.findChild<QPushButton*>(QStringLiteral("staff-edit-s2")), edit2);
  EXPECT_EQ(page.rowWidget(QStringLiteral("s3")), nullptr);
  EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("staff-row-s3")), nullptr);
  ASSERT_NE(page.rowWidget(QStringLiteral("s4")), nullptr);
  const QStringList texts = labels(&page);
  EXPECT_TRUE(texts.contains(QStringLiteral("Zeynep Kaya")));
  EXPECT_FALSE(texts.contains(QStringLiteral("Zeynep Demir")));
  // The removed account's name must not be left in any visible label.
  EXPECT_FALSE(texts.contains(QStringLiteral("Can Aksoy")));
  EXPECT_TRUE(texts.contains(QStringLiteral("HESAPLAR · 3")));
  auto* pill = s2->findChild<components::StatusPill*>();
  ASSERT_NE(pill, nullptr);
  // The expected text comes from a new pill with the same status, so the check follows the pill's
  // wording and does not repeat it here.
  EXPECT_EQ(pill->text(), components::StatusPill(QStringLiteral("SUSPENDED")).text());
  const int y2 = s2->mapTo(&page, QPoint()).y(), y1 = s1->mapTo(&page, QPoint()).y(),
            y4 = page.rowWidget(QStringLiteral("s4"))->mapTo(&page, QPoint()).y();
  EXPECT_LT(y2, y1);
  EXPECT_LT(y1, y4);

  // a role turned owner drops the edit, and back again brings one
  list = json::array{json::object{{"id", "s2"}, {"fullName", "Zeynep Kaya"}, {"centerStaffRole", "OWNER"}}};
  page.load();
  spinEvents();
  spinEvents();
  // The row outlives the change of role; only its edit button goes, and the owner's mark appears
  // in it.
  EXPECT_EQ(page.rowWidget(QStringLiteral("s2")), s2);
  EXPECT_EQ(page.findChild<QPushButton*>(QStringLiteral("staff-edit-s2")), nullptr);
  EXPECT_TRUE(shown(&page, QStringLiteral("staff-owner-s2")));
  // An empty reply must remove the last row and bring up the sentence for an empty list.
  list = json::array{};
  page.load();
  spinEvents();
  spinEvents();
  EXPECT_EQ(page.rowWidget(QStringLiteral("s2")), nullptr);
  EXPECT_TRUE(labels(&page).contains(QStringLiteral("Henüz alt hesap yok.")));
}

// An account's edit sends its `updatedAt` back exactly as read (null when missing); one of
// another kind sends nothing, says the reply could not be read and reads the list again.
TEST_F(SettingsScreen, AStaffEditSendsTheStampAsReadOrNothing) {
  Contracts::loadFile(Contracts::assetPath());
  // Refilled for each case and served by reference, so the account under edit carries that case's
  // stamp.
  json::array list;
  centre.on("GET", QStringLiteral("/center/accounts/staff"),
            [&list](const http::Request&) { return std::optional(velmora::test::FakeCentre::reply(list)); });
  QWidget window;
  window.resize(800, 700);
  // Stands in the same window as the page, where the refusal's notice can appear.
  components::NoticeHost host(&window, clock);
  auto* page = new StaffAccounts(*ws, {}, &window);
  page->setGeometry(0, 0, 800, 700);
  window.show();
  spinEvents();
  for (const StampCase& c : updatedAtCases()) {
    SCOPED_TRACE(c.name);
    json::object account{{"id", "s2"},
                         {"fullName", "Zeynep Demir"},
                         {"centerStaffRole", "OPERATIONS"},
                         {"status", "ACTIVE"},
                         {"updatedAt", "2026-03-01T10:00:00Z"}};
    // Replaces or removes the good stamp set just above, so the stamp is the only difference
    // between the cases.
    setStamp(account, c);
    list = json::array{json::object{{"id", "s1"}, {"fullName", "Elif Yılmaz"}, {"centerStaffRole", "OWNER"}}, account};
    // The edit uses the account from the page's list, so the list has to be loaded again before
    // the button is pressed.
    page->load();
    spinEvents();
    ASSERT_EQ(page->rows().size(), 2);
    host.clear();
    const size_t sentBefore = changes().size();
    // Taken after the load above, so the read made for setting up the case is not counted.
    const int readsBefore = reads(QStringLiteral("/center/accounts/staff"));
    ASSERT_TRUE(userClick(page->findChild<QPushButton*>(QStringLiteral("staff-edit-s2"))));
    forms::ContractDialog* form = openForm();
    if (!c.sent) {
      expectRefused(form, sentBefore, host);
      // One read here against two for the centre's form: the account is already in the list, and
      // just the read after the refusal is added.
      EXPECT_EQ(reads(QStringLiteral("/center/accounts/staff")), readsBefore + 1) << "the list is read again";
      // A refusal must release the page, or no further edit could be started.
      EXPECT_FALSE(page->busy());
      continue;
    }
    ASSERT_NE(form, nullptr);
    form->values()["fullName"] = "Zeynep Kaya";
    submitAndWait(form);
    ASSERT_EQ(changes().size(), sentBefore + 1);
    // The change goes to the edited account's own path, not to the list's.
    EXPECT_TRUE(http->at(changes().back()).request.url.path().endsWith(QLatin1String("/center/accounts/staff/s2")));
    const auto sent = bodyOf(changes().back()).as_object();
    ASSERT_TRUE(sent.contains("expectedUpdatedAt")) << json::serialize(sent);
    EXPECT_EQ(sent.at("expectedUpdatedAt"), *c.sent) << json::serialize(sent);
    if (auto* open = openForm()) open->cancel();
    spinEvents();
  }
}

// Ids used to be put into the path as they were.
TEST(StaffPaths, IdsAreOneEncodedSegment) {
  EXPECT_EQ(settings::centerSettingPath(QStringLiteral("cnt_1"), QStringLiteral("courier-capacity")),
            QStringLiteral("/centers/cnt_1/courier-capacity"));
  // The slashes are encoded and the dots stay, so the whole id remains one segment and cannot
  // climb up the path.
  EXPECT_EQ(settings::centerSettingPath(QStringLiteral("x/../y"), QStringLiteral("zone-match-mode")),
            QStringLiteral("/centers/x%2F..%2Fy/zone-match-mode"));
  // An id of two dots has nothing to encode and passes through as it is, so the separate check on
  // the path has to refuse it.
  EXPECT_TRUE(api::refusedPath(settings::centerSettingPath(QStringLiteral(".."), QStringLiteral("courier-capacity"))));
  EXPECT_EQ(staff_accounts::staffPath(QStringLiteral("usr_1")), QStringLiteral("/center/accounts/staff/usr_1"));
  // A question mark left as it is would start the query and cut the id short; here it becomes %3F
  // and the equals sign %3D.
  EXPECT_EQ(staff_accounts::staffPath(QStringLiteral("a/../b?x=1")), QStringLiteral("/center/accounts/staff/a%2F..%2Fb%3Fx%3D1"));
}

// Three hours are added before the date is written: 11:03 reads 14:03, and 21:30 passes midnight
// and moves to 6 January. Unreadable text gives an empty string, and an unknown event shows its
// own code.
TEST(DeviceSessionTexts, TimesAtUtcPlusThreeAndEventLabels) {
  EXPECT_EQ(device_sessions::deviceActivityTime(QStringLiteral("2025-01-05T11:03:07Z")), QStringLiteral("5 Ocak 2025 14:03:07"));
  EXPECT_EQ(device_sessions::deviceActivityTime(QStringLiteral("2025-01-05T21:30:00Z")), QStringLiteral("6 Ocak 2025 00:30:00"));
  EXPECT_EQ(device_sessions::deviceActivityTime(QStringLiteral("dün")), QString());
  EXPECT_EQ(device_sessions::eventLabel(QStringLiteral("SIGN_IN")), QStringLiteral("Giriş yaptı"));
  EXPECT_EQ(device_sessions::eventLabel(QStringLiteral("CLOSE")), QStringLiteral("Kapandı"));
  EXPECT_EQ(device_sessions::eventLabel(QStringLiteral("LOCKED")), QStringLiteral("LOCKED"));
}

}  // namespace

namespace {

using namespace forms_test;

// Adds nothing to the fixture; it gives the tests of layout and pixels a suite name of their own.
class SettingsLooks : public SettingsScreen {};

// Below 980 px the groups are a strip; the ones that do not fit are reached through its
// arrows: the forward arrow, pressed at its centre, brings "Uygulama" wholly into sight,
// and a click on it there opens its page.
TEST_F(SettingsLooks, TheStripsArrowsReachTheGroupsOutOfSight) {
  theme::applyDesktopTheme(*qApp);
  // 900 is below the limit of 980 and also too narrow for all the groups, which the arrows need in
  // order to have work.
  auto view = make(QStringLiteral("setup"), 900);
  ASSERT_FALSE(view->wide());
  auto* back = view->findChild<QWidget*>(QStringLiteral("settings-tabs-back"));
  auto* forward = view->findChild<QWidget*>(QStringLiteral("settings-tabs-forward"));
  ASSERT_TRUE(back && forward);
  ASSERT_TRUE(forward->isVisible() && forward->isEnabled());
  EXPECT_TRUE(back->isVisible());
  EXPECT_FALSE(back->isEnabled()) << "nothing out of sight at the left yet";
  QWidget* app = nullptr;
  // The same name is used for the side list's push button and for the strip's entry, so the one
  // that is not a push button is taken.
  for (QWidget* w : view->findChildren<QWidget*>(QStringLiteral("settings-tab-app")))
    if (!qobject_cast<QPushButton*>(w)) app = w;
  ASSERT_TRUE(app);
  QScrollArea* strip = nullptr;  // the strip's own sideways scroll
  // Climbs from the entry to the nearest scroll area around it, since the page may hold others.
  for (QWidget* p = app->parentWidget(); p && !strip; p = p->parentWidget()) strip = qobject_cast<QScrollArea*>(p);
  ASSERT_TRUE(strip);
  // Measured against the viewport, and the whole entry must fit; one that is partly cut off does
  // not count.
  auto inSight = [&] {
    const QRect shown(app->mapTo(strip->viewport(), QPoint(0, 0)), app->size());
    return strip->viewport()->rect().contains(shown);
  };
  EXPECT_FALSE(inSight());
  // Ten presses are the most allowed, so an arrow that does not move the strip fails the test
  // instead of looping for ever.
  for (int i = 0; i < 10 && !inSight(); ++i) {
    ASSERT_TRUE(forward->isEnabled());
    QTest::mouseClick(forward, Qt::LeftButton, {}, forward->rect().center());
    spinEvents();
  }
  ASSERT_TRUE(inSight());
  // The wanted entry is the last of the strip: once it is wholly in sight there is nothing further
  // to reach, and the back arrow wakes up.
  EXPECT_FALSE(forward->isEnabled()) << "the strip's end";
  EXPECT_TRUE(back->isEnabled());
  QTest::mouseClick(app, Qt::LeftButton, {}, app->rect().center());
  spinEvents();
  EXPECT_EQ(view->group(), QStringLiteral("app"));
  view->resize(1200, 800);
  spinEvents();
  EXPECT_FALSE(forward->isVisible()) << "the side list shows every group";
}

// The side list keeps its place whatever the page: a page with a greatest width (the
// simulator's) leaves the room at its right empty.
TEST_F(SettingsLooks, TheSideListStaysAtTheLeftOnEveryPage) {
  auto view = make(QStringLiteral("app"), 1500);
  // Takes the visible button, as a hidden one of the same name may exist, and gives -1 when there
  // is none, which the assertion below catches.
  auto sideX = [&] {
    for (auto* b : view->findChildren<QPushButton*>(QStringLiteral("settings-tab-setup")))
      if (b->isVisible()) return b->mapTo(view.get(), QPoint(0, 0)).x();
    return -1;
  };
  const int x = sideX();
  ASSERT_GE(x, 0);
  // Changes pages within one view, so the list's position is compared with its own earlier place
  // and not with a fixed number.
  for (const char* group : {"test-couriers", "zones", "all-couriers", "shifts", "dispatch"}) {
    view->showPage(QString::fromLatin1(group));
    spinEvents();
    EXPECT_EQ(sideX(), x) << group;
  }
}

// A short setting value ("Kurye yok") stays on one line while its row has room: its ink
// makes one band of rows, not two.
TEST_F(SettingsLooks, AShortValueStaysOnOneLine) {
  theme::applyDesktopTheme(*qApp);
  // One width with the tabs, one just above the limit with the side list, and one with plenty of
  // room.
  for (int width : {900, 1000, 1500}) {
    auto view = make(QStringLiteral("dispatch"), width);
    auto* value = view->findChild<QLabel*>(QStringLiteral("settings-special-order-pool-value"));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text(), QStringLiteral("Kurye yok"));
    // Looks at the painted pixels, because the label's text is the same whether it wraps or not.
    const QImage shown = velmora::test::widgetPixels(value);
    int bands = 0;
    bool inBand = false;
    // A pixel darker than 128 counts as ink, and a band begins at a row with ink that follows one
    // without. Two lines of text would have an empty row between them and give 2. The text has no
    // dotted letters, whose dots could form a band of their own.
    for (int y = 0; y < shown.height(); ++y) {
      bool ink = false;
      for (int x = 0; x < shown.width() && !ink; ++x) ink = qGray(shown.pixel(x, y)) < 128;
      if (ink && !inBand) ++bands;
      inBand = ink;
    }
    EXPECT_EQ(bands, 1) << width << " px: the value " << value->width() << " wide";
  }
}

}  // namespace
