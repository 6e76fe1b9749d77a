// Renders the form dialog, a settings list, the money views and the notifications to PNG
// files under <build>/test-output/forms/ for a visual check against the design.
#include "support/picture_check.h"
#include "app/kit/forms/forms_fixture.h"

#include "core/memory_preferences.h"
#include "features/interventions/intervention_alerts.h"
#include "features/interventions/notification_toasts.h"
#include "features/interventions/notifications_button.h"
#include "features/interventions/notifications_panel.h"
#include "features/interventions/interventions_feed.h"
#include "kit/forms/contract_dialog.h"
#include "kit/forms/editable_setting.h"
#include "kit/forms/info_setting.h"
#include "kit/forms/settings_list.h"
#include "kit/forms/switch_setting.h"
#include "kit/forms/settings_list_active_filters.h"
#include "kit/forms/settings_list_filter_button.h"
#include "kit/forms/settings_list_filter_panel.h"
#include "domain/statement_period.h"
#include "domain/statement_words.h"
#include "kit/forms/account_actions.h"
#include "kit/forms/equation_lines.h"
#include "kit/forms/money_sentence.h"
#include "kit/forms/money_tile.h"
#include "kit/forms/money_tiles.h"
#include "kit/forms/pickers.h"
#include "kit/forms/plain_table.h"
#include "kit/forms/statement_excel_button.h"
#include "kit/forms/statement_parts.h"
#include "kit/forms/statement_period_chips.h"
#include "kit/theme.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

using namespace forms_test;

// The folder is made on demand, and mkpath also succeeds when it already exists, so a clean build
// needs no setup step. Its result is not looked at here; a folder that could not be made shows up
// as a failed save in shoot.
QString outDir() {
  const QString dir = QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/forms");
  QDir().mkpath(dir);
  return dir;
}

// Leave size out to let the widget take the size its layout asks for: a default QSize is -1 by -1,
// which isValid() rejects. The ASSERT returns from shoot alone, so after a failed save the calling
// test still carries on with its next picture.
void shoot(QWidget* w, const QString& name, QSize size = QSize()) {
  if (size.isValid()) {
    w->resize(size);
  } else {
    w->adjustSize();
  }
  w->show();
  // show() leaves work in the event queue, so the loop gets a turn before the grab; otherwise the
  // picture could catch a half-settled widget.
  spinEvents(40);
  const QString path = outDir() + QLatin1Char('/') + name + QStringLiteral(".png");
  const QImage picture = w->grab().toImage();
  ASSERT_TRUE(picture.save(path)) << path.toStdString();
  // The faults are joined into one string and compared with an empty one, so a failure prints the
  // whole list beside the picture's name. The PNG is already written by then and can be opened to
  // look at the fault.
  EXPECT_EQ(velmora::test::pictureFaults(w, picture).join(QStringLiteral("; ")).toStdString(), "")
      << name.toStdString();
}

// The widget has no parent, so the caller owns it; the tests hold it in a unique_ptr. Widgets
// added to its layout become its children and are deleted with it, which is why they are created
// with a bare new.
QWidget* page() {
  auto* w = new QWidget;
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, theme::color(theme::pageBackground));
  w->setPalette(p);
  return w;
}

// Adds the desktop theme to FormsFixture. The theme is applied once for the suite, before the
// first fixture object exists, while the sign-in and the workspace are made again for each test.
// qApp is dereferenced, so a QApplication must already be running.
class FormsScreenshots : public FormsFixture {
 protected:
  static void SetUpTestSuite() { theme::applyDesktopTheme(*qApp); }
};

