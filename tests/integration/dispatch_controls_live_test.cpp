// The controls of automatic dispatch and the look back at the day against the running
// stand-in, with pictures of each screen written to the test output folder for a visual
// check: the "O" switch lifting a pause, a stale save, the approval of learned values,
// the change log's paging, the special pool and past orders.

#include "core/api.h"
#include "core/clock.h"
#include "core/contracts.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/addresses/dropoff_address_changes.h"
#include "features/dispatch/automatic_toggle.h"
#include "features/dispatch/h3_dispatch_section.h"
#include "features/dispatch/h3_dispatch_settings.h"
#include "features/dispatch/h3_learned_values.h"
#include "features/dispatch/started_couriers.h"
#include "features/map/map_letter_button.h"
#include "features/orders/order_history.h"
#include "features/orders/special_order_pool.h"
#include "features/settings/settings_dispatch_page.h"
#include "kit/forms/editable_setting.h"
#include "kit/forms/switch_setting.h"
#include "kit/theme.h"
#include "support/press_check.h"
#include "support/dev_service_suite.h"
#include "support/signed_in.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using velmora::test::userClick;

namespace json = boost::json;
using velmora::test::DevService;
using velmora::test::waitUntil;

namespace {

// Drives one widget per test against the live service and checks three things: the widget's own
// state, the shared Workspace behind it and the last request body the service logged. signIn() has
// to come first, since it fills api and ws, and the pages are built from *ws. show() then puts a
// page into the one window that find() searches, while windows of their own are looked up through
// dialog(). Actions finish asynchronously, so each test polls with waitUntil before it reads a
// result.
class DispatchControlsLive : public velmora::test::DevServiceSuite {
 protected:
  // Declared in order of dependence: the Workspace is built from *api and the pages from *ws, so
  // destruction in reverse order takes the users down first.
  std::unique_ptr<Api> api;
  std::unique_ptr<Workspace> ws;
  std::unique_ptr<QWidget> window;

  void SetUp() override {
    DevServiceSuite::SetUp();
    // A fatal assertion in the base SetUp returns from that function only; without this check the
    // next line would use a service that may not have started.
    if (HasFatalFailure()) return;
    // Keeps the service's day from moving on, which the started couriers test needs in order to
    // find the same ids after several refreshes.
    service_->freeze(true);
    theme::applyDesktopTheme(*qApp);
    Contracts::loadFile(QString::fromUtf8(VELMORA_SOURCE_ASSETS) + QStringLiteral("/contracts.json"));
  }
  void TearDown() override {
    // Dialogs are top-level and need not be children of window (the special pool dialog gets no
    // parent), so window.reset() alone would not cover them. deleteLater keeps the remaining
    // pointers of the list valid during the loop, even if one dialog owns another.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w)) d->deleteLater();
    QCoreApplication::processEvents();
    // Users go before what they use: widgets, then the workspace, then the api.
    window.reset();
    ws.reset();
    api.reset();
  }

