/*
 * Checks the request side of the Api: how URLs, headers and bodies are composed, how replies
 * become values or one user sentence, and when a request is repeated. Many tests run twice, with
 * bodies read as they arrive and on a ManualWorker whose run() the test calls itself, to show that
 * both ways agree. Later groups cover paging with caller-supplied readers, the helpers that refuse
 * malformed records and ids, and the rules for plain HTTP. Requests are addressed by the order in
 * which they were sent, so indexes carry on from one step of a test to the next.
 */
#include "api_fixture.h"

#include "core/background.h"
#include "core/data.h"
#include "core/network_diagnostics.h"

#include <QDir>
#include <QFile>

#include <QUrl>
#include <QUrlQuery>

namespace json = boost::json;

namespace {

class ApiRequests : public ApiFixture {};

// One reply and what must come of it. A non-null result selects the success branch, and sentence
// and code are then not looked at; with a null result both of them must be set.
struct ReplyCase {
  const char* name;
  int status;
  QByteArray contentType;
  QByteArray body;
  // Success: the serialized result. Failure: the sentence, status and code.
  const char* result;
  const char* sentence;
  const char* code;
};

TEST_F(ApiRequests, RepliesAreUnwrappedOrMappedToOneSentence) {
  // The member "data" is unwrapped when present, otherwise the whole body is the result. A body
  // that is empty or not JSON gives null on a 2xx. The number 12.0 stays a double, which
  // Boost.JSON writes as 1.2E1. A list of messages is joined with line breaks, and a code is kept
  // even where the stock message is replaced.
  const std::vector<ReplyCase> cases = {
      {"empty body", 200, "application/json", "", "null", nullptr, nullptr},
      {"data null", 200, "application/json", R"({"data":null})", "null", nullptr, nullptr},
      {"no data member", 200, "application/json", R"({"a":1,"b":12.0})", R"({"a":1,"b":1.2E1})",
       nullptr, nullptr},
      {"bare list", 201, "application/json", "[1,2]", "[1,2]", nullptr, nullptr},
      {"not json", 200, "text/html", "<html>", "null", nullptr, nullptr},
      {"message list", 400, "application/json", R"({"message":["a olmalı","b olmalı"]})", nullptr,
       "a olmalı\nb olmalı", ""},
      {"stock 404 keeps code", 404, "application/json",
       R"({"message":"Not Found","code":"ORDER_NOT_FOUND"})", nullptr, "Kayıt bulunamadı.",
       "ORDER_NOT_FOUND"},
      {"throttler", 429, "application/json",
       R"({"message":"ThrottlerException: Too Many Requests"})", nullptr,
       "Çok fazla deneme yapıldı. Biraz bekleyin.", ""},
      {"html 502", 502, "text/html", "<html>Bad gateway</html>", nullptr,
       "Sunucuda geçici bir sorun var.", ""},
      {"blank message 422", 422, "application/json", R"({"message":"   "})", nullptr,
       "Girilen bilgiler kabul edilmedi.", ""},
      {"service message untrimmed", 409, "application/json",
       R"({"message":" Sipariş kapandı. ","code":"ORDER_VERSION_CONFLICT"})", nullptr,
       " Sipariş kapandı. ", "ORDER_VERSION_CONFLICT"},
      {"other 4xx", 418, "application/json", "{}", nullptr, "İşlem tamamlanamadı.", ""},
      {"cannot route", 404, "application/json", R"({"message":"Cannot PATCH /v1/x"})", nullptr,
       "Kayıt bulunamadı.", ""},
  };
  // The same, whether the bodies are read as they arrive or on a worker.
  ManualWorker worker;
  for (Worker* reader : {static_cast<Worker*>(nullptr), static_cast<Worker*>(&worker)}) {
    api->setWorker(reader);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (reader ? " (worker)" : ""));
      auto t = api->raw(QStringLiteral("/x"), std::nullopt, QStringLiteral("GET"));
      // raw() has already handed its request to the client by the time it returns, so the newest
      // index is there without turning the loop.
      http->reply(http->size() - 1, c.status, c.body, c.contentType);
      spinEvents();
      // With a worker the reply only queues a job. The task must stay open until run() is called,
      // and exactly one job must have been waiting.
      if (reader) {
        EXPECT_FALSE(t.isSettled()) << "read on the worker";
        EXPECT_EQ(worker.run(), 1);
      }
      await(t);
      ASSERT_TRUE(t.isSettled());
      if (c.result) {
        ASSERT_TRUE(t.isOk()) << errorOf(t).toStdString();
        EXPECT_EQ(json::serialize(t.get()), c.result);
      } else {
        const ApiException e = apiError(t);
        EXPECT_EQ(e.message().toStdString(), c.sentence);
        EXPECT_EQ(e.statusCode(), c.status);
        EXPECT_EQ(e.code().toStdString(), c.code);
      }
    }
  }
}

// Replies read on a worker settle their requests in the order the replies arrived,
// whatever order the requests were sent in; a reply read after sign-out is not handed on.
TEST_F(ApiRequests, RepliesReadOnAWorkerSettleInTheOrderTheyArrived) {
  signIn();
  ManualWorker worker;
  api->setWorker(&worker);
  std::vector<QString> settled;
  // Receiver for the callbacks below. It is declared after the list they write to and so is
  // destroyed before it.
  QObject context;
  std::vector<Task<json::value>> tasks;
  for (const char* path : {"/a", "/b", "/c"}) {
    tasks.push_back(api->request(QString::fromLatin1(path)));
    // The path is captured by value: it points to a string literal, which outlives the loop
    // variable. The callbacks are attached before any reply, so the list records the true order of
    // settling.
    tasks.back().then(&context, [&settled, path](const Task<json::value>& t) {
      settled.push_back(QString::fromLatin1(path) + QLatin1Char(' ') +
                        (t.isOk() ? data::textOf(data::member(t.get(), "n")) : api::friendlyError(t.error())));
    });
  }
  spinEvents();
  ASSERT_EQ(http->size(), 3);
  // Answered in the order third, first, second. The expected list below follows this order and not
  // the order /a, /b, /c of sending.
  reply(2, 200, R"({"data":{"n":"üç"}})");
  reply(0, 404, R"({"message":"Not Found"})");
  reply(1, 200, R"({"data":{"n":"iki"}})");
  EXPECT_TRUE(settled.empty());
  EXPECT_EQ(worker.pending(), 3);
  worker.run();
  spinEvents();
  EXPECT_EQ(settled, (std::vector<QString>{QStringLiteral("/c üç"), QStringLiteral("/a Kayıt bulunamadı."),
                                           QStringLiteral("/b iki")}));

  auto late = api->request(QStringLiteral("/d"));
  spinEvents();
  reply(3, 200, R"({"data":{"n":"dört"}})");
  // The reply is already waiting for the worker when the user signs out. Only then is it read, so
  // the session has to be checked again after the reading and not just when the reply arrives.
  await(api->clear());
  worker.run();
  await(late);
  ASSERT_TRUE(late.isFailed()) << "the session changed while the reply was read";
}

