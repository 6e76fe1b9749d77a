// Writes built from a read, against the running stand-in with the wrong kind made by its
// test API (a stored member of another kind, or one reply's member rewritten): through the
// screens a user opens and with real clicks, a change sends the members it did not touch
// exactly as stored, or sends nothing and says so; a reply that is not the record is never
// taken for it. The bodies are those of the stand-in's request log.

#include "core/api.h"
#include "core/data.h"
#include "core/memory_preferences.h"
#include "core/workspace.h"
#include "features/couriers/all_couriers_settings_page.h"
#include "features/couriers/bulk_courier_settings.h"
#include "features/couriers/courier_detail.h"
#include "features/couriers/courier_work_settings.h"
#include "features/directory/account_detail.h"
#include "features/directory/accounts_view.h"
#include "features/dispatch/h3_dispatch_section.h"
#include "features/map/map_appearance_dialog.h"
#include "features/restaurants/restaurant_courier_blocks.h"
#include "features/settings/settings_view.h"
#include "features/shifts/shift_number_field.h"
#include "features/shifts/shift_rules.h"
#include "features/shifts/shift_settings_dialog.h"
#include "features/shifts/shifts_page.h"
#include "kit/data_table.h"
#include "kit/error_line.h"
#include "kit/forms/editable_setting.h"
#include "kit/forms/service_price.h"
#include "kit/forms/switch_setting.h"
#include "kit/resource_view.h"
#include "shell/shell_navigator.h"
#include "support/press_check.h"
#include "support/signed_in_suite.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace json = boost::json;
using velmora::test::FaultSpec;
using velmora::test::userClick;
using velmora::test::waitUntil;

namespace {

const QString kCentre = QStringLiteral("cnt_kadikoy");

class MistypedWritesLive : public velmora::test::SignedInSuite {
 protected:
  MemoryPreferences prefs;
  std::unique_ptr<ShellNavigator> navigator_;

  void TearDown() override {
    // Deleting one dialog may delete others it owns: each is looked at only while alive.
    QList<QPointer<QWidget>> dialogs;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(w)) dialogs << w;
    for (const auto& d : dialogs) delete d.data();
    navigator_.reset();
    SignedInSuite::TearDown();
  }

  ShellNavigator& navigator() {
    if (!navigator_) navigator_ = std::make_unique<ShellNavigator>(*ws, ShellNavigator::OrderAction());
    return *navigator_;
  }

