// A courier strip's tile on its own: what a change of the courier's counts redraws.

#include "features/livemap/courier_strip.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>
#include <QPainter>

namespace {

namespace json = boost::json;

// The tile as the strip paints it, on a transparent ground.
QImage painted(const CourierStripTile& tile) {
  QImage image(CourierStripTile::kSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  tile.paint(p, image.rect(), false);
  return image;
}

// The unread count stands on the courier's token, as on the map: a change of it draws the
// token again with the new count on its badge, enlarged with the token (not a small badge in
// the tile's corner), and tiles of the same look and count share one picture.
TEST(CourierStripTile, AnUnreadChangeDrawsTheTokenAgainWithItsBadge) {
  const json::object center{{"id", "c1"}};
  const json::object courier{{"id", "k1"}, {"fullName", "Emre Kaya"}, {"availability", "ONLINE"}};
  const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-10T09:00:00Z"), Qt::ISODate);
  const auto set = [&](CourierStripTile& tile, long long unread) {
    return tile.set(courier, /*look=*/1, center, /*centerSerial=*/1, /*load=*/1, /*capacity=*/3, unread, now,
                    /*selected=*/false);
  };
  CourierStripTile tile;
  ASSERT_TRUE(set(tile, 0));
  const QImage none = painted(tile);
  ASSERT_TRUE(set(tile, 2));
  const qint64 withTwo = tile.token().cacheKey();
  const QImage two = painted(tile);

  // where the count changed the tile
  QRect changed;
  for (int y = 0; y < none.height(); ++y)
    for (int x = 0; x < none.width(); ++x)
      if (none.pixel(x, y) != two.pixel(x, y)) changed |= QRect(x, y, 1, 1);
  ASSERT_FALSE(changed.isEmpty()) << "the count is drawn";
  EXPECT_GE(changed.width(), 30) << "the badge is the token's, enlarged with it";
  EXPECT_TRUE(tile.tokenInk().toAlignedRect().contains(changed)) << "the badge stands on the token";

  ASSERT_TRUE(set(tile, 5)) << "a new count is drawn";
  EXPECT_EQ(tile.unread(), 5);
  EXPECT_NE(tile.token().cacheKey(), withTwo) << "the token tells the new count";
  EXPECT_NE(painted(tile), two);

  CourierStripTile other;
  ASSERT_TRUE(set(other, 5));
  EXPECT_EQ(other.token().cacheKey(), tile.token().cacheKey()) << "the same look and count share one picture";
}

// The token with its unread badge, and a chosen courier's enlarged token with its halo, stand
// whole inside the tile and above the courier's name.
TEST(CourierStripTile, TheTokenWithItsBadgeAndHaloIsWholeInTheTile) {
  const json::object center{{"id", "c1"}};
  const json::object courier{{"id", "k1"}, {"fullName", "Emre Kaya"}, {"availability", "ONLINE"}};
  const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-10T09:00:00Z"), Qt::ISODate);
  constexpr int kAround = 40;
  for (const bool selected : {false, true}) {
    for (const long long unread : {0LL, 3LL, 120LL}) {
      for (const int load : {0, 2}) {
        SCOPED_TRACE(
            QStringLiteral("selected %1, unread %2, load %3").arg(selected).arg(unread).arg(load).toStdString());
        CourierStripTile tile;
        ASSERT_TRUE(tile.set(courier, 1, center, 1, load, 3, unread, now, selected));
        // the tile painted with room around it: nothing of it falls outside its box
        QImage image(CourierStripTile::kSize + QSize(2 * kAround, 2 * kAround), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
          QPainter p(&image);
          tile.paint(p, QRect(QPoint(kAround, kAround), CourierStripTile::kSize), false);
        }
        const QRect box(QPoint(kAround, kAround), CourierStripTile::kSize);
        int outside = 0;
        for (int y = 0; y < image.height(); ++y)
          for (int x = 0; x < image.width(); ++x)
            if (!box.contains(x, y) && qAlpha(image.pixel(x, y)) > 0) ++outside;
        EXPECT_EQ(outside, 0) << "pixels drawn outside the tile";
        const QRectF ink = tile.tokenInk();
        EXPECT_GE(ink.left(), 1.0);
        EXPECT_GE(ink.top(), 1.0);
        EXPECT_LE(ink.right(), CourierStripTile::kSize.width() - 1.0);
        EXPECT_LE(ink.bottom(), CourierStripTile::labelBox().top()) << "the token stands above the name";
        EXPECT_GE(tile.labelInk().top(), ink.bottom());
        EXPECT_LE(tile.labelInk().bottom(), CourierStripTile::kSize.height());
      }
    }
  }
}

}  // namespace