// The bytes C5 9E show the difference between the two defaults: as UTF-8 they are the one letter
// Ş, but under text/plain without a charset they become the two Latin-1 characters Å and U+009E.
TEST_F(ApiRequests, BodiesAreDecodedByTheirCharset) {
  const QByteArray utf8 = QStringLiteral("{\"m\":\"Şişli\"}").toUtf8();
  // A JSON media type without a charset is UTF-8, suffixed types included.
  EXPECT_EQ(api::decodeBody(utf8, "application/json"), QStringLiteral("{\"m\":\"Şişli\"}"));
  EXPECT_EQ(api::decodeBody(utf8, "application/problem+json"),
            QStringLiteral("{\"m\":\"Şişli\"}"));
  EXPECT_EQ(api::decodeBody(utf8, "Application/JSON ; foo=bar"),
            QStringLiteral("{\"m\":\"Şişli\"}"));
  // A named charset is honoured.
  EXPECT_EQ(api::decodeBody(QByteArray("\xE7", 1), "text/plain; charset=\"ISO-8859-1\""),
            QStringLiteral("ç"));
  EXPECT_EQ(api::decodeBody(utf8, "text/plain; charset=utf-8"), QStringLiteral("{\"m\":\"Şişli\"}"));
  // Otherwise Latin-1, also for an unknown charset.
  EXPECT_EQ(api::decodeBody(QByteArray("\xC5\x9E", 2), "text/plain"), QStringLiteral("Å\u009E"));
  EXPECT_EQ(api::decodeBody(QByteArray("\xE7", 1), "text/plain; charset=no-such-set"),
            QStringLiteral("ç"));

  // Through the client: a problem document without a charset keeps its Turkish message.
  auto t = api->raw(QStringLiteral("/x"), std::nullopt, QStringLiteral("POST"));
  // Calls the client directly because the fixture's reply() takes no content type; await() then
  // turns the loop.
  http->reply(0, 400, QStringLiteral("{\"message\":\"Şube kapalı\"}").toUtf8(),
              "application/problem+json");
  await(t);
  EXPECT_EQ(apiError(t).message(), QStringLiteral("Şube kapalı"));
}

TEST_F(ApiRequests, ReplyValuesAreReadAlikeWhateverTheirCharset) {
  // An explicit charset beats the JSON default in both directions: text/plain with "UTF-8" in
  // quotes counts as UTF-8, and application/json with ISO-8859-1 does not.
  EXPECT_TRUE(api::decodesAsUtf8("application/json"));
  EXPECT_TRUE(api::decodesAsUtf8("application/problem+json"));
  EXPECT_TRUE(api::decodesAsUtf8("text/plain; charset=\"UTF-8\""));
  EXPECT_FALSE(api::decodesAsUtf8("text/plain"));
  EXPECT_FALSE(api::decodesAsUtf8("application/json; charset=ISO-8859-1"));

  struct Case {
    QByteArray body;
    QByteArray contentType;
    json::value expected;
  };
  const QByteArray bom("\xEF\xBB\xBF");
  // The literals with \xFF and \xBD are split before the letter b, because a hex escape in C++
  // takes in all hex digits that follow and b is one of them.
  const Case cases[] = {
      {QStringLiteral("{\"data\":{\"m\":\"Şişli\"}}").toUtf8(), "application/json", json::object{{"m", "Şişli"}}},
      {QStringLiteral("{\"data\":[1,2.0,\"ç\"]}").toUtf8(), "application/json; charset=utf-8",
       json::array{1, 2.0, "ç"}},
      // A byte order mark is dropped by the decoder; Latin-1 is read as Latin-1.
      {bom + QStringLiteral("{\"m\":\"ğ\"}").toUtf8(), "application/json", json::object{{"m", "ğ"}}},
      {QByteArray("{\"m\":\"\xE7\"}"), "application/json; charset=ISO-8859-1", json::object{{"m", "ç"}}},
      // Invalid UTF-8 becomes replacement characters, as the decoder reads it.
      {QByteArray("{\"m\":\"a\xFF" "b\"}"), "application/json", json::object{{"m", "a\xEF\xBF\xBD" "b"}}},
      // An empty body and a body that is not JSON read as null.
      {QByteArray(), "application/json", nullptr},
      {QByteArray("<html>"), "text/html", nullptr},
  };
  // Each case sends exactly one request, so a running index matches the client's list.
  int index = 0;
  for (const Case& c : cases) {
    auto t = api->raw(QStringLiteral("/x"), std::nullopt, QStringLiteral("GET"));
    http->reply(index++, 200, c.body, c.contentType);
    await(t);
    ASSERT_TRUE(t.isOk()) << c.body.toStdString();
    EXPECT_EQ(t.get(), c.expected) << c.body.toStdString();
  }
}

// The five headers are Accept, the content type, X-Extra, Authorization and Idempotency-Key. The
// caller's content type, though spelled in lower case, takes the second place and is not joined by
// another one.
TEST_F(ApiRequests, RequestIsComposedWithHeadersInOrderAndJsonBody) {
  json::object body{{"b", 1}, {"a", "ş"}};
  auto t = api->raw(QStringLiteral("/orders/x%2Fy?limit=5"), body, QStringLiteral("PATCH"),
                    {{"content-type", "application/merge-patch+json"}, {"X-Extra", "1"}},
                    QStringLiteral("tok"), QStringLiteral("key-1"));
  ASSERT_EQ(http->size(), 1);
  const auto& ex = http->at(0);
  EXPECT_EQ(ex.request.method, "PATCH");
  // %2F must survive. Decoded, the id x/y would turn into two path segments and address something
  // else.
  EXPECT_EQ(ex.request.url.toString(QUrl::FullyEncoded),
            QStringLiteral("https://svc.test/v1/orders/x%2Fy?limit=5"));
  ASSERT_EQ(ex.request.headers.size(), 5);
  EXPECT_EQ(ex.request.headers[0].first, "Accept");
  EXPECT_EQ(ex.request.headers[1].second, "application/merge-patch+json");
  EXPECT_EQ(ex.header("Authorization"), "Bearer tok");
  EXPECT_EQ(ex.header("Idempotency-Key"), "key-1");
  EXPECT_EQ(ex.header("X-Extra"), "1");
  // Members keep the order in which they were inserted, b before a, and the letter ş is sent as
  // itself and not as an escape.
  EXPECT_EQ(ex.bodyText(), QStringLiteral("{\"b\":1,\"a\":\"ş\"}"));

  // Without a token and a key the two headers are absent, and a GET without a body sends no bytes.
  auto g = api->raw(QStringLiteral("/me"), std::nullopt, QStringLiteral("GET"));
  EXPECT_TRUE(http->at(1).request.body.isEmpty());
  EXPECT_TRUE(http->at(1).header("Authorization").isEmpty());
  EXPECT_TRUE(http->at(1).header("Idempotency-Key").isEmpty());
}

