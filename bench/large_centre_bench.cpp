// A centre ten times the demo's: 8,000 active orders, 2,000 online couriers and 300
// restaurants (bench::largeCentreData), the service an in-process client answering at once.
// Goals, each within one 16.7 ms frame of UI-thread work:
// - a workspace refresh (41 pages of orders parsed, filtered, sorted, indexed);
// - the live page's, the orders page's and the couriers page's sync after a refresh that
//   replaced every record (what the 30 s poll does), and after a notification that
//   changed nothing the page shows (a list selection elsewhere);
// - a burst of 1,000 location events through the live stream, then one frame, on each
//   page, with at most one rebuild of each view in that frame.
// - a letter typed into each search field (the live page's two work lists and courier strip,
//   the couriers page's) answers with no turn of the event loop over 16.7 ms;
// - on the stand-in's steady day with no input (the whole window, its base map, the day's
//   bursts of fixes, status events, notices and refreshes; SteadyDay), each page shown (the
//   live page kept alive behind the others, as the shell keeps it) costs at most 15 % of a
//   core, also with 1,000 more location events a second, under which a switch to the
//   orders or the couriers page takes at most 100 ms.
// Each bench reports the process's peak resident memory while it ran (goal: at most 400 MB);
// BM_LargeCentreSteadyMemory holds what the program holds on the stand-in's steady large
// centre (the three pages, the live stream, a refresh of changed orders every 1.2 s) so its
// figures read as the program's less the base map (see docs/performance.md).
#include "core/memory_preferences.h"
#include "features/directory/accounts_view.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/livemap/courier_strip.h"
#include "features/livemap/work_list.h"
#include "features/livemap/live_view.h"
#include "shell/shell_navigator.h"
#include "kit/frame_gate.h"
#include "features/map/map_style.h"
#include "features/map/map_tokens.h"
#include "features/map/map_markers.h"
#include "features/map/operations_map.h"
#include "features/messages/message_desk.h"
#include "features/orders/order_panel.h"
#include "features/orders/orders_view.h"
#include "kit/notice_host.h"
#include "kit/search_field.h"
#include "kit/theme.h"
#include "shell/desktop_shell.h"
#include "support/busy_centre.h"
#include "support/city_base_map.h"
#include "support/loopback_service.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QElapsedTimer>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrlQuery>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <unordered_set>
#include <vector>

namespace json = boost::json;

namespace {

constexpr int kBurst = 1000;

// A "Vm…:" line of /proc/self/status in MiB.
double statusMegabytes(const char* name) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(name)) return line.mid(int(qstrlen(name))).trimmed().split(' ').front().toDouble() / 1024.0;
  }
  return 0;
}
double peakMegabytes() { return statusMegabytes("VmHWM:"); }

// Sets the process's peak resident size back to the present one, so that a case's peak_MB
// tells what that case held at most and not what an earlier case of the same run held.
struct PeakFromHere {
  PeakFromHere() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
  }
};

// The large centre signed in and refreshed, with the shell's long-lived controllers and a
// map style that draws no base map (the markers, zones and routes are still built), or
// with `baseMap` the city's street map drawn under them (bench_support::CityBaseMap).
struct Large : PeakFromHere, bench::SignedInCentre {
  std::unique_ptr<DispatchController> dc;
  std::unique_ptr<OrderPanel> first, second, orders;
  MemoryPreferences prefs;
  MessageDesk desk;
  ShellNavigator navigator{*ws, [](const boost::json::object&) {}};
  std::unique_ptr<bench_support::CityBaseMap> baseMap;

