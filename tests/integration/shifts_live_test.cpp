// The shifts page, the slot dialog and the one-off shift dialog against the running
// stand-in, on a manual clock: the live-event pause, version conflicts, over and cancelled
// slots, the one-off defaults and the courier picker.

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/shifts/shift_clock_field.h"
#include "features/shifts/shift_number_field.h"
#include "features/shifts/shift_picker.h"
#include "features/shifts/shift_rules.h"
#include "features/shifts/shift_slot_dialog.h"
#include "features/shifts/shifts_page.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "kit/busy_label.h"
#include "kit/error_line.h"
#include "support/press_check.h"
#include "support/signed_in_suite.h"
#include "support/fake_http_client.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using velmora::test::userClick;

namespace json = boost::json;
using velmora::test::DevService;
using velmora::test::waitUntil;

namespace {

// Drives the shifts page, the slot dialog, the one-off form and the courier picker as a user
// would, and checks both what they show and what they send. A test plants a slot with putSlot(),
// builds the page or dialog on the shared workspace, acts through buttons or menuAction(), then
// waits for the reply and reads the service's request log through sent(). Slots must be planted
// before the page loads. Time comes from the fixture's manual clock, so timers are stepped by hand
// while replies still need the real event loop. Dialogs that open on the way are found by
// topLevel().
template <class T = QWidget>
T* topLevel(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return qobject_cast<T*>(w);
  return nullptr;
}

// Null stands for a missing button, a button without a menu, or no entry with that exact text. A
// disabled entry is still returned, so tests check isEnabled() separately.
QAction* menuAction(QWidget* root, const QString& courierId, const QString& text) {
  auto* button = root->findChild<QToolButton*>(QStringLiteral("shift-courier-menu-") + courierId);
  if (!button || !button->menu()) return nullptr;
  for (QAction* a : button->menu()->actions())
    if (a->text() == text) return a;
  return nullptr;
}

class ShiftsLive : public velmora::test::SignedInSuite {
 protected:
  // Starts at the real time and then moves only when a test advances it, so the slot times made by
  // iso() keep their distance from now.
  ManualClock clock{QDateTime::currentDateTimeUtc()};
  QString today;
  // Parent of the pages and shown in SetUp, because a child widget counts as visible only while
  // its window is. As a fixture member it outlives the pages the tests declare on the stack.
  QWidget window;

  // Set in the constructor because gtest runs that before SetUp, so the base SetUp already finds
  // the manual clock.
  ShiftsLive() { workspaceClock = &clock; }
  void SetUp() override {
    SignedInSuite::SetUp();
    if (HasFatalFailure()) return;
    // The tests take couriers by index through courierEntry(), starting at 0; an empty list would
    // make at() throw.
    ASSERT_FALSE(ws->couriers().empty());
    // The day is taken at UTC+3, not UTC: at 22:30 UTC on the 5th it is already 01:30 on the 6th,
    // and the slots must carry the 6th.
    today = shifts::shiftDateKey(clock.now().toUTC().addSecs(3 * 3600).date());
    window.resize(1300, 900);
    window.show();
  }
  void TearDown() override {
    // Deleting one dialog may delete others it owns: each is looked at only while alive.
    QList<QPointer<QWidget>> dialogs;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(w)) dialogs << w;
    for (const QPointer<QWidget>& w : dialogs) delete w.data();
    // Comes last because the dialogs deleted above work on the workspace that the base suite
    // provides.
    SignedInSuite::TearDown();
  }

