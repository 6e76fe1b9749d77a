// The credit cards read the view at most once a minute and never for a centre record
// that carries it; the credits page lists the history and says when it has none.

#include "app/features/setup/desk_fixture.h"

#include "features/credits/package_credit_card_view.h"
#include "features/credits/package_credit_cards.h"
#include "features/credits/package_credit_history_page.h"
#include "features/settings/settings_groups.h"
#include "kit/theme.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace json = boost::json;

namespace {

// Adds the two credit routes for centre c1 to the desk fixture, so the cards and the history page
// can be built on its workspace and read fixed replies. The cases then move the manual clock,
// refresh the workspace or replace a route, and take the logged requests to see what was sent.
// Taking also empties what it matched, so each count covers only the requests since the previous
// take. Replies arrive through the event loop, which is why spinEvents or an awaited refresh comes
// before the checks.
class CreditViews : public DeskFixture {
 protected:
  void SetUp() override {
    DeskFixture::SetUp();
    routes["GET /centers/c1/package-credits"] = [](const QString&) {
      return Reply{200, json::parse(R"({"balance":100,"unlimited":false,"exhausted":false,"unlimitedDaysLeft":0,"thisMonthDelivered":1234})")};
    };
    routes["GET /centers/c1/package-credits/history"] = [](const QString&) {
      // The second entry has another kind and no packages; the page leaves it out, so its case
      // expects one row from two entries.
      return Reply{200, json::parse(R"({"entries":[{"kind":"LOAD","at":"2024-03-05T21:30:00Z","balanceAfter":500,"packages":500},{"kind":"GIFT","at":"2024-03-05T21:30:00Z","balanceAfter":1}]})")};
    };
  }
};

TEST_F(CreditViews, CardsFetchOncePerMinuteOnlyWithoutAValidCentreView) {
  PackageCreditCards cards(*ws, {}, {});
  spinEvents(5);
  // The balance and the month card share one request.
  EXPECT_EQ(take("GET /centers/c1/package-credits").size(), 1);
  EXPECT_EQ(cards.balanceCard()->valueText(), "100");
  EXPECT_EQ(cards.monthCard()->valueText(), "1.234");
  await(ws->refresh(true));
  EXPECT_TRUE(take("GET /centers/c1/package-credits").isEmpty());
  // Time alone sends nothing for the cards: the minute has to pass and a workspace refresh has to
  // follow.
  clock.advance(61'000);
  await(ws->refresh(true));
  EXPECT_EQ(take("GET /centers/c1/package-credits").size(), 1);

  centre["packageCreditView"] = json::parse(R"({"balance":-3,"unlimited":false,"exhausted":false,"unlimitedDaysLeft":0,"thisMonthDelivered":7})");
  await(ws->refresh(true));
  take();
  // With the minute over, a request would be due again, so its absence below shows that the
  // centre's own view is what stops it.
  clock.advance(61'000);
  await(ws->refresh(true));
  EXPECT_TRUE(take("GET /centers/c1/package-credits").isEmpty());
  // The figure is written with a true minus sign, not a hyphen. The caption says the credit is
  // used up although the view's exhausted flag is false, so a negative balance is enough.
  EXPECT_EQ(cards.balanceCard()->valueText(), "−3");
  EXPECT_EQ(cards.balanceCard()->captionText(), "Kontör bitti");
}

TEST_F(CreditViews, PageListsValidEntriesAndReloadsEveryMinute) {
  PackageCreditHistoryPage page(*ws);
  spinEvents(5);
  EXPECT_EQ(page.rowCount(), 1);
  EXPECT_TRUE(page.findChild<QWidget*>("package-credit-history-0"));
  EXPECT_EQ(take("GET /centers/c1/package-credits/history").size(), 1);
  // Unlike the cards, the page reloads by its own timer, with no workspace refresh.
  clock.advance(60'000);
  spinEvents(5);
  EXPECT_EQ(take("GET /centers/c1/package-credits/history").size(), 1);
}

// A minute's reload 50 times while loads come in: the history's lines are the same
// widgets showing the entry now at their place (the newest on top), the scroll stays,
// and the line that stops being the last gets its rule.
TEST_F(CreditViews, HistoryLinesStayThroughReloads) {
  theme::applyDesktopTheme(*qApp);
  int loads = 1;
  // The route holds loads by reference, so setting it later changes the next reply. Entries run
  // from the newest down, and entry i leaves a balance of 100 * i: with 9 loads the top line
  // carries 900.
  routes["GET /centers/c1/package-credits/history"] = [&](const QString&) {
    json::array entries;
    for (int i = loads; i >= 1; --i)
      entries.push_back(json::object{{"kind", "LOAD"}, {"at", "2024-03-05T21:30:00Z"}, {"balanceAfter", 100 * i}, {"packages", 100}});
    return Reply{200, json::value(json::object{{"entries", entries}})};
  };
  // The page as the settings screen makes it, in a place shorter than its lines.
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  const settings::PageContext context{*ws, &window, {}, {}, {}};
  QWidget* made = settings::externalPages().value(QStringLiteral("balance"))(context);
  column->addWidget(made);
  auto* scroll = qobject_cast<QScrollArea*>(made);
  auto* page = made->findChild<PackageCreditHistoryPage*>();
  ASSERT_TRUE(scroll && page) << "the page scrolls in its place";
  window.setFixedSize(600, 300);
  window.show();
  spinEvents(5);
  ASSERT_EQ(page->rowCount(), 1);
  // The guarded pointer turns null if the widget is deleted, which is how a line made again is
  // noticed further down.
  QPointer<QWidget> top = page->findChild<QWidget*>("package-credit-history-0");
  ASSERT_TRUE(top);
  // The rule under a line: the line's bottom row of pixels in the line colour.
  auto ruled = [](QWidget* line) {
    const QImage shot = line->grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() - 1) == theme::color(theme::line);
  };
  EXPECT_FALSE(ruled(top)) << "a lone line draws no rule";
  loads = 8;
  clock.advance(60'000);
  spinEvents(5);
  QPointer<QWidget> fifth = page->findChild<QWidget*>("package-credit-history-4");
  ASSERT_TRUE(fifth);
  for (int i = 0; i < 8; ++i) {
    auto* line = page->findChild<QWidget*>(QStringLiteral("package-credit-history-%1").arg(i));
    ASSERT_TRUE(line);
    EXPECT_GE(line->height(), line->minimumSizeHint().height()) << "line " << i << " is squeezed";
  }
  // Half way down, a jump to either end would show as a changed scroll value.
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
  const int scrolled = scroll->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  for (int i = 0; i < 50; ++i) {
    // The list alternates between 8 and 9 entries, so lines keep joining and leaving. The last
    // round has i = 49 and ends on 9, which the row count and the 900 below rely on.
    loads = 8 + i % 2;
    clock.advance(60'000);
    spinEvents(3);
  }
  ASSERT_TRUE(top && fifth) << "a reload made the lines again";
  EXPECT_EQ(page->rowCount(), 9);
  EXPECT_EQ(page->findChild<QWidget*>("package-credit-history-0"), top.data());
  bool topShowsNewest = false;
  for (QLabel* label : top->findChildren<QLabel*>())
    if (label->text().contains(QStringLiteral("900"))) topShowsNewest = true;
  EXPECT_TRUE(topShowsNewest) << "the top line shows the newest entry";
  EXPECT_TRUE(ruled(top)) << "no longer the last: its rule";
  EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
  // A second widget of the same name would mean that an old line was left behind beside the new
  // one.
  EXPECT_EQ(page->findChildren<QWidget*>("package-credit-history-0").size(), 1);
}

TEST_F(CreditViews, PageSaysWhenTheHistoryCouldNotBeRead) {
  routes["GET /centers/c1/package-credits/history"] = [](const QString&) { return Reply{403, {}, "FORBIDDEN", "Yetkiniz yok."}; };
  PackageCreditHistoryPage page(*ws);
  spinEvents(5);
  // The page shows its own sentence, not the message the 403 reply carries.
  EXPECT_EQ(page.emptyText(), "Geçmiş şu an alınamadı.");
}

TEST_F(CreditViews, ACentreIdThatIsNoPathSegmentSendsNothing) {
  // ".." would climb out of /centers/ (to "/package-credits"); "." folds away.
  for (const char* id : {"..", "."}) {
    // The id is changed in both the user and the centre record, and the check after the refresh
    // makes sure the workspace really took it; otherwise the case would pass without testing the
    // id.
    me["centerId"] = id;
    centre["id"] = id;
    await(ws->refresh(true));
    ASSERT_EQ(ws->centerId(), QString::fromLatin1(id));
    // Drops the refresh's own requests, so only those of the cards and the page are looked at.
    log.clear();
    PackageCreditCards cards(*ws, {}, {});
    PackageCreditHistoryPage page(*ws);
    spinEvents(5);
    // The filter matches the bare name and not the full path, so a request that had climbed out of
    // /centers/ would be caught too.
    EXPECT_TRUE(take().filter("package-credits").isEmpty()) << id;
    EXPECT_EQ(page.emptyText(), "Geçmiş şu an alınamadı.") << id;
  }
}

}  // namespace