TEST_F(ApiRequests, GetIsSentOnceMoreAfterTimeoutPostNever) {
  signIn();
  auto get = api->get(QStringLiteral("/orders"));
  spinEvents();
  ASSERT_EQ(http->size(), 1);
  // One millisecond short of the 10 s deadline, so the next step of 1 ms lands exactly on it.
  clock.advance(9'999);
  EXPECT_TRUE(http->at(0).pending());
  clock.advance(1);
  spinEvents();
  EXPECT_TRUE(http->at(0).cancelled);
  ASSERT_EQ(http->size(), 2) << "the GET is re-sent after its 10 s deadline";
  EXPECT_EQ(http->at(1).header("Authorization"), "Bearer a1");
  // The repeated GET gets a full 10 s of its own, after which the task fails and no third request
  // follows.
  clock.advance(10'000);
  spinEvents();
  await(get);
  EXPECT_EQ(http->size(), 2) << "only one re-send";
  const ApiException e = apiError(get);
  EXPECT_EQ(e.message(), QStringLiteral("Sunucu geç yanıt verdi. İşlem durumunu kontrol edin."));
  EXPECT_EQ(e.code(), QStringLiteral("TIMEOUT"));
  EXPECT_EQ(e.statusCode(), 0);

  // A POST may already have taken effect when its reply is lost, so it gets a longer deadline and
  // no repeat. After 10 s it is still open; after 20 s it fails.
  auto post = api->request(QStringLiteral("/orders"), QStringLiteral("POST"), json::object{});
  spinEvents();
  ASSERT_EQ(http->size(), 3);
  clock.advance(10'000);
  spinEvents();
  EXPECT_TRUE(http->at(2).pending()) << "other methods have 20 s";
  clock.advance(10'000);
  spinEvents();
  await(post);
  EXPECT_EQ(http->size(), 3) << "a POST is never re-sent";
  EXPECT_EQ(apiError(post).code(), QStringLiteral("TIMEOUT"));
  // No deadline timer may outlive its request.
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(ApiRequests, GetIsSentOnceMoreAfterNetworkFailure) {
  signIn();
  auto get = api->get(QStringLiteral("/centers"));
  spinEvents();
  http->fail(0, http::ErrorKind::Network);
  spinEvents();
  ASSERT_EQ(http->size(), 2);
  reply(1, 200, R"({"data":[{"id":"c1"}]})");
  await(get);
  ASSERT_TRUE(get.isOk());
  EXPECT_EQ(json::serialize(get.get()), R"([{"id":"c1"}])");
  EXPECT_EQ(clock.pendingTimers(), 0) << "the deadline timers are stopped";

  auto post = api->request(QStringLiteral("/x"), QStringLiteral("POST"), json::object{});
  spinEvents();
  http->fail(2, http::ErrorKind::Network);
  await(post);
  // Two sends of the GET and one of the POST.
  EXPECT_EQ(http->size(), 3);
  EXPECT_EQ(apiError(post).message(), QStringLiteral("Bağlantı kurulamadı."));
  EXPECT_EQ(apiError(post).code(), QStringLiteral("NETWORK"));
}

// The good path takes three requests: the call with a1, the refresh with r1, and the call again
// with a2. The second half repeats this from index 3, but there the repeated call is answered 401
// as well, and that ends the session instead of starting another refresh.
TEST_F(ApiRequests, A401IsRefreshedOnceAndASecond401SignsOut) {
  signIn();
  auto ok = api->get(QStringLiteral("/auth/me"));
  spinEvents();
  reply(0, 401, R"({"message":"Unauthorized"})");
  // reply() has turned the loop, so the refresh is already on its way.
  ASSERT_EQ(http->size(), 2);
  EXPECT_EQ(http->at(1).target(), QStringLiteral("/v1/auth/refresh"));
  EXPECT_EQ(http->at(1).bodyText(), QStringLiteral("{\"refreshToken\":\"r1\"}"));
  reply(1, 200,
        QStringLiteral(R"({"data":{"accessToken":"a2","refreshToken":"r2","accessTokenExpiresAt":"%1","refreshTokenExpiresAt":"%2"}})")
            .arg(isoIn(clock, 900), isoIn(clock, 86400))
            .toUtf8());
  ASSERT_EQ(http->size(), 3);
  EXPECT_EQ(http->at(2).header("Authorization"), "Bearer a2");
  reply(2, 200, R"({"data":{"id":"u1"}})");
  await(ok);
  ASSERT_TRUE(ok.isOk());
  EXPECT_EQ(json::serialize(ok.get()), R"({"id":"u1"})");
  // A refresh changes the tokens but not the generation. Signing out raises it to 1 below.
  EXPECT_EQ(api->generation(), 0);
  ASSERT_TRUE(storedSession());
  // The new refresh token must reach the vault, or a restart would try the old one.
  EXPECT_TRUE(storedSession()->contains(QStringLiteral("\"r2\"")));

  // Answered 401 twice: the session is dropped with the second reply's sentence.
  auto bad = api->get(QStringLiteral("/auth/me"));
  spinEvents();
  reply(3, 401, R"({"message":"Unauthorized"})");
  reply(4, 200,
        QStringLiteral(R"({"data":{"accessToken":"a3","refreshToken":"r3","accessTokenExpiresAt":"%1","refreshTokenExpiresAt":"%2"}})")
            .arg(isoIn(clock, 900), isoIn(clock, 86400))
            .toUtf8());
  reply(5, 401, R"({"message":"Hesap askıya alındı."})");
  await(bad);
  EXPECT_EQ(errorOf(bad), QStringLiteral("Hesap askıya alındı."));
  EXPECT_FALSE(api->session().has_value());
  EXPECT_EQ(api->generation(), 1);
  EXPECT_FALSE(storedSession());
  // Three requests for each of the two calls, and none for the sign-out.
  EXPECT_EQ(http->size(), 6) << "the service is not told";
}

TEST_F(ApiRequests, AReplyAfterSignOutIsNeverHandedOn) {
  signIn();
  auto t = api->get(QStringLiteral("/orders"));
  spinEvents();
  auto out = api->clear();
  // The reply is a perfectly good 200. It is dropped because the session it was asked for is gone,
  // and the caller sees a 401 instead.
  reply(0, 200, R"({"data":[]})");
  await(t);
  const ApiException e = apiError(t);
  EXPECT_EQ(e.message(), QStringLiteral("Oturum değişti."));
  EXPECT_EQ(e.statusCode(), 401);

  // Asked after the sign-out, the same call fails with a different sentence and without a request.
  auto signedOut = api->get(QStringLiteral("/orders"));
  await(signedOut);
  EXPECT_EQ(errorOf(signedOut), QStringLiteral("Oturumunuz kapandı. Yeniden giriş yapın."));
  EXPECT_EQ(http->size(), 1);
}

TEST_F(ApiRequests, PagedReadsEveryPageAndListsEachOrderOnce) {
  signIn();
  auto t = api->paged();
  // Builds a page of count orders starting at the given number and appends a bare 7, which must be
  // skipped because it is no object. The total is passed as text so that it can be a number, a
  // quoted number or a fraction; all three are read as 450.
  auto page = [](int from, int count, const char* total) {
    QStringList items;
    for (int i = from; i < from + count; ++i) items << QStringLiteral("{\"id\":\"o%1\"}").arg(i);
    return QStringLiteral("{\"data\":{\"items\":[%1,7],\"total\":%2}}")
        .arg(items.join(QLatin1Char(',')), QLatin1String(total))
        .toUtf8();
  };
  spinEvents();
  EXPECT_EQ(http->at(0).target(), QStringLiteral("/v1/orders?scope=ACTIVE&limit=200&offset=0"));
  reply(0, 200, page(0, 200, "450"));
  EXPECT_EQ(http->at(1).target(), QStringLiteral("/v1/orders?scope=ACTIVE&limit=200&offset=200"));
  // An order created meanwhile shifted the list: o199 comes again at the top of page two.
  reply(1, 200, page(199, 200, "\"450\""));
  // The next offset is 400 although one order of page two was a repeat and just 399 different ones
  // are known. Counting the kept orders instead would shift the window.
  EXPECT_EQ(http->at(2).target(), QStringLiteral("/v1/orders?scope=ACTIVE&limit=200&offset=400"));
  reply(2, 200, page(399, 51, "450.9"));
  await(t);
  ASSERT_TRUE(t.isOk());
  EXPECT_EQ(http->size(), 3);
  const json::array orders = t.get();
  // 200 orders from page one, 199 new ones from page two (o200 to o398) and 51 from page three
  // (o399 to o449) make 450.
  EXPECT_EQ(orders.size(), 450u);
  EXPECT_EQ(data::textOf(orders.back().as_object().at("id")), QStringLiteral("o449"));

  // No total: one page only. A bare list is the whole collection, objects only.
  auto single = api->paged();
  spinEvents();
  reply(3, 200, R"({"data":{"items":[{"id":"a"}]}})");
  await(single);
  EXPECT_EQ(single.get().size(), 1u);
  EXPECT_EQ(http->size(), 4);
  auto list = api->paged();
  spinEvents();
  reply(4, 200, R"({"data":[{"id":"a"},3,{"id":"b"}]})");
  await(list);
  EXPECT_EQ(json::serialize(list.get()), R"([{"id":"a"},{"id":"b"}])");
}

// Pages read on a worker: each page's body is read there, one after another, into the
// orders' shared memory, and the orders come out as they do on the UI thread.
TEST_F(ApiRequests, PagesReadOnAWorkerGiveTheSameOrders) {
  signIn();
  auto page = [](int from, int count) {
    QStringList items;
    for (int i = from; i < from + count; ++i) items << QStringLiteral("{\"id\":\"o%1\",\"n\":%1}").arg(i);
    return QStringLiteral("{\"data\":{\"items\":[%1],\"total\":450}}").arg(items.join(QLatin1Char(','))).toUtf8();
  };
  // Answers from the offset in the URL: 200 orders at 0, 200 at 200 and the last 50 at 400. The
  // same responder serves both runs, so their results can be compared.
  http->autoRespond = [&](const http::Request& r) -> std::optional<http::Response> {
    const int offset = QUrlQuery(r.url).queryItemValue(QStringLiteral("offset")).toInt();
    return FakeHttpClient::json(200, page(offset, std::min(200, 450 - offset)));
  };
  // The reference run, made before a worker is set. The trailing underscore is needed because
  // inline is a keyword.
  auto inline_ = api->paged();
  await(inline_);
  ASSERT_TRUE(inline_.isOk());
  ManualWorker worker;
  api->setWorker(&worker);
  auto read = api->paged();
  int jobs = 0;
  // A page is asked for once the one before has been read, so each round lets a reply arrive, runs
  // its job and lets the next request go out. The limit of ten rounds keeps a stuck read from
  // looping for ever.
  for (int i = 0; i < 10 && !read.isSettled(); ++i) {
    spinEvents();
    jobs += worker.run();
    spinEvents();
  }
  ASSERT_TRUE(read.isOk());
  EXPECT_EQ(jobs, 3) << "one read per page";
  EXPECT_EQ(read.get().size(), 450u);
  EXPECT_EQ(json::serialize(read.get()), json::serialize(inline_.get()));
}

// The ids listed so far are checked where the pages are read (on the worker when there is
// one): an id comes once whatever its kind (a number reads as the text of its digits), an
// order without an id is always listed, and each page hands over only its new orders.
TEST_F(ApiRequests, PagesListAnIdOnceWhereverTheyAreRead) {
  signIn();
  // Page two repeats "7" as the number 7 and "ü" as it was; both are dropped. The rows without a
  // usable id, one of them with a null id, are kept, since nothing shows that they are the same
  // order. The total comes once as the text "8" and once under the name totalEntries.
  const QByteArray pages[] = {
      R"({"data":{"items":[{"id":"7"},{"id":null},{"n":1},{"id":"ü"}],"total":"8"}})",
      R"({"data":{"items":[{"id":7},{"n":2},{"id":"ü"},{"id":"ü2"}],"totalEntries":8}})",
  };
  http->autoRespond = [&](const http::Request& r) -> std::optional<http::Response> {
    const int offset = QUrlQuery(r.url).queryItemValue(QStringLiteral("offset")).toInt();
    // Offset 0 gives the first page and the follow-up offset the second; the upper bound keeps the
    // index inside the array.
    return FakeHttpClient::json(200, pages[std::min(offset / 4, 1)]);
  };
  const char* expected = R"([{"id":"7"},{"id":null},{"n":1},{"id":"ü"},{"n":2},{"id":"ü2"}])";
  auto inline_ = api->paged();
  await(inline_);
  ASSERT_TRUE(inline_.isOk());
  EXPECT_EQ(json::serialize(inline_.get()), expected);
  ManualWorker worker;
  api->setWorker(&worker);
  std::vector<std::string> taken;
  // One entry per call of the callback, which shows how the rows are split between pages and not
  // just their sum.
  auto read = api->pages([&](json::array rows) { taken.push_back(json::serialize(rows)); });
  for (int i = 0; i < 10 && !read.isSettled(); ++i) {
    spinEvents();
    worker.run();
    spinEvents();
  }
  ASSERT_TRUE(read.isOk());
  EXPECT_EQ(taken,
            (std::vector<std::string>{R"([{"id":"7"},{"id":null},{"n":1},{"id":"ü"}])", R"([{"n":2},{"id":"ü2"}])"}));
  EXPECT_EQ(http->size(), 4) << "two pages each time";
}

// A caller may read the order pages' bodies itself: its reader gets the bytes and the
// Content-Type of each 2xx page before anything parses them (on the worker when there is
// one), and what it answers is the page. Replies of other statuses never reach it: their
// sentences, and the failure of a page that is no list, stay what they are.
TEST_F(ApiRequests, PagesHandTheirBodiesToTheCallersReader) {
  signIn();
  std::vector<QByteArray> bodies, types;
  // Notes what it is given and then parses as the Api would, passing on the storage so that the
  // page is built in the memory it was handed. It marks each row with "read", which proves that
  // the rows delivered are the reader's answer and not a second parse.
  const Api::BodyReader reader = [&](const QByteArray& body, const QByteArray& type, const json::storage_ptr& storage) {
    bodies.push_back(body);
    types.push_back(type);
    json::value page = api::parseBody(body, type, storage);
    if (json::value* items = page.is_object() ? page.get_object().if_contains("data") : nullptr) {
      for (json::value& row : items->get_object()["items"].get_array()) row.get_object()["read"] = true;
    }
    return page;
  };
  std::vector<std::string> taken;
  auto take = [&](json::array rows) { taken.push_back(json::serialize(rows)); };
  const QByteArray first = R"({"data":{"items":[{"id":"a"}],"total":2}})";
  const QByteArray second = R"({"data":{"items":[{"id":"b"}],"total":2}})";
  auto read = api->pages(take, reader);
  spinEvents();
  reply(0, 200, first);
  reply(1, 200, second);
  await(read);
  ASSERT_TRUE(read.isOk());
  EXPECT_EQ(bodies, (std::vector<QByteArray>{first, second}));
  // This is the content type the fake client gives a reply when the test names none.
  EXPECT_EQ(types, (std::vector<QByteArray>(2, "application/json; charset=utf-8")));
  EXPECT_EQ(taken, (std::vector<std::string>{R"([{"id":"a","read":true}])", R"([{"id":"b","read":true}])"}));

  ManualWorker worker;
  api->setWorker(&worker);
  bodies.clear();
  taken.clear();
  auto onWorker = api->pages(take, reader);
  spinEvents();
  reply(2, 200, R"({"data":{"items":[{"id":"c"}],"total":1}})");
  EXPECT_TRUE(bodies.empty()) << "read on the worker, not at once";
  worker.run();
  await(onWorker);
  ASSERT_TRUE(onWorker.isOk());
  EXPECT_EQ(taken, (std::vector<std::string>{R"([{"id":"c","read":true}])"}));
  // Back to reading on arrival for the failure cases below.
  api->setWorker(nullptr);

  struct Case {
    const char* name;
    int status;
    QByteArray body;
  };
  const Case failures[] = {
      {"refused with a message", 403, R"({"message":"Bu merkezin siparişlerini göremezsiniz."})"},
      {"a server failure", 503, "Service Unavailable"},
      {"a page that is no list", 200, R"({"data":{"items":"none"}})"},
  };
  // The marking reader above calls get_array() on "items", which requires an array. One case below
  // has a text there, so this reader leaves the content alone and merely counts.
  const Api::BodyReader passing = [&](const QByteArray& body, const QByteArray& type,
                                      const json::storage_ptr& storage) {
    bodies.push_back(body);
    return api::parseBody(body, type, storage);
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    bodies.clear();
    QString expected;
    // The run without a reader comes first and supplies the expected sentence; the run with one
    // must then fail in the same words.
    for (const bool withReader : {false, true}) {
      auto failing = withReader ? api->pages(take, passing) : api->pages(take);
      spinEvents();
      reply(http->size() - 1, c.status, c.body);
      await(failing);
      ASSERT_TRUE(failing.isFailed());
      if (!withReader) expected = errorOf(failing);
      EXPECT_EQ(errorOf(failing), expected);
    }
    // The list was cleared once for both runs, and the first has no reader, so a 200 gives one
    // call. The 403 and the 503 give none.
    EXPECT_EQ(bodies.size(), c.status == 200 ? 1u : 0u);
  }
}

// A body reader that throws fails its request, whether the bodies are read as they arrive
// or on a worker: the caller gets one sentence (the reader's own ApiException, else the
// unreadable reply's), and the requests after it, the order pages of a refresh among
// them, go through as before.
TEST_F(ApiRequests, AReaderThatThrowsFailsItsRequestAndTheNextOneRuns) {
  signIn();
  struct Case {
    const char* name;
    std::function<void()> toss;
    const char* sentence;
  };
  // The first three must not leak their own text or kind to the user and share one sentence. An
  // ApiException is meant for the user, so its message is passed on. The thrown 7 checks that the
  // handler does not rely on std::exception.
  const Case cases[] = {
      {"a library failure", [] { throw std::runtime_error("boom"); }, "Sunucudan gelen yanıt okunamadı."},
      {"out of memory", [] { throw std::bad_alloc(); }, "Sunucudan gelen yanıt okunamadı."},
      {"something that is no exception", [] { throw 7; }, "Sunucudan gelen yanıt okunamadı."},
      {"the reader's own sentence", [] { throw ApiException(QStringLiteral("Sayfa eksik geldi."), 0); },
       "Sayfa eksik geldi."},
  };
  ManualWorker worker;
  // Answers the last request sent, read on the worker when there is one.
  auto answer = [&](Worker* reader, const QByteArray& body) {
    reply(http->size() - 1, 200, body);
    if (reader) worker.run();
  };
  const QByteArray page = R"({"data":{"items":[{"id":"a"}],"total":1}})";
  for (Worker* reader : {static_cast<Worker*>(nullptr), static_cast<Worker*>(&worker)}) {
    api->setWorker(reader);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (reader ? " (worker)" : ""));
      // The return after toss() satisfies the declared result type and is not reached, since each
      // case throws.
      const Api::BodyReader throwing = [&c](const QByteArray&, const QByteArray&,
                                            const json::storage_ptr&) -> json::value {
        c.toss();
        return nullptr;
      };
      auto failed = api->request(QStringLiteral("/x"), QStringLiteral("GET"), std::nullopt, {}, {}, throwing);
      spinEvents();
      answer(reader, R"({"data":{"n":1}})");
      await(failed);
      ASSERT_TRUE(failed.isFailed());
      EXPECT_EQ(apiError(failed).message().toStdString(), c.sentence);

      std::vector<std::string> taken;
      auto take = [&](json::array rows) { taken.push_back(json::serialize(rows)); };
      auto pages = api->pages(take, throwing);
      spinEvents();
      answer(reader, page);
      await(pages);
      ASSERT_TRUE(pages.isFailed());
      EXPECT_EQ(errorOf(pages).toStdString(), c.sentence);
      // A page whose reader failed must deliver no rows at all.
      EXPECT_TRUE(taken.empty());

      // The same pages once more with the normal reader. This would hang or fail if the throw had
      // left the paging or the worker blocked.
      auto next = api->pages(take);
      spinEvents();
      answer(reader, page);
      await(next);
      ASSERT_TRUE(next.isOk()) << errorOf(next).toStdString();
      EXPECT_EQ(taken, (std::vector<std::string>{R"([{"id":"a"}])"}));
    }
  }
  api->setWorker(nullptr);
}

TEST_F(ApiRequests, AReplyBodyIsCappedAndAPageKeepsAtMostItsLimit) {
  signIn();
  // The transport is told the limit; a transport that ignores it still gets the refusal.
  auto big = api->get(QStringLiteral("/orders"));
  spinEvents();
  EXPECT_EQ(http->at(0).request.maxBodyBytes, Api::kMaxReplyBytes);
  // Nine characters before the filler and two after it put this body 11 bytes over the limit.
  QByteArray huge = "{\"data\":\"";
  huge.append(QByteArray(Api::kMaxReplyBytes, 'x'));
  huge.append("\"}");
  reply(0, 200, huge);
  huge.clear();
  ASSERT_EQ(http->size(), 2) << "read as a broken connection: a GET is sent once more";
  reply(1, 200, R"({"data":[]})");
  await(big);
  EXPECT_TRUE(big.isOk());

  auto failing = api->get(QStringLiteral("/orders"));
  spinEvents();
  // One byte over, the smallest body that must be refused. Both the first send and the repeat get
  // it, so the GET runs out of attempts and ends as a network failure.
  QByteArray over(Api::kMaxReplyBytes + 1, ' ');
  reply(2, 200, over);
  reply(3, 200, over);
  over.clear();
  await(failing);
  EXPECT_EQ(errorOf(failing), QStringLiteral("Bağlantı kurulamadı."));
  EXPECT_EQ(apiError(failing).code(), QStringLiteral("NETWORK"));

  // A page of 200 that brings 40,000 orders keeps 200 of them.
  auto paged = api->paged();
  spinEvents();
  QByteArray page = "{\"data\":{\"items\":[";
  // The service claims a total of 200 but sends 40,000 different ids, so neither the total nor the
  // check for repeats would stop them; the cap per page has to.
  for (int i = 0; i < 40000; ++i) page += (i ? ",{\"id\":\"o" : "{\"id\":\"o") + QByteArray::number(i) + "\"}";
  page += "],\"total\":200}}";
  reply(http->size() - 1, 200, page);
  await(paged);
  ASSERT_TRUE(paged.isOk());
  EXPECT_EQ(paged.get().size(), 200u);
}

TEST_F(ApiRequests, RightsFollowRoleAndStaffRole) {
  struct Case {
    const char* role;
    const char* staff;
    bool staffRight;
    bool financeRight;
  };
  // CENTER_STAFF without a staff role has both rights, like OWNER. FINANCE may write payments but
  // not manage staff, and the last two may do neither.
  const Case cases[] = {
      {"GLOBAL_ADMIN", nullptr, true, true},   {"CENTER_STAFF", nullptr, true, true},
      {"CENTER_STAFF", "OWNER", true, true},   {"CENTER_STAFF", "FINANCE", false, true},
      {"CENTER_STAFF", "OPERATIONS", false, false}, {"CENTER_STAFF", "VIEWER", false, false},
  };
  // Before anyone has signed in, both rights are denied.
  EXPECT_FALSE(api->canManageStaff());
  EXPECT_FALSE(api->canWriteFinance());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.role) + "/" + (c.staff ? c.staff : "null"));
    // A new Api for each case, so no right can be left over from the role before; signIn()
    // overwrites the stored session.
    api = makeApi();
    signIn(sessionJson(QStringLiteral("u1"), QString::fromLatin1(c.role), c.staff));
    EXPECT_EQ(api->canManageStaff(), c.staffRight);
    EXPECT_EQ(api->canWriteFinance(), c.financeRight);
  }
}

