#include "features/orders/courier_picker_dialog.h"
#include "features/orders/order_action_bar.h"
#include "features/orders/order_list.h"
#include "features/orders/order_list_view.h"
#include "features/orders/order_row.h"
#include "features/orders/order_row_style.h"

#include "core/data.h"
#include "core/workspace.h"
#include "features/orders/order_distance.h"
#include "features/orders/order_panel.h"
#include "domain/order_sheet.h"
#include "features/orders/sheet_pill_tabs.h"
#include "features/orders/sheet_tabs.h"
#include "features/orders/sheet_tabs_bar.h"
#include "kit/motion.h"
#include "kit/theme.h"

#include "app/core/api_fixture.h"
#include "support/fake_centre.h"
#include "support/press_check.h"
#include "support/fit_check.h"
#include "support/paint_counter.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <functional>

using velmora::test::userClick;

namespace {

namespace json = boost::json;

class ListFixture : public ApiFixture {
 protected:
  velmora::test::FakeCentre centre;
  json::array& orders = centre.orders;
  json::array& couriers = centre.couriers;
  bool holdOrders = false;
  std::unique_ptr<Workspace> ws;

  void SetUp() override {
    using velmora::test::FakeCentre;
    ApiFixture::SetUp();
    centre.on("GET", QStringLiteral("/dispatch-settings"), json::object{});
    centre.on("GET", QStringLiteral("/courier-arrivals"), json::array{});
    centre.holdWhile("GET", QStringLiteral("/orders"), [this] { return holdOrders; });
    centre.on(
        "GET", QStringLiteral("/orders"),
        [this](const http::Request& r) {
          json::array items;
          for (const auto& o : orders)
            if (r.url.query().contains(QLatin1String("status=") + data::textOf(o.at("status")))) items.push_back(o);
          return std::optional(FakeCentre::reply(json::object{{"items", items}, {"total", items.size()}}));
        },
        [](const http::Request& r) { return r.url.query().contains(QLatin1String("HISTORY")); });
    centre.serve(*http);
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
  // Waiting orders named prefix + from, ... prefix + (from + count - 1).
  static std::vector<json::object> waitingOrders(const char* prefix, int from, int count) {
    std::vector<json::object> records;
    for (int i = from; i < from + count; ++i) records.push_back(order((prefix + std::to_string(i)).c_str(), "CREATED"));
    return records;
  }
  // A shown list two rows high whose rows show just their orders; `built`, when given,
  // receives the id of each row it builds.
  static std::unique_ptr<OrderListView> plainList(QStringList* built = nullptr) {
    auto list = std::make_unique<OrderListView>(
        [built](const SheetRow& row) -> std::optional<OrderRowSpec> {
          if (built) *built << row.id();
          OrderRowSpec spec;
          spec.row = row;
          return spec;
        },
        std::function<void()>());
    list->resize(500, 2 * OrderListView::kRowHeight);
    list->show();
    spinEvents(3);
    return list;
  }
  // A waiting row over each record, in order.
  template <class List>
  static std::vector<SheetRow> rowsOf(const List& records) {
    std::vector<SheetRow> rows;
    for (const auto& o : records) rows.push_back(SheetRow{&o, RowTone::waiting, std::nullopt, std::nullopt});
    return rows;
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
  // The buttons are kept by key: a refresh, another selection and a return keep the same
  // button (its hover and focus with it).
  QPointer<QPushButton> assign = bar.button("assign");
  ASSERT_TRUE(assign);
  await(ws->refresh());
  EXPECT_EQ(bar.button("assign"), assign.data());
  panel.select({"d1", "d2"});
  EXPECT_TRUE(assign && assign->isHidden());
  panel.select({"w1"});
  EXPECT_EQ(bar.button("assign"), assign.data());
  EXPECT_FALSE(assign->isHidden());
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
      [&](const SheetRow& row) -> std::optional<OrderRowSpec> {
        ++built;
        OrderRowSpec spec;
        spec.row = row;
        return spec;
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
  OrderListView empty([](const SheetRow&) -> std::optional<OrderRowSpec> { return std::nullopt; }, [&] { ++asked; });
  empty.resize(300, 300);
  empty.setRows({}, std::nullopt, true);
  empty.fillViewport();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(empty.emptyLabel()->isHidden());

  // Few rows that do not fill the view ask once after the first frame.
  OrderListView few([](const SheetRow& row) -> std::optional<OrderRowSpec> {
    OrderRowSpec spec;
    spec.row = row;
    return spec;
  }, [&] { ++asked; });
  few.resize(300, 600);
  few.setRows({rows[0], rows[1]}, std::nullopt, true);
  spinEvents();
  few.fillViewport();
  EXPECT_EQ(asked, 2);
}

// The records a caller lends the list may be replaced by a refresh before it hands over
// new rows; a layout in between (a resize) still shows the rows it was given.
TEST_F(ListFixture, AListOutlivesTheRecordsItsRowsWereBuiltFrom) {
  orders = {};
  start();
  std::vector<json::object> lent = {order("o1", "CREATED"), order("o2", "CREATED")};
  std::vector<SheetRow> rows;
  for (const auto& o : lent) rows.push_back(SheetRow{&o, RowTone::waiting, std::nullopt, std::nullopt});
  QStringList built;
  OrderListView list(
      [&](const SheetRow& row) -> std::optional<OrderRowSpec> {
        built << row.id();
        OrderRowSpec spec;
        spec.row = row;
        return spec;
      },
      [] {});
  list.resize(400, 300);
  list.show();
  list.setRows(rows, QStringLiteral("a"), false);
  // The refresh: other records in the places the rows were lent.
  lent[0] = order("x1", "CREATED");
  lent[1] = order("x2", "CREATED");
  list.resize(420, 300);
  ASSERT_EQ(list.rows().size(), 2u);
  EXPECT_EQ(list.rows()[0].id(), QStringLiteral("o1"));
  EXPECT_EQ(list.rows()[1].id(), QStringLiteral("o2"));
  EXPECT_EQ(built, QStringList({QStringLiteral("o1"), QStringLiteral("o2")}));
}

// Every action of a row goes quiet while its owner runs a command; the same row idle
// takes them all.
TEST_F(ListFixture, ABusyRowTakesNoTapLinkHoverButtonOrMenu) {
  json::object assigned = order("a1", "ASSIGNED");
  assigned["activeCourierId"] = "k1";
  orders = {assigned};
  start();
  for (const bool busy : {false, true}) {
    int taps = 0, courierLinks = 0, restaurantLinks = 0, pools = 0, details = 0;
    OrderRowSpec spec;
    spec.row = SheetRow{&record("a1"), RowTone::assigned, std::nullopt, std::nullopt};
    spec.restaurantName = QStringLiteral("Çiya");
    spec.courierName = QStringLiteral("Ayşe Kaya");
    spec.busy = busy;
    spec.poolState = PoolState::outOfPool;
    spec.onTap = [&] { ++taps; };
    spec.onDetail = [&] { ++details; };
    spec.onCancel = [] {};
    spec.onReopen = [] {};
    spec.onPool = [&](bool) { ++pools; };
    spec.onCourierName = [&] { ++courierLinks; };
    spec.onRestaurantName = [&] { ++restaurantLinks; };
    OrderRow row(spec);
    row.resize(520, 86);
    row.show();
    spinEvents(3);
    SCOPED_TRACE(busy ? "busy" : "idle");

    row.tap();
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseClick(row.findChild<QWidget*>("order-courier-a1"), Qt::LeftButton);
    QTest::mouseClick(row.findChild<QWidget*>("order-restaurant-a1"), Qt::LeftButton);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&row, &enter);
    auto* reopen = row.findChild<QToolButton*>("order-reopen-a1");
    auto* cancel = row.findChild<QToolButton*>("order-cancel-a1");
    auto* pool = row.findChild<QToolButton*>("order-pool-a1");
    auto* detail = row.findChild<QToolButton*>("order-detail-a1");
    ASSERT_TRUE(reopen && cancel && pool && detail);
    ASSERT_TRUE(userClick(pool));
    ASSERT_TRUE(userClick(detail));

    EXPECT_EQ(taps, busy ? 0 : 2);
    EXPECT_EQ(courierLinks, busy ? 0 : 1);
    EXPECT_EQ(restaurantLinks, busy ? 0 : 1);
    EXPECT_EQ(pools, busy ? 0 : 1);
    EXPECT_EQ(details, busy ? 0 : 1);
    EXPECT_TRUE(row.hovered());
    EXPECT_EQ(reopen->isVisibleTo(&row), !busy) << "hover buttons";
    EXPECT_EQ(cancel->isVisibleTo(&row), !busy);
    EXPECT_EQ(pool->isEnabled(), !busy);
    EXPECT_EQ(detail->isEnabled(), !busy);
    EXPECT_EQ(row.cursor().shape(), busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    EXPECT_EQ(row.menuEntries(), busy ? QStringList() : QStringList({"Sipariş detayı", "Geri al", "İptal et"}));
  }
}

// Rows that move under a pointer at rest: the hover tint and the cancel button belong to
// the row now under the pointer, not to the one that moved away; a row that scrolls in
// under it takes the hover too.
TEST_F(ListFixture, HoverFollowsTheRowUnderARestingPointer) {
  orders = {};
  for (const auto& o : waitingOrders("o", 0, 6)) orders.push_back(o);
  start();
  OrderListView list(
      [](const SheetRow& row) -> std::optional<OrderRowSpec> {
        OrderRowSpec spec;
        spec.row = row;
        spec.onCancel = [] {};
        return spec;
      },
      {});
  list.resize(500, 3 * OrderListView::kRowHeight);
  QCursor::setPos(-1000, -1000);  // (away from the window as it opens)
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  std::vector<SheetRow> rows = rowsOf(ws->orders());
  list.setRows(rows, QStringLiteral("a"), false);
  spinEvents(3);
  const auto hovered = [&] {
    QStringList out;
    for (const auto& o : ws->orders()) {
      const QString id = data::textOf(data::member(o, "id"));
      if (OrderRow* row = list.rowWidget(id); row && row->hovered()) out << id;
    }
    return out;
  };
  const auto cancelShown = [&](const char* id) {
    OrderRow* row = list.rowWidget(QString::fromLatin1(id));
    auto* cancel = row ? row->findChild<QToolButton*>(QStringLiteral("order-cancel-") + QLatin1String(id)) : nullptr;
    return cancel && cancel->isVisibleTo(&list);
  };
  // The pointer comes to rest on the second row.
  QTest::mouseMove(list.viewport(), QPoint(40, OrderListView::kRowHeight + 20));
  spinEvents(3);
  ASSERT_EQ(hovered(), QStringList{"o1"});
  ASSERT_TRUE(cancelShown("o1"));

  // A refresh puts o0 second: the hover is o0's now.
  std::swap(rows[0], rows[1]);
  list.setRows(rows, QStringLiteral("a"), false);
  spinEvents(3);
  EXPECT_EQ(list.rowWidget("o0")->y(), OrderListView::kRowHeight);
  EXPECT_EQ(hovered(), QStringList{"o0"});
  EXPECT_TRUE(cancelShown("o0"));
  EXPECT_FALSE(cancelShown("o1")) << "the row that moved away keeps no cancel button";

  // Scrolled by a row: o2 is under the pointer.
  list.verticalScrollBar()->setValue(OrderListView::kRowHeight);
  spinEvents(3);
  EXPECT_EQ(hovered(), QStringList{"o2"});

  // The pointer leaves the list: no hover.
  QTest::mouseMove(list.viewport(), QPoint(40, 3 * OrderListView::kRowHeight + 40));
  spinEvents(3);
  list.setRows(rows, QStringLiteral("a"), false);
  EXPECT_EQ(hovered(), QStringList{});
}

TEST_F(ListFixture, PickerWithoutCouriersAndTheSecondTapOfAChoice) {
  orders = {order("w1", "CREATED")};
  start();
  OrderPanel panel(*ws, false);
  {
    CourierPickerDialog none(panel, {record("w1")}, false);
    EXPECT_TRUE(none.courierIds().isEmpty());
    bool shown = false;
    for (auto* l : none.findChildren<QLabel*>())
      if (l->text() == QStringLiteral("Uygun kurye yok.")) shown = true;
    EXPECT_TRUE(shown);
    EXPECT_FALSE(none.primaryButton()->isEnabled());
    EXPECT_EQ(none.windowTitle(), QStringLiteral("1 Sipariş İçin Kurye Seç"));
  }
  couriers = {json::object{{"id", "k1"}, {"centerId", "c1"}, {"status", "ACTIVE"}, {"availability", "ONLINE"},
                           {"fullName", "Ayşe Kaya"}}};
  await(ws->refresh());
  CourierPickerDialog picker(panel, {record("w1")}, false);
  ASSERT_EQ(picker.courierIds(), QStringList{"k1"});
  picker.show();
  spinEvents();
  ASSERT_TRUE(userClick(picker.findChild<QPushButton*>("picker-courier-k1")));
  ASSERT_TRUE(picker.chosen().has_value());
  EXPECT_TRUE(picker.primaryButton()->isEnabled());
  // Tapping the chosen courier again clears the choice.
  ASSERT_TRUE(userClick(picker.findChild<QPushButton*>("picker-courier-k1")));
  EXPECT_FALSE(picker.chosen().has_value());
  EXPECT_FALSE(picker.primaryButton()->isEnabled());
}

// A courier listed with an empty id is nobody the picker can have chosen: at the start
// every line shows its circle, and pressing that line chooses nothing.
TEST_F(ListFixture, TheEmptyIdIsNeverTheChosenCourier) {
  orders = {order("w1", "CREATED")};
  auto courier = [](const char* id, const char* name) {
    return json::object{
        {"id", id}, {"centerId", "c1"}, {"status", "ACTIVE"}, {"availability", "ONLINE"}, {"fullName", name}};
  };
  couriers = {courier("", "Kimliksiz Kurye"), courier("k1", "Ayşe Kaya")};
  start();
  OrderPanel panel(*ws, false);
  CourierPickerDialog picker(panel, {record("w1")}, false);
  picker.show();
  spinEvents();
  ASSERT_TRUE(picker.courierIds().contains(QString())) << "the courier is listed";
  auto mark = [&](const char* id) {
    auto* label = picker.findChild<QLabel*>(QStringLiteral("picker-mark-") + QLatin1String(id));
    return label ? label->text() : QStringLiteral("(none)");
  };
  EXPECT_EQ(mark(""), QStringLiteral("○"));
  EXPECT_EQ(mark("k1"), QStringLiteral("○"));
  EXPECT_FALSE(picker.primaryButton()->isEnabled());
  ASSERT_TRUE(userClick(picker.findChild<QPushButton*>("picker-courier-")));
  EXPECT_FALSE(picker.chosen().has_value());
  EXPECT_EQ(mark(""), QStringLiteral("○"));
  EXPECT_FALSE(picker.primaryButton()->isEnabled());
  // a courier with an id is chosen as ever, and the empty line stays unticked beside it
  ASSERT_TRUE(userClick(picker.findChild<QPushButton*>("picker-courier-k1")));
  EXPECT_EQ(mark("k1"), QStringLiteral("✔"));
  EXPECT_EQ(mark(""), QStringLiteral("○"));
}

// Each courier line of the picker shows its mark (a circle, a tick when chosen) beside the
// name, not over it: the name's first ink stands right of the mark's, in the drawn dialog,
// chosen or not, at both pixel ratios the tests run with.
TEST_F(ListFixture, PickerMarksStandBesideTheNames) {
  theme::applyDesktopTheme(*qApp);
  orders = {order("w1", "CREATED")};
  couriers = {json::object{{"id", "k1"},
                           {"centerId", "c1"},
                           {"status", "ACTIVE"},
                           {"availability", "ONLINE"},
                           {"fullName", "Ayşe Kaya"}},
              json::object{{"id", "k2"},
                           {"centerId", "c1"},
                           {"status", "ACTIVE"},
                           {"availability", "ONLINE"},
                           {"fullName", "Mehmet Öztürk"}}};
  start();
  OrderPanel panel(*ws, false);
  CourierPickerDialog picker(panel, {record("w1")}, false);
  picker.show();
  spinEvents();
  auto* line = picker.findChild<QPushButton*>("picker-courier-k1");
  ASSERT_TRUE(line);
  QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
  spinEvents();
  ASSERT_TRUE(picker.chosen().has_value());
  QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/orders"));
  picker.grab().save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/orders/courier_picker.png"));
  const QImage shown = velmora::test::widgetPixels(&picker);
  for (const char* id : {"k1", "k2"}) {
    SCOPED_TRACE(id);
    auto* button = picker.findChild<QPushButton*>(QStringLiteral("picker-courier-") + QLatin1String(id));
    ASSERT_TRUE(button);
    const QRect box(button->mapTo(&picker, QPoint(0, 0)), button->size());
    const QColor ground = shown.pixelColor(box.right() - 2, box.top() + 2);
    QLabel* mark = picker.findChild<QLabel*>(QStringLiteral("picker-mark-") + QLatin1String(id));
    ASSERT_TRUE(mark);
    const QRect markBox(mark->mapTo(&picker, QPoint(0, 0)), mark->size());
    // The last column of the mark's glyph, read off the drawn dialog.
    int markInk = -1;
    for (int x = markBox.left(); x <= markBox.right(); ++x)
      for (int y = markBox.top() + 2; y < markBox.bottom() - 2; ++y) {
        const QColor c = shown.pixelColor(x, y);
        if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                std::abs(c.blue() - ground.blue()) >
            90)
          markInk = x;
      }
    ASSERT_GE(markInk, 0) << "the mark is drawn";
    QLabel* name = nullptr;
    for (auto* l : button->findChildren<QLabel*>())
      if (l->text().startsWith(id == QLatin1String("k1") ? QStringLiteral("Ayşe") : QStringLiteral("Mehmet"))) name = l;
    ASSERT_TRUE(name);
    EXPECT_GT(name->mapTo(&picker, QPoint(0, 0)).x(), markInk + 2) << "the name is drawn from where the mark ends";
    EXPECT_GE(mark->mapTo(&picker, QPoint(0, 0)).x(), box.left() + 4) << "the mark right of the chosen line's bar";
  }
}

// The list goes back to the top only when its key turns into another text, over 250 ms
// of the injected clock; the load-more check waits for the frame that shows the rows and
// asks once per row count.
TEST_F(ListFixture, ScrollKeyAndTheAfterFrameCheck) {
  orders = {};
  for (int i = 0; i < 60; ++i) orders.push_back(order(("o" + std::to_string(i)).c_str(), "CREATED"));
  start();
  std::vector<SheetRow> rows;
  for (const auto& o : ws->orders()) rows.push_back(SheetRow{&o, RowTone::waiting, std::nullopt, std::nullopt});
  auto builder = [](const SheetRow& row) -> std::optional<OrderRowSpec> {
    OrderRowSpec spec;
    spec.row = row;
    return spec;
  };
  int asked = 0;
  OrderListView list(builder, [&] { ++asked; });
  list.setClock(clock);
  list.resize(400, 430);
  list.show();
  list.setRows(rows, QStringLiteral("waiting"), false);
  QScrollBar* bar = list.verticalScrollBar();
  bar->setValue(2000);
  ASSERT_EQ(bar->value(), 2000);
  list.setRows(rows, std::nullopt, false);
  clock.advance(300);
  EXPECT_EQ(bar->value(), 2000) << "a key that goes away does not scroll";
  list.setRows(rows, QStringLiteral("waiting"), false);
  clock.advance(300);
  EXPECT_EQ(bar->value(), 0) << "none to a text is a change";
  bar->setValue(2000);
  list.setRows(rows, QStringLiteral("waiting"), false);
  clock.advance(300);
  EXPECT_EQ(bar->value(), 2000) << "the same text";
  list.setRows(rows, QStringLiteral("assigned"), false);
  clock.advance(100);
  EXPECT_GT(bar->value(), 0);
  EXPECT_LT(bar->value(), 2000);
  clock.advance(OrderListView::kScrollToTopMs);
  EXPECT_EQ(bar->value(), 0);

  OrderListView few(builder, [&] { ++asked; });
  few.resize(400, 600);
  few.setRows({rows[0], rows[1]}, std::nullopt, true);
  spinEvents();
  EXPECT_EQ(asked, 0) << "nothing before the list is on screen";
  few.show();
  spinEvents();
  EXPECT_EQ(asked, 1) << "after the first frame";
  few.setRows({rows[0], rows[1]}, std::nullopt, true);
  spinEvents();
  EXPECT_EQ(asked, 1) << "the same row count asks once";
  few.setRows({rows[0], rows[1], rows[2]}, std::nullopt, true);
  spinEvents();
  EXPECT_EQ(asked, 2);
  few.setRows({rows[0], rows[1], rows[2], rows[3]}, std::nullopt, false);
  spinEvents();
  EXPECT_EQ(asked, 2) << "nothing more to load";
}

// While a command of the panel runs every button is off and only the pressed one shows
// the loader.
TEST_F(ListFixture, ThePressedButtonShowsTheLoaderWhileTheCommandRuns) {
  orders = {order("w1", "CREATED")};
  orders[0].as_object()["collectionMethod"] = "NONE";
  couriers = {json::object{{"id", "k1"}, {"centerId", "c1"}, {"status", "ACTIVE"}, {"availability", "ONLINE"},
                           {"fullName", "Ayşe Kaya"}}};
  start();
  OrderPanel panel(*ws, false);
  order_list::setPickerHook([this](OrderPanel&, const std::vector<json::object>&, bool) {
    return resolvedTask(std::optional<order_list::PickedCourier>(
        order_list::PickedCourier{ws->couriers().front(), CourierAction::assign}));
  });
  OrderActionBar bar(panel);
  bar.show();
  panel.select({"w1"});
  QPushButton* assign = bar.button("assign");
  ASSERT_NE(assign, nullptr);
  EXPECT_EQ(order_list::buttonLoader(assign), nullptr);
  ASSERT_TRUE(userClick(assign));
  spinEvents();
  ASSERT_TRUE(panel.busy().has_value());
  EXPECT_FALSE(assign->isEnabled());
  EXPECT_NE(order_list::buttonLoader(assign), nullptr);
  EXPECT_TRUE(assign->text().isEmpty());
  const auto sent = http->matching("POST", "/orders/w1/force-assign");
  ASSERT_EQ(sent.size(), 1u);
  reply(sent[0], 200, wrap(order("w1", "ASSIGNED", 4)));
  await(ws->refresh());
  EXPECT_FALSE(panel.busy().has_value());
  if (QPushButton* still = bar.button("assign")) {
    EXPECT_EQ(order_list::buttonLoader(still), nullptr);
    EXPECT_EQ(still->text(), QStringLiteral("Kurye ata"));
  }
}

// The list keeps its rows by order id: new rows update the rows in view in place (the
// row under the pointer stays hovered, its open menu stays open and its entries call the
// callbacks given last), a row whose order left goes with its menu, and a row scrolled
// out of view and back is made again for the same order.
TEST_F(ListFixture, RowsAreKeptByOrderIdAndFollowTheirOrders) {
  orders = {};
  for (int i = 0; i < 8; ++i) orders.push_back(order(("o" + std::to_string(i)).c_str(), "CREATED"));
  start();
  int round = 1;
  QStringList cancelled;
  OrderListView list(
      [&](const SheetRow& row) -> std::optional<OrderRowSpec> {
        OrderRowSpec spec;
        spec.row = row;
        spec.restaurantName = QStringLiteral("Tur %1").arg(round);
        const QString id = row.id();
        const int seen = round;
        spec.onCancel = [&cancelled, id, seen] { cancelled << QStringLiteral("%1@%2").arg(id).arg(seen); };
        return spec;
      },
      {});
  list.resize(500, 3 * OrderListView::kRowHeight);
  list.show();
  spinEvents(3);
  std::vector<SheetRow> rows;
  for (const auto& o : ws->orders()) rows.push_back(SheetRow{&o, RowTone::waiting, std::nullopt, std::nullopt});
  list.setRows(rows, QStringLiteral("a"), false);
  QPointer<OrderRow> row = list.rowWidget("o1");
  ASSERT_TRUE(row);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(row, &enter);
  row->menu(row->mapToGlobal(QPoint(5, 5)));
  QPointer<QMenu> menu = row->openMenu();
  ASSERT_TRUE(menu && menu->isVisible());

  // New facts, the same rows in another order: kept, updated, menu open (the hover goes
  // with the pointer, not with the row: see HoverFollowsTheRowUnderARestingPointer).
  round = 2;
  std::vector<SheetRow> swapped = rows;
  std::swap(swapped[0], swapped[1]);
  list.setRows(swapped, QStringLiteral("a"), false);
  spinEvents(3);
  ASSERT_TRUE(row);
  EXPECT_EQ(list.rowWidget("o1"), row.data());
  EXPECT_EQ(row->y(), 0) << "the row moved to its new place";
  ASSERT_TRUE(menu && menu->isVisible());
  bool renamed = false;
  for (auto* l : row->findChildren<QLabel*>()) renamed = renamed || l->text() == QStringLiteral("Tur 2");
  EXPECT_TRUE(renamed);
  auto* danger = menu->findChild<QLabel*>(QStringLiteral("order-menu-danger-row"));
  ASSERT_TRUE(danger);
  QTest::mouseClick(danger, Qt::LeftButton, Qt::NoModifier, danger->rect().center());
  spinEvents(3);
  EXPECT_EQ(cancelled, QStringList{"o1@2"}) << "the entry calls the row's callback as it is now";
  EXPECT_TRUE(!menu || !menu->isVisible());

  // The order leaves while its menu is open: the row goes, and its menu with it.
  row->menu(row->mapToGlobal(QPoint(5, 5)));
  menu = row->openMenu();
  ASSERT_TRUE(menu);
  swapped.erase(swapped.begin());
  list.setRows(swapped, QStringLiteral("a"), false);
  EXPECT_FALSE(menu && menu->isVisible());
  EXPECT_EQ(list.rowWidget("o1"), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(row);
  EXPECT_FALSE(menu);

  // Scrolled out of view and back: put away (hidden, answering to no order) and shown
  // again for an order in view.
  QPointer<OrderRow> first = list.rowWidget("o0");
  ASSERT_TRUE(first);
  list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(list.rowWidget("o0"), nullptr);
  ASSERT_TRUE(first) << "put away, not deleted";
  EXPECT_FALSE(first->isVisible());
  EXPECT_EQ(list.findChild<QWidget*>(QStringLiteral("order-row-o0")), nullptr);
  list.verticalScrollBar()->setValue(0);
  ASSERT_TRUE(list.rowWidget("o0"));
  EXPECT_EQ(list.rowWidget("o0")->orderId(), QStringLiteral("o0"));
  EXPECT_TRUE(list.rowWidget("o0")->isVisible());
  EXPECT_LE(list.builtRows(), 4);
  EXPECT_LE(list.viewport()->findChildren<OrderRow*>().size(), 4 + 5) << "at most a view's rows put away";
}

// What a row shows: the row's name and pointer, then each part it shows with its kind,
// name, texts, tooltip, style and font (a countdown's ticking text left out).
QStringList shownParts(const OrderRow& row) {
  QStringList out{row.objectName(), QString::number(int(row.cursor().shape()))};
  for (const QWidget* w : row.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&row)) continue;
    QString part =
        QStringLiteral("%1 '%2' tip '%3' name '%4' cursor %5 %6 %7")
            .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), w->toolTip(), w->accessibleName())
            .arg(int(w->cursor().shape()))
            .arg(w->styleSheet(), w->font().toString());
    if (const auto* elided = dynamic_cast<const order_row_style::ElidedLabel*>(w))
      part += QStringLiteral(" text '%1'").arg(elided->fullText());
    else if (const auto* label = qobject_cast<const QLabel*>(w); label && !w->inherits("ReadinessCountdown"))
      part += QStringLiteral(" text '%1'").arg(label->text());
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
      part += QStringLiteral(" button '%1' %2").arg(button->text()).arg(button->isEnabled());
    out << part;
  }
  return out;
}