  // Served from `data` when given (a centre the bench changes between refreshes).
  explicit Large(std::shared_ptr<bench::BusyCentreData> data = nullptr, bool withBaseMap = false)
      : SignedInCentre(
            [data](const http::Request& r) { return data ? data->answer(r) : bench::largeCentreData().answer(r); }) {
    if (withBaseMap)
      baseMap = std::make_unique<bench_support::CityBaseMap>();
    else
      map::setStyleLoader([]() -> Task<tilvex::StylePtr> { return resolvedTask(tilvex::StylePtr()); });
    dc = std::make_unique<DispatchController>(*ws);
    // as the shell makes them: each loads the day's finished orders while its page shows
    first = std::make_unique<OrderPanel>(*ws, true, &prefs);
    second = std::make_unique<OrderPanel>(*ws, true, &prefs);
    orders = std::make_unique<OrderPanel>(*ws, true, &prefs);
  }
  ~Large() {
    dc->dispose();
    for (auto* p : {first.get(), second.get(), orders.get()}) p->dispose();
    baseMap.reset();
    map::resetStyleLoader();
  }
  // With the base map: waits until `map` shows every tile of its camera (the tiles are
  // decoded on the engine's workers, outside the measured turns); false, and the case
  // skipped, when it did not.
  bool baseMapShown(benchmark::State& state, OperationsMap& map) {
    if (!baseMap) return true;
    if (map.mapView() && map.hasBaseLayer() && bench_support::CityBaseMap::settle(*map.mapView())) {
      drain();
      return true;
    }
    state.SkipWithError("the base map did not show");
    return false;
  }
  // With the base map: the tiles its last frame drew and the camera's zoom.
  void baseMapCounters(benchmark::State& state, OperationsMap& map) const {
    if (!baseMap || !map.mapView() || !map.mapView()->tileLayer()) return;
    state.counters["base_tiles"] = map.mapView()->tileLayer()->lastFrame().drawnTiles;
    state.counters["zoom"] = map.mapView()->camera().zoom;
  }
  bool loaded(benchmark::State& state) const {
    if (ws->orders().size() == size_t(2 * bench::kLargeOrdersPerState) && ws->couriers().size() == size_t(bench::kLargeCouriers))
      return true;
    state.SkipWithError("the large centre did not load");
    return false;
  }
  // Drains the event loop and the timers due at once on the clock (a map's marker build
  // goes on a slice a turn on them) until neither has anything left.
  void drainTurns() {
    drain();
    for (int i = 0; i < 1000 && clock.nextDueIn() == 0; ++i) {
      clock.advance(0);
      drain();
    }
  }
  // A refresh that replaces every record without telling anyone; the caller then notifies.
  void quietRefresh() {
    QSignalBlocker quiet(ws.get());
    settle(ws->refresh());
  }
  // The 30 s poll's refresh of `data` changed (5 % of the orders moved a state on and 20 %
  // of the couriers moved, or every record's content changed), told to no one.
  void quietChange(bench::BusyCentreData& data, int round, bool everything) {
    data.change(round, 0.05, 0.2, everything);
    clock.advance(30'000);
    quietRefresh();
  }
  std::unique_ptr<LiveView> livePage() {
    auto view = std::make_unique<LiveView>(*ws, *dc, *first, *second, prefs, desk, std::nullopt, navigator, [] {});
    view->resize(1600, 900);
    view->show();
    drain();
    return view;
  }
  std::unique_ptr<OrdersView> ordersPage() {
    auto view = std::make_unique<OrdersView>(*ws, *orders, [](const json::object&) {}, [] {});
    view->resize(1600, 900);
    view->show();
    drain();
    return view;
  }
  std::unique_ptr<AccountsView> couriersPage() {
    auto view = std::make_unique<AccountsView>(*ws, navigator, true, QString(), prefs, [] {});
    view->resize(1600, 900);
    view->show();
    drain();
    return view;
  }

  // Opens the live stream, ready for location events.
  bool openStream(benchmark::State& state) {
    settle(ws->start());
    http::Request* request = streamRequest();
    if (!request) {
      state.SkipWithError("the live stream was not opened");
      return false;
    }
    http::Response head;
    head.status = 200;
    request->onHeaders(head);
    return true;
  }
  // The open stream request, looked up at each use: the stream client and its list of open
  // requests are replaced when the workspace connects again, so no pointer into them is
  // kept across the event loop.
  http::Request* streamRequest() const {
    if (!stream || stream->open().empty()) return nullptr;
    return &stream->open().back().first;
  }
};

// The SSE bytes of `count` location fixes spread over the couriers, newer on each call
// (recorded at `recorded` when given).
QByteArray locationBurst(int round, int count = kBurst, const QDateTime& recorded = {}) {
  QByteArray out;
  std::mt19937 rng(round);
  std::uniform_real_distribution<double> jitter(-0.01, 0.01);
  char at[40];
  if (recorded.isValid())
    std::snprintf(at, sizeof at, "%s", recorded.toUTC().toString(Qt::ISODateWithMs).toLatin1().constData());
  else
    std::snprintf(at, sizeof at, "2026-03-10T09:%02d:%02d.%03dZ", 5 + round / 6000 % 50, round / 100 % 60,
                  round % 100 * 10);
  for (int i = 0; i < count; ++i) {
    const int id = round * kBurst + i;
    const json::object data{
        {"id", std::to_string(id)},
        {"type", "courier.location.updated"},
        {"organizationId", "c1"},
        {"occurredAt", at},
        {"payload", json::object{{"courierId", "cur_" + std::to_string((i * 7 + round * (count == kBurst ? 1 : count)) %
                                                                       bench::kLargeCouriers)},
                                 {"location", json::object{{"latitude", 40.99 + jitter(rng)},
                                                           {"longitude", 29.03 + jitter(rng)},
                                                           {"recordedAt", at}}}}}};
    out += "id: " + QByteArray::number(id) + "\nevent: courier.location.updated\ndata: " +
           QByteArray::fromStdString(json::serialize(data)) + "\n\n";
  }
  return out;
}

void BM_LargeWorkspaceRefresh(benchmark::State& state) {
  Large s;
  if (!s.loaded(state)) return;
  for (auto _ : state) Large::settle(s.ws->refresh());
  state.counters["orders"] = double(s.ws->orders().size());
  state.counters["couriers"] = double(s.ws->couriers().size());
  state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_LargeWorkspaceRefresh)->Unit(benchmark::kMillisecond);

// One page's sync: after a refresh that replaced the records (Arg 1), or after a
// notification that changed nothing it shows (Arg 0).
template <class Page, class Notify>
void pageSync(benchmark::State& state, Large& s, Page& page, Notify notify) {
  const bool replaced = state.range(0) == 1;
  for (auto _ : state) {
    if (replaced) {
      state.PauseTiming();
      s.quietRefresh();
      state.ResumeTiming();
      emit s.ws->changed();
    } else {
      notify();
    }
    s.drainTurns();  // what the notification queued for the turns of the event loop after it
  }
  benchmark::DoNotOptimize(page);
  state.counters["peak_MB"] = peakMegabytes();
}

void BM_LargeLivePageSync(benchmark::State& state) {
  Large s;
  if (!s.loaded(state)) return;
  auto page = s.livePage();
  const int before = page->map()->rebuilds();
  pageSync(state, s, *page, [&] { emit s.first->changed(); });
  state.counters["map_rebuilds/sync"] = double(page->map()->rebuilds() - before) / double(state.iterations());
}
BENCHMARK(BM_LargeLivePageSync)->Arg(1)->Arg(0)->ArgName("replaced")->Unit(benchmark::kMillisecond);

// The calling thread's processor time, in milliseconds.
double threadMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Runs `first`, then the event loop one turn at a time until it is idle; returns the
// processor time of the longest turn (`first` counts with the first turn): how long input
// may wait behind what the change set off. With a clock, the timers it has due at once
// (a map's marker build goes on a slice a turn on them) fire as turns of their own, as
// the system clock's would; `turns` receives the number of turns.
template <class F>
double longestTurn(F&& first, ManualClock* clock = nullptr, int* turns = nullptr) {
  double longest = 0;
  double start = threadMs();
  int count = 0;
  auto turn = [&] {
    const double now = threadMs();
    longest = std::max(longest, now - start);
    start = now;
    ++count;
  };
  first();
  auto* dispatcher = QAbstractEventDispatcher::instance();
  for (int idle = 0; idle < 2;) {
    bool any = dispatcher->processEvents(QEventLoop::AllEvents);
    // The objects deleted later are deleted when the turn ends, as the program's event loop
    // does (processEvents outside a running loop leaves them, and every later turn would
    // pass over a queue of them that grows all day).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    turn();
    if (clock && clock->nextDueIn() == 0) {
      clock->advance(0);
      turn();
      any = true;
    }
    idle = any ? 0 : idle + 1;
  }
  if (turns) *turns = count;
  return longest;
}

// The live page's sync after a refresh that replaced every record and in which some really
// changed. Arg 5: a realistic 30 s poll (5 % of the orders moved a state on, 20 % of the
// couriers moved); Arg 100: the worst case, every record's content changed. Arg 0: a
// notification with no new records, as most of a steady day's are (a refresh starting,
// the badges, the unread counts, a panel's history or arrivals) after every courier sent
// a fix since the last one; the panels' notifications that follow the workspace's at the
// next frame are timed with it. The time is all the UI thread's work after the change;
// longest_turn_ms the longest single turn of the event loop in it (the mean over the
// iterations; longest_turn_max_ms the longest; first_longest_turn_ms that of the page's
// first sync, untimed before them). base_map 1: the city's street map drawn under the
// markers.
void BM_LargeLivePageChangeSync(benchmark::State& state) {
  auto data = std::make_shared<bench::BusyCentreData>(bench::largeCentreData());
  Large s(data, state.range(1) == 1);
  if (!s.loaded(state)) return;
  const bool quiet = state.range(0) == 0;
  if (quiet && !s.openStream(state)) return;
  auto page = s.livePage();
  if (!s.baseMapShown(state, *page->map())) return;
  const bool everything = state.range(0) == 100;
  int round = 0;
  auto change = [&] {
    if (quiet) {
      // the fixes, and the map's moves of the markers, come before the notification
      if (http::Request* stream = s.streamRequest())
        stream->onData(locationBurst(++round, bench::kLargeCouriers, s.clock.now()));
      s.clock.advance(1000);
      s.drainTurns();
    } else {
      s.quietChange(*data, ++round, everything);
    }
  };
  auto sync = [&] {
    const double turn = longestTurn(
        [&] {
          emit s.ws->changed();
          if (quiet) s.clock.advance(FrameGate::kFrameMs);
        },
        &s.clock);
    s.drainTurns();
    return turn;
  };
  // The page's first sync of a change grows its working memory to the day's size (the
  // map's frame arrays, the build's tables), and the first touch of those pages costs
  // milliseconds: it is timed apart (first_longest_turn_ms, with the UI thread's page
  // faults in it, first_page_faults), the iterations time the syncs after it.
  change();
  auto pageFaults = [] {
    rusage used{};
    getrusage(RUSAGE_THREAD, &used);
    return double(used.ru_minflt + used.ru_majflt);
  };
  const double faultsBefore = pageFaults();
  state.counters["first_longest_turn_ms"] = sync();
  state.counters["first_page_faults"] = pageFaults() - faultsBefore;
  const int before = page->map()->rebuilds();
  double remade = 0, markers = 0, turns = 0, longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    change();
    state.ResumeTiming();
    const double turn = sync();
    state.PauseTiming();
    turns += turn;
    longest = std::max(longest, turn);
    remade += page->map()->markerBuild().remade;
    markers += double(page->map()->markerLayer()->markers().size());
    state.ResumeTiming();
  }
  state.counters["map_rebuilds/sync"] = double(page->map()->rebuilds() - before) / double(state.iterations());
  state.counters["markers"] = markers / double(state.iterations());
  state.counters["markers_remade"] = remade / double(state.iterations());
  state.counters["longest_turn_ms"] = turns / double(state.iterations());
  state.counters["longest_turn_max_ms"] = longest;
  state.counters["peak_MB"] = peakMegabytes();
  s.baseMapCounters(state, *page->map());
}
BENCHMARK(BM_LargeLivePageChangeSync)
    ->ArgsProduct({{0, 5, 100}, {0, 1}})
    ->ArgNames({"changed_pct", "base_map"})
    ->Unit(benchmark::kMillisecond);