  // A window holding `content`, shown.
  static std::unique_ptr<QWidget> window(QWidget* content, QSize size) {
    auto w = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(w.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    w->resize(size);
    w->move(0, 0);
    w->show();
    return w;
  }

  // A read through the signed-in client: the reply's data (null when it failed).
  json::value read(const QString& path) {
    auto t = api->get(path);
    EXPECT_TRUE(waitUntil([&] { return t.isSettled(); }, 10000)) << path.toStdString();
    return t.isOk() ? t.get() : json::value();
  }
  // The GETs of `path` (a fault pattern) answer `data` in place of the service's reply:
  // the next `times` of them, or all while the fault stays when unset.
  void answer(const QString& path, const json::value& data, std::optional<int> times = 1) {
    FaultSpec fault;
    fault.path = path;
    fault.method = QStringLiteral("GET");
    fault.times = times;
    fault.status = 200;
    fault.body = json::object{{"data", data}};
    service_->fault(fault);
  }
  // The bodies of the requests of `method` logged on exactly this path since the last clear.
  std::vector<json::value> sent(const char* method, const QString& path) {
    std::vector<json::value> out;
    for (const auto& e : service_->requestLog(path))
      if (data::textOf(data::member(e, "method")) == QLatin1String(method) &&
          data::textOf(data::member(e, "path")) == path)
        out.push_back(data::member(e, "json"));
    return out;
  }
  // A record as the stand-in stores it (an empty change through its test API).
  json::object stored(const char* collection, const QString& id) {
    const json::value record =
        service_->control("POST", QStringLiteral("patch"),
                          json::object{{"collection", collection}, {"id", id.toStdString()}, {"set", json::object{}}});
    return record.is_object() ? record.as_object() : json::object{};
  }
  void store(const char* collection, const QString& id, json::object set) {
    service_->control("POST", QStringLiteral("patch"),
                      json::object{{"collection", collection}, {"id", id.toStdString()}, {"set", std::move(set)}});
  }

  // A shown widget of that name on any window (dialogs are windows of their own).
  template <class T = QWidget>
  static T* onScreen(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      if (auto* t = qobject_cast<T*>(top); t && top->objectName() == name) return t;
      for (T* w : top->findChildren<T*>(name))
        if (w->isVisible()) return w;
    }
    return nullptr;
  }
  // The button of `root` that reads `text`.
  static QPushButton* button(QWidget* root, const QString& text) {
    for (auto* b : root->findChildren<QPushButton*>())
      if (b->text() == text && b->isVisible()) return b;
    return nullptr;
  }
  // Clicks into a field, selects what it holds and types `text` over it.
  static ::testing::AssertionResult typeInto(QLineEdit* field, const QString& text) {
    if (auto clicked = userClick(field); !clicked) return clicked;
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    return ::testing::AssertionSuccess();
  }
  // A click on the middle of a table row that is in view.
  static ::testing::AssertionResult clickRow(DataTableLite* table, const QString& id) {
    int index = -1;
    for (int i = 0; i < int(table->rows().size()); ++i)
      if (data::textOf(data::member(table->rows()[std::size_t(i)], "id")) == id) index = i;
    if (index < 0) return ::testing::AssertionFailure() << "no row for " << id.toStdString();
    const QPoint at(table->viewport()->width() / 2, DataTableLite::headerHeight + index * table->rowExtent() -
                                                        table->verticalScrollBar()->value() + table->rowExtent() / 2);
    if (table->rowAt(at) != index || at.y() >= table->viewport()->height())
      return ::testing::AssertionFailure() << "the row of " << id.toStdString() << " is not in view";
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    return ::testing::AssertionSuccess();
  }
  // Presses "Tamam" on the shown failure dialog and waits for it to go.
  static void closeFailure(QDialog* failure) {
    QPointer<QDialog> alive(failure);
    ASSERT_TRUE(userClick(button(failure, QStringLiteral("Tamam"))));
    ASSERT_TRUE(waitUntil([&] { return !alive || !alive->isVisible(); }));
  }
};

