// The settings applied to all restaurants against the running stand-in: the fee card's
// distance bands and the preparation minutes go to the centre's defaults, the note to the
// restaurants' bulk change, the confirmation counts every live restaurant whatever the
// search, and one restaurant's fee is saved from its settings panel. With
// VELMORA_SHOTS_DIR set (and a real display) the open fee editor is photographed.

#include "app_frame.h"
#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/restaurants/all_restaurants_bulk.h"
#include "features/restaurants/all_restaurants_page.h"
#include "features/restaurants/restaurant_settings_panel.h"
#include "kit/data_table.h"
#include "kit/forms/service_price.h"
#include "kit/forms/editable_setting.h"
#include "support/press_check.h"
#include "support/screen_shots.h"
#include "support/signed_in_suite.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>

using velmora::test::userClick;

namespace json = boost::json;
using velmora::test::DevService;
using velmora::test::waitUntil;

namespace {

// Fixture for changes to all restaurants. Unlike a callback that agrees by itself, its answer()
// works the real confirmation on the screen, so accepting and declining are both tried.
class RestaurantsBulkLive : public velmora::test::SignedInSuite {
 protected:
  // Leaves out the archived restaurants. The confirmation has to name this number, so it is
  // counted from the workspace and not from the page under test.
  int liveRestaurants() const {
    int n = 0;
    for (const auto& r : ws->restaurants())
      if (data::textOf(data::member(r, "status")) != QLatin1String("ARCHIVED")) ++n;
    return n;
  }

  // Answers the open question and gives its text.
  static QString answer(bool yes) {
    QPushButton* accept = nullptr;
    // Looks through the top-level windows until a visible one holds the accept button. When none
    // appears in time the function returns an empty text, which fails a caller that compares the
    // question.
    waitUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = w->findChild<QPushButton*>(QStringLiteral("confirmAccept")); b && w->isVisible()) accept = b;
      return accept != nullptr;
    });
    if (!accept) return QString();
    QString text;
    // The text is read before the button is pressed, because the dialog and its labels may be gone
    // afterwards.
    for (auto* l : accept->window()->findChildren<QLabel*>())
      if (l->text().contains(QStringLiteral("uygulansın"))) text = l->text();
    if (yes)
      EXPECT_TRUE(userClick(accept));
    else
      accept->window()->close();
    // Closing the window instead of accepting counts as a refusal.
    return text;
  }
};