// The live map alone after a refresh in which every record changed (a full refresh after
// an outage): its marker build (some 18,000 markers of 8,000 orders) runs a slice a turn
// while the last markers stay shown. longest_turn_ms: the longest turn of the event loop
// from the change until the new markers are shown, the build's slices, the markers' hand
// over and their paint included (the mean over the iterations; longest_turn_median_ms
// their median, longest_turn_max_ms the longest); turns: how many turns that took.
// base_map 1: the city's street map drawn under the markers.
void BM_LargeMarkerRebuildTurns(benchmark::State& state) {
  auto data = std::make_shared<bench::BusyCentreData>(bench::largeCentreData());
  Large s(data, state.range(1) == 1);
  if (!s.loaded(state)) return;
  OperationsMap map(*s.ws, OperationsMapParams{}, s.clock);
  // Arg 0: the build made whole in one turn (as before it ran in slices), Arg 1: in slices
  if (state.range(0) == 0) map.setMarkerSlice(std::numeric_limits<int>::max());
  map.resize(1600, 900);
  map.show();
  s.drainTurns();
  if (!s.baseMapShown(state, map)) return;
  int round = 0;
  double turns = 0, markers = 0;
  std::vector<double> longest;  // each iteration's longest turn
  for (auto _ : state) {
    state.PauseTiming();
    s.quietChange(*data, ++round, true);
    state.ResumeTiming();
    int count = 0;
    const double turn = longestTurn([&] { emit s.ws->changed(); }, &s.clock, &count);
    state.PauseTiming();
    if (map.markersBuilding()) state.SkipWithError("the build did not complete");
    longest.push_back(turn);
    turns += count;
    markers += double(map.markerLayer()->markers().size());
    state.ResumeTiming();
  }
  state.counters["markers"] = markers / double(state.iterations());
  state.counters["turns"] = turns / double(state.iterations());
  std::sort(longest.begin(), longest.end());
  state.counters["longest_turn_median_ms"] = longest[longest.size() / 2];
  state.counters["longest_turn_ms"] = std::accumulate(longest.begin(), longest.end(), 0.0) / double(state.iterations());
  state.counters["longest_turn_max_ms"] = longest.back();
  s.baseMapCounters(state, map);
}
BENCHMARK(BM_LargeMarkerRebuildTurns)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"sliced", "base_map"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

// The live map's marker input over the workspace, as the map gives it with its default
// parameters at the live page's zoom.
map_markers::MarkerInput liveMarkerInput(Large& s) {
  map_markers::MarkerInput in;
  Workspace& ws = *s.ws;
  in.couriers = &ws.couriers();
  in.restaurants = &ws.restaurants();
  in.orders = &ws.orders();
  in.center = &ws.center();
  in.unread = &ws.unreadByCourier();
  in.courierRevisions = &ws.courierRevisions();
  in.restaurantRevisions = &ws.restaurantRevisions();
  in.orderRevisions = &ws.orderRevisions();
  in.courierChanges = &ws.courierChanges();
  in.restaurantChanges = &ws.restaurantChanges();
  in.orderChanges = &ws.orderChanges();
  in.recordsRevision = ws.recordsRevision();
  in.centerId = ws.centerId();
  in.detail = MapDetail::neighborhood;
  in.now = s.clock.now();
  in.hasOrderOpen = true;
  return in;
}

// The live map's builder and marker layer held as the map holds them: the shown build,
// its markers in the layer, painted at the live page's camera (so that the layer carries
// what it showed to the next list).
struct ShownMarkers {
  map_markers::MarkerBuilder builder;
  tilvex::OverlayLayer layer;
  std::shared_ptr<map_markers::MarkerBuild> shown;
  std::vector<tilvex::MarkerOverlay> spent;
  QImage canvas{1600, 900, QImage::Format_ARGB32_Premultiplied};
  const tilvex::MapCamera camera{{40.99, 29.03}, 12.7, 0, QSizeF(1600, 900)};

  explicit ShownMarkers(Large& s) {
    layer.setPicturesAhead(std::numeric_limits<int>::max(), [] {});
    auto in = liveMarkerInput(s);
    show(builder.build(in));
  }
  map_markers::MarkerInput input(Large& s) {
    auto in = liveMarkerInput(s);
    in.shown = shown.get();
    in.recycled = &spent;
    return in;
  }
  // The build's markers handed to the layer (timed), as the map hands them.
  void take(map_markers::MarkerBuild&& built) {
    spent = layer.setMarkers(std::move(built.markers), built.repeats);
    built.markers.clear();
  }
  // Untimed: the build kept as the shown one, and a frame painted.
  void show(map_markers::MarkerBuild&& built) {
    if (!built.markers.empty()) take(std::move(built));
    shown = std::make_shared<map_markers::MarkerBuild>(std::move(built));
    spent.clear();
    paint();
  }
  void paint() {
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    layer.paint(p, camera);
  }
};

// One marker build of the live map at a refresh of the steady day (Arg 5: 5 % of the
// orders moved a state on and 20 % of the couriers moved, what the workspace's change
// sets then name) or of a refresh that changed every record (Arg 100), made whole, and
// its markers handed to the layer. CPU of the UI thread per build; remade: the markers
// made anew.
void BM_LargeMarkerBuild(benchmark::State& state) {
  auto data = std::make_shared<bench::BusyCentreData>(bench::largeCentreData());
  Large s(data);
  if (!s.loaded(state)) return;
  const bool everything = state.range(0) == 100;
  ShownMarkers m(s);
  int round = 0;
  double remade = 0, markers = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.quietChange(*data, ++round, everything);
    const auto in = m.input(s);
    state.ResumeTiming();
    map_markers::MarkerBuild built = m.builder.build(in);
    m.take(std::move(built));
    state.PauseTiming();
    remade += built.remade;
    markers += double(m.layer.markers().size());
    m.show(std::move(built));
    state.ResumeTiming();
  }
  state.counters["markers"] = markers / double(state.iterations());
  state.counters["remade"] = remade / double(state.iterations());
}
BENCHMARK(BM_LargeMarkerBuild)->Arg(5)->Arg(100)->ArgName("changed_pct")->Unit(benchmark::kMillisecond);

// Every courier's fix from the live stream (the steady day's tick moves them all), then
// the live map's couriers moved in place: the marker changes worked out and handed to the
// layer. CPU of the UI thread per tick (the stream's reading left out).
void BM_LargeCourierMoves(benchmark::State& state) {
  Large s;
  if (!s.loaded(state)) return;
  if (!s.openStream(state)) return;
  ShownMarkers m(s);
  int round = 0;
  double moved = 0, replaced = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QByteArray bytes = locationBurst(++round, bench::kLargeCouriers);
    for (qsizetype at = 0; at < bytes.size(); at += 16 * 1024) {
      if (http::Request* stream = s.streamRequest()) stream->onData(bytes.mid(at, 16 * 1024));
    }
    state.ResumeTiming();
    auto changes = map_markers::courierMoves(*m.shown, m.input(s));
    if (!changes) {
      state.SkipWithError("the couriers did not move in place");
      return;
    }
    std::vector<std::pair<std::size_t, tilvex::LatLng>> positions;
    positions.reserve(changes->moves.size());
    for (const auto& move : changes->moves) positions.emplace_back(move.index, move.position);
    m.layer.moveMarkers(positions);
    const size_t remade = changes->replaced.size();
    m.layer.replaceMarkers(std::move(changes->replaced));
    state.PauseTiming();
    moved += double(positions.size());
    replaced += double(remade);
    m.paint();
    state.ResumeTiming();
  }
  state.counters["moved"] = moved / double(state.iterations());
  state.counters["replaced"] = replaced / double(state.iterations());
}
BENCHMARK(BM_LargeCourierMoves)->Unit(benchmark::kMillisecond);

void BM_LargeOrdersPageSync(benchmark::State& state) {
  Large s;
  if (!s.loaded(state)) return;
  auto page = s.ordersPage();
  pageSync(state, s, *page, [&] { emit s.orders->changed(); });
}
BENCHMARK(BM_LargeOrdersPageSync)->Arg(1)->Arg(0)->ArgName("replaced")->Unit(benchmark::kMillisecond);

void BM_LargeCouriersPageSync(benchmark::State& state) {
  Large s;
  if (!s.loaded(state)) return;
  auto page = s.couriersPage();
  pageSync(state, s, *page, [&] { page->setQuery(QString()); });
}
BENCHMARK(BM_LargeCouriersPageSync)->Arg(1)->Arg(0)->ArgName("replaced")->Unit(benchmark::kMillisecond);

// The couriers page at the workspace's notifications of a refresh of the day. Arg 0: a
// notification that moved nothing the page shows (the refresh's start, the badges); Arg 1:
// a refresh in which 5 % of the orders moved a state on and 20 % of the couriers moved,
// told as the workspace tells it. What the notification queued (the repaint) is timed too.
void BM_LargeCouriersPageRefresh(benchmark::State& state) {
  auto data = std::make_shared<bench::BusyCentreData>(bench::largeCentreData());
  Large s(data);
  if (!s.loaded(state)) return;
  auto page = s.couriersPage();
  const bool change = state.range(0) == 1;
  int round = 0;
  for (auto _ : state) {
    if (change) {
      state.PauseTiming();
      s.quietChange(*data, ++round, false);
      state.ResumeTiming();
    }
    emit s.ws->changed();
    s.drainTurns();
  }
  benchmark::DoNotOptimize(page);
  state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_LargeCouriersPageRefresh)->Arg(0)->Arg(1)->ArgName("changed")->Unit(benchmark::kMillisecond);

