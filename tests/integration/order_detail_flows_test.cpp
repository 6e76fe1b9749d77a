// The order detail's courier commands against the running stand-in: each one goes through
// the order lists' picker flows on the detail's own panel, changes the stored order and
// makes the detail read it again. The picker answers through the test hook; the title
// questions are answered by pressing their buttons. The simulated day is frozen.

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/map/map_style.h"
#include "features/messages/composer.h"
#include "features/messages/conversation.h"
#include "features/orders/order_detail.h"
#include "features/orders/order_list.h"
#include "features/orders/order_panel.h"
#include "support/press_check.h"
#include "support/signed_in_suite.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using velmora::test::userClick;

namespace json = boost::json;
using velmora::test::DevService;

namespace {

using velmora::test::waitUntil;

// Runs OrderDetail commands end to end and compares what the detail shows with what the service
// has stored. A test picks a waiting order, shapes it with patch(), brings the workspace up to
// date with refresh() and shows it with open(); run() then sends one command and checks that it
// brought exactly one reload. The picker hook set in SetUp stands in for the dialog and notes its
// calls in picked and pickerChange, which the assertions read afterwards. Results are read back
// through stored(), which asks the service directly and so does not depend on the workspace's own
// copy.
QString text(const json::value& record, std::string_view key) { return data::textOf(data::member(record, key)); }

// The open title question ("confirm-title-action"), if any.
QPushButton* titleAction() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* d = qobject_cast<QDialog*>(w);
    if (!d || !d->isVisible()) continue;
    if (auto* b = d->findChild<QPushButton*>(QStringLiteral("confirm-title-action"))) return b;
  }
  return nullptr;
}

class OrderDetailFlows : public velmora::test::SignedInSuite {
 protected:
  std::unique_ptr<OrderDetail> detail;
  // One entry per picker call, in call order, so its size also tells how often a courier was asked
  // for; an empty list proves that a command went without the picker.
  std::vector<QStringList> picked;  // the order ids each picker was opened for
  bool pickerChange = false;

  // Set in the constructor so that it is in place before SetUp runs; the fixture does its own
  // reading with refresh().
  OrderDetailFlows() { readOnSetUp = false; }
  void SetUp() override {
    // The null style is installed before the sign-in, so no map created from then on loads a real
    // style through the loader.
    map::setStyleLoader([] { return resolvedTask<tilvex::StylePtr>(nullptr); });
    SignedInSuite::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so the failure is checked
    // here before ws is used.
    if (HasFatalFailure()) return;
    refresh();
    ASSERT_FALSE(ws->orders().empty());
    order_list::setPickerHook([this](OrderPanel& panel, const std::vector<json::object>& orders, bool change) {
      QStringList ids;
      for (const auto& o : orders) ids << text(o, "id");
      picked.push_back(ids);
      pickerChange = change;
      // Stays empty when the wanted courier is not among the workspace's couriers, which is the
      // same answer as a picker closed without a choice. Assigning gives cur_001 and reassigning
      // cur_002, so a test can tell from the stored courier which of the two flows ran.
      std::optional<order_list::PickedCourier> out;
      for (const auto& c : panel.workspace().couriers())
        if (text(c, "id") == QLatin1String(change ? "cur_002" : "cur_001"))
          out = order_list::PickedCourier{c, change ? CourierAction::reassign : CourierAction::assign};
      return resolvedTask(out);
    });
  }

  void TearDown() override {
    // The hook captures this fixture, so it is cleared first. The detail was built on *ws and goes
    // before the base class takes the session down.
    order_list::setPickerHook({});
    detail.reset();
    SignedInSuite::TearDown();
    api.reset();
    map::resetStyleLoader();
    QCoreApplication::processEvents();
  }

  void refresh() {
    ASSERT_NO_FATAL_FAILURE(velmora::test::refreshWorkspace(*ws, true));
  }

  // Changes the order in the service behind the workspace's back: ws->orders() is read again by
  // refresh(), which the tests call when they need the workspace to agree.
  void patch(const QString& id, const json::object& set) {
    service_->control("POST", "patch", json::object{{"collection", "orders"}, {"id", id.toStdString()}, {"set", set}});
  }

