/*
 * Supplies a fixed tile, style and icon sheet for drawing labels in tests. The three are tied
 * together by strings: istanbulTile names its layers as the style's "source-layer" entries expect,
 * the features' properties feed the style's expressions, and the "icon" value picks a sprite from
 * IstanbulAtlas. A string changed on one side only breaks that link, so change both.
 */
#pragma once
// A made-up but believable piece of Kadıköy and Moda as one vector tile, a style that
// labels it (curved street names with halos, distance-field pins, an icon-only shop,
// quarter names with variable anchors) and a small sprite atlas for it.

#include <QPainter>

#include <cmath>

#include "label_test_util.h"
#include "render_test_util.h"
#include "tilvex/render/label_icons.h"

namespace istanbul_fixture {

using namespace tilvex;
using mvt_test::geometry;
using mvt_test::Layer;
using mvt_test::Point;
using mvt_test::Value;

inline const TileKey kKey(14, 9502, 6144);

inline const char* kStyle = R"json([
  {"id": "background", "type": "background", "paint": {"background-color": "#f3efe6"}},
  {"id": "water", "type": "fill", "source": "base", "source-layer": "water", "paint": {"fill-color": "#a9cfe8"}},
  {"id": "park", "type": "fill", "source": "base", "source-layer": "landuse", "filter": ["==", "class", "park"],
   "paint": {"fill-color": "#cfe6c0"}},
  {"id": "road-casing", "type": "line", "source": "base", "source-layer": "transportation",
   "paint": {"line-color": "#d8cfc0", "line-width": ["match", ["get", "class"], "primary", 1.6, 0.9]}},
  {"id": "road", "type": "line", "source": "base", "source-layer": "transportation",
   "paint": {"line-color": ["match", ["get", "class"], "primary", "#ffd58a", "#ffffff"],
             "line-width": ["match", ["get", "class"], "primary", 1.1, 0.6]}},
  {"id": "road-label", "type": "symbol", "source": "base", "source-layer": "transportation",
   "layout": {"symbol-placement": "line", "text-field": "{name}", "text-font": ["Noto Sans Regular"],
              "text-size": ["match", ["get", "class"], "primary", 13, 11], "symbol-spacing": 300,
              "symbol-sort-key": ["match", ["get", "class"], "primary", 0, 1]},
   "paint": {"text-color": "#4a4036", "text-halo-color": "#ffffff", "text-halo-width": 1.5}},
  {"id": "poi", "type": "symbol", "source": "base", "source-layer": "poi",
   "layout": {"text-field": "{name}", "text-font": ["Noto Sans Medium"], "text-size": 11,
              "icon-image": "{icon}", "text-anchor": "top", "text-offset": [0, 0.9], "text-optional": true,
              "text-max-width": 7, "symbol-sort-key": ["get", "rank"]},
   "paint": {"text-color": "#7a3b12", "text-halo-color": "#fffdf8", "text-halo-width": 1.2,
             "icon-color": "#d2542c", "icon-halo-color": "#ffffff", "icon-halo-width": 2}},
  {"id": "place", "type": "symbol", "source": "base", "source-layer": "place",
   "layout": {"text-field": "{name}", "text-font": ["Noto Sans Bold"], "text-size": ["match", ["get", "class"], "district", 20, 14],
              "text-variable-anchor": ["center", "top", "bottom"], "text-radial-offset": 0.6,
              "symbol-sort-key": ["match", ["get", "class"], "district", 0, 1]},
   "paint": {"text-color": "#2b2b2b", "text-halo-color": "rgba(255,255,255,0.9)", "text-halo-width": 2}}
])json";

