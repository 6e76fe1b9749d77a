// The live page on a busy centre (500 couriers, 300 restaurants, 2,000 orders):
// - the marker list of one map build, under 8 ms once the token images are painted
//   (a location event changes one courier; every other token comes from the cache);
// - a keystroke in a work list's search over 2,000 orders, and in the courier strip's
//   search over 500 couriers, each within a 16 ms frame.
#include "features/livemap/live_rules.h"
#include "features/map/map_markers.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

namespace json = boost::json;

struct Centre {
  std::vector<json::object> couriers, restaurants, orders;
  RecordList orderList;  // reads `orders` (set where the input is made)
  json::object center{{"id", "c1"}, {"maxActivePackagesPerCourier", 3}};
  QHash<QString, qint64> unread;
};

Centre busyCentre() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> lat(40.96, 41.0), lng(29.02, 29.09);
  Centre c;
  for (int i = 0; i < 300; ++i) {
    c.restaurants.push_back(json::object{{"id", "r" + std::to_string(i)},
                                         {"name", "Restoran " + std::to_string(i)},
                                         {"status", "ACTIVE"},
                                         {"pickupAddress", {{"point", {{"latitude", lat(rng)}, {"longitude", lng(rng)}}}}}});
  }
  for (int i = 0; i < 500; ++i) {
    c.couriers.push_back(json::object{{"id", "k" + std::to_string(i)},
                                      {"fullName", "Kurye Adı " + std::to_string(i)},
                                      {"status", "ACTIVE"},
                                      {"availability", "ONLINE"},
                                      {"phone", "0532 " + std::to_string(100 + i) + " 22 33"},
                                      {"finishShiftRequestedAt", nullptr},
                                      {"currentLocation",
                                       {{"latitude", lat(rng)}, {"longitude", lng(rng)}, {"recordedAt", "2026-03-02T11:59:00Z"}}}});
  }
  for (int i = 0; i < 2000; ++i) {
    const bool assigned = i % 3 == 0;
    json::object o{{"id", "o" + std::to_string(i)},
                   {"restaurantId", "r" + std::to_string(i % 300)},
                   {"status", assigned ? "ASSIGNED" : "CREATED"},
                   {"dailyNumber", i + 1},
                   {"createdAt", "2026-03-02T11:40:00Z"},
                   {"pickup", {{"point", {{"latitude", 41.0}, {"longitude", 29.0}}}}},
                   {"dropoff", {{"fullText", "Teslim Sokak " + std::to_string(i)}, {"point", {{"latitude", lat(rng)}, {"longitude", lng(rng)}}}}}};
    if (assigned) o["activeCourierId"] = "k" + std::to_string(i % 500);
    c.orders.push_back(std::move(o));
  }
  return c;
}

// The marker build's input over the busy centre at noon, at the given detail.
map_markers::MarkerInput busyInput(Centre& c, MapDetail detail) {
  map_markers::MarkerInput in;
  in.couriers = &c.couriers;
  in.restaurants = &c.restaurants;
  c.orderList = RecordList::reading(c.orders);
  in.orders = &c.orderList;
  in.center = &c.center;
  in.unread = &c.unread;
  in.now = QDateTime::fromString(QStringLiteral("2026-03-02T12:00:00Z"), Qt::ISODate);
  in.detail = detail;
  return in;
}

void BM_LiveMarkers(benchmark::State& state) {
  Centre c = busyCentre();
  map_markers::MarkerInput in = busyInput(c, MapDetail::neighborhood);
  in.listedOrderIds = {QStringLiteral("o1"), QStringLiteral("o2")};
  // as the map does, the build reuses the storage of the list the layer gave back
  std::vector<tilvex::MarkerOverlay> spent;
  in.recycled = &spent;
  map_markers::MarkerBuilder builder;  // the map's
  spent = builder.build(in).markers;   // makes the pictures once (painted when in view)
  int step = 0;
  for (auto _ : state) {
    // one courier moved since the last build
    auto& fix = c.couriers[size_t(step++ % 500)]["currentLocation"].as_object();
    fix["latitude"] = fix["latitude"].as_double() + 0.00001;
    map_markers::MarkerBuild b = builder.build(in);
    benchmark::DoNotOptimize(b);
    spent = std::move(b.markers);
  }
}
BENCHMARK(BM_LiveMarkers)->Unit(benchmark::kMillisecond);