TEST_F(RestaurantsBulkLive, EachChangeReachesItsEndpointAfterCountingEveryLiveRestaurant) {
  // The page builds its bulk panel through this factory, so the panel is looked up after
  // toggleBulk().
  AllRestaurantsPage page(*ws, [](Workspace& w, QWidget* parent) -> QWidget* { return new AllRestaurantsBulkSettings(w, parent); });
  page.resize(1100, 900);
  page.move(0, 0);
  page.show();
  page.setQuery(QStringLiteral("moda"));
  // The search has to hide some restaurants; otherwise the number in the question could not show
  // whether it counts the rows shown or all of them.
  ASSERT_LT(page.shown().shown.size(), liveRestaurants());
  page.toggleBulk();
  auto* bulk = page.findChild<AllRestaurantsBulkSettings*>();
  ASSERT_NE(bulk, nullptr);
  {
    // an open panel leaves the table room for every row it shows, not just its header, on
    // a short window (the page scrolls)
    page.resize(1100, 640);
    QApplication::processEvents();
    auto* table = page.findChild<DataTableLite*>(QStringLiteral("all-restaurants-table"));
    ASSERT_NE(table, nullptr);
    const int rows = static_cast<int>(page.shown().shown.size());
    ASSERT_GT(rows, 0);
    // With three rows shown, the table must be at least as high as its header and three rows
    // together.
    EXPECT_GE(table->height(), DataTableLite::headerHeight + rows * table->rowExtent())
        << "the table keeps room for its rows beside the open bulk panel";
    page.resize(1100, 900);
  }
  ServicePriceCard* fee = bulk->feeCard();
  ASSERT_NE(fee, nullptr);
  fee->open();
  fee->setBandsMode(true);
  // The first limit becomes 5 km and the third fee 110 lira. In the request these are 5000 metres
  // and 11000 kuruş, while the limits of 12000 and 18000 metres and the other fees of 8500 stay as
  // the card offered them.
  fee->kmField(0)->setText(QStringLiteral("5"));
  fee->feeField(2)->setText(QStringLiteral("110"));
  shot("restaurants_bulk_fee_editor");
  service_->clearRequestLog();
  // save() has to return with the question still open, since answer() runs only after it and waits
  // for the dialog.
  fee->save();
  const QString question = answer(true);
  EXPECT_EQ(question, QString::number(liveRestaurants()) + QStringLiteral(" restorana uygulansın mı?")) << "whatever the search";
  ASSERT_TRUE(waitUntil([&] { return !fee->editing(); })) << fee->error().value_or(QString()).toStdString();
  auto log = service_->requestLog(QStringLiteral("/restaurants/defaults"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(data::member(log[0], "method").as_string(), "PATCH");
  // The plain fee of 8500 goes along with the bands, and the centre is named in the body because
  // the path does not carry it.
  EXPECT_EQ(data::member(log[0], "json"), json::parse(R"({"centerId":"cnt_kadikoy","deliveryFeeKurus":8500,
      "deliveryFeeDistanceBands":[{"upToMeters":5000,"feeKurus":8500},{"upToMeters":12000,"feeKurus":8500},
                                  {"upToMeters":18000,"feeKurus":11000}]})"));
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& r : ws->restaurants())
      if (data::rows(data::member(r, "deliveryFeeDistanceBands")).size() != 3) return false;
    return true;
  })) << "the defaults reach every restaurant and the Workspace is refreshed";

  // a declined question sends nothing
  service_->clearRequestLog();
  auto* note = bulk->findChild<EditableSetting*>(QStringLiteral("all-restaurants-note"));
  ASSERT_NE(note, nullptr);
  note->open();
  note->setFieldText(QStringLiteral("Arka kapıdan teslim alın."));
  note->save();
  answer(false);
  // Declining closes the editor as well, so the note has to be opened and typed again below.
  ASSERT_TRUE(waitUntil([&] { return !note->editing(); }));
  // This part of the path covers both the defaults and the bulk change, so neither received
  // anything.
  EXPECT_TRUE(service_->requestLog(QStringLiteral("/restaurants/")).empty());

  note->open();
  note->setFieldText(QStringLiteral("Arka kapıdan teslim alın."));
  note->save();
  answer(true);
  ASSERT_TRUE(waitUntil([&] { return !note->editing(); }));
  log = service_->requestLog(QStringLiteral("/restaurants/bulk-settings"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(data::member(log[0], "path").as_string(), "/v1/centers/cnt_kadikoy/restaurants/bulk-settings");
  // Only the note is sent, without a centre id, which is already in the path.
  EXPECT_EQ(data::member(log[0], "json"), json::parse(R"({"operationNote":"Arka kapıdan teslim alın."})"));
  EXPECT_TRUE(service_->requestLog(QStringLiteral("/restaurants/defaults")).empty());
  ASSERT_TRUE(waitUntil([&] { return note->valueText() == QStringLiteral("Arka kapıdan teslim alın."); }));

  // the switches and "Hazırlığa Ekle" go to the defaults as well
  service_->clearRequestLog();
  // A switch has no editor to wait for, so the request itself is awaited once the question is
  // accepted.
  bulk->findChild<BulkSwitchSetting*>(QStringLiteral("all-restaurants-bulk-automatic"))->apply(false);
  answer(true);
  ASSERT_TRUE(waitUntil([&] { return service_->requestLog(QStringLiteral("/restaurants/defaults")).size() == 1; }));
  EXPECT_EQ(data::member(service_->requestLog(QStringLiteral("/restaurants/defaults"))[0], "json"),
            json::parse(R"({"centerId":"cnt_kadikoy","automaticOfferEnabled":false})"));
}

// A single restaurant's fee is saved without a confirmation: no question is answered here, and the
// editor still has to close.
TEST_F(RestaurantsBulkLive, OneRestaurantsFeeIsSavedAsBandsFromItsPanel) {
  const QString id = data::textOf(data::member(ws->restaurants().front(), "id"));
  RestaurantSettingsPanel panel(*ws, id, [] {});
  panel.resize(600, 720);
  panel.show();
  ServicePriceCard* fee = panel.feeCard();
  ASSERT_NE(fee, nullptr);
  fee->open();
  // No field is changed: switching to bands is enough for three bands to be sent.
  fee->setBandsMode(true);
  service_->clearRequestLog();
  fee->save();
  ASSERT_TRUE(waitUntil([&] { return !fee->editing(); })) << fee->error().value_or(QString()).toStdString();
  const auto log = service_->requestLog(QStringLiteral("/agreement"));
  ASSERT_EQ(log.size(), 1u);
  const auto body = data::obj(data::member(log[0], "json"));
  EXPECT_EQ(data::rows(data::member(body, "deliveryFeeDistanceBands")).size(), 3u);
  EXPECT_EQ(data::textOf(data::member(body, "reason")), "Yeni sipariş teslimat ücreti kilometreye göre güncellendi.");
  // The version last read goes with the change, so the service can tell when the agreement was
  // changed in the meantime.
  EXPECT_FALSE(data::member(body, "expectedUpdatedAt").is_null());
  // One successful save raises the revision to 1, and the panel's own record has to hold the new
  // bands already.
  EXPECT_EQ(panel.revision(), 1);
  ASSERT_TRUE(panel.current().has_value());
  EXPECT_EQ(data::rows(data::member(*panel.current(), "deliveryFeeDistanceBands")).size(), 3u);
}

}  // namespace
