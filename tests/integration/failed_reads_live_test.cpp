// Reads that fail against the running stand-in (faults made through its test API) are never
// shown as data: a courier's work settings whose reads answer 500 show the failure's
// sentence where the values go until "Yenile" reads them, and the message desk keeps the
// threads of a half whose request fails or whose answer is not a list. Operasyon Özeti
// whose report answers a list or a text shows the failure, never an empty report.

#include "core/data.h"
#include "core/workspace.h"
#include "features/couriers/courier_detail.h"
#include "features/couriers/courier_work_settings.h"
#include "features/messages/message_desk.h"
#include "features/messages/messages_panel.h"
#include "features/messages/threads.h"
#include "features/reports/delivered_report_grid.h"
#include "features/reports/delivered_tile_card.h"
#include "features/reports/reports_view.h"
#include "kit/error_line.h"
#include "kit/resource_view.h"
#include "shell/shell_navigator.h"
#include "support/press_check.h"
#include "support/signed_in_suite.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QDateTime>

#include <algorithm>

namespace json = boost::json;
using velmora::test::FaultSpec;
using velmora::test::userClick;
using velmora::test::waitUntil;

namespace {

class FailedReadsLive : public velmora::test::SignedInSuite {
 protected:
  // A courier of the centre opens a support thread: its id.
  QString addSupportThread() {
    const json::object courier = ws->couriers().front();
    const std::string at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    service_->control("POST", QStringLiteral("patch"),
                      json::object{{"collection", "supportThreads"},
                                   {"set", json::object{{"id", "sup_new"},
                                                        {"centerId", ws->centerId().toStdString()},
                                                        {"courierId", courier.at("id")},
                                                        {"courierName", courier.at("fullName")},
                                                        {"unreadMessageCount", 1},
                                                        {"lastMessagePreview", "Yeni konu"},
                                                        {"lastMessageAt", at},
                                                        {"status", "OPEN"}}}});
    return QStringLiteral("sup_new");
  }
  // A restaurant writes about a new order of the centre, which opens its conversation: the
  // order's id.
  QString addOrderConversation() {
    const json::value made =
        service_->control("POST", QStringLiteral("orders"), json::object{{"centerId", ws->centerId().toStdString()}});
    const QString id = data::textOf(made.at("ids").at(0));
    service_->control("POST", QStringLiteral("courier-message"),
                      json::object{{"orderId", id.toStdString()}, {"body", "Paket hazır."}});
    return id;
  }