// A refresh moves some orders out of the list's view and others in: every row in view shows
// its order as a row made for it alone would, whatever the row showed before (a waiting
// order, an assigned one with its courier, a finished one).
TEST_F(ListFixture, RowsThatComeIntoViewShowWhatAFreshRowShows) {
  auto make = [](const char* id, const char* status) {
    json::object o = order(id, status);
    if (std::string_view(status) != "CREATED") o["activeCourierId"] = "k1";
    if (std::string_view(status) == "PICKED_UP") o["pickedUpAt"] = "2026-03-10T08:50:00Z";
    if (std::string_view(status) == "DELIVERED") o["deliveredAt"] = "2026-03-10T08:55:00Z";
    if (std::string_view(status) == "CANCELLED") o["cancelledAt"] = "2026-03-10T08:56:00Z";
    if (id[0] == 'c') {
      o["collectionMethod"] = "CASH";
      o["collectionAmountKurus"] = 15000;
    }
    o["dropoffArea"] = json::object{{"district", "Kadıköy"}, {"neighborhood", id}};
    return o;
  };
  // Each order's spec as an owner gives it: links, callbacks and buttons by its state.
  auto specOf = [](const SheetRow& row) -> std::optional<OrderRowSpec> {
    OrderRowSpec spec;
    spec.row = row;
    const QString id = row.id();
    const QString status = data::textOf(data::member(*row.order, "status"));
    spec.key = QStringLiteral("list-order-") + id;
    spec.restaurantName = QStringLiteral("Lokanta ") + id;
    spec.onTap = [] {};
    spec.onDetail = [] {};
    spec.onRestaurantName = [] {};
    spec.selected = id.endsWith(QLatin1Char('s'));
    if (status == QLatin1String("CREATED")) {
      spec.onCancel = [] {};
      spec.poolState = id.endsWith(QLatin1Char('s')) ? PoolState::inPool : PoolState::outOfPool;
      spec.onPool = [](bool) {};
      spec.row.distance = 1200;
    } else if (status == QLatin1String("ASSIGNED") || status == QLatin1String("PICKED_UP")) {
      spec.courierName = QStringLiteral("Kurye ") + id;
      spec.onCourierName = [] {};
      spec.arrivalAt = QStringLiteral("2026-03-10T09:30:00Z");
      spec.commands = {{QStringLiteral("Kuryeyi değiştir"), [] {}}};
    } else if (status == QLatin1String("CANCELLED")) {
      spec.onReopen = [] {};
    }
    return spec;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> before, after;
  };
  const Case cases[] = {
      {"waiting rows leave, new ones come at the top",
       {{"w1s", "CREATED"}, {"c2", "CREATED"}, {"w3", "CREATED"}, {"w4", "CREATED"}},
       {{"n1", "CREATED"}, {"cn2s", "CREATED"}, {"w3", "CREATED"}, {"w4", "CREATED"}}},
      {"assigned rows give their places to waiting ones",
       {{"a1", "ASSIGNED"}, {"ca2", "PICKED_UP"}, {"a3s", "ASSIGNED"}, {"a4", "ASSIGNED"}},
       {{"w1", "CREATED"}, {"w2s", "CREATED"}, {"w3", "CREATED"}, {"a4", "ASSIGNED"}}},
      {"finished rows give their places to assigned ones",
       {{"d1", "DELIVERED"}, {"x2", "CANCELLED"}, {"cx3", "CANCELLED"}, {"d4", "DELIVERED"}},
       {{"a1s", "ASSIGNED"}, {"ca2", "PICKED_UP"}, {"x5", "CANCELLED"}, {"d4", "DELIVERED"}}},
      {"the rows in view move down past new ones",
       {{"w1", "CREATED"}, {"a2", "ASSIGNED"}, {"x3", "CANCELLED"}, {"w4", "CREATED"}},
       {{"n1", "CREATED"}, {"n2", "CREATED"}, {"w1", "CREATED"}, {"a2", "ASSIGNED"}}},
  };
  for (const Case& c : cases) {
    std::vector<json::object> before, after;
    for (const auto& [id, status] : c.before) before.push_back(make(id, status));
    for (const auto& [id, status] : c.after) after.push_back(make(id, status));
    OrderListView list(specOf, {});
    list.resize(500, 3 * OrderListView::kRowHeight);
    list.show();
    spinEvents(3);
    list.setRows(rowsOf(before), QStringLiteral("a"), false);
    spinEvents(3);
    list.setRows(rowsOf(after), QStringLiteral("a"), false);
    spinEvents(3);
    auto compare = [&](const char* stage) {
      int shown = 0;
      for (const SheetRow& row : list.rows()) {
        OrderRow* built = list.rowWidget(row.id());
        if (!built) continue;
        ++shown;
        EXPECT_EQ(built->orderId(), row.id()) << c.what << stage;
        EXPECT_TRUE(built->isVisible()) << c.what << stage;
        OrderRow fresh(*specOf(row));
        fresh.resize(built->size());
        fresh.show();
        spinEvents(1);
        EXPECT_EQ(shownParts(*built).join(u'\n').toStdString(), shownParts(fresh).join(u'\n').toStdString())
            << c.what << stage << ": " << row.id().toStdString();
      }
      EXPECT_EQ(shown, 4) << c.what << stage << ": the rows in view";
    };
    compare("");
    // A search that no order matches empties the list and its Backspace fills it again:
    // the rows are put away meanwhile (hidden, no part named after an order) and show the
    // orders again, none made anew.
    QList<QPointer<OrderRow>> made;
    for (OrderRow* r : list.viewport()->findChildren<OrderRow*>()) made << r;
    list.setRows({}, QStringLiteral("a"), false);
    spinEvents(3);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (OrderRow* r : list.viewport()->findChildren<OrderRow*>()) EXPECT_FALSE(r->isVisible()) << c.what;
    for (const auto& [id, status] : c.after) {
      for (const char* part : {"list-order-", "order-number-", "order-area-", "order-detail-", "countdown-"})
        EXPECT_EQ(list.findChild<QWidget*>(QLatin1String(part) + QLatin1String(id)), nullptr)
            << c.what << " " << part << id;
    }
    list.setRows(rowsOf(after), QStringLiteral("a"), false);
    spinEvents(3);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const SheetRow& row : list.rows()) {
      if (OrderRow* built = list.rowWidget(row.id()))
        EXPECT_TRUE(made.contains(QPointer<OrderRow>(built)))
            << c.what << ": a row made anew for " << row.id().toStdString();
    }
    compare(" (after the search)");
  }
}

