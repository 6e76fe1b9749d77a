// Scrolling a DataTableLite of 10,000 rows: time per scroll step (one row down and a full
// repaint of the visible part). A frame is 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include "kit/data_table.h"
#include "kit/status_pill.h"
#include "kit/theme.h"

namespace {
// Fills a table with 10,000 generated orders and times scrolling it, with a full repaint of the
// viewport at each step. The columns read their cells from the JSON rows through small functions,
// three giving text through the helper here and one painting a status pill. The table is shown and
// its events are handled before the scroll bar is used, because its range depends on the layout.
QString text(const boost::json::value& r, const char* key) {
  return QString::fromUtf8(r.at(key).as_string().data(), static_cast<int>(r.at(key).as_string().size()));
}
}  // namespace

static void BM_DataTableScrollStep(benchmark::State& state) {
  theme::applyDesktopTheme(*qApp);
  std::vector<TableColumn> cols;
  cols.push_back({"Sipariş", 0, 96, {}, [](const boost::json::value& r) { return text(r, "code"); }, {}, false});
  cols.push_back({"Restoran", 2, {}, {}, [](const boost::json::value& r) { return text(r, "name"); }, {}, false});
  // Supplies a painter in place of a text function, so the cost of drawing pills is part of each
  // repaint.
  cols.push_back({"Durum", 1, 130, {}, {}, [](QPainter& p, const QRect& box, const boost::json::value& r, bool) {
                    const QString code = text(r, "status");
                    components::StatusPill::paint(p, QRectF(box), code, components::statusTone(code));
                  }, false});
  cols.push_back({"Tutar", 1, 100, {}, [](const boost::json::value& r) { return text(r, "fee"); }, {}, true});
  std::vector<boost::json::value> rows;
  rows.reserve(10000);
  const char* statuses[] = {"CREATED", "ASSIGNED", "PICKED_UP", "DELIVERED", "CANCELLED"};
  for (int i = 0; i < 10000; ++i)
    rows.push_back(boost::json::object{{"code", "VM-" + std::to_string(100000 + i)},
                                       {"name", "Restoran " + std::to_string(i % 317)},
                                       {"status", statuses[i % 5]},
                                       {"fee", "₺" + std::to_string(50 + i % 400) + ",00"}});
  // The code serves as the row key and is unique, running from VM-100000 to VM-109999.
  DataTableLite table(cols, [](const boost::json::value& r) { return text(r, "code"); }, 40);
  table.setRows(std::move(rows));
  table.resize(1280, 800);
  table.show();
  QCoreApplication::processEvents();
  QScrollBar* bar = table.verticalScrollBar();
  int value = 0;
  for (auto _ : state) {
    // Wraps to near the top once the end is passed, so the loop can run for any number of
    // iterations. The remainder needs a maximum above zero, which 10,000 rows in a window 800
    // pixels high provide.
    value = (value + 40) % bar->maximum();
    bar->setValue(value);
    // The rows are drawn on the viewport, and repaint() does it at once, inside the measured time.
    table.viewport()->repaint();
  }
  // Read after the loop, so it describes the last repaint and is not a sum over the steps.
  state.counters["rows_painted"] = table.lastPaintedRows();
}
BENCHMARK(BM_DataTableScrollStep)->Unit(benchmark::kMillisecond);