// A second since the last burst, and what it brought (the 30 s poll's refresh, the
// page's 30 s repaint, orders turning late) run to the end, outside the timed part. Kept
// out of line, so a profile tells it from the burst.
[[gnu::noinline]] void betweenBursts(Large& s) {
  s.clock.advance(1000);
  if (s.ws->loading()) Large::settle(s.ws->refresh());
  for (int i = 0; i < 3; ++i) Large::drain();  // the panels' history loads after a refresh
  s.drainTurns();                              // (and the map's sliced rebuild after it)
}

// 1,000 location events arrive within one frame (in network-sized chunks), then the frame
// runs what is due. Arg: the page shown (0 live, 1 orders, 2 couriers); base_map 1: the
// live page's map draws the city's street map under the markers; new_labels 1: no marker
// picture is left from before the burst, so every courier label and pin the moves remake
// (a label lifted over a new neighbour or let down, a pin turned) is a picture painted
// anew, as when the couriers' loads changed or the map came to another detail.
void BM_LargeLocationBurstFrame(benchmark::State& state) {
  Large s(nullptr, state.range(1) == 1);
  if (!s.loaded(state)) return;
  if (!s.openStream(state)) return;
  std::unique_ptr<QWidget> page;
  OperationsMap* map = nullptr;
  switch (state.range(0)) {
    case 0: {
      auto live = s.livePage();
      map = live->map();
      page = std::move(live);
      if (!s.baseMapShown(state, *map)) return;
      break;
    }
    case 1: page = s.ordersPage(); break;
    default: page = s.couriersPage(); break;
  }
  int locations = 0;
  QObject::connect(&s.ws->locations(), &ChangeNotifier::changed, [&] { ++locations; });
  int round = 0, mostRebuilds = 0;
  double streamMs = 0, frameMs = 0, blended = 0, hidden = 0, longestFrameTurn = 0, longestTurns = 0, newPictures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QByteArray bytes = locationBurst(++round);
    std::vector<QByteArray> chunks;
    for (qsizetype at = 0; at < bytes.size(); at += 16 * 1024) chunks.push_back(bytes.mid(at, 16 * 1024));
    betweenBursts(s);
    if (state.range(2) == 1) map_tokens::clearImageCache();
    const int before = map ? map->rebuilds() : 0;
    std::unordered_set<const tilvex::MarkerPicture*> paintedBefore;
    if (map) {
      for (const auto& marker : map->markerLayer()->markers())
        if (marker.picture && marker.picture->drawn()) paintedBefore.insert(marker.picture.get());
    }
    state.ResumeTiming();
    const double start = threadMs();
    for (const QByteArray& chunk : chunks) {
      http::Request* stream = s.streamRequest();
      if (!stream) break;  // a lost connection shows as fixes not applied
      stream->onData(chunk);
    }
    const double read = threadMs();
    s.clock.advance(FrameGate::kLocationsMs + 1);  // the boundary: what waited for it runs
    // (the turns that make the pictures a paint left for later are the frame's too)
    const double turn = longestTurn([] {}, &s.clock);
    s.drainTurns();
    const double drawn = threadMs();
    state.PauseTiming();
    streamMs += read - start;
    frameMs += drawn - read;
    longestFrameTurn = std::max(longestFrameTurn, turn);
    longestTurns += turn;
    if (map) {
      mostRebuilds = std::max(mostRebuilds, map->rebuilds() - before);
      blended += map->markerLayer()->lastMarkerFrame().blended;
      hidden += map->markerLayer()->lastMarkerFrame().hidden;
      std::unordered_set<const tilvex::MarkerPicture*> painted;
      for (const auto& marker : map->markerLayer()->markers())
        if (marker.picture && marker.picture->drawn() && !paintedBefore.contains(marker.picture.get()))
          painted.insert(marker.picture.get());
      newPictures += double(painted.size());
    }
    state.ResumeTiming();
  }
  if (locations != kBurst * round) state.SkipWithError("not every fix was applied");
  state.counters["fixes/burst"] = double(locations) / double(round);
  // the fixes read from the stream, and the frame's work (the map following them, paints)
  state.counters["stream_ms"] = streamMs / double(round);
  state.counters["frame_ms"] = frameMs / double(round);
  // the longest turn of the frame's event loop (the map following the fixes, new pictures
  // of the moved couriers trimmed, paints)
  state.counters["longest_turn_max_ms"] = longestFrameTurn;
  state.counters["longest_turn_ms"] = longestTurns / double(round);  // (its mean over the bursts)
  // The map follows the first fix at once and the rest at the next boundary of its
  // location gate: two rebuilds over the burst, never two in one frame.
  if (map) {
    state.counters["most_map_rebuilds/burst"] = mostRebuilds;
    // of the markers in view, those blended and those left out under opaque ones
    state.counters["markers_blended"] = blended / double(round);
    state.counters["markers_hidden"] = hidden / double(round);
    // marker pictures painted for the first time in the burst's frames
    state.counters["pictures_painted"] = newPictures / double(round);
    s.baseMapCounters(state, *map);
  }
  state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_LargeLocationBurstFrame)
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({2, 0, 0})
    ->Args({0, 1, 0})
    ->Args({0, 1, 1})
    ->ArgNames({"page", "base_map", "new_labels"})
    ->Unit(benchmark::kMillisecond);

// The live map once the marker pictures a paint left waiting are made, as with no input
// (some courier labels lifted or let down, pins turned at each move): 30 couriers' pins and
// labels in view take new pictures, a paint shows them (making the first few, the others waiting, shown
// by their pictures before) outside the timing; timed, the turns that make the waiting
// pictures and the repaint that shows them. repaint_ms: the UI thread's time of that
// repaint alone (whole_paint_ms: of the paint before). base_map 1: the city's street map drawn under the markers.
void BM_LargePicturesAheadRepaint(benchmark::State& state) {
  Large s(nullptr, state.range(0) == 1);
  if (!s.loaded(state)) return;
  auto page = s.livePage();
  OperationsMap* map = page->map();
  if (!s.baseMapShown(state, *map)) return;
  s.drainTurns();
  tilvex::OverlayLayer* layer = map->markerLayer();
  tilvex::MapView* view = map->mapView();
  const QRectF shown(QPointF(0, 0), view->camera().viewSize);
  std::vector<std::size_t> inView;
  for (std::size_t i = 0; i < layer->markers().size(); ++i) {
    const tilvex::MarkerOverlay& m = layer->markers()[i];
    if (m.picture && m.image.isNull() && m.id.startsWith(QLatin1String("courier-")) &&
        shown.contains(tilvex::OverlayLayer::markerRect(m, view->camera())))
      inView.push_back(i);
  }
  constexpr std::size_t kRenewed = 30;
  if (inView.size() < kRenewed) {
    state.SkipWithError("too few markers in view");
    return;
  }
  struct Paints : QObject {
    int count = 0;
    double pixels = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() != QEvent::Paint) return false;
      ++count;
      for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) pixels += double(r.width()) * r.height();
      return false;
    }
  } paints;
  std::mt19937 rng(5);
  double repaintMs = 0, repaints = 0, fullMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::shuffle(inView.begin(), inView.end(), rng);
    std::vector<std::pair<std::size_t, tilvex::MarkerOverlay>> renewed;
    for (std::size_t n = 0; n < kRenewed; ++n) {
      tilvex::MarkerOverlay m = layer->markers()[inView[n]];
      const tilvex::MarkerPicturePtr was = m.picture;
      m.picture = std::make_shared<const tilvex::MarkerPicture>(
          was->size(), [was](double) { return was->image(); }, was->plate());
      renewed.emplace_back(inView[n], std::move(m));
    }
    layer->replaceMarkers(std::move(renewed));
    const double paintStart = threadMs();
    view->repaint();
    fullMs += threadMs() - paintStart;
    state.ResumeTiming();
    // the picture turns on the clock, then the repaint they ask for
    for (int i = 0; i < 100 && layer->waitingPictures() > 0; ++i) {
      Large::drain();
      s.clock.advance(0);
    }
    state.PauseTiming();
    view->installEventFilter(&paints);
    const int before = paints.count;
    state.ResumeTiming();
    const double start = threadMs();
    s.drainTurns();
    repaintMs += threadMs() - start;
    state.PauseTiming();
    repaints += paints.count - before;
    view->removeEventFilter(&paints);
    state.ResumeTiming();
  }
  state.counters["repaint_ms"] = repaintMs / double(state.iterations());
  // the whole paint that showed the pictures before them, outside the timing
  state.counters["whole_paint_ms"] = fullMs / double(state.iterations());
  state.counters["repaints"] = repaints / double(state.iterations());
  // the share of the map's area those repaints covered
  state.counters["repainted_pct"] = 100 * paints.pixels / double(state.iterations()) / (shown.width() * shown.height());
  s.baseMapCounters(state, *map);
}
BENCHMARK(BM_LargePicturesAheadRepaint)->Arg(0)->Arg(1)->ArgName("base_map")->Unit(benchmark::kMillisecond);