// The rows borrow the owner's records. When those change, another view's layout reacting to
// the same notification may resize the list before the owner hands it the new rows: the
// list reads nothing of the records gone, and lays out the new rows at its new size.
TEST_F(ListFixture, AResizeBetweenTheOwnersChangeAndItsNewRowsReadsNothingGone) {
  start();
  auto make = [](int from) { return waitingOrders("o", from, 6); };
  auto shown = plainList();
  OrderListView& list = *shown;
  auto records = std::make_unique<std::vector<json::object>>(make(0));
  list.setRows(rowsOf(*records), QStringLiteral("a"), false);
  ASSERT_TRUE(list.rowWidget("o0"));

  records = std::make_unique<std::vector<json::object>>(make(3));  // the old records are freed
  list.resize(500, 5 * OrderListView::kRowHeight);
  list.setRows(rowsOf(*records), QStringLiteral("a"), false);
  spinEvents(3);
  EXPECT_EQ(list.rowWidget("o0"), nullptr);
  for (const char* id : {"o3", "o4", "o5", "o6", "o7"}) {
    OrderRow* row = list.rowWidget(QString::fromLatin1(id));
    ASSERT_TRUE(row) << id;
    EXPECT_EQ(row->width(), list.viewport()->width()) << id;
  }
}

