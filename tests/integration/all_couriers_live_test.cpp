// "Tüm Kuryeler" against the running stand-in, signed in as the owner: each bulk row
// reaches its endpoint (as the request log shows), the confirmation counts the whole
// list whatever the search shows, the capacity goes in two steps, and a change made
// against a stale version of the centre's courier settings is refused with the
// service's sentence, after which the panel reads the current version. With
// VELMORA_SHOTS_DIR set (and a real display, e.g. Xvfb) the table with its filters and
// the bulk panel are photographed.

#include "app_frame.h"
#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/couriers/all_couriers_settings_page.h"
#include "features/couriers/bulk_setting_row.h"
#include "features/couriers/courier_work_settings.h"
#include "kit/forms/service_price.h"
#include "kit/notice_host.h"
#include "kit/data_table.h"
#include "kit/error_line.h"
#include "kit/forms/editable_setting.h"
#include "support/screen_shots.h"
#include "support/press_check.h"
#include "support/signed_in_suite.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace json = boost::json;
using velmora::test::DevService;
using velmora::test::waitUntil;

namespace {

// Fixture for the page of all couriers. It opens the page with a confirmation that answers itself,
// and reads the service's request log back as short rows that a test can compare and put in order.
class AllCouriersLive : public velmora::test::SignedInSuite {
 protected:
  // The questions the page asked, each as "title · message". Every test gets its own fixture
  // object, so the list starts empty.
  std::vector<QString> asked;

