/*
 * Checks the arithmetic on tile keys, the rules that map a displayed tile to the data tile behind
 * it, the searches up and down the tile pyramid, and cancellation tokens. The search tests pass in
 * a lookup lambda that stands for the tile store; most of these lambdas also log what they are
 * asked, so the tests pin the order and number of lookups as well as the result.
 */
#include "tilvex/core/cancellation.h"
#include "tilvex/core/tile_key.h"

#include <gtest/gtest.h>

#include <map>
#include <unordered_set>

using namespace tilvex;

TEST(TileKey, EqualityHashAndWrapping) {
  EXPECT_EQ(TileKey(3, 4, 5), TileKey(3, 4, 5));
  EXPECT_EQ(std::hash<TileKey>{}(TileKey(3, 4, 5)), std::hash<TileKey>{}(TileKey(3, 4, 5)));
  // The constructor keeps x as given, so display keys in neighbouring world copies stay distinct.
  // Only wrapped() reduces x: zoom 3 has 8 columns, so 12 becomes 4.
  EXPECT_NE(TileKey(3, 12, 5), TileKey(3, 4, 5));
  EXPECT_EQ(TileKey::wrapped(3, 12, 5), TileKey(3, 4, 5));
  EXPECT_EQ(TileKey::wrapped(0, 5, 0), TileKey(0, 0, 0));
  // The wrap rounds down: -1 becomes 7, where the plain % operator would leave -1. The next case
  // shows that y is left alone even when it is negative.
  EXPECT_EQ(TileKey::wrapped(3, -1, 2), TileKey(3, 7, 2));
  EXPECT_EQ(TileKey::wrapped(3, 9, -1), TileKey(3, 1, -1));
  EXPECT_EQ(TileKey(14, 8710, 5941).toString(), "TileKey(14/8710/5941)");

  std::unordered_set<TileKey> set;
  for (int z = 0; z < 4; ++z)
    for (int x = -2; x < 6; ++x)
      for (int y = 0; y < 4; ++y) set.insert(TileKey(z, x, y));
  EXPECT_EQ(set.size(), 4u * 8u * 4u);
}

TEST(TileKey, AncestorAndFraction) {
  // Two levels up divides by 4, rounding down: -3 goes to -1, where truncation would give 0.
  EXPECT_EQ(TileKey(5, -3, 4).ancestorAt(3), TileKey(3, -1, 1));
  EXPECT_EQ(TileKey(5, 7, 9).ancestorAt(5), TileKey(5, 7, 9));
  EXPECT_THROW(TileKey(5, 7, 9).ancestorAt(6), std::invalid_argument);

  // Two levels apart, the ancestor is 4 tiles wide: 2051 - 4 * 512 = 3 gives 0.75, 1030 - 4 * 257
  // = 2 gives 0.5, and the size is 1/4.
  EXPECT_EQ(TileKey(12, 2051, 1030).fractionOf(TileKey(10, 512, 257)), (TileFraction{0.75, 0.5, 0.25}));
  EXPECT_EQ(TileKey(4, 3, 3).fractionOf(TileKey(4, 3, 3)), (TileFraction{0, 0, 1}));
  // A display key one world to the right still lands inside its wrapped ancestor.
  EXPECT_EQ(TileKey(2, 4 + 1, 0).fractionOf(TileKey(1, 0, 0)), (TileFraction{0.5, 0, 0.5}));
  EXPECT_THROW(TileKey(2, 0, 0).fractionOf(TileKey(3, 0, 0)), std::invalid_argument);
}

