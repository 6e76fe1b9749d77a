/*
 * Checks the order detail panel against a fake service, along with the decision view and the text
 * rules it relies on. The fixture keeps one order and one decision as JSON, and the fake centre
 * answers from them at the moment of each request, so a test can change the service's data between
 * two reads. start() signs in and builds the workspace, so it must run before a detail is made and
 * after the staff role is chosen. A test then spins the event loop to let replies arrive, and
 * reads the widgets or the recorded requests. Pickers, confirmations and forms are replaced
 * through orderDetailSeams(), which is shared state put back after each fixture test.
 */
#include "features/orders/order_detail.h"

#include "core/contracts.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/dispatch/dispatch_decision_panel.h"
#include "features/dispatch/dispatch_decision_view.h"
#include "features/orders/order_panel.h"
#include "kit/error_line.h"
#include "kit/info_line.h"
#include "kit/resource_view.h"

#include "support/fake_centre.h"
#include "support/fit_check.h"
#include "support/press_check.h"
#include "app/core/api_fixture.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

namespace json = boost::json;

// Joins the signed-in API fixture to a fake centre. The handlers capture this fixture and read its
// members when a request comes in, not when they are registered.
class DetailFixture : public ApiFixture {
 protected:
  // Read once, by start(), so a test that needs a role sets it before that call. Null hands
  // sessionJson no role.
  const char* staffRole = nullptr;
  // Serves both as the caller's copy passed to OrderDetail and as the service's reply. Its version
  // 4 is the number the commands below are expected to send back.
  json::object order = json::parse(R"({"id":"o1","displayCode":"KDK-0007","centerId":"c1","status":"ASSIGNED",
    "version":4,"source":"MANUAL","createdAt":"2026-03-10T08:00:00.000Z","activeCourierId":"k1",
    "restaurantId":"r1","orderAmountKurus":12500,"collectionMethod":"CASH","collectionAmountKurus":0,
    "deliveryFeeKurus":4500,"courierEarningKurus":7000,
    "dropoff":{"fullText":"Moda Cad. No: 3","point":{"latitude":40.98,"longitude":29.02},
      "components":{"street":"Moda Cad.","buildingNumber":"3"}}})").as_object();
  json::value decision;  // null: 404
  // Null until start(). It outlives the details, since those are locals of a test body and the
  // fixture is destroyed after the body ends.
  std::unique_ptr<Workspace> ws;
  // The seams as they stood before the test, taken in SetUp and put back in TearDown.
  OrderDetailSeams saved;

  velmora::test::FakeCentre centre;

  std::optional<http::Response> answer(const http::Request& r) { return centre.answer(r); }

  // The centre "c1" with no records; the order's own reads answered from `order` and
  // `decision`, every change with the order.
  void fillCentre() {
    using velmora::test::FakeCentre;
    // A handler rather than a fixed value, so that setting `decision` in the middle of a test
    // changes the next reply from 404 to a record.
    centre.on("", QStringLiteral("/dispatch-decision"), [this](const http::Request&) -> std::optional<http::Response> {
      if (decision.is_null())
        return FakeHttpClient::json(404, R"({"message":"Yok","code":"DISPATCH_DECISION_NOT_FOUND"})");
      return FakeCentre::reply(decision);
    });
    centre.on("", QStringLiteral("/customer-summary"), json::object{{"fullName", "Ayşe K."}});
    centre.on("", QStringLiteral("/activity"), json::object{{"entries", json::array{}}});
    centre.on("", QStringLiteral("/offer-history"), json::object{{"offers", json::array{}}});
    centre.on("", QStringLiteral("/orders"), json::object{{"items", json::array{}}, {"total", 0}});
    // Answers by kind of request: a GET outside "/orders/" gets an empty list, while a GET below
    // it and every change get the order. So a PATCH to /orders/o1/dropoff-pin comes back with the
    // order.
    centre.otherwise = [this](const http::Request& r) -> std::optional<http::Response> {
      const bool read = r.method == "GET";
      if (read && !r.url.path(QUrl::FullyEncoded).contains(QLatin1String("/orders/")))
        return FakeCentre::reply(json::array{});
      // Built from the member as it is now, so a version a test has changed shows in the next
      // read.
      return FakeCentre::reply(order);
    };
  }

  void SetUp() override {
    ApiFixture::SetUp();
    saved = orderDetailSeams();
    fillCentre();
    // Tests still add their own centre.on() handlers after this, for instance to make the read of
    // /orders/o1 fail.
    centre.serve(*http);
  }
  // Tests install lambdas that hold references to their own locals; left in place, these would
  // dangle once the test body has returned.
  void TearDown() override { orderDetailSeams() = saved; }

  // Signs in as centre staff and waits for the workspace's first refresh, so a detail made
  // afterwards finds the centre already loaded.
  void start() {
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), staffRole));
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    await(ws->refresh());
  }

  // Counts over the whole test, so later checks compare with a count taken beforehand. The path
  // must end with the text: "/v1/orders/o1" does not count "/v1/orders/o1/activity". Escapes are
  // kept, so "%2F" is told apart from a real slash.
  int requests(const QString& method, const QString& encodedPath) const {
    int n = 0;
    for (int i = 0; i < http->size(); ++i)
      if (http->at(i).request.method == method.toUtf8() && http->at(i).request.url.path(QUrl::FullyEncoded).endsWith(encodedPath)) ++n;
    return n;
  }
  // Searches from the newest request back and does not look at the method. Null when no path ends
  // with the suffix, so callers assert the result before using it.
  const FakeHttpClient::Exchange* last(const QString& suffix) const {
    for (int i = http->size() - 1; i >= 0; --i)
      if (http->at(i).request.url.path(QUrl::FullyEncoded).endsWith(suffix)) return &http->at(i);
    return nullptr;
  }

  // Lists the command names in menu order, the same names that command() takes. The caller owns
  // the menu buildMenu() returns, hence the unique_ptr.
  static QStringList menuCommands(OrderDetail& detail) {
    QStringList out;
    std::unique_ptr<QMenu> menu(detail.buildMenu());
    for (auto* a : menu->actions())
      if (!a->isSeparator()) out << a->data().toString();
    return out;
  }
};

