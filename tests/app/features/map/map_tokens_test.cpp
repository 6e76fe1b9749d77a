/*
 * Checks how map markers are sized and painted, and how the marker filter button behaves. Sizes
 * and text rules are compared as numbers, while tokens are rendered to images at a pixel ratio of
 * 2 or 4 and judged by counting pixels of a colour or reading single ones. Cropped areas are
 * therefore in image pixels, the logical position times the ratio. Many of the images are also
 * written out as PNG files to be looked at. The last test drives the button through real widgets
 * and clicks.
 */
#include "features/map/map_letter_button.h"
#include "features/map/map_marker_filter_button.h"
#include "features/map/map_tokens.h"
#include "support/press_check.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>
#include <QWidget>

using velmora::test::userClick;

namespace {

// Counts the pixels close to a colour in each channel. Nearly transparent ones are skipped,
// because a faint edge pixel can carry the same colour values as a solid one.
int coloured(const QImage& img, const QColor& c, int tolerance = 24) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const QColor p = img.pixelColor(x, y);
      if (p.alpha() > 200 && std::abs(p.red() - c.red()) < tolerance && std::abs(p.green() - c.green()) < tolerance &&
          std::abs(p.blue() - c.blue()) < tolerance) {
        ++n;
      }
    }
  }
  return n;
}

// The picture is only an aid for the eye: the result of saving is not tested, so a failed write
// does not change the outcome of a test.
void keep(const QImage& img, const QString& name) {
  QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/map_tokens"));
  img.save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/map_tokens/") + name + QStringLiteral(".png"));
}

}  // namespace

TEST(MapTokens, MetricsTable) {
  struct Case {
    MapDetail detail;
    bool grown;
    double growth, b, pointer, padding, top;
  } cases[] = {
      {MapDetail::overview, false, 1, 10, 3, 6, 12},   {MapDetail::overview, true, 0.5, 16, 3, 6, 18},
      {MapDetail::overview, true, 1, 22, 4, 8, 25},    {MapDetail::city, false, 1, 17, 3, 6, 19},
      {MapDetail::street, true, 0.5, 21.5, 3, 8, 23.5}, {MapDetail::neighborhood, true, 1, 26, 4, 8, 29},
  };
  for (const auto& c : cases) {
    const MapMetrics m{c.detail};
    EXPECT_DOUBLE_EQ(m.tokenSize(c.grown, c.growth), c.b);
    EXPECT_DOUBLE_EQ(m.pointerHeight(c.grown, c.growth), c.pointer);
    EXPECT_DOUBLE_EQ(m.framePadding(c.grown, c.growth), c.padding);
    EXPECT_DOUBLE_EQ(m.tokenTopFromTip(c.grown, c.growth), c.top);
  }
  // A longer text gets a smaller font on the same head, and a head of 10 has room for no count at
  // all, which is an empty result and not a size of 0.
  EXPECT_EQ(map_tokens::courierCountSize(17, QStringLiteral("99+")), 8);
  EXPECT_EQ(map_tokens::courierCountSize(17, QStringLiteral("3")), 9);
  EXPECT_FALSE(map_tokens::courierCountSize(10, QStringLiteral("3")));
}

TEST(MapTokens, CourierPinRendersTheCountOnlyWhereItFits) {
  const CourierAppearance look{QColor(0x4C, 0x5F, 0xE0), 1.0};
  CourierMapToken street{MapMetrics{MapDetail::street}, look, 100, 0, false, 1, 90.0, std::nullopt};
  const QImage full = street.render(4);
  keep(full, QStringLiteral("courier-street-99plus"));
  // At ratio 4 this is a logical box of 44 by 48.
  EXPECT_EQ(full.size(), QSize(176, 192));
  // "99+" in white on the indigo head.
  const QImage head = full.copy(QRect(60, 80, 56, 56));
  // The wider tolerance of 40 lets in strokes so thin that they blend with the head behind them.
  EXPECT_GT(coloured(head, Qt::white, 40), 20);
  CourierMapToken overview = street;
  overview.metrics = MapMetrics{MapDetail::overview};
  overview.heading.reset();
  const QImage small = overview.render(4);
  keep(small, QStringLiteral("courier-overview"));
  EXPECT_EQ(coloured(small.copy(QRect(64, 120, 48, 48)), Qt::white, 40), 0) << "no count on a 10 px head";
  // An idle courier has a white head ringed in its colour.
  CourierMapToken idle = street;
  idle.packageCount = 0;
  idle.unreadCount = 120;
  idle.rank = 2;
  const QImage idleImage = idle.render(4);
  keep(idleImage, QStringLiteral("courier-idle-badges"));
  EXPECT_GT(coloured(idleImage, QColor(0xE5, 0x48, 0x4D)), 100);  // the unread badge
}

