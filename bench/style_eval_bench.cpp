// Style evaluation cost: per feature for a typical road layer (filter, width and colour
// at a fractional zoom), and compiling a whole street style.

#include <benchmark/benchmark.h>

#include <QFile>
#include <boost/json/parse.hpp>

#include "tilvex/core/logger.h"
#include "tilvex/style/css_color.h"
#include "tilvex/style/theme.h"

using namespace tilvex;

namespace {

boost::json::value parse(const char* text) { return boost::json::parse(text); }

// A file that cannot be opened gives an empty object instead of an error, so the compile benchmark
// would then time a style without layers. Malformed JSON throws from the parser.
boost::json::value streetStyle() {
  // Fields 0 to -3 drop the last two parts of this source path (the bench folder and the file
  // name), leaving the project root. This needs the path the compiler was given to have those
  // parts and the source tree to be present at run time.
  const QString path = QStringLiteral(__FILE__).section(u'/', 0, -3) + QStringLiteral("/tests/data/styles/street_map.json");
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return boost::json::object{};
  const QByteArray bytes = f.readAll();
  return boost::json::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// Three of the eight classes are primary, which gives 96 of the 256 features, and 8 of those are
// tunnels (every 13th feature is one).
std::vector<EvalContext> roadFeatures(double zoom) {
  const char* classes[] = {"motorway", "primary", "secondary", "tertiary", "minor", "primary", "service", "primary"};
  std::vector<EvalContext> out;
  for (int i = 0; i < 256; ++i) {
    auto props = std::make_shared<StyleObject>();
    props->insert("class", StyleValue::string(classes[i % 8]));
    props->insert("brunnel", StyleValue::string(i % 13 == 0 ? "tunnel" : "bridge"));
    props->insert("name", StyleValue::string(QStringLiteral("Sokak %1").arg(i)));
    props->insert("oneway", StyleValue::integer(i % 2));
    out.push_back(EvalContext::feature(zoom, props, QStringLiteral("LineString"), i));
  }
  return out;
}

// The cast is unchecked: the theme must hold at least one layer and the first must be a line
// layer. The reference points into the theme, which has to outlive it.
const LineThemeLayer& lineLayer(const Theme& theme) { return static_cast<const LineThemeLayer&>(*theme.layers.front()); }

// The layer is compiled once and the features are built before the loop, so only evaluation is
// timed.
void evalRoad(benchmark::State& state, const char* layerJson) {
  MemoryLogger log;
  const boost::json::object doc{{"layers", boost::json::array{parse(layerJson)}}};
  const Theme theme = ThemeReader(&log).read(doc);
  const LineThemeLayer& road = lineLayer(theme);
  // One fractional zoom for all features, between the width stops, so the width has to be
  // interpolated.
  const auto features = roadFeatures(14.37);
  size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index only because there are exactly 256 features; change both together.
    const EvalContext& c = features[i++ & 255];
    // Rejected features skip width and colour, so the time per item depends on how many pass.
    if (expression::toBoolean(road.filter(c))) {
      benchmark::DoNotOptimize(road.width.eval(c));
      benchmark::DoNotOptimize(road.color.eval(c));
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// Zoom-only width (cached per zoom), constant colour: the common case.
void BM_RoadFeature_ZoomWidth_ConstColour(benchmark::State& state) {
  // 88 of the 256 features pass. At zoom 14.37 the width lies between 4.5 and 18, at about 5.04.
  evalRoad(state, R"({"id": "road", "type": "line", "source": "s", "source-layer": "transportation",
    "filter": ["all", ["==", ["geometry-type"], "LineString"], ["==", ["get", "class"], "primary"], ["!=", ["get", "brunnel"], "tunnel"]],
    "paint": {"line-color": "#fde29a",
              "line-width": ["interpolate", ["exponential", 1.5], ["zoom"], 7, 0.5, 10, 1.6, 14, 4.5, 18, 18]}})");
}
BENCHMARK(BM_RoadFeature_ZoomWidth_ConstColour);

// The same with a legacy filter and legacy width function.
void BM_RoadFeature_Legacy(benchmark::State& state) {
  // Secondary roads pass here too, 117 features instead of 88, so more widths and colours are
  // evaluated.
  evalRoad(state, R"({"id": "road", "type": "line", "source": "s", "source-layer": "transportation",
    "filter": ["all", ["==", "$type", "LineString"], ["in", "class", "primary", "secondary"], ["!=", "brunnel", "tunnel"]],
    "paint": {"line-color": "#fde29a", "line-width": {"base": 1.5, "stops": [[7, 0.5], [10, 1.6], [14, 4.5], [18, 18]]}}})");
}
BENCHMARK(BM_RoadFeature_Legacy);

// Data-driven width and colour: evaluated for every feature.
void BM_RoadFeature_DataDriven(benchmark::State& state) {
  // Only the service class is rejected, so 224 of 256 features reach the nested matches.
  evalRoad(state, R"({"id": "road", "type": "line", "source": "s", "source-layer": "transportation",
    "filter": ["match", ["get", "class"], ["motorway", "primary", "secondary", "tertiary", "minor"], true, false],
    "paint": {"line-color": ["match", ["get", "class"], "motorway", "#f6a26a", "primary", "#fde29a", "secondary", "#fff6c4", "#ffffff"],
              "line-width": ["interpolate", ["exponential", 1.5], ["zoom"], 10, ["match", ["get", "class"], "motorway", 2.5, 1.2], 18, ["match", ["get", "class"], "motorway", 24, 12]]}})");
}
BENCHMARK(BM_RoadFeature_DataDriven);

void BM_CompileStreetStyle(benchmark::State& state) {
  // Reading and parsing the file stay outside the timed loop.
  const boost::json::value doc = streetStyle();
  MemoryLogger log;
  size_t layers = 0;
  for (auto _ : state) {
    const Theme theme = ThemeReader(&log).read(doc);
    layers = theme.layers.size();
    benchmark::DoNotOptimize(theme.layers.data());
  }
  state.counters["layers"] = double(layers);
}
BENCHMARK(BM_CompileStreetStyle)->Unit(benchmark::kMicrosecond);

void BM_ParseCssColour_Cached(benchmark::State& state) {
  const QString texts[] = {"#fde29a", "rgba(255,255,255,0.9)", "hsl(40, 30%, 92%)", "rebeccapurple"};
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(css_color::parseCssColor(texts[i++ & 3]));
}
BENCHMARK(BM_ParseCssColour_Cached);

}  // namespace