// The constructor accounts for the first read. Setting version 4 again leaves the count at 1, and
// version 5 raises it to 2.
TEST_F(DetailFixture, SameVersionSendsNoNewReadAHigherOneDoes) {
  start();
  OrderDetail detail(*ws, order, [] {});
  spinEvents();
  EXPECT_EQ(requests("GET", "/v1/orders/o1"), 1);
  EXPECT_EQ(detail.loaded().at("displayCode").as_string(), "KDK-0007");
  detail.setOrder(order);
  spinEvents();
  EXPECT_EQ(requests("GET", "/v1/orders/o1"), 1);
  auto newer = order;
  newer["version"] = 5;
  detail.setOrder(newer);
  spinEvents();
  EXPECT_EQ(requests("GET", "/v1/orders/o1"), 2);
}

// An order whose detail cannot be read (an id that makes no path, a failed read, a reply
// whose data is no order) keeps the panel's header: the caller's label as its title, the
// failure with its retry below, and the close button, which a press in the window closes.
TEST_F(DetailFixture, AnUnreadableOrderKeepsTheHeaderAndItsCloseButton) {
  // An empty displayCode means the caller passes none, and the title then has to fall back to the
  // id.
  struct Case {
    const char* id;
    const char* displayCode;
    const char* sentence;
  } cases[] = {{"..", "", "Kayıt kimliği geçersiz."},
               {"o1", "KDK-0007", "Sunucu hatası"},
               {"o-text", "KDK-0008", "Sunucudan gelen yanıt okunamadı."},
               {"o-list", "KDK-0009", "Sunucudan gelen yanıt okunamadı."},
               {"o-number", "KDK-0010", "Sunucudan gelen yanıt okunamadı."}};
  centre.on("GET", QStringLiteral("/orders/o1"), [](const http::Request&) {
    return std::optional(FakeHttpClient::json(500, R"({"message":"Sunucu hatası","code":"INTERNAL"})"));
  });
  // These three replies succeed and are valid JSON, but a string, a list and a number are not
  // objects, so they must end in the unreadable-reply sentence rather than in a service error.
  centre.on("GET", QStringLiteral("/orders/o-text"), json::value("x"));
  centre.on("GET", QStringLiteral("/orders/o-list"), json::array{1, 2});
  centre.on("GET", QStringLiteral("/orders/o-number"), json::value(5));
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    json::object caller{{"id", c.id}, {"version", 1}};
    // Tests the first character, so "" leaves the member out instead of sending an empty code.
    if (*c.displayCode) caller["displayCode"] = c.displayCode;
    // Declared before the window, so it outlives the detail whose close callback refers to it.
    int closed = 0;
    QWidget window;
    window.resize(420, 700);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* detail = new OrderDetail(*ws, caller, [&] { ++closed; });
    layout->addWidget(detail);
    // The checks below use isVisible(), which is true only inside a window that is shown.
    window.show();
    spinEvents(5);
    // Only a direct child counts, so a resource view nested deeper in the panel cannot be picked
    // up by mistake.
    auto* resource = detail->findChild<ResourceView*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(resource);
    ASSERT_EQ(resource->showing(), ResourceView::Showing::error);
    EXPECT_TRUE(resource->errorLine()->isVisible());
    EXPECT_EQ(resource->errorLine()->message(), QString::fromUtf8(c.sentence));
    QStringList shown;
    for (auto* label : detail->findChildren<QLabel*>())
      if (label->isVisible()) shown << label->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("SİPARİŞ DETAYI"))) << shown.join(" | ").toStdString();
    // For the first case the title is the id itself, "..", since that caller has no code.
    EXPECT_TRUE(shown.contains(QString::fromUtf8(*c.displayCode ? c.displayCode : c.id)))
        << shown.join(" | ").toStdString();
    // The button must exist and be hidden; without the assertion a missing button would crash the
    // next check.
    auto* copy = detail->findChild<QWidget*>(QStringLiteral("order-detail-copy"));
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isVisible()) << "nothing read, nothing to copy";
    ASSERT_TRUE(velmora::test::userClick(detail->findChild<QWidget*>(QStringLiteral("order-detail-close"))));
    EXPECT_EQ(closed, 1);
  }
}

