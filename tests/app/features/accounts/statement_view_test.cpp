// The account summary: the frame's tabs and shared period, the income tab and the
// restaurant sales tab, over a scripted service.
#include "app/kit/forms/forms_fixture.h"

#include "core/url_launcher.h"
#include "features/accounts/center_income_view.h"
#include "features/accounts/courier_accounts_view.h"
#include "features/accounts/restaurant_accounts_view.h"
#include "features/accounts/sales_body.h"
#include "features/accounts/share_row.h"
#include "features/accounts/sales_view.h"
#include "features/accounts/statement_view.h"
#include "kit/forms/money_tile.h"
#include "kit/forms/plain_table.h"
#include "kit/notice_host.h"
#include "kit/resource_view.h"
#include "support/drawn_texts.h"
#include "support/money_figures.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

// Lets the test library print a QString as text when a comparison fails. It has to stand outside
// the unnamed namespace, since it is found through the namespace of QString itself.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using namespace forms_test;
using velmora::test::waitUntil;

// One delivered order with the number in both its id and its code, so rows made from different
// numbers are distinct. The default time is 11:05 UTC, which the tables show as 14:05.
json::object orderRow(int i, const char* createdAt = "2024-03-05T11:05:00Z") {
  return json::object{{"id", "o" + std::to_string(i)}, {"displayCode", "KDK-" + std::to_string(i)},
                      {"createdAt", createdAt}, {"restaurantId", "r1"}, {"restaurantName", "Lezzet"},
                      {"source", "GETIR_YEMEK"}, {"amountKurus", 12500}, {"paymentKind", "CASH"},
                      {"fulfillment", "COURIER"}, {"outcome", "DELIVERED"}, {"status", "DELIVERED"}};
}

// Builds a sales reply whose items run from `from` to `from + count - 1`. The total is given
// separately, so a reply can be one page of a longer list: (100, 100, 250) holds o100 to o199 of
// 250. Reusing numbers gives repeated orders.
json::object salesReply(int from, int count, qint64 total, const char* fromDate = "2024-03-05",
                        const char* toDate = "2024-03-05") {
  json::array items;
  for (int i = from; i < from + count; ++i) items.push_back(orderRow(i));
  return json::object{{"range", json::object{{"fromDate", fromDate}, {"toDate", toDate}}},
                      {"scope", "CENTER"},
                      {"availableSources", json::array{"GETIR_YEMEK", "MANUAL"}},
                      {"totals", json::object{{"orderCount", total}, {"grossKurus", 125000}}},
                      {"byPayment", json::array{json::object{{"kind", "CASH"}, {"count", 3}, {"amountKurus", 37500}}}},
                      {"bySource", json::array{json::object{{"source", "GETIR_YEMEK"}, {"count", 3}, {"amountKurus", 37500}}}},
                      {"orders", json::object{{"total", total}, {"items", items}}}};
}

// Puts the statement screens into a window over a scripted service. A read goes through the
// handler set up below to `statements`, which answers from the path and query; where it has no
// answer, or holding is on, the request stays open for the test to answer by hand. Links the
// screens open end up in the recording launcher.
class StatementScreen : public FormsFixture {
 protected:
  RecordingUrlLauncher launcher;
  QWidget window;
  std::unique_ptr<components::NoticeHost> host;
  // Replies of the statement reads, by path prefix; a read without one stays in flight.
  std::function<std::optional<json::value>(const QString& pathAndQuery)> statements;
  // Goes before `statements`: while it is set, no statement read is answered by the handler, even
  // if a function is there.
  bool holdStatements = false;

  // The base set-up comes first, because the notice host and the handler use its clock and its
  // service.
  void SetUp() override {
    FormsFixture::SetUp();
    url_launcher::setCurrent(&launcher);
    host = std::make_unique<components::NoticeHost>(&window, clock);
    centre.on(
        "GET", QString(),
        [this](const http::Request& r) -> std::optional<http::Response> {
          // The query is kept in its encoded form, so `statements` sees it as it was sent.
          const QString target =
              r.url.path() + (r.url.hasQuery() ? QStringLiteral("?") + r.url.query(QUrl::FullyEncoded) : QString());
          if (holdStatements || !statements) return std::nullopt;
          if (auto v = statements(target)) return velmora::test::FakeCentre::reply(*v);
          return std::nullopt;
        },
        [](const http::Request& r) { return r.url.path().contains(QLatin1String("/statements/")); });
    // Exports are held back, so a test can look at the screen while one is running and then answer
    // it itself.
    centre.hold("POST", QStringLiteral("/statements/exports"));
    window.resize(1280, 900);
  }
  // The launcher is a member that other code reaches through a plain pointer, so that pointer is
  // cleared before the fixture goes. The host is released before the base clears up, since it was
  // made with the base's clock.
  void TearDown() override {
    url_launcher::setCurrent(nullptr);
    host.reset();
    FormsFixture::TearDown();
  }
  // The statement open on its income tab in the window; every statement read is answered
  // with `incomeReply` as it stands when asked.
  json::value incomeReply = json::object{};
  // Sets `statements`, so a test with a reply function of its own has to make the view itself. The
  // view is a child of the window, which deletes it unless the test does so earlier.
  StatementView* showIncome() {
    statements = [this](const QString&) { return std::optional<json::value>(incomeReply); };
    auto* view = new StatementView(*ws, StatementTab::income, {}, &window);
    window.show();
    spinEvents();
    return view;
  }
  // The cast is not checked: it relies on the page of the income tab being a CenterIncomeView.
  static CenterIncomeView* incomeOf(StatementView* view) {
    return static_cast<CenterIncomeView*>(view->page(StatementTab::income));
  }
  // Lists the full targets in the order they were sent, so `back()` is the newest request and the
  // size tells whether another one went out.
  std::vector<QString> targets(const QString& method, const QString& path) const {
    std::vector<QString> out;
    for (int i : http->matching(method, path)) out.push_back(http->at(i).target());
    return out;
  }
};