// Restoranlar → a restaurant → Kuryeler: the fresh read of cur_006's settings answers its
// block list as a text, then as a list with a number and a record in it. Switching the
// courier off for the restaurant sends nothing and says the reply could not be read; the
// courier's block of Moda Balık Evi stays at the service.
TEST_F(MistypedWritesLive, TheRestaurantCardSendsNoBlockListItCouldNotRead) {
  const QString path = QStringLiteral("/couriers/cur_006/dispatch-settings");
  const QString logged = QStringLiteral("/v1") + path;
  const json::value real = read(path);
  ASSERT_TRUE(real.is_object());
  const json::value held = data::member(data::member(real, "overrides"), "blockedRestaurantIds");
  ASSERT_EQ(held, json::parse(R"(["rst_002"])"));

  auto* restaurants = new AccountsView(*ws, navigator(), false, QString(), prefs, {});
  auto shown = window(restaurants, QSize(1360, 860));
  ASSERT_TRUE(waitUntil([&] { return !restaurants->shown().empty(); }, 10000));
  // The first restaurant listed that the courier still serves.
  QString restaurant;
  for (const auto* r : restaurants->shown())
    if (restaurant.isEmpty() && data::textOf(data::member(*r, "id")) != QLatin1String("rst_002"))
      restaurant = data::textOf(data::member(*r, "id"));
  ASSERT_TRUE(clickRow(restaurants->table(), restaurant));
  AccountDetail* detail = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        detail = qobject_cast<AccountDetail*>(restaurants->layoutHost()->detail());
        return detail && detail->id() == restaurant && detail->body()->hasData();
      },
      10000));
  auto* blocks = detail->findChild<RestaurantCourierBlocks*>();
  ASSERT_TRUE(blocks);
  ASSERT_TRUE(userClick(blocks->findChild<QWidget*>(QStringLiteral("restaurant-couriers-toggle"))));
  ASSERT_TRUE(blocks->expanded());
  auto* box = blocks->findChild<QCheckBox*>(QStringLiteral("restaurant-courier-cur_006-switch"));
  ASSERT_TRUE(box);

  const struct {
    const char* what;
    const char* list;
  } cases[] = {
      {"a text", R"("rst_002")"},
      {"a list with a number and a record", R"(["rst_002",7,{"id":"rst_004"}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(waitUntil([&] { return box->isEnabled() && box->isChecked(); }, 10000))
        << "the courier serves the restaurant";
    json::value reply = real;
    reply.as_object()["overrides"].as_object()["blockedRestaurantIds"] = json::parse(c.list);
    service_->clearFaults();
    answer(logged, reply);
    service_->clearRequestLog();
    ASSERT_TRUE(userClick(box));
    QDialog* failure = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (failure = onScreen<QDialog>(QStringLiteral("setting-failure"))) != nullptr; }, 10000));
    EXPECT_EQ(failure->windowTitle(), QStringLiteral("Ayar Kaydedilemedi"));
    auto* sentence = failure->findChild<QLabel*>(QStringLiteral("setting-failure-text"));
    ASSERT_TRUE(sentence);
    EXPECT_EQ(sentence->text(), QStringLiteral("Sunucudan gelen yanıt okunamadı."));
    EXPECT_EQ(sent("GET", logged).size(), 1u) << "the change was built on a fresh read";
    EXPECT_TRUE(sent("PATCH", logged).empty()) << json::serialize(sent("PATCH", logged).front());
    ASSERT_NO_FATAL_FAILURE(closeFailure(failure));
    // The switch comes back on; the service keeps the courier's block as it was.
    ASSERT_TRUE(waitUntil([&] { return box->isEnabled(); }, 10000));
    EXPECT_TRUE(box->isChecked());
    service_->clearFaults();
    EXPECT_EQ(data::member(data::member(read(path), "overrides"), "blockedRestaurantIds"), held);
  }
}