// A later reply whose data is no order leaves the order read before on screen, as a later
// failed read does: its code, status and fields stay, and nothing reads as empty.
TEST_F(DetailFixture, ALaterReplyThatIsNoOrderLeavesTheLoadedOrderShown) {
  // Captured by reference, so flipping it later changes the reply to the next read without a new
  // handler.
  bool bad = false;
  centre.on("GET", QStringLiteral("/orders/o1"), [&](const http::Request&) {
    return std::optional(velmora::test::FakeCentre::reply(bad ? json::value("x") : json::value(order)));
  });
  start();
  QWidget window;
  window.resize(420, 700);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* detail = new OrderDetail(*ws, order, [] {});
  layout->addWidget(detail);
  window.show();
  spinEvents(5);
  auto* resource = detail->findChild<ResourceView*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_TRUE(resource);
  ASSERT_EQ(resource->showing(), ResourceView::Showing::content);
  // Collects the labels afresh on each call, because the same question is asked before and after
  // the second read.
  auto shownTexts = [&] {
    QStringList shown;
    for (auto* label : detail->findChildren<QLabel*>())
      if (label->isVisible()) shown << label->text();
    return shown;
  };
  ASSERT_TRUE(shownTexts().contains(QStringLiteral("KDK-0007")));

  bad = true;
  auto newer = order;
  // The higher version is what makes setOrder() read again; with version 4 the bad reply would
  // never be fetched.
  newer["version"] = 5;
  detail->setOrder(newer);
  spinEvents(5);
  // Proves the second read took place, without which the unchanged panel would show nothing.
  EXPECT_EQ(requests("GET", "/v1/orders/o1"), 2);
  EXPECT_EQ(resource->showing(), ResourceView::Showing::content);
  EXPECT_EQ(data::textOf(data::member(detail->loaded(), "displayCode")), QStringLiteral("KDK-0007"))
      << "not an empty order";
  EXPECT_TRUE(shownTexts().contains(QStringLiteral("KDK-0007"))) << shownTexts().join(" | ").toStdString();
}