// Only exceptions made for the user show their text. Library errors, even with a message, and a
// thrown 42 get the general sentence, so technical wording does not reach the screen.
TEST(ApiHelpers, FriendlyErrorAndStockMessages) {
  EXPECT_EQ(api::friendlyError(std::make_exception_ptr(ApiException(QStringLiteral("Özel."), 409))),
            QStringLiteral("Özel."));
  EXPECT_EQ(api::friendlyError(std::make_exception_ptr(api::failure(QStringLiteral("Kurye yok.")))),
            QStringLiteral("Kurye yok."));
  EXPECT_EQ(api::friendlyError(std::make_exception_ptr(std::runtime_error("boom"))),
            QStringLiteral("Bir sorun oluştu."));
  EXPECT_EQ(api::friendlyError(std::make_exception_ptr(std::logic_error("Exception: x"))),
            QStringLiteral("Bir sorun oluştu."));
  EXPECT_EQ(api::friendlyError(std::make_exception_ptr(std::invalid_argument("Exception: x"))),
            QStringLiteral("Bir sorun oluştu."));
  EXPECT_EQ(api::friendlyError(std::make_exception_ptr(42)), QStringLiteral("Bir sorun oluştu."));

  // The comparison ignores letter case and outer spaces, as " not found " and the upper-case
  // throttler text show.
  for (const char* stock : {"Bad Request", " not found ", "THROTTLEREXCEPTION: x",
                            "Cannot GET /v1/x", "Internal Server Error"}) {
    EXPECT_TRUE(api::_frameworkDefault(QString::fromLatin1(stock))) << stock;
  }
  // A stock phrase with words added is the service's own message and is kept. So are "Cannot
  // HEAD", which is not in the recognised form, and the empty text.
  for (const char* own : {"Not Found here", "Cannot HEAD /x", "Kayıt yok", ""}) {
    EXPECT_FALSE(api::_frameworkDefault(QString::fromUtf8(own))) << own;
  }
}