  void signIn(const char* email, const char* password) {
    // An ASSERT inside a helper leaves only that helper, so the wrapper is what stops this method
    // before it builds a workspace on an api that is not signed in.
    ASSERT_NO_FATAL_FAILURE(velmora::test::signIn(api, *service_, QString::fromLatin1(email), QString::fromLatin1(password)));
    ws = std::make_unique<Workspace>(*api, systemClock());
    // The first refresh is awaited here so that tests can read ws->center() straight after
    // signIn().
    ASSERT_NO_FATAL_FAILURE(velmora::test::refreshWorkspace(*ws));
    ASSERT_FALSE(ws->error().has_value());
  }
  // Returns the page in its own type, so tests can go on calling its methods. The window owns the
  // page through the parent link, and a second call destroys the earlier window together with its
  // page.
  template <class W>
  W* show(W* page, QSize size) {
    window = std::make_unique<QWidget>();
    QPalette ground = window->palette();
    ground.setColor(QPalette::Window, theme::color(theme::pageBackground));
    window->setPalette(ground);
    window->setAutoFillBackground(true);
    window->resize(size);
    auto* layout = new QVBoxLayout(window.get());
    // The margins come out of the requested size: a window of 760 by 1300 leaves the page 712 by
    // 1260, unless the page's minimum size forces the window larger.
    layout->setContentsMargins(24, 20, 24, 20);
    page->setParent(window.get());
    layout->addWidget(page);
    window->show();
    QCoreApplication::processEvents();
    return page;
  }
  // Needs a window from show(). Gives null when no descendant has that type and name, which the
  // tests also use to prove that something is absent.
  template <class T>
  T* find(const QString& name) const {
    return window->findChild<T*>(name);
  }
  static QString output(const QString& name) {
    QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR));
    return QStringLiteral(VELMORA_TEST_OUTPUT_DIR) + QLatin1Char('/') + name;
  }
  // The predicate is never true, so the wait serves as a plain 300 ms pause and its result is
  // ignored. grab() renders the widget itself rather than the screen, so other windows cannot
  // cover it.
  static void shoot(QWidget* w, const QString& name) {
    waitUntil([] { return false; }, 300);  // let loaders and fades settle
    EXPECT_TRUE(w->grab().save(output(name)));
  }
  // Returns null until a visible dialog of that name exists, so it can be polled. The visibility
  // check passes over dialogs that were closed but not yet deleted.
  static QDialog* dialog(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name) return d;
    return nullptr;
  }
  // Takes the last logged entry for the path, or JSON null when there is none. A body logged as
  // text is parsed and one already held as JSON is returned as it is, so callers can compare
  // values either way.
  json::value requestBody(const QString& path) {
    const json::array log = service_->requestLog(path);
    if (log.empty()) return nullptr;
    const json::value& body = data::member(log.back(), "body");
    return body.is_string() ? json::parse(body.get_string()) : body;
  }
};

}  // namespace

TEST_F(DispatchControlsLive, SwitchingOnWhilePausedLiftsThePauseAtOnce) {
  signIn("besiktas@velmora.test", "Besiktas.2026");
  ASSERT_TRUE(data::member(data::member(ws->center(), "automaticOfferControl"), "paused").as_bool());
  // Turn it off first; the pause stays.
  auto off = h3_dispatch_settings::saveH3DispatchSettings(*ws, json::object{{"enabled", false}});
  ASSERT_TRUE(waitUntil([&] { return off.isSettled(); }));
  ASSERT_TRUE(off.isOk()) << api::friendlyError(off.error()).toStdString();
  // Saving enabled=false must leave the pause alone; otherwise the later check could not credit
  // the switch with lifting it.
  EXPECT_TRUE(data::member(data::member(ws->center(), "automaticOfferControl"), "paused").as_bool());

  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  auto* pool = new PoolModeButton(*ws, row);
  auto* toggle = new AutomaticDispatchToggle(*ws, row);
  auto* started = new StartedCouriersButton(*ws, std::nullopt, {}, row);
  h->addWidget(pool);
  h->addWidget(toggle);
  h->addStretch(1);
  h->addWidget(started);
  show(row, {260, 80});
  // The centre is both off and paused at this point, and the button has to announce the off state.
  EXPECT_EQ(toggle->button()->accessibleName(), QStringLiteral("Otomatik atama kapalı. Açmak için tıklayın."));
  EXPECT_TRUE(pool->isVisible());
  ASSERT_TRUE(userClick(toggle->button()));
  // busy() has to last until the workspace carries the answer, because the checks below read
  // ws->center() without waiting again.
  ASSERT_TRUE(waitUntil([&] { return !toggle->busy(); }));
  EXPECT_TRUE(toggle->enabled());
  EXPECT_FALSE(data::member(data::member(ws->center(), "automaticOfferControl"), "paused").as_bool());
  EXPECT_FALSE(toggle->button()->accessibleName().contains(QStringLiteral("duraklatıldı")));
  // Reads the latest request, so the earlier save with enabled=false cannot satisfy this.
  EXPECT_EQ(data::member(requestBody(QStringLiteral("/h3-dispatch-settings")), "enabled"), json::value(true));
  shoot(window.get(), QStringLiteral("dispatch_map_buttons.png"));

  // "K": the started couriers, busiest first.
  started->open();
  QDialog* list = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (list = dialog(QStringLiteral("started-couriers"))) != nullptr; }));
  auto* couriers = qobject_cast<StartedCouriersDialog*>(list);
  ASSERT_TRUE(couriers);
  EXPECT_FALSE(couriers->shownIds().isEmpty());
  // The items follow the workspace in place: the current one stays current and the same
  // item through refreshes.
  auto* items = couriers->findChild<QListWidget*>();
  ASSERT_TRUE(items && items->count() > 0);
  const int last = items->count() - 1;
  items->setCurrentRow(last);
  // The pointer is only compared later, never dereferenced. A list rebuilt on refresh would have
  // new items, and the comparison would show it even if the same row were selected again.
  QListWidgetItem* current = items->currentItem();
  const QStringList before = couriers->shownIds();
  // Each refresh is awaited before the next starts, so the list goes through three separate
  // updates.
  for (int i = 0; i < 3; ++i) {
    auto refreshed = ws->refresh(true);
    ASSERT_TRUE(waitUntil([&] { return refreshed.isSettled(); }));
  }
  // Fatal, because comparing the item at row `last` means something only while the order is
  // unchanged.
  ASSERT_EQ(couriers->shownIds(), before) << "the stand-in's day stands still here";
  EXPECT_EQ(items->item(last), current);
  EXPECT_EQ(items->currentItem(), current);
  shoot(list, QStringLiteral("started_couriers.png"));
  couriers->setQuery(QStringLiteral("zzzz"));
  EXPECT_TRUE(couriers->shownIds().isEmpty());
  list->reject();
}