TEST_F(StatementScreen, OpensOnIncomeOnlyAndSharesOnePeriodWithTheAccountTabs) {
  auto* view = showIncome();
  auto* income = incomeOf(view);
  EXPECT_TRUE(view->isBuilt(StatementTab::income));
  EXPECT_FALSE(view->isBuilt(StatementTab::sales));
  EXPECT_EQ(targets("GET", "/statements/center"), std::vector<QString>{"/v1/statements/center?period=THIS_MONTH"});
  EXPECT_TRUE(targets("GET", "/statements/sales").empty()) << "only Gelir loads at first";

  // Goes to the sales tab and back, so that both pages are built before the period changes; only
  // then can the test see which of the two follows it.
  view->select(StatementTab::sales);
  spinEvents();
  view->select(StatementTab::income);
  auto* sales = static_cast<SalesView*>(view->page(StatementTab::sales));
  EXPECT_EQ(sales->query(), QStringLiteral("period=TODAY&limit=100&offset=0")) << "the sales tab keeps a period of its own";

  // The period set on the frame reaches the income page, while the sales page stays on TODAY.
  view->setPeriod({QStringLiteral("THIS_WEEK"), std::nullopt});
  spinEvents();
  EXPECT_EQ(income->period().period, QStringLiteral("THIS_WEEK"));
  EXPECT_EQ(sales->filters().period, QStringLiteral("TODAY"));
  EXPECT_EQ(view->page(StatementTab::sales), sales) << "a built page stays";

  // A restaurant asked for elsewhere opens its tab, whose page takes the request (and clears it).
  ws->statementRequest().setValue(StatementRequest{false, QStringLiteral("r1"), QStringLiteral("Lezzet")});
  EXPECT_EQ(view->tab(), StatementTab::restaurants);
  auto* restaurants = qobject_cast<RestaurantAccountsView*>(view->page(StatementTab::restaurants));
  ASSERT_NE(restaurants, nullptr);
  ASSERT_TRUE(restaurants->selected().has_value());
  EXPECT_EQ(restaurants->selected()->first, QStringLiteral("r1"));
  EXPECT_FALSE(ws->statementRequest().value().has_value());
  EXPECT_EQ(view->tab(), StatementTab::restaurants);

  // A request waiting before the screen is built picks its first tab.
  delete view;
  ws->statementRequest().setValue(StatementRequest{true, QStringLiteral("k1"), QStringLiteral("Ayşe")});
  StatementView fresh(*ws, StatementTab::income, {});
  EXPECT_EQ(fresh.tab(), StatementTab::couriers) << "a waiting request picks the first tab";
  auto* couriers = qobject_cast<CourierAccountsView*>(fresh.page(StatementTab::couriers));
  ASSERT_NE(couriers, nullptr);
  ASSERT_TRUE(couriers->chosen().has_value());
  EXPECT_EQ(couriers->chosen()->first, QStringLiteral("k1"));
}

TEST_F(StatementScreen, IncomeShowsZerosForAnEmptyReplyAndADayRowNarrowsThePeriod) {
  // The reply is still an empty object here, so each figure checked first is what the page makes
  // of a missing field.
  auto* view = showIncome();
  auto* income = incomeOf(view);
  const auto tile = [&](const char* key) { return income->findChild<MoneyTile*>(QString::fromLatin1(key)); };
  const auto caption = [&](const char* key) {
    return income->findChild<QLabel*>(QString::fromLatin1(key) + QStringLiteral("-caption"))->text();
  };
  EXPECT_EQ(tile("income-fee")->valueText(), QStringLiteral("0,00 ₺"));
  EXPECT_EQ(caption("income-fee"), QStringLiteral("0 teslimat"));
  EXPECT_EQ(caption("income-courier-pay"), QStringLiteral("Teslimat 0,00 ₺"));
  EXPECT_EQ(tile("income-credits")->valueText(), QStringLiteral("0 kullanıldı"));
  EXPECT_EQ(caption("income-credits"), QStringLiteral("Kalan 0 kontör"));
  // No credits remain, so the figure is in the danger colour although nothing is wrong with the
  // reply.
  EXPECT_EQ(tile("income-credits")->valueLabel()->palette().color(QPalette::WindowText), theme::color(theme::danger));
  // Visibility is asked relative to the page, so the answer does not depend on whether the page
  // itself is on screen.
  EXPECT_FALSE(income->findChild<QWidget*>(QStringLiteral("income-overdue"))->isVisibleTo(income));
  EXPECT_FALSE(income->findChild<QLabel*>(QStringLiteral("income-range"))->isVisibleTo(income));
  EXPECT_TRUE(income->findChild<QLabel*>(QStringLiteral("income-not-billed"))->text().endsWith(QStringLiteral(": yok.")));
  EXPECT_EQ(income->excelButton()->toolTip().contains(QStringLiteral("Gelir · Bu ay (Özet, Günler, Restoranlar, Kuryeler)")), true);

  // A fuller reply with some odd rows: a loss, a day row whose key is no day, and a restaurant
  // with a fee of zero.
  incomeReply = json::parse(
      R"({"income":{"marginKurus":-12345,"deliveryCount":1234,"feeKurus":100,"returnFeeKurus":50,"extraPayKurus":300},
      "packageCredits":{"usedCount":1234567,"remaining":5},
      "range":{"period":"THIS_MONTH","fromDate":"2024-03-01","toDate":"2024-03-31"},
      "position":{"restaurants":{"receivableKurus":500,"receivableCount":2,"overdueCount":3,"overdueReceivableKurus":200}},
      "byDay":[{"day":"2024-03-05","deliveryCount":4,"feeKurus":1000,"courierPayKurus":2000,"marginKurus":-1000},{"day":"toplam"}],
      "restaurants":[{"restaurantId":"r0","restaurantName":"Sıfır","feeKurus":0},{"restaurantId":"r1","restaurantName":"Lezzet","feeKurus":900,"deliveryCount":3}],
      "notBilled":{"count":6,"byFulfillment":[{"label":"Gel-al","count":4},{"label":"Pazaryeri kuryesi","count":2}]}})");
  income->reload();
  spinEvents();
  EXPECT_EQ(tile("income-margin")->valueText(), QStringLiteral("−123,45 ₺"));
  EXPECT_EQ(tile("income-margin")->valueLabel()->palette().color(QPalette::WindowText), theme::color(theme::warning));
  // The 50 kuruş of returned fees appear as 0,50 ₺ inside the caption. The count of 1234 stays
  // without a thousands dot here, while the credits tile groups its number.
  EXPECT_EQ(caption("income-fee"), QStringLiteral("1234 teslimat · iade bedeli 0,50 ₺ dahil"));
  EXPECT_EQ(tile("income-credits")->valueText(), QStringLiteral("1.234.567 kullanıldı"));
  // Money that is owed to the centre, here 5,00 ₺, is drawn in the success colour. The couriers'
  // cash is missing from the reply, counts as zero and keeps the plain ink.
  EXPECT_EQ(tile("where-restaurants-receivable")->valueLabel()->palette().color(QPalette::WindowText), theme::color(theme::success));
  EXPECT_EQ(tile("where-couriers-cash")->valueLabel()->palette().color(QPalette::WindowText), theme::color(theme::ink));
  // The end is the morning after the last day: a month to 31.03. is written as ending on 01.04. at
  // 04:00.
  EXPECT_EQ(income->findChild<QLabel*>(QStringLiteral("income-range"))->text(), QStringLiteral("01.03.2024 Cuma 04:00 – 01.04.2024 04:00"));
  EXPECT_TRUE(income->findChild<QLabel*>(QStringLiteral("income-not-billed"))->text().endsWith(QStringLiteral("Gel-al 4 · Pazaryeri kuryesi 2.")));
  EXPECT_EQ(income->findChild<QWidget*>(QStringLiteral("income-restaurant-r0")), nullptr) << "a zero fee is not a top restaurant";

  auto* day = income->findChild<QWidget*>(QStringLiteral("income-day-2024-03-05"));
  ASSERT_NE(day, nullptr);
  // A click on a day row makes that day both ends of a CUSTOM range. It is set on the frame, so
  // the Excel hint and the next request follow it.
  QTest::mouseClick(day, Qt::LeftButton);
  spinEvents();
  EXPECT_EQ(view->period(), (StatementPeriod{QStringLiteral("CUSTOM"), forms::DateRange{QDate(2024, 3, 5), QDate(2024, 3, 5)}}));
  EXPECT_TRUE(income->excelButton()->toolTip().contains(QStringLiteral("Gelir · 05.03.2024 (Özet, Günler, Restoranlar, Kuryeler)")));
  EXPECT_EQ(targets("GET", "/statements/center").back(), QStringLiteral("/v1/statements/center?period=CUSTOM&from=2024-03-05&to=2024-03-05"));
  const auto before = targets("GET", "/statements/center").size();
  // The row "toplam" can be clicked too, but its key gives no date, so no request may go out.
  QTest::mouseClick(income->findChild<QWidget*>(QStringLiteral("income-day-toplam")), Qt::LeftButton);
  spinEvents();
  EXPECT_EQ(targets("GET", "/statements/center").size(), before) << "a row that is no day changes nothing";

  // The cards stand side by side from a content width of 1000.
  auto* content = income->findChild<QWidget*>(QStringLiteral("income-body"));
  // What the frame and margins take from the width. Adding it to the wanted content width lets the
  // test hit the limit exactly, with 999 on one side and 1000 on the other.
  const int chrome = view->width() - content->width();
  view->resize(999 + chrome, 900);
  spinEvents();
  ASSERT_EQ(content->width(), 999);
  EXPECT_FALSE(income->cardsSideBySide());
  view->resize(1000 + chrome, 900);
  spinEvents();
  ASSERT_GE(content->width(), 1000);  // without the scroll bar the side-by-side cards may be wider
  EXPECT_TRUE(income->cardsSideBySide());

  // The click goes through the workspace's statement request: the frame opens the restaurants tab,
  // and the page built there takes the request and clears it.
  QTest::mouseClick(income->findChild<QWidget*>(QStringLiteral("income-restaurant-r1")), Qt::LeftButton);
  EXPECT_EQ(view->tab(), StatementTab::restaurants);
  auto* restaurants = qobject_cast<RestaurantAccountsView*>(view->page(StatementTab::restaurants));
  ASSERT_NE(restaurants, nullptr);
  ASSERT_TRUE(restaurants->selected().has_value()) << "the restaurants page took the request";
  EXPECT_EQ(restaurants->selected()->first, QStringLiteral("r1"));
  EXPECT_FALSE(ws->statementRequest().value().has_value());
}