// A 2xx whose data is not the record asked for (a text, a number, a list, nothing) is a
// failed read with the one sentence, never an empty record that a screen shows or a
// change is built from; an object, empty or not, is the record.
TEST(ApiHelpers, AReplyThatIsNoRecordIsAFailedRead) {
  const QString sentence = QStringLiteral("Sunucudan gelen yanıt okunamadı.");
  for (const char* reply : {R"("x")", "5", "12.5", "true", "[1,2]", "[]", "null"}) {
    SCOPED_TRACE(reply);
    const json::value value = json::parse(reply);
    // The direct call throws, while the task form below carries the same failure in its task.
    // ADD_FAILURE is reached only if recordOf() returns.
    try {
      api::recordOf(value);
      ADD_FAILURE() << "read as a record";
    } catch (const ApiException& e) {
      EXPECT_EQ(e.message(), sentence);
    }
    const Task<json::value> read = api::expectRecord(resolvedTask(value));
    // The task made by expectRecord() settles through the event loop, even though its input is
    // already resolved.
    spinEvents();
    ASSERT_TRUE(read.isFailed());
    EXPECT_EQ(api::friendlyError(read.error()), sentence);
  }
  for (const char* reply : {"{}", R"({"id":"o1"})"}) {
    SCOPED_TRACE(reply);
    const json::value value = json::parse(reply);
    EXPECT_EQ(api::recordOf(value), value.as_object());
    const Task<json::value> read = api::expectRecord(resolvedTask(value));
    spinEvents();
    ASSERT_TRUE(read.isOk());
    EXPECT_EQ(read.get(), value);
  }
}

// A list read is a list: a text or an object where the list belongs is a failed read,
// never an empty list a screen shows as "nothing there".
TEST(ApiHelpers, AReplyThatIsNoListIsAFailedRead) {
  const QString sentence = QStringLiteral("Sunucudan gelen yanıt okunamadı.");
  // An object with an "items" list is refused too: these helpers take the list itself and do not
  // look inside a wrapper.
  for (const char* reply : {R"("x")", "5", "true", "{}", R"({"items":[]})", "null"}) {
    SCOPED_TRACE(reply);
    const json::value value = json::parse(reply);
    EXPECT_THROW(api::rowsOf(value), ApiException);
    const Task<json::value> read = api::expectList(resolvedTask(value));
    spinEvents();
    ASSERT_TRUE(read.isFailed());
    EXPECT_EQ(api::friendlyError(read.error()), sentence);
  }
  const json::value list = json::parse(R"([{"id":"a"},5,{"id":"b"}])");
  // The 5 between the two objects is left out of the rows, so a stray item does not spoil the
  // list.
  EXPECT_EQ(api::rowsOf(list).size(), 2u);
  const Task<json::value> read = api::expectList(resolvedTask(list));
  spinEvents();
  ASSERT_TRUE(read.isOk());
}

// What a change is built from: a member of the kind the change rewrites or nothing; a list
// of ids that are all texts; a stamp exactly as read. Anything else fails with the one
// sentence, so no change is built from a made-up empty value.
TEST(ApiHelpers, WhatAChangeRewritesIsReadAsStoredOrRefused) {
  const QString sentence = QStringLiteral("Sunucudan gelen yanıt okunamadı.");
  // Runs the read and demands an ApiException with the shared sentence. An exception of another
  // type is not caught here and fails the test.
  auto refused = [&](const std::function<void()>& read) {
    try {
      read();
      ADD_FAILURE() << "read";
    } catch (const ApiException& e) {
      EXPECT_EQ(e.message(), sentence);
    }
  };
  const json::value record = json::parse(R"({"list":["a"],"obj":{"k":1},"none":null,"text":"x"})");
  EXPECT_EQ(api::memberToRewrite(record, "list", json::kind::array), json::parse(R"(["a"])"));
  // A null member and a missing one both give null, so the caller can tell "nothing there" from a
  // wrong kind, which is refused. Treating a text as an empty list would wipe the stored value on
  // the next write.
  EXPECT_TRUE(api::memberToRewrite(record, "none", json::kind::array).is_null());
  EXPECT_TRUE(api::memberToRewrite(record, "missing", json::kind::object).is_null());
  refused([&] { api::memberToRewrite(record, "text", json::kind::array); });
  refused([&] { api::memberToRewrite(record, "obj", json::kind::array); });
  refused([&] { api::memberToRewrite(record, "list", json::kind::object); });
  // The record itself must be an object before a member can be looked up.
  refused([&] { api::memberToRewrite(json::value("x"), "list", json::kind::array); });

  // The empty id and the repeated "a" come back unchanged, in order and in number, so writing the
  // list back alters nothing by itself.
  EXPECT_EQ(api::idsToRewrite(json::parse(R"(["a","","a"])")), (QStringList{"a", "", "a"}));
  EXPECT_TRUE(api::idsToRewrite(nullptr).isEmpty());
  for (const char* bad : {R"("a")", "5", "true", "{}", R"(["a",7])", R"(["a",null])", R"(["a",{"id":"b"}])",
                          R"(["a",["b"]])", R"(["a",true])"}) {
    SCOPED_TRACE(bad);
    refused([&] { api::idsToRewrite(json::parse(bad)); });
  }

  // Writing is stricter than reading: an empty id, "." and ".." are refused because they cannot
  // stand as a path segment, while "b c" with its space passes.
  EXPECT_EQ(api::idsToWrite({"a", "b c"}), json::parse(R"(["a","b c"])"));
  for (const char* bad : {"", ".", ".."}) {
    SCOPED_TRACE(bad);
    try {
      api::idsToWrite({"a", QString::fromLatin1(bad)});
      ADD_FAILURE() << "written";
    } catch (const ApiException& e) {
      EXPECT_EQ(e.message(), QStringLiteral("Kayıt kimliği geçersiz."));
    }
  }

  // Returns an empty optional for anything but an object, where recordOf() would throw.
  EXPECT_EQ(api::changedRecord(json::parse(R"({"id":"x"})")), json::parse(R"({"id":"x"})").as_object());
  for (const char* notRecord : {R"("x")", "5", "[]", "null", "true"})
    EXPECT_FALSE(api::changedRecord(json::parse(notRecord)).has_value()) << notRecord;

  // Stamps: as read, the missing one as the caller says, another kind refused.
  using api::Stamp;
  EXPECT_EQ(api::stampAsRead(json::parse("7"), Stamp::version, 0), json::parse("7"));
  // The largest unsigned 64-bit number. It has to come back exactly, which a detour through a
  // signed integer or a double would not manage.
  EXPECT_EQ(api::stampAsRead(json::parse("18446744073709551615"), Stamp::version), json::parse("18446744073709551615"));
  EXPECT_EQ(api::stampAsRead(json::parse("7.0"), Stamp::version), json::parse("7.0"));
  // The third argument is what a missing stamp becomes: 0 here, "" for a text stamp below. Without
  // it null stays null.
  EXPECT_EQ(api::stampAsRead(nullptr, Stamp::version, 0), json::value(0));
  EXPECT_TRUE(api::stampAsRead(nullptr, Stamp::text).is_null());
  EXPECT_EQ(api::stampAsRead(json::value("2026-12-18T10:00:00Z"), Stamp::text, ""),
            json::value("2026-12-18T10:00:00Z"));
  EXPECT_EQ(api::stampAsRead(nullptr, Stamp::text, ""), json::value(""));
  // 7.0 is accepted above because it is whole; 1.5 is not. The text "7" is refused rather than
  // converted, since the stamp must go back in the kind it came in.
  for (const char* bad : {"1.5", R"("7")", "true", "{}", "[]"}) {
    SCOPED_TRACE(bad);
    refused([&] { api::stampAsRead(json::parse(bad), Stamp::version, 0); });
  }
  for (const char* bad : {"5", "true", "{}", "[]"}) {
    SCOPED_TRACE(bad);
    refused([&] { api::stampAsRead(json::parse(bad), Stamp::text, ""); });
  }
}