  json::object stored(const QString& orderId) {
    const auto reply = service_->http("GET", "/v1/orders/" + orderId, {},
                                      {{"Authorization", "Bearer " + text(api->tokens(), "accessToken").toUtf8()}});
    return data::obj(data::member(reply.json, "data"));
  }

  // A waiting order anyone may carry, without a split group or cash.
  QString waitingOrder(const QString& besides = {}) {
    // Only orders still CREATED and without a courier or split group qualify, and the first match
    // wins. The collection method is patched to NONE rather than searched for. With no match the
    // test is marked failed but goes on with an empty id, so a caller that needs the id must check
    // it.
    for (const auto& o : ws->orders())
      if (text(o, "status") == QLatin1String("CREATED") && text(o, "activeCourierId").isEmpty() &&
          text(o, "splitGroupId").isEmpty() && text(o, "id") != besides) {
        const QString id = text(o, "id");
        patch(id, {{"collectionMethod", "NONE"}});
        return id;
      }
    ADD_FAILURE() << "no waiting order";
    return {};
  }

  void open(const QString& id) {
    // The order is passed in fresh from the service. The new detail is built before the assignment
    // destroys the previous one, so pointers into the old detail are invalid once this returns.
    detail = std::make_unique<OrderDetail>(*ws, stored(id), [] {});
    detail->resize(470, 800);
    detail->show();
    ASSERT_TRUE(waitUntil([&] { return text(detail->loaded(), "id") == id; }));
  }

  // Runs a command and waits for it and for the reload it brings.
  void run(const QString& command, bool answerTitle = false) {
    // The count is taken before the command starts, so a reload at any moment of its run is
    // included; both a missing and a doubled reload fail the check at the end.
    const int before = detail->reloadCount();
    auto done = detail->command(command);
    if (answerTitle) {
      // The command has not settled while its question is open, so the button is waited for and
      // pressed first; waiting for the command here would only run into the timeout.
      ASSERT_TRUE(waitUntil([&] { return titleAction() != nullptr; }));
      ASSERT_TRUE(userClick(titleAction()));
    }
    ASSERT_TRUE(waitUntil([&] { return done.isSettled(); }));
    EXPECT_EQ(detail->reloadCount(), before + 1) << command.toStdString();
  }
};

}  // namespace

TEST_F(OrderDetailFlows, AssignAndReassignGoThroughThePicker) {
  const QString id = waitingOrder();
  refresh();
  open(id);
  run(QStringLiteral("assign"));
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0], QStringList{id});
  EXPECT_FALSE(pickerChange);
  EXPECT_EQ(text(stored(id), "activeCourierId"), "cur_001");
  // run() checks the number of reloads, not their content, so the courier in the reloaded order is
  // waited for separately.
  EXPECT_TRUE(waitUntil([&] { return text(detail->loaded(), "activeCourierId") == QLatin1String("cur_001"); }));

  run(QStringLiteral("reassign"));
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_TRUE(pickerChange);
  EXPECT_EQ(text(stored(id), "activeCourierId"), "cur_002");
}

TEST_F(OrderDetailFlows, ADeliveredManualOrderComesBackOrGoesStraightToACourier) {
  const QString back = waitingOrder();
  patch(back, {{"status", "DELIVERED"}, {"source", "MANUAL"}, {"deliveredAt", "2026-03-10T08:40:00.000Z"}});
  refresh();
  open(back);
  run(QStringLiteral("delivered-back"), true);
  EXPECT_EQ(text(stored(back), "status"), "CREATED");
  EXPECT_TRUE(picked.empty()) << "taking back asks no courier";

  // The first order is CREATED again after being taken back, so it is excluded by id to get a
  // different one.
  const QString assign = waitingOrder(back);
  ASSERT_FALSE(assign.isEmpty());
  patch(assign, {{"status", "DELIVERED"}, {"source", "MANUAL"}, {"deliveredAt", "2026-03-10T08:40:00.000Z"}});
  refresh();
  open(assign);
  run(QStringLiteral("delivered-assign"));
  // The taking back added no entry, so the single one here belongs to this command.
  ASSERT_EQ(picked.size(), 1u);
  const json::object now = stored(assign);
  EXPECT_EQ(text(now, "activeCourierId"), "cur_001");
  EXPECT_EQ(text(now, "status"), "ASSIGNED");
}

