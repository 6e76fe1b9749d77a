/*
 * Checks how order JSON becomes the text a user reads, and how a history filter becomes a pair of
 * UTC bounds. The plain functions for titles, quantities, distances and dates are tested on
 * literals. The widget tests then feed whole orders to OrderContents and read back the labels it
 * would show. Small helpers turn JSON and widgets into string lists, so each expectation covers
 * wording and order at once. The last test keeps widget pointers across several setOrder calls, so
 * its steps depend on the ones before.
 */
#include "domain/history_filters.h"
#include "features/orders/order_distance.h"
#include "features/orders/order_line_view.h"
#include "features/orders/order_lines.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QPixmap>

#include <cmath>
#include <limits>

namespace json = boost::json;

namespace {

// Returns the object by value, so it outlives the parsed temporary. Malformed JSON throws, so a
// typo in a literal fails the test instead of passing as an empty order.
json::object rec(const char* text) { return json::parse(text).as_object(); }

QStringList detailLines(const json::object& line) {
  QStringList out;
  for (const auto& d : order_lines::orderLineDetails(line)) out << d.text;
  return out;
}

// isVisibleTo asks whether a label would show if w were shown, so this also works on widgets that
// were never shown. Labels hidden inside w are left out, which is how the tests notice a hidden
// description.
QStringList labelTexts(const QWidget& w) {
  QStringList out;
  for (const QLabel* l : w.findChildren<QLabel*>())
    if (l->isVisibleTo(&w)) out << l->text();
  return out;
}

// Mixes good and awkward input: a blank productName that must fall back to name, quantities given
// as strings, untrimmed texts, and a last entry that is no object and must give no line. Four
// items therefore make three lines.
const char* kOrder = R"({"description":"Kapıda zili çalmayın","items":[
  {"productName":"Adana Dürüm","quantity":2,"lineTotalKurus":38000,"note":" Bol limonlu ",
   "options":[{"name":"Acılı","quantity":2},{"name":"Soğan","removed":true},{"name":"Büyük","quantity":1}]},
  {"productName":"  ","name":"Ayran","quantity":"3","lineTotalKurus":4500},
  {"name":"Künefe","quantity":"2.5","lineTotalKurus":12000,"options":[{"name":" Soğansız ","removed":true}]},
  "bozuk"
]})";

}  // namespace

TEST(OrderLines, TitlesAndDetails) {
  EXPECT_EQ(order_lines::orderLineTitle(rec(R"({"productName":"   ","name":"Ayran"})")), "Ayran");
  // A quantity of 1 is not written out, and removed options move to a line of their own after the
  // added ones.
  EXPECT_EQ(detailLines(rec(R"({"options":[{"name":"Acılı","quantity":2},{"name":"Soğansız","removed":true},{"name":"Büyük","quantity":1}]})")),
            QStringList({"2 × Acılı, Büyük", "Çıkar: Soğansız"}));
  // The string "true" is not the boolean, so this option still counts as added.
  EXPECT_EQ(detailLines(rec(R"({"options":[{"name":"Soğansız","removed":"true"}],"note":"  Kapı  "})")),
            QStringList({"Soğansız", "Not: Kapı"}));
  EXPECT_TRUE(detailLines(rec(R"({"options":[{"name":"  "},{"quantity":2}]})")).isEmpty());
  EXPECT_EQ(order_lines::lineQuantity(rec(R"({"quantity":"3"})")), 3);
  // A string must hold a whole number, so "2.5" falls back to 1, while the JSON number 2.9 below
  // is cut to 2.
  EXPECT_EQ(order_lines::lineQuantity(rec(R"({"quantity":"2.5"})")), 1);
  EXPECT_EQ(order_lines::lineQuantity(rec(R"({})")), 1);
  EXPECT_EQ(order_lines::lineQuantity(rec(R"({"quantity":2.9})")), 2);
}

