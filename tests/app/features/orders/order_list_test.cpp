#include "features/orders/order_list.h"

#include "core/data.h"
#include "core/workspace.h"
#include "features/orders/order_panel.h"
#include "features/orders/sheet_tabs.h"

#include "app/core/api_fixture.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>

namespace {

namespace json = boost::json;

class ListFixture : public ApiFixture {
 protected:
  json::array orders;
  json::array couriers;
  bool holdOrders = false;
  std::unique_ptr<Workspace> ws;

  static QByteArray wrap(const json::value& v) {
    return QByteArray::fromStdString(json::serialize(json::object{{"data", v}}));
  }

  std::optional<http::Response> answer(const http::Request& r) {
    const QString path = r.url.path();
    if (path.endsWith(QLatin1String("/auth/me")))
      return FakeHttpClient::json(200, wrap(json::object{{"id", "u1"}, {"role", "CENTER_STAFF"}, {"centerId", "c1"}}));
    if (path.endsWith(QLatin1String("/centers")))
      return FakeHttpClient::json(200, wrap(json::array{json::object{{"id", "c1"}, {"name", "Kadıköy"}}}));
    if (path.endsWith(QLatin1String("/couriers"))) return FakeHttpClient::json(200, wrap(couriers));
    if (path.endsWith(QLatin1String("/dispatch-settings"))) return FakeHttpClient::json(200, wrap(json::object{}));
    if (path.endsWith(QLatin1String("/restaurants")) || path.contains(QLatin1String("/courier-support")) ||
        path.contains(QLatin1String("unread-summary")) || path.contains(QLatin1String("membership-requests")) ||
        path.contains(QLatin1String("/reports")) || path.contains(QLatin1String("courier-arrivals")))
      return FakeHttpClient::json(200, wrap(json::array{}));
    if (path.endsWith(QLatin1String("/orders")) && r.url.query().contains(QLatin1String("HISTORY"))) {
      json::array items;
      for (const auto& o : orders)
        if (r.url.query().contains(QLatin1String("status=") + data::textOf(o.at("status"))))
          items.push_back(o);
      return FakeHttpClient::json(200, wrap(json::object{{"items", items}, {"total", items.size()}}));
    }
    if (path.endsWith(QLatin1String("/orders"))) {
      if (holdOrders) return std::nullopt;
      return FakeHttpClient::json(200, wrap(json::object{{"items", orders}, {"total", orders.size()}}));
    }
    return std::nullopt;
  }

  void SetUp() override {
    ApiFixture::SetUp();
    http->autoRespond = [this](const http::Request& r) { return answer(r); };
  }
  void TearDown() override {
    order_list::setPickerHook({});
    ws.reset();
  }
  void start() {
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF")));
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    await(ws->refresh());
  }

