// Zone editing on the UI thread:
// - simplifyZonePath of a 4,000-point pen stroke within a 16 ms frame;
// - a 35,000-cell preview body built and encoded under 50 ms;
// - the editor map with a 35,000-cell zone (its coverage outline, the main area as
//   context and corners being placed above) panning under 16 ms a frame;
// - 50 random test points on a large main area under 100 ms.
#include "features/map/zone_overlay.h"
#include "features/zones/freehand.h"
#include "features/zones/test_points.h"
#include "tilvex/view/map_overlays.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

namespace json = boost::json;

namespace {

std::vector<data::Point> stroke(int n) {
  std::vector<data::Point> out;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    out.push_back({41.0 + 0.02 * std::sin(a) + 0.0004 * std::sin(37 * a), 29.0 + 0.03 * std::cos(a) + 0.0003 * std::cos(23 * a)});
  }
  return out;
}

void BM_SimplifyZonePath4000(benchmark::State& state) {
  const auto points = stroke(4000);
  std::size_t kept = 0;
  for (auto _ : state) {
    auto ring = freehand::simplifyZonePath(points);
    kept = ring.size();
    benchmark::DoNotOptimize(ring);
  }
  state.counters["corners"] = static_cast<double>(kept);
}
BENCHMARK(BM_SimplifyZonePath4000)->Unit(benchmark::kMillisecond);

json::object zoneOfCells(int n) {
  json::array cells;
  cells.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "8a1ec%010x", 0x2a000000 + i * 7);  // H3-like index texts
    cells.push_back(json::object{{"h3Cell", id}});
  }
  return json::object{{"cells", std::move(cells)}};
}

void BM_PreviewBody35000Cells(benchmark::State& state) {
  const json::object zone = zoneOfCells(35000);
  const auto ring = stroke(60);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto body = freehand::drawnPieceInput(zone, ring);
    const std::string text = json::serialize(*body);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PreviewBody35000Cells)->Unit(benchmark::kMillisecond);

// The outline of 35,000 cells (about 23 x 23 km) as the service sends it: one ring whose
// sides zig-zag along cell edges.
json::object coverageRing(double south, double west, double side, double step) {
  json::array ring;
  const int n = static_cast<int>(side / step);
  auto pt = [](double lat, double lng) { return json::object{{"latitude", lat}, {"longitude", lng}}; };
  auto zig = [&](int i) { return (i % 2) * step * 0.5; };
  for (int i = 0; i < n; ++i) ring.push_back(pt(south + zig(i), west + i * step));
  for (int i = 0; i < n; ++i) ring.push_back(pt(south + i * step, west + side + zig(i)));
  for (int i = 0; i < n; ++i) ring.push_back(pt(south + side - zig(i), west + side - i * step));
  for (int i = 0; i < n; ++i) ring.push_back(pt(south + side - i * step, west - zig(i)));
  return json::object{{"boundary", std::move(ring)}, {"holes", json::array()}};
}

// The editor map's frames with 35,000 cells: the camera panning a step each frame, or still
// (the map repainted under a camera that stays, as when a marker or a button over it changes).
void editorMapFrames(benchmark::State& state, bool panning) {
  map::ZoneOverlayInput in;
  const std::vector<json::object> zones;
  in.zones = &zones;
  in.standalone = true;
  in.highlightedAreas = {coverageRing(40.9, 28.9, 0.21, 0.00066)};
  in.contextAreas = {coverageRing(40.85, 28.85, 0.31, 0.00066)};
  in.highlightColor = QColor(0x4C, 0x5F, 0xE0);
  tilvex::OverlayLayer zonesLayer, sketch;
  std::vector<tilvex::PolygonOverlay> polygons;
  for (const auto& zp : map::zonePolygons(in)) {
    tilvex::PolygonOverlay p;
    for (const auto& q : zp.boundary) p.outer.push_back({q.latitude, q.longitude});
    p.fill = zp.fill;
    p.outline.color = zp.border;
    p.outline.width = zp.borderWidth;
    if (zp.dashed) p.outline.dashPattern = {3, 2};
    polygons.push_back(std::move(p));
  }
  zonesLayer.setPolygons(std::move(polygons));
  // Corners being placed (a pen stroke never meets a pan: in freehand mode the map does not drag).
  tilvex::PolylineOverlay line;
  for (const auto& q : stroke(40)) line.points.push_back({q.latitude, q.longitude});
  line.stroke.color = QColor(0x00, 0x47, 0xB3, 250);
  line.stroke.width = 3;
  sketch.setPolylines({line});

  QImage frame(1200, 800, QImage::Format_ARGB32_Premultiplied);
  tilvex::MapCamera camera;
  camera.center = {41.0, 29.0};
  camera.zoom = 13;
  camera.viewSize = QSizeF(1200, 800);
  int step = 0;
  for (auto _ : state) {
    tilvex::MapCamera c = camera;
    if (panning) c.center.longitude += (step++ % 60) * 0.0004;
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    zonesLayer.paint(painter, c);
    sketch.paint(painter, c);
  }
}
void BM_EditorMapPanWith35000Cells(benchmark::State& state) { editorMapFrames(state, true); }
BENCHMARK(BM_EditorMapPanWith35000Cells)->Unit(benchmark::kMillisecond);
void BM_EditorMapStillWith35000Cells(benchmark::State& state) { editorMapFrames(state, false); }
BENCHMARK(BM_EditorMapStillWith35000Cells)->Unit(benchmark::kMillisecond);

void BM_FiftyRandomTestPoints(benchmark::State& state) {
  // a main area of about 23 x 23 km with its zig-zag outline (3,000 edges)
  const json::array coverage{coverageRing(40.9, 28.9, 0.21, 0.00028)};
  std::size_t found = 0;
  for (auto _ : state) {
    auto points = test_points::randomMainAreaPoints(coverage, 50);
    found = points.size();
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = static_cast<double>(found);
}
BENCHMARK(BM_FiftyRandomTestPoints)->Unit(benchmark::kMillisecond);

}  // namespace