// The slash, question mark and hash must travel as %2F, %3F and %23. Unescaped, the slash would
// split the id into two segments, and the other two would begin a query and a fragment, cutting
// the path short.
TEST_F(DetailFixture, AnIdWithASlashStaysOnePathSegment) {
  order["id"] = "o/1?x#y";
  start();
  OrderDetail detail(*ws, order, [] {});
  spinEvents();
  EXPECT_EQ(requests("GET", "/v1/orders/o%2F1%3Fx%23y"), 1);
  EXPECT_EQ(requests("GET", "/v1/orders/o%2F1%3Fx%23y/customer-summary"), 1);
  EXPECT_EQ(requests("GET", "/v1/orders/o%2F1%3Fx%23y/dispatch-decision"), 1);
  // The activity and offer history reads are checked after this tab is opened, and must carry the
  // same escaped id.
  detail.setTab(1);
  spinEvents();
  EXPECT_EQ(requests("GET", "/v1/orders/o%2F1%3Fx%23y/activity"), 1);
  EXPECT_EQ(requests("GET", "/v1/orders/o%2F1%3Fx%23y/offer-history"), 1);
}

// The fee table is still built for this role but hidden, and the finance command is missing from
// the menu, while the commands that need no finance access stay.
TEST_F(DetailFixture, WithoutFinanceNoFeeTableNorCorrection) {
  staffRole = "OPERATIONS";
  start();
  OrderDetail detail(*ws, order, [] {});
  spinEvents();
  auto* fee = detail.findChild<QWidget*>("order-table-Ücret");
  ASSERT_TRUE(fee);
  // isHidden() rather than isVisible(): the detail itself is never shown here, so isVisible()
  // would be false for every part of it.
  EXPECT_TRUE(fee->isHidden());
  const QStringList commands = menuCommands(detail);
  EXPECT_FALSE(commands.contains("finance"));
  EXPECT_TRUE(commands.contains("pin"));
  EXPECT_TRUE(commands.contains("return"));
  EXPECT_TRUE(commands.contains("cancel"));
}

// The whole list is compared, so both an extra command, such as cancel, and a changed order of the
// menu fail the test.
TEST_F(DetailFixture, FinanceSeesFeesAndDeliveredMenuIsShort) {
  order["status"] = "DELIVERED";
  order["deliveredAt"] = "2026-03-10T09:00:00.000Z";
  start();
  OrderDetail detail(*ws, order, [] {});
  spinEvents();
  EXPECT_FALSE(detail.findChild<QWidget*>("order-table-Ücret")->isHidden());
  EXPECT_EQ(menuCommands(detail), (QStringList{"pin", "finance", "return"}));
}

// A money figure of the order beyond the 64-bit range shows "—" in its line, never 0
// nor left out; one in the range is written as it is.
TEST_F(DetailFixture, AMoneyFigureBeyondTheRangeShowsAsNoValue) {
  start();
  // The first figure is 2^63, one more than a signed 64-bit integer holds; the second is a double
  // far below the range. 12345 kuruş is 123,45 lira, written with the sign after it in the fee
  // table and before it in the order table.
  struct Case {
    const char* figure;  // as the service writes it
    const char* fee;     // the fee lines' form
    const char* order;   // the order lines' form
  } cases[] = {{"9223372036854775808", "—", "—"}, {"-1e300", "—", "—"}, {"12345", "123,45 ₺", "₺123,45"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.figure);
    // The order is changed before each detail is made, so the caller's copy and the service's
    // reply hold the same figure.
    for (const char* key : {"deliveryFeeKurus", "courierEarningKurus", "orderAmountKurus", "collectionAmountKurus"})
      order[key] = json::parse(c.figure);
    OrderDetail detail(*ws, order, [] {});
    spinEvents();
    // Finds a line by its label and returns its value. The marker text makes a line that was left
    // out fail the comparison, so it cannot be mistaken for "—".
    const auto shown = [&](const char* table, const char* label) {
      for (auto* line : detail.findChild<QWidget*>(QString::fromUtf8(table))->findChildren<components::InfoLine*>())
        if (line->findChild<QLabel*>(QStringLiteral("infoLabel"))->text() == QString::fromUtf8(label))
          return line->valueLabel()->text();
      return QStringLiteral("<no line>");
    };
    EXPECT_EQ(shown("order-table-Ücret", "Hizmet bedeli"), QString::fromUtf8(c.fee));
    EXPECT_EQ(shown("order-table-Ücret", "Hak ediş"), QString::fromUtf8(c.fee));
    EXPECT_EQ(shown("order-table-Sipariş", "Tutar"), QString::fromUtf8(c.order));
    // The payment line leaves out an amount of 0, so an unreadable amount must show its dash here
    // instead of vanishing like a zero.
    EXPECT_EQ(shown("order-table-Sipariş", "Ödeme"), QStringLiteral("Kapıda Nakit · ") + QString::fromUtf8(c.order));
  }
}

