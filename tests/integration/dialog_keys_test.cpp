// Enter in every text field of the program's dialogs, against the stand-in: each row opens
// a dialog the way its screen does, fills it, presses Enter in one field (answering any
// question it raises with Enter too, since the question's filled button holds the focus),
// then reads the stand-in's request log: the changes it received are exactly the row's
// (none where the dialog names nothing for Enter), and the dialog is open or closed as the
// row says. Further Enters on whatever then holds the focus send nothing more.
#include "app_frame.h"
#include "core/api.h"
#include "core/contracts.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/accounts/money_dialogs.h"
#include "features/addresses/dropoff_address_dialog.h"
#include "features/map/map_appearance_dialog.h"
#include "features/map/map_style.h"
#include "features/messages/content_reports.h"
#include "features/couriers/all_couriers_settings_page.h"
#include "features/couriers/courier_account.h"
#include "features/entry/account_dialogs.h"
#include "features/orders/special_order_pool.h"
#include "features/restaurants/prep_time_edit_dialog.h"
#include "features/restaurants/restaurant_prep_times_panel.h"
#include "features/restaurants/restaurant_settings_panel.h"
#include "features/setup/membership_requests.h"
#include "features/shifts/shift_hours_dialog.h"
#include "features/shifts/shift_picker.h"
#include "features/zones/zone_editor.h"
#include "kit/notice_host.h"
#include "kit/forms/contract_dialog.h"
#include "support/press_check.h"
#include "support/signed_in_suite.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using velmora::test::userClick;

namespace json = boost::json;
using velmora::test::DevService;
using velmora::test::waitUntil;

namespace {

// EnterCase names the fixture in its function types before the fixture is defined, so it is
// declared first.
class DialogKeysLive;

// One row of the test, used in this order: open, prepare, Enter in the widget that prepare
// answered, the question if one is named, then changes, closes and after. The functions take the
// fixture as an argument because the rows are built outside it.
struct EnterCase {
  const char* name;
  // Opens the dialog over the host window (not awaited).
  std::function<void(DialogKeysLive&)> open;
  // Fills the open dialog; answers the widget that gets the Enter (null: the row fails).
  std::function<QWidget*(DialogKeysLive&, QWidget* dialog)> prepare;
  // The title of the question the Enter raises, answered with Enter; empty: none.
  QString question;
  // The changes the stand-in receives, as "METHOD path" below /v1, in order.
  QStringList changes;
  // True when the dialog has to be gone in the end; false when it still has to be visible after
  // the extra Enters.
  bool closes;
  // Further checks once the keys are done (the field's own answer to Enter); may be empty.
  std::function<void(DialogKeysLive&, QWidget* dialog)> after = {};
};

// Its members are public because the rows' lambdas are not members and reach the client,
// workspace, host window and helpers from outside. One instance serves the whole table, so what a
// row saves can still be there for the rows after it.
class DialogKeysLive : public velmora::test::SignedInSuite {
 public:
  using SignedInSuite::api;
  using SignedInSuite::ws;
  // Passed to the openers, so the dialogs stand over a real window.
  std::unique_ptr<QMainWindow> host;
  // A screen a row opens its dialog from (the preparation-time panel); dropped after the row.
  std::unique_ptr<QWidget> screen;

  void SetUp() override {
    // Set before the base SetUp, so whatever asks for a map style from then on gets a null one
    // from an already resolved task instead of loading it.
    map::setStyleLoader([] { return resolvedTask<tilvex::StylePtr>(nullptr); });
    SignedInSuite::SetUp();
    if (HasFatalFailure()) return;
    host = std::make_unique<QMainWindow>();
    new components::NoticeHost(host.get(), systemClock());
    host->resize(1366, 860);
    host->show();
  }
  void TearDown() override {
    // Hiding a modal makes the one below it the active modal, which is what ends the loop.
    // deleteLater leaves the freeing to the event loop, after any handler still running in the
    // dialog.
    while (QWidget* modal = QApplication::activeModalWidget()) {
      modal->hide();
      modal->deleteLater();
      QCoreApplication::processEvents();
    }
    // The order goes from user to used: the panel was built over the host window, and it and the
    // dialogs refer to the workspace, which in turn uses the client.
    screen.reset();
    host.reset();
    map::resetStyleLoader();
    // Null when the base SetUp failed before making it.
    if (ws) ws->dispose();
    ws.reset();
    api.reset();
    QCoreApplication::processEvents();
  }

