// The restaurant sales report with ten thousand orders: merging the pages after "Daha fazla"
// (dropping repeats) and updating the order table, and one scroll step of the table. A
// frame is 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include "features/accounts/sales_body.h"
#include "features/accounts/sales_report.h"
#include "kit/theme.h"

namespace json = boost::json;

namespace {

json::object order(int i) {
  static const char* sources[] = {"GETIR_YEMEK", "YEMEKSEPETI", "MANUAL", "UBER_EATS"};
  static const char* payments[] = {"ONLINE", "CASH", "POS", "NONE"};
  return json::object{{"id", "sal_" + std::to_string(i)},
                      {"displayCode", "KDK-" + std::to_string(100000 + i)},
                      {"createdAt", "2024-03-05T11:05:00Z"},
                      {"restaurantId", "rst_" + std::to_string(i % 40)},
                      {"restaurantName", "Restoran " + std::to_string(i % 40)},
                      {"source", sources[i % 4]},
                      {"amountKurus", 12000 + i % 9000},
                      {"paymentKind", payments[i % 4]},
                      {"fulfillment", "COURIER"},
                      {"outcome", i % 17 == 0 ? "CANCELLED" : "DELIVERED"},
                      {"status", "DELIVERED"}};
}

json::object reply(int firstPage, qint64 total) {
  json::array items;
  for (int i = 0; i < firstPage; ++i) items.push_back(order(i));
  return json::object{{"range", json::object{{"fromDate", "2024-03-01"}, {"toDate", "2024-03-31"}}},
                      {"scope", "CENTER"},
                      {"totals", json::object{{"orderCount", total}, {"grossKurus", 123456789}}},
                      {"orders", json::object{{"total", total}, {"items", items}}}};
}

}  // namespace

// The report body in a shown 1280 × 800 scroll area.
static void showIn(QScrollArea& scroll, SalesBody& body) {
  scroll.setWidgetResizable(true);
  scroll.setWidget(&body);
  scroll.resize(1280, 800);
  scroll.show();
  QCoreApplication::processEvents();
}

// Ten thousand rows shown: the further pages (with one page of repeats) are merged, the
// repeats dropped and the table given its rows, then the visible part is painted.
static void BM_SalesMergeAndUpdate(benchmark::State& state) {
  theme::applyDesktopTheme(*qApp);
  const json::value data = reply(100, 10000);
  json::array extra;
  for (int i = 100; i < 10000; ++i) extra.push_back(order(i));
  for (int i = 9900; i < 10000; ++i) extra.push_back(order(i));  // a page answered twice
  SalesBody body({});
  body.setReply(data, mergeSalesRows(data.at("orders").at("items"), &extra), false);
  QScrollArea scroll;
  showIn(scroll, body);
  for (auto _ : state) {
    auto rows = mergeSalesRows(data.at("orders").at("items"), &extra);
    body.setRows(std::move(rows), false);
    body.ordersTable()->repaint();
  }
  state.counters["rows"] = body.ordersTable()->rowCount();
  state.counters["rows_painted"] = body.ordersTable()->lastPaintedRows();
  scroll.takeWidget();
}
BENCHMARK(BM_SalesMergeAndUpdate)->Unit(benchmark::kMillisecond);

// One scroll step of the report over ten thousand order rows.
static void BM_SalesScrollStep(benchmark::State& state) {
  theme::applyDesktopTheme(*qApp);
  const json::value data = reply(100, 10000);
  json::array extra;
  for (int i = 100; i < 10000; ++i) extra.push_back(order(i));
  SalesBody body({});
  body.setReply(data, mergeSalesRows(data.at("orders").at("items"), &extra), false);
  QScrollArea scroll;
  showIn(scroll, body);
  QScrollBar* bar = scroll.verticalScrollBar();
  // Steps of one row through the order table.
  const int top = body.ordersTable()->mapTo(&body, QPoint(0, 0)).y();
  const int span = std::max(1, std::min(bar->maximum(), top + body.ordersTable()->height()) - top);
  int step = 0;
  for (auto _ : state) {
    step = (step + 40) % span;
    bar->setValue(top + step);
    // Everything the viewport shows of the table is drawn again (more than a scroll's strip).
    body.ordersTable()->repaint(body.ordersTable()->visibleRegion().boundingRect());
  }
  state.counters["rows_painted"] = body.ordersTable()->lastPaintedRows();
  scroll.takeWidget();
}
BENCHMARK(BM_SalesScrollStep)->Unit(benchmark::kMillisecond);