  // A negative offset gives a time in the past, as for slots that have already started or ended.
  QString iso(qint64 secondsFromNow) const { return clock.now().addSecs(secondsFromNow).toString(Qt::ISODateWithMs); }
  // The status is stored as given and not worked out from endIn, so the caller keeps the two in
  // step: DONE goes with -600, UPCOMING with a time ahead.
  json::object courierEntry(int index, const char* status, qint64 endIn) {
    const auto& c = ws->couriers().at(size_t(index));
    return json::object{{"courierId", c.at("id")}, {"fullName", c.at("fullName")}, {"status", status},
                        {"endAt", iso(endIn).toStdString()}, {"assignedBy", "CENTER"}, {"breaksUsed", 0}};
  }
  // Stores a slot of today in the stand-in's plan and answers it as the service has it.
  json::object putSlot(const QString& id, qint64 startIn, qint64 endIn, json::array couriers, bool cancelled = false) {
    // The date is today even when startIn reaches back past midnight. Capacity 3 leaves a place
    // free beside two couriers, and the fixed updatedAt gives a later version something to differ
    // from.
    json::object slot{{"id", id.toStdString()}, {"date", today.toStdString()}, {"startAt", iso(startIn).toStdString()},
                      {"endAt", iso(endIn).toStdString()}, {"capacity", 3}, {"couriers", std::move(couriers)},
                      {"cancelled", cancelled}, {"updatedAt", "2026-01-01T00:00:00.000Z"}};
    return service_->control("POST", QStringLiteral("shift-slot"), json::object{{"slot", slot}}).as_object();
  }
  // A null method counts requests of every kind. The log keeps growing through a test, so those
  // that count exact numbers on a path the page also loads clear it first.
  json::array sent(const QString& pathPart, const char* method = nullptr) {
    json::array out;
    for (const auto& e : service_->requestLog(pathPart))
      if (!method || data::textOf(data::member(e, "method")) == QLatin1String(method)) out.push_back(e);
    return out;
  }
};