// Ayarlar → Tüm Kuryeler → "Hepsine Uygula": a change answered 200 with `{"data":"x"}` is
// not taken for the centre's settings. The figures stay the service's, the settings are
// read again, and the pay card then saves the fee and the stamp it read, never 0 and null.
TEST_F(MistypedWritesLive, HepsineUygulaReadsTheSettingsAgainAfterAReplyThatIsNotThem) {
  auto* view = new SettingsView(*ws, nullptr, prefs, QStringLiteral("all-couriers"), {}, {}, {}, {});
  auto shown = window(view, QSize(1366, 900));
  AllCouriersSettings* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = view->findChild<AllCouriersSettings*>()) && page->list(); }, 10000));
  ASSERT_TRUE(userClick(page->findChild<QWidget*>(QStringLiteral("all-couriers-bulk-toggle"))));
  BulkCourierSettings* bulk = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (bulk = page->bulk()) && bulk->centreSettings(); }, 10000));
  const json::object before = *bulk->centreSettings();
  const json::value stamp = data::member(before, "updatedAt");
  const json::value fee = data::member(data::member(before, "tariff"), "baseFeeKurus");
  ASSERT_TRUE(stamp.is_string());
  ASSERT_TRUE(fee.is_int64() && fee.get_int64() > 0) << json::serialize(fee);
  // Every figure of the panel as shown.
  const auto figures = [&] {
    QStringList out;
    for (QLabel* l : bulk->findChildren<QLabel*>())
      if (l->isVisible() && (l->objectName().endsWith(QLatin1String("-value")) ||
                             l->objectName().startsWith(QLatin1String("service-price-value-"))))
        out << l->objectName() + QLatin1Char('=') + l->text();
    out.sort();
    return out;
  };
  const QStringList shownBefore = figures();
  ASSERT_FALSE(shownBefore.isEmpty());

  const QString path = QStringLiteral("/v1/centers/") + kCentre + QStringLiteral("/courier-dispatch-settings");
  FaultSpec front;
  front.path = path;
  front.method = QStringLiteral("PATCH");
  front.times = 1;
  front.status = 200;
  front.body = json::object{{"data", "x"}};
  service_->fault(front);
  service_->clearRequestLog();
  // "İade Ücreti" set to 30,00.
  auto* returnExtra = bulk->findChild<EditableSetting*>(QStringLiteral("all-couriers-return-extra"));
  ASSERT_TRUE(returnExtra);
  ASSERT_TRUE(userClick(returnExtra->findChild<QWidget*>(QStringLiteral("all-couriers-return-extra-change"))));
  ASSERT_TRUE(typeInto(returnExtra->findChild<QLineEdit*>(QStringLiteral("all-couriers-return-extra-field")),
                       QStringLiteral("30")));
  ASSERT_TRUE(userClick(returnExtra->findChild<QWidget*>(QStringLiteral("all-couriers-return-extra-save"))));
  QPushButton* accept = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (accept = onScreen<QPushButton>(QStringLiteral("confirmAccept"))) != nullptr; }));
  ASSERT_TRUE(userClick(accept));
  ASSERT_TRUE(waitUntil([&] { return sent("PATCH", path).size() == 1; }, 10000));
  // The settings are read again after the change, never replaced by its reply.
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const auto& e : service_->requestLog(path))
          if (data::textOf(data::member(e, "method")) == QLatin1String("GET")) return true;
        return false;
      },
      10000))
      << "the settings were not read again";
  ASSERT_TRUE(waitUntil([&] { return !returnExtra->busy(); }, 10000));
  waitUntil([] { return false; }, 300);
  ASSERT_TRUE(bulk->centreSettings().has_value());
  EXPECT_EQ(data::member(*bulk->centreSettings(), "updatedAt"), stamp) << "the front's answer changed nothing";
  EXPECT_EQ(data::member(data::member(*bulk->centreSettings(), "tariff"), "baseFeeKurus"), fee);
  EXPECT_EQ(figures(), shownBefore) << "no figure reads as a made-up 0";

  // The pay card, opened and saved as it stands, sends the fee and the stamp it read.
  service_->clearRequestLog();
  ServicePriceCard* card = bulk->payCard();
  ASSERT_TRUE(card);
  const auto named = [&](const char* prefix) -> QWidget* {
    const auto found = card->findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^") + prefix));
    return found.isEmpty() ? nullptr : found.front();
  };
  ASSERT_TRUE(userClick(named("service-price-edit-")));
  ASSERT_TRUE(userClick(named("service-price-save-")));
  if (waitUntil([&] { return (accept = onScreen<QPushButton>(QStringLiteral("confirmAccept"))) != nullptr; }, 3000))
    ASSERT_TRUE(userClick(accept));
  ASSERT_TRUE(waitUntil([&] { return !sent("PATCH", path).empty() && !card->saving(); }, 10000))
      << card->error().value_or(QStringLiteral("(nothing sent)")).toStdString();
  for (const json::value& body : sent("PATCH", path)) {
    EXPECT_EQ(data::member(data::member(body, "tariff"), "baseFeeKurus"), fee)
        << "the fee read, never 0: " << json::serialize(body);
    EXPECT_EQ(data::member(body, "expectedUpdatedAt"), stamp) << "the stamp read, never null";
  }
}

