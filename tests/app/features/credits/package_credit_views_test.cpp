// The credit cards read the view at most once a minute and never for a centre record
// that carries it; the credits page lists the history and says when it has none.

#include "app/features/setup/desk_fixture.h"

#include "features/credits/package_credit_views.h"

#include <gtest/gtest.h>

namespace json = boost::json;

namespace {

class CreditViews : public DeskFixture {
 protected:
  void SetUp() override {
    DeskFixture::SetUp();
    routes["GET /centers/c1/package-credits"] = [](const QString&) {
      return Reply{200, json::parse(R"({"balance":100,"unlimited":false,"exhausted":false,"unlimitedDaysLeft":0,"thisMonthDelivered":1234})")};
    };
    routes["GET /centers/c1/package-credits/history"] = [](const QString&) {
      return Reply{200, json::parse(R"({"entries":[{"kind":"LOAD","at":"2024-03-05T21:30:00Z","balanceAfter":500,"packages":500},{"kind":"GIFT","at":"2024-03-05T21:30:00Z","balanceAfter":1}]})")};
    };
  }
};

TEST_F(CreditViews, CardsFetchOncePerMinuteOnlyWithoutAValidCentreView) {
  PackageCreditCards cards(*ws, {}, {});
  spinEvents(5);
  EXPECT_EQ(take("GET /centers/c1/package-credits").size(), 1);
  EXPECT_EQ(cards.balanceCard()->valueText(), "100");
  EXPECT_EQ(cards.monthCard()->valueText(), "1.234");
  await(ws->refresh(true));
  EXPECT_TRUE(take("GET /centers/c1/package-credits").isEmpty());
  clock.advance(61'000);
  await(ws->refresh(true));
  EXPECT_EQ(take("GET /centers/c1/package-credits").size(), 1);

  centre["packageCreditView"] = json::parse(R"({"balance":-3,"unlimited":false,"exhausted":false,"unlimitedDaysLeft":0,"thisMonthDelivered":7})");
  await(ws->refresh(true));
  take();
  clock.advance(61'000);
  await(ws->refresh(true));
  EXPECT_TRUE(take("GET /centers/c1/package-credits").isEmpty());
  EXPECT_EQ(cards.balanceCard()->valueText(), "−3");
  EXPECT_EQ(cards.balanceCard()->captionText(), "Kontör bitti");
}

TEST_F(CreditViews, PageListsValidEntriesAndReloadsEveryMinute) {
  PackageCreditHistoryPage page(*ws);
  spinEvents(5);
  EXPECT_EQ(page.rowCount(), 1);
  EXPECT_TRUE(page.findChild<QWidget*>("package-credit-history-0"));
  EXPECT_EQ(take("GET /centers/c1/package-credits/history").size(), 1);
  clock.advance(60'000);
  spinEvents(5);
  EXPECT_EQ(take("GET /centers/c1/package-credits/history").size(), 1);
}

TEST_F(CreditViews, PageSaysWhenTheHistoryCouldNotBeRead) {
  routes["GET /centers/c1/package-credits/history"] = [](const QString&) { return Reply{403, {}, "FORBIDDEN", "Yetkiniz yok."}; };
  PackageCreditHistoryPage page(*ws);
  spinEvents(5);
  EXPECT_EQ(page.emptyText(), "Geçmiş şu an alınamadı.");
}

TEST_F(CreditViews, ACentreIdThatIsNoPathSegmentSendsNothing) {
  // ".." would climb out of /centers/ (to "/package-credits"); "." folds away.
  for (const char* id : {"..", "."}) {
    me["centerId"] = id;
    centre["id"] = id;
    await(ws->refresh(true));
    ASSERT_EQ(ws->centerId(), QString::fromLatin1(id));
    log.clear();
    PackageCreditCards cards(*ws, {}, {});
    PackageCreditHistoryPage page(*ws);
    spinEvents(5);
    EXPECT_TRUE(take().filter("package-credits").isEmpty()) << id;
    EXPECT_EQ(page.emptyText(), "Geçmiş şu an alınamadı.") << id;
  }
}

}  // namespace