  // The changes (every request but reads) the stand-in logged since the last clear.
  QStringList changes() {
    QStringList out;
    // Reading the log turns the event loop, so a widget can be closed and freed during this call;
    // callers hold such widgets in a QPointer.
    for (const auto& e : service_->requestLog()) {
      const QString method = data::textOf(data::member(e, "method"));
      QString path = data::textOf(data::member(e, "path"));
      // Reads and the control calls under /__test/ are left out, so the list holds just what the
      // program tried to change.
      if (method == QLatin1String("GET") || path.startsWith(QLatin1String("/__test/"))) continue;
      // mid(3) drops the three characters of /v1, and section keeps what stands before a question
      // mark: a PATCH to /v1/couriers/cur_001/availability?x=1 is listed as PATCH
      // /couriers/cur_001/availability.
      if (path.startsWith(QLatin1String("/v1"))) path = path.mid(3);
      out << method + QLatin1Char(' ') + path.section(QLatin1Char('?'), 0, 0);
    }
    return out;
  }

  // Lets whatever the last key started reach the stand-in: a read sent after it through
  // the same client has come back, and the events it posted have run.
  void settle() {
    bool back = false;
    // A GET, so changes() does not list it and settling never disturbs the counts.
    api->get(QStringLiteral("/auth/me")).then(nullptr, [&back](const Task<json::value>&) { back = true; });
    waitUntil([&] { return back; });
    // Several passes, because a handled event may post another.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  // The key may name the line edit itself or a wrapper around it; null when neither is found.
  static QLineEdit* lineIn(QWidget* dialog, const QString& key) {
    QWidget* w = dialog->findChild<QWidget*>(key);
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line;
    return w ? w->findChild<QLineEdit*>() : nullptr;
  }
  // Replaces the field's text with key presses, so the dialog sees the edits as typing, which
  // setText would not give. The many-line editor is tried first, since lineIn finds line edits
  // only. Answers the widget that was typed into, or null if the key leads to no field.
  static QWidget* type(QWidget* dialog, const QString& key, const QString& text) {
    if (auto* lines = qobject_cast<QPlainTextEdit*>(dialog->findChild<QWidget*>(key))) {
      lines->setFocus();
      lines->selectAll();
      QTest::keyClicks(lines, text);
      return lines;
    }
    QLineEdit* line = lineIn(dialog, key);
    if (!line) return nullptr;
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, text);
    return line;
  }
  // Null for a hidden or disabled button too, so callers can poll it until the button can be
  // pressed.
  static QPushButton* button(QWidget* dialog, const QString& key) {
    auto* b = dialog->findChild<QPushButton*>(key);
    return b && b->isVisible() && b->isEnabled() ? b : nullptr;
  }
  // Waits for a button of the dialog to show and be enabled, and presses it.
  static bool press(QWidget* dialog, const QString& key) {
    if (!waitUntil([&] { return button(dialog, key) != nullptr; }, 10000)) return false;
    // Looked up afresh, as the event loop ran during the wait and the dialog may have changed.
    return userClick(button(dialog, key));
  }
  // Questions are searched for among the top-level windows, by object name and title. Hidden ones
  // are passed over, so a question already answered but not yet freed is not found again.
  static QWidget* confirmation(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() != QLatin1String("confirmDialog") || !w->isVisible()) continue;
      auto* label = w->findChild<QLabel*>(QStringLiteral("confirmTitle"));
      if (label && label->text() == title) return w;
    }
    return nullptr;
  }
};

// The visible windows with their titles, for a failure's message.
QString shownWindows() {
  QStringList out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    // An entry reads as class, object name, the question's title in quotes, then the text of each
    // non-empty label whose name ends in -error.
    QString line = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
    if (auto* title = w->findChild<QLabel*>(QStringLiteral("confirmTitle"))) line += QStringLiteral(" \"") + title->text() + QLatin1Char('"');
    for (QLabel* error : w->findChildren<QLabel*>())
      if (error->objectName().endsWith(QLatin1String("-error")) && !error->text().isEmpty())
        line += QStringLiteral(" error \"") + error->text() + QLatin1Char('"');
    out << line;
  }
  return out.join(QStringLiteral(", "));
}

// Answers the topmost modal, which is the question or picker once one is open over the dialog; the
// test therefore takes its dialog pointer right after opening.
QWidget* openDialog() { return QApplication::activeModalWidget(); }

// An editable row of a settings dialog: "Değiştir", the value typed into its field.
QWidget* editRow(QWidget* dialog, const QString& key, const QString& value) {
  // With the key courier-capacity this presses courier-capacity-change and types into
  // courier-capacity-field. Null if the button never became pressable or the field is missing.
  if (!DialogKeysLive::press(dialog, key + QStringLiteral("-change"))) return nullptr;
  return DialogKeysLive::type(dialog, key + QStringLiteral("-field"), value);
}