TEST_F(ShiftsLive, ABurstOfShiftEventsLoadsOnce600MsAfterTheLast) {
  // The page is on the stack though it has a parent: it is destroyed first at the end of the test
  // and takes itself off the window's list of children, so it isn't deleted twice.
  ShiftsPage page(*ws, 0, &window);
  ASSERT_TRUE(waitUntil([&] { return page.plan().has_value(); }));
  // The first load has already raised the serial, so later checks are made relative to it;
  // clearing the log likewise drops that load's GET from the count.
  const int before = page.requestSerial();
  service_->clearRequestLog();
  // Shift events fall at 0, 200 and 400 ms and the loop ends at 600. A pause counted from the
  // first event would have fired by then; counted from the last it ends at 1000, which the 399 and
  // 1 below straddle.
  for (int i = 0; i < 3; ++i) {
    ws->events().add(json::object{{"type", "courier.shift.updated"}});
    ws->events().add(json::object{{"type", "order.updated"}});
    clock.advance(200);
  }
  clock.advance(399);  // 599 ms after the third
  EXPECT_EQ(page.requestSerial(), before) << "no load before the pause has passed";
  clock.advance(1);
  EXPECT_EQ(page.requestSerial(), before + 1);
  // The serial moves as soon as the clock does, but the request itself goes out through the event
  // loop and has to be waited for.
  ASSERT_TRUE(waitUntil([&] { return sent(QStringLiteral("/centers/cnt_kadikoy/shifts"), "GET").size() == 1; }));
  clock.advance(5000);
  EXPECT_EQ(page.requestSerial(), before + 1) << "one load for the whole burst";
  clock.advance(60'000);
  EXPECT_EQ(page.requestSerial(), before + 2) << "the minute poll";
}

// A plan reply cut short (a 2xx whose body is no longer the plan) fails the load like a
// lost one: the week on screen stays, never "Vardiyalar kapalı." over an empty plan.
TEST_F(ShiftsLive, ATruncatedPlanReplyKeepsTheWeekOnScreen) {
  putSlot(QStringLiteral("slot_kept"), -3600, 3600, json::array{courierEntry(0, "ACTIVE", 3600)});
  ShiftsPage page(*ws, 0, &window);
  ASSERT_TRUE(waitUntil([&] { return page.plan().has_value(); }));
  // A copy, so that it stays as the reference whatever the loads below do to the page's plan.
  const json::object shown = *page.plan();
  ASSERT_FALSE(page.findChild<QWidget*>(QStringLiteral("shifts-disabled"))->isVisible());
  // A plan cut off inside its slots, an empty body and a page of HTML. Each arrives with status
  // 200 and a JSON content type, so nothing but reading the body can tell that it is bad.
  for (const char* body : {R"({"data":{"weekStart":"2026-01-05","slots":[{"id":"slot_kept",)", "", "<html>"}) {
    velmora::test::FaultSpec cut;
    cut.path = QStringLiteral("/v1/centers/cnt_kadikoy/shifts*");
    cut.method = QStringLiteral("GET");
    cut.times = 1;
    cut.status = 200;
    cut.rawBody = QString::fromUtf8(body);
    cut.contentType = QStringLiteral("application/json");
    service_->fault(cut);
    // Started by hand, since the clock stands still here and no poll would come. Settled covers
    // success and failure alike; the checks after it tell which one it was.
    auto loaded = page.load();
    ASSERT_TRUE(waitUntil([&] { return loaded.isSettled(); })) << body;
    ASSERT_TRUE(page.plan().has_value()) << body;
    EXPECT_EQ(*page.plan(), shown) << body;
    EXPECT_EQ(page.error().value_or(QString()), QStringLiteral("Sunucudan gelen yanıt okunamadı.")) << body;
    EXPECT_FALSE(page.findChild<QWidget*>(QStringLiteral("shifts-disabled"))->isVisible()) << body;
  }
}

TEST_F(ShiftsLive, AConflictOnApproveShowsTheFreshSlotAndTheSentence) {
  // The pending request is what gives this courier an approve button in the dialog.
  auto entry = courierEntry(0, "WORKING", 3600);
  entry["extensionRequest"] = json::object{{"status", "PENDING"}, {"minutes", 30}};
  const json::object slot = putSlot(QStringLiteral("slt-conflict"), -3600, 3600, json::array{entry});
  ShiftsPage page(*ws, 0, &window);
  ASSERT_TRUE(waitUntil([&] { return page.plan().has_value(); }));
  // The first callback hands a changed slot to the page. The second answers with the slot as it is
  // now: it reloads the plan and looks the slot up by id, giving nullopt if the load fails or the
  // slot is gone.
  ShiftSlotDialog dialog(*ws, slot, [&](const json::object& s) { page.replaceSlot(s); },
                         [&]() -> Task<std::optional<json::object>> {
                           return page.load().next(nullptr, [](const Task<std::optional<json::object>>& t) -> std::optional<json::object> {
                             if (!t.isOk() || !t.get()) return std::nullopt;
                             for (const auto& s : data::rows(data::member(*t.get(), "slots")))
                               if (data::textOf(data::member(s, "id")) == QLatin1String("slt-conflict")) return s.as_object();
                             return std::nullopt;
                           });
                         });
  dialog.show();
  // Someone else decides the request meanwhile.
  auto decided = entry;
  decided["extensionRequest"] = json::object{{"status", "REJECTED"}, {"minutes", 30}};
  // Same id with a newer updatedAt, so the service moves on while the dialog still holds the
  // January 1 version. The approval below is therefore sent on a stale slot.
  auto fresh = slot;
  fresh["couriers"] = json::array{decided};
  fresh["updatedAt"] = "2026-01-02T00:00:00.000Z";
  service_->control("POST", QStringLiteral("shift-slot"), json::object{{"slot", fresh}});
  const QString id = data::textOf(entry.at("courierId"));
  auto* approve = dialog.findChild<QPushButton*>(QStringLiteral("shift-approve-") + id);
  ASSERT_TRUE(approve);
  ASSERT_TRUE(userClick(approve));
  ASSERT_TRUE(waitUntil([&] { return !dialog.busy(); }));
  EXPECT_EQ(data::textOf(data::member(dialog.slot(), "updatedAt")), QStringLiteral("2026-01-02T00:00:00.000Z"));
  EXPECT_TRUE(dialog.errorLine()->isVisible());
  EXPECT_FALSE(dialog.errorLine()->message().isEmpty());
  // Gives the old button up to two seconds to go. The result is not checked here, because the next
  // line looks again and reports the failure.
  waitUntil([&] { return !dialog.findChild<QPushButton*>(QStringLiteral("shift-approve-") + id); }, 2000);
  EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("shift-approve-") + id), nullptr) << "the decided request is gone";
  // One decision was sent; the dialog did not retry on its own.
  const auto log = sent(QStringLiteral("/extension-decision"));
  ASSERT_EQ(log.size(), 1u);
}

