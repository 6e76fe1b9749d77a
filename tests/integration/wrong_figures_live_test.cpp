// Replies that would make a false figure or a false match, against the running stand-in
// with the fault made by its test API: a balance beyond the 64-bit range and the payment
// preview at its edge, a courier listed without an id beside orders waiting for one, an
// order whose detail cannot be read, and a pool refusal that outlives its order's choice.

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/memory_preferences.h"
#include "core/workspace.h"
#include "domain/order_sheet.h"
#include "features/accounts/money_dialogs.h"
#include "features/directory/accounts_view.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/livemap/live_view.h"
#include "features/livemap/work_list.h"
#include "features/map/map_style.h"
#include "features/messages/message_desk.h"
#include "features/orders/order_detail.h"
#include "features/orders/order_list_view.h"
#include "features/orders/order_panel.h"
#include "features/restaurants/restaurant_balance.h"
#include "kit/data_table.h"
#include "kit/error_line.h"
#include "kit/resource_view.h"
#include "shell/shell_navigator.h"
#include "support/press_check.h"
#include "support/signed_in_suite.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace json = boost::json;
using velmora::test::FaultSpec;
using velmora::test::userClick;
using velmora::test::waitUntil;

namespace {

QString text(const json::value& record, std::string_view key) { return data::textOf(data::member(record, key)); }

class WrongFiguresLive : public velmora::test::SignedInSuite {
 protected:
  MemoryPreferences prefs;

  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(w)) delete w;
    SignedInSuite::TearDown();
  }
  // A window holding `content`, shown.
  static std::unique_ptr<QWidget> window(QWidget* content, QSize size) {
    auto w = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(w.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    w->resize(size);
    w->show();
    return w;
  }
  // The restaurant balance of rst_001 as the service answers it, with `balance` written
  // in place as it stands.
  void answerBalance(const char* balance) {
    service_->clearFaults();
    FaultSpec fault;
    fault.path = QStringLiteral("/v1/restaurant-balances/rst_001*");
    fault.method = QStringLiteral("GET");
    fault.status = 200;
    fault.contentType = QStringLiteral("application/json");
    fault.rawBody =
        QStringLiteral(R"({"data":{"restaurantId":"rst_001","balanceKurus":%1}})").arg(QLatin1String(balance));
    service_->fault(fault);
  }
};

// A balance no 64-bit figure holds reads "—" on the card; one at the edge is written out,
// and paying 10,00 ₺ to a restaurant that owes the most leaves the after line out.
TEST_F(WrongFiguresLive, ABalanceBeyondTheRangeReadsAsNoValueAndThePreviewKeepsToWhatFits) {
  answerBalance("18446744073709551615");
  auto* card = new RestaurantBalanceCard(*ws, QStringLiteral("rst_001"), QStringLiteral("Zeytin"), 0, {});
  auto shown = window(card, QSize(420, 200));
  ASSERT_TRUE(waitUntil([&] { return card->shownText() == QStringLiteral("—"); })) << card->shownText().toStdString();

  answerBalance("-9223372036854775808");
  card->load();
  ASSERT_TRUE(waitUntil([&] { return card->shownText().startsWith(QStringLiteral("Bu restoran size")); }))
      << card->shownText().toStdString();
  EXPECT_EQ(card->shownText(), QStringLiteral("Bu restoran size 92.233.720.368.547.758,08 ₺ ödeyecek."));
  ASSERT_TRUE(userClick(card->findChild<QWidget*>(QStringLiteral("restaurant-transfer-pay"))));
  MoneyEntryDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<MoneyEntryDialog*>(w); d && d->isVisible()) dialog = d;
    return dialog != nullptr;
  }));
  QTest::keyClicks(dialog->amountField(), QStringLiteral("10"));
  QApplication::processEvents();
  auto* next = dialog->findChild<QLabel*>(QStringLiteral("restaurant-payment-next"));
  ASSERT_TRUE(next);
  EXPECT_FALSE(next->isVisible()) << next->text().toStdString();
  EXPECT_TRUE(dialog->saveButton()->isEnabled());
}

// A courier the service lists without an id is not given the areas of the orders waiting
// for a courier.
TEST_F(WrongFiguresLive, ACourierWithoutAnIdIsNotGivenTheWaitingOrders) {
  service_->control("POST", QStringLiteral("orders"), json::object{{"count", 3}});
  service_->control("POST", QStringLiteral("patch"),
                    json::object{{"collection", "couriers"},
                                 {"set", json::object{{"id", ""},
                                                      {"centerId", ws->centerId().toStdString()},
                                                      {"fullName", "Kimliksiz Kurye"},
                                                      {"status", "ACTIVE"},
                                                      {"availability", "ONLINE"}}}});
  ASSERT_NO_FATAL_FAILURE(velmora::test::refreshWorkspace(*ws, true));
  int waiting = 0;
  for (const auto& o : ws->orders())
    if (text(o, "activeCourierId").isEmpty() && text(o, "status") == QLatin1String("CREATED")) ++waiting;
  ASSERT_GT(waiting, 0) << "orders wait for a courier";
  ShellNavigator navigator(*ws, ShellNavigator::OrderAction());
  auto* view = new AccountsView(*ws, navigator, true, QString(), prefs, {});
  auto shown = window(view, QSize(1360, 860));
  ASSERT_TRUE(waitUntil([&] { return !view->shown().empty(); }));
  const json::object* nameless = nullptr;
  for (const auto* c : view->shown())
    if (text(*c, "id").isEmpty()) nameless = c;
  ASSERT_TRUE(nameless) << "the courier is listed";
  const auto columns = view->columns(1200);
  const auto areas =
      std::ranges::find_if(columns, [](const TableColumn& c) { return c.label == QStringLiteral("Paket Bölgeleri"); });
  ASSERT_NE(areas, columns.end()) << "the list shows the couriers' areas";
  EXPECT_EQ(areas->text(json::value(*nameless)), "—");
}