TEST(MapTokens, PinRepaintsOnlyWhenAnInputChanges) {
  const CourierPainter a{MapMetrics{MapDetail::city}, QColor(1, 2, 3), 2, false, std::nullopt, 1};
  CourierPainter b = a;
  EXPECT_FALSE(b.shouldRepaint(a));
  b.heading = 10;
  EXPECT_TRUE(b.shouldRepaint(a));
  // Starting again from a makes the nested detail the only difference, so the heading cannot be
  // what triggers this repaint.
  b = a;
  b.metrics.detail = MapDetail::street;
  EXPECT_TRUE(b.shouldRepaint(a));
}

TEST(MapTokens, StopGridAndDeliveryPointRules) {
  EXPECT_EQ(StopNumberStack::gridSize(1), QSizeF(32, 32));
  EXPECT_EQ(StopNumberStack::gridSize(5), QSizeF(52, 34));
  const QImage grid = StopNumberStack{{1, 2, 3, 4, 5}, false}.render(2);
  keep(grid, QStringLiteral("stop-grid-5"));
  EXPECT_EQ(grid.size(), QSize(112, 76));  // (52 + 4) x (34 + 4) at ratio 2
  EXPECT_GT(coloured(grid, QColor(0x00, 0x57, 0xB8)), 500);
  // The grid of 52 by 34 fits 3 columns and 2 rows of 16 px cells with gaps of 2. With the margin
  // of 2 the sixth cell then starts at 38, 20, and the crop from 40, 20 lies inside it.
  EXPECT_EQ(coloured(grid.copy(QRect(40 * 2, 20 * 2, 14 * 2, 14 * 2)), QColor(0x00, 0x57, 0xB8)), 0)
      << "the sixth cell stays empty";

  EXPECT_DOUBLE_EQ(delivery_point::sizeFor(true, false, false), 34);
  EXPECT_DOUBLE_EQ(delivery_point::sizeFor(false, false, false), 10);
  EXPECT_DOUBLE_EQ(delivery_point::sizeFor(false, true, true), 31);
  // Given the same arguments, the number stands either inside the point or beside it, so it is not
  // drawn twice. The first argument chooses the side.
  EXPECT_EQ(delivery_point::insideNumber(true, QStringLiteral("12"), std::nullopt, false), QStringLiteral("12"));
  EXPECT_EQ(delivery_point::besideNumber(true, QStringLiteral("12"), std::nullopt, false), QString());
  EXPECT_EQ(delivery_point::besideNumber(false, QStringLiteral("12"), std::nullopt, false), QStringLiteral("12"));
  EXPECT_EQ(delivery_point::insideNumber(true, QStringLiteral("12"), 3, true), QString());

  RestaurantMapToken restaurant{3, 0, true, true, false};
  EXPECT_DOUBLE_EQ(restaurant.scale(), 1.8);
  restaurant.focused = false;
  restaurant.alertLevel = 2;
  keep(restaurant.render(4), QStringLiteral("restaurant-level2"));
  EXPECT_GT(coloured(restaurant.render(4), QColor(0xE5, 0x48, 0x4D)), 300);
}