// With the owner's records held the rows point into them, and the list keeps them while it
// shows: after the owner replaced them (before it hands over new rows) a resize or a scroll
// still builds rows from them. Hidden (another page shown), the list lets them go: a layout
// then builds no row and moves the rows built already, and the owner's next rows are laid
// out as usual.
TEST_F(ListFixture, TheListKeepsItsRowsRecordsWhileItShows) {
  start();
  QStringList built;
  auto shown = plainList(&built);
  OrderListView& list = *shown;
  auto records = std::make_shared<const RecordList>(RecordList::of(waitingOrders("o", 0, 8)));
  const std::weak_ptr<const json::object> last = records->held(7);
  list.setRows(rowsOf(*records), QStringLiteral("a"), false, records);
  records.reset();  // the owner replaced its records; its new rows have not come yet
  ASSERT_TRUE(list.rowWidget("o0"));
  EXPECT_FALSE(last.expired()) << "the list keeps them";

  list.resize(520, 5 * OrderListView::kRowHeight);
  list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
  spinEvents(3);
  EXPECT_TRUE(list.rowsReadable());
  EXPECT_TRUE(built.contains(QStringLiteral("o7"))) << "built from the records kept";
  ASSERT_TRUE(list.rowWidget("o7"));
  EXPECT_EQ(list.rowWidget("o7")->orderId(), QStringLiteral("o7"));
  EXPECT_EQ(list.rowWidget("o7")->width(), list.viewport()->width());
  ASSERT_TRUE(list.rowWidget("o3"));
  EXPECT_EQ(list.rowWidget("o0"), nullptr);

  list.hide();
  EXPECT_TRUE(last.expired()) << "hidden, the list holds no records";
  EXPECT_FALSE(list.rowsReadable());
  built.clear();
  list.show();
  list.resize(520, 3 * OrderListView::kRowHeight);
  list.verticalScrollBar()->setValue(0);
  spinEvents(3);
  EXPECT_TRUE(built.isEmpty()) << "nothing was built from the records let go";
  EXPECT_EQ(list.rowWidget("o0"), nullptr);
  ASSERT_TRUE(list.rowWidget("o3"));
  EXPECT_EQ(list.rowWidget("o3")->y(), 3 * OrderListView::kRowHeight) << "the rows built follow the scroll";

  // The owner's new rows.
  auto next = std::make_shared<const RecordList>(RecordList::of(waitingOrders("x", 0, 8)));
  list.setRows(rowsOf(*next), QStringLiteral("a"), false, next);
  spinEvents(3);
  EXPECT_TRUE(list.rowsReadable());
  EXPECT_EQ(list.rowWidget("o3"), nullptr);
  for (const char* id : {"x0", "x1", "x2"}) EXPECT_TRUE(list.rowWidget(QString::fromLatin1(id))) << id;
}

