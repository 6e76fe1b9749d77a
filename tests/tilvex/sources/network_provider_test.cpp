/*
 * Drives a NetworkVectorTileProvider against a fake HTTP client and a hand-advanced clock, so
 * neither a network nor real time is involved. A load leaves an exchange in the fake, numbered in
 * the order of sending. The test answers it by that number, advances the clock to release a retry,
 * and then reads the future, the request count and the logged warnings. The request count is the
 * main evidence for retrying, joining and cancelling.
 */
#include "tilvex/sources/network_provider.h"

#include "support/tilvex_fake_http.h"

#include <gtest/gtest.h>

using namespace tilvex;

namespace {

struct Fixture : ::testing::Test {
  std::shared_ptr<FakeTileHttp> http = std::make_shared<FakeTileHttp>();
  MemoryLogger log;
  ManualEngineClock clock;
  // Ends what a test left open: failing a request may schedule a retry, 1000 ms is longer than
  // either retry delay and sends it, and the second pass fails that one as well.
  void TearDown() override {
    http->failPending();
    clock.advance(1000);
    http->failPending();
  }
  NetworkVectorTileProvider provider{QStringLiteral("https://tiles.example/v/{z}/{x}/{y}.pbf?key=SECRET"), 14, 0, http,
                                     &log, &clock};

  TileResponse::Kind kindOf(const Future<TileResponse>& f) {
    EXPECT_TRUE(f.isReady());
    return f.isReady() ? f.get().kind : TileResponse::Kind::Error;
  }
};

TEST_F(Fixture, UrlFromTemplate) {
  EXPECT_EQ(provider._url(TileKey(14, 9000, 6000)), QStringLiteral("https://tiles.example/v/14/9000/6000.pbf?key=SECRET"));
  NetworkVectorTileProvider twice(QStringLiteral("http://h/{z}/{z}/{x}/{y}"), 14, 0, http, &log, &clock);
  EXPECT_EQ(twice._url(TileKey(3, 1, 2)), QStringLiteral("http://h/3/3/1/2"));
  EXPECT_EQ(twice.cacheKey(), QStringLiteral("http://h/{z}/{z}/{x}/{y}"));
}

TEST_F(Fixture, StatusMapping) {
  struct Case {
    int status;
    QByteArray body;
    TileResponse::Kind kind;
  };
  const Case cases[] = {
      {200, "tile", TileResponse::Kind::Data},     {200, "", TileResponse::Kind::NotFound},
      {204, "", TileResponse::Kind::NotFound},     {404, "x", TileResponse::Kind::NotFound},
      {410, "", TileResponse::Kind::NotFound},     {401, "", TileResponse::Kind::Error},
      {403, "", TileResponse::Kind::Error},
  };
  // Each case takes its own row, so no load can join an earlier one. The 401 case is the sixth,
  // which is why its warning names tile 5/1/5.
  int y = 0;
  for (const auto& c : cases) {
    const int before = http->size();
    auto f = provider.load(TileKey(5, 1, y++), CancellationToken::create());
    ASSERT_EQ(http->size(), before + 1);
    http->reply(before, c.status, c.body);
    EXPECT_EQ(kindOf(f), c.kind) << c.status;
    EXPECT_EQ(http->size(), before + 1) << "no retry for " << c.status;
    if (c.kind == TileResponse::Kind::Data) EXPECT_EQ(f.get().bytes, c.body);
  }
  // The two warnings come from 401 and 403; an absent tile logs nothing. The key's value is
  // masked.
  ASSERT_EQ(log.warnings.size(), 2);
  EXPECT_EQ(log.warnings[0], QStringLiteral("tile request unauthorized (401): https://tiles.example/v/5/1/5.pbf?key=***"));
}

TEST_F(Fixture, RetriesAt250And500MsThenWarnsOnce) {
  auto f = provider.load(TileKey(5, 1, 1), CancellationToken::create());
  http->reply(0, 500);
  EXPECT_EQ(http->size(), 1);
  // The first delay ends at exactly 250 ms, the second 500 ms after the second failure. The third
  // failure is final and leaves no timer pending.
  clock.advance(249);
  EXPECT_EQ(http->size(), 1);
  clock.advance(1);
  ASSERT_EQ(http->size(), 2);
  http->failTransport(1, "connection refused");
  clock.advance(499);
  EXPECT_EQ(http->size(), 2);
  clock.advance(1);
  ASSERT_EQ(http->size(), 3);
  http->reply(2, 503);
  EXPECT_EQ(kindOf(f), TileResponse::Kind::Error);
  ASSERT_EQ(log.warnings.size(), 1);
  EXPECT_EQ(log.warnings[0], QStringLiteral("tile request failed: https://tiles.example/v/5/1/1.pbf?key=*** (HTTP 503)"));
  EXPECT_EQ(clock.pending(), 0);
}

TEST_F(Fixture, RecoversAfterOneFailure) {
  auto f = provider.load(TileKey(5, 1, 1), CancellationToken::create());
  http->reply(0, 503);
  clock.advance(250);
  http->reply(1, 200, "ok");
  EXPECT_EQ(kindOf(f), TileResponse::Kind::Data);
  EXPECT_TRUE(log.warnings.isEmpty());
}

TEST_F(Fixture, JoinedCallersShareOneRequestAndCancelOnlyTogether) {
  auto a = CancellationToken::create();
  auto b = CancellationToken::create();
  auto fa = provider.load(TileKey(6, 2, 2), a);
  auto fb = provider.load(TileKey(6, 2, 2), b);
  EXPECT_EQ(http->size(), 1);
  // With one of two callers gone the shared request is still retried. Once both have cancelled,
  // even a good late answer yields Cancelled.
  a->cancel();
  http->reply(0, 500);
  clock.advance(250);
  ASSERT_EQ(http->size(), 2) << "one caller still waits";
  b->cancel();
  http->reply(1, 200, "late");
  EXPECT_EQ(kindOf(fa), TileResponse::Kind::Cancelled);
  EXPECT_EQ(kindOf(fb), TileResponse::Kind::Cancelled);
  clock.advance(10000);
  EXPECT_EQ(http->size(), 2);
}

TEST_F(Fixture, OversizedBodyFailsLikeABrokenOne) {
  auto f = provider.load(TileKey(5, 0, 0), CancellationToken::create());
  EXPECT_EQ(http->exchanges[0].request.maxBodyBytes, source_limits::kTileBodyBytes);
  EXPECT_GT(http->exchanges[0].request.timeoutMs, 0);
  // One byte over the limit counts as a failed attempt, so the future stays open until the retry.
  http->reply(0, 200, QByteArray(int(source_limits::kTileBodyBytes) + 1, 'x'));
  EXPECT_FALSE(f.isReady());
  clock.advance(250);
  EXPECT_EQ(http->size(), 2);
}

}  // namespace