  // The page is handed a confirmation callback that records the question and agrees at once, so no
  // dialog has to be answered. The window owns the page: the pointer given back through the
  // parameter is valid only while the returned window lives. Pass false for waitForList when the
  // first read is meant to fail.
  std::unique_ptr<QWidget> openPage(AllCouriersSettings*& page, bool waitForList = true) {
    auto window = std::make_unique<QWidget>();
    auto* col = new QVBoxLayout(window.get());
    col->setContentsMargins(0, 0, 0, 0);
    page = new AllCouriersSettings(*ws, [this](QWidget*, const QString& title, const QString& message) {
      asked.push_back(title + QStringLiteral(" · ") + message);
      return resolvedTask(true);
    });
    col->addWidget(page);
    new components::NoticeHost(window.get(), systemClock());
    window->resize(1366, 860);
    window->move(0, 0);
    window->show();
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    if (waitForList) EXPECT_TRUE(waitUntil([&] { return page->list().has_value(); }, 10000));
    return window;
  }
  // The request log's (method, path) rows below /centers/<c>/ since the last clear.
  std::vector<QString> logged() {
    std::vector<QString> out;
    for (const auto& e : service_->requestLog(QStringLiteral("/centers/"))) {
      const QString path = data::textOf(data::member(e, "path"));
      // Keeps only the courier paths. Section 4 drops the empty part before the first slash, the
      // version, "centers" and the id: a POST to /v1/centers/cnt_kadikoy/couriers/bulk-settings
      // becomes "POST couriers/bulk-settings".
      if (path.contains(QLatin1String("/couriers/")) || path.contains(QLatin1String("courier-")))
        out.push_back(data::textOf(data::member(e, "method")) + QLatin1Char(' ') + path.section(QLatin1Char('/'), 4));
    }
    return out;
  }
  static json::value bodyOf(const json::value& entry) { return data::member(entry, "json"); }
};

// The steps build on each other: the log is cleared once before the first bulk change, so the
// order of the requests can be checked after the last one, and the stale version comes from the
// settings the panel holds after all of them.
TEST_F(AllCouriersLive, EachBulkRowReachesItsEndpointAndAStaleVersionIsRefused) {
  AllCouriersSettings* page = nullptr;
  auto window = openPage(page);
  ASSERT_TRUE(page->list());
  const int total = page->totalCount();
  // More than three couriers are needed for the filtered count of three below to prove that
  // anything was filtered out.
  ASSERT_GT(total, 3);
  EXPECT_EQ(page->columnCount(), 12);
  page->toggleFilters();
  page->setFilter(QStringLiteral("cash"), QStringLiteral("on"));
  page->setFilter(QStringLiteral("zone"), QStringLiteral("zon_kdk_1"));
  EXPECT_EQ(page->shownCount(), 3) << "four couriers work the zone, one of them takes no cash";
  shot("all_couriers_filters");
  page->clearFilters();
  page->toggleFilters();
  shot("all_couriers_table");

  // a courier's settings in the dialog; closing it reads the list again
  const int reads = int(service_->requestLog(QStringLiteral("/couriers/settings")).size());
  // The page is given a record with just the id and the name; the dialog loads the dispatch
  // settings itself, which is why they are waited for below.
  page->open(json::object{{"courierId", "cur_008"}, {"fullName", "Osman Tekin"}});
  QDialog* dialog = nullptr;
  // The condition also stores the dialog it finds, so the pointer is set once the wait succeeds.
  ASSERT_TRUE(waitUntil(
      [&] { return (dialog = window->findChild<QDialog*>(QStringLiteral("courier-settings-dialog"))) != nullptr; }));
  ASSERT_NE(dialog->findChild<CourierWorkSettings*>(QStringLiteral("courier-settings-cur_008")), nullptr);
  auto* work = dialog->findChild<CourierWorkSettings*>();
  ASSERT_TRUE(waitUntil([&] { return work->dispatchSettings().has_value(); }, 10000));
  shot("all_couriers_dialog");
  dialog->reject();
  // Measured against the count taken before the dialog opened, so the read that filled the table
  // at the start does not pass for the new one.
  ASSERT_TRUE(waitUntil(
      [&] { return int(service_->requestLog(QStringLiteral("/couriers/settings")).size()) == reads + 1; }, 10000));

  // This search stays set through all the bulk changes below, so that the number in the question
  // can differ from the number of rows shown.
  page->setSearch(QStringLiteral("ali"));
  page->toggleBulk();
  auto* bulk = page->bulk();
  ASSERT_NE(bulk, nullptr);
  ASSERT_TRUE(waitUntil([&] { return bulk->centreSettings().has_value(); }, 10000));
  // the pay card opens with the legacy threshold pricing as two bands
  ASSERT_NE(bulk->payCard(), nullptr);
  // Opened just to read the bands and then cancelled, so that no fee change mixes with the
  // requests checked later.
  bulk->payCard()->open();
  ASSERT_TRUE(bulk->payCard()->bandsMode());
  EXPECT_EQ(bulk->payCard()->rowLabel(0), "0–5 km");
  EXPECT_EQ(bulk->payCard()->rowLabel(1), "5–18 km");
  bulk->payCard()->cancel();
  shot("all_couriers_bulk");
  bulk->setZonesOpen(true);
  auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("settings-all-couriers"));
  ASSERT_NE(scroll, nullptr);
  // A condition that never holds makes this a pause of 100 ms, in which the opened zone list can
  // be laid out before the scroll area is asked to move to it.
  waitUntil([] { return false; }, 100);
  scroll->ensureWidgetVisible(bulk->findChild<QWidget*>(QStringLiteral("all-couriers-zones-toggle")), 0, 40);
  shot("all_couriers_bulk_zones");
  bulk->setZonesOpen(false);
  scroll->verticalScrollBar()->setValue(0);
  // From here on the log holds just what the bulk changes cause; the reads made while opening the
  // page and the dialog would blur the order checked below.
  service_->clearRequestLog();

