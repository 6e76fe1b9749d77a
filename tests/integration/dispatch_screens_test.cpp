// The orders page, the courier picker, the dispatch panel and the courier chooser against
// the running stand-in, written as pictures to the test output folder for a visual check:
// an assignment through the picker moves the row from "Bekleyen" to "Atanan", and a
// courier opened in dispatch takes two packages in one bundle.

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/http_client.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/dispatch/dispatch_panel.h"
#include "features/orders/order_list.h"
#include "features/orders/order_panel.h"
#include "features/orders/orders_view.h"
#include "kit/theme.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QVBoxLayout>
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "support/wait_until.h"
#include "support/dev_service_suite.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

namespace json = boost::json;
using velmora::test::DevService;

namespace {

using velmora::test::waitUntil;

QString text(const json::value& record, std::string_view key) { return data::textOf(data::member(record, key)); }

struct Question {
  QString title, message, action;
};

class DispatchScreens : public velmora::test::DevServiceSuite {
 protected:
  std::unique_ptr<Api> api;
  std::unique_ptr<Workspace> ws;
  std::unique_ptr<OrderPanel> panel;
  std::unique_ptr<DispatchController> dc;
  std::vector<Question> questions;
  bool agree = true;

  AskOperator ask() {
    return [this](const QString& title, const QString& message, const QString& action) {
      questions.push_back({title, message, action});
      return resolvedTask(agree);
    };
  }

  void SetUp() override {
    DevServiceSuite::SetUp();
    if (HasFatalFailure()) return;
    service_->freeze(true);
    api = std::make_unique<Api>(http_client::createDesktopHttpClient(), std::make_shared<MemorySecureVault>(), systemClock(),
                                service_->apiUrl().toString());
    auto login = api->login(QString::fromLatin1(DevService::kOwnerEmail), QString::fromLatin1(DevService::kOwnerPassword),
                            QStringLiteral("CENTER_STAFF"));
    ASSERT_TRUE(waitUntil([&] { return login.isSettled(); }));
    ASSERT_TRUE(login.isOk()) << api::friendlyError(login.error()).toStdString();
    ws = std::make_unique<Workspace>(*api, systemClock());
    refresh();
    ASSERT_FALSE(ws->orders().empty());
    panel = std::make_unique<OrderPanel>(*ws, false);
    dc = std::make_unique<DispatchController>(*ws);
    theme::applyDesktopTheme(*qApp);
    service_->clearRequestLog();
  }

  void TearDown() override {
    if (dc) dc->dispose();
    dc.reset();
    if (panel) panel->dispose();
    if (ws) ws->dispose();
    panel.reset();
    ws.reset();
    api.reset();
    QCoreApplication::processEvents();
  }

  void refresh() {
    auto done = ws->refresh(true);
    ASSERT_TRUE(waitUntil([&] { return done.isSettled(); }));
  }

  template <class T>
  T settle(const Task<T>& task) {
    EXPECT_TRUE(waitUntil([&] { return task.isSettled(); }));
    return task.get();
  }

  // Waiting orders of the centre that anyone may carry, without a split group.
  OrderPanel::Orders waitingOrders(int count, const char* method = nullptr) {
    OrderPanel::Orders out;
    for (const auto& o : ws->orders()) {
      if (text(o, "status") != QLatin1String("CREATED") || !text(o, "activeCourierId").isEmpty() ||
          !text(o, "splitGroupId").isEmpty())
        continue;
      if (method && text(o, "collectionMethod") != QLatin1String(method)) continue;
      out.push_back(o);
      if (int(out.size()) == count) break;
    }
    return out;
  }

  json::object courier(const char* id) {
    for (const auto& c : ws->couriers())
      if (text(c, "id") == QLatin1String(id)) return c;
    ADD_FAILURE() << "no courier " << id;
    return {};
  }

  void patch(const char* collection, const QString& id, const json::object& set) {
    service_->control("POST", "patch", json::object{{"collection", collection}, {"id", id.toStdString()}, {"set", set}});
  }

  json::array posts(const QString& pathPart) {
    json::array out;
    for (const auto& e : service_->requestLog(pathPart))
      if (text(e, "method") == QLatin1String("POST")) out.push_back(e);
    return out;
  }

  json::object stored(const QString& orderId) {
    const auto reply = service_->http("GET", "/v1/orders/" + orderId, {},
                                      {{"Authorization", "Bearer " + text(api->tokens(), "accessToken").toUtf8()}});
    return data::obj(data::member(reply.json, "data"));
  }

