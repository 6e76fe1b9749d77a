// A courier strip's tile on its own: what a change of the courier's counts redraws.

#include "features/livemap/courier_strip.h"
#include "kit/count_badge.h"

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

// The unread count is the tile's own badge, not part of the token: a change of it redraws
// the badge with the new count and keeps the token's picture, which every tile of the same
// look shares whatever its count.
TEST(CourierStripTile, AnUnreadChangeRedrawsTheBadgeAndKeepsTheToken) {
  const json::object center{{"id", "c1"}};
  const json::object courier{{"id", "k1"}, {"fullName", "Emre Kaya"}, {"availability", "ONLINE"}};
  const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-10T09:00:00Z"), Qt::ISODate);
  const auto set = [&](CourierStripTile& tile, long long unread) {
    return tile.set(courier, /*look=*/1, center, /*centerSerial=*/1, /*load=*/1, /*capacity=*/3, unread, now,
                    /*selected=*/false);
  };
  CourierStripTile tile;
  ASSERT_TRUE(set(tile, 2));
  const qint64 token = tile.token().cacheKey();
  const QImage before = painted(tile);

  ASSERT_TRUE(set(tile, 5)) << "a new count is drawn";
  EXPECT_EQ(tile.unread(), 5);
  EXPECT_EQ(tile.token().cacheKey(), token) << "the token is not drawn again";
  const QImage after = painted(tile);
  const QRect badge(QPoint(6, 6), components::CountBadge::sizeFor(5));
  EXPECT_NE(before.copy(badge), after.copy(badge)) << "the badge tells the new count";
  QImage beforeRest = before, afterRest = after;
  for (QImage* image : {&beforeRest, &afterRest}) {
    QPainter p(image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(badge, Qt::transparent);
  }
  EXPECT_EQ(beforeRest, afterRest) << "the rest of the tile is as it was";

  CourierStripTile other;
  ASSERT_TRUE(set(other, 7));
  EXPECT_EQ(other.token().cacheKey(), token) << "another count shares the same picture";
}

}  // namespace