// An order whose read fails keeps the detail's header and its close button.
TEST_F(WrongFiguresLive, AnOrderWhoseReadFailsKeepsItsHeaderAndCloseButton) {
  ASSERT_FALSE(ws->orders().empty());
  const json::object order = ws->orders().front();
  FaultSpec fault;
  fault.path = QStringLiteral("/v1/orders/") + text(order, "id");
  fault.method = QStringLiteral("GET");
  fault.status = 500;
  service_->fault(fault);
  int closed = 0;
  auto* detail = new OrderDetail(*ws, order, [&] { ++closed; });
  auto shown = window(detail, QSize(470, 800));
  auto* resource = detail->findChild<ResourceView*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_TRUE(resource);
  ASSERT_TRUE(waitUntil([&] { return resource->showing() == ResourceView::Showing::error; }));
  QStringList labels;
  for (auto* label : detail->findChildren<QLabel*>())
    if (label->isVisible()) labels << label->text();
  EXPECT_TRUE(labels.contains(data::orderLabel(json::value(order)))) << labels.join(" | ").toStdString();
  ASSERT_TRUE(userClick(detail->findChild<QWidget*>(QStringLiteral("order-detail-close"))));
  EXPECT_EQ(closed, 1);
}

// The stand-in refuses the pool for an order that got a courier meanwhile; the refusal
// goes once another order is chosen in the other list.
TEST_F(WrongFiguresLive, APoolRefusalGoesWhenAnotherOrderIsChosen) {
  map::setStyleLoader([]() -> Task<tilvex::StylePtr> {
    Promise<tilvex::StylePtr> p;
    p.resolve(nullptr);
    return p.task();
  });
  const json::object* assigned = nullptr;
  for (const auto& o : ws->orders())
    if (!text(o, "activeCourierId").isEmpty()) assigned = &o;
  ASSERT_TRUE(assigned);
  const QString courierId = text(*assigned, "activeCourierId");
  const QString other = text(*assigned, "id");
  OrderPanel first(*ws, false), second(*ws, false);
  DispatchController dc(*ws);
  MessageDesk desk;
  ShellNavigator navigator(*ws, ShellNavigator::OrderAction());
  second.showTab(order_sheet::sheetTabOf(*assigned));
  {
    LiveView view(*ws, dc, first, second, prefs, desk, std::nullopt, navigator, [] {});
    view.resize(1600, 900);
    view.show();
    OrderListView* waitingList = view.workList(0)->list();
    // a waiting order whose row offers the pool
    QString refused;
    ASSERT_TRUE(waitUntil([&] {
      for (const SheetRow& r : waitingList->rows()) {
        QWidget* w = waitingList->rowWidget(r.id());
        QWidget* pool = w ? w->findChild<QWidget*>(QStringLiteral("order-pool-") + r.id()) : nullptr;
        if (pool && pool->isVisible()) {
          refused = r.id();
          return true;
        }
      }
      return false;
    }));
    // the order gets a courier on the service; the page still lists it as waiting
    service_->control("POST", QStringLiteral("patch"),
                      json::object{{"collection", "orders"},
                                   {"id", refused.toStdString()},
                                   {"set", json::object{{"activeCourierId", courierId.toStdString()}}}});
    ASSERT_TRUE(
        userClick(waitingList->rowWidget(refused)->findChild<QWidget*>(QStringLiteral("order-pool-") + refused)));
    auto message = [&] {
      auto* line = view.workList(0)->findChild<QLabel*>(QStringLiteral("order-panel-message"));
      return line && line->isVisible() ? line->text() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !message().isEmpty(); })) << "the refusal is shown";
    EXPECT_EQ(message(), QStringLiteral("Kuryesi olan sipariş havuza eklenemez."));
    ASSERT_TRUE(waitUntil([&] { return view.workList(1)->list()->rowWidget(other) != nullptr; }));
    QWidget* row = view.workList(1)->list()->rowWidget(other);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, 20));
    ASSERT_TRUE(waitUntil([&] { return second.selectedIds().contains(other); }));
    EXPECT_EQ(message(), QString());
  }
  dc.dispose();
  first.dispose();
  second.dispose();
  map::resetStyleLoader();
}

}  // namespace
