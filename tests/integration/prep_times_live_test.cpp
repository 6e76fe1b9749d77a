// The preparation-time panel against the running stand-in, signed in as the owner: a
// product sold in two categories counts once in a selection and its request, a stale
// save tells the open dialog and the view reloads, and a refused form sends nothing.
// With VELMORA_SHOTS_DIR set (and a real display, e.g. Xvfb) the panel and its dialog
// are photographed.

#include "app_frame.h"
#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/restaurants/all_restaurants_page.h"
#include "features/restaurants/prep_time_edit_dialog.h"
#include "features/restaurants/restaurant_prep_times_panel.h"
#include "features/restaurants/restaurant_prep_times_rules.h"
#include "support/screen_shots.h"
#include "support/signed_in_suite.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

namespace json = boost::json;
using velmora::test::DevService;
using velmora::test::waitUntil;
using namespace restaurant_prep_times;

namespace {

// Each test builds its widgets over the fixture's ws and api and checks the traffic through
// service_, so what it asserts is what a real save sent and what a real reload brought back.
class PrepTimesLive : public velmora::test::SignedInSuite {
 protected:
  // The prep-times panel loads its own view and openPanel waits for it. A test whose page lists
  // the workspace's restaurants calls refreshWorkspace itself.
  PrepTimesLive() { readOnSetUp = false; }

  // The caller owns the panel, and dialogs are looked up as its children. The wait uses EXPECT
  // because ASSERT cannot return from a function with a result, so a timeout still hands back a
  // panel: check view() before dereferencing it.
  std::unique_ptr<RestaurantPrepTimesPanel> openPanel(const char* id) {
    auto panel = std::make_unique<RestaurantPrepTimesPanel>(*ws, QString::fromLatin1(id), [] {});
    panel->resize(760, 820);
    panel->move(0, 0);
    panel->show();
    EXPECT_TRUE(waitUntil([&] { return panel->view().has_value(); }));
    return panel;
  }
};

TEST_F(PrepTimesLive, AProductInTwoCategoriesCountsOnceInTheSelectionAndTheRequest) {
  auto panel = openPanel("rst_001");
  ASSERT_TRUE(panel->view());
  EXPECT_EQ(data::textOf(data::member(*panel->view(), "restaurantName")), "Cemal Usta Dürüm");
  panel->toggleExpanded(QStringLiteral("Dürümler"));
  shot("prep_times_panel");
  panel->setSelecting(true);
  panel->toggleCategory(QStringLiteral("Dürümler"));
  panel->toggleCategory(QStringLiteral("İçecekler"));  // holds a product of "Dürümler" too
  auto* footer = panel->findChild<QWidget*>(QStringLiteral("prep-times-footer"));
  ASSERT_TRUE(footer);
  const auto labels = footer->findChildren<QLabel*>();
  ASSERT_FALSE(labels.isEmpty());
  // The number counts distinct products: the one sold in both ticked categories adds nothing the
  // second time.
  EXPECT_EQ(labels.front()->text(), "6 ürün seçildi");
  // a partly selected category is ticked whole, then cleared whole
  panel->pressProduct(QStringLiteral("rst_001_p31"));
  auto* tatli = panel->findChild<QCheckBox*>(QStringLiteral("prep-category-check-Tatlılar"));
  ASSERT_TRUE(tatli);
  EXPECT_EQ(tatli->checkState(), Qt::PartiallyChecked);
  // From the partial state the first toggle ticks the whole category, and the second clears it,
  // including the product pressed by hand. The selection is then back to the six products that the
  // dialog's title counts.
  panel->toggleCategory(QStringLiteral("Tatlılar"));
  EXPECT_EQ(tatli->checkState(), Qt::Checked);
  panel->toggleCategory(QStringLiteral("Tatlılar"));
  EXPECT_EQ(tatli->checkState(), Qt::Unchecked);

  // Emptied here so that a PATCH found below can only come from this save.
  service_->clearRequestLog();
  panel->applySelection();
  auto* dialog = panel->findChild<PrepTimeEditDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->plan().title, "6 ürün");
  EXPECT_EQ(dialog->field("minutes")->placeholderText(), "—");
  shot("prep_times_dialog");
  dialog->field("minutes")->setText(QStringLiteral("9"));
  dialog->save();
  // The order of the two checks matters: findChild is asked first, so the raw dialog pointer is
  // read only while the panel still has such a child.
  ASSERT_TRUE(waitUntil([&] { return panel->findChild<PrepTimeEditDialog*>() == nullptr || !dialog->isVisible(); }));
  ASSERT_TRUE(waitUntil([&] { return panel->selectedIds().isEmpty(); }));
  EXPECT_TRUE(panel->selecting());
  const auto log = service_->requestLog(QStringLiteral("/prep-times"));
  json::array products;
  // Other methods on the same path are passed over, and the last PATCH wins.
  for (const auto& entry : log)
    if (data::textOf(data::member(entry, "method")) == QLatin1String("PATCH"))
      products = data::rows(data::member(data::member(entry, "json"), "products"));
  // Counted before duplicates are removed: a product sent once per category would make seven rows
  // here. The distinct count below catches the other case, six rows that repeat an id.
  ASSERT_EQ(products.size(), 6u);
  QStringList ids;
  for (const auto& p : products) ids << data::textOf(data::member(p, "productId"));
  ids.removeDuplicates();
  EXPECT_EQ(ids.size(), 6);
}