// Kuryeler → Vardiyalar → "Vardiya Ayarları", with Monday of the weekly template a text and
// the break length "abc" in the plan's reply: changing only the late tolerance and saving
// sends Monday and the break length exactly as they came, or sends nothing and names what
// could not be read. Monday's shifts are never written over with an empty day.
TEST_F(MistypedWritesLive, ShiftSettingsNeverSendAnUnreadMondayAsAnEmptyDay) {
  const QString week = shifts::shiftDateKey(shifts::shiftWeekStart(ws->clock().now()));
  const json::value real = read(shifts::shiftPlanPath(kCentre, week, week));
  ASSERT_TRUE(real.is_object());
  const json::value storedMonday = data::member(data::member(data::member(real, "settings"), "weeklyTemplate"), "1");
  ASSERT_TRUE(storedMonday.is_array() && !storedMonday.as_array().empty()) << json::serialize(storedMonday);
  json::value plan = real;
  json::object& settings = plan.as_object()["settings"].as_object();
  settings["weeklyTemplate"].as_object()["1"] = "09:00-17:00, 17:00-01:00";
  settings["breakRules"].as_object()["maxMinutes"] = "abc";
  const qint64 tolerance = data::integer(data::member(settings, "lateToleranceMinutes"), 0);
  const QString typed = QString::number(tolerance == 20 ? 25 : 20);
  answer(QStringLiteral("/v1/centers/") + kCentre + QStringLiteral("/shifts*"), plan, std::nullopt);

  auto* page = new ShiftsPage(*ws, 0);
  auto shown = window(page, QSize(1300, 900));
  ASSERT_TRUE(waitUntil([&] { return page->plan().has_value(); }, 10000));
  ASSERT_TRUE(userClick(page->findChild<QWidget*>(QStringLiteral("shift-settings-open"))));
  ShiftSettingsDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] { return (dialog = onScreen<ShiftSettingsDialog>(QStringLiteral("shift-settings-dialog"))) != nullptr; }));
  QPointer<ShiftSettingsDialog> alive(dialog);
  // Monday is not shown as a day without shifts, nor the break length as a default.
  EXPECT_FALSE(dialog->findChild<QLabel*>(QStringLiteral("shift-template-empty"))->isVisible());
  auto* breakLength = dialog->findChild<ShiftNumberField*>(QStringLiteral("shift-break-minutes"));
  ASSERT_TRUE(breakLength);
  EXPECT_EQ(breakLength->text(), QString());

  service_->clearRequestLog();
  auto* lateness = dialog->findChild<ShiftNumberField*>(QStringLiteral("shift-late-tolerance"));
  ASSERT_TRUE(lateness);
  ASSERT_TRUE(typeInto(lateness->input(), typed));
  auto* error = dialog->findChild<components::ErrorLine*>(QStringLiteral("shift-settings-error"));
  ASSERT_TRUE(userClick(dialog->findChild<QWidget*>(QStringLiteral("shift-settings-save"))));
  ASSERT_TRUE(waitUntil([&] { return !alive || (!alive->busy() && error->isVisible()); }, 10000));
  const QString path = QStringLiteral("/v1/centers/") + kCentre + QStringLiteral("/shift-settings");
  const auto puts = sent("PUT", path);
  for (const json::value& body : puts) {
    const json::value& s = data::member(body, "settings");
    EXPECT_EQ(data::member(data::member(s, "weeklyTemplate"), "1"), json::value("09:00-17:00, 17:00-01:00"))
        << "Monday as read: " << json::serialize(body);
    EXPECT_EQ(data::member(data::member(s, "breakRules"), "maxMinutes"), json::value("abc"));
    EXPECT_EQ(data::member(s, "lateToleranceMinutes"), json::value(typed.toLongLong()));
  }
  if (puts.empty()) {
    ASSERT_TRUE(alive) << "the dialog closed as saved with nothing sent";
    EXPECT_TRUE(error->message().contains(QStringLiteral("okunamadı"))) << error->message().toStdString();
    EXPECT_TRUE(error->message().contains(QStringLiteral("Pazartesi")) ||
                error->message().contains(QStringLiteral("mola süresi")))
        << "the note names what could not be read: " << error->message().toStdString();
  }
  // The service keeps Monday's shifts.
  const json::value kept = service_->control("POST", QStringLiteral("shift-settings"), json::object{});
  EXPECT_EQ(data::member(data::member(data::member(kept, "settings"), "weeklyTemplate"), "1"), storedMonday);
  service_->clearFaults();
}