TEST_F(DispatchControlsLive, AStaleSaveShowsTheConflictSentenceUnderTheEditor) {
  signIn(DevService::kOwnerEmail, DevService::kOwnerPassword);
  auto* section = show(new H3DispatchSettingsSection(*ws), {760, 1300});
  // Someone else changes the centre meanwhile.
  const auto other = service_->login(QString::fromLatin1(DevService::kOwnerEmail), QString::fromLatin1(DevService::kOwnerPassword));
  const QString token = data::textOf(data::member(data::member(other, "tokens"), "accessToken"));
  // The change goes through a second login and touches a different setting from the one edited
  // below, so the conflict does not depend on both sides editing the same field. The test does not
  // refresh ws afterwards, which leaves the editor working from the older state.
  const auto changed = service_->http("PATCH", QStringLiteral("/v1/centers/cnt_kadikoy/courier-pool-mode"), R"({"enabled":true})",
                                      {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "application/json"}});
  ASSERT_EQ(changed.status, 200);
  auto* corridor = window->findChild<EditableSetting*>(QStringLiteral("h3-dispatch-corridorSeconds"));
  ASSERT_TRUE(corridor);
  corridor->open();
  corridor->setFieldText(QStringLiteral("8"));
  corridor->save();
  ASSERT_TRUE(waitUntil([&] { return !corridor->busy(); }));
  // value_or turns a missing error into an empty string, so the comparison fails with a readable
  // message instead of throwing.
  EXPECT_EQ(corridor->error().value_or(QString()),
            QStringLiteral("Ayarlar siz düzenlerken değişti. Güncel değerleri görüp tekrar deneyin."));
  // The editor has to stay open after the refusal so that the user can try again.
  EXPECT_TRUE(corridor->editing());
  (void)section;
}