// A save makes again only the card whose contents changed: the other categories' cards
// stay the same widgets (their place, focus and the list's scroll with them), and the
// changed card opens as it was.
TEST_F(PrepTimesLive, ASaveKeepsTheCardsItDidNotChange) {
  auto panel = openPanel("rst_001");
  ASSERT_TRUE(panel->view());
  QString product;
  for (const auto& c : data::rows(data::member(*panel->view(), "categories")))
    if (data::textOf(data::member(c, "category")) == QStringLiteral("Dürümler"))
      for (const auto& p : data::rows(data::member(c, "products")))
        if (product.isEmpty()) product = data::textOf(data::member(p, "productId"));
  ASSERT_FALSE(product.isEmpty());
  panel->toggleExpanded(QStringLiteral("Dürümler"));
  panel->toggleExpanded(QStringLiteral("Tatlılar"));
  // QPointer turns null when its widget is deleted, which is how the checks after the save tell a
  // kept card from one made again.
  QPointer<QWidget> sweets = panel->findChild<QWidget*>(QStringLiteral("prep-category-Tatlılar"));
  QPointer<QWidget> wraps = panel->findChild<QWidget*>(QStringLiteral("prep-category-Dürümler"));
  ASSERT_TRUE(sweets && wraps);
  // The view's version, kept so the wait after the save can see that a newer view has arrived.
  const QString before = data::textOf(data::member(*panel->view(), "updatedAt"));

  // Outside selection mode a press opens the dialog for that one product; in selection mode it
  // ticks the product instead.
  panel->pressProduct(product);
  auto* dialog = panel->findChild<PrepTimeEditDialog*>();
  ASSERT_TRUE(dialog);
  dialog->field("minutes")->setText(QStringLiteral("17"));
  dialog->save();
  ASSERT_TRUE(waitUntil([&] { return data::textOf(data::member(*panel->view(), "updatedAt")) != before; }));
  // Widgets given to deleteLater() live until their DeferredDelete event is handled. Flushing
  // those events for all objects makes the pointer checks below final.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(sweets) << "a card whose contents did not change was made again";
  EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("prep-category-Tatlılar")), sweets.data());
  QWidget* changed = panel->findChild<QWidget*>(QStringLiteral("prep-category-Dürümler"));
  ASSERT_TRUE(changed);
  EXPECT_FALSE(wraps) << "the changed card shows the saved time";
  // isVisibleTo asks whether the row would show within the panel, so a collapsed card fails even
  // though its row exists.
  EXPECT_TRUE(changed->findChild<QWidget*>(QStringLiteral("prep-product-") + product)->isVisibleTo(panel.get()))
      << "the card stays open";
  // The old card must be gone, not left beside its replacement.
  EXPECT_EQ(panel->findChildren<QWidget*>(QStringLiteral("prep-category-Dürümler")).size(), 1);
}