TEST(OrderDistance, TextsAndFallback) {
  struct Case {
    double metres;
    const char* text;
  };
  // Metres round to the nearest ten but never below 10: 4 gives "10 m". 995 would round to 1000,
  // so it switches to kilometres, and from 9,950 the decimal is dropped. Negative, infinite and
  // NaN distances give no text.
  const Case cases[] = {{0, "10 m"},         {4, "10 m"},       {994, "990 m"},   {995, "1,0 km"},
                        {9'949, "9,9 km"},   {9'950, "10 km"},  {12'345, "12 km"}, {-1, ""},
                        {std::numeric_limits<double>::infinity(), ""}, {std::nan(""), ""}};
  for (const Case& c : cases) EXPECT_EQ(order_distance::formatOrderDistance(c.metres), QString::fromUtf8(c.text)) << c.metres;

  // The points lie about 878 m apart north to south and 235 m east to west, so the straight line
  // is about 909 m, shown as "~910 m". The tilde marks this fallback, used when the route figure
  // is negative or a string.
  const char* points = R"("pickup":{"point":{"latitude":40.9889,"longitude":29.0268}},"dropoff":{"point":{"latitude":40.9968,"longitude":29.0296}})";
  const auto withRoute = [&](const char* route) { return rec((std::string("{") + points + ",\"routeDistanceMeters\":" + route + "}").c_str()); };
  EXPECT_EQ(order_distance::orderDistanceLabel(withRoute("1234")), "1,2 km");
  EXPECT_EQ(order_distance::orderDistanceLabel(withRoute("-5")), "~910 m");
  EXPECT_EQ(order_distance::orderDistanceLabel(withRoute("\"1234\"")), "~910 m");
  EXPECT_EQ(order_distance::orderDistanceLabel(rec(R"({"pickup":{"point":{"latitude":91,"longitude":29}}})")), "");
  // One degree along a meridian on a sphere of radius 6,371 km.
  EXPECT_NEAR(order_distance::haversineMeters(41, 29, 42, 29), 111'195, 1);
}

TEST(HistoryFilters, RangesOnIstanbulDays) {
  // Joins both bounds into one string, with "-" for an absent one.
  const auto range = [](HistoryDate f, QDateTime now, std::optional<QDate> a = {}, std::optional<QDate> b = {}) {
    const auto r = history_filters::historyDateRange(f, now, a, b);
    return r.from.value_or("-") + QStringLiteral(" ") + r.to.value_or("-");
  };
  const QDateTime lateMay1(QDate(2026, 5, 1), QTime(23, 30), Qt::UTC);  // 02:30 on 2 May in Istanbul
  // Istanbul is three hours ahead of UTC, so its 2 May begins at 21:00Z on 1 May. Taking the UTC
  // date would pick the wrong day.
  EXPECT_EQ(range(HistoryDate::today, lateMay1), "2026-05-01T21:00:00.000Z 2026-05-02T21:00:00.000Z");
  EXPECT_EQ(range(HistoryDate::all, lateMay1), "- -");
  const QDateTime jan15(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC);
  EXPECT_EQ(range(HistoryDate::lastMonth, jan15), "2025-11-30T21:00:00.000Z 2025-12-31T21:00:00.000Z");
  // The month so far: the end is the midnight after today, not the end of January.
  EXPECT_EQ(range(HistoryDate::thisMonth, jan15), "2025-12-31T21:00:00.000Z 2026-01-15T21:00:00.000Z");
  // Seven days counting today, 9 to 15 January.
  EXPECT_EQ(range(HistoryDate::last7, jan15), "2026-01-08T21:00:00.000Z 2026-01-15T21:00:00.000Z");
  const QDateTime march1Leap(QDate(2028, 3, 1), QTime(9, 0), Qt::UTC);
  EXPECT_EQ(range(HistoryDate::yesterday, march1Leap), "2028-02-28T21:00:00.000Z 2028-02-29T21:00:00.000Z");
  // Custom bounds given in reverse are swapped.
  EXPECT_EQ(range(HistoryDate::custom, jan15, QDate(2026, 1, 10), QDate(2026, 1, 3)),
            range(HistoryDate::custom, jan15, QDate(2026, 1, 3), QDate(2026, 1, 10)));
  // A start alone means that single day, but an end alone sets no range.
  EXPECT_EQ(range(HistoryDate::custom, jan15, QDate(2026, 1, 3)), "2026-01-02T21:00:00.000Z 2026-01-03T21:00:00.000Z");
  EXPECT_EQ(range(HistoryDate::custom, jan15, std::nullopt, QDate(2026, 1, 3)), "- -");
}

TEST(OrderContents, ShowsLinesOrDescriptionAndRendersOffscreen) {
  OrderContents contents(rec(kOrder));
  EXPECT_EQ(contents.objectName(), "order-contents");
  const QStringList texts = labelTexts(contents);
  for (const char* expected : {"2 × Adana Dürüm", "2 × Acılı, Büyük", "Çıkar: Soğan", "Not: Bol limonlu", "3 × Ayran",
                               "1 × Künefe", "Çıkar: Soğansız", "₺380,00", "₺45,00"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected << " in " << texts.join(" | ").toStdString();
  EXPECT_FALSE(texts.contains(QStringLiteral("Kapıda zili çalmayın")));

  // The widget is never shown, so it needs an explicit size before grab renders it.
  contents.resize(420, contents.sizeHint().height());
  QDir().mkpath(VELMORA_TEST_OUTPUT_DIR);
  EXPECT_TRUE(contents.grab().save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/order_contents.png")));

  OrderContents empty(rec(R"({"items":[],"description":"   "})"));
  EXPECT_EQ(labelTexts(empty), QStringList({"İçerik girilmemiş."}));
  empty.resize(420, empty.sizeHint().height());
  EXPECT_TRUE(empty.grab().save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/order_contents_empty.png")));

  empty.setOrder(rec(R"({"description":" Su  "})"));
  EXPECT_EQ(labelTexts(empty), QStringList({"Su"}));
}

// A refreshed order changes its lines in place: the line views and their labels stay the
// same widgets (a selection in a label, the layout and the scroll of the detail survive),
// only their texts follow; lines that go are the only widgets removed.
TEST(OrderContents, ChangedCopiesUpdateTheLinesInPlace) {
  OrderContents contents(rec(kOrder));
  contents.resize(420, 400);
  contents.show();
  // Collects afresh on each call, because setOrder may add or drop views.
  const auto lineViews = [&] {
    QList<OrderLineView*> out;
    for (OrderLineView* v : contents.findChildren<OrderLineView*>())
      if (v->isVisibleTo(&contents)) out << v;
    return out;
  };
  const QList<OrderLineView*> before = lineViews();
  ASSERT_EQ(before.size(), 3);
  QLabel* firstTitle = before[0]->findChild<QLabel*>(QStringLiteral("order-line-title"));
  QLabel* firstPrice = before[0]->findChild<QLabel*>(QStringLiteral("order-line-price"));
  ASSERT_TRUE(firstTitle && firstPrice);

  // More adana, no note, a new line at the end.
  contents.setOrder(rec(R"({"items":[
    {"productName":"Adana Dürüm","quantity":3,"lineTotalKurus":57000,
     "options":[{"name":"Soğan","removed":true}]},
    {"name":"Ayran","quantity":"3","lineTotalKurus":4500},
    {"name":"Künefe","quantity":1,"lineTotalKurus":12000},
    {"name":"Su","quantity":1,"lineTotalKurus":1000}]})"));
  // No event loop runs here, so widgets waiting on deleteLater are destroyed by hand before the
  // views are counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const QList<OrderLineView*> grown = lineViews();
  ASSERT_EQ(grown.size(), 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(grown[i], before[i]) << i;
  EXPECT_EQ(before[0]->findChild<QLabel*>(QStringLiteral("order-line-title")), firstTitle);
  EXPECT_EQ(firstTitle->text(), QStringLiteral("3 × Adana Dürüm"));
  EXPECT_EQ(firstPrice->text(), QStringLiteral("₺570,00"));
  // The exact list proves that the old note and added options left no label showing.
  EXPECT_EQ(labelTexts(*before[0]), QStringList({"3 × Adana Dürüm", "₺570,00", "Çıkar: Soğan"}));
  EXPECT_EQ(labelTexts(*before[2]), QStringList({"1 × Künefe", "₺120,00"}));
  EXPECT_EQ(labelTexts(*grown[3]), QStringList({"1 × Su", "₺10,00"}));
  EXPECT_FALSE(contents.findChild<QLabel*>(QStringLiteral("order-contents-description"))->isVisibleTo(&contents));

  // Back to one line: the first view stays, the others go.
  contents.setOrder(rec(R"({"items":[{"productName":"Adana Dürüm","quantity":1,"lineTotalKurus":19000}]})"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(lineViews(), QList<OrderLineView*>({before[0]}));
  // Unlike lineViews, this counts hidden views too, so a dropped view that was merely hidden would
  // fail.
  EXPECT_EQ(contents.findChildren<OrderLineView*>().size(), 1);
  EXPECT_EQ(labelTexts(contents), QStringList({"1 × Adana Dürüm", "₺190,00"}));

  // Lines to a description and back: the description shows alone, then the line alone.
  QLabel* description = contents.findChild<QLabel*>(QStringLiteral("order-contents-description"));
  contents.setOrder(rec(R"({"items":[],"description":"Paket iki"})"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(labelTexts(contents), QStringList({"Paket iki"}));
  // The description is sent again but must stay hidden, since lines take precedence. The missing
  // quantity reads as 1.
  contents.setOrder(rec(R"({"items":[{"name":"Ayran","lineTotalKurus":1500}],"description":"Paket iki"})"));
  EXPECT_EQ(lineViews().size(), 1);
  EXPECT_EQ(labelTexts(contents), QStringList({"1 × Ayran", "₺15,00"}));
  EXPECT_EQ(contents.findChild<QLabel*>(QStringLiteral("order-contents-description")), description);
}