TEST_F(DispatchControlsLive, TheDispatchPageWithAdvancedOpenAndAHelpDialog) {
  signIn(DevService::kOwnerEmail, DevService::kOwnerPassword);
  QWidget* page = show(settings_dispatch::dispatchPage(*ws), {820, 2600});
  auto* section = window->findChild<H3DispatchSettingsSection*>();
  ASSERT_TRUE(section);
  section->setAdvancedOpen(true);
  // The zone switches arrive some time after the advanced part opens; one zone's switch is taken
  // as the sign that the list is there.
  ASSERT_TRUE(waitUntil([&] { return window->findChild<SwitchSetting*>(QStringLiteral("h3-zone-zon_kdk_main")) != nullptr; }));
  // The seeded excluded zone shows off, the two windows are listed.
  EXPECT_FALSE(window->findChild<SwitchSetting*>(QStringLiteral("h3-zone-zon_kdk_3"))->value());
  ASSERT_TRUE(find<QLabel>(QStringLiteral("h3-window-label-0")));
  // The end, 02:00, is earlier than the start, 09:00, so the window runs past midnight and the
  // label has to add that it ends the next day.
  EXPECT_EQ(find<QLabel>(QStringLiteral("h3-window-label-0"))->text(), QStringLiteral("09:00 \u2013 02:00 (ertesi gün)"));
  auto* learned = window->findChild<H3LearnedValuesSection*>();
  ASSERT_TRUE(waitUntil([&] { return learned->document().has_value(); }));
  shoot(page, QStringLiteral("settings_dispatch.png"));

  ASSERT_TRUE(userClick(window->findChild<QAbstractButton*>(QStringLiteral("h3-help-button-corridorSeconds"))));
  QDialog* help = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (help = dialog(QStringLiteral("h3-help-corridorSeconds"))) != nullptr; }));
  shoot(help, QStringLiteral("h3_help_corridor.png"));
  help->reject();
  ASSERT_TRUE(userClick(window->findChild<QAbstractButton*>(QStringLiteral("h3-help-button-windows"))));
  // Waits for a different object name, so the help dialog closed just before cannot be mistaken
  // for this one.
  ASSERT_TRUE(waitUntil([&] { return (help = dialog(QStringLiteral("h3-help-windows"))) != nullptr; }));
  shoot(help, QStringLiteral("h3_help_windows.png"));
  help->reject();
}

TEST_F(DispatchControlsLive, ApproveAllSendsItsKeysInRowOrder) {
  signIn(DevService::kOwnerEmail, DevService::kOwnerPassword);
  auto* learned = show(new H3LearnedValuesSection(*ws), {760, 600});
  ASSERT_TRUE(waitUntil([&] { return learned->document().has_value(); }));
  auto* all = find<QPushButton>(QStringLiteral("h3-learned-approve-all"));
  ASSERT_TRUE(all && all->isVisible());
  ASSERT_TRUE(userClick(all));
  ASSERT_TRUE(waitUntil([&] { return !learned->busy() && !all->isVisible(); }));
  // Comparing the serialized array checks the order as well as the content: the two general values
  // first, then the restaurants.
  EXPECT_EQ(json::serialize(data::member(requestBody(QStringLiteral("/h3-learned-values/approve")), "keys")),
            R"(["speedFactor","pickupServiceSeconds","restaurant:rst_001","restaurant:rst_005"])");
  // Equal stamps show that the approval reached both the section's document and the shared
  // workspace.
  EXPECT_EQ(data::textOf(data::member(ws->center(), "updatedAt")), data::textOf(data::member(*learned->document(), "updatedAt")));
}

TEST_F(DispatchControlsLive, ChangeLogPagesAndARefreshDropsTheNextPage) {
  signIn(DevService::kOperationsEmail, DevService::kOperationsPassword);
  std::vector<json::object> opened;
  auto* page = show(new DropoffAddressChangesPage(*ws, {}, [&](const json::object& o) { opened.push_back(o); }), {920, 900});
  ASSERT_TRUE(waitUntil([&] { return page->loaded(); }));
  // One full page, matching the limit=50 in the request pattern below; the seeded log must hold
  // more than that for the "more" button to be of use.
  ASSERT_EQ(page->items().size(), 50u);
  EXPECT_FALSE(find<QWidget>(QStringLiteral("dropoff-address-change-fee")));  // no money lines without finance
  const QString firstId = data::textOf(data::member(page->items().front(), "id"));
  velmora::test::FaultSpec slow;
  // The pattern includes "before=", so only the request for the next page is held back for 1.5
  // seconds, and the reload of the first page can overtake it.
  slow.path = QStringLiteral("re:dropoff-address-changes\\?limit=50&before=");
  slow.delayMs = 1500;
  service_->fault(slow);
  ASSERT_TRUE(userClick(find<QPushButton>(QStringLiteral("dropoff-address-changes-more"))));
  ASSERT_TRUE(page->loadingMore());
  // Reloads while the next page is still on its way; its rows belong to the old list and must not
  // be added to the new one.
  page->load();
  ASSERT_TRUE(waitUntil([&] { return !page->loadingMore(); }, 8000));
  // Still 50: a late page that was appended would have pushed the count above that.
  EXPECT_EQ(page->items().size(), 50u);
  EXPECT_EQ(data::textOf(data::member(page->items().front(), "id")), firstId);
  shoot(window.get(), QStringLiteral("dropoff_address_changes.png"));
  ASSERT_TRUE(userClick(find<QPushButton>(QStringLiteral("dropoff-address-change-order-") + firstId)));
  ASSERT_EQ(opened.size(), 1u);
}