// With no decision set the service answers 404 and the panel stays hidden. A second detail, made
// once a decision exists, asks again and shows its sentence.
TEST_F(DetailFixture, ADecisionShowsAndA404HidesIt) {
  start();
  {
    OrderDetail detail(*ws, order, [] {});
    spinEvents();
    auto* panel = detail.findChild<DispatchDecisionPanel*>();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isHidden());
  }
  decision = json::parse(R"({"decision":{"rule":"H3_NEAREST","chosen":{"courierName":"Ali","onTime":true}}})");
  OrderDetail detail(*ws, order, [] {});
  detail.show();
  spinEvents();
  auto* panel = detail.findChild<DispatchDecisionPanel*>();
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->isHidden());
  auto* summary = panel->findChild<QLabel*>("dispatch-decision-summary");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->text(), "Ali'ye verildi — restorana en erken o varıyordu");
}

TEST_F(DetailFixture, PinOfADeliveredOrderGoesAsPostDelivery) {
  order["status"] = "DELIVERED";
  start();
  OrderDetail detail(*ws, order, [] {});
  spinEvents();
  // Stands in for the map picker with a task that is already finished. The order has a drop-off
  // point, so the picker must be given a starting point.
  orderDetailSeams().pickPoint = [](QWidget*, Workspace&, std::optional<data::Point> start, const QString& title) {
    EXPECT_EQ(title, "Teslimat Konumunu Düzelt");
    EXPECT_TRUE(start.has_value());
    return resolvedTask(std::optional<data::Point>(data::Point{40.99, 29.03}));
  };
  // Held by reference in the confirm lambda, so the same lambda refuses the first command and
  // accepts the second.
  bool declined = true;
  QStringList asked;
  orderDetailSeams().confirm = [&declined, &asked](QWidget*, const QString& title, const QString& text,
                                                   const QString& action) {
    asked = {title, text, action};
    return resolvedTask(!declined);
  };
  // Taken after the detail's first read, so that only reads caused by the commands are counted.
  const int reads = requests("GET", "/v1/orders/o1");
  await(detail.command("pin"));
  EXPECT_EQ(asked, QStringList({"Konumu Kaydet", "Seçilen teslimat konumu siparişe kaydedilecek.", "Onayla"}));
  EXPECT_EQ(requests("PATCH", "/dropoff-pin"), 0) << "a declined confirmation sends nothing";
  EXPECT_EQ(requests("GET", "/v1/orders/o1"), reads);
  declined = false;
  await(detail.command("pin"));
  spinEvents();
  const auto* sent = last("/v1/orders/o1/dropoff-pin");
  ASSERT_TRUE(sent);
  // 4.099E1 is 40.99 in the exponent form Boost.JSON writes doubles in. The context follows from
  // the DELIVERED status, and expectedVersion is the order's own 4.
  EXPECT_EQ(sent->bodyText(),
            R"({"point":{"latitude":4.099E1,"longitude":2.903E1},"context":"POST_DELIVERY","expectedVersion":4})");
  EXPECT_EQ(requests("GET", "/v1/orders/o1"), reads + 1) << "the order is read again after the command";
}