  const QString expected = QString::number(total) + QStringLiteral(" kuryeye uygulansın mı?");
  auto* cash = bulk->findChild<BulkSettingRow*>(QStringLiteral("all-couriers-cash"));
  auto* pool = bulk->findChild<BulkSettingRow*>(QStringLiteral("all-couriers-courierPoolEnabled"));
  ASSERT_TRUE(cash && pool);
  // Choice 1 switches off and choice 0 switches on: this press sends cashOrdersEnabled false and
  // brings the share down to 0 of all couriers.
  cash->press(1);
  ASSERT_TRUE(waitUntil([&] { return !cash->busy(); }, 10000));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], QStringLiteral("Nakit Siparişler · ") + expected)
      << "the whole list, not the one row the search shows";
  // The share is waited for separately, since its new figure may arrive after the row has stopped
  // being busy.
  ASSERT_TRUE(waitUntil([&] { return cash->share() == QStringLiteral("0/") + QString::number(total); }, 10000));

  pool->press(1);
  ASSERT_TRUE(waitUntil([&] { return !pool->busy(); }, 10000));
  ASSERT_TRUE(waitUntil([&] { return pool->share() == QStringLiteral("0/") + QString::number(total); }, 10000));

  bulk->setRestaurantsOpen(true);
  auto* restaurant = bulk->findChild<BulkSettingRow*>(QStringLiteral("all-couriers-restaurant-rst_002"));
  ASSERT_NE(restaurant, nullptr);
  // Choice 0 switches the restaurant on for every courier, so the share has to reach the full
  // total, such as 20/20 for twenty couriers.
  restaurant->press(0);
  ASSERT_TRUE(waitUntil(
      [&] { return restaurant->share() == QString::number(total) + QLatin1Char('/') + QString::number(total); },
      10000));

  auto* capacity = bulk->findChild<EditableSetting*>(QStringLiteral("all-couriers-capacity"));
  ASSERT_NE(capacity, nullptr);
  capacity->open();
  capacity->setFieldText(QStringLiteral("5"));
  capacity->save();
  // The end of the request is not enough: the editor has to have closed as well, which shows that
  // the value was accepted.
  ASSERT_TRUE(waitUntil([&] { return !capacity->busy() && !capacity->editing(); }, 10000));
  EXPECT_FALSE(capacity->error().has_value()) << capacity->error().value_or(QString()).toStdString();
  ASSERT_TRUE(waitUntil([&] { return capacity->valueText() == QStringLiteral("5 paket"); }, 10000));

  // each row at its endpoint, the capacity in two steps
  const std::vector<QString> rows = logged();
  // Gives the position of the first equal row at or after from, or -1 when there is none.
  auto index = [&](const QString& row, std::size_t from = 0) {
    for (std::size_t i = from; i < rows.size(); ++i)
      if (rows[i] == row) return int(i);
    return -1;
  };
  const int cashAt = index(QStringLiteral("PATCH courier-dispatch-settings"));
  const int poolAt = index(QStringLiteral("POST couriers/bulk-settings"));
  // The pool and the restaurant change share one endpoint and so give equal rows. The second
  // search starts one past the first hit: with the pool at 1 it begins at 2.
  const int restaurantAt =
      poolAt < 0 ? -1 : index(QStringLiteral("POST couriers/bulk-settings"), std::size_t(poolAt) + 1);
  const int capacityAt = index(QStringLiteral("PATCH courier-capacity"));
  // The second capacity step uses the same endpoint as the cash change, so it is searched for
  // after that one. Any other patch of these settings in between would be found first and fail the
  // order check below.
  const int dropAt =
      cashAt < 0 ? -1 : index(QStringLiteral("PATCH courier-dispatch-settings"), std::size_t(cashAt) + 1);
  EXPECT_GE(cashAt, 0);
  // Each position has to be greater than the one before. As the first is at least 0, a request
  // that was never found, at -1, fails here too.
  EXPECT_GT(poolAt, cashAt);
  EXPECT_GT(restaurantAt, poolAt);
  EXPECT_GT(capacityAt, restaurantAt);
  EXPECT_GT(dropAt, capacityAt) << "the couriers' own capacities go after the centre's value";
  const auto patches = service_->requestLog(QStringLiteral("/courier-dispatch-settings"));
  ASSERT_GE(patches.size(), 2u);
  // Counted from the end of the log: the cash change comes before the capacity step, which is the
  // last entry.
  const json::value first = bodyOf(patches[patches.size() - 2]);
  EXPECT_EQ(first.at("cashOrdersEnabled"), json::value(false));
  EXPECT_EQ(first.at("applyToAllCouriers"), json::value(true));
  EXPECT_TRUE(first.at("expectedUpdatedAt").is_string());
  // at() throws when the member is absent, so this asks for an explicit null, which clears the
  // couriers' own capacities, and not for a member left out.
  EXPECT_TRUE(bodyOf(patches.back()).at("maxActivePackages").is_null());
  const auto posts = service_->requestLog(QStringLiteral("/couriers/bulk-settings"));
  ASSERT_EQ(posts.size(), 2u);
  // The whole body is compared, so a bulk change that carried any other setting along would fail.
  EXPECT_EQ(bodyOf(posts[0]), json::parse(R"({"courierPoolEnabled":false})"));
  EXPECT_EQ(bodyOf(posts[1]), json::parse(R"({"restaurant":{"restaurantId":"rst_002","enabled":true}})"));
  EXPECT_TRUE(data::member(data::member(posts[0], "headers"), "idempotency-key").is_null());

  // someone else changes the centre's courier settings: the panel's version is stale
  const json::value held = data::member(*bulk->centreSettings(), "updatedAt");
  json::object other{{"nightExtraKurus", 1200}};
  // Sent through the api directly, past the panel. It carries the version the panel holds, so the
  // service accepts it and moves on while the panel keeps the old stamp.
  auto elsewhere =
      api->request(QStringLiteral("/centers/") + ws->centerId() + QStringLiteral("/courier-dispatch-settings"),
                   QStringLiteral("PATCH"),
                   json::object{{"tariff", other}, {"applyToAllCouriers", true}, {"expectedUpdatedAt", held}});
  ASSERT_TRUE(waitUntil([&] { return elsewhere.isSettled(); }, 10000));
  ASSERT_TRUE(elsewhere.isOk());
  auto* night = bulk->findChild<EditableSetting*>(QStringLiteral("all-couriers-nightExtraKurus"));
  ASSERT_NE(night, nullptr);
  night->open();
  night->setFieldText(QStringLiteral("15"));
  night->save();
  ASSERT_TRUE(waitUntil([&] { return !night->busy(); }, 10000));
  ASSERT_TRUE(night->error().has_value());
  EXPECT_EQ(*night->error(), "Kurye ayarları bu arada değişti. Sayfayı yenileyip tekrar deneyin.");
  // the refusal sends nothing again, but the panel reads the current version, so the
  // next try goes through
  ASSERT_TRUE(waitUntil([&] { return data::member(*bulk->centreSettings(), "updatedAt") != held; }, 10000));
  // 1200 is the figure written elsewhere: the panel has taken over the other change, and the
  // refused 15 lira were not stored.
  EXPECT_EQ(data::textOf(data::member(data::member(*bulk->centreSettings(), "tariff"), "nightExtraKurus")), "1200");
  // Saved again without opening or typing: the editor keeps the refused text, and this time it
  // goes out with the stamp just read.
  night->save();
  ASSERT_TRUE(waitUntil([&] { return !night->busy(); }, 10000));
  EXPECT_FALSE(night->error().has_value());
  // The 15 lira typed are stored as 1500 kuruş.
  EXPECT_EQ(data::textOf(data::member(data::member(*bulk->centreSettings(), "tariff"), "nightExtraKurus")), "1500");
}