// One restaurant's rows form one framed box: the first row has the top edge under a
// margin, the middle only the sides, the last the bottom edge over a margin.
TEST_F(ListFixture, GroupedRowsDrawTheirPartOfOneBox) {
  orders = {order("g1", "CREATED"), order("g2", "CREATED"), order("g3", "CREATED")};
  start();
  const QColor green(0x00, 0x66, 0x58);
  auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
  };
  std::vector<QImage> shots;
  const RowGroup parts[] = {RowGroup::start, RowGroup::middle, RowGroup::end};
  for (int i = 0; i < 3; ++i) {
    OrderRowSpec spec;
    spec.row = SheetRow{&ws->orders()[size_t(i)], RowTone::waiting, std::nullopt, parts[i]};
    OrderRow row(spec);
    row.resize(400, 86);
    shots.push_back(row.grab().toImage());
  }
  const int mid = 200;
  // First: white margin, then the top edge.
  EXPECT_EQ(shots[0].pixelColor(mid, 1), QColor(Qt::white));
  bool topEdge = false;
  for (int y = 3; y < 8; ++y) topEdge = topEdge || near(shots[0].pixelColor(mid, y), green);
  EXPECT_TRUE(topEdge);
  // Middle: sides only.
  for (int y : {0, 2, 83, 85}) EXPECT_FALSE(near(shots[1].pixelColor(mid, y), green)) << y;
  EXPECT_TRUE(near(shots[1].pixelColor(1, 0), green));
  EXPECT_TRUE(near(shots[1].pixelColor(398, 85), green));
  // Last: the bottom edge, then a white margin.
  EXPECT_EQ(shots[2].pixelColor(mid, 85), QColor(Qt::white));
  bool bottomEdge = false;
  for (int y = 78; y < 84; ++y) bottomEdge = bottomEdge || near(shots[2].pixelColor(mid, y), green);
  EXPECT_TRUE(bottomEdge);
}

// The spec of a waiting row showing `order`, which outlives the row.
OrderRowSpec waitingSpec(const json::object& order) {
  OrderRowSpec spec;
  spec.row = SheetRow{&order, RowTone::waiting, std::nullopt, std::nullopt};
  return spec;
}

// Shows `row` alone at a list's width and lets it settle.
void showRow(OrderRow& row) {
  row.resize(480, 86);
  row.show();
  spinEvents();
}

// A cash amount beyond the 64-bit range shows "—" in the row, never hidden as if there
// were no cash to collect; one in the range is written as it is, and a negative one is
// no cash.
TEST(OrderRowTest, ACashAmountBeyondTheRangeShowsTheDash) {
  struct Case {
    const char* figure;  // as the service writes it
    const char* shown;   // null: no cash line
  } cases[] = {{"9223372036854775808", "—"}, {"-1e300", "—"}, {"12345", "₺123,45"}, {"-5", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.figure);
    json::object order = json::parse(std::string(R"({"id":"d1","status":"CREATED","collectionMethod":"CASH",
                                                     "collectionAmountKurus":)") +
                                     c.figure + "}")
                             .as_object();
    OrderRow row(waitingSpec(order));
    showRow(row);
    auto* cash = row.findChild<QLabel*>(QStringLiteral("cash-d1"));
    ASSERT_TRUE(cash);
    EXPECT_EQ(cash->isVisibleTo(&row), c.shown != nullptr);
    if (c.shown) EXPECT_EQ(cash->text(), QString::fromUtf8(c.shown));
  }
}