TEST(TileZoom, DataKeyForDisplay) {
  struct Case {
    TileKey display;
    int offset, minZ, maxZ;
    bool cap;
    std::optional<TileKey> want;
  };
  // The offset is added to the display zoom and the result is held to maxZ: 16 - 1 = 15 becomes
  // 14, two levels up, so 40000 / 4 = 10000. In the row with x = -1 and offset -1, halving rounds
  // down to -1, which then wraps to 511 at zoom 9.
  const Case cases[] = {
      {{10, 1023, 5}, -1, 0, 14, false, TileKey(9, 511, 2)},
      {{16, 40000, 30000}, -1, 0, 14, false, TileKey(14, 10000, 7500)},
      {{3, 1, 1}, -1, 5, 14, false, std::nullopt},
      {{2, -1, 0}, 0, 0, 14, false, TileKey(2, 3, 0)},
      {{10, -1, 5}, -1, 0, 14, false, TileKey(9, 511, 2)},
      {{0, 0, 7}, -1, 0, 14, false, TileKey(0, 0, 7)},
      // Raster source of tile size 256: same zoom inside the range, x wrapped.
      {{6, 70, 9}, 0, 2, 10, true, TileKey(6, 6, 9)},
      {{12, 1024, 9}, 0, 2, 10, true, TileKey(10, 256, 2)},
      {{1, 0, 0}, 0, 2, 10, true, std::nullopt},
      // The cap keeps a positive offset at the display zoom.
      {{5, 3, 3}, 1, 0, 14, true, TileKey(5, 3, 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tile_zoom::dataKeyForDisplay(c.display, c.offset, c.minZ, c.maxZ, c.cap), c.want)
        << c.display.toString().toStdString();
  }
}

TEST(TileZoom, FindWithAncestorsStopsAtMinZoomAndSixLookups) {
  std::vector<std::int64_t> zooms;
  // Misses every time, so the search runs until its own limits stop it.
  auto none = [&](const TileKey& k) -> std::optional<int> {
    zooms.push_back(k.z);
    return std::nullopt;
  };
  EXPECT_EQ(tile_zoom::findWithAncestors(TileKey(12, 5, 5), 10, none), std::nullopt);
  EXPECT_EQ(zooms, (std::vector<std::int64_t>{12, 11, 10}));
  zooms.clear();
  tile_zoom::findWithAncestors(TileKey(20, 5, 5), 0, none);
  // Zoom 0 would allow 21 lookups; the search gives up after the key itself and five ancestors.
  EXPECT_EQ(zooms, (std::vector<std::int64_t>{20, 19, 18, 17, 16, 15}));
  zooms.clear();
  tile_zoom::findWithAncestors(TileKey(0, 0, 0), 0, none);
  EXPECT_EQ(zooms.size(), 1u);
  zooms.clear();
  tile_zoom::findWithAncestors(TileKey(3, 0, 0), 5, none);
  // A key already below the minimum zoom is still looked up once itself.
  EXPECT_EQ(zooms.size(), 1u);

  std::map<std::tuple<int64_t, int64_t, int64_t>, int> held{{{8, 2, 1}, 42}};
  auto lookup = [&](const TileKey& k) -> std::optional<int> {
    auto it = held.find({k.z, k.x, k.y});
    if (it == held.end()) return std::nullopt;
    return it->second;
  };
  // (8, 2, 1) lies two levels above (10, 8, 4), since 8 / 4 = 2 and 4 / 4 = 1.
  EXPECT_EQ(tile_zoom::findWithAncestors(TileKey(10, 8, 4), 0, lookup), 42);
}

TEST(TileZoom, FindDescendants) {
  std::vector<TileKey> asked;
  std::unordered_set<TileKey> held = {TileKey(3, 0, 0), TileKey(4, 2, 0), TileKey(4, 3, 1)};
  auto lookup = [&](const TileKey& k) -> std::optional<TileKey> {
    asked.push_back(k);
    if (held.count(k)) return k;
    return std::nullopt;
  };
  // (3,0,0) found hides its children; (3,1,0) missing is replaced by its found children.
  auto found = tile_zoom::findDescendants(TileKey(2, 0, 0), 14, lookup);
  EXPECT_EQ(found, (std::vector<TileKey>{TileKey(3, 0, 0), TileKey(4, 2, 0), TileKey(4, 3, 1)}));
  // Four children are asked for, then four grandchildren under each of the three missing ones: 16
  // lookups. Nothing is asked below the child that was found.
  EXPECT_EQ(asked.size(), 4u + 3u * 4u);

  asked.clear();
  EXPECT_TRUE(tile_zoom::findDescendants(TileKey(14, 0, 0), 14, lookup).empty());
  EXPECT_TRUE(asked.empty());
  tile_zoom::findDescendants(TileKey(13, 0, 0), 14, lookup);
  // The children at zoom 14 are asked for, but their misses go no deeper because 14 is the
  // maximum.
  EXPECT_EQ(asked.size(), 4u);

  // Hits only at zoom 2, so all four children at zoom 1 miss and each is replaced by four tiles.
  auto all = [](const TileKey& k) -> std::optional<int> { return k.z == 2 ? std::optional<int>(1) : std::nullopt; };
  EXPECT_EQ(tile_zoom::findDescendants(TileKey(0, 0, 0), 14, all).size(), 16u);
}

TEST(Cancellation, TokensAndJoins) {
  auto a = CancellationToken::create();
  auto b = CancellationToken::create();
  EXPECT_FALSE(a->isCancelled());
  a->cancel();
  a->cancel();
  EXPECT_TRUE(a->isCancelled());

  auto joined = JoinedCancellationToken::create();
  EXPECT_FALSE(joined->isCancelled());
  joined->add(a);
  joined->add(b);
  // A join is cancelled only once all its members are: a already is, b is not yet. An empty join,
  // as above, is not cancelled.
  EXPECT_FALSE(joined->isCancelled());
  b->cancel();
  EXPECT_TRUE(joined->isCancelled());

  auto withNone = JoinedCancellationToken::create();
  withNone->add(a);
  // A null member counts as one that is not cancelled, so it keeps the join alive although a is
  // cancelled.
  withNone->add(nullptr);
  EXPECT_FALSE(withNone->isCancelled());
  CancellationToken::none()->cancel();
  EXPECT_FALSE(CancellationToken::none()->isCancelled());
  // Cancelling the join itself takes effect whatever its members say.
  withNone->cancel();
  EXPECT_TRUE(withNone->isCancelled());

  auto outer = JoinedCancellationToken::create();
  auto inner = JoinedCancellationToken::create();
  outer->add(inner);
  EXPECT_FALSE(outer->isCancelled());
  // A change inside a nested join reaches the outer one even though it comes after the two were
  // linked.
  inner->add(a);
  EXPECT_TRUE(outer->isCancelled());
}
