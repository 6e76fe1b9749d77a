// The dispatch submit against the running stand-in: refusals that only the submit's own
// refresh can see, a session that moved on during it, the collection override and the
// pool publication of a mixed selection. The simulated day is frozen.

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/http_client.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/orders/order_panel.h"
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

class DispatchSubmit : public velmora::test::DevServiceSuite {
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
};

}  // namespace

TEST_F(DispatchSubmit, CourierGoneOfflineDuringTheRefreshIsRefused) {
  auto orders = waitingOrders(1);
  ASSERT_EQ(orders.size(), 1u);
  patch("orders", text(orders[0], "id"), {{"collectionMethod", "NONE"}});
  refresh();
  dc->selectCourier(courier("cur_001"));
  dc->toggle(*live(text(orders[0], "id")));
  ASSERT_EQ(dc->selectedIds().size(), 1);
  ASSERT_EQ(dc->unavailable(DispatchAction::assign), std::nullopt);
  patch("couriers", "cur_001", {{"availability", "OFFLINE"}});
  EXPECT_FALSE(settle(dc->submit(DispatchAction::assign)));
  EXPECT_EQ(dc->error(), QStringLiteral("Kurye çevrimiçi değil."));
  EXPECT_TRUE(posts("/force-assign").empty());
  EXPECT_FALSE(dc->busy());
}

TEST_F(DispatchSubmit, CourierLeavingTheCentreMeanwhileSendsNothingAndShowsNothing) {
  auto orders = waitingOrders(1);
  ASSERT_EQ(orders.size(), 1u);
  dc->selectCourier(courier("cur_001"));
  dc->toggle(*live(text(orders[0], "id")));
  ASSERT_EQ(dc->selectedIds().size(), 1);
  patch("couriers", "cur_001", {{"centerId", "cnt_elsewhere"}});
  EXPECT_FALSE(settle(dc->submit(DispatchAction::assign)));
  EXPECT_EQ(dc->error(), QString());
  EXPECT_TRUE(posts("/force-assign").empty());
  EXPECT_FALSE(dc->busy());
}

TEST_F(DispatchSubmit, CashToACashRefusingCourierNeedsTheOverride) {
  auto orders = waitingOrders(1);
  ASSERT_EQ(orders.size(), 1u);
  const QString id = text(orders[0], "id");
  patch("orders", id, {{"collectionMethod", "CASH"}});
  refresh();
  dc->selectCourier(courier("cur_003"));
  dc->toggle(*live(id));
  EXPECT_EQ(dc->collectionRestrictions(), QStringList{"CASH"});
  EXPECT_FALSE(settle(dc->submit(DispatchAction::assign)));
  EXPECT_EQ(dc->error(), QStringLiteral("Kuryenin tahsilat ayarı kapalı."));
  EXPECT_TRUE(posts("/force-assign").empty());
  EXPECT_TRUE(settle(dc->submit(DispatchAction::assign, true)));
  const auto sent = posts("/force-assign");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(data::member(data::member(sent[0], "json"), "overrideCollectionMethodRestriction"), json::value(true));
  EXPECT_EQ(text(stored(id), "activeCourierId"), "cur_003");
  EXPECT_TRUE(dc->selectedIds().isEmpty());
  EXPECT_EQ(dc->error(), QString());
}

TEST_F(DispatchSubmit, PoolTakesOnlyThePublishableIds) {
  auto orders = waitingOrders(2);
  ASSERT_EQ(orders.size(), 2u);
  // Two waiting orders of one restaurant.
  const QString a = text(orders[0], "id"), b = text(orders[1], "id");
  patch("orders", b, {{"restaurantId", orders[0].at("restaurantId")}, {"pickup", orders[0].at("pickup")}});
  patch("orders", a, {{"status", "OFFERED"}, {"courierPoolPublishedAt", "2026-03-10T08:00:00.000Z"}});
  refresh();
  const QString restaurantId = text(*live(a), "restaurantId");
  const json::object* restaurant = nullptr;
  for (const auto& r : ws->restaurants())
    if (text(r, "id") == restaurantId) restaurant = &r;
  ASSERT_NE(restaurant, nullptr);
  dc->selectRestaurant(*restaurant);
  dc->toggle(*live(a));
  dc->toggle(*live(b));
  ASSERT_EQ(dc->selectedIds().size(), 2);
  EXPECT_TRUE(dc->enabled(DispatchAction::pool));
  EXPECT_TRUE(settle(dc->submit(DispatchAction::pool))) << dc->error().toStdString();
  const auto sent = posts("/orders/courier-pool");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::serialize(data::member(data::member(sent[0], "json"), "orderIds")),
            json::serialize(json::array{json::value(b.toStdString())}));
}