TEST_F(DetailFixture, FormsGetTheirHiddenVersions) {
  // The forms' schemas come from the contracts, and the name of the hidden version depends on the
  // schema, so they are loaded before any command runs.
  Contracts::loadFile(Contracts::assetPath());
  start();
  OrderDetail detail(*ws, order, [] {});
  spinEvents();
  struct Seen {
    QString path, schema, method;
    json::object initial, hidden;
  };
  // Filled in call order: return, unassign, finance, pool. The indexes below rely on it.
  std::vector<Seen> seen;
  orderDetailSeams().editForm = [&seen](QWidget*, Workspace&, const QString& path, const QString& schema,
                                        const QString&, const QString& method, const json::object& initial,
                                        const json::object& hidden) {
    seen.push_back({path, schema, method, initial, hidden});
    return resolvedTask(std::optional<json::value>());  // closed unsaved
  };
  const int reads = requests("GET", "/v1/orders/o1");
  await(detail.command("return"));
  await(detail.command("unassign"));
  // From here the centre's order carries a reason of its own, yet the finance form is still
  // expected to start with an empty one.
  order["reason"] = "eski";
  await(detail.command("finance"));
  await(detail.command("pool"));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].path, "/orders/o1/return");
  EXPECT_EQ(json::serialize(seen[0].hidden), R"({"expectedVersion":4})") << "a oneOf schema gets expectedVersion";
  // Same version, other name: this form's schema asks for expectedOrderVersion.
  EXPECT_EQ(json::serialize(seen[1].hidden), R"({"expectedOrderVersion":4})");
  EXPECT_EQ(seen[2].initial.at("reason").as_string(), "");
  EXPECT_EQ(seen[3].path, "/orders/courier-pool");
  // The pool form takes a list of order ids and no version, because its path names no single
  // order.
  EXPECT_EQ(json::serialize(seen[3].hidden), R"({"orderIds":["o1"]})");
  EXPECT_EQ(seen[3].initial.at("enabled").as_bool(), true);
  EXPECT_EQ(requests("GET", "/v1/orders/o1"), reads + 4) << "a closed form still reloads the order";
}

// The detail's commands send the order's version exactly as read (a missing one as null);
// a version of another kind is never sent as 0 or as text: nothing is asked or sent and the
// order is read again.
TEST_F(DetailFixture, CommandsCarryTheVersionAsReadOrSendNothing) {
  Contracts::loadFile(Contracts::assetPath());
  struct Kind {
    const char* stored;  // the member's JSON; none when missing
    bool readable;
  };
  // 7.0 passes because it is a whole number, while 1.5 does not. The text "4" is refused although
  // it looks like a version, since it would have to be converted before sending.
  const Kind kinds[] = {{"7", true},      {"7.0", true},  {nullptr, true}, {"null", true}, {R"("4")", false},
                        {R"("")", false}, {"1.5", false}, {"true", false}, {"{}", false},  {"[4]", false}};
  start();
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.stored ? kind.stored : "missing");
    order.erase("version");
    if (kind.stored) order["version"] = json::parse(kind.stored);
    // What the request must carry: the stored value itself, or null when the order has no version.
    const json::value expected = kind.stored ? json::parse(kind.stored) : json::value(nullptr);
    OrderDetail detail(*ws, order, [] {});
    spinEvents();
    orderDetailSeams().pickPoint = [](QWidget*, Workspace&, std::optional<data::Point>, const QString&) {
      return resolvedTask(std::optional<data::Point>(data::Point{40.99, 29.03}));
    };
    int asked = 0;
    // The seams are set anew in each round, because `asked` and `hidden` are locals of the round
    // and the previous lambdas refer to ones already gone.
    orderDetailSeams().confirm = [&asked](QWidget*, const QString&, const QString&, const QString&) {
      ++asked;
      return resolvedTask(true);
    };
    std::vector<json::object> hidden;
    orderDetailSeams().editForm = [&hidden](QWidget*, Workspace&, const QString&, const QString&, const QString&,
                                            const QString&, const json::object&, const json::object& h) {
      hidden.push_back(h);
      return resolvedTask(std::optional<json::value>());
    };
    for (const char* command : {"pin", "prepared"}) {
      SCOPED_TRACE(command);
      const QString suffix =
          command == std::string("pin") ? QStringLiteral("/dropoff-pin") : QStringLiteral("/prepared");
      // Requests of earlier rounds stay recorded, so a refused command is judged by an unchanged
      // count, not by a count of zero.
      const int sent = requests(command == std::string("pin") ? "PATCH" : "POST", suffix);
      const int reads = requests("GET", "/v1/orders/o1");
      await(detail.command(QString::fromUtf8(command)));
      spinEvents();
      // Holds for both outcomes: a sent command and a refused one each cause exactly one new read.
      EXPECT_EQ(requests("GET", "/v1/orders/o1"), reads + 1) << "the order is read again";
      if (!kind.readable) {
        EXPECT_EQ(requests(command == std::string("pin") ? "PATCH" : "POST", suffix), sent) << "nothing is sent";
        continue;
      }
      const auto* change = last(QStringLiteral("/v1/orders/o1") + suffix);
      ASSERT_TRUE(change);
      const json::value body = json::parse(change->bodyText().toStdString());
      // Compared as written JSON, so an integer 7 and a double 7.0 count as different and a
      // conversion between them would be noticed.
      EXPECT_EQ(json::serialize(body.at("expectedVersion")), json::serialize(expected));
    }
    // This command goes through a form rather than a direct request, so the version is looked for
    // among the form's hidden values.
    await(detail.command(QStringLiteral("return")));
    if (kind.readable) {
      // One entry in all, which also shows that pin and prepared opened no form.
      ASSERT_EQ(hidden.size(), 1u);
      EXPECT_EQ(json::serialize(hidden[0].at("expectedVersion")), json::serialize(expected));
    } else {
      EXPECT_TRUE(hidden.empty()) << "no form is opened with a version that was not read";
      EXPECT_EQ(asked, 0) << "nothing is asked before the refusal";
    }
  }
}

