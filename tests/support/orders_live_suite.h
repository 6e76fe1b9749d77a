#pragma once
// The common ground of the order-command and dispatch suites against the running stand-in:
// the owner signed in on a frozen simulated day (so the orders stay where they are), the
// Workspace read fresh, an OrderPanel (and, when asked, a DispatchController) over it, the
// operator's answers recorded, and helpers that read and change the stand-in's records.

#include "core/data.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/orders/order_panel.h"
#include "support/dev_service_suite.h"
#include "support/signed_in.h"

#include <boost/json.hpp>

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace velmora::test {

class OrdersLiveSuite : public DevServiceSuite {
 protected:
  struct Question {
    QString title, message, action;
  };

  explicit OrdersLiveSuite(bool withDispatch = false) : withDispatch_(withDispatch) {}

  std::unique_ptr<Api> api;
  std::unique_ptr<Workspace> ws;
  std::unique_ptr<OrderPanel> panel;
  std::unique_ptr<DispatchController> dc;  // with dispatch only
  std::vector<Question> questions;
  bool agree = true;

  // Records every question and answers it with `agree`.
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
    ASSERT_NO_FATAL_FAILURE(signIn(api, *service_));
    ws = std::make_unique<Workspace>(*api, systemClock());
    refresh();
    ASSERT_FALSE(ws->orders().empty());
    panel = std::make_unique<OrderPanel>(*ws, false);
    if (withDispatch_) dc = std::make_unique<DispatchController>(*ws);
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

  void refresh() { refreshWorkspace(*ws, true); }

  template <class T>
  T settle(const Task<T>& task) {
    EXPECT_TRUE(waitUntil([&] { return task.isSettled(); }));
    return task.get();
  }

  // Waiting orders of the centre that anyone may carry, without a split group.
  OrderPanel::Orders waitingOrders(int count, const char* method = nullptr) {
    OrderPanel::Orders out;
    for (const auto& o : ws->orders()) {
      if (textOf(o, "status") != QLatin1String("CREATED") || !textOf(o, "activeCourierId").isEmpty() ||
          !textOf(o, "splitGroupId").isEmpty())
        continue;
      if (method && textOf(o, "collectionMethod") != QLatin1String(method)) continue;
      out.push_back(o);
      if (int(out.size()) == count) break;
    }
    return out;
  }

  boost::json::object courier(const char* id) {
    for (const auto& c : ws->couriers())
      if (textOf(c, "id") == QLatin1String(id)) return c;
    ADD_FAILURE() << "no courier " << id;
    return {};
  }

  void patch(const char* collection, const QString& id, const boost::json::object& set) {
    service_->control("POST", "patch", boost::json::object{{"collection", collection}, {"id", id.toStdString()}, {"set", set}});
  }

  boost::json::array posts(const QString& pathPart) {
    boost::json::array out;
    for (const auto& e : service_->requestLog(pathPart))
      if (textOf(e, "method") == QLatin1String("POST")) out.push_back(e);
    return out;
  }

  // The order as the stand-in keeps it.
  boost::json::object stored(const QString& orderId) {
    const auto reply = service_->http("GET", "/v1/orders/" + orderId, {},
                                      {{"Authorization", "Bearer " + textOf(api->tokens(), "accessToken").toUtf8()}});
    return data::obj(data::member(reply.json, "data"));
  }

  // The order as the Workspace holds it now.
  const boost::json::object* live(const QString& id) {
    for (const auto& o : ws->orders())
      if (textOf(o, "id") == id) return &o;
    return nullptr;
  }

 private:
  static QString textOf(const boost::json::value& record, std::string_view key) {
    return data::textOf(data::member(record, key));
  }

  bool withDispatch_;
};

}  // namespace velmora::test