// A first read of the list that fails shows the service's sentence with "Tekrar dene",
// which reads again. A change whose reply is not the centre's settings (a front answering
// `{"data":"x"}`) is not taken for them: the panel reads them again, the figures stay the
// service's, and the pay card then saves the fee and the stamp it read, never 0 and null.
TEST_F(AllCouriersLive, AFailedFirstReadRetriesAndAReplyThatIsNotTheSettingsIsReadAgain) {
  using velmora::test::FaultSpec;
  const char* sentence = "Servis şu an yanıt vermiyor.";
  FaultSpec down;
  down.path = QStringLiteral("/v1/centers/*/couriers/settings");
  down.method = QStringLiteral("GET");
  // The fault answers a single request, so the page's first read fails and the retry reaches the
  // service.
  down.times = 1;
  down.status = 500;
  down.body = json::object{{"message", sentence}, {"code", "INTERNAL"}};
  service_->fault(down);
  AllCouriersSettings* page = nullptr;
  // Does not wait for the list, since the fault keeps it from arriving.
  auto window = openPage(page, false);
  auto* error = page->findChild<components::ErrorLine*>(QStringLiteral("all-couriers-error"));
  ASSERT_NE(error, nullptr);
  ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }, 10000));
  EXPECT_EQ(error->message(), QString::fromUtf8(sentence));
  EXPECT_FALSE(page->list().has_value());
  ASSERT_TRUE(velmora::test::userClick(error->retryButton()));
  ASSERT_TRUE(waitUntil([&] { return page->list().has_value(); }, 10000));
  EXPECT_FALSE(error->isVisible());
  EXPECT_GT(page->totalCount(), 3);

  page->toggleBulk();
  auto* bulk = page->bulk();
  ASSERT_NE(bulk, nullptr);
  ASSERT_TRUE(waitUntil([&] { return bulk->centreSettings().has_value(); }, 10000));
  // A copy, so the stamp and the fee compared at the end stay as first read, whatever the panel
  // loads later.
  const json::object before = *bulk->centreSettings();
  const json::value stamp = data::member(before, "updatedAt");
  const json::value fee = data::member(data::member(before, "tariff"), "baseFeeKurus");
  ASSERT_TRUE(stamp.is_string());
  // The fee has to be above 0 here, or a lost fee saved as 0 could not be told from the real one.
  ASSERT_TRUE(fee.is_int64() && fee.get_int64() > 0) << json::serialize(fee);

  FaultSpec front;
  front.path = QStringLiteral("/v1/centers/*/courier-dispatch-settings");
  front.method = QStringLiteral("PATCH");
  // One change is answered with status 200 and a body that is not the settings; the patches after
  // it reach the service again.
  front.times = 1;
  front.status = 200;
  front.body = json::object{{"data", "x"}};
  service_->fault(front);
  // Cleared so that a GET found below is the repeated read and not the one that filled the panel.
  service_->clearRequestLog();
  auto* returnExtra = bulk->findChild<EditableSetting*>(QStringLiteral("all-couriers-return-extra"));
  ASSERT_NE(returnExtra, nullptr);
  returnExtra->open();
  returnExtra->setFieldText(QStringLiteral("30"));
  returnExtra->save();
  ASSERT_TRUE(waitUntil([&] { return !returnExtra->busy(); }, 10000));
  // The status was a success, so the row reports no error although the body was of no use.
  EXPECT_FALSE(returnExtra->error().has_value());
  // the settings are read again, never replaced by an empty record
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const auto& e : service_->requestLog(QStringLiteral("/courier-dispatch-settings")))
          if (data::textOf(data::member(e, "method")) == QLatin1String("GET")) return true;
        return false;
      },
      10000));
  // The log shows that the read was sent, not that its answer arrived. The pause leaves time for
  // the answer to be applied before the settings are compared.
  waitUntil([] { return false; }, 300);
  ASSERT_TRUE(bulk->centreSettings().has_value());
  EXPECT_EQ(data::member(*bulk->centreSettings(), "updatedAt"), stamp) << "the front's answer changed nothing";
  EXPECT_EQ(data::member(data::member(*bulk->centreSettings(), "tariff"), "baseFeeKurus"), fee);
  // An empty record taken for the settings would show up as zero amounts. Hidden labels are
  // skipped, as they may hold text that was never filled in.
  for (auto* label : bulk->findChildren<QLabel*>())
    if (label->isVisible()) EXPECT_NE(label->text(), QStringLiteral("₺0,00")) << label->objectName().toStdString();

  ServicePriceCard* card = bulk->payCard();
  ASSERT_NE(card, nullptr);
  // Saved without touching a field, so the body shows exactly what the card took from the
  // settings.
  card->open();
  card->save();
  ASSERT_TRUE(waitUntil([&] { return !card->saving(); }, 10000));
  EXPECT_FALSE(card->error().has_value()) << card->error().value_or(QString()).toStdString();
  json::value sent;
  // The return fee's change went to the same path, so the loop keeps the last PATCH, which is the
  // card's.
  for (const auto& e : service_->requestLog(QStringLiteral("/courier-dispatch-settings")))
    if (data::textOf(data::member(e, "method")) == QLatin1String("PATCH")) sent = bodyOf(e);
  ASSERT_TRUE(sent.is_object());
  EXPECT_EQ(sent.at("tariff").at("baseFeeKurus"), fee) << "the fee read, never 0";
  EXPECT_EQ(sent.at("expectedUpdatedAt"), stamp) << "the stamp read, never null";
  service_->clearFaults();
}

}  // namespace