// Every restaurant token casts the drop shadow below it; a focused one glows as well.
TEST(MapTokens, AFocusedRestaurantCastsTheShadowUnderItsGlow) {
  // ratio 4: the shadow's foot lies 2 to 4.5 px below the square, the glow ends 3 px below
  auto shadowBelow = [](const RestaurantMapToken& token) {
    const QImage img = token.render(4);
    // The square grows with the scale but is capped at 22: a scale of 1.8 would give 24.12. The
    // token is centred on 11, so the samples are measured outward from there.
    const double side = std::min(13.4 * token.scale(), 22.0);
    // 3.75 px below the square is past the end of the glow at 3 and still within the shadow, which
    // reaches 4.5, so this pixel can show only the shadow.
    const int y = int(std::lround((11 + side / 2 + 3.75) * 4));
    return img.pixelColor(11 * 4, y);
  };
  for (bool focused : {false, true}) {
    const QColor below = shadowBelow(RestaurantMapToken{3, 0, focused, false, false});
    // The alpha must be tested as well, because a fully transparent pixel also has a blue of 0 and
    // would pass the next check without any shadow.
    EXPECT_GT(below.alpha(), 0) << (focused ? "focused" : "plain");
    EXPECT_LT(below.blue(), 60) << (focused ? "focused" : "plain") << ": black, not the indigo glow";
  }
  // beside the square: the focused one's indigo glow lies over its shadow, a plain one's
  // shadow stays black
  auto beside = [](const RestaurantMapToken& token) {
    const double side = std::min(13.4 * token.scale(), 22.0);
    // 1.5 px beside the square is close enough for the glow to reach, unlike the sample below it.
    return token.render(4).pixelColor(int(std::lround((11 + side / 2 + 1.5) * 4)), 8 * 4);
  };
  const QColor glow = beside(RestaurantMapToken{3, 0, true, false, false});
  EXPECT_GT(glow.blue(), glow.red() + 40);
  EXPECT_LT(beside(RestaurantMapToken{3, 0, false, false, false}).blue(), 60);
}

// The top row of the image that holds any painted pixel (-1 for an empty image).
int firstPaintedRow(const QImage& img) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y).alpha() > 0) return y;
  return -1;
}

// A name lifted high in a stack of names is drawn whole: its box grows so that the plate
// and its border stay inside, while the label keeps its anchor (the restaurant's box centre,
// the courier's box bottom) and its height above the point.
TEST(MapTokens, LiftedNamesAreDrawnWhole) {
  const double ratio = 2;
  RestaurantMapName restaurant{QStringLiteral("Cemal Usta Dürüm"), 1.0, 0};
  // The plate of the name at rest is the baseline against which each lift is measured.
  const QRectF restingPlate = restaurant.plate();
  EXPECT_EQ(restaurant.box(), RestaurantMapName::kBox) << "a name that is not lifted keeps its box";
  CourierMapName courier;
  courier.fullName = QStringLiteral("Emre Yıldız");
  courier.metrics = MapMetrics{MapDetail::street};
  courier.grown = true;
  const QRectF courierResting = courier.plate();
  EXPECT_EQ(courier.box(), CourierMapName::kBox);
  // Lifts run from 0 to 144 in steps of 18, the step by which stacked names rise.
  for (int tier = 0; tier <= 8; ++tier) {
    const double lift = 18.0 * tier;
    const QString how = QStringLiteral("lift %1").arg(lift);
    restaurant.lift = lift;
    const QSizeF box = restaurant.box();
    const QRectF plate = restaurant.plate();
    EXPECT_DOUBLE_EQ(box.width(), RestaurantMapName::kBox.width()) << how.toStdString();
    EXPECT_GE(plate.top(), 1.0) << how.toStdString() << ": the plate and its border stand inside the box";
    // The plate is measured from the box's centre, because that is where the restaurant stands. A
    // box that grows to give d more above the centre must grow by 2d in all, or the name would
    // slip off its point.
    EXPECT_NEAR(box.height() / 2 - plate.bottom(), RestaurantMapName::kBox.height() / 2 - restingPlate.bottom() + lift,
                1e-9)
        << how.toStdString() << ": lifted by exactly the lift above the point, the box's centre";
    const QImage image = restaurant.render(ratio);
    EXPECT_EQ(image.size(), (box * ratio).toSize()) << how.toStdString();
    const int top = firstPaintedRow(image);
    // Paint in row 0 would mean that the plate touches the edge and may be cut. The next check
    // bounds it from the other side, with one row to spare for rounding.
    EXPECT_GT(top, 0) << how.toStdString() << ": nothing is cut at the top edge";
    EXPECT_LE(top, int(plate.top() * ratio) + 1) << how.toStdString() << ": the plate's top border is drawn";

    courier.lift = lift;
    const QSizeF cbox = courier.box();
    const QRectF cplate = courier.plate();
    EXPECT_GE(cplate.top(), 1.0) << how.toStdString();
    // The courier's box hangs from its bottom edge, so here the distance is taken from the full
    // height, and room above is gained one for one.
    EXPECT_NEAR(cbox.height() - cplate.bottom(), CourierMapName::kBox.height() - courierResting.bottom() + lift, 1e-9)
        << how.toStdString() << ": lifted by exactly the lift above the point, the box's bottom";
    const QImage cimage = courier.render(ratio);
    EXPECT_EQ(cimage.size(), (cbox * ratio).toSize()) << how.toStdString();
    EXPECT_GT(firstPaintedRow(cimage), 0) << how.toStdString();
    if (tier == 8) {
      keep(image, QStringLiteral("restaurant-name-lifted"));
      // Growth is required only at the highest lift, since a small lift may still fit in the usual
      // box.
      EXPECT_GT(box.height(), RestaurantMapName::kBox.height()) << "a high lift grows the box";
      EXPECT_GT(cbox.height(), CourierMapName::kBox.height());
    }
  }
}