TEST_F(ShiftsLive, AnOverSlotStillExtendsAndRemovesButNeitherReplacesNorAdds) {
  // Both couriers ended ten minutes ago, as did the slot, which is what makes over() true from the
  // start.
  auto a = courierEntry(0, "DONE", -600);
  auto b = courierEntry(1, "DONE", -600);
  const json::object slot = putSlot(QStringLiteral("slt-over"), -8 * 3600, -600, json::array{a, b});
  // Both callbacks are empty: the dialog stands alone here, without a page to tell or reload.
  ShiftSlotDialog dialog(*ws, slot, {}, {});
  dialog.show();
  ASSERT_TRUE(dialog.over());
  const QString id = data::textOf(a.at("courierId"));
  // Asserted first because the next checks dereference what menuAction() answers.
  ASSERT_TRUE(menuAction(&dialog, id, QStringLiteral("Uzat")));
  EXPECT_TRUE(menuAction(&dialog, id, QStringLiteral("Uzat"))->isEnabled());
  EXPECT_TRUE(menuAction(&dialog, id, QStringLiteral("Çıkar"))->isEnabled());
  EXPECT_FALSE(menuAction(&dialog, id, QStringLiteral("Değiştir"))->isEnabled());
  EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("shift-add-courier"))->isEnabled());
  EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("shift-edit-hours"))->isEnabled());

  // Triggers the entry directly, without popping the menu up, which would wait for a user.
  menuAction(&dialog, id, QStringLiteral("Uzat"))->trigger();
  QWidget* choice = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (choice = topLevel(QStringLiteral("shift-extend-dialog"))) != nullptr; }));
  ASSERT_TRUE(userClick(choice->findChild<QPushButton*>(QStringLiteral("shift-extend-30"))));
  // Both conditions are needed: the request is logged before its reply has been taken in, and the
  // checks below read the state after it.
  ASSERT_TRUE(waitUntil([&] { return sent(QStringLiteral("/extend")).size() == 1 && !dialog.busy(); }));
  EXPECT_FALSE(dialog.errorLine()->isVisible()) << dialog.errorLine()->message().toStdString();
  // Even counted from an end ten minutes ago, 30 more minutes reach 20 minutes ahead of now.
  EXPECT_FALSE(dialog.over()) << "the extended courier works on";

  menuAction(&dialog, data::textOf(b.at("courierId")), QStringLiteral("Çıkar"))->trigger();
  QWidget* confirm = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (confirm = topLevel(QStringLiteral("confirmDialog"))) != nullptr; }));
  ASSERT_TRUE(userClick(confirm->findChild<QPushButton*>(QStringLiteral("confirmAccept"))));
  ASSERT_TRUE(waitUntil([&] { return sent(QStringLiteral("/remove")).size() == 1 && !dialog.busy(); }));
  EXPECT_EQ(data::rows(data::member(dialog.slot(), "couriers")).size(), 1u);
}

TEST_F(ShiftsLive, RemovingOneCourierKeepsTheOtherCouriersRowAndMenu) {
  auto a = courierEntry(0, "UPCOMING", 5 * 3600);
  auto b = courierEntry(1, "UPCOMING", 5 * 3600);
  const json::object slot = putSlot(QStringLiteral("slt-keep"), 3600, 5 * 3600, json::array{a, b});
  ShiftSlotDialog dialog(*ws, slot, {}, {});
  dialog.show();
  const QString stays = data::textOf(b.at("courierId"));
  // QPointer turns null when its widget is deleted, so a dialog that rebuilt its rows would be
  // caught below even if the new ones looked the same.
  QPointer<QWidget> row = dialog.findChild<QWidget*>(QStringLiteral("shift-courier-") + stays);
  QPointer<QToolButton> menu = dialog.findChild<QToolButton*>(QStringLiteral("shift-courier-menu-") + stays);
  QPointer<QPushButton> add = dialog.findChild<QPushButton*>(QStringLiteral("shift-add-courier"));
  ASSERT_TRUE(row && menu && add);
  menuAction(&dialog, data::textOf(a.at("courierId")), QStringLiteral("Çıkar"))->trigger();
  QWidget* confirm = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (confirm = topLevel(QStringLiteral("confirmDialog"))) != nullptr; }));
  ASSERT_TRUE(userClick(confirm->findChild<QPushButton*>(QStringLiteral("confirmAccept"))));
  ASSERT_TRUE(waitUntil([&] { return sent(QStringLiteral("/remove")).size() == 1 && !dialog.busy(); }));
  // Widgets given to deleteLater() stay findable until this event is handled. Without it the
  // removed row could still turn up, and a replaced row could still look alive.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(data::rows(data::member(dialog.slot(), "couriers")).size(), 1u);
  EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("shift-courier-") + data::textOf(a.at("courierId"))));
  // The other courier's row, its menu and "Kurye Ekle" are the same widgets, enabled again.
  ASSERT_TRUE(row && menu && add);
  EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("shift-courier-") + stays), row.data());
  EXPECT_TRUE(menu->isEnabled());
  EXPECT_TRUE(menuAction(&dialog, stays, QStringLiteral("Değiştir"))->isEnabled());
  EXPECT_TRUE(add->isEnabled());
}