// The live map's paints after a refresh of the steady day (5 % of the orders moved a state
// on and 20 % of the couriers moved): the sliced build hands the layer its new markers and
// the view repaints, then the pictures made ahead show. Timed: the notification and every
// turn after it; paint_ms: the UI thread's time in the map's own paint events alone (its
// tiles, zones and markers), repainted_pct: the share of the map's area they covered,
// paints: how many. base_map 1: the city's street map drawn under the markers. button 1:
// instead, a 32 px square near the map's top right corner repainted (as under the refresh
// button turning at each refresh).
void BM_LargeLiveMapRepaint(benchmark::State& state) {
  auto data = std::make_shared<bench::BusyCentreData>(bench::largeCentreData());
  Large s(data, state.range(0) == 1);
  if (!s.loaded(state)) return;
  auto page = s.livePage();
  OperationsMap* map = page->map();
  if (!s.baseMapShown(state, *map)) return;
  s.drainTurns();
  tilvex::MapView* view = map->mapView();
  // The map's paint events, each run and timed here (the repaint manager has set the
  // painter up for it): what the view itself draws, without the widgets over it.
  struct Paints : QObject {
    int count = 0;
    double pixels = 0, ms = 0;
    bool eventFilter(QObject* object, QEvent* e) override {
      if (e->type() != QEvent::Paint) return false;
      ++count;
      for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) pixels += double(r.width()) * r.height();
      const double start = threadMs();
      object->removeEventFilter(this);
      QCoreApplication::sendEvent(object, e);
      object->installEventFilter(this);
      ms += threadMs() - start;
      return true;
    }
  } paints;
  view->installEventFilter(&paints);
  int round = 0;
  const bool button = state.range(1) == 1;
  for (auto _ : state) {
    if (button) {
      view->update(QRect(view->width() - 92, 14, 32, 32));
      Large::drain();
      continue;
    }
    state.PauseTiming();
    s.quietChange(*data, ++round, false);
    state.ResumeTiming();
    emit s.ws->changed();
    s.drainTurns();
  }
  view->removeEventFilter(&paints);
  const double n = double(state.iterations());
  state.counters["paint_ms"] = paints.ms / n;
  state.counters["paints"] = paints.count / n;
  const QSizeF area = view->camera().viewSize;
  state.counters["repainted_pct"] = 100 * paints.pixels / n / (area.width() * area.height());
  s.baseMapCounters(state, *map);
}
BENCHMARK(BM_LargeLiveMapRepaint)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"base_map", "button"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

// The median and the 95th percentile of some times.
std::pair<double, double> medianAndP95(std::vector<double> times) {
  if (times.empty()) return {0, 0};
  std::sort(times.begin(), times.end());
  const auto at = [&](double q) { return times[std::min(times.size() - 1, size_t(q * double(times.size())))]; };
  return {at(0.5), at(0.95)};
}

// A key pressed and released on a widget, as the window system delivers it.
void typeKey(QWidget* field, QChar letter) {
  const QString text(letter);
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
  QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
  QCoreApplication::sendEvent(field, &press);
  QCoreApplication::sendEvent(field, &release);
}

// Words typed letter by letter into each search field: found in many orders or couriers,
// in a few, in none.
const QString kTypedWords[] = {QStringLiteral("kad"), QStringLiteral("ahmet yıl"), QStringLiteral("moda 1"),
                               QStringLiteral("zzq")};

