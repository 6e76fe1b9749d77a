/*
 * Builds the inputs that rendering tests need and judges the images they produce. Style text or a
 * style file becomes a shared theme, and encoded layers become a prepared tile through one common
 * path, so a test can hand both straight to the code it exercises. The resulting image is then
 * compared with a stored picture, or rewrites that picture when an environment variable asks for
 * it.
 */
#pragma once
// Helpers for the rasterizer and layer tests: themes from style text, prepared tiles from
// encoded fixtures, and golden-image comparison with a small pixel tolerance.

#include "support/mvt_encoder.h"
#include "tilvex/core/logger.h"
#include "tilvex/pipeline/tile_processor.h"
#include "tilvex/style/theme.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdlib>
#include <memory>

namespace render_test {

// layersJson is the bare array of layers, wrapped here into a document. The id is set while the
// theme is still mutable, since callers get it as const.
inline std::shared_ptr<const tilvex::Theme> theme(const char* layersJson, const char* id = "test@1#0") {
  tilvex::MemoryLogger log;
  boost::json::object doc;
  doc["layers"] = boost::json::parse(layersJson);
  auto t = std::make_shared<tilvex::Theme>(tilvex::ThemeReader(&log).read(doc));
  t->id = QString::fromUtf8(id);
  return t;
}

// Gives null when the file can't be opened, so callers assert the result before using it;
// malformed JSON throws from the parser instead.
inline std::shared_ptr<const tilvex::Theme> themeFromFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  tilvex::MemoryLogger log;
  const QByteArray bytes = f.readAll();
  auto doc = boost::json::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
  return std::make_shared<tilvex::Theme>(tilvex::ThemeReader(&log).read(doc));
}

// Every layer of the encoded tile with every property.
inline tilvex::PreparedTilePtr prepare(const tilvex::TileKey& key, const QByteArray& bytes,
                                       const QStringList& layers) {
  tilvex::PrepareInput in;
  in.z = key.z;
  in.x = key.x;
  in.y = key.y;
  in.bytes = bytes;
  for (const auto& l : layers) in.wanted.insert(l, std::nullopt);
  return std::make_shared<const tilvex::PreparedTile>(tilvex::tile_processor::prepareTileSync(in));
}

// Each layer's name is dereferenced, so it must be set.
inline tilvex::PreparedTilePtr prepareLayers(const tilvex::TileKey& key, const std::vector<mvt_test::Layer>& layers) {
  QStringList names;
  for (const auto& l : layers) names << *l.name;
  return prepare(key, mvt_test::encodeTile(layers), names);
}

// The fixture depends on fixtureZoom and seed, not on the key, which just says where the tile
// lies.
inline tilvex::PreparedTilePtr denseCity(const tilvex::TileKey& key, int fixtureZoom = 14, unsigned seed = 14) {
  return prepare(key, mvt_test::denseCityTile(mvt_test::cityTileOptionsForZoom(fixtureZoom, seed)),
                 {"transportation", "building", "poi", "landuse"});
}

inline QImage solid(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(c);
  return img;
}

// Compares with tests/data/golden/<name>.png: at most `maxShare` of the pixels may differ
// by more than `channelTolerance` in any channel. VELMORA_UPDATE_GOLDEN=1 rewrites it.
inline ::testing::AssertionResult matchesGolden(const QImage& actual, const QString& name, int channelTolerance = 24,
                                                double maxShare = 0.004) {
  const QString path = QStringLiteral(VELMORA_TEST_DATA_DIR "/golden/") + name + QStringLiteral(".png");
  // Both sides go to unpremultiplied ARGB32, so a scan line can be read as QRgb and the channels
  // compare alike.
  const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
  if (qEnvironmentVariableIntValue("VELMORA_UPDATE_GOLDEN") == 1) {
    QDir().mkpath(QStringLiteral(VELMORA_TEST_DATA_DIR "/golden"));
    a.save(path);
    return ::testing::AssertionSuccess() << "golden written";
  }
  QImage g(path);
  if (g.isNull()) return ::testing::AssertionFailure() << "missing golden " << path.toStdString();
  g = g.convertToFormat(QImage::Format_ARGB32);
  // Must come before the loop, which reads both images within the bounds of one.
  if (g.size() != a.size()) return ::testing::AssertionFailure() << "size differs from golden";
  std::int64_t bad = 0;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* pg = reinterpret_cast<const QRgb*>(g.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int d = std::max({std::abs(qRed(pa[x]) - qRed(pg[x])), std::abs(qGreen(pa[x]) - qGreen(pg[x])),
                              std::abs(qBlue(pa[x]) - qBlue(pg[x])), std::abs(qAlpha(pa[x]) - qAlpha(pg[x]))});
      if (d > channelTolerance) ++bad;
    }
  }
  // For a 256 x 256 image the default share of 0.004 allows 262 of 65536 pixels; the 263rd makes
  // it fail.
  const double share = double(bad) / double(a.width() * a.height());
  if (share > maxShare) {
    QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR));
    a.save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/") + name + QStringLiteral("-actual.png"));
    return ::testing::AssertionFailure() << share * 100 << "% of the pixels differ from " << path.toStdString();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace render_test