TEST_F(OrderDetailFlows, DecliningTheQuestionOrThePickerChangesNothing) {
  const QString id = waitingOrder();
  patch(id, {{"status", "DELIVERED"}, {"source", "MANUAL"}, {"deliveredAt", "2026-03-10T08:40:00.000Z"}});
  refresh();
  open(id);
  // One count serves both refusals: it is compared after the second, so a reload caused by either
  // would show.
  const int before = detail->reloadCount();
  auto declined = detail->command(QStringLiteral("delivered-back"));
  ASSERT_TRUE(waitUntil([&] { return titleAction() != nullptr; }));
  // The button's window is the question itself; rejecting it must still settle the command, or the
  // wait below fails.
  auto* dialog = qobject_cast<QDialog*>(titleAction()->window());
  ASSERT_NE(dialog, nullptr);
  dialog->reject();
  ASSERT_TRUE(waitUntil([&] { return declined.isSettled(); }));

  // Replaces the fixture's hook with one that answers as if the picker was closed without a
  // courier.
  order_list::setPickerHook([](OrderPanel&, const std::vector<json::object>&, bool) {
    return resolvedTask(std::optional<order_list::PickedCourier>());
  });
  auto closed = detail->command(QStringLiteral("delivered-assign"));
  ASSERT_TRUE(waitUntil([&] { return closed.isSettled(); }));
  EXPECT_EQ(detail->reloadCount(), before);
  EXPECT_EQ(text(stored(id), "status"), "DELIVERED");
}

// The messages tab reads the order's thread with the channel and the centre, marks it
// read, sends, and offers no composer once the order is closed.
TEST_F(OrderDetailFlows, TheMessagesTabTalksToTheRestaurant) {
  const QString id = waitingOrder();
  refresh();
  open(id);
  // Emptied before the tab opens, so the requests found later come from this conversation and not
  // from opening the order.
  service_->clearRequestLog();
  detail->setTab(2);
  auto* conversation = detail->findChild<Conversation*>();
  ASSERT_NE(conversation, nullptr);
  EXPECT_EQ(conversation->options().channel.value_or(QString()), "RESTAURANT_CENTER");
  EXPECT_EQ(conversation->options().participantId.value_or(QString()), ws->centerId());
  // The first load must be over before the messages are counted below, or its arrivals would be
  // mistaken for the sent one.
  ASSERT_TRUE(waitUntil([&] { return !conversation->loading(); }));
  EXPECT_FALSE(service_->requestLog(QStringLiteral("/orders/") + id + QStringLiteral("/messages")).empty());
  ASSERT_NE(conversation->composer(), nullptr);
  EXPECT_FALSE(conversation->composer()->sendButton()->isEnabled());
  conversation->composer()->editor()->setPlainText(QStringLiteral("Kurye 5 dakikaya orada."));
  EXPECT_TRUE(conversation->composer()->sendButton()->isEnabled());
  const size_t before = conversation->messages().size();
  conversation->send();
  ASSERT_TRUE(waitUntil([&] { return conversation->messages().size() == before + 1; }));
  EXPECT_FALSE(conversation->error().has_value());
  EXPECT_TRUE(conversation->composer()->text().isEmpty());
  // Marking the thread read also goes to a path under /messages, so paths ending in /read are left
  // out; what remains must be the one message sent.
  json::array posts;
  for (const auto& e : service_->requestLog(QStringLiteral("/messages")))
    if (text(e, "method") == QLatin1String("POST") && !text(e, "path").endsWith(QLatin1String("/read"))) posts.push_back(e);
  ASSERT_EQ(posts.size(), 1u);

  patch(id, {{"status", "DELIVERED"}, {"source", "MANUAL"}, {"deliveredAt", "2026-03-10T08:40:00.000Z"}});
  open(id);
  detail->setTab(2);
  // Looked up again because the earlier conversation was a child of the detail that open() has
  // just replaced.
  auto* closed = detail->findChild<Conversation*>();
  ASSERT_NE(closed, nullptr);
  EXPECT_TRUE(closed->closed());
  // A closed order still shows its thread, including the message sent before: with 3 messages at
  // first, 4 are expected here.
  ASSERT_TRUE(waitUntil([&] { return closed->messages().size() == before + 1; }));
}