TEST_F(FormsScreenshots, ContractDialog) {
  // Loaded before the first Contracts::schema call, since both dialogs below look up their schemas
  // by name.
  Contracts::loadFile(Contracts::assetPath());
  forms::ContractOptions options;
  // Amounts are in kurus, a hundredth of a lira: 8500 is 85,00 ₺. The zero per kilometre is a
  // value that is present, unlike a missing key.
  options.initial = json::parse(R"({"tariff":{"baseFeeKurus":8500,"perKilometerKurus":0},"maxActivePackages":3})").as_object();
  options.hidden = json::object{{"expectedUpdatedAt", "2026-03-01T10:00:00Z"}};
  forms::ContractDialog dialog(*ws, QStringLiteral("Kurye Tarifesi"), QStringLiteral("/couriers/k1/dispatch-settings"),
                               Contracts::schema("UpdateCourierDispatchSettingsInputSchema"), options);
  shoot(&dialog, QStringLiteral("contract_dialog"), QSize(620, 760));

  forms::ContractOptions cancel;
  // 4 is the version fillCentre gives order o1, so change the two together.
  cancel.hidden = json::object{{"expectedVersion", 4}};
  forms::ContractDialog refused(*ws, QStringLiteral("Siparişi İptal Et"), QStringLiteral("/orders/o1/cancel"),
                                Contracts::schema("CancelOrderInputSchema"), cancel);
  refused.show();
  // The field is found by its object name, so this line depends on the dialog naming its inputs
  // "field-" plus the property. The short reason is typed and submitted before the picture, which
  // is meant to show the form with its errors.
  QTest::keyClicks(refused.findChild<QPlainTextEdit*>(QStringLiteral("field-reason")), QStringLiteral("ab"));
  refused.submit();
  spinEvents();
  shoot(&refused, QStringLiteral("contract_dialog_errors"), QSize(620, 420));
}

TEST_F(FormsScreenshots, SettingsListAndFilters) {
  std::unique_ptr<QWidget> w(page());
  auto* column = new QVBoxLayout(w.get());
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  auto* filters = new QWidget;
  auto* row = new QHBoxLayout(filters);
  row->setContentsMargins(0, 0, 0, 0);
  // This button, the panel and the active filter row are not connected here; each gets its own
  // literals. The 1 agrees with the single choice, cash set to off, that the other two show, so
  // edit all three together.
  row->addWidget(new SettingsListFilterButton(QStringLiteral("all-couriers"), 1, true, {}));
  row->addStretch();
  column->addWidget(filters);
  column->addWidget(new SettingsListFilterPanel(
      QStringLiteral("all-couriers"),
      {{QStringLiteral("cash"), QStringLiteral("Nakit"), {{"on", "Açık"}, {"off", "Kapalı"}}},
       {QStringLiteral("pool"), QStringLiteral("Havuz"), {{"on", "Açık"}, {"off", "Kapalı"}}},
       {QStringLiteral("test"), QStringLiteral("Test Kuryeleri"), {{"hide", "Gizle"}, {"only", "Yalnız Test"}}}},
      {{QStringLiteral("cash"), QStringLiteral("off")}}, {}));
  column->addWidget(new SettingsListActiveFilters(QStringLiteral("all-couriers"),
                                                  {{QStringLiteral("cash"), QStringLiteral("Nakit: Kapalı")}},
                                                  QStringLiteral("12 / 40 kurye"), {}, {}));
  // Kept in a variable because the test drives this row after the list is built. Its save callback
  // returns a finished task, so an accepted value would send nothing to the service.
  auto* editing = new EditableSetting(QStringLiteral("prep"), QStringLiteral("Hazırlık süresi"), QStringLiteral("12 dk"),
                                      QStringLiteral("12"), all_settings::parseMinutesSetting,
                                      [](std::int64_t) { return resolvedTask(); });
  column->addWidget(new SettingsList(
      {new EditableSetting(QStringLiteral("fee"), QStringLiteral("Teslimat ücreti"), QStringLiteral("₺85,00"),
                           QStringLiteral("85,00"), all_settings::parseMoneySetting,
                           [](std::int64_t) { return resolvedTask(); }),
       editing,
       new SwitchSetting(QStringLiteral("cash"), QStringLiteral("Nakit siparişler"), true,
                         [](bool) { return resolvedTask(); }),
       new InfoSetting(QStringLiteral("speed"), QStringLiteral("Hız Katsayısı"), QStringLiteral("1,15"))}));
  column->addStretch();
  w->resize(720, 520);
  w->show();
  spinEvents();
  // Follows a user's order: open the row, replace 12 with 500, save. The page is already on screen
  // at the size shoot asks for, so the picture shows the row as save() left it.
  editing->open();
  editing->setFieldText(QStringLiteral("500"));
  editing->save();
  shoot(w.get(), QStringLiteral("settings_list"), QSize(720, 520));
}

