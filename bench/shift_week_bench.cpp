// Applying a fresh week plan (150 slots, 500 courier chips) to the shown shift grid, as a
// poll or a live event does, followed by the layout and a repaint. A frame is 16 ms. The
// grid updates its cards in place: after the first plan no widget is made.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QScrollArea>

#include "features/shifts/shift_rules.h"
#include "features/shifts/shift_week_grid.h"
#include "kit/theme.h"

namespace json = boost::json;

namespace {

json::object weekPlan(QDate monday, int variant) {
  const char* statuses[] = {"UPCOMING", "WORKING", "LATE", "ON_BREAK", "DONE", "MISSED"};
  json::array slotList;
  int chips = 0;
  for (int i = 0; i < 150; ++i) {
    const QDate day = monday.addDays(i % 7);
    const QDateTime start(day, QTime(6 + (i / 7) % 14, 0), Qt::UTC);
    json::array couriers;
    const int n = i < 50 ? 4 : 3;  // 50 * 4 + 100 * 3 = 500
    for (int c = 0; c < n; ++c, ++chips) {
      json::object entry{{"courierId", "crr_" + std::to_string(chips)},
                         {"fullName", "Kurye " + std::to_string(chips)},
                         {"status", statuses[(chips + variant) % 6]},
                         {"endAt", start.addSecs(8 * 3600).toString(Qt::ISODate).toStdString()}};
      if ((chips + variant) % 17 == 0) entry["extensionRequest"] = json::object{{"status", "PENDING"}, {"minutes", 30}};
      couriers.push_back(std::move(entry));
    }
    slotList.push_back(json::object{{"id", "slt_" + std::to_string(i)},
                                 {"date", shifts::shiftDateKey(day).toStdString()},
                                 {"startAt", start.toString(Qt::ISODate).toStdString()},
                                 {"endAt", start.addSecs(8 * 3600).toString(Qt::ISODate).toStdString()},
                                 {"capacity", 4 + variant % 2},
                                 {"couriers", std::move(couriers)},
                                 {"cancelled", i % 40 == variant % 40},
                                 {"source", i % 9 == 0 ? "ONE_OFF" : "TEMPLATE"}});
  }
  return json::object{{"slots", std::move(slotList)}, {"settings", json::object{{"enabled", true}}}};
}

}  // namespace

// Two plans of one week and the grid shown with the first of them.
struct ShownWeek {
  const QDate monday{2026, 3, 16};
  const json::object plans[2] = {weekPlan(monday, 0), weekPlan(monday, 1)};
  QScrollArea scroll;
  ShiftWeekGrid* grid = nullptr;

  ShownWeek() {
    theme::applyDesktopTheme(*qApp);
    grid = new ShiftWeekGrid([](const json::object&) {});
    scroll.setWidgetResizable(true);
    scroll.setWidget(grid);
    scroll.resize(1400, 900);
    scroll.show();
    grid->apply(plans[0], monday, monday.addDays(2));
    QCoreApplication::processEvents();
  }
};

static void BM_ShiftWeekApply(benchmark::State& state) {
  ShownWeek week;
  auto& [monday, plans, scroll, grid] = week;
  const int widgetsBefore = int(grid->findChildren<QWidget*>().size());
  int i = 0;
  for (auto _ : state) {
    grid->apply(plans[++i % 2], monday, monday.addDays(2));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    scroll.viewport()->repaint();  // a frame paints what is on screen
  }
  state.counters["cards"] = grid->cardCount();
  state.counters["widgets_made"] = int(grid->findChildren<QWidget*>().size()) - widgetsBefore;
}
BENCHMARK(BM_ShiftWeekApply)->Unit(benchmark::kMillisecond);

static void BM_ShiftWeekApplyOnly(benchmark::State& state) {
  ShownWeek week;
  auto& [monday, plans, scroll, grid] = week;
  int i = 0;
  for (auto _ : state) grid->apply(plans[++i % 2], monday, monday.addDays(2));
  QCoreApplication::processEvents();
}
BENCHMARK(BM_ShiftWeekApplyOnly)->Unit(benchmark::kMillisecond);