// Carries the same courier id that the expected request paths name.
const json::object courierRow{{"courierId", "cur_001"}, {"fullName", "Ali Yılmaz"}};

// Openers and field fillers come first, then the table that combines them. The factories capture
// their arguments by value, because the functions they return are called after this one has
// finished; the captured char pointers are string literals.
std::vector<EnterCase> cases() {
  auto restaurantPayment = [](std::int64_t balance, bool received) {
    return [balance, received](DialogKeysLive& t) {
      restaurant_accounts::recordRestaurantPayment(t.host.get(), *t.ws, balance, received, QStringLiteral("rst_001"));
    };
  };
  // Cash held and pay owed are given by the row too: 300 typed against 10000 kuruş of cash is
  // 30000, so the handover asks first.
  auto courierMoney = [](std::int64_t cash, std::int64_t pay, bool handover) {
    return [cash, pay, handover](DialogKeysLive& t) {
      courier_accounts::recordCourierMoney(t.host.get(), *t.ws, QStringLiteral("cur_001"), cash, pay, handover);
    };
  };
  auto courierAccount = [](DialogKeysLive& t) { courier_account::showCourierAccount(t.host.get(), *t.ws, QStringLiteral("cur_001")); };
  auto accountField = [](const char* key) {
    return [key](DialogKeysLive&, QWidget* d) -> QWidget* {
      // The account arrives after the dialog opens. Text typed earlier could be overwritten by the
      // loaded values, so a non-empty name is taken as the sign that the form is ready.
      if (!waitUntil([&] { return DialogKeysLive::lineIn(d, QStringLiteral("courier-account-name")) &&
                                  !DialogKeysLive::lineIn(d, QStringLiteral("courier-account-name"))->text().isEmpty(); }))
        return nullptr;
      // The typed x leaves an unsaved edit, so there is something an unwanted save could send.
      return DialogKeysLive::type(d, QString::fromLatin1(key), QStringLiteral("x"));
    };
  };
  auto courierSettings = [](DialogKeysLive& t) { all_couriers_settings::showCourierSettings(t.host.get(), *t.ws, courierRow); };
  auto restaurantSettings = [](DialogKeysLive& t) {
    all_restaurants::showRestaurantSettings(t.host.get(), *t.ws, QStringLiteral("rst_001"));
  };
  auto changePassword = [](DialogKeysLive& t) { account_dialogs::showChangePassword(t.host.get(), *t.api); };
  auto passwordFields = [](bool repeatTyped, const char* enterIn) {
    return [repeatTyped, enterIn](DialogKeysLive&, QWidget* d) -> QWidget* {
      DialogKeysLive::type(d, QStringLiteral("current-password"), QStringLiteral("Yanlis.Sifre1"));
      DialogKeysLive::type(d, QStringLiteral("new-password"), QStringLiteral("Yeni.Sifre22"));
      if (repeatTyped) DialogKeysLive::type(d, QStringLiteral("new-password-repeat"), QStringLiteral("Yeni.Sifre22"));
      // The field is answered without typing in it again, so the values entered above stay as they
      // are.
      return DialogKeysLive::lineIn(d, QString::fromLatin1(enterIn));
    };
  };
  auto capacityForm = [](DialogKeysLive& t) {
    forms::ContractOptions options;
    options.initial = t.ws->center();
    // Read when the row opens, after the test's refresh, so the stamp is the workspace's latest.
    options.hidden = json::object{{"expectedUpdatedAt", data::member(t.ws->center(), "updatedAt")}};
    forms::editContract(t.host.get(), *t.ws, QStringLiteral("/centers/") + t.ws->centerId() + QStringLiteral("/courier-capacity"),
                        QStringLiteral("UpdateCourierCapacityInputSchema"), QStringLiteral("Otomatik Atama Kapasitesi"), options);
  };
  auto shiftHours = [](DialogKeysLive& t) {
    // The answer is dropped: the row checks that the dialog closes and that no request is sent.
    // The shift runs from 06:00 to 14:00 UTC with a capacity of 3, and the row types 4.
    ShiftHoursDialog::ask(t.host.get(),
                          json::parse(R"({"startAt":"2026-03-16T06:00:00Z","endAt":"2026-03-16T14:00:00Z","capacity":3})"),
                          false);
  };
  auto zoneEditor = [](bool main) {
    return [main](DialogKeysLive& t) { zones::openZoneEditor(t.host.get(), *t.ws, std::nullopt, main); };
  };
  // For fields that are there as soon as the dialog is open; unlike accountField and addressField
  // it does not wait.
  auto typed = [](const char* key, const char* text) {
    return [key, text](DialogKeysLive&, QWidget* d) { return DialogKeysLive::type(d, QString::fromLatin1(key), QString::fromUtf8(text)); };
  };
  // The preparation-time panel of a restaurant, its product's edit dialog open over it.
  auto prepTimeEdit = [](DialogKeysLive& t) {
    auto panel = std::make_unique<RestaurantPrepTimesPanel>(*t.ws, QStringLiteral("rst_002"), [] {}, t.host.get());
    panel->show();
    // Taken before the move, which leaves panel empty. The panel then lives in the fixture, since
    // the dialog opened over it outlasts this opener.
    auto* shown = panel.get();
    t.screen = std::move(panel);
    // The product is pressed once the view is loaded. If that takes too long, no dialog opens and
    // the test fails where it waits for one.
    if (waitUntil([&] { return shown->view().has_value(); }, 10000)) shown->pressProduct(QStringLiteral("rst_002_p11"));
  };
  auto dropoffAddress = [](DialogKeysLive& t) {
    // Uses the first order in status CREATED without marketplace fulfilment. With no such order no
    // dialog opens, and the test fails at its wait.
    for (const auto& o : t.ws->orders())
      if (data::textOf(data::member(o, "status")) == QLatin1String("CREATED") && data::member(o, "marketplaceFulfillment").is_null()) {
        dropoff_address::showDropoffAddressDialog(t.host.get(), *t.ws, o);
        return;
      }
  };
  auto addressField = [](const char* key) {
    return [key](DialogKeysLive&, QWidget* d) -> QWidget* {
      // The field may be missing or disabled at first, so both are awaited; a disabled one would
      // not take the keys.
      if (!waitUntil([&] { return DialogKeysLive::lineIn(d, QString::fromLatin1(key)) && DialogKeysLive::lineIn(d, QString::fromLatin1(key))->isEnabled(); }, 10000))
        return nullptr;
      return DialogKeysLive::type(d, QString::fromLatin1(key), QStringLiteral("4"));
    };
  };
  // The message record is made up on the spot, which is enough because the row expects nothing to
  // be sent.
  auto reportMessage = [](DialogKeysLive& t) {
    content_reports::reportMessage(t.host.get(), *t.ws, QStringLiteral("ORDER_MESSAGE"),
                                   json::object{{"id", "msg_keys"}, {"body", "Merhaba"}, {"senderFullName", "Ali Yılmaz"}});
  };
  auto membership = [](bool approve) {
    return [approve](DialogKeysLive& t) {
      const json::object request{{"id", "mbr_keys"}, {"kind", "RESTAURANT"}, {"restaurantName", "Deniz Mutfak"},
                                 {"fullName", "Deniz Kaya"}, {"createdAt", "2026-03-16T09:00:00Z"}};
      if (approve) invite::approveMembership(t.host.get(), *t.ws, request);
      else invite::rejectMembership(t.host.get(), *t.ws, request);
    };
  };
  // Written the way changes() lists them: the method, a blank and the path without /v1.
  const QString payment = QStringLiteral("POST /restaurant-balances/rst_001/entries");
  const QString prepTimes = QStringLiteral("PATCH /restaurants/rst_002/prep-times");
  const QString courierEntry = QStringLiteral("POST /couriers/cur_001/balance-entries");
  return {
      // Money: Enter in the amount saves through the warning question; the note names nothing.
      {"restaurant payment over the debt: Enter in the amount asks, then records", restaurantPayment(-20000, true),
       [](DialogKeysLive&, QWidget* d) { return DialogKeysLive::type(d, QStringLiteral("restaurant-payment-amount"), QStringLiteral("300")); },
       QStringLiteral("Alacaktan fazla"), {payment}, true},
      {"restaurant payment within the debt: Enter in the amount records at once", restaurantPayment(-20000, true),
       [](DialogKeysLive&, QWidget* d) { return DialogKeysLive::type(d, QStringLiteral("restaurant-payment-amount"), QStringLiteral("100")); },
       QString(), {payment}, true},
      {"restaurant payment: Enter in the note neither records nor closes", restaurantPayment(-20000, true),
       [](DialogKeysLive&, QWidget* d) {
         // The amount is filled first, so there is a payment to record; otherwise an empty request
         // list would say little about Enter in the note.
         DialogKeysLive::type(d, QStringLiteral("restaurant-payment-amount"), QStringLiteral("300"));
         return DialogKeysLive::type(d, QStringLiteral("restaurant-payment-note"), QStringLiteral("havale"));
       },
       QString(), {}, false},
      {"payment to a restaurant: Enter in the amount asks Ödenecekten fazla", restaurantPayment(0, false),
       [](DialogKeysLive&, QWidget* d) { return DialogKeysLive::type(d, QStringLiteral("restaurant-payment-amount"), QStringLiteral("50")); },
       QStringLiteral("Ödenecekten fazla"), {payment}, true},
      {"courier cash over what is held: Enter in the amount asks, then records", courierMoney(10000, 0, true),
       [](DialogKeysLive&, QWidget* d) { return DialogKeysLive::type(d, QStringLiteral("courier-money-amount"), QStringLiteral("300")); },
       QStringLiteral("Nakitten fazla"), {courierEntry}, true},
      {"courier payout: Enter in the note neither records nor closes", courierMoney(0, 50000, false),
       [](DialogKeysLive&, QWidget* d) {
         // A valid amount is present here too: 100 lira is 10000 kuruş, within the 50000 of pay.
         DialogKeysLive::type(d, QStringLiteral("courier-money-amount"), QStringLiteral("100"));
         return DialogKeysLive::type(d, QStringLiteral("courier-money-note"), QStringLiteral("aksam"));
       },
       QString(), {}, false},
      {"courier payout without an amount: Enter in the amount does nothing", courierMoney(0, 50000, false),
       [](DialogKeysLive&, QWidget* d) { return DialogKeysLive::type(d, QStringLiteral("courier-money-amount"), QStringLiteral("0")); },
       QString(), {}, false},
      // The courier's login account names nothing for Enter in any of its four fields.
      {"courier login account: Enter in the name", courierAccount, accountField("courier-account-name"), QString(), {}, false},
      {"courier login account: Enter in the telephone", courierAccount, accountField("courier-account-phone"), QString(), {}, false},
      {"courier login account: Enter in the e-mail", courierAccount, accountField("courier-account-email"), QString(), {}, false},
      {"courier login account: Enter in the password", courierAccount, accountField("courier-account-password"), QString(), {}, false},
      // Settings dialogs: Enter saves the open row and nothing else (no other row, no other button).
      {"courier settings: Enter saves Paket Kapasitesi only", courierSettings,
       [](DialogKeysLive&, QWidget* d) { return editRow(d, QStringLiteral("courier-capacity"), QStringLiteral("3")); },
       QString(), {QStringLiteral("PATCH /couriers/cur_001/dispatch-settings")}, false},
      {"courier settings: the offline question takes Enter", courierSettings,
       [](DialogKeysLive&, QWidget* d) -> QWidget* {
         // Here the question itself is under test. The button opens it before the log is cleared
         // and its focused widget gets the tested Enter, so the row's own question stays empty.
         if (!DialogKeysLive::press(d, QStringLiteral("courier-offline"))) return nullptr;
         QWidget* question = nullptr;
         // The lambda stores what it finds, so question is null after a timeout and the row fails.
         waitUntil([&] { return (question = DialogKeysLive::confirmation(QStringLiteral("Çevrimdışına Al"))) != nullptr; });
         return question ? question->focusWidget() : nullptr;
       },
       QString(), {QStringLiteral("PATCH /couriers/cur_001/availability")}, false},
      {"restaurant settings: Enter saves Hazırlığa Ekle only", restaurantSettings,
       [](DialogKeysLive&, QWidget* d) { return editRow(d, QStringLiteral("restaurant-setting-extra-minutes"), QStringLiteral("5")); },
       QString(), {QStringLiteral("PATCH /restaurants/rst_001/delivery-settings")}, false},
      {"restaurant settings: Enter saves Restoran Adı only", restaurantSettings,
       [](DialogKeysLive&, QWidget* d) { return editRow(d, QStringLiteral("restaurant-setting-name"), QStringLiteral("Kadikoy Mutfak")); },
       QString(), {QStringLiteral("PATCH /restaurants/rst_001/profile")}, false},
      {"restaurant settings: Enter in the many-line Operasyon Notu is a new line", restaurantSettings,
       [](DialogKeysLive&, QWidget* d) { return editRow(d, QStringLiteral("restaurant-setting-note"), QStringLiteral("Arka kapi")); },
       QString(), {}, false},
      // Account dialogs: Enter in the repeated password saves; in the others it does nothing.
      {"change password: Enter in the current password does nothing", changePassword, passwordFields(true, "current-password"),
       QString(), {}, false},
      {"change password: Enter in the repeat sends the change", changePassword, passwordFields(true, "new-password-repeat"),
       QString(), {QStringLiteral("POST /auth/password")}, false},
      {"password reset: Enter in the e-mail sends the code",
       [](DialogKeysLive& t) {
         // The address is passed in by the opener, so the row presses Enter without typing
         // anything.
         account_dialogs::showForgotPassword(t.host.get(), *t.api, QString::fromLatin1(DevService::kOwnerEmail), QStringLiteral("CENTER_STAFF"));
       },
       [](DialogKeysLive&, QWidget* d) { return DialogKeysLive::lineIn(d, QStringLiteral("reset-email")); },
       QString(), {QStringLiteral("POST /auth/password-reset/request")}, false},
      // A form names nothing for Enter: it is left only through its buttons.
      {"form: Enter in a field neither sends nor closes", capacityForm,
       [](DialogKeysLive&, QWidget* d) { return DialogKeysLive::type(d, QStringLiteral("field-maxActivePackagesPerCourier"), QStringLiteral("4")); },
       QString(), {}, false},
      // Shift hours: Enter in any field is "Kaydet", which answers the caller without a request.
      {"shift hours: Enter in the head count saves the hours", shiftHours,
       [](DialogKeysLive&, QWidget* d) { return DialogKeysLive::type(d, QStringLiteral("shift-hours-capacity"), QStringLiteral("4")); },
       QString(), {}, true},
      // The zone editor names nothing for Enter in any of its fields.
      {"zone editor (main area): Enter in the name", zoneEditor(true), typed("zone-name", "Merkez"), QString(), {}, false},
      {"zone editor: Enter in the subzone's name", zoneEditor(false), typed("zone-name", "Kuzey"), QString(), {}, false},
      {"zone editor: Enter in the area search", zoneEditor(false), typed("area-search", "Kad"), QString(), {}, false},
      {"zone editor: Enter in the overflow minutes", zoneEditor(false),
       [](DialogKeysLive&, QWidget* d) -> QWidget* {
         auto* overflow = d->findChild<QAbstractButton*>(QStringLiteral("overflow-switch"));
         if (!overflow) return nullptr;
         // Clicked only when off, because a click on a switch that is on would turn it off again.
         if (!overflow->isChecked()) EXPECT_TRUE(userClick(overflow));
         return DialogKeysLive::type(d, QStringLiteral("overflow-limit"), QStringLiteral("12"));
       },
       QString(), {}, false},
      // Preparation time: Enter in any of the four fields saves, and the dialog closes.
      {"prep time: Enter in the minutes saves", prepTimeEdit, typed("prep-edit-minutes", "11"), QString(), {prepTimes}, true},
      {"prep time: Enter in the seconds saves", prepTimeEdit, typed("prep-edit-seconds", "15"), QString(), {prepTimes}, true},
      {"prep time: Enter in the extra seconds saves", prepTimeEdit, typed("prep-edit-extra", "20"), QString(), {prepTimes}, true},
      {"prep time: Enter in the load factor saves", prepTimeEdit, typed("prep-edit-load", "0,3"), QString(), {prepTimes}, true},
      {"prep time: Enter with a refused form shows the sentence and sends nothing", prepTimeEdit,
       typed("prep-edit-seconds", "75"), QString(), {}, false,
       [](DialogKeysLive&, QWidget* d) {
         // If the dialog was freed the pointer is null, and so is the cast's result, which the
         // assertion catches.
         auto* dialog = qobject_cast<PrepTimeEditDialog*>(d);
         ASSERT_TRUE(dialog);
         // The typed 75 is outside 0–59, so the form refuses it itself and the row's list of
         // changes is empty.
         EXPECT_EQ(dialog->errorText().toStdString(), "Saniye 0–59 arasında olmalı.");
       }},
      // The drop-off address dialog and its option picker name nothing for Enter.
      {"drop-off address: Enter in Daire No", dropoffAddress, addressField("extra-apartmentNumber"), QString(), {}, false},
      {"drop-off address: Enter in the building name", dropoffAddress, addressField("extra-buildingName"), QString(), {}, false},
      {"drop-off address: Enter in the floor and further text", dropoffAddress, addressField("extra-additionalText"), QString(), {},
       false},
      {"drop-off address picker: Enter in the search neither picks nor closes", dropoffAddress,
       [](DialogKeysLive&, QWidget* d) -> QWidget* {
         if (!DialogKeysLive::press(d, QStringLiteral("select-street"))) return nullptr;
         QWidget* picker = nullptr;
         // The address dialog is already the active modal, so the wait is for a different one. The
         // returned field lies in the picker, while the test's dialog pointer stays on the address
         // dialog: closes is judged on that one, and the check after the keys looks at the picker.
         if (!waitUntil([&] { return (picker = QApplication::activeModalWidget()) && picker != d; }, 10000)) return nullptr;
         return DialogKeysLive::type(picker, QStringLiteral("address-options-search"), QStringLiteral("Yeni Sokak"));
       },
       QString(), {}, false,
       [](DialogKeysLive&, QWidget*) {
         QWidget* picker = QApplication::activeModalWidget();
         EXPECT_TRUE(picker && picker->objectName() == QLatin1String("address-options")) << "the picker stays open";
       }},
      // The report of a message: the many-line explanation takes Enter as a new line.
      {"message report: Enter in the explanation", reportMessage,
       [](DialogKeysLive&, QWidget* d) -> QWidget* {
         auto* reason = d->findChild<QAbstractButton*>(QStringLiteral("report-reason-SPAM_OR_FRAUD"));
         if (!reason) return nullptr;
         // A reason is chosen first, so the report is not held back for lack of one.
         EXPECT_TRUE(userClick(reason));
         return DialogKeysLive::type(d, QStringLiteral("report-details"), QStringLiteral("Tekrar tekrar yaziyor"));
       },
       QString(), {}, false},
      // Courier colours: Enter in the colour code writes it out in full and sends nothing.
      {"map appearance: Enter in the colour code completes it", [](DialogKeysLive& t) {
         map_appearance::showMapAppearanceDialog(t.host.get(), *t.ws);
       },
       typed("map-color-hex", "#fa3"), QString(), {}, false,
       [](DialogKeysLive&, QWidget* d) {
         // The short form doubles its digits: f becomes FF, a becomes AA and 3 becomes 33.
         EXPECT_EQ(DialogKeysLive::lineIn(d, QStringLiteral("map-color-hex"))->text().toStdString(), "#FFAA33");
       }},
      {"map appearance: Enter with a code that names no colour", [](DialogKeysLive& t) {
         // The typed #12 has two digits, neither the short form of three nor the full six, so
         // there is no colour to complete.
         map_appearance::showMapAppearanceDialog(t.host.get(), *t.ws);
       },
       typed("map-color-hex", "#12"), QString(), {}, false},
      // Membership: the approve form and the reject reason name nothing for Enter.
      {"membership approval: Enter in the fee", membership(true), typed("approve-fee", "90,00"), QString(), {}, false},
      {"membership rejection: Enter in the reason", membership(false), typed("reject-reason", "Bolge disi"), QString(), {}, false},
      // Pickers: Enter in a search field neither chooses nor saves.
      {"special order pool: Enter in the courier search", [](DialogKeysLive& t) { special_order_pool::openSpecialOrderPool(t.host.get(), *t.ws); },
       [](DialogKeysLive&, QWidget* d) -> QWidget* {
         // The add button comes first, because the search field is used in what it opens.
         if (!DialogKeysLive::press(d, QStringLiteral("special-pool-add"))) return nullptr;
         return DialogKeysLive::type(d, QStringLiteral("special-pool-search"), QStringLiteral("a"));
       },
       QString(), {}, false},
      {"shift courier picker: Enter in the search", [](DialogKeysLive& t) {
         // The picker gets a copy of the couriers in a QList, and its answer is dropped; the row
         // looks at the requests and at the dialog staying open.
         shifts::pickShiftCouriers(t.host.get(), QList<json::object>(t.ws->couriers().begin(), t.ws->couriers().end()));
       },
       typed("shift-courier-search", "a"), QString(), {}, false},
  };
}