TEST_F(FormsScreenshots, MoneyViews) {
  std::unique_ptr<QWidget> w(page());
  auto* column = new QVBoxLayout(w.get());
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(14);
  // The range is given outright, so no picker is asked, and the chips get the fixture's clock
  // rather than the computer's date.
  column->addWidget(new StatementPeriodChips({QStringLiteral("CUSTOM"),
                                              forms::DateRange{QDate(2026, 3, 1), QDate(2026, 3, 9)}},
                                             {}, QStringLiteral("statement-period-"), nullptr, &clock));
  // The figures belong together, in kurus: 98000 earned less 124550 cash held is -26550, the net
  // tile, and the sentence below words it as 265,50 ₺ owed. The pay tile alone gets a callback, so
  // the picture has tiles with and without one.
  column->addWidget(new MoneyTiles(
      {new MoneyTile(QStringLiteral("cash"), QStringLiteral("Kuryedeki nakit"), statement_words::statementMoney(124550),
                     QStringLiteral("Teslim edilmesi gereken"), Tone::warning, QStringLiteral("wallet")),
       new MoneyTile(QStringLiteral("pay"), QStringLiteral("Kurye hakedişi"), statement_words::statementMoney(98000),
                     QString(), Tone::brand, QString(), [] {}),
       new MoneyTile(QStringLiteral("net"), QStringLiteral("Net"), statement_words::statementMoney(-26550),
                     QStringLiteral("Kurye merkeze borçlu"), Tone::danger)},
      170));
  column->addWidget(new MoneySentence(QStringLiteral("sentence"),
                                      QStringLiteral("Kurye merkeze 265,50 ₺ borçlu."), Tone::danger,
                                      theme::TextStyle::bodyStrong));
  // The lines have to add up, as the closing amount is passed in with the rest: 100000 - 45000 +
  // 24550 = 79550.
  column->addWidget(new EquationLines({{100000, true, QStringLiteral("OPENING"), QStringLiteral("Dönem başı bakiye")},
                                       {-45000, false, QStringLiteral("PAID"), QStringLiteral("Yapılan ödemeler")},
                                       {24550, false, QStringLiteral("FEES"), QStringLiteral("Teslimat ücretleri")},
                                       {79550, true, QStringLiteral("CLOSING"), QStringLiteral("Dönem sonu bakiye")}},
                                      QStringLiteral("eq-"),
                                      [](const QString& k) -> std::optional<QString> {
                                        // Keys are compared without the "eq-" prefix. The other
                                        // lines return nullopt, so the picture shows lines with
                                        // and without this extra text.
                                        if (k == QLatin1String("PAID")) return QStringLiteral("3 ödeme");
                                        return std::nullopt;
                                      }));
  // Cells are matched to columns by position, so each row needs four in this order. The first date
  // goes through statementTime and the second is plain text, which puts a change of the time
  // format in plain sight. The amounts cover a negative and a zero.
  column->addWidget(
      new PlainTable({{QStringLiteral("Tarih"), 2, false},
                      {QStringLiteral("Açıklama"), 4, false},
                      {QStringLiteral("Paket"), 1, true},
                      {QStringLiteral("Tutar"), 2, true}},
                     {{{statement_parts::cellText(statement_period::statementTime(json::value("2026-03-05T09:12:00Z"))),
                        statement_parts::cellText(QStringLiteral("Restorandan ödeme alındı")),
                        statement_parts::cellCount(12), statement_parts::cellMoney(-15000)},
                       QStringLiteral("row-1"),
                       {}},
                      {{statement_parts::cellText(QStringLiteral("06.03 18:40")),
                        statement_parts::cellText(QStringLiteral("Teslimat ücretleri")), statement_parts::cellCount(3),
                        statement_parts::cellMoney(0)},
                       QStringLiteral("row-2"),
                       {}}},
                     QStringLiteral("Kayıt yok.")));
  column->addWidget(new AccountActions({{QStringLiteral("cash-in"), QStringLiteral("Kuryeden nakit aldım"),
                                         QStringLiteral("wallet"), {}},
                                        {QStringLiteral("pay-out"), QStringLiteral("Kuryeye ödeme yaptım"),
                                         QStringLiteral("arrow_forward"), {}}}));
  // The left alignment keeps the button at its own width; without it the column would stretch it
  // across the page.
  column->addWidget(new StatementExcelButton(QStringLiteral("excel"), *api, [] { return json::object{}; }),
                    0, Qt::AlignLeft);
  column->addStretch();
  shoot(w.get(), QStringLiteral("money_views"), QSize(760, 900));
}