// Ayarlar → Harita → "Kurye İşaret Renkleri", with the full courier's opacity "abc" and its
// colour `{"red":"x"}` stored: changing only "Boşta" sends the "Dolu" members as stored or
// nothing, and the service never comes to hold black at 100 % for "Dolu".
TEST_F(MistypedWritesLive, MapColoursSendTheFullCourierMembersAsStoredOrNothing) {
  const json::value opacity = "abc";
  const json::value colour = json::parse(R"({"red":"x"})");
  store("centers", kCentre,
        json::object{{"mapAppearanceSettings", json::object{{"assignableCourierOpacity", 0.8},
                                                            {"assignableCourierIconColorRgb",
                                                             json::object{{"red", 30}, {"green", 110}, {"blue", 220}}},
                                                            {"fullCourierOpacity", opacity},
                                                            {"fullCourierIconColorRgb", colour}}}});
  ASSERT_NO_FATAL_FAILURE(velmora::test::refreshWorkspace(*ws, true));
  auto* view = new SettingsView(*ws, nullptr, prefs, QStringLiteral("map"), {}, {}, {}, {});
  auto shown = window(view, QSize(1300, 860));
  ASSERT_TRUE(userClick(view->findChild<QWidget*>(QStringLiteral("map-appearance-open"))));
  MapAppearanceDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] { return (dialog = onScreen<MapAppearanceDialog>(QStringLiteral("map-appearance-dialog"))) != nullptr; },
      10000));
  QPointer<MapAppearanceDialog> alive(dialog);
  service_->clearRequestLog();
  ASSERT_TRUE(userClick(dialog->findChild<QWidget*>(QStringLiteral("map-target-assignable"))));
  ASSERT_TRUE(userClick(dialog->findChild<QWidget*>(QStringLiteral("map-preset-3"))));
  ASSERT_TRUE(dialog->changed()) << "Boşta has a new colour";
  ASSERT_TRUE(userClick(dialog->saveButton()));
  ASSERT_TRUE(waitUntil([&] { return !alive || (!alive->saving() && alive->error().has_value()); }, 10000));
  const QString path = QStringLiteral("/v1/centers/") + kCentre + QStringLiteral("/map-appearance-settings");
  const auto patches = sent("PATCH", path);
  for (const json::value& body : patches) {
    EXPECT_EQ(data::member(body, "fullCourierOpacity"), opacity) << json::serialize(body);
    EXPECT_EQ(data::member(body, "fullCourierIconColorRgb"), colour) << json::serialize(body);
  }
  if (patches.empty()) {
    ASSERT_TRUE(alive) << "the dialog closed as saved with nothing sent";
    EXPECT_TRUE(alive->error().value_or(QString()).contains(QStringLiteral("okunamadı")))
        << alive->error().value_or(QString()).toStdString();
  }
  const json::value held = data::member(stored("centers", kCentre), "mapAppearanceSettings");
  EXPECT_EQ(data::member(held, "fullCourierOpacity"), opacity) << json::serialize(held);
  EXPECT_EQ(data::member(held, "fullCourierIconColorRgb"), colour) << json::serialize(held);
}

// Ayarlar → Sipariş Dağıtımı → Gelişmiş, with the stored automatic dispatch settings a text:
// the page says they could not be read, and switching "Moda ve Çarşı" off (where a switch is
// offered at all) sends nothing built from the defaults.
TEST_F(MistypedWritesLive, AutomaticDispatchSendsNothingBuiltFromDefaults) {
  const json::value settings = "otomatik atama açık";
  store("centers", kCentre, json::object{{"h3DispatchSettings", settings}});
  ASSERT_NO_FATAL_FAILURE(velmora::test::refreshWorkspace(*ws, true));
  auto* view = new SettingsView(*ws, nullptr, prefs, QStringLiteral("dispatch"), {}, {}, {}, {});
  auto shown = window(view, QSize(1300, 900));
  H3DispatchSettingsSection* section = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (section = view->findChild<H3DispatchSettingsSection*>()) != nullptr; }));
  waitUntil([] { return false; }, 300);  // the page's own reads
  service_->clearRequestLog();
  ASSERT_TRUE(userClick(section->findChild<QWidget*>(QStringLiteral("h3-dispatch-advanced"))));
  auto* zone = section->findChild<SwitchSetting*>(QStringLiteral("h3-zone-zon_kdk_1"));
  if (zone && zone->isVisible()) {
    ASSERT_TRUE(userClick(zone->toggle()));
    waitUntil(
        [&] {
          return !sent("PATCH", QStringLiteral("/v1/centers/") + kCentre + QStringLiteral("/h3-dispatch-settings"))
                      .empty();
        },
        2000);
    waitUntil([&] { return !zone->busy(); }, 5000);
  }
  const auto patches =
      sent("PATCH", QStringLiteral("/v1/centers/") + kCentre + QStringLiteral("/h3-dispatch-settings"));
  EXPECT_TRUE(patches.empty()) << json::serialize(patches.front());
  auto* note = section->findChild<QLabel*>(QStringLiteral("h3-dispatch-unread"));
  ASSERT_TRUE(note);
  EXPECT_TRUE(note->isVisible());
  EXPECT_TRUE(note->text().contains(QStringLiteral("okunamadı"))) << note->text().toStdString();
  EXPECT_EQ(data::member(stored("centers", kCentre), "h3DispatchSettings"), settings);
}