// The margin tile writes a loss with its minus sign at both ends of the 64-bit range, and
// a margin beyond it as "—", never 0.
TEST_F(StatementScreen, TheMarginIsWrittenOutAtTheEndsOfTheRange) {
  auto* income = incomeOf(showIncome());
  struct Case {
    const char* margin;
    const char* shown;
  } cases[] = {
      {"-9223372036854775808", "−92.233.720.368.547.758,08 ₺"},
      {"9223372036854775807", "92.233.720.368.547.758,07 ₺"},
      {"-1", "−0,01 ₺"},
      {"9223372036854775808", "—"},
      {"-1e300", "—"},
  };
  for (const Case& c : cases) {
    // The margin is put into the text as written, so it passes through the parser as a service's
    // reply would, with no conversion to a C++ number on the way.
    incomeReply = json::parse(std::string(R"({"income":{"marginKurus":)") + c.margin + "}}");
    income->reload();
    spinEvents();
    EXPECT_EQ(income->findChild<MoneyTile*>(QStringLiteral("income-margin"))->valueText(), QString::fromUtf8(c.shown))
        << c.margin;
  }
}

// Every money figure of the income page beyond the 64-bit range or otherwise unreadable
// shows "—" (a caption or the income sentence keeps its clause with "—", a top restaurant of
// an unknown fee stays listed), never 0; a figure that is read is written as it is.
TEST_F(StatementScreen, IncomeFiguresThatCannotBeReadShowAsNoValue) {
  auto* income = incomeOf(showIncome());
  const auto tile = [&](const char* key) {
    return income->findChild<MoneyTile*>(QString::fromLatin1(key))->valueText();
  };
  const auto caption = [&](const char* key) {
    return income->findChild<QLabel*>(QString::fromLatin1(key) + QStringLiteral("-caption"))->text();
  };
  // The page holds several tables, so the cell is taken from the first one that knows the row. A
  // missing cell gives a marked text, which makes the comparison fail with a readable message
  // instead of a crash.
  const auto cell = [&](const char* row, int column) {
    const QLabel* label = nullptr;
    for (auto* table : income->findChildren<PlainTable*>())
      if (!label) label = table->cell(QString::fromLatin1(row), column);
    return label ? label->text() : QStringLiteral("<no cell>");
  };
  const auto cases = velmora::test::storedMoneyFigures();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.figure);
    const std::string f = c.figure;
    // The same figure stands in each money field while the counts stay ordinary, so a place that
    // fails shows its own way of reading money. The counts also keep the captions and the overdue
    // line on the page.
    incomeReply =
        json::parse(R"({"income":{"deliveryCount":2,"feeKurus":)" + f + R"(,"returnFeeKurus":)" + f +
                    R"(,"earningKurus":)" + f + R"(,"extraPayKurus":)" + f + R"(,"courierPayKurus":)" + f + R"(},
        "position":{"restaurants":{"receivableKurus":)" +
                    f + R"(,"payableKurus":)" + f + R"(,"overdueCount":1,"overdueReceivableKurus":)" + f +
                    R"(,"overduePayableKurus":)" + f + R"(},
          "couriers":{"cashKurus":)" +
                    f + R"(,"payableKurus":)" + f + R"(}},
        "byDay":[{"day":"2024-03-05","deliveryCount":4,"feeKurus":)" +
                    f + R"(,"courierPayKurus":)" + f + R"(,"marginKurus":)" + f + R"(}],
        "restaurants":[{"restaurantId":"r1","restaurantName":"Lezzet","deliveryCount":3,"feeKurus":)" +
                    f + "}]}");
    income->reload();
    spinEvents();
    const QString shown = QString::fromUtf8(c.shown);
    const QString sentence = income->findChild<QLabel*>(QStringLiteral("income-sentence"))->text();
    // Both places marked %1 are filled by the one call, so the fee and the courier pay of the
    // sentence are checked together.
    EXPECT_TRUE(sentence.contains(
        QStringLiteral("teslimattan %1 hizmet bedeli kazandınız; kuryelere %1 hak ediş yazıldı").arg(shown)))
        << sentence.toStdString();
    EXPECT_EQ(tile("income-fee"), shown);
    EXPECT_EQ(caption("income-fee"), QStringLiteral("2 teslimat · iade bedeli %1 dahil").arg(shown));
    EXPECT_EQ(tile("income-courier-pay"), shown);
    EXPECT_EQ(caption("income-courier-pay"), QStringLiteral("Teslimat %1 · iptal ve iade %1").arg(shown));
    for (const char* where :
         {"where-restaurants-receivable", "where-restaurants-payable", "where-couriers-cash", "where-couriers-payable"})
      EXPECT_EQ(tile(where), shown) << where;
    // The label is found by its first word, as the overdue box may hold other labels. If there is
    // none, the text stays empty and the comparison below fails.
    QString overdue;
    for (auto* label : income->findChild<QWidget*>(QStringLiteral("income-overdue"))->findChildren<QLabel*>())
      if (label->text().startsWith(QStringLiteral("Vadesi"))) overdue = label->text();
    EXPECT_EQ(overdue, QStringLiteral("Vadesi geçen 1 restoran hesabı var · alacak %1 · borç %1.").arg(shown));
    // Columns 2, 3 and 4 are the fee, the courier pay and the margin of the day.
    for (int column : {2, 3, 4}) EXPECT_EQ(cell("income-day-2024-03-05", column), shown) << column;
    EXPECT_EQ(cell("income-restaurant-r1", 2), shown);
  }
}

// A figure too wide for its cell keeps its sign and leading digits and is cut at the right
// with "…", never clipped at its start: the "Kalan" of the most negative margin, and a fee
// as wide, in a narrow days table; a figure that fits is drawn whole.
TEST_F(StatementScreen, AFigureTooWideForItsCellKeepsItsSignAndLeadingDigits) {
  incomeReply = json::parse(R"({"byDay":[{"day":"2024-03-05","deliveryCount":1,"feeKurus":9223372036854775807,
      "courierPayKurus":100,"marginKurus":-9223372036854775808}]})");
  // The window is made narrow before the view is shown, so the days table gets its small width
  // from the first layout on.
  window.resize(640, 900);
  auto* income = incomeOf(showIncome());
  spinEvents();
  // Picks the days table as the one that has a cell for this day, since the page has other tables
  // as well.
  PlainTable* days = nullptr;
  for (auto* table : income->findChildren<PlainTable*>())
    if (table->cell(QStringLiteral("income-day-2024-03-05"), 0)) days = table;
  ASSERT_TRUE(days);
  struct Case {
    int column;
    const char* full;
  } cases[] = {{4, "−92.233.720.368.547.758,08 ₺"}, {2, "92.233.720.368.547.758,07 ₺"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    QLabel* cell = days->cell(QStringLiteral("income-day-2024-03-05"), c.column);
    ASSERT_TRUE(cell);
    const QString full = QString::fromUtf8(c.full);
    EXPECT_EQ(cell->text(), full);
    // The label's text stays complete even when it is cut, so the test looks at what is really
    // painted.
    const QString drawn = velmora::test::drawnTexts(cell).join(QString());
    ASSERT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString() << " in " << cell->width() << " px";
    // Four characters are the least that still say something: with the minus sign, two digits and
    // the "…", for example.
    EXPECT_GE(drawn.size(), 4) << drawn.toStdString();
    // Without the final "…" the painted text must be the beginning of the full one. A figure cut
    // at its left end would lose its sign and fail here.
    EXPECT_TRUE(full.startsWith(drawn.chopped(1))) << drawn.toStdString();
  }
  // The courier pay of 100 kuruş fits the same narrow table, so nothing may be cut from it.
  QLabel* pay = days->cell(QStringLiteral("income-day-2024-03-05"), 3);
  EXPECT_EQ(velmora::test::drawnTexts(pay).join(QString()), QStringLiteral("1,00 ₺"));
}