void BM_WorkListKeystroke(benchmark::State& state) {
  const Centre c = busyCentre();
  int kept = 0;
  for (auto _ : state) {
    kept = 0;
    for (const auto& o : c.orders) kept += live::matches(o, QStringLiteral("sokak 19"), QStringLiteral("Restoran 5"), std::nullopt);
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(BM_WorkListKeystroke)->Unit(benchmark::kMillisecond);

void BM_StripKeystroke(benchmark::State& state) {
  const Centre c = busyCentre();
  QHash<QString, int> load;
  for (const auto& o : c.orders) {
    if (o.contains("activeCourierId")) load[QString::fromUtf8(o.at("activeCourierId").as_string().c_str())] += 1;
  }
  for (auto _ : state) benchmark::DoNotOptimize(live::liveStripCouriers(c.couriers, load, QStringLiteral("kurye adı 4")));
}
BENCHMARK(BM_StripKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
namespace {
void BM_LiveMarkersVariant(benchmark::State& state) {
  Centre c = busyCentre();
  map_markers::MarkerInput in = busyInput(c, state.range(0) & 1 ? MapDetail::overview : MapDetail::neighborhood);
  if (state.range(0) & 2) in.filter = MapMarkerFilter::all().withGroup(MapMarkerGroup::destinations, false);
  if (state.range(0) & 4) {
    in.filter = in.filter.withGroup(MapMarkerGroup::idleCouriers, false).withGroup(MapMarkerGroup::busyCouriers, false);
  }
  std::vector<tilvex::MarkerOverlay> spent;
  in.recycled = &spent;
  map_markers::MarkerBuilder builder;
  spent = builder.build(in).markers;
  for (auto _ : state) {
    map_markers::MarkerBuild b = builder.build(in);
    benchmark::DoNotOptimize(b);
    spent = std::move(b.markers);
  }
}
BENCHMARK(BM_LiveMarkersVariant)->Arg(1)->Arg(2)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond);
}  // namespace

// Panning the live map while courier positions stream in at 50 a second: a frame every
// 16 ms runs what the map's clock has due (at most one marker rebuild, through the same
// frame gate the map uses) and paints the marker layer at the panned camera. Reports the
// most rebuilds seen in one frame and the p95 and worst frame time (marker rebuild plus
// marker paint; the base map's own frame budget is measured by the map frames bench).
#include "core/clock.h"
#include "kit/frame_gate.h"
#include "tilvex/map_camera.h"

#include <QElapsedTimer>
#include <QPainter>

namespace {
void BM_LivePanAt50LocationEventsPerSecond(benchmark::State& state) {
  Centre c = busyCentre();
  map_markers::MarkerInput in = busyInput(c, MapDetail::street);
  ManualClock clock;
  tilvex::OverlayLayer layer;
  int rebuildsThisFrame = 0, rebuilds = 0;
  FrameGate* gate = nullptr;
  std::vector<double> rebuildMs, paintMs;
  map_markers::MarkerBuilder builder;
  map_markers::MarkerBuild built;
  std::vector<tilvex::MarkerOverlay> spent;  // as the map keeps the layer's previous list
  int fullBuilds = 0;
  FrameGate owner(clock, [&] {
    QElapsedTimer rebuildTimer;
    rebuildTimer.start();
    // as the map does: moved couriers move in place when nothing else changes, otherwise
    // a new build hands the layer its markers
    if (auto changes = map_markers::courierMoves(built, in)) {
      std::vector<std::pair<std::size_t, tilvex::LatLng>> positions;
      for (const auto& m : changes->moves) positions.emplace_back(m.index, m.position);
      layer.moveMarkers(positions);
      if (!changes->replaced.empty()) layer.replaceMarkers(std::move(changes->replaced));
    } else {
      in.recycled = &spent;
      built = builder.build(in);
      spent = layer.setMarkers(std::move(built.markers));
      built.markers.clear();
      ++fullBuilds;
    }
    rebuildMs.push_back(double(rebuildTimer.nsecsElapsed()) / 1e6);
    ++rebuildsThisFrame;
    ++rebuilds;
    gate->ran();
  });
  gate = &owner;
  gate->request();
  QImage frame(1200, 800, QImage::Format_ARGB32_Premultiplied);
  tilvex::MapCamera camera;
  camera.center = {40.98, 29.055};
  camera.zoom = 15;
  camera.viewSize = QSizeF(1200, 800);
  // the first paint draws the marker images in view for the first time (a fresh map's
  // cost, reported apart from the frames)
  double firstPaintMs = 0;
  {
    QElapsedTimer timer;
    timer.start();
    QPainter painter(&frame);
    layer.paint(painter, camera);
    firstPaintMs = double(timer.nsecsElapsed()) / 1e6;
  }
  std::vector<double> frameMs;
  int mostPerFrame = 0, events = 0, step = 0;
  qint64 nextEvent = clock.monotonicMs();
  for (auto _ : state) {
    // one second of frames
    for (int f = 0; f < 62; ++f) {
      QElapsedTimer timer;
      timer.start();
      rebuildsThisFrame = 0;
      const qint64 frameEnd = clock.monotonicMs() + FrameGate::kFrameMs;
      while (nextEvent < frameEnd) {
        clock.advance(std::max<qint64>(0, nextEvent - clock.monotonicMs()));
        auto& fix = c.couriers[size_t(step++ % 500)]["currentLocation"].as_object();
        fix["latitude"] = fix["latitude"].as_double() + 0.00002;
        ++events;
        gate->request();
        nextEvent += 20;  // 50 a second
      }
      clock.advance(frameEnd - clock.monotonicMs());
      tilvex::MapCamera cam = camera;
      cam.center.longitude += (f % 60) * 0.0002;
      frame.fill(Qt::transparent);
      QElapsedTimer paintTimer;
      paintTimer.start();
      {
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::Antialiasing);
        layer.paint(painter, cam);
      }
      paintMs.push_back(double(paintTimer.nsecsElapsed()) / 1e6);
      frameMs.push_back(double(timer.nsecsElapsed()) / 1e6);
      mostPerFrame = std::max(mostPerFrame, rebuildsThisFrame);
    }
  }
  auto p95 = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[size_t(double(v.size() - 1) * 0.95)];
  };
  state.counters["first_paint_ms"] = firstPaintMs;
  state.counters["frame_p95_ms"] = p95(frameMs);
  state.counters["frame_max_ms"] = frameMs.back();
  state.counters["rebuild_p95_ms"] = p95(rebuildMs);
  state.counters["paint_p95_ms"] = p95(paintMs);
  state.counters["most_rebuilds_in_a_frame"] = mostPerFrame;
  state.counters["events"] = events;
  state.counters["rebuilds"] = rebuilds - 1;
  state.counters["full_builds"] = fullBuilds - 1;
}
BENCHMARK(BM_LivePanAt50LocationEventsPerSecond)->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace
