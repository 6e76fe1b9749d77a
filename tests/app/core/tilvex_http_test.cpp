/*
 * Runs MapEngineHttp against a fake HTTP client whose replies the tests give by hand. Each test
 * calls get, finds the request in the fake by its index, answers or fails it, spins events until
 * the future is ready, and then reads the value or the error text, whose prefix tells a transport
 * error from other ones.
 */
#include "core/tilvex_http.h"

#include "support/fake_http_client.h"

#include <gtest/gtest.h>

namespace {

template <class T>
void settle(const tilvex::Future<T>& f) {
  // At most 50 rounds of events, so a future that does not become ready fails the next check
  // instead of hanging the test.
  for (int i = 0; i < 50 && !f.isReady(); ++i) spinEvents(1);
}

std::string errorOf(const tilvex::Future<tilvex::HttpResponse>& f) {
  try {
    std::rethrow_exception(f.error());
  } catch (const tilvex::HttpTransportError& e) {
    return std::string("transport: ") + e.what();
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
}

tilvex::HttpRequest get(qint64 limit = 1024) {
  tilvex::HttpRequest r;
  r.url = QUrl(QStringLiteral("https://maps.test/style.json"));
  r.headers = {{"Accept", "application/json"}};
  r.timeoutMs = 7000;
  r.maxBodyBytes = limit;
  return r;
}

}  // namespace

TEST(MapEngineHttp, StatusesAreAnswersAndFailuresAreTransportErrors) {
  auto fake = std::make_shared<FakeHttpClient>();
  MapEngineHttp client(fake);
  auto ok = client.get(get());
  ASSERT_EQ(fake->size(), 1);
  EXPECT_EQ(fake->at(0).request.timeoutMs, 7000);
  EXPECT_EQ(fake->at(0).header("Accept"), "application/json");
  fake->reply(0, 404, "missing");
  settle(ok);
  ASSERT_TRUE(ok.hasValue());
  EXPECT_EQ(ok.get().status, 404);
  EXPECT_EQ(ok.get().body, "missing");

  auto down = client.get(get());
  fake->fail(1, http::ErrorKind::Network);
  settle(down);
  ASSERT_TRUE(down.hasError());
  EXPECT_EQ(errorOf(down).rfind("transport:", 0), 0u);
}

TEST(MapEngineHttp, ABodyOverTheLimitIsCancelledAndFails) {
  auto fake = std::make_shared<FakeHttpClient>();
  MapEngineHttp client(fake);
  // With a limit of 10, the first 6 bytes pass and the next 6 make 12, which cancels the request;
  // the whole body of 11 further down is one byte over.
  auto streamed = client.get(get(10));
  ASSERT_TRUE(fake->at(0).request.onData);
  fake->exchanges()[0].request.onData(QByteArray(6, 'a'));
  EXPECT_FALSE(fake->at(0).cancelled);
  fake->exchanges()[0].request.onData(QByteArray(6, 'b'));
  EXPECT_TRUE(fake->at(0).cancelled);
  settle(streamed);
  ASSERT_TRUE(streamed.hasError());
  EXPECT_NE(errorOf(streamed).find("over the limit"), std::string::npos);

  auto whole = client.get(get(10));
  fake->reply(1, 200, QByteArray(11, 'c'));
  settle(whole);
  ASSERT_TRUE(whole.hasError());
}