TEST_F(ShiftsLive, ACancelledSlotOffersNoCommands) {
  const json::object slot = putSlot(QStringLiteral("slt-cancelled"), 3600, 5 * 3600, json::array{courierEntry(0, "UPCOMING", 5 * 3600)}, true);
  ShiftSlotDialog dialog(*ws, slot, {}, {});
  dialog.show();
  // The add button must not exist at all, while cancel and edit may exist but stay hidden, and the
  // courier's menu button is there but disabled. Each is checked in its own way for that reason.
  EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("shift-add-courier")), nullptr);
  EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("shift-cancel"))->isVisible());
  EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("shift-edit-hours"))->isVisible());
  EXPECT_FALSE(dialog.findChild<QToolButton*>(QStringLiteral("shift-courier-menu-") + data::textOf(ws->couriers().at(0).at("id")))->isEnabled());
}

TEST_F(ShiftsLive, OneOffDefaultsAndTypedClocksAreSentNormalised) {
  struct Case {
    QString start, end;
    const char* wantStart;
    const char* wantEnd;
  };
  // The empty case leaves the form's own hours alone and expects 09:00 to 17:00. The typed one
  // checks that 9 becomes 09:00 and 1730 becomes 17:30 before sending.
  for (const Case& c : {Case{{}, {}, "09:00", "17:00"}, Case{QStringLiteral("9"), QStringLiteral("1730"), "09:00", "17:30"}}) {
    service_->clearRequestLog();
    ShiftFormDialog dialog(*ws);
    EXPECT_EQ(dialog.dateBox()->currentData().toString(), today) << "today is chosen first";
    if (!c.start.isEmpty()) {
      dialog.startField()->setText(c.start);
      dialog.endField()->setText(c.end);
    }
    dialog.save();
    ASSERT_TRUE(waitUntil([&] { return dialog.created().has_value(); })) << dialog.errorLine()->message().toStdString();
    const auto log = sent(QStringLiteral("/centers/cnt_kadikoy/shifts"), "POST");
    ASSERT_EQ(log.size(), 1u);
    const json::object body = data::obj(data::member(log.at(0), "json"));
    // The whole body is compared, so an extra field fails too. With no courier picked, no courier
    // field is sent, and the capacity left alone goes out as 1.
    EXPECT_EQ(body, (json::object{{"date", today.toStdString()}, {"start", c.wantStart}, {"end", c.wantEnd}, {"capacity", 1}}));
  }
}