// A letter typed into a search field, one at a time, each until the event loop is idle.
// Arg: the field (0 the live page's first work list, 1 its second, 2 the live page's
// courier strip, 3 the couriers page's). key_ms is the UI thread's work from the key to
// idle (its median; key_p95_ms the 95th percentile), longest_turn_max_ms the longest turn.
// base_map 1: the live page's map draws the city's street map under the markers.
void BM_LargeSearchKeystroke(benchmark::State& state) {
  Large s(nullptr, state.range(1) == 1);
  if (!s.loaded(state)) return;
  const int which = int(state.range(0));
  std::unique_ptr<QWidget> page;
  QLineEdit* field = nullptr;
  if (which <= 2) {
    auto live = s.livePage();
    if (!s.baseMapShown(state, *live->map())) return;
    if (which == 2) live->strip()->openSearch();
    field = which == 2 ? live->strip()->findChild<QLineEdit*>(QStringLiteral("live-courier-search"))
                       : static_cast<QLineEdit*>(live->workList(which)->search());
    page = std::move(live);
  } else {
    page = s.couriersPage();
    field = page->findChild<QLineEdit*>(QStringLiteral("accounts-search"));
  }
  if (!field) {
    state.SkipWithError("no search field");
    return;
  }
  Large::drain();
  std::vector<double> keys;
  double longest = 0;
  size_t word = 0, letter = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (letter == size_t(kTypedWords[word].size())) {
      field->clear();
      Large::drain();
      word = (word + 1) % std::size(kTypedWords);
      letter = 0;
    }
    state.ResumeTiming();
    const double start = threadMs();
    const QChar c = kTypedWords[word][qsizetype(letter++)];
    const double turn = longestTurn([&] { typeKey(field, c); });
    keys.push_back(threadMs() - start);
    longest = std::max(longest, turn);
  }
  const auto [median, p95] = medianAndP95(keys);
  state.counters["key_ms"] = median;
  state.counters["key_p95_ms"] = p95;
  state.counters["longest_turn_max_ms"] = longest;
  state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_LargeSearchKeystroke)
    ->ArgsProduct({{0, 1, 2, 3}, {0}})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->ArgNames({"field", "base_map"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

// The processor time of the whole process, in milliseconds.
double processMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// ---- The steady day in the whole window ------------------------------------------------

// The SSE bytes of one event of the live stream.
QByteArray sseEvent(qint64 id, const char* type, json::object payload) {
  const json::object data{{"id", std::to_string(id)},
                          {"type", type},
                          {"organizationId", "c1"},
                          {"occurredAt", "2026-03-10T09:00:00.000Z"},
                          {"payload", std::move(payload)}};
  return "id: " + QByteArray::number(id) + "\nevent: " + type +
         "\ndata: " + QByteArray::fromStdString(json::serialize(data)) + "\n\n";
}

// The program's own transport for the steady day's service, the exchanges in flight and the
// live stream's bytes counted as they are handed over, so the day knows when what the
// service sent has all been read.
class CountedClient : public http::Client {
 public:
  struct Counts {
    std::atomic<int> inFlight{0};       // exchanges answered at once (not the stream's, not those held)
    std::atomic<qint64> streamRead{0};  // the bytes of the live stream opened last
    std::atomic<int> streams{0};        // the live streams opened
  };
  // An exchange the service keeps open: the live stream and the dispatch reads (SteadyDay).
  static bool heldOpen(const http::Request& r) {
    const QString path = r.url.path();
    return path.endsWith(QLatin1String("/realtime/events")) || path.contains(QLatin1String("/dispatch/"));
  }

  CountedClient(std::shared_ptr<http::Client> inner, Counts& counts) : inner_(std::move(inner)), counts_(counts) {}

  http::Call send(http::Request request) override {
    if (request.url.path().endsWith(QLatin1String("/realtime/events"))) {
      counts_.streamRead = 0;
      ++counts_.streams;
      request.onData = [&counts = counts_, onData = std::move(request.onData)](const QByteArray& chunk) {
        counts.streamRead += chunk.size();
        if (onData) onData(chunk);
      };
    }
    const bool held = heldOpen(request);
    http::Call call = inner_->send(std::move(request));
    if (!held) {
      ++counts_.inFlight;
      call.result.then(nullptr, [&counts = counts_](const Task<http::Response>&) { --counts.inFlight; });
    }
    return call;
  }
  void close() override { inner_->close(); }
  void setConnectionTimeout(qint64 ms) override { inner_->setConnectionTimeout(ms); }

 private:
  std::shared_ptr<http::Client> inner_;
  Counts& counts_;
};

// The stand-in's steady day on the large centre as the program lives it with no input: the
// whole window (the shell with its top bar, rail and badges, notices and the pages it
// keeps, 1600 x 1000, the desktop theme), the city's street map under the live map, and the
// stand-in's tick every 2 s: a burst of 2,018 location fixes (every courier of the centre
// and the demo's 18, which this centre does not list), 60 orders moved on (a third of them
// on in their life: the assigned ones delivered and replaced by new ones, told with their
// notice kind, the waiting ones assigned), a courier's message every 17 ticks, a restaurant's
// every 23, an intervention (a notice over the window) every 41, and 1.2 s after them the
// refresh they set off, which reads every record again (every courier moved, 60 orders
// changed). The order panels read what the stand-in's day holds: the day's finished orders
// (the 3,000 it keeps, those delivered in the ticks added; their history reloaded after each
// refresh) and the couriers' arrivals (a row for each held order, its times moving with the
// clock; every 15 s).
// The service answers over real sockets (bench::LoopbackService: HTTPS on 127.0.0.1) and
// the program's clients are its own (libcurl and TLS, http_client::createDesktopHttpClient);
// the stream's events are written one at a time, as the stand-in writes them. The clock
// moves 50 ms at a time, each step run until the event loop is idle; while the service's
// bytes are on their way or being read (a tick's burst, a refresh's replies) the day runs
// in real time, the clock following the system's, so the program reads them over real time
// in as many reads and frames as it takes.
// What the service does (the replies made, the records changed, the events' bytes, on the
// UI thread; its sockets and TLS on a thread of its own) is counted apart (serviceMs,
// serviceThreadMs) and left out of the figures.
class SteadyDay {
  // Runs f as the in-process service's work, its UI-thread time counted apart.
  template <class F>
  auto service(F&& f) {
    struct Count {
      double start;
      double& total;
      ~Count() { total += threadMs() - start; }
    } count{threadMs(), serviceMs_};
    return f();
  }

 public:
  static constexpr qint64 kTickMs = 2000;
  static constexpr int kTickFixes = bench::kLargeCouriers + 18;
  static constexpr int kTickOrders = 60;
  // The finished orders the stand-in's large centre keeps (it drops the oldest 500 at a time
  // beyond them); its day reaches them some 11 minutes after it starts.
  static constexpr int kFinishedKept = 3000;
  // The longest the day waits in real time for the service's bytes of one step.
  static constexpr qint64 kRealWaitMs = 10000;

  SteadyDay() : data_(std::make_shared<bench::BusyCentreData>(bench::largeCentreData())) {
    service([&] {
      data_->centers = bench::wrap(json::array{json::object{
          {"id", "c1"}, {"name", "Kadıköy"}, {"status", "ACTIVE"}, {"operationsSetupStatus", "COMPLETED"}}});
    });
    theme::applyDesktopTheme(*qApp);
    // the day so far: the finished orders the stand-in keeps (its last kFinishedKept and up
    // to 500 more), read by the order panels' history of the day
    service([&] {
      for (int i = 0; i < kFinishedKept; ++i) {
        json::object order = data_->orders[size_t(i) % data_->orders.size()].as_object();
        order["id"] = "ord_f" + std::to_string(i);
        finish(order, bench::benchTime(180 - i * 180 / kFinishedKept, i));
      }
    });
    auto answer = [this](const http::Request& r) {
      return service([&]() -> std::optional<http::Response> {
        const QString path = r.url.path();
        if (path.endsWith(QLatin1String("/dispatch-interventions")))
          return bench::jsonReply(
              bench::wrap(json::object{{"items", interventions_}, {"total", interventions_.size()}}));
        if (path.endsWith(QLatin1String("/orders/courier-arrivals"))) return arrivals();
        if (path.endsWith(QLatin1String("/orders")) &&
            QUrlQuery(r.url).queryItemValue(QStringLiteral("scope")) == QLatin1String("HISTORY"))
          return history(r);
        return data_->answer(r);
      });
    };
    loopback_ = std::make_unique<bench::LoopbackService>(answer);
    if (!loopback_->isListening()) return;
    http_client::setExtraCaFile(loopback_->caFile());
    wake_.setSingleShot(true);
    client_ = std::make_shared<CountedClient>(http_client::createDesktopHttpClient(), counts_);
    api_ = bench::signedInOwner(client_, vault_, clock, loopback_->origin() + QStringLiteral("/v1"));
    baseMap_ = std::make_unique<bench_support::CityBaseMap>();
    DesktopShellOptions options;
    options.clock = &clock;
    options.streamClient = [this] {
      return std::make_shared<CountedClient>(http_client::createDesktopHttpClient(8000), counts_);
    };
    shell_ = std::make_unique<DesktopShell>(*api_, nullptr, prefs_, options);
    new components::NoticeHost(shell_.get(), clock);
    shell_->resize(1600, 1000);
    shell_->show();
    // the first refresh, then the live stream it opens, the clock standing
    QElapsedTimer real;
    real.start();
    step(0);
    while (real.elapsed() < 4 * kRealWaitMs && (!streamOpen() || busy())) {
      waitForEvents(50);
      step(0);
    }
  }
  ~SteadyDay() {
    shell_.reset();
    bench::drain();
    // the connections' last bytes and closes
    step(0);
    api_.reset();
    client_.reset();
    bench::drain();
    loopback_.reset();
    http_client::setExtraCaFile(QString());
    baseMap_.reset();
    map::resetStyleLoader();
    qApp->setStyleSheet(QString());
    qApp->setStyle(QStringLiteral("Fusion"));
  }

  DesktopShell& shell() { return *shell_; }
  // The centre loaded, live, and the live map's base map drawn; else the case skipped.
  bool ready(benchmark::State& state) {
    if (!shell_) {
      state.SkipWithError("the loopback service did not start");
      return false;
    }
    const Workspace& ws = shell_->workspace();
    if (ws.orders().size() != size_t(2 * bench::kLargeOrdersPerState) ||
        ws.couriers().size() != size_t(bench::kLargeCouriers)) {
      state.SkipWithError("the large centre did not load");
      return false;
    }
    if (!streamOpen()) {
      state.SkipWithError("the live stream was not opened");
      return false;
    }
    auto* map = shell_->findChild<OperationsMap*>();
    if (!map || !map->mapView() || !map->hasBaseLayer() || !bench_support::CityBaseMap::settle(*map->mapView())) {
      state.SkipWithError("the base map did not show");
      return false;
    }
    step(0);
    return true;
  }

  // The day for `ms` of the clock with the stand-in's ticks at their times and, with
  // `extra`, 50 more fixes each 50 ms; returns the longest turn of the event loop in it.
  double run(qint64 ms, bool extra) {
    double longest = 0;
    const qint64 end = clock.monotonicMs() + ms;
    while (clock.monotonicMs() < end) {
      if (clock.monotonicMs() >= nextTickAt_) {
        nextTickAt_ = std::max(nextTickAt_ + kTickMs, clock.monotonicMs() + 1);
        tick();
      }
      if (extra) {
        const QList<QByteArray> fixes = service([&] { return fixEvents(50); });
        service([&] { loopback_->publish(fixes); });
      }
      // (in real time with no extra fixes, the day waits as the program does, to the end)
      const qint64 window = extra || !realTime_ ? 50 : end - clock.monotonicMs();
      longest = std::max(longest, until(std::min(end, clock.monotonicMs() + window)));
    }
    return longest;
  }
  // Whether the day runs in real time: the clock follows the system's all along, and the
  // event loop sleeps until the service's next bytes or the next timer due on the clock and
  // wakes as the program's does (a day run at once skips the sleeps, and the wakes and the
  // waits for them that the program's day costs).
  void setRealTime(bool on) { realTime_ = on; }
  // Moves the clock by `ms` and runs the event loop until it is idle (the timers due at
  // once on the clock, such as the map's build slices, as turns of their own); the longest turn.
  double step(qint64 ms) {
    return longestTurn([&] { clock.advance(ms); }, &clock);
  }

  // Processor time of the UI thread spent on the in-process service's side (ms).
  double serviceMs() const { return serviceMs_; }
  // Processor time of the service's own thread (its sockets and TLS, ms).
  double serviceThreadMs() const { return loopback_ ? loopback_->threadMs() : 0; }
  // How many times the workspace opened the live stream.
  int connections() const { return counts_.streams; }

  ManualClock clock;

 private:
  bool streamOpen() const { return counts_.streams > 0 && loopback_->streamBytes() > 0; }
  // The service's bytes on their way or being read: an exchange in flight, the stream's
  // events not all handed to the workspace, or a refresh's replies still read.
  bool busy() const {
    return counts_.inFlight > 0 || counts_.streamRead < loopback_->streamBytes() || shell_->workspace().loading();
  }
  // Waits for an event of the event loop, at most `ms` of real time.
  void waitForEvents(qint64 ms) {
    wake_.start(int(std::max<qint64>(1, ms)));
    QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  // The day up to `at` on the clock: in real time while the service's bytes are on their way
  // or being read (the clock following the system's), the rest at once unless the day runs
  // in real time; the longest turn.
  double until(qint64 at) {
    double longest = step(0);
    QElapsedTimer real;
    real.start();
    qint64 followed = 0;
    while (clock.monotonicMs() < at && (realTime_ || busy()) && real.elapsed() < kRealWaitMs) {
      qint64 wait = at - clock.monotonicMs();
      if (const qint64 due = clock.nextDueIn(); realTime_ && due >= 0) wait = std::min(wait, due);
      waitForEvents(wait);
      const qint64 elapsed = real.elapsed();
      longest = std::max(longest, step(std::min(elapsed - followed, at - clock.monotonicMs())));
      followed = elapsed;
    }
    if (clock.monotonicMs() < at) longest = std::max(longest, step(at - clock.monotonicMs()));
    return longest;
  }
  // The events of `count` fixes, the next couriers in turn (past the centre's: the demo's).
  QList<QByteArray> fixEvents(int count) {
    QList<QByteArray> out;
    out.reserve(count);
    const std::string at = clock.now().toString(Qt::ISODateWithMs).toStdString();
    for (int i = 0; i < count; ++i) {
      const int courier = nextCourier_++ % kTickFixes;
      const double turn = double(nextId_ % 360) * 0.0174533;
      const std::string id =
          courier < bench::kLargeCouriers ? "cur_" + std::to_string(courier) : "cur_demo_" + std::to_string(courier);
      out.append(sseEvent(nextId_++, "courier.location.updated",
                          json::object{{"courierId", id},
                                       {"location", json::object{{"latitude", 40.99 + 0.03 * std::sin(turn + courier)},
                                                                 {"longitude", 29.03 + 0.03 * std::cos(turn + courier)},
                                                                 {"recordedAt", at}}}}));
    }
    return out;
  }
  // The stand-in's tick: its records move on (read by the refresh the events set off) and
  // its events are written to the stream one by one.
  void tick() {
    ++ticks_;
    service([&] {
      data_->change(ticks_, double(kTickOrders) / double(data_->orders.size()), 1.0);
      QList<QByteArray> out = fixEvents(kTickFixes);
      const std::string now = clock.now().toString(Qt::ISODateWithMs).toStdString();
      for (int i = 0; i < kTickOrders; ++i) {
        const int at = (ticks_ * kTickOrders + i) * 131 % int(data_->orders.size());
        json::object& order = data_->orders[size_t(at)].as_object();
        // A third of them move on in their life: an assigned order is delivered and leaves
        // the active list (into the day's finished orders) with a new one in its place, a
        // waiting one is assigned; the day keeps its mix of waiting and assigned orders.
        const bool moves = i % 3 == 0;
        const bool fresh = moves && order.contains("activeCourierId");
        if (moves && !fresh) {
          order["status"] = "ASSIGNED";
          order["activeCourierId"] = "cur_" + std::to_string((ticks_ * 7 + i) % bench::kLargeCouriers);
          order["version"] = order["version"].to_number<std::int64_t>() + 1;
          order["updatedAt"] = now;
        }
        if (fresh) {
          finish(json::object(order), now);
          order["id"] = "ord_t" + std::to_string(ticks_) + "_" + std::to_string(i);
          order["status"] = "CREATED";
          order["version"] = 1;
          order["createdAt"] = now;
          order["readyAt"] = now;
          order["updatedAt"] = now;
          order.erase("activeCourierId");
        }
        out.append(sseEvent(nextId_++, "order.status.updated",
                            json::object{{"orderId", order.at("id")},
                                         {"status", order.at("status")},
                                         {"version", order.at("version")},
                                         {"notificationKind", fresh ? "NEW_ORDER" : "NONE"},
                                         {"notifyCenter", true}}));
      }
      if (ticks_ % 17 == 0)
        out.append(sseEvent(nextId_++, "courier.support.updated",
                            json::object{{"threadId", "thr_1"},
                                         {"courierId", "cur_1"},
                                         {"action", "MESSAGE"},
                                         {"messageId", "msg_" + std::to_string(ticks_)},
                                         {"senderRole", "COURIER"}}));
      if (ticks_ % 23 == 0)
        out.append(sseEvent(nextId_++, "order.message.created",
                            json::object{{"orderId", "ord_100001"},
                                         {"messageId", "omsg_" + std::to_string(ticks_)},
                                         {"channel", "RESTAURANT_CENTER"},
                                         {"senderRole", "RESTAURANT_STAFF"}}));
      if (ticks_ % 41 == 0) {
        const std::string id = "int_t" + std::to_string(ticks_);
        interventions_.push_back(json::object{{"id", id},
                                              {"centerId", "c1"},
                                              {"status", "OPEN"},
                                              {"kind", "DELIVERY_SLA_RISK"},
                                              {"priority", ticks_ % 2 ? "HIGH" : "CRITICAL"},
                                              {"title", "Paket restoranda bekliyor"},
                                              {"details", "Bir sipariş hazır, kurye henüz almadı."},
                                              {"detectedAt", clock.now().toString(Qt::ISODateWithMs).toStdString()},
                                              {"orderId", "ord_100001"}});
        out.append(sseEvent(nextId_++, "dispatch.intervention.updated",
                            json::object{{"interventionId", id}, {"status", "OPEN"}}));
      }
      loopback_->publish(out);
    });
  }
  // An order delivered at `at` into the day's finished orders (the oldest 500 dropped once
  // more than 500 over those kept, as the stand-in does).
  void finish(json::object order, const std::string& at) {
    order["status"] = "DELIVERED";
    order["deliveredAt"] = at;
    order["updatedAt"] = at;
    order["version"] = order["version"].to_number<std::int64_t>() + 1;
    finished_.emplace_back(std::move(order));
    if (finished_.size() >= size_t(kFinishedKept + 500))
      finished_.erase(finished_.begin(), finished_.begin() + std::ptrdiff_t(finished_.size() - kFinishedKept));
  }
  // The day's finished orders of a status, the newest first, a page at a time.
  http::Response history(const http::Request& r) const {
    const QString status = QUrlQuery(r.url).queryItemValue(QStringLiteral("status"));
    std::vector<const json::value*> rows;
    for (auto it = finished_.rbegin(); it != finished_.rend(); ++it) {
      const json::string* s = it->as_object().at("status").if_string();
      if (status.isEmpty() || (s && QLatin1String(s->data(), qsizetype(s->size())) == status)) rows.push_back(&*it);
    }
    const auto [offset, limit] = bench::pageAsked(r);
    json::array page;
    for (size_t i = offset; i < rows.size() && i < offset + limit; ++i) page.push_back(*rows[i]);
    return bench::jsonReply(bench::wrap(
        json::object{{"items", std::move(page)}, {"total", rows.size()}, {"limit", limit}, {"offset", offset}}));
  }
  // Where each courier is on the way with the orders it holds: a row per held order, its
  // times counted from now (the stand-in reckons them from the couriers' places).
  http::Response arrivals() const {
    const qint64 now = clock.now().toMSecsSinceEpoch();
    auto iso = [](qint64 ms) {
      return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
    };
    json::array rows;
    for (size_t i = 0; i < data_->orders.size(); ++i) {
      const json::object& o = data_->orders[i].as_object();
      const json::value* courier = o.if_contains("activeCourierId");
      const json::string* status = o.at("status").if_string();
      if (!courier || !courier->is_string() || !status || (*status != "ASSIGNED" && *status != "PICKED_UP")) continue;
      const bool toRestaurant = *status == "ASSIGNED";
      const qint64 metres = qint64((i * 37 + size_t(now / 1000)) % 4000) + 200;
      rows.push_back(json::object{{"orderId", o.at("id")},
                                  {"courierId", *courier},
                                  {"target", toRestaurant ? "RESTAURANT" : "CUSTOMER"},
                                  {"status", "AVAILABLE"},
                                  {"etaAt", iso(now + metres * 1000 / 6)},
                                  {"distanceMeters", metres},
                                  {"deliveryEtaAt", iso(now + metres * 1000 / 6 + (toRestaurant ? 240000 : 60000))}});
    }
    return bench::jsonReply(bench::wrap(rows));
  }

  std::shared_ptr<bench::BusyCentreData> data_;
  json::array interventions_;
  json::array finished_;  // the day's finished orders, the oldest first
  std::unique_ptr<bench::LoopbackService> loopback_;
  CountedClient::Counts counts_;
  QTimer wake_;  // ends a wait for events in real time
  std::shared_ptr<CountedClient> client_;
  std::shared_ptr<MemorySecureVault> vault_ = std::make_shared<MemorySecureVault>();
  std::unique_ptr<Api> api_;
  MemoryPreferences prefs_;
  std::unique_ptr<bench_support::CityBaseMap> baseMap_;
  std::unique_ptr<DesktopShell> shell_;
  double serviceMs_ = 0;
  qint64 nextId_ = 1, nextTickAt_ = 0;
  bool realTime_ = false;
  int nextCourier_ = 0, ticks_ = 0;
};

// The ticks of the day timed: 30, or VELMORA_BENCH_IDLE_TICKS (an older process: 900 ticks
// are half an hour of the stand-in's day, with its new and finished orders).
int idleTicks() {
  const char* env = std::getenv("VELMORA_BENCH_IDLE_TICKS");
  const int ticks = env ? std::atoi(env) : 0;
  return ticks > 0 ? ticks : 30;
}
// The ticks of the day untimed before them: 140 (280 s, as the program's reading 5 minutes
// after sign-in), or VELMORA_BENCH_IDLE_LEAD_TICKS.
int idleLeadTicks() {
  const char* env = std::getenv("VELMORA_BENCH_IDLE_LEAD_TICKS");
  const int ticks = env ? std::atoi(env) : -1;
  return ticks >= 0 ? ticks : 140;
}
// The share of a core the program spends on the steady day with no input (SteadyDay), per
// page shown (0 live, 1 orders, 2 couriers; the live page kept behind the others, as the
// shell keeps a page once shown), with `extra_fixes` 1,000 more location fixes a second.
// One iteration is one tick of the day (2 s, in real time, as the program lives it), after
// the day's first 280 s untimed and run at once (the program's reading is taken 5 minutes
// after sign-in: the share grows over the first ticks). ui_pct counts the UI thread,
// cpu_pct the process (the workers' reading of the replies and the base map's tiles too),
// both without the service's share (its answers on the UI thread, its own thread);
// ui_pct_last and cpu_pct_last the same over the last third of the iterations (a share that
// grows with the process's age shows there); longest_turn_max_ms the longest turn of the
// event loop.
void BM_LargeStreamIdleCpu(benchmark::State& state) {
  PeakFromHere peak;
  SteadyDay day;
  if (!day.ready(state)) return;
  const bool extra = state.range(1) == 1;
  if (state.range(0) != 0) day.shell().navigate(int(state.range(0)));
  day.run(idleLeadTicks() * SteadyDay::kTickMs, extra);
  day.setRealTime(true);
  struct Tick {
    double ui, process, clock;  // ms
  };
  std::vector<Tick> ticks;
  double longest = 0;
  const quint64 records = day.shell().workspace().recordsRevision();
  const int connections = day.connections();
  for (auto _ : state) {
    const double ui = threadMs(), process = processMs(), service = day.serviceMs();
    const double serviceThread = day.serviceThreadMs();
    const qint64 at = day.clock.monotonicMs();
    longest = std::max(longest, day.run(SteadyDay::kTickMs, extra));
    const double served = day.serviceMs() - service;
    ticks.push_back({threadMs() - ui - served, processMs() - process - served - (day.serviceThreadMs() - serviceThread),
                     double(day.clock.monotonicMs() - at)});
  }
  const auto pct = [&](size_t from, bool ui) {
    double ms = 0, clockMs = 0;
    for (size_t i = from; i < ticks.size(); ++i) {
      ms += ui ? ticks[i].ui : ticks[i].process;
      clockMs += ticks[i].clock;
    }
    return ms / clockMs * 100;
  };
  state.counters["ui_pct"] = pct(0, true);
  state.counters["cpu_pct"] = pct(0, false);
  state.counters["ui_pct_last"] = pct(ticks.size() - std::max<size_t>(1, ticks.size() / 3), true);
  state.counters["cpu_pct_last"] = pct(ticks.size() - std::max<size_t>(1, ticks.size() / 3), false);
  // the refreshes that replaced the records, per tick (one each, as the stand-in's day sets
  // off), and the stream's connections after the first
  state.counters["refreshes/tick"] =
      double(day.shell().workspace().recordsRevision() - records) / double(state.iterations());
  state.counters["reconnects"] = day.connections() - connections;
  state.counters["longest_turn_max_ms"] = longest;
  state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_LargeStreamIdleCpu)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"page", "extra_fixes"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(idleTicks());

// A switch from the live page to the orders page (Arg 1) or the couriers page (Arg 2) on
// the steady day (SteadyDay), with `extra_fixes` 1,000 more location fixes a second: the
// UI thread's work from the switch until the event loop is idle (the page synced and
// painted), each after 2 s of the day on the live page. switch_ms: the median,
// switch_p95_ms the 95th percentile, longest_turn_max_ms the longest turn in them.
void BM_LargeSteadyPageSwitch(benchmark::State& state) {
  SteadyDay day;
  if (!day.ready(state)) return;
  const bool extra = state.range(1) == 1;
  const int page = int(state.range(0));
  // the page made once, as the shell keeps it after its first showing
  day.shell().navigate(page);
  day.run(1000, extra);
  day.shell().navigate(0);
  day.run(4 * SteadyDay::kTickMs, extra);
  std::vector<double> switches;
  double longest = 0;
  for (auto _ : state) {
    const double start = threadMs(), service = day.serviceMs();
    longest = std::max(longest, longestTurn([&] { day.shell().navigate(page); }, &day.clock));
    switches.push_back(threadMs() - start - (day.serviceMs() - service));
    state.PauseTiming();
    day.run(1000, extra);
    day.shell().navigate(0);
    day.run(SteadyDay::kTickMs, extra);
    state.ResumeTiming();
  }
  const auto [median, p95] = medianAndP95(switches);
  state.counters["switch_ms"] = median;
  state.counters["switch_p95_ms"] = p95;
  state.counters["longest_turn_max_ms"] = longest;
}
BENCHMARK(BM_LargeSteadyPageSwitch)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->ArgNames({"page", "extra_fixes"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

// What the program holds on the stand-in's steady large centre, with no base map: the live
// page kept behind the orders and couriers pages as the shell keeps them, 1,000 location
// events a second, and every 1.2 s a refresh in which a share of the orders changed (the
// stand-in's day moves some 30 orders a second, and the workspace reads every page again).
// One iteration is 1.2 s of that on the page clock; peak_MB is the case's peak resident
// size, rss_MB the resident size at its end. Both include the in-process service's records
// and replies (the shared centre and this case's copy that changes), which the program
// does not hold.
void BM_LargeCentreSteadyMemory(benchmark::State& state) {
  auto data = std::make_shared<bench::BusyCentreData>(bench::largeCentreData());
  Large s(data);
  if (!s.loaded(state)) return;
  if (!s.openStream(state)) return;
  auto live = s.livePage();
  auto orders = s.ordersPage();
  auto couriers = s.couriersPage();
  live->hide();
  orders->hide();
  Large::drain();
  int round = 0;
  for (auto _ : state) {
    for (int i = 0; i < 24; ++i) {
      http::Request* stream = s.streamRequest();
      if (!stream) break;
      stream->onData(locationBurst(++round, 50));
      s.clock.advance(50);
      Large::drain();
    }
    data->change(round, 0.005, 0.05);
    Large::settle(s.ws->refresh());
  }
  state.counters["peak_MB"] = peakMegabytes();
  state.counters["rss_MB"] = statusMegabytes("VmRSS:");
}
BENCHMARK(BM_LargeCentreSteadyMemory)->Unit(benchmark::kMillisecond)->Iterations(25);

}  // namespace