  static json::object point(double lat, double lng) { return json::object{{"latitude", lat}, {"longitude", lng}}; }
  static json::object order(const char* id, const char* status, int version = 3) {
    return json::object{{"id", id},
                        {"centerId", "c1"},
                        {"status", status},
                        {"version", version},
                        {"restaurantId", "r1"},
                        {"createdAt", "2026-03-10T08:30:00Z"},
                        {"pickup", json::object{{"resolutionStatus", "RESOLVED"}, {"point", point(40.99, 29.03)}}},
                        {"dropoff", json::object{{"resolutionStatus", "RESOLVED"}, {"point", point(40.98, 29.05)}}}};
  }
  const json::object& record(const char* id) const {
    for (const auto& o : ws->orders())
      if (data::textOf(data::member(o, "id")) == QLatin1String(id)) return o;
    throw std::logic_error("no order");
  }
};

TEST_F(ListFixture, ActionBarButtonsFollowTheSelection) {
  json::object d1 = order("d1", "DELIVERED"), d2 = order("d2", "DELIVERED");
  d1["deliveredAt"] = "2026-03-10T08:50:00Z";
  d2["deliveredAt"] = "2026-03-10T08:55:00Z";
  d1["source"] = "MANUAL";
  d2["source"] = "MANUAL";
  orders = {d1, d2, order("w1", "CREATED"), order("a1", "ASSIGNED")};
  orders[3].as_object()["activeCourierId"] = "k1";
  start();
  OrderPanel panel(*ws);
  panel.setActive(true);
  spinEvents(5);
  OrderActionBar bar(panel);
  panel.select({"d1", "d2"});
  EXPECT_EQ(bar.buttonLabels(), (QStringList{"Geri al", "Kurye ata"}));
  EXPECT_NE(bar.button("delivered-assign"), nullptr);
  panel.select({"w1", "a1"});
  EXPECT_TRUE(bar.buttonLabels().isEmpty());
  EXPECT_TRUE(bar.isHidden());
  panel.select({"w1"});
  EXPECT_EQ(bar.buttonLabels(), QStringList{"Kurye ata"});
  bar.setPreselected(json::object{{"id", "k1"}});
  EXPECT_EQ(bar.buttonLabels(), QStringList{"Kuryeye ata"});
}

// A poll that began before the reopen carries the old version: the assignment waits for
// a refresh that starts after the reopen and sends the reopened version.
TEST_F(ListFixture, ReopenThenAssignWaitsForAFreshRefresh) {
  json::object cancelled = order("o1", "CANCELLED", 5);
  cancelled["cancelledAt"] = "2026-03-10T08:40:00Z";
  orders = {cancelled};
  couriers = {json::object{{"id", "k1"}, {"centerId", "c1"}, {"status", "ACTIVE"}, {"availability", "ONLINE"},
                           {"fullName", "Ayşe Kaya"}}};
  start();
  OrderPanel panel(*ws, false);
  QWidget context;
  order_list::setPickerHook([this](OrderPanel&, const std::vector<json::object>& picked, bool) {
    EXPECT_EQ(picked.size(), 1u);
    return resolvedTask(std::optional<order_list::PickedCourier>(
        order_list::PickedCourier{ws->couriers().front(), CourierAction::assign}));
  });
  auto flow = order_list::reopenThenAssign(&context, panel, {record("o1")});
  spinEvents();
  const auto reopen = http->matching("POST", "/orders/o1/reopen");
  ASSERT_EQ(reopen.size(), 1u);
  // A poll begins before the reopen is answered.
  holdOrders = true;
  ws->refresh();
  spinEvents();
  const int pollIndex = http->firstPending();
  ASSERT_GE(pollIndex, 0);
  reply(reopen[0], 200, wrap(order("o1", "CREATED", 6)));
  // The old poll answers with the old record.
  http->reply(http->matching("GET", "/orders").back(), 200,
              wrap(json::object{{"items", json::array{cancelled}}, {"total", 1}}));
  spinEvents();
  EXPECT_TRUE(http->matching("POST", "/orders/o1/force-assign").empty()) << "not with the poll's old version";
  // The fresh refresh brings the reopened order.
  orders = {order("o1", "CREATED", 6)};
  holdOrders = false;
  for (int i : http->matching("GET", "/orders"))
    if (http->at(i).pending()) reply(i, 200, wrap(json::object{{"items", orders}, {"total", 1}}));
  for (int round = 0; round < 20 && http->matching("POST", "/orders/o1/force-assign").empty(); ++round) spinEvents();
  const auto assign = http->matching("POST", "/orders/o1/force-assign");
  ASSERT_EQ(assign.size(), 1u);
  const auto body = json::parse(http->at(assign[0]).request.body.toStdString()).as_object();
  EXPECT_EQ(body.at("expectedOrderVersion"), json::value(6));
  reply(assign[0], 200, wrap(order("o1", "ASSIGNED", 7)));
  await(flow);
  EXPECT_TRUE(flow.isOk() && flow.get());
}

TEST_F(ListFixture, ListBuildsOnlyTheRowsInViewAndAsksForMoreOncePerCount) {
  orders = {};
  for (int i = 0; i < 2000; ++i) {
    const std::string id = "o" + std::to_string(i);
    orders.push_back(order(id.c_str(), "CREATED"));
  }
  start();
  int built = 0, asked = 0;
  OrderListView list(
      [&](const SheetRow& row) {
        ++built;
        OrderRowSpec spec;
        spec.row = row;
        return new OrderRow(spec);
      },
      [&] { ++asked; });
  list.resize(500, 430);
  list.show();
  std::vector<SheetRow> rows;
  for (const auto& o : ws->orders()) rows.push_back(SheetRow{&o, RowTone::waiting, std::nullopt, std::nullopt});
  list.setRows(rows, QStringLiteral("a"), true);
  EXPECT_LE(list.builtRows(), 7);
  EXPECT_LE(built, 7);
  list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
  list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() - 10);
  list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
  EXPECT_EQ(asked, 1) << "once per row count";
  EXPECT_LE(list.builtRows(), 7);

  // An empty list shows only its text and never asks, even with more to come.
  OrderListView empty([](const SheetRow&) { return nullptr; }, [&] { ++asked; });
  empty.resize(300, 300);
  empty.setRows({}, std::nullopt, true);
  empty.fillViewport();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(empty.emptyLabel()->isHidden());

  // Few rows that do not fill the view ask once after the first frame.
  OrderListView few([](const SheetRow& row) {
    OrderRowSpec spec;
    spec.row = row;
    return new OrderRow(spec);
  }, [&] { ++asked; });
  few.resize(300, 600);
  few.setRows({rows[0], rows[1]}, std::nullopt, true);
  spinEvents();
  few.fillViewport();
  EXPECT_EQ(asked, 2);
}

TEST(SheetPillTabsTest, PillsTurnCompactWhenNarrowAndShrinkWhenStillTooWide) {
  std::vector<PillItem> items;
  const char* labels[] = {"Bekleyen", "Atanan", "Yolda", "Tamamlanan", "İptal"};
  for (int i = 0; i < 5; ++i) items.push_back({12 * i, QStringLiteral("t%1").arg(i), QString::fromUtf8(labels[i]), i});
  SheetPillTabs tabs(items, 0, {}, true);
  tabs.show();
  int natural = 0, compact = 0;
  for (const auto& item : items) {
    natural += tabs.naturalWidth(item, false, 10);
    compact += tabs.naturalWidth(item, true, 6);
  }
  natural += 4 * 4;
  compact += 3 * 4;
  tabs.resize(natural + 100, 34);
  EXPECT_FALSE(tabs.compact());
  EXPECT_DOUBLE_EQ(tabs.scale(), 1.0);
  // Stretched by natural width: the widest label gets the widest pill.
  EXPECT_GT(tabs.pillRects()[3].width(), tabs.pillRects()[2].width());
  tabs.resize(natural - 1, 34);
  EXPECT_TRUE(tabs.compact());
  EXPECT_DOUBLE_EQ(tabs.scale(), 1.0);
  tabs.resize(compact - 20, 34);
  EXPECT_TRUE(tabs.compact());
  EXPECT_LT(tabs.scale(), 1.0);
}

}  // namespace