TEST(ApiHelpers, SegmentEncodesOnePathSegment) {
  EXPECT_EQ(api::segment(QStringLiteral("ab-_9.Z~")), QStringLiteral("ab-_9.Z~"));
  EXPECT_EQ(api::segment(QStringLiteral("a/b?c#d")), QStringLiteral("a%2Fb%3Fc%23d"));
  // Encoding works on UTF-8 bytes: ş becomes C5 9F, the space %20 and the percent sign %25.
  EXPECT_EQ(api::segment(QStringLiteral("ş %")), QStringLiteral("%C5%9F%20%25"));
  EXPECT_EQ(api::segment(QStringLiteral("...")), QStringLiteral("..."));
  // An id that already looks encoded is encoded again, so it decodes to the same id and not to two
  // dots.
  EXPECT_EQ(api::segment(QStringLiteral("%2E%2E")), QStringLiteral("%252E%252E"));
}

TEST(ApiHelpers, PathBuilderEncodesEverySegment) {
  EXPECT_EQ(api::path("centers", QStringLiteral("c 1/x"), "operation-zones"),
            QStringLiteral("/centers/c%201%2Fx/operation-zones"));
  EXPECT_EQ(api::path("orders", QStringLiteral("?a=1#b"), "history"), QStringLiteral("/orders/%3Fa%3D1%23b/history"));
  EXPECT_EQ(api::path("auth", "me"), QStringLiteral("/auth/me"));
  // Three dots are an ordinary name; the refusal covers one dot, two dots and the empty segment.
  EXPECT_FALSE(api::refusedPath(api::path("orders", QStringLiteral("..."), "history")));
}

