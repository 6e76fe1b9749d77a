// Marker rebuild rules and zone drawing of the operations map.
// - mapSpotGroups plus stackMapLabels for 500 couriers, 300 restaurants and 2,000 delivery
//   points: together under 4 ms, so a marker rebuild fits a frame.
// - A 35,000-cell zone drawn from its coverage outline: one pan frame under 16 ms.
#include "features/map/map_presentation.h"
#include "features/map/zone_overlay.h"
#include "tilvex/view/map_overlays.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <random>
#include <vector>

using namespace map_presentation;

namespace {

struct Scene {
  std::vector<MapSpotMember> members;
  std::vector<MapStackLabel> labels;
};

// A day in one centre: couriers on streets, restaurants in clusters, delivery points
// spread over 6 x 4 km with some at the same building.
Scene scene() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> lat(40.96, 41.0), lng(29.02, 29.09), jitter(-0.00012, 0.00012);
  Scene s;
  auto add = [&](MapSpotKind kind, int i, data::Point p) {
    const QString id = QString::number(i);
    s.members.push_back({kind, id, p});
    s.labels.push_back({kind, id, p, i % 3 != 0, 20.0, kind == MapSpotKind::courier ? std::optional<double>(20) : std::nullopt,
                        QStringLiteral("Ad %1").arg(i), i});
  };
  std::vector<data::Point> restaurants;
  for (int i = 0; i < 300; ++i) {
    restaurants.push_back({lat(rng), lng(rng)});
    add(MapSpotKind::restaurant, i, restaurants.back());
  }
  for (int i = 0; i < 500; ++i) {
    data::Point p = i % 4 == 0 ? restaurants[static_cast<size_t>(i) % restaurants.size()] : data::Point{lat(rng), lng(rng)};
    p.latitude += jitter(rng);
    p.longitude += jitter(rng);
    add(MapSpotKind::courier, i, p);
  }
  for (int i = 0; i < 2000; ++i) {
    data::Point p{lat(rng), lng(rng)};
    if (i % 10 == 0 && i > 0) p = s.members[s.members.size() - 1].point;  // the same building
    add(MapSpotKind::destination, i, p);
  }
  return s;
}

void BM_MarkerRebuildRules(benchmark::State& state) {
  const Scene s = scene();
  size_t groups = 0, lifts = 0;
  for (auto _ : state) {
    auto g = mapSpotGroups(s.members);
    auto l = stackMapLabels(s.labels);
    groups = static_cast<size_t>(g.size());
    lifts = static_cast<size_t>(l.size());
    benchmark::DoNotOptimize(g);
    benchmark::DoNotOptimize(l);
  }
  state.counters["grouped"] = static_cast<double>(groups);
  state.counters["lifted"] = static_cast<double>(lifts);
}
BENCHMARK(BM_MarkerRebuildRules)->Unit(benchmark::kMillisecond);

// The delivery points of a large centre's steady day as the stand-in places them: 8,000
// spread over a dozen streets' squares of some 220 x 170 m (a few metres apart, so each
// square chains into one group of hundreds), and 2,000 couriers across the centre.
void BM_NearnessGroupsDenseStreets(benchmark::State& state) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0, 1), lat(40.96, 41.02), lng(29.02, 29.09);
  const std::vector<std::pair<double, double>> streets = {{40.9849, 29.0266}, {40.9892, 29.0248}, {40.9968, 29.0296},
                                                          {40.9838, 29.0383}, {40.9789, 29.0523}, {40.9772, 29.0607},
                                                          {40.9675, 29.0642}, {40.9628, 29.0812}, {40.9757, 29.0399},
                                                          {41.0038, 29.0487}, {41.0119, 29.0371}, {40.9971, 29.0423}};
  std::vector<data::Point> points;
  for (int i = 0; i < 2000; ++i) points.push_back({lat(rng), lng(rng)});
  for (int i = 0; i < 8000; ++i) {
    const auto& [a, b] = streets[size_t(i) % streets.size()];
    points.push_back({a + (unit(rng) - 0.5) * 0.002, b + (unit(rng) - 0.5) * 0.002});
  }
  size_t groups = 0;
  for (auto _ : state) {
    auto g = nearnessGroups(points);
    groups = g.size();
    benchmark::DoNotOptimize(g);
  }
  state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_NearnessGroupsDenseStreets)->Unit(benchmark::kMillisecond);

// The plain rule measures every pair; the prefilter must give the same groups.
void BM_NearnessGroupsEveryPair(benchmark::State& state) {
  const Scene s = scene();
  for (auto _ : state) {
    int joined = 0;
    for (size_t i = 0; i < s.members.size(); ++i) {
      for (size_t j = i + 1; j < s.members.size(); ++j) joined += withinSpot(s.members[i].point, s.members[j].point);
    }
    benchmark::DoNotOptimize(joined);
  }
}
BENCHMARK(BM_NearnessGroupsEveryPair)->Unit(benchmark::kMillisecond)->Iterations(1);

// The outline of 35,000 hexagonal cells (about 23 x 23 km): a square ring whose sides
// zig-zag along cell edges, with a block of holes inside.
tilvex::PolygonOverlay bigZone() {
  tilvex::PolygonOverlay p;
  const double south = 40.9, west = 28.9, side = 0.21, step = 0.00066;
  const int n = static_cast<int>(side / step);
  auto zig = [&](int i) { return (i % 2) * step * 0.5; };
  for (int i = 0; i < n; ++i) p.outer.push_back({south + zig(i), west + i * step});
  for (int i = 0; i < n; ++i) p.outer.push_back({south + i * step, west + side + zig(i)});
  for (int i = 0; i < n; ++i) p.outer.push_back({south + side - zig(i), west + side - i * step});
  for (int i = 0; i < n; ++i) p.outer.push_back({south + side - i * step, west - zig(i)});
  for (int h = 0; h < 20; ++h) {
    std::vector<tilvex::LatLng> hole;
    const double c = south + 0.02 + h * 0.009, d = west + 0.05 + (h % 5) * 0.02;
    for (int k = 0; k < 12; ++k) {
      const double a = k * M_PI / 6;
      hole.push_back({c + 0.002 * std::sin(a), d + 0.003 * std::cos(a)});
    }
    p.holes.push_back(std::move(hole));
  }
  p.fill = QColor(11, 122, 87, 12);
  p.outline.color = QColor(11, 122, 87, 100);
  p.outline.width = 1;
  return p;
}

void BM_BigZonePanFrame(benchmark::State& state) {
  tilvex::OverlayLayer layer;
  layer.setPolygons({bigZone()});
  QImage frame(1200, 800, QImage::Format_ARGB32_Premultiplied);
  tilvex::MapCamera camera;
  camera.center = {41.0, 29.0};
  camera.zoom = state.range(0);
  camera.viewSize = QSizeF(1200, 800);
  int step = 0;
  for (auto _ : state) {
    tilvex::MapCamera c = camera;
    c.center.longitude += (step++ % 60) * 0.0004;
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    layer.paint(painter, c);
  }
  state.counters["points"] = static_cast<double>(layer.polygons()[0].outer.size());
}
BENCHMARK(BM_BigZonePanFrame)->Arg(11)->Arg(13)->Arg(15)->Unit(benchmark::kMillisecond);

}  // namespace