// The second line is one text: the distance in bold dark figures, the area after it in
// grey.
TEST(OrderRowTest, TheSecondLineShowsTheDistanceDarkAndTheAreaGrey) {
  json::object order{{"id", "d1"},
                     {"status", "CREATED"},
                     {"routeDistanceMeters", 2400},
                     {"dropoffArea", json::object{{"district", "Kadıköy"}, {"neighborhood", "Moda"}}}};
  OrderRow row(waitingSpec(order));
  showRow(row);
  auto* line = row.findChild<QLabel*>(QStringLiteral("order-area-d1"));
  ASSERT_TRUE(line);
  const QString distance = order_distance::orderDistanceLabel(order);
  ASSERT_FALSE(distance.isEmpty());
  EXPECT_EQ(line->text(), distance + QStringLiteral(" · ") + order_sheet::dropoffAreaLabel(order));
  const QImage image = line->grab().toImage();
  QFont bold = line->font();
  bold.setWeight(QFont::Bold);
  const int split = QFontMetrics(bold).horizontalAdvance(distance);
  int darkest[2] = {255, 255};  // before and after the distance's end
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y) {
      const int value = qGray(image.pixel(x, y));
      int& side = darkest[x < split ? 0 : 1];
      side = std::min(side, value);
    }
  EXPECT_LT(darkest[0], 60) << "the distance in the dark ink";
  EXPECT_GT(darkest[1], 70) << "the area in grey";
}