// Runs the rows one after another in one session. A failed EXPECT lets the row and the table go
// on, while a failed ASSERT ends the whole table and leaves the open dialogs to TearDown.
TEST_F(DialogKeysLive, EnterInEveryFieldDoesWhatItsDialogNames) {
  for (const EnterCase& c : cases()) {
    // Names the row in failures reported by helpers and by after, which do not mention it
    // themselves.
    SCOPED_TRACE(c.name);
    // Brings in what earlier rows changed, so the next dialog opens on current data. The wrapper
    // is needed because a fatal failure inside a helper does not stop its caller.
    ASSERT_NO_FATAL_FAILURE(velmora::test::refreshWorkspace(*ws, true));
    c.open(*this);
    ASSERT_TRUE(waitUntil([] { return openDialog() != nullptr; }, 10000)) << c.name;
    // A QPointer, because the Enter may close and free the dialog; it then turns null instead of
    // dangling.
    QPointer<QWidget> dialog = openDialog();
    QWidget* target = c.prepare(*this, dialog);
    ASSERT_TRUE(target) << c.name << ": the field to press Enter in";
    target->setFocus();
    // Requests started by opening and filling the dialog have to arrive before the log is cleared;
    // a late one would be counted as caused by the Enter.
    settle();
    service_->clearRequestLog();

    // Guarded as well, since saving a row can take its field out of the dialog.
    QPointer<QWidget> field = target;
    QTest::keyClick(target, Qt::Key_Return);
    // Off unless the DK_DEBUG environment variable is set; prints one line per row to stderr.
    if (qEnvironmentVariableIsSet("DK_DEBUG")) {
      // Read before the request log, whose read turns the event loop (the Enter may close
      // and free the dialog).
      auto* l = qobject_cast<QLineEdit*>(field.data());
      const QByteArray kind = field ? field->metaObject()->className() : "gone";
      const QByteArray typedText = l ? l->text().toUtf8() : QByteArray("-");
      const QByteArray sent = changes().join(',').toUtf8();
      fprintf(stderr, "DEBUG %s target=%s text=%s changes=%s\n", c.name, kind.constData(), typedText.constData(), sent.constData());
    }
    if (!c.question.isEmpty()) {
      QWidget* question = nullptr;
      // Expected rather than asserted, so the row goes on without the question and the checks
      // below still report.
      EXPECT_TRUE(waitUntil([&] { return (question = confirmation(c.question)) != nullptr; }, 10000))
          << c.name << ": the question " << c.question.toStdString() << "; shown: " << shownWindows().toStdString();
      // Gives a request sent too early the time to reach the log before the log is checked.
      settle();
      EXPECT_EQ(changes().join(QStringLiteral(" | ")).toStdString(), "") << c.name << ": nothing is sent before the answer";
      EXPECT_TRUE(dialog && dialog->isVisible()) << c.name << ": the dialog waits for the answer";
      if (question && question->focusWidget()) QTest::keyClick(question->focusWidget(), Qt::Key_Return);
    }
    // The result is not checked, since the comparison below reports a shortfall. Rows that expect
    // nothing rely on settle alone.
    if (!c.changes.isEmpty()) waitUntil([&] { return changes().size() >= c.changes.size(); }, 10000);
    settle();
    // More Enters on whatever took the focus from the field (the next row's button once an
    // editor closed, the dialog) send nothing more.
    for (int i = 0; i < 3 && dialog && dialog->isVisible(); ++i) {
      // Asked again on each pass, because the previous Enter may have moved the focus or opened
      // another modal.
      QWidget* focus = QApplication::activeModalWidget() ? QApplication::activeModalWidget()->focusWidget() : nullptr;
      // With the focus still on the field, another Enter would just repeat the tested key, so the
      // loop ends.
      if (focus && focus == field) break;
      // With no focused widget the dialog itself gets the key.
      QTest::keyClick(focus ? focus : dialog.data(), Qt::Key_Return);
      settle();
    }
    // Joined into one string, so a single comparison covers the number, the order and the paths of
    // the requests, and a failure prints both lists.
    EXPECT_EQ(changes().join(QStringLiteral(" | ")).toStdString(), c.changes.join(QStringLiteral(" | ")).toStdString())
        << c.name << "; " << shownWindows().toStdString();
    if (c.closes) {
      // Hidden and freed both count as closed.
      EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }, 10000)) << c.name << ": closes";
    } else {
      EXPECT_TRUE(dialog && dialog->isVisible()) << c.name << ": stays open";
    }
    // Runs before the dialogs are cleared away; a row whose dialog may close has to expect a null
    // pointer here.
    if (c.after) c.after(*this, dialog);
    // Takes a picker first, then the dialog below it, so the next row starts without an open modal
    // and openDialog cannot answer an old one.
    while (QWidget* modal = QApplication::activeModalWidget()) {
      modal->hide();
      modal->deleteLater();
      QCoreApplication::processEvents();
    }
    // The panel is dropped once the dialog opened over it has been hidden.
    screen.reset();
    // A plain processEvents call may leave deleteLater's events queued when no outer event loop is
    // running, so they are delivered explicitly; otherwise widgets of this row could linger into
    // the next.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