// Rows are matched by key across two layouts: a key found in both keeps its widget, a dropped one
// loses it and a new one gets its own. Rebuilding everything would take the focus from the toggle
// at each reload.
TEST(DispatchDecisionViewRows, AReloadedDecisionKeepsTheFocusedToggleAndTheLinesThatStayed) {
  using namespace dispatch_decision;
  DispatchDecisionLayout first;
  first.headline = "Atama Nedeni";
  first.sentence = "Ali'ye verildi";
  first.facts = {{"pickup", "Restorana varış", "5 dk", std::nullopt}, {"ready", "Hazır olma", "10 dk", std::nullopt}};
  // The first member is the key, and it ends up in the widget's name: "alternative-7" is found as
  // "dispatch-decision-alternative-7".
  first.candidateLines = {{"alternative-7", "Veli", "12 dk", true}, {"rejected-c9", "Can", "Çantası dolu", false}};
  first.candidatesLabel = "Diğer adaylar · 2";
  first.hideCandidatesLabel = "Adayları gizle";
  first.moves = {{"", "Can → Ali", "Operatör aktardı"}};
  first.movesLabel = "Aktarmalar · 1";

  DispatchDecisionView view;
  view.setLayoutData(first, true);
  view.show();
  auto* toggle = view.findChild<QPushButton*>("dispatch-decision-alternatives");
  ASSERT_TRUE(toggle);
  toggle->setFocus();
  // A QPointer turns null when its widget is deleted, so it tells a widget that was kept from a
  // new one with the same name.
  QPointer<QWidget> kept = view.findChild<QWidget*>("dispatch-decision-alternative-7");
  QPointer<QWidget> gone = view.findChild<QWidget*>("dispatch-decision-rejected-c9");
  QPointer<QWidget> fact = view.findChild<QWidget*>("dispatch-decision-fact-pickup");
  ASSERT_TRUE(kept && gone && fact);

  // The service's record changed: a new sentence, one fact's value, one candidate gone
  // and another come.
  DispatchDecisionLayout second = first;
  second.sentence = "Veli'ye verildi";
  second.facts[1].value = "8 dk";
  // Key alternative-7 stays, rejected-c9 goes and alternative-c8 is new.
  second.candidateLines = {{"alternative-7", "Veli", "12 dk", true}, {"alternative-c8", "Ece", "3 dk", true}};
  view.setLayoutData(second, true);
  // No event loop runs in this test, so widgets released with deleteLater() would still be alive
  // when `gone` is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(view.findChild<QPushButton*>("dispatch-decision-alternatives"), toggle);
  EXPECT_EQ(view.focusWidget(), toggle);
  EXPECT_TRUE(kept);
  EXPECT_TRUE(fact);
  EXPECT_FALSE(gone);
  EXPECT_TRUE(view.findChild<QWidget*>("dispatch-decision-alternative-c8"));
  EXPECT_EQ(view.findChild<QLabel*>("dispatch-decision-summary")->text(), "Veli'ye verildi");
  auto* ready = view.findChild<QWidget*>("dispatch-decision-fact-ready");
  ASSERT_TRUE(ready);
  QStringList readyTexts;
  for (auto* l : ready->findChildren<QLabel*>()) readyTexts << l->text();
  EXPECT_TRUE(readyTexts.contains("8 dk")) << readyTexts.join(", ").toStdString();

  // Folding the candidates away keeps them too.
  view.setLayoutData(second, false);
  EXPECT_TRUE(kept);
  // isVisibleTo() asks about the row within the view, whatever the state of the view's own window.
  EXPECT_FALSE(kept->isVisibleTo(&view));
  EXPECT_EQ(toggle->text(), "Diğer adaylar · 2");
  view.setLayoutData(second, true);
  EXPECT_TRUE(kept->isVisibleTo(&view));
  // The toggle names what a press will do: the candidates' label while folded, the hiding label
  // while open.
  EXPECT_EQ(toggle->text(), "Adayları gizle");
}