// The counterpart of the absence check in the paging test: the same page, under an account that
// may see finance, does contain the fee line.
TEST_F(DispatchControlsLive, FinanceSeesTheMoneyLines) {
  signIn(DevService::kFinanceEmail, DevService::kFinancePassword);
  auto* page = show(new DropoffAddressChangesPage(*ws, {}, {}), {920, 900});
  ASSERT_TRUE(waitUntil([&] { return page->loaded(); }));
  EXPECT_TRUE(find<QWidget>(QStringLiteral("dropoff-address-change-fee")));
}

TEST_F(DispatchControlsLive, SpecialPoolAddsACourierAndWritesTheList) {
  signIn(DevService::kOwnerEmail, DevService::kOwnerPassword);
  auto* pool = new SpecialOrderPoolDialog(*ws);
  pool->open();
  ASSERT_TRUE(waitUntil([&] { return !pool->loading(); }));
  ASSERT_TRUE(pool->readOk());
  pool->setAdding(true);
  pool->setQuery(QStringLiteral("ahmet"));
  QCoreApplication::processEvents();
  shoot(pool, QStringLiteral("special_pool_adding.png"));
  pool->toggle(QStringLiteral("cur_001"));
  pool->setAdding(false);
  pool->toggle(QStringLiteral("cur_002"));
  shoot(pool, QStringLiteral("special_pool.png"));
  // Becomes null if the dialog deletes itself on closing, so the wait and the cleanup below work
  // whether it is deleted or merely hidden.
  QPointer<SpecialOrderPoolDialog> alive(pool);
  pool->save();
  ASSERT_TRUE(waitUntil([&] { return !alive || !alive->isVisible(); }));
  // The request carries the whole list rather than a difference: the courier toggled while adding
  // and the one toggled after leaving that mode.
  EXPECT_EQ(json::serialize(requestBody(QStringLiteral("/special-order-pool"))), R"({"courierIds":["cur_001","cur_002"]})");
  if (alive) alive->deleteLater();
}

TEST_F(DispatchControlsLive, PastOrdersReachBackWeeksAndSearch) {
  signIn(DevService::kOwnerEmail, DevService::kOwnerPassword);
  auto* view = show(new OrderHistoryView(*ws, {}, QString(), {}), {1180, 760});
  ASSERT_TRUE(waitUntil([&] { return !view->loading() && !view->rows().empty(); }));
  EXPECT_GT(view->pageTotal(), 300);
  EXPECT_TRUE(find<QPushButton>(QStringLiteral("history-next"))->isEnabled());
  shoot(window.get(), QStringLiteral("past_orders.png"));
  view->selectFilter(QStringLiteral("DELIVERED"));
  // Relies on selectFilter() setting loading() before it returns; otherwise the wait would end at
  // once on the old rows.
  ASSERT_TRUE(waitUntil([&] { return !view->loading(); }));
  for (const auto& row : view->rows()) EXPECT_EQ(data::textOf(data::member(row, "status")), QStringLiteral("DELIVERED"));
  // The callback edits the current filters in place and changes payment alone; in the rows that
  // choice appears as collectionMethod.
  view->setFilters([](OrderHistoryView::Filters& f) { f.payment = QStringLiteral("NONE"); });
  ASSERT_TRUE(waitUntil([&] { return !view->loading(); }));
  // Without a row, the loop below would pass without having checked anything.
  ASSERT_FALSE(view->rows().empty());
  for (const auto& row : view->rows()) EXPECT_EQ(data::textOf(data::member(row, "collectionMethod")), QStringLiteral("NONE"));
  shoot(window.get(), QStringLiteral("past_orders_filtered.png"));
}