// Servers fold "%2E%2E" back into "..": no encoding keeps these from moving up the path.
// Building their path throws nothing (callers build paths in constructors and signal
// handlers); every request on it fails its task with the one sentence, and nothing is sent.
TEST_F(ApiRequests, AnIdThatIsNoPathSegmentFailsItsRequestAndSendsNothing) {
  signIn();
  for (const char* id : {".", "..", ""}) {
    SCOPED_TRACE(id);
    const QString bad = QString::fromLatin1(id);
    QString built;
    EXPECT_NO_THROW(built = api::path("centers", bad, "operation-zones"));
    // The same bad id built in four ways: by the path builder, by joining strings with a query
    // behind, by a placeholder, and on a payment path. The check has to work on the finished path,
    // because not all callers use the builder.
    const QStringList paths = {
        built, QStringLiteral("/orders/") + api::segment(bad) + QStringLiteral("/cancel?reason=x"),
        QStringLiteral("/orders/%1/force-assign").arg(api::segment(bad)),
        api::path("couriers", bad, "balance-entries"),  // a payment path: never kept in the outbox
    };
    for (const QString& path : paths) {
      SCOPED_TRACE(path.toStdString());
      EXPECT_TRUE(api::refusedPath(path));
      const std::vector<Task<json::value>> sent = {
          api->raw(path, std::nullopt, QStringLiteral("GET")),
          api->get(path),
          api->request(path, QStringLiteral("DELETE")),
          api->mutate(path, json::object{{"amount", 5}}),
      };
      // No loop is turned before this check, so the tasks must have failed by the time the calls
      // return.
      for (const auto& t : sent) {
        ASSERT_TRUE(t.isFailed());
        const ApiException e = apiError(t);
        EXPECT_EQ(e.message(), QStringLiteral("Kayıt kimliği geçersiz."));
        EXPECT_EQ(e.statusCode(), 0);
        EXPECT_EQ(e.code(), QStringLiteral("INVALID_ID"));
      }
    }
  }
  // Gives a request that was wrongly queued the chance to go out before the count is taken.
  spinEvents(3);
  EXPECT_EQ(http->size(), 0);
  auto outbox = api->pendingPayments();
  await(outbox);
  // The payment path with the bad id must not have left an entry that would then be retried.
  EXPECT_TRUE(outbox.get().empty());
}

TEST(ApiHelpers, PlainHttpOnlyForALoopbackHost) {
  const std::pair<const char*, bool> cases[] = {
      {"https://api.velmora.com.tr/v1", true},
      {"https://10.0.0.5:8443/v1", true},
      {"http://127.0.0.1:4000/v1", true},
      {"http://127.8.9.10/v1", true},
      {"http://localhost:4000/v1", true},
      {"http://LOCALHOST/v1", true},
      {"http://[::1]:4000/v1", true},
      {"http://api.velmora.com.tr/v1", false},
      {"http://10.0.0.5/v1", false},
      {"http://127.0.0.1.example.com/v1", false},
      {"http://localhost.example.com/v1", false},
      {"http://[::ffff:10.0.0.1]/v1", false},
      {"ftp://127.0.0.1/v1", false},
      {"https:///v1", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(api::transportAllowed(QUrl(QString::fromLatin1(url))), allowed) << url;
}

TEST_F(ApiRequests, PlainHttpToAnotherHostSendsNothing) {
  // Shares the fixture's client, so its request count would show anything this second Api sent.
  Api remote(http, vault, clock, QStringLiteral("http://api.velmora.com.tr/v1"));
  auto login = remote.login(QStringLiteral("a@b.c"), QStringLiteral("gizli-parola"), QStringLiteral("CENTER_STAFF"));
  await(login);
  ASSERT_TRUE(login.isFailed());
  EXPECT_EQ(apiError(login).code(), QStringLiteral("INSECURE"));
  EXPECT_EQ(errorOf(login), QStringLiteral("Sunucu adresi güvenli değil; bağlantı kurulmadı."));
  EXPECT_EQ(http->size(), 0) << "the password never leaves the program";

  // The same scheme to a loopback address goes through, which shows that the host decides and not
  // http alone.
  Api local(http, vault, clock, QStringLiteral("http://127.0.0.1:4000/v1"));
  auto t = local.raw(QStringLiteral("/health"), std::nullopt, QStringLiteral("GET"));
  spinEvents();
  EXPECT_EQ(http->size(), 1);
}

TEST(ApiHelpers, BaseUrlComesFromTheEnvironment) {
  // The value ends in a slash, yet the result has a single one before v1.
  qputenv("VELMORA_API_URL", "http://127.0.0.1:4000/");
  EXPECT_EQ(api::defaultBaseUrl(), QStringLiteral("http://127.0.0.1:4000/v1"));
  // Removes the variable for the second half and for later tests in this process.
  qunsetenv("VELMORA_API_URL");
  EXPECT_TRUE(api::defaultBaseUrl().startsWith(QLatin1String("https://")));
  EXPECT_TRUE(api::defaultBaseUrl().endsWith(QLatin1String("/v1")));
}

}  // namespace

namespace {

// The request trace times the headers when the transport hands them over, not when the
// body has arrived.
TEST_F(ApiRequests, TraceMarksTheHeadersWhenTheyArrive) {
  const QString path = QString::fromUtf8(VELMORA_TEST_OUTPUT_DIR) + "/api_trace.log";
  QDir().mkpath(QString::fromUtf8(VELMORA_TEST_OUTPUT_DIR));
  // The test counts lines, so a log left by an earlier run must go first.
  QFile::remove(path);
  NetworkTrace::setFilePathOverride(path);
  NetworkTrace::setEnabledOverride(true);
  auto reply = api->raw(QStringLiteral("/auth/me"), std::nullopt, QStringLiteral("GET"), {}, QString(), QString());
  ASSERT_EQ(http->size(), 1);
  // 40 ms pass before the headers and 260 ms more before the body. The trace counts both from the
  // start of the request, hence 40 and 300 below.
  clock.advance(40);
  http::Response head;
  head.status = 200;
  ASSERT_TRUE(http->at(0).request.onHeaders);
  // Stands in for the transport announcing the headers while the body is still on its way.
  http->exchanges()[0].request.onHeaders(head);
  clock.advance(260);
  http->reply(0, 200, R"({"data":{"id":"u1"}})");
  spinEvents();
  // Both overrides are taken back before the file is checked, because a failing ASSERT_ returns at
  // once and would leave the trace on for later tests.
  NetworkTrace::setEnabledOverride(std::nullopt);
  NetworkTrace::setFilePathOverride({});
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
  // Compared from the end, so whatever comes before the method on each line is left open.
  EXPECT_TRUE(lines[1].endsWith("GET /auth/me phase=headers status=200 ms=40")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].endsWith("GET /auth/me phase=body status=200 ms=300")) << lines[2].toStdString();
}

}  // namespace