// An amount of 0 is left out of the payment text, and the text "2550" is read as a number, giving
// ₺25,50. No collection method reads as already paid, and an unknown billing value gives an empty
// text. The form helper takes the version's name from the schema's properties, even where oneOf is
// null.
TEST(OrderDetailRules, PaymentAndBillingTexts) {
  EXPECT_EQ(orders::paymentText(json::parse(R"({"collectionMethod":"CASH","collectionAmountKurus":0})")), "Kapıda Nakit");
  EXPECT_EQ(orders::paymentText(json::parse(R"({"collectionMethod":"POS","collectionAmountKurus":"2550"})")),
            "Kapıda Kredi Kartı (POS) · ₺25,50");
  EXPECT_EQ(orders::paymentText(json::parse(R"({})")), "Ödendi");
  EXPECT_EQ(orders::courierCancelBillingText(json::parse(R"({"cancellationBilling":"FREE"})")),
            "Kurye iptali · para alınmayacak");
  EXPECT_EQ(orders::courierCancelBillingText(json::parse(R"({"cancellationBilling":"X"})")), "");
  json::object schema = json::parse(R"({"properties":{"expectedOrderVersion":{}}, "oneOf":null})").as_object();
  EXPECT_EQ(json::serialize(orders::orderFormHidden(schema, 3)), R"({"expectedOrderVersion":3})");
}

}  // namespace

// A decision with a long fact (a reassigned order whose earlier courier has a long name)
// in the narrowest panel: the facts wrap, and the detail stays as wide as its panel, with
// no sideways scrolling and no text running past its edge.
TEST_F(DetailFixture, ALongDecisionFactWrapsInsideTheNarrowestPanel) {
  // The long courier and zone names cannot fit on one line in a 300-pixel window, so the facts
  // have to wrap.
  decision = json::parse(R"({"decision":{"rule":"H3_REASSIGNED","readyInSeconds":0,
    "chosen":{"courierName":"Burak Doğan","pickupEtaSeconds":240,"onTime":true},
    "move":{"reason":"LATE","fromCourierName":"Mehmet Ali Karaosmanoğlu","fromPickupEtaSeconds":600,
      "fromLateSeconds":2100,"choice":"SOONEST"},
    "zonePriority":{"zoneName":"Kadıköy Merkez ve Moda Sahil Bölgesi"}}})");
  start();
  QWidget window;
  window.resize(300, 900);
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  auto* detail = new OrderDetail(
      *ws, order, [] {}, {}, &window);
  column->addWidget(detail);
  window.show();
  spinEvents();
  auto* panel = detail->findChild<DispatchDecisionPanel*>();
  ASSERT_TRUE(panel && panel->isVisible());
  auto* from = panel->findChild<QWidget*>(QStringLiteral("dispatch-decision-fact-from"));
  ASSERT_TRUE(from && from->isVisible());
  spinEvents();
  // Joining the names and comparing with "" makes a failure print which parts run over.
  EXPECT_EQ(velmora::test::overflowingParts(&window).join(u'\n').toStdString(), "");
  // The user scrolls the panel into view; then none of its texts is cut.
  auto* scroll = detail->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  // Checked only after scrolling, so that a label outside the visible part of the scroll area is
  // not taken for one that is cut.
  scroll->ensureWidgetVisible(panel, 0, 0);
  spinEvents();
  EXPECT_EQ(velmora::test::clippedLabels(panel).join(u'\n').toStdString(), "");
}