TEST(MapMarkerFilterButtonView, DotMenuAndDisabledNameSwitch) {
  QWidget window;
  window.resize(400, 500);
  MapMarkerFilter filter = MapMarkerFilter::defaults();
  std::vector<std::pair<MapMarkerGroup, bool>> groupCalls;
  // Declared before it is created because the callback refers to it; the callback runs on a click,
  // when the pointer is already set.
  MapMarkerFilterButton* button = nullptr;
  button = new MapMarkerFilterButton(
      filter,
      [&](MapMarkerGroup g, bool on) {
        groupCalls.emplace_back(g, on);
        // The test plays the owner of the filter: it stores the new value and hands it back to the
        // button, which is how the switches and the dot come to show the change.
        filter = filter.withGroup(g, on);
        button->setFilter(filter);
      },
      {}, {}, &window);
  window.show();
  EXPECT_EQ(button->anchor()->objectName(), QStringLiteral("map-filter-open"));
  EXPECT_EQ(button->anchor()->text(), QStringLiteral("F"));
  // Asks whether the dot would show within the window, so the answer does not depend on the window
  // being exposed on a screen.
  EXPECT_FALSE(button->dot()->isVisibleTo(&window));
  ASSERT_TRUE(userClick(button->anchor()));
  ASSERT_TRUE(button->isMenuOpen());
  auto* busy = button->menu()->findChild<MapSwitch*>(QStringLiteral("map-filter-busyCouriers"));
  auto* busyName = button->menu()->findChild<MapSwitch*>(QStringLiteral("map-filter-name-busyCouriers"));
  ASSERT_TRUE(busy && busyName);
  EXPECT_TRUE(busy->isChecked());
  ASSERT_TRUE(userClick(busy));
  // One click must report exactly one change, with the new state, and must leave the menu open for
  // further changes.
  ASSERT_EQ(groupCalls.size(), 1u);
  EXPECT_EQ(groupCalls[0], std::make_pair(MapMarkerGroup::busyCouriers, false));
  EXPECT_TRUE(button->isMenuOpen());
  // With the icons of a group switched off its name switch has nothing to act on and is disabled.
  EXPECT_FALSE(busyName->isEnabled());
  EXPECT_TRUE(busyName->isChecked());  // still shows the stored name state
  EXPECT_TRUE(button->dot()->isVisibleTo(&window));
  EXPECT_TRUE(button->menu()->findChild<QWidget*>(QStringLiteral("map-filter-heading-İkon")));
  // The second click restores the defaults, so the dot that marks a changed filter goes away
  // again.
  ASSERT_TRUE(userClick(busy));
  EXPECT_FALSE(button->dot()->isVisibleTo(&window));
  keep(window.grab().toImage(), QStringLiteral("filter-menu"));
  // The same button that opened the menu closes it.
  ASSERT_TRUE(userClick(button->anchor()));
  EXPECT_FALSE(button->isMenuOpen());
}