  const json::object* live(const QString& id) {
    for (const auto& o : ws->orders())
      if (text(o, "id") == id) return &o;
    return nullptr;
  }

  static QString output(const QString& name) {
    QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR));
    return QStringLiteral(VELMORA_TEST_OUTPUT_DIR) + QLatin1Char('/') + name;
  }
  static void shoot(QWidget* w, const QString& name) {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(output(name)));
  }
  template <class T>
  static T* topLevel() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
  }
};

}  // namespace

TEST_F(DispatchScreens, OrdersPageAndPicker) {
  auto orders = waitingOrders(1);
  ASSERT_EQ(orders.size(), 1u);
  const QString id = text(orders[0], "id");
  patch("orders", id, {{"collectionMethod", "NONE"}});
  refresh();
  QWidget window;
  window.resize(1100, 760);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(24, 20, 24, 20);
  auto* page = new OrdersView(*ws, *panel, {}, {}, &window);
  layout->addWidget(page);
  window.show();
  ASSERT_TRUE(waitUntil([&] { return page->list()->builtRows() > 0; }));
  shoot(&window, QStringLiteral("orders_page.png"));
  const int waitingBefore = panel->tabCounts()[SheetTab::waiting];
  const int assignedBefore = panel->tabCounts()[SheetTab::assigned];

  panel->select({id});
  ASSERT_NE(page->actionBar()->button("assign"), nullptr);
  page->actionBar()->button("assign")->click();
  CourierPickerDialog* picker = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (picker = topLevel<CourierPickerDialog>()) != nullptr; }));
  ASSERT_TRUE(picker->courierIds().contains("cur_001"));
  picker->choose("cur_001");
  shoot(picker, QStringLiteral("courier_picker.png"));
  picker->primaryButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !text(stored(id), "activeCourierId").isEmpty() && !panel->busy(); }));
  refresh();
  ASSERT_TRUE(waitUntil([&] { return panel->tabCounts()[SheetTab::assigned] == assignedBefore + 1; }));
  EXPECT_EQ(panel->tabCounts()[SheetTab::waiting], waitingBefore - 1);
  panel->showTab(SheetTab::assigned);
  shoot(&window, QStringLiteral("orders_page_assigned.png"));
}

TEST_F(DispatchScreens, DispatchPanelFacesAndChooser) {
  auto orders = waitingOrders(2);
  ASSERT_EQ(orders.size(), 2u);
  for (const auto& o : orders) patch("orders", text(o, "id"), {{"collectionMethod", "NONE"}});
  refresh();
  QHash<QString, QString> drafts;
  QWidget window;
  window.resize(440, 900);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panelView = new DispatchPanel(*dc, {}, drafts, {}, {}, &window);
  layout->addWidget(panelView);
  window.show();

  // A courier opened in dispatch (as from the palette) takes two packages in one bundle.
  dc->selectCourier(courier("cur_001"));
  panelView->selectTab(1);
  dc->toggle(*live(text(orders[0], "id")));
  dc->toggle(*live(text(orders[1], "id")));
  ASSERT_EQ(dc->selectedIds().size(), 2);
  waitUntil([&] { return !dc->fits().isEmpty(); }, 3000);
  shoot(&window, QStringLiteral("dispatch_courier.png"));
  panelView->run(DispatchAction::assign);
  ASSERT_TRUE(waitUntil([&] { return !posts("/orders/bundle-force-assign").empty() && !dc->busy(); }));
  EXPECT_EQ(posts("/orders/bundle-force-assign").size(), 1u);
  EXPECT_TRUE(posts("/force-assign").empty());
  EXPECT_EQ(dc->error(), QString());

  // The restaurant face with its suggestions, then the chooser.
  dc->close();
  auto more = waitingOrders(1);
  ASSERT_EQ(more.size(), 1u);
  const QString restaurantId = text(more[0], "restaurantId");
  for (const auto& r : ws->restaurants())
    if (text(r, "id") == restaurantId) dc->selectRestaurant(r);
  ASSERT_EQ(dc->focus(), DispatchFocus::restaurant);
  dc->toggle(*live(text(more[0], "id")));
  waitUntil([&] { return dc->ranking().has_value(); }, 3000);
  shoot(&window, QStringLiteral("dispatch_restaurant.png"));
  panelView->chooseCourier();
  CourierChooserDialog* chooser = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (chooser = topLevel<CourierChooserDialog>()) != nullptr; }));
  EXPECT_FALSE(chooser->courierIds().isEmpty());
  shoot(chooser, QStringLiteral("dispatch_choose_courier.png"));
  chooser->reject();
}