TEST_F(PrepTimesLive, AStaleSaveTellsTheOpenDialogWhileTheViewReloads) {
  auto panel = openPanel("rst_002");
  ASSERT_TRUE(panel->view());
  // Both writers start from this version. The other save below uses it up, which makes the
  // dialog's own save stale.
  const QString shown = data::textOf(data::member(*panel->view(), "updatedAt"));
  panel->pressProduct(QStringLiteral("rst_002_p11"));
  auto* dialog = panel->findChild<PrepTimeEditDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->field("minutes")->text(), "12");
  EXPECT_EQ(dialog->field("seconds")->text(), "30");
  EXPECT_EQ(dialog->field("load")->text(), "0,20");

  // a refused form sends nothing and keeps its text
  service_->clearRequestLog();
  // 240 min 1 s is 14401 seconds, one more than the 14400 allowed, so this tries the limit at its
  // edge.
  dialog->field("minutes")->setText(QStringLiteral("240"));
  dialog->field("seconds")->setText(QStringLiteral("1"));
  dialog->save();
  EXPECT_EQ(dialog->errorText(), "Hazırlık süresi en çok 240 dk olabilir.");
  EXPECT_EQ(dialog->field("minutes")->text(), "240");
  // The condition never holds, so this simply waits out 100 ms. A request wrongly sent would get
  // time to reach the log before it is read.
  waitUntil([] { return false; }, 100);
  EXPECT_TRUE(service_->requestLog(QStringLiteral("/prep-times")).empty());

  // someone else changes the times meanwhile
  auto other = api->mutate(restaurantPrepTimesPath(QStringLiteral("rst_002")),
                           prepTimesPatchBody(json::parse(R"({"categories":[{"category":"Tatlılar","baseSeconds":300}]})").as_object(), shown),
                           QStringLiteral("PATCH"));
  // The other save has to land first; otherwise the dialog's version would still be current and
  // its save accepted.
  ASSERT_TRUE(waitUntil([&] { return other.isSettled(); }));
  ASSERT_TRUE(other.isOk());

  dialog->field("minutes")->setText(QStringLiteral("14"));
  dialog->field("seconds")->setText(QStringLiteral("30"));
  dialog->save();
  ASSERT_TRUE(waitUntil([&] { return dialog->busy().isEmpty() && !dialog->errorText().isEmpty(); }));
  EXPECT_EQ(dialog->errorText(), "Değerler değişti, güncel hâli yüklendi.");
  EXPECT_EQ(dialog->field("minutes")->text(), "14");
  // The message can appear before the reload ends. Saving again before the version changes could
  // send the old one and be refused again.
  ASSERT_TRUE(waitUntil([&] { return data::textOf(data::member(*panel->view(), "updatedAt")) != shown; }));
  EXPECT_TRUE(panel->findChild<QWidget*>(QStringLiteral("prep-category-Tatlılar")));

  // the next save sends the reloaded version and closes the dialog
  QPointer<PrepTimeEditDialog> guard(dialog);
  dialog->save();
  ASSERT_TRUE(waitUntil([&] { return !guard || !guard->isVisible(); }));
  // A copy of the whole view, despite the name, so the loops read one fixed state.
  const auto product = json::value(*panel->view());
  // Without this flag a product missing from the view would skip the check below and the test
  // would still pass.
  bool found = false;
  for (const auto& c : data::rows(data::member(product, "categories")))
    for (const auto& p : data::rows(data::member(c, "products")))
      if (data::textOf(data::member(p, "productId")) == QLatin1String("rst_002_p11")) {
        found = true;
        // 14 minutes 30 seconds is 14 × 60 + 30 = 870.
        EXPECT_EQ(data::integer(data::member(data::member(p, "centerValue"), "baseSeconds")), 870);
      }
  EXPECT_TRUE(found);
}

}  // namespace

namespace {

class AllRestaurantsLive : public PrepTimesLive {};

TEST_F(AllRestaurantsLive, TheTableFollowsTheFinanceRightSearchAndFilters) {
  // A fatal failure inside a helper only leaves the helper; the macro ends this test too.
  ASSERT_NO_FATAL_FAILURE(velmora::test::refreshWorkspace(*ws));
  // The page deletes itself on close(), so nothing may use the pointer after that call.
  auto* page = new AllRestaurantsPage(*ws);
  page->setAttribute(Qt::WA_DeleteOnClose);
  page->resize(1360, 860);
  page->move(0, 0);
  page->show();
  // The finance right adds two columns and two filters, so the expected numbers follow the account
  // signed in.
  const bool finance = api->canWriteFinance();
  EXPECT_EQ(page->columnCount(), finance ? 9 : 7);
  EXPECT_EQ(page->filterCount(), finance ? 10 : 8);
  const int all = static_cast<int>(page->shown().targets.size());
  ASSERT_GT(all, 3);
  EXPECT_EQ(page->shown().shown.size(), all);
  // the order is Turkish: every neighbour pair is in order
  const auto& t = page->shown().targets;
  // Pairs where only one restaurant has the "simulated" key are skipped, since the name order
  // holds within each group and not across them. Equal names pass.
  for (qsizetype i = 1; i < t.size(); ++i)
    if (t[i - 1].contains("simulated") == t[i].contains("simulated"))
      EXPECT_LE(all_restaurants::compareTurkish(data::textOf(t[i - 1].at("name")), data::textOf(t[i].at("name"))), 0);
  page->setQuery(QStringLiteral("kuşdili"));
  EXPECT_EQ(page->shown().shown.size(), 1);
  // Cleared so that the status filter below narrows the full list by itself.
  page->setQuery(QString());
  page->toggleFilters();
  page->setFilter(QStringLiteral("status"), QStringLiteral("PENDING"));
  EXPECT_LT(page->shown().shown.size(), all);
  EXPECT_EQ(page->shown().targets.size(), all);  // the bulk count ignores search and filters
  shot("all_restaurants_filters");
  page->setFilter(QStringLiteral("status"), QStringLiteral("all"));
  page->toggleFilters();
  page->toggleBulk();
  shot("all_restaurants_bulk");
  page->close();
}

TEST_F(AllRestaurantsLive, WithoutFinanceSevenColumnsAndNoFeeFilters) {
  // Signs in again on the same api object, so the page built afterwards sees an account without
  // the finance right.
  auto login = api->login(QString::fromLatin1(DevService::kOperationsEmail), QString::fromLatin1(DevService::kOperationsPassword),
                          QStringLiteral("CENTER_STAFF"));
  ASSERT_TRUE(waitUntil([&] { return login.isSettled(); }));
  ASSERT_TRUE(login.isOk());
  ASSERT_FALSE(api->canWriteFinance());
  // Built only after the login has settled; the counts are read without showing the page.
  AllRestaurantsPage page(*ws);
  EXPECT_EQ(page.columnCount(), 7);
  EXPECT_EQ(page.filterCount(), 8);
}

}  // namespace