// "Yenile" 50 times over a day that goes on: the day and restaurant rows are the same
// widgets (the one under the pointer stays hovered) with the newest figures, the scroll
// stays, a restaurant that climbs takes its row along, and a click runs on the newest row.
TEST_F(StatementScreen, IncomeRowsStayThroughReloads) {
  int turn = 0;
  // Reads `turn` when it is asked, so each reload gets newer figures for 5 March and for Moda
  // while the other rows stay the same.
  statements = [&](const QString&) {
    json::object reply{
        {"income", json::object{{"deliveryCount", turn}}},
        {"byDay", json::array{json::object{{"day", "2024-03-04"}, {"deliveryCount", 9}, {"feeKurus", 900}},
                              json::object{{"day", "2024-03-05"}, {"deliveryCount", turn}, {"feeKurus", 100 * turn},
                                           {"courierPayKurus", 50 * turn}, {"marginKurus", 50 * turn}}}},
        {"restaurants", json::array{json::object{{"restaurantId", "r1"}, {"restaurantName", "Lezzet"}, {"feeKurus", 1000},
                                                 {"deliveryCount", 10}},
                                    json::object{{"restaurantId", "r2"}, {"restaurantName", "Moda"},
                                                 {"feeKurus", 40 * turn + 1}, {"deliveryCount", turn}}}}};
    // From turn 26 on Moda is listed first; its fee is then 40 · 26 + 1 = 1041 against Lezzet's
    // 1000. The row must move without being made again.
    if (turn > 25) std::swap(reply["restaurants"].as_array()[0], reply["restaurants"].as_array()[1]);
    return std::optional<json::value>(json::value(reply));
  };
  // Made here and not by `showIncome()`, which would replace the reply function set above.
  auto* view = new StatementView(*ws, StatementTab::income, {}, &window);
  // The small height forces the page to scroll; without that the check on the scroll position
  // would prove nothing.
  view->resize(900, 420);
  window.resize(900, 420);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  spinEvents();
  auto* income = static_cast<CenterIncomeView*>(view->page(StatementTab::income));
  auto* scroll = income->findChild<QScrollArea*>(QStringLiteral("income-content"));
  ASSERT_TRUE(scroll);
  // These pointers turn null when their widget is deleted, which is how the test notices a row
  // that was thrown away and rebuilt.
  QPointer<QWidget> day = income->findChild<QWidget*>(QStringLiteral("income-day-2024-03-05"));
  QPointer<QWidget> moda = income->findChild<QWidget*>(QStringLiteral("income-restaurant-r2"));
  ASSERT_TRUE(day && moda);
  // A row is a direct child of its table and its object name is its key, so the cell can be asked
  // for again after each change.
  const auto cell = [](QWidget* row, int column) {
    return qobject_cast<PlainTable*>(row->parentWidget())->cell(row->objectName(), column);
  };
  QPointer<QLabel> fee = cell(day, 2);
  ASSERT_TRUE(fee);
  scroll->ensureWidgetVisible(day, 0, 0);
  spinEvents();
  const int scrolled = scroll->verticalScrollBar()->value();
  // A position of 0 would also be kept by a page that jumps to the top on reload, so it must be
  // above 0 here.
  ASSERT_GT(scrolled, 0);
  QTest::mouseMove(day, QPoint(4, day->height() / 2));
  // Hover arrives with the events of the window system, so the test waits for it, up to two
  // seconds, instead of expecting it at once.
  ASSERT_TRUE(waitUntil([&] { return day->underMouse(); }, 2000));

  // The last reply read in the loop is that of turn 50: a fee of 100 · 50 = 5000 kuruş, or 50,00
  // ₺, and 50 deliveries. Afterwards `turn` is 51, but no reply uses it until the click below
  // sends another read.
  for (turn = 1; turn <= 50; ++turn) {
    income->reload();
    spinEvents(3);
  }
  ASSERT_TRUE(day && moda && fee) << "a reload made the rows again";
  EXPECT_EQ(income->findChild<QWidget*>(QStringLiteral("income-day-2024-03-05")), day.data());
  EXPECT_EQ(fee->text(), QStringLiteral("50,00 ₺"));
  EXPECT_EQ(cell(day, 1)->text(), QStringLiteral("50"));
  EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
  EXPECT_TRUE(day->underMouse()) << "the row under the pointer stays hovered";
  EXPECT_LT(moda->y(), income->findChild<QWidget*>(QStringLiteral("income-restaurant-r1"))->y()) << "Moda climbed to the top";
  // Exactly one widget may carry the name; a second one would mean that a new row was put beside
  // the old one.
  EXPECT_EQ(income->findChildren<QWidget*>(QStringLiteral("income-day-2024-03-05")).size(), 1);

  const auto before = targets("GET", "/statements/center").size();
  // Clicks the row that has lived through the 50 reloads, so its handler must still reach the
  // frame and set the period.
  QTest::mouseClick(day, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  spinEvents();
  EXPECT_EQ(view->period(), (StatementPeriod{QStringLiteral("CUSTOM"), forms::DateRange{QDate(2024, 3, 5), QDate(2024, 3, 5)}}));
  EXPECT_GT(targets("GET", "/statements/center").size(), before);
}

// Runs the sales screen with each read held open. A test opens the screen, answers reads one at a
// time with `answerSales()` and looks at the rows after each, which lets it place a filter change
// between a request and its reply.
class SalesScreen : public StatementScreen {
 protected:
  SalesView* sales = nullptr;
  std::vector<std::pair<QString, json::object>> pages;  // query -> reply, answered in order

  // Holding must be on before the view is made, because it sends its first read on opening. After
  // this call that read is waiting, and the test has to answer it before any rows appear.
  void open() {
    holdStatements = true;
    sales = new SalesView(*ws, {}, {}, &window);
    window.show();
    spinEvents();
  }
  // Answers the oldest statement read in flight with the reply.
  void answerSales(const json::object& reply) {
    for (int i = 0; i < http->size(); ++i) {
      if (http->at(i).pending() && http->at(i).target().contains(QLatin1String("/statements/sales"))) {
        http->reply(i, 200, wrap(reply));
        spinEvents();
        return;
      }
    }
    ADD_FAILURE() << "no sales read in flight";
  }
  // Reads the ids in the order in which the view holds its rows.
  QStringList shownIds() const {
    QStringList ids;
    for (const auto* row : sales->rows()) ids << QString::fromStdString(std::string(row->at("id").as_string()));
    return ids;
  }
};

TEST_F(SalesScreen, TheFiltersMakeTheQueryAndTheExportBody) {
  open();
  EXPECT_EQ(targets("GET", "/statements/sales").back(), QStringLiteral("/v1/statements/sales?period=TODAY&limit=100&offset=0"));
  answerSales(salesReply(0, 3, 3));
  // The picker is scripted: the range is put in its queue first, and choosing CUSTOM then takes it
  // as the user's answer.
  pickers.ranges.push_back(forms::DateRange{QDate(2024, 3, 1), QDate(2024, 3, 5)});
  sales->choosePeriod(QStringLiteral("CUSTOM"));
  spinEvents();
  // The filters change one after another while earlier reads are still open; the newest request
  // must carry them all together.
  sales->chooseRestaurant(QStringLiteral("r1"));
  sales->chooseSources({"GETIR_YEMEK", "MANUAL"});
  sales->choosePayments({"CASH", "POS"});
  spinEvents();
  EXPECT_EQ(targets("GET", "/statements/sales").back(),
            QStringLiteral("/v1/statements/sales?period=CUSTOM&from=2024-03-01&to=2024-03-05&restaurantId=r1&"
                           "sources=GETIR_YEMEK,MANUAL&payments=CASH,POS&limit=100&offset=0"));
  EXPECT_EQ(sales->restaurantMenu()->label(), QStringLiteral("Restoran: Lezzet"));
  EXPECT_EQ(sales->platformMenu()->label(), QStringLiteral("Platform: 2 seçili"));
  EXPECT_EQ(sales->paymentMenu()->label(), QStringLiteral("Ödeme: 2 seçili"));

  // Two clicks and a direct call come before any reply, so the guard has to work in the function
  // itself and not just through the disabled button.
  QTest::mouseClick(sales->excelButton(), Qt::LeftButton);
  QTest::mouseClick(sales->excelButton(), Qt::LeftButton);
  sales->excel();
  spinEvents();
  const auto exports = http->matching(QStringLiteral("POST"), QStringLiteral("/statements/exports"));
  ASSERT_EQ(exports.size(), 1u) << "one export at a time";
  EXPECT_EQ(bodyOf(exports[0]), json::parse(R"({"kind":"SALES","period":"CUSTOM","from":"2024-03-01","to":"2024-03-05",
                                               "id":"r1","sources":["GETIR_YEMEK","MANUAL"],"payments":["CASH","POS"]})"));
  EXPECT_FALSE(sales->excelButton()->isEnabled());
  // The path in the reply is relative to the service. The launcher has to receive it as a full URL
  // with the /v1 prefix.
  http->reply(exports[0], 201, wrap(json::object{{"path", "/statements/exports/abc/download"}}));
  spinEvents();
  EXPECT_FALSE(sales->exporting());
  ASSERT_EQ(launcher.opened.size(), 1u);
  EXPECT_EQ(launcher.opened[0].toString(), QStringLiteral("https://svc.test/v1/statements/exports/abc/download"));

  // A restaurant that left the workspace keeps a label.
  sales->chooseRestaurant(QStringLiteral("gone"));
  EXPECT_EQ(sales->restaurantMenu()->label(), QStringLiteral("Restoran: Seçili restoran"));
}

TEST_F(SalesScreen, FurtherPagesMergeWithoutRepeatsAndAFilterChangeDropsThem) {
  open();
  answerSales(salesReply(0, 100, 250));
  ASSERT_EQ(sales->rows().size(), 100u);
  // The second call comes while the first page request is still open and must not send another:
  // two reads in total, the opening one included.
  sales->loadMore();
  sales->loadMore();  // one at a time
  spinEvents();
  EXPECT_EQ(targets("GET", "/statements/sales").size(), 2u);
  EXPECT_EQ(targets("GET", "/statements/sales").back(), QStringLiteral("/v1/statements/sales?period=TODAY&limit=100&offset=100"));
  answerSales(salesReply(100, 100, 250));
  EXPECT_EQ(sales->rows().size(), 200u);

  // A page of repeats adds nothing; the next offset counts distinct rows.
  sales->loadMore();
  spinEvents();
  // Orders 150 to 199 are already in the list, so the count stays at 200. The next offset is then
  // 200 and not 250, which would skip the orders from 200 to 249.
  answerSales(salesReply(150, 50, 250));
  EXPECT_EQ(sales->rows().size(), 200u);
  sales->loadMore();
  spinEvents();
  EXPECT_EQ(targets("GET", "/statements/sales").back(), QStringLiteral("/v1/statements/sales?period=TODAY&limit=100&offset=200"));
  // With o200 to o249 the list reaches the total of 250, so there is nothing more to load and the
  // button goes.
  answerSales(salesReply(200, 50, 250));
  EXPECT_EQ(sales->rows().size(), 250u);
  EXPECT_FALSE(sales->body()->moreButton()->isVisibleTo(sales->body()));

  // "Yenile" keeps the further pages.
  sales->refresh();
  spinEvents();
  // The refresh reads the first page alone. Its 100 rows replace the old ones and the 150 further
  // rows stay behind them, which keeps 250.
  answerSales(salesReply(0, 100, 250));
  EXPECT_EQ(sales->rows().size(), 250u);

  // A page that answers after a filter change is dropped; the choice drops the pages.
  sales->loadMore();
  spinEvents();
  sales->chooseSources({"GETIR_YEMEK"});
  spinEvents();
  EXPECT_EQ(sales->rows().size(), 100u) << "the further pages are gone at once";
  answerSales(salesReply(250, 10, 260));  // the late further page
  EXPECT_EQ(sales->rows().size(), 100u);
  // This is the reply to the new choice: 100 rows of 120, so the button for more is back.
  answerSales(salesReply(0, 100, 120));  // the first page of the new choice
  EXPECT_EQ(shownIds().size(), 100);
  EXPECT_EQ(sales->body()->ordersTable()->rowCount(), 100);
  EXPECT_TRUE(sales->body()->moreButton()->isVisibleTo(sales->body()));
}

TEST_F(SalesScreen, ARangeOverAYearShowsTheErrorAndSendsNothing) {
  open();
  answerSales(salesReply(0, 1, 1));
  const auto before = targets("GET", "/statements/sales").size();
  // From 1 January 2024 to 1 January 2025 is one day too many when both ends count.
  pickers.ranges.push_back(forms::DateRange{QDate(2024, 1, 1), QDate(2025, 1, 1)});
  sales->choosePeriod(QStringLiteral("CUSTOM"));
  spinEvents();
  auto* error = sales->findChild<QLabel*>(QStringLiteral("sales-range-error"));
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), QStringLiteral("En fazla 1 yıl seçebilirsiniz."));
  EXPECT_EQ(targets("GET", "/statements/sales").size(), before);
  EXPECT_FALSE(sales->excelButton()->isEnabled());
  // Calls the export directly, past the disabled button, to make sure that the function refuses a
  // range in error too.
  sales->excel();
  EXPECT_TRUE(http->matching(QStringLiteral("POST"), QStringLiteral("/statements/exports")).empty());

  // A whole leap year is allowed. The error goes and the read that was held back is sent with the
  // new range.
  pickers.ranges.push_back(forms::DateRange{QDate(2024, 1, 1), QDate(2024, 12, 31)});
  sales->choosePeriod(QStringLiteral("CUSTOM"));
  spinEvents();
  EXPECT_FALSE(error->isVisible());
  EXPECT_EQ(targets("GET", "/statements/sales").back(),
            QStringLiteral("/v1/statements/sales?period=CUSTOM&from=2024-01-01&to=2024-12-31&limit=100&offset=0"));
  // The picker was asked twice. The second time it starts from the refused range, so the user can
  // correct that choice instead of starting over.
  ASSERT_EQ(pickers.rangeAsks.size(), 2u);
  EXPECT_EQ(pickers.rangeAsks[1].initial, (forms::DateRange{QDate(2024, 1, 1), QDate(2025, 1, 1)})) << "the picker opens on the last range";
}