TEST_F(FormsScreenshots, NotificationsPanelToastsAndFeed) {
  MemoryPreferences prefs;
  // Set before anything loads, so ages come out the same on each run: the alerts below are 12
  // minutes, 20 seconds and 40 minutes old at 09:30.
  clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(9, 30), Qt::UTC));
  json::array open{
      json::object{{"id", "int_1"}, {"status", "OPEN"}, {"kind", "PICKUP_DELAYED"}, {"priority", "HIGH"},
                   {"title", "Paket restoranda bekliyor"}, {"details", "KDK-0012 12 dakikadır hazır, kurye henüz almadı."},
                   {"detectedAt", "2026-03-10T09:18:00Z"}, {"orderId", "o1"}},
      json::object{{"id", "int_2"}, {"status", "OPEN"}, {"kind", "COURIER_CASH_LIMIT"}, {"priority", "CRITICAL"},
                   {"title", "Kurye nakit limitine ulaştı"}, {"details", "Hüseyin Polat nakit limitini aştı."},
                   {"detectedAt", "2026-03-10T09:29:40Z"}, {"courierId", "k1"}},
      json::object{{"id", "automatic-dispatch-excluded:k2"}, {"status", "OPEN"}, {"kind", "AUTOMATIC_DISPATCH_EXCLUDED"},
                   {"priority", "MEDIUM"}, {"title", "Kurye otomatik atamadan çıkarıldı"},
                   {"details", "Mehmet Yıldız üst üste üç teklifi reddetti."}, {"detectedAt", "2026-03-10T08:50:00Z"},
                   {"courierId", "k2"}}};
  auto shown = std::make_shared<json::array>();  // the interventions the service lists
  // The handler shares ownership of the array and copies it at each read, so assigning to *shown
  // changes the next answer. It also stays valid in centre, which outlives this test body.
  centre.on("GET", QStringLiteral("/dispatch-interventions"), [shown](const http::Request&) {
    return std::optional(velmora::test::FakeCentre::reply(json::object{{"items", *shown}}));
  });
  // Declared after prefs and before the page, so on the way out the widgets that refer to alerts
  // go first, then alerts, then prefs.
  InterventionAlerts alerts(*ws, prefs);
  alerts.start();
  // The first load finds an empty list and the second finds three entries, so they arrive as new
  // ones instead of being there from the start.
  await(alerts.load());
  *shown = open;
  await(alerts.load());
  spinEvents();
  std::unique_ptr<QWidget> w(page());
  auto* row = new QHBoxLayout(w.get());
  row->setContentsMargins(24, 24, 24, 24);
  row->setSpacing(24);
  auto* left = new QVBoxLayout;
  left->addWidget(new NotificationsButton(alerts, {}), 0, Qt::AlignLeft);
  auto* panel = new NotificationsPanel(alerts, {}, {}, {});
  panel->setFixedHeight(420);
  left->addWidget(panel);
  left->addStretch();
  row->addLayout(left);
  auto* toasts = new NotificationToasts(alerts, {});
  row->addWidget(toasts, 0, Qt::AlignTop);
  w->show();
  QTest::qWait(300);  // the toasts fade in
  shoot(w.get(), QStringLiteral("notifications"), QSize(880, 520));
  // Moved after the picture is taken, so the panel and toasts are drawn at exactly 09:30.
  clock.advance(1000);

  std::unique_ptr<QWidget> f(page());
  auto* fl = new QVBoxLayout(f.get());
  // The feed is given the workspace, not alerts, so it does not draw on what alerts has loaded.
  // The loop turns once before shoot to let it fill.
  fl->addWidget(new InterventionsFeed(*ws, {}));
  spinEvents();
  shoot(f.get(), QStringLiteral("interventions_feed"), QSize(720, 480));
}

}  // namespace