  // GET requests logged on exactly this path (no longer path that begins with it).
  int requestsOn(const QString& path) {
    int n = 0;
    for (const auto& e : service_->requestLog(path))
      if (data::textOf(data::member(e, "method")) == QLatin1String("GET") &&
          data::textOf(data::member(e, "path")) == path)
        ++n;
    return n;
  }
};

TEST_F(FailedReadsLive, CourierSettingsNeverReadShowTheFailureUntilYenileReadsThem) {
  json::object courier;
  for (const json::object& c : ws->couriers())
    if (data::textOf(data::member(c, "id")) == QLatin1String("cur_003")) courier = c;
  ASSERT_EQ(data::textOf(data::member(courier, "fullName")), "Mustafa Aksoy");
  const char* sentence = "Servis şu an yanıt vermiyor.";
  for (const char* path : {"/v1/couriers/cur_003/dispatch-settings", "/v1/couriers/cur_003/operation-zones",
                           "/v1/centers/*/special-order-pool"}) {
    FaultSpec fault;
    fault.path = QString::fromLatin1(path);
    fault.method = QStringLiteral("GET");
    fault.status = 500;
    fault.body = json::object{{"message", sentence}, {"code", "INTERNAL"}};
    service_->fault(fault);
  }
  ShellNavigator navigator(*ws, ShellNavigator::OrderAction());
  CourierDetail detail(*ws, navigator, courier);
  detail.resize(560, 900);
  detail.show();
  CourierWorkSettings* view = detail.workSettings();
  ASSERT_TRUE(view);
  // A switch row's second line: "Açık", "Kapalı" or a sentence.
  const auto state = [&](const char* key) {
    auto* row = view->findChild<QWidget*>(QString::fromLatin1(key));
    return row ? row->findChildren<QLabel*>().value(1)->text() : QStringLiteral("(no row)");
  };
  const auto enabled = [&](const char* key) {
    return view->findChild<QCheckBox*>(QString::fromLatin1(key) + QStringLiteral("-switch"))->isEnabled();
  };
  const auto label = [&](const char* key) { return view->findChild<QLabel*>(QString::fromLatin1(key)); };
  ASSERT_TRUE(waitUntil([&] { return label("courier-zones-failure")->isVisible(); }, 10000));
  ASSERT_TRUE(waitUntil([&] { return state("courier-setting-special") == QString::fromUtf8(sentence); }, 10000));
  for (const char* key : {"courier-setting-cash", "courier-setting-pos", "courier-setting-pool",
                          "courier-setting-off-shift", "courier-setting-special", "courier-zone-main"}) {
    EXPECT_EQ(state(key), QString::fromUtf8(sentence)) << key;
    EXPECT_FALSE(enabled(key)) << key;
  }
  EXPECT_EQ(label("courier-setting-restaurants-summary")->text(), "");
  EXPECT_EQ(label("courier-restaurants-failure")->text(), QString::fromUtf8(sentence));
  EXPECT_EQ(label("courier-setting-zones-summary")->text(), "");
  EXPECT_EQ(label("courier-zones-failure")->text(), QString::fromUtf8(sentence));

  // The service answers again; "Yenile" reads the courier's own values.
  service_->clearFaults();
  ASSERT_TRUE(userClick(detail.findChild<QWidget*>(QStringLiteral("courier-detail-refresh"))));
  ASSERT_TRUE(
      waitUntil([&] { return !label("courier-zones-failure")->isVisible() && enabled("courier-setting-pos"); }, 10000));
  EXPECT_EQ(state("courier-setting-cash"), "Kapalı");
  EXPECT_EQ(state("courier-setting-pos"), "Açık");
  EXPECT_TRUE(label("courier-setting-zones-summary")->text().contains(QStringLiteral("Moda ve Çarşı")))
      << label("courier-setting-zones-summary")->text().toStdString();
  EXPECT_FALSE(label("courier-restaurants-failure")->isVisible());
}

TEST_F(FailedReadsLive, TheDeskKeepsTheThreadsOfAHalfThatFailsOrAnswersNoList) {
  service_->control(
      "POST", QStringLiteral("patch"),
      json::object{
          {"collection", "supportThreads"}, {"id", "sup_1"}, {"set", json::object{{"unreadMessageCount", 6}}}});
  MessageDesk desk;
  MessagesPanel panel(*ws, desk, {}, {});
  panel.resize(380, 800);
  panel.show();
  auto* threads = panel.findChild<ThreadList*>(QStringLiteral("panel-threads"));
  ASSERT_TRUE(threads);
  const auto isOrder = [](const QString& id) { return !id.startsWith(QLatin1String("sup_")); };
  ASSERT_TRUE(waitUntil(
      [&] {
        const QStringList ids = threads->shownIds();
        return ids.contains(QStringLiteral("sup_1")) && std::any_of(ids.begin(), ids.end(), isOrder);
      },
      10000));

  const struct {
    const char* path;
    int status;
    json::value body;
    bool orders;  // the half that fails holds the order conversations
  } cases[] = {
      {"/v1/courier-support", 503, json::object{{"message", "Servis şu an yanıt vermiyor."}, {"code", "UNAVAILABLE"}},
       false},
      {"/v1/orders/conversations", 200, json::object{{"data", json::object{{"x", 1}}}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A thread of that half with unread messages, as the list shows it now.
    desk.search(QString());
    QString row;
    for (int i = 0; i < threads->shownIds().size(); ++i)
      if (isOrder(threads->shownIds()[i]) == c.orders && !threads->rowText(i).endsWith(QLatin1String(" | 0")))
        row = threads->rowText(i);
    ASSERT_FALSE(row.isEmpty());
    FaultSpec fault;
    fault.path = QString::fromLatin1(c.path);
    fault.method = QStringLiteral("GET");
    fault.status = c.status;
    fault.body = c.body;
    service_->fault(fault);
    // The other half gains a thread meanwhile.
    const QString added = c.orders ? addSupportThread() : addOrderConversation();
    service_->clearRequestLog();
    for (int reload = 1; reload <= 2; ++reload) {
      threads->load();
      ASSERT_TRUE(waitUntil([&] { return requestsOn(QString::fromLatin1(c.path)) >= reload; }, 10000));
    }
    ASSERT_TRUE(waitUntil([&] { return threads->shownIds().contains(added); }, 10000))
        << "the other half read its new thread";
    // Searched by its title (for an order conversation, the part before its restaurant).
    desk.search(row.section(QStringLiteral(" | "), 0, 0).section(QStringLiteral(" · "), 0, 0));
    QStringList found;
    for (int i = 0; i < threads->shownIds().size(); ++i) found << threads->rowText(i);
    EXPECT_TRUE(found.contains(row)) << "searched for " << row.toStdString() << ", found "
                                     << found.join(QStringLiteral("; ")).toStdString();
    EXPECT_FALSE(threads->error());
    service_->clearFaults();
  }
}

// The operations report answered with a list or a text (200) is a failed read: the error
// line with "Tekrar dene" and no tiles, never "Başarılı 0 teslim edilen paket"; once the
// service answers the report again, "Tekrar dene" shows it.
TEST_F(FailedReadsLive, OperasyonOzetiShowsAReplyThatIsNotTheReportAsAFailure) {
  for (const json::value& reply : {json::value(json::array{}), json::value("x")}) {
    SCOPED_TRACE(json::serialize(reply));
    FaultSpec fault;
    fault.path = QStringLiteral("/v1/reports/operations");
    fault.method = QStringLiteral("GET");
    fault.status = 200;
    fault.body = json::object{{"data", reply}};
    service_->fault(fault);
    QWidget window;
    window.resize(1000, 700);
    auto* view = new ReportsView(*ws, &window);
    window.show();
    ResourceView* body = view->body();
    ASSERT_TRUE(waitUntil([&] { return body->showing() == ResourceView::Showing::error; }, 10000));
    EXPECT_EQ(body->errorLine()->message(), QStringLiteral("Sunucudan gelen yanıt okunamadı."));
    for (auto* card : view->grid()->cards()) EXPECT_FALSE(card->isVisible()) << card->valueText().toStdString();

    service_->clearFaults();
    ASSERT_TRUE(userClick(body->errorLine()->retryButton()));
    ASSERT_TRUE(waitUntil([&] { return body->showing() == ResourceView::Showing::content; }, 10000));
    ASSERT_FALSE(view->grid()->cards().isEmpty());
    EXPECT_TRUE(view->grid()->cards().front()->isVisible());
  }
}

}  // namespace