// Samples the straight line between the two ends at steps + 1 points and pushes each one sideways,
// along the normal (-dy, dx) / len, by a sine. The ends must differ and steps must be above 0, or
// the divisions give not-a-number. Only a multiple of half a wave ends on (x1, y1): Bağdat
// Caddesi, with 1.3 waves of amplitude 160, is about 152 off at its end and stops at (4131, 2449)
// instead of (4160, 2300).
inline std::vector<Point> wave(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, double amplitude,
                        double waves, int steps) {
  std::vector<Point> pts;
  const double dx = double(x1 - x0), dy = double(y1 - y0);
  const double len = std::hypot(dx, dy);
  for (int i = 0; i <= steps; ++i) {
    const double t = double(i) / steps;
    const double off = amplitude * std::sin(t * waves * 2 * M_PI);
    pts.emplace_back(std::int64_t(x0 + t * dx - dy / len * off), std::int64_t(y0 + t * dy + dx / len * off));
  }
  return pts;
}

inline PreparedTilePtr istanbulTile(const TileKey& key = kKey) {
  Layer water;
  water.name = "water";
  water.add(3, geometry(3, {{{-64, 3000}, {900, 2900}, {1500, 3300}, {2300, 3500}, {3100, 3350}, {4160, 3700}, {4160, 4160}, {-64, 4160}}}), {});
  Layer landuse;
  landuse.name = "landuse";
  landuse.add(3, geometry(3, {{{2500, 2600}, {3100, 2550}, {3150, 3000}, {2550, 3050}}}), {{"class", Value::str("park")}});

  Layer roads;
  roads.name = "transportation";
  // Adds one line feature per call. The name goes through fromUtf8 because it holds Turkish
  // letters, while the class is plain ASCII.
  auto road = [&](const std::vector<Point>& pts, const char* name, const char* cls) {
    roads.add(2, geometry(2, {pts}), {{"name", Value::str(QString::fromUtf8(name))}, {"class", Value::str(cls)}});
  };
  road(wave(-64, 1500, 4160, 2300, 160, 1.3, 48), "Bağdat Caddesi", "primary");
  road({{300, -64}, {700, 1200}, {1100, 2400}, {1300, 3000}}, "Söğütlüçeşme Caddesi", "primary");
  road(wave(-64, 2800, 4160, 3300, 90, 2, 48), "Rıhtım Caddesi", "primary");
  road({{1500, -64}, {1650, 1500}, {1800, 3200}}, "Bahariye Caddesi", "secondary");
  road({{2600, 800}, {2900, 1900}, {3300, 3000}}, "Moda Caddesi", "secondary");
  road({{-64, 700}, {4160, 1000}}, "Kuşdili Caddesi", "secondary");
  road({{200, 2000}, {3900, 2150}}, "İstiklal Caddesi", "secondary");  // parallel neighbour to test repeats
  // Lies about 60 units from the line above along its whole length and has the same name and
  // class, so only the position tells the two apart.
  road({{220, 2060}, {3880, 2210}}, "İstiklal Caddesi", "secondary");
  const char* streets[] = {"Şair Nedim Sokak", "Güneşli Bahçe Sokak", "Dr. Esat Işık Caddesi", "Mühürdar Caddesi",
                           "Yasa Sokak", "Halitağa Caddesi", "Kırmızı Kuşak Sokak", "Ağabey Sokak"};
  // The bound is the number of names in streets and must change with it. The x positions run from
  // 400 to 3620, and i % 3 staggers the upper ends at y 200, 320 and 440.
  for (int i = 0; i < 8; ++i) {
    const std::int64_t x = 400 + i * 460;
    road({{x, 200 + (i % 3) * 120}, {x + 180, 1300}, {x + 60, 2500}}, streets[i], "tertiary");
  }

  Layer poi;
  poi.name = "poi";
  // Takes the property list by value, so the name can be appended to it here. The layer is a
  // parameter because both the poi and the place layer are filled through this.
  auto place = [&](Layer& l, std::int64_t x, std::int64_t y, const char* name, std::vector<std::pair<QString, Value>> more) {
    more.emplace_back("name", Value::str(QString::fromUtf8(name)));
    l.add(1, geometry(1, {{{x, y}}}), more);
  };
  place(poi, 1250, 1900, "Çiya Sofrası", {{"icon", Value::str("pin")}, {"rank", Value::integer(1)}});
  // Rank 0 is the lowest sort key, so this label is placed before the other points although it is
  // added second.
  place(poi, 1900, 2450, "Kadıköy İskelesi", {{"icon", Value::str("pin")}, {"rank", Value::integer(0)}});
  place(poi, 2450, 1200, "Süreyya Operası", {{"icon", Value::str("pin")}, {"rank", Value::integer(2)}});
  place(poi, 3050, 2300, "Moda Parkı", {{"icon", Value::str("pin")}, {"rank", Value::integer(3)}});
  // Two shops crowded together: the later one keeps only its icon.
  place(poi, 3300, 2450, "Kadı Nimet Balıkçılık", {{"icon", Value::str("shop")}, {"rank", Value::integer(4)}});
  // Rank 5 puts this shop last in placement order. Its icon can stay without the name because the
  // style sets "text-optional".
  place(poi, 3410, 2300, "Baylan Pastanesi", {{"icon", Value::str("shop")}, {"rank", Value::integer(5)}});

  Layer places;
  places.name = "place";
  // The only "district": it gets text size 20 and sort key 0, where the quarters below get 14 and
  // 1.
  place(places, 1700, 1150, "Kadıköy", {{"class", Value::str("district")}});
  place(places, 2900, 2750, "Moda", {{"class", Value::str("quarter")}});
  place(places, 800, 1000, "Yeldeğirmeni", {{"class", Value::str("quarter")}});
  place(places, 3500, 600, "Koşuyolu", {{"class", Value::str("quarter")}});
  place(places, 600, 2350, "Rasimpaşa", {{"class", Value::str("quarter")}});
  place(places, 3400, 1700, "Caferağa", {{"class", Value::str("quarter")}});
  return render_test::prepareLayers(key, {water, landuse, roads, poi, places});
}