TEST_F(SalesScreen, TheReportBodyReadsTheReply) {
  open();
  // The range covers several days and the scope is a single restaurant. The reply is then damaged
  // field by field before it is given to the view.
  auto reply = salesReply(0, 2, 2, "2024-03-01", "2024-03-05");
  reply["scope"] = "RESTAURANT";
  auto& items = reply["orders"].as_object()["items"].as_array();
  items[0].as_object()["outcome"] = "WEIRD";
  items[0].as_object().erase("fulfillment");
  items[1].as_object().erase("createdAt");
  reply["totals"].as_object()["discountKurus"] = 1500;
  reply["totals"].as_object()["grossKurus"] = 0;
  answerSales(reply);
  auto* orders = sales->body()->ordersTable();
  ASSERT_EQ(orders->rowCount(), 2);
  EXPECT_EQ(orders->columnCount(), 7) << "a restaurant's report has no restaurant column";
  // Over several days the time column carries the date as well; for a single day, further below,
  // it has just the time. 11:05 UTC is written as 14:05.
  EXPECT_EQ(orders->cellText(0, 0), QStringLiteral("05.03.2024 14:05"));
  // The order without a creation time shows a dash and keeps its row.
  EXPECT_EQ(orders->cellText(1, 0), QStringLiteral("—"));
  // An outcome the tables do not know is shown as its raw code, while a missing fulfilment leaves
  // its cell empty.
  EXPECT_EQ(orders->cellText(0, 6), QStringLiteral("WEIRD"));
  EXPECT_EQ(orders->cellText(0, 5), QString());
  EXPECT_EQ(orders->cellText(0, 2), QStringLiteral("Getir Yemek"));
  EXPECT_EQ(sales->body()->findChild<QLabel*>(QStringLiteral("sales-discount"))->text(), QStringLiteral("Site indirimi: −15,00 ₺"));
  auto* share = sales->body()->findChild<ShareRow*>(QStringLiteral("sales-source-GETIR_YEMEK"));
  ASSERT_NE(share, nullptr);
  // The source has 37500 kuruş but the turnover is 0, so the share must be 0 instead of a division
  // by zero.
  EXPECT_EQ(share->fraction(), 0.0) << "no turnover, no bar";
  // A part larger than the whole is held at 1.0, so the bar cannot grow past its row.
  EXPECT_EQ(ShareRow::shareOf(200, 100), 1.0);

  json::object tapped;
  SalesActions acts;
  acts.onOrder = [&](const json::object& o) { tapped = o; };
  // The body is used by itself from here on, without the screen and its requests; the test hands
  // it replies directly.
  SalesBody body(acts);
  auto single = salesReply(0, 1, 1);
  // The rows are pointers into `single`, so that object has to outlive them and its item list must
  // not change. Later replies are edited on a copy, and the pointers stay good.
  std::vector<const json::object*> rows{&single["orders"].as_object()["items"].as_array()[0].as_object()};
  body.setReply(single, rows, false);
  // A report for the whole centre has the restaurant column, which makes eight.
  EXPECT_EQ(body.ordersTable()->columnCount(), 8);
  EXPECT_EQ(body.ordersTable()->cellText(0, 0), QStringLiteral("14:05"));
  EXPECT_TRUE(body.findChild<QPushButton*>(QStringLiteral("sales-day-report"))->isVisibleTo(&body));
  body.ordersTable()->tapRow(0);
  // A tap passes on these six fields and leaves out the rest, such as the amount. The comparison
  // is on the written text, so their order counts too.
  EXPECT_EQ(json::serialize(tapped), R"({"id":"o0","displayCode":"KDK-0","restaurantId":"r1","source":"GETIR_YEMEK","status":"DELIVERED","createdAt":"2024-03-05T11:05:00Z"})");

  // A reload keeps the source and payment lines (and the pointer's hover on them) and
  // shows the newest figures in them; a line that left goes.
  QPointer<ShareRow> source = body.findChild<ShareRow*>(QStringLiteral("sales-source-GETIR_YEMEK"));
  QPointer<QWidget> cash = body.findChild<QWidget*>(QStringLiteral("sales-payment-CASH"));
  ASSERT_TRUE(source && cash);
  body.setReply(single, rows, false);
  EXPECT_EQ(body.findChild<ShareRow*>(QStringLiteral("sales-source-GETIR_YEMEK")), source.data());
  EXPECT_EQ(body.findChild<QWidget*>(QStringLiteral("sales-payment-CASH")), cash.data());
  auto more = single;
  more["byPayment"].as_array().push_back(json::object{{"kind", "ONLINE"}, {"count", 1}, {"amountKurus", 9000}});
  more["bySource"].as_array()[0].as_object()["count"] = 4;
  body.setReply(more, rows, false);
  // Widgets given to `deleteLater()` are still alive until these events run. Deleting them now
  // lets the guarded pointers show whether a line was replaced.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(body.findChild<QWidget*>(QStringLiteral("sales-payment-CASH")), cash.data());
  EXPECT_TRUE(body.findChild<QWidget*>(QStringLiteral("sales-payment-ONLINE")));
  ASSERT_TRUE(source) << "its count changed in place";
  EXPECT_EQ(body.findChild<ShareRow*>(QStringLiteral("sales-source-GETIR_YEMEK")), source.data());
  EXPECT_EQ(source->findChild<QLabel*>(QStringLiteral("sales-source-GETIR_YEMEK-count"))->text(), QStringLiteral("4 sipariş"));
  QPointer<QLabel> cashAmount = body.findChild<QLabel*>(QStringLiteral("sales-payment-CASH-amount"));
  ASSERT_TRUE(cashAmount);
  // Fifty changes in a row must end in the same widgets with the last figures: 50 orders and 100 ·
  // 50 = 5000 kuruş, written as 50,00 ₺.
  for (int i = 1; i <= 50; ++i) {
    more["byPayment"].as_array()[0].as_object()["amountKurus"] = 100 * i;
    more["bySource"].as_array()[0].as_object()["count"] = i;
    body.setReply(more, rows, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ASSERT_TRUE(source && cash && cashAmount) << "a reload made a line again";
  EXPECT_EQ(source->findChild<QLabel*>(QStringLiteral("sales-source-GETIR_YEMEK-count"))->text(), QStringLiteral("50 sipariş"));
  EXPECT_EQ(cashAmount->text(), QStringLiteral("50,00 ₺"));

  // This reply has no ONLINE payment any more, so that line must be gone, and with no orders the
  // empty notice takes the place of the list.
  auto none = salesReply(0, 0, 0);
  none["totals"].as_object()["orderCount"] = 0;
  body.setReply(none, {}, false);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(body.findChild<QWidget*>(QStringLiteral("sales-payment-ONLINE")));
  EXPECT_TRUE(body.findChild<QWidget*>(QStringLiteral("sales-empty"))->isVisibleTo(&body));
}

// Every money figure of the sales report beyond the 64-bit range or otherwise unreadable
// shows "—" (the discount and the cancelled line keep their clause with "—"), never 0; a
// figure that is read is written as it is.
TEST_F(SalesScreen, SalesFiguresThatCannotBeReadShowAsNoValue) {
  struct Case {
    const char* figure;  // as the service writes it
    const char* shown;
    // Kept apart from `shown`, because a discount is written with a minus in front when it can be
    // read but as a bare "—" when it cannot.
    const char* discount;
  };
  std::vector<Case> cases{{"9223372036854775808", "—", "Site indirimi: —"},
                          {"-1e300", "—", "Site indirimi: —"},
                          {"12345", "123,45 ₺", "Site indirimi: −123,45 ₺"},
                          {R"("12345")", "123,45 ₺", "Site indirimi: −123,45 ₺"}};
  for (const char* figure : velmora::test::kUnreadableMoneyFigures) cases.push_back({figure, "—", "Site indirimi: —"});
  // One body serves all the cases, so a text that is not updated would still show the previous
  // figure and fail.
  SalesBody body({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.figure);
    const std::string f = c.figure;
    // Used three times in the reply: for the whole report, for the day and for the restaurant.
    const std::string byPayment = R"([{"kind":"CASH","count":1,"amountKurus":)" + f + "}]";
    json::value reply = json::parse(
        R"({"range":{"fromDate":"2024-03-04","toDate":"2024-03-05"},"scope":"CENTER",
        "totals":{"orderCount":1,"grossKurus":)" +
        f + R"(,"discountKurus":)" + f + R"(,"cancelledCount":1,"cancelledKurus":)" + f + R"(},
        "byPayment":)" +
        byPayment + R"(,
        "bySource":[{"source":"MANUAL","count":1,"amountKurus":)" +
        f + R"(}],
        "byDay":[{"day":"2024-03-05","count":1,"amountKurus":)" +
        f + R"(,"byPayment":)" + byPayment + R"(}],
        "byRestaurant":[{"restaurantId":"r1","name":"Lezzet","count":1,"amountKurus":)" +
        f + R"(,"byPayment":)" + byPayment + R"(}],
        "orders":{"total":1,"items":[{"id":"o1","createdAt":"2024-03-05T11:05:00Z","amountKurus":)" +
        f + "}]}}");
    // Points into `reply`, which lives until the end of this turn; the next turn hands in new rows
    // before they are read again.
    std::vector<const json::object*> rows{&reply.at("orders").at("items").as_array()[0].as_object()};
    body.setReply(reply, rows, false);
    // Clears away lines that were replaced, so the searches by name below cannot find a widget
    // from the case before.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString shown = QString::fromUtf8(c.shown);
    for (const char* tile : {"sales-tile-gross", "sales-tile-CASH"})
      EXPECT_EQ(body.findChild<MoneyTile*>(QString::fromLatin1(tile))->valueText(), shown) << tile;
    for (const char* line : {"sales-source-MANUAL-amount", "sales-payment-CASH-amount"})
      EXPECT_EQ(body.findChild<QLabel*>(QString::fromLatin1(line))->text(), shown) << line;
    EXPECT_EQ(body.findChild<QLabel*>(QStringLiteral("sales-discount"))->text(), QString::fromUtf8(c.discount));
    EXPECT_EQ(body.findChild<QLabel*>(QStringLiteral("sales-extra"))->text(),
              QStringLiteral("İptal: 1 sipariş · ") + shown);
    for (const char* table : {"sales-days", "sales-restaurants-table"}) {
      auto* t = body.findChild<SalesTable*>(QString::fromLatin1(table));
      EXPECT_EQ(t->cellText(0, 2), shown) << table;
      EXPECT_EQ(t->cellText(0, 4), shown) << table;
    }
    EXPECT_EQ(body.ordersTable()->cellText(0, 4), shown);
  }
}

TEST_F(SalesScreen, PlatformMenuListsTheServicesSourcesAndChoosesMany) {
  open();
  answerSales(salesReply(0, 1, 1));
  spinEvents();
  // The view keeps the sources in the order of the reply. The menu sorts them by the order table,
  // which puts MANUAL first.
  EXPECT_EQ(sales->availableSources(), (QStringList{"GETIR_YEMEK", "MANUAL"}));
  auto* menu = sales->platformMenu();
  menu->open();
  EXPECT_EQ(menu->shownValues(), (QStringList{"MANUAL", "GETIR_YEMEK"}));
  menu->choose(QStringLiteral("GETIR_YEMEK"));
  EXPECT_TRUE(menu->isOpen()) << "a multiple menu stays open";
  EXPECT_EQ(sales->filters().sources, QStringList{"GETIR_YEMEK"});
  // An empty value is the entry for all platforms, and choosing it clears the list of sources.
  menu->choose(QString());
  EXPECT_TRUE(sales->filters().sources.isEmpty());
  menu->close();

  auto* restaurants = sales->restaurantMenu();
  restaurants->setSearch(QStringLiteral("moda"));
  EXPECT_EQ(restaurants->shownValues(), QStringList{"r2"});
  // The restaurant menu takes one choice and closes on it, unlike the platform menu above, which
  // stays open for further ones.
  restaurants->choose(QStringLiteral("r2"));
  EXPECT_FALSE(restaurants->isOpen());
  EXPECT_EQ(sales->filters().restaurantId, QStringLiteral("r2"));
  EXPECT_EQ(restaurants->shownValues().size(), 3) << "closing forgets the search";
}

// The restaurants are read again with the Workspace while the menu is open: its entries
// are the same buttons (the focused one keeps the focus), a renamed restaurant only
// changes its entry's text, and the menu stays open.
TEST_F(SalesScreen, ChoiceMenuEntriesStayWhileTheOptionsAreReadAgain) {
  open();
  auto* restaurants = sales->restaurantMenu();
  // The options are set by hand here, which stands for the reload without a workspace read and
  // fixes the names the test checks.
  restaurants->setOptions({{QStringLiteral("r1"), QStringLiteral("Lezzet")}, {QStringLiteral("r2"), QStringLiteral("Moda")}});
  restaurants->open();
  spinEvents();
  // Becomes null if the button is deleted, so a rebuilt entry shows up even when the new one has
  // the same name.
  QPointer<QAbstractButton> moda = restaurants->panel()->findChild<QAbstractButton*>(QStringLiteral("choice-r2"));
  ASSERT_TRUE(moda);
  moda->setFocus();
  ASSERT_TRUE(moda->hasFocus());
  // r1 stays as it is, r2 gets a new name each time, and the third entry switches between r3 and
  // r4. Entries therefore come and go around the focused one; the last turn, 49, leaves r4, so r3
  // must not be found.
  for (int i = 0; i < 50; ++i) {
    restaurants->setOptions({{QStringLiteral("r1"), QStringLiteral("Lezzet")},
                             {QStringLiteral("r2"), QStringLiteral("Moda %1").arg(i)},
                             {QStringLiteral("r%1").arg(3 + i % 2), QStringLiteral("Yeni")}});
    // Runs the pending deletions in each turn, so a dropped button is really gone before the
    // guarded pointer and the counts are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ASSERT_TRUE(moda) << "an entry was made again";
  EXPECT_EQ(moda->text(), QStringLiteral("Moda 49"));
  EXPECT_TRUE(restaurants->isOpen());
  EXPECT_EQ(restaurants->panel()->findChildren<QAbstractButton*>(QStringLiteral("choice-r2")).size(), 1);
  EXPECT_EQ(restaurants->panel()->findChild<QAbstractButton*>(QStringLiteral("choice-r3")), nullptr);
  EXPECT_TRUE(moda->hasFocus()) << "the focused entry keeps the focus";
  restaurants->close();
}

}  // namespace