TEST(SheetTabsBarTest, ThePoolPillChangesOver200Ms) {
  ManualClock clock;
  SheetTabsBar bar(QStringLiteral("orders"), {});
  bar.setClock(clock);
  bar.resize(600, 34);
  bar.show();
  TabCounts counts{};
  bar.set(SheetTab::waiting, counts, SheetTabsBar::Pool{false, 2, {}});
  EXPECT_DOUBLE_EQ(bar.poolBlend(), 0.0);
  EXPECT_EQ(bar.poolPill()->toolTip(), QStringLiteral("Havuzdaki siparişler · 2"));
  bar.set(std::nullopt, counts, SheetTabsBar::Pool{true, 2, {}});
  EXPECT_DOUBLE_EQ(bar.poolBlend(), 0.0);
  clock.advance(100);
  EXPECT_GT(bar.poolBlend(), 0.0);
  EXPECT_LT(bar.poolBlend(), 1.0);
  clock.advance(100 + motion::Tween::kFrameMs);  // done at the first frame from 200 ms on
  EXPECT_DOUBLE_EQ(bar.poolBlend(), 1.0);
  // The tab pills move the same way when the selection comes back.
  bar.set(SheetTab::assigned, counts, SheetTabsBar::Pool{false, 2, {}});
  EXPECT_LT(bar.pills()->selectionBlend(), 1.0);
  clock.advance(kPillChangeMs + motion::Tween::kFrameMs);
  EXPECT_DOUBLE_EQ(bar.pills()->selectionBlend(), 1.0);
  EXPECT_DOUBLE_EQ(bar.poolBlend(), 0.0);
}

TEST(SheetPillTabsTest, PillsTurnCompactWhenNarrowCutTheirLabelsThenShrink) {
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
  // A little too narrow: the line shrinks a little, its texts whole.
  tabs.resize(compact - 5, 34);
  EXPECT_LT(tabs.scale(), 1.0);
  EXPECT_GE(tabs.scale(), SheetPillTabs::kLeastScale);
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(tabs.shownLabel(i), items[i].label) << i;
  // Narrower still: shrunk no further, each count whole and the longest labels cut.
  tabs.resize(int(compact * SheetPillTabs::kLeastScale) - 20, 34);
  EXPECT_TRUE(tabs.compact());
  EXPECT_DOUBLE_EQ(tabs.scale(), SheetPillTabs::kLeastScale);
  // The longest label gives up its room first: the short ones stay whole.
  EXPECT_EQ(tabs.shownLabel(3).right(1), QString(QChar(0x2026)));
  for (size_t i : {1, 2, 4}) EXPECT_EQ(tabs.shownLabel(i), items[i].label) << i;
  EXPECT_LE(tabs.pillRects().back().right() * tabs.scale(), tabs.width() + 0.5);
  // The layout gives them at least their counts and their labels' first letters.
  const int least = tabs.minimumSizeHint().width();
  EXPECT_EQ(least, int(std::ceil(tabs.leastTotal() * SheetPillTabs::kLeastScale)));
  tabs.resize(least, 34);
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_GE(tabs.shownLabel(i).size(), std::min<qsizetype>(items[i].label.size(), 2)) << i;
  // Only under that does the line shrink further.
  tabs.resize(least - 20, 34);
  EXPECT_LT(tabs.scale(), SheetPillTabs::kLeastScale);
}

// A refresh hands the same pills again: nothing is laid out or painted anew; a changed count
// is painted.
TEST(SheetPillTabsTest, TheSamePillsAgainAreNotPaintedAnew) {
  PaintCounter paints;
  auto itemsWith = [](int waiting) {
    return std::vector<PillItem>{{waiting, QStringLiteral("waiting"), QStringLiteral("Bekleyen"), 0},
                                 {3, QStringLiteral("assigned"), QStringLiteral("Atanan"), 1}};
  };
  SheetPillTabs tabs(itemsWith(5), 0, {}, true);
  tabs.resize(300, 34);
  tabs.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
  QCoreApplication::processEvents();
  paints.watch(&tabs);
  tabs.setItems(itemsWith(5), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(paints.of(&tabs), 0);
  tabs.setItems(itemsWith(6), 0);
  QCoreApplication::processEvents();
  EXPECT_GE(paints.of(&tabs), 1);
  EXPECT_EQ(tabs.items().front().count, 6);
}

// A row handed a spec that shows what it shows already (a refresh's copy of the same
// record) takes its callbacks and is not painted; a spec that shows something else is.
TEST(OrderRowTest, ASpecShowingTheSameOnlyHandsOverItsCallbacks) {
  PaintCounter paints;
  const json::object order{{"id", "d1"}, {"status", "CREATED"}, {"restaurantName", "Lale Döner"}};
  QString tapped;
  auto specOf = [&](const json::object& record, const QString& tag) {
    OrderRowSpec spec = waitingSpec(record);
    spec.restaurantName = QStringLiteral("Lale Döner");
    spec.onTap = [&tapped, tag] { tapped = tag; };
    return spec;
  };
  OrderRow row(specOf(order, QStringLiteral("first")));
  row.resize(480, 86);
  row.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
  QCoreApplication::processEvents();
  paints.watch(&row);

  struct Case {
    const char* what;
    std::function<void(OrderRowSpec&, json::object&)> change;
    bool painted;
  };
  const Case cases[] = {
      {"a copy of the same record", [](OrderRowSpec&, json::object&) {}, false},
      {"another member of the record", [](OrderRowSpec&, json::object& o) { o["note"] = "kapıda"; }, true},
      {"selected", [](OrderRowSpec& s, json::object&) { s.selected = true; }, true},
      {"the restaurant's name", [](OrderRowSpec& s, json::object&) { s.restaurantName = QStringLiteral("Mavi"); }, true},
      {"a cancel button", [](OrderRowSpec& s, json::object&) { s.onCancel = [] {}; }, true},
  };
  for (const Case& c : cases) {
    // back to the first look, then the case
    row.setSpec(specOf(order, QStringLiteral("reset")));
    QCoreApplication::processEvents();
    json::object copy = order;
    OrderRowSpec spec = specOf(copy, QString::fromLatin1(c.what));
    c.change(spec, copy);
    paints.reset();
    row.setSpec(std::move(spec));
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.of(&row) > 0, c.painted) << c.what;
    row.tap();
    EXPECT_EQ(tapped, QString::fromLatin1(c.what)) << "the new callback runs";
  }
}

}  // namespace