// A courier whose id can name no record (".." or ""): "Özel Havuz" on its card sends no PUT
// and says "Kayıt kimliği geçersiz.", as every other courier-scoped row does.
TEST_F(MistypedWritesLive, TheSpecialPoolRefusesACourierWhoseIdIsNoRecord) {
  const QString pool = QStringLiteral("/v1/centers/") + kCentre + QStringLiteral("/special-order-pool");
  for (const char* id : {"..", ""}) {
    SCOPED_TRACE(std::string("id \"") + id + "\"");
    json::object courier = stored("couriers", QStringLiteral("cur_003"));
    ASSERT_FALSE(courier.empty());
    courier["id"] = id;
    courier["fullName"] = "Kimliksiz Kurye";
    service_->control("POST", QStringLiteral("patch"), json::object{{"collection", "couriers"}, {"set", courier}});
    ASSERT_NO_FATAL_FAILURE(velmora::test::refreshWorkspace(*ws, true));
    json::object record;
    for (const json::object& c : ws->couriers())
      if (data::textOf(data::member(c, "fullName")) == QLatin1String("Kimliksiz Kurye")) record = c;
    ASSERT_EQ(data::textOf(data::member(record, "id")), QString::fromLatin1(id)) << "the stand-in lists the courier";
    {
      auto* detail = new CourierDetail(*ws, navigator(), record);
      auto shown = window(detail, QSize(560, 900));
      auto* box = detail->workSettings()->findChild<QCheckBox*>(QStringLiteral("courier-setting-special-switch"));
      ASSERT_TRUE(box);
      ASSERT_TRUE(waitUntil([&] { return box->isEnabled(); }, 10000)) << "the pool was read";
      service_->clearRequestLog();
      ASSERT_TRUE(userClick(box));
      QDialog* failure = nullptr;
      ASSERT_TRUE(waitUntil([&] { return (failure = onScreen<QDialog>(QStringLiteral("setting-failure"))) != nullptr; },
                            10000));
      auto* sentence = failure->findChild<QLabel*>(QStringLiteral("setting-failure-text"));
      ASSERT_TRUE(sentence);
      EXPECT_EQ(sentence->text(), QStringLiteral("Kayıt kimliği geçersiz."));
      EXPECT_TRUE(sent("PUT", pool).empty()) << json::serialize(sent("PUT", pool).front());
      ASSERT_NO_FATAL_FAILURE(closeFailure(failure));
      EXPECT_TRUE(sent("PUT", pool).empty());
    }
    service_->control("POST", QStringLiteral("patch"),
                      json::object{{"collection", "couriers"}, {"id", id}, {"remove", true}});
  }
  // The centre's pool holds no empty id.
  const json::value held = read(QStringLiteral("/centers/") + kCentre + QStringLiteral("/special-order-pool"));
  for (const json::value& member : data::rows(data::member(held, "courierIds")))
    EXPECT_FALSE(member.is_string() && (member.as_string().empty() || member.as_string() == ".."))
        << json::serialize(held);
}

}  // namespace