// A distance-field pin (field 0.75 on its edge, 1/8 less per sheet pixel outside) and a
// plain shop square.
class IstanbulAtlas final : public LabelIconAtlas {
 public:
  // The sheet holds the pin in columns 0 to 23 and the shop in columns 32 to 47, with transparent
  // columns between them. These positions are repeated in sprite() and must change together.
  IstanbulAtlas() : image_(56, 24, QImage::Format_ARGB32_Premultiplied) {
    image_.fill(Qt::transparent);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        // Signed distance from the pixel's centre to a circle of radius 6 around (12, 12),
        // negative inside.
        const double outside = std::hypot(x + 0.5 - 12, y + 0.5 - 12) - 6;
        // The field is full within 4 pixels of the centre and reaches 0 at 12, just at the cell's
        // sides. Pixel (20, 12) is 2.51 outside, so its field is 0.436 and its alpha 111.
        const double field = std::clamp(0.75 - outside / 8, 0.0, 1.0);
        // Only alpha carries the field. Black stays valid premultiplied colour at any alpha, so no
        // scaling is needed.
        image_.setPixel(x, y, qRgba(0, 0, 0, int(std::lround(field * 255))) & 0xFF000000u);
      }
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor("#2f6db5"));
    p.setPen(QPen(Qt::white, 1.5));
    // The 1.5 wide pen reaches 0.75 beyond this rectangle, to 32.25 and 47.75 across, which still
    // fits the 16 pixel sprite starting at column 32.
    p.drawRoundedRect(QRectF(33, 5, 14, 14), 3, 3);
  }
  const QImage& image() const override { return image_; }
  // The names are the "icon" values of the poi features, and any other name has no sprite. The
  // last field is true for the distance-field pin and false for the shop, which keeps its painted
  // colours.
  std::optional<LabelSprite> sprite(const QString& name) const override {
    if (name == QLatin1String("pin")) return LabelSprite{0, 0, 24, 24, 1, true};
    if (name == QLatin1String("shop")) return LabelSprite{32, 4, 16, 16, 1, false};
    return std::nullopt;
  }
  QString id() const override { return QStringLiteral("istanbul"); }

 private:
  QImage image_;
};

}  // namespace istanbul_fixture