// The one-off dialog grows with its error line and keeps the day and the three fields
// whole; while its request runs "Ekle" shows the kit's loader over its label (no text of
// its own), and a refusal shows its sentence with everything typed kept.
TEST_F(ShiftsLive, OneOffDialogKeepsItsFieldsWholeAndShowsTheLoaderWhileSaving) {
  theme::applyDesktopTheme(*qApp);
  ShiftFormDialog::open(&window, *ws);
  ShiftFormDialog* dialog = nullptr;
  // open() hands the test no pointer, so the dialog is looked up among the window's children.
  ASSERT_TRUE(waitUntil([&] { return (dialog = window.findChild<ShiftFormDialog*>()) && dialog->isVisible(); }));
  const int before = dialog->height();
  // A field squeezed by a dialog that is too small ends up lower than its size hint. The error
  // line is held to its hint only while it shows; hidden, it is compared with 0.
  const auto whole = [&](const char* when) {
    SCOPED_TRACE(when);
    for (QWidget* field : {static_cast<QWidget*>(dialog->dateBox()), static_cast<QWidget*>(dialog->startField()),
                           static_cast<QWidget*>(dialog->endField()), static_cast<QWidget*>(dialog->capacityField())})
      EXPECT_GE(field->height(), field->sizeHint().height()) << field->objectName().toStdString();
    EXPECT_GE(dialog->errorLine()->height(), dialog->errorLine()->isVisible() ? dialog->errorLine()->sizeHint().height() : 0);
  };
  whole("at first");
  dialog->endField()->setText(QStringLiteral("x"));
  dialog->save();
  spinEvents();
  ASSERT_TRUE(dialog->errorLine()->isVisible());
  EXPECT_EQ(dialog->errorLine()->message(), QStringLiteral("Saat SS:DD olmalı."));
  EXPECT_GT(dialog->height(), before) << "the dialog grows with the error line";
  whole("with the error line");

  // Holds the reply to the POST back, so the saving state lasts long enough to be looked at.
  velmora::test::FaultSpec stall;
  stall.path = QStringLiteral("/v1/centers/*");
  stall.method = QStringLiteral("POST");
  stall.stall = true;
  service_->fault(stall);
  // Replaces the bad hour first; with x still there the save would stop at the error line again.
  dialog->endField()->setText(QStringLiteral("17:00"));
  auto* save = dialog->findChild<QPushButton*>(QStringLiteral("shift-one-off-save"));
  QTest::mouseClick(save, Qt::LeftButton);
  spinEvents();
  ASSERT_TRUE(dialog->busy());
  ASSERT_TRUE(dialog->saveLabel());
  EXPECT_TRUE(dialog->saveLabel()->isBusy());
  EXPECT_TRUE(dialog->saveLabel()->loader()->isVisible());
  EXPECT_EQ(dialog->saveLabel()->label()->text(), QStringLiteral("Ekle"));
  EXPECT_TRUE(save->text().isEmpty()) << "no text of its own while saving";
  EXPECT_FALSE(save->isEnabled());
  whole("while saving");
  // (lifting the stall lets the save end, which may close the dialog first)
  QPointer<ShiftFormDialog> open(dialog);
  service_->clearFaults();
  if (open) open->reject();
}

TEST_F(ShiftsLive, ThePickerNeverOffersACourierOnTheSlot) {
  const auto& first = ws->couriers().at(0);
  const auto& second = ws->couriers().at(1);
  const json::object slot = putSlot(QStringLiteral("slt-pick"), 3600, 5 * 3600,
                                    json::array{courierEntry(0, "UPCOMING", 5 * 3600), courierEntry(1, "UPCOMING", 5 * 3600)});
  ShiftSlotDialog dialog(*ws, slot, {}, {});
  dialog.show();
  // Both ways into the picker are tried, adding and replacing. In the second round even the
  // courier being replaced must be left out.
  for (const bool replacing : {false, true}) {
    if (replacing) {
      menuAction(&dialog, data::textOf(first.at("id")), QStringLiteral("Değiştir"))->trigger();
    } else {
      ASSERT_TRUE(userClick(dialog.findChild<QPushButton*>(QStringLiteral("shift-add-courier"))));
    }
    ShiftCourierPicker* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = topLevel<ShiftCourierPicker>(QStringLiteral("shift-courier-picker"))) != nullptr; }));
    const QStringList offered = picker->offeredIds();
    EXPECT_FALSE(offered.contains(data::textOf(first.at("id"))));
    EXPECT_FALSE(offered.contains(data::textOf(second.at("id"))));
    // With 6 couriers in the workspace and two on the slot, 4 must be offered: nobody else may be
    // missing.
    EXPECT_EQ(offered.size(), int(ws->couriers().size()) - 2);
    picker->reject();
    // Lets the closed picker go before the next round, where topLevel() could otherwise find the
    // old one.
    spinEvents();
  }
  // The path names the slot, so loads of the plan don't count, just commands on this slot.
  EXPECT_TRUE(sent(QStringLiteral("/shifts/slt-pick/")).empty()) << "closing the picker sends nothing";
}

}  // namespace
