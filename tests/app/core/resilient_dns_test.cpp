/*
 * Runs the DNS resolver against a scripted system lookup, a scripted HTTP client and a hand-moved
 * clock, so cache ages, hold times and deadlines are checked without real waiting. A fixture test
 * sets the system's answer and the two DoH replies, calls resolve, lets the event loop deliver the
 * result, then reads the recorded host names and requests to see which path was taken. Scripts
 * must be set before the resolve they are meant for, because the fakes read them when they are
 * asked. The remaining tests cover the getaddrinfo resolver on its worker, parallel lookups, the
 * DoH answer parser and the URLs taken from the environment.
 */
#include "core/resilient_dns.h"

#include "core/background.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QUrlQuery>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

using resilient_dns::Addresses;

// Keeps the order given, which matters because the tests compare whole lists and so also check how
// answers are sorted.
Addresses addrs(std::initializer_list<const char*> list) {
  Addresses out;
  for (const char* a : list) out.append(QHostAddress(QString::fromLatin1(a)));
  return out;
}

// Pumps the event loop until the task settles or two real seconds pass. It returns silently in the
// second case, so callers must still assert isOk() or isFailed().
template <class T>
void settle(const Task<T>& task) {
  // Real time, not the fixture's clock: moving ManualClock neither shortens nor lengthens this
  // limit.
  QElapsedTimer guard;
  guard.start();
  while (!task.isSettled() && guard.elapsed() < 2000) QCoreApplication::processEvents();
}

class FakeSystem : public resilient_dns::SystemResolver {
 public:
  // nullopt: the lookup never answers; empty: fails.
  std::optional<Addresses> answer;
  // Takes effect only while answer holds a value, since lookup() checks for the hang first. Tests
  // that want a failure from the start therefore assign an empty Addresses as well.
  bool fail = false;
  QStringList asked;

  Task<Addresses> lookup(const QString& host) override {
    asked.append(host);
    if (!answer) return Promise<Addresses>().task();  // hangs
    if (fail) return Task<Addresses>::failedWith(std::runtime_error("no name service"));
    return resolvedTask(*answer);
  }
};

// The field order is part of the interface: the case table of DohFailuresAndEmptyAnswers fills it
// by position, so {0, {}, false, true} means a refused connection. When hang and networkError are
// both set, hang wins.
struct DohReply {
  int status = 200;
  QByteArray body;
  bool hang = false;
  bool networkError = false;
};

// Answers each request from the reply function at once, unless the reply hangs; such a call stays
// open until its cancel function or close() rejects it. The log is borrowed, not owned, so one
// list can collect the requests of several clients.
class FakeDohClient : public http::Client {
 public:
  explicit FakeDohClient(std::function<DohReply(const http::Request&)> reply, QList<http::Request>* log)
      : reply_(std::move(reply)), log_(log) {}
  http::Call send(http::Request request) override {
    log_->append(request);
    DohReply r = reply_(request);
    http::Call call;
    if (r.hang) {
      Promise<http::Response> p;
      pending_.push_back(p);
      call.result = p.task();
      // Keeps its own copy of the promise, as pending_ does, so a hanging call can be ended from
      // either side.
      call.cancel = [p]() mutable { p.rejectWith(http::Error(http::ErrorKind::Cancelled, "cancelled")); };
      return call;
    }
    if (r.networkError) {
      call.result = Task<http::Response>::failedWith(http::Error(http::ErrorKind::Network, "refused"));
    } else {
      http::Response response;
      response.status = r.status;
      response.body = r.body;
      call.result = resolvedTask(response);
    }
    call.cancel = [] {};
    return call;
  }
  void close() override {
    ++closed;
    for (auto& p : pending_) p.rejectWith(http::Error(http::ErrorKind::Cancelled, "closed"));
    pending_.clear();
  }
  int closed = 0;

 private:
  std::function<DohReply(const http::Request&)> reply_;
  QList<http::Request>* log_;
  std::vector<Promise<http::Response>> pending_;
};

// Type 1 is a DNS A record, so this body yields one address.
const QByteArray kAnswer127 =
    R"({"Status":0,"Answer":[{"name":"courier.example.","type":1,"TTL":60,"data":"127.0.0.1"}]})";
// Type 5 is a CNAME: the reply is well-formed but holds no address, which must send the resolver
// on to the next URL.
const QByteArray kNoA =
    R"({"Status":0,"Answer":[{"name":"courier.example.","type":5,"TTL":60,"data":"alias.example."}]})";

class ResilientDnsTest : public ::testing::Test {
 protected:
  ResilientDnsTest()
      : system(std::make_shared<FakeSystem>()),
        dns(system, clock,
            {QUrl("https://192.0.2.1/dns-query"), QUrl("https://192.0.2.2/resolve")}) {
    // Replaces the real HTTP client, so no request leaves the process. The timeout is recorded per
    // client made, which lets a test check how many clients were made and with what limit.
    dns.setDohClientFactory([this](qint64 connectTimeoutMs) {
      connectTimeouts.append(connectTimeoutMs);
      return std::make_shared<FakeDohClient>(
          [this](const http::Request& r) {
            // The two configured URLs differ in path, and that alone decides which scripted reply
            // is used.
            return r.url.path() == "/dns-query" ? first : second;
          },
          &dohLog);
    });
  }

  Task<Addresses> resolveNow(const QString& host) {
    auto t = dns.resolve(host);
    settle(t);
    return t;
  }

  // Gives the failure's text, or an empty string when get() does not throw, so it can be streamed
  // into an assertion message.
  std::string errorOf(const Task<Addresses>& t) {
    try {
      t.get();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  // Must stay above dns, as must system: members are built in declaration order, and dns receives
  // both in its constructor.
  ManualClock clock;
  std::shared_ptr<FakeSystem> system;
  ResilientDns dns;
  DohReply first;
  DohReply second;
  QList<http::Request> dohLog;
  QList<qint64> connectTimeouts;
};

// The task must be settled on return, with no turn of the event loop. The bracketed form is how an
// IPv6 host is written in a URL.
TEST_F(ResilientDnsTest, AddressLiteralIsAnsweredWithoutAnyLookup) {
  for (const char* host : {"127.0.0.1", "::1", "[::1]"}) {
    auto t = dns.resolve(host);
    ASSERT_TRUE(t.isSettled()) << host;
    ASSERT_EQ(t.get().size(), 1);
  }
  EXPECT_TRUE(system->asked.isEmpty());
  EXPECT_TRUE(dohLog.isEmpty());
}

TEST_F(ResilientDnsTest, SystemAnswerIsCachedFreshForFiveMinutesAndHandedOutIpv4First) {
  system->answer = addrs({"2001:db8::1", "2001:db8::2", "10.0.0.7"});
  auto t = resolveNow("api.example");
  ASSERT_TRUE(t.isOk());
  // The IPv4 address moves to the front while the two IPv6 addresses keep their relative order.
  EXPECT_EQ(t.get(), addrs({"10.0.0.7", "2001:db8::1", "2001:db8::2"}));

  // 299,000 ms, one second short of five minutes. The system's answer changes meanwhile, so
  // getting the old list proves the cache was used; the upper-case spelling must find the same
  // entry.
  clock.advance(4 * 60 * 1000 + 59 * 1000);
  system->answer = addrs({"10.0.0.8"});
  EXPECT_EQ(resolveNow("API.example").get(), addrs({"10.0.0.7", "2001:db8::1", "2001:db8::2"}));
  EXPECT_EQ(system->asked.size(), 1);

  clock.advance(1000);  // five minutes old: asked again
  EXPECT_EQ(resolveNow("api.example").get(), addrs({"10.0.0.8"}));
  EXPECT_EQ(system->asked.size(), 2);
  EXPECT_TRUE(dohLog.isEmpty());
}

TEST_F(ResilientDnsTest, FailingSystemFallsBackToBothResolversInOrderAndHoldsTenMinutes) {
  system->answer = Addresses{};
  system->fail = true;
  first.body = kNoA;
  second.body = kAnswer127;
  auto t = resolveNow("courier.example");
  ASSERT_TRUE(t.isOk()) << errorOf(t);
  EXPECT_EQ(t.get(), addrs({"127.0.0.1"}));
  ASSERT_EQ(dohLog.size(), 2);
  EXPECT_EQ(dohLog[0].url.path(), "/dns-query");
  EXPECT_EQ(dohLog[1].url.path(), "/resolve");
  QUrlQuery query(dohLog[0].url);
  EXPECT_EQ(query.queryItemValue("name"), "courier.example");
  EXPECT_EQ(query.queryItemValue("type"), "A");
  EXPECT_EQ(dohLog[0].headers.value(0).first, "accept");
  EXPECT_EQ(dohLog[0].headers.value(0).second, "application/dns-json");
  EXPECT_EQ(connectTimeouts, (QList<qint64>{4000, 4000}));
  EXPECT_EQ(system->asked.size(), 1);

  // Within five minutes: the cache, no resolver at all.
  clock.advance(2 * 60 * 1000);
  EXPECT_TRUE(resolveNow("courier.example").isOk());
  EXPECT_EQ(system->asked.size(), 1);
  EXPECT_EQ(dohLog.size(), 2);

  // Six minutes after the failure: stale answer, the system resolver is still on hold.
  clock.advance(4 * 60 * 1000);
  // The clock has moved 2 + 4 = 6 minutes, so the entry is past its five fresh minutes but may
  // still be served stale.
  EXPECT_EQ(resolveNow("courier.example").get(), addrs({"127.0.0.1"}));
  EXPECT_EQ(system->asked.size(), 1);
  EXPECT_EQ(dohLog.size(), 2);

  // Ten minutes after the failure the system resolver is asked again.
  clock.advance(4 * 60 * 1000);
  // The system still fails here, so success alone proves little; the count of two is what shows
  // that the hold has ended.
  EXPECT_TRUE(resolveNow("courier.example").isOk());
  EXPECT_EQ(system->asked.size(), 2);
}

TEST_F(ResilientDnsTest, StaleAnswerServedUpTo24HoursThenDohIsAsked) {
  system->answer = addrs({"10.1.1.1"});
  ASSERT_TRUE(resolveNow("maps.example").isOk());
  system->fail = true;
  clock.advance(6 * 60 * 1000);
  EXPECT_EQ(resolveNow("maps.example").get(), addrs({"10.1.1.1"}));
  EXPECT_TRUE(dohLog.isEmpty());

  first.body = kAnswer127;
  // The entry is now 25 hours and 6 minutes old, beyond the 24-hour limit, so the old address must
  // not come back. The first resolver has an answer, hence a single request.
  clock.advance(25LL * 60 * 60 * 1000);
  EXPECT_EQ(resolveNow("maps.example").get(), addrs({"127.0.0.1"}));
  EXPECT_EQ(dohLog.size(), 1);
}

TEST_F(ResilientDnsTest, DohFailuresAndEmptyAnswers) {
  system->answer = Addresses{};
  system->fail = true;
  struct Case {
    const char* name;
    DohReply first, second;
    std::string expected;
  };
  // A later error replaces an earlier one, as in the first row, where the second resolver's bad
  // JSON hides the 503. An empty answer does not erase an error: 404 followed by no address still
  // reports 404. Only when both are merely empty does the plain sentence with the host name
  // appear.
  const Case cases[] = {
      {"both fail", {503, {}}, {200, "not json"}, "DNS-over-HTTPS başarısız: DoH yanıtı JSON değil"},
      {"second refused", {200, kNoA}, {0, {}, false, true}, "DNS-over-HTTPS başarısız: refused"},
      {"status kept", {404, {}}, {200, kNoA}, "DNS-over-HTTPS başarısız: DoH 404"},
      {"both empty", {200, kNoA}, {200, "{}"}, "Adres çözülemedi: h"},
  };
  int i = 0;
  for (const Case& c : cases) {
    first = c.first;
    second = c.second;
    // Gives h, h2, h3 and h4, so no case can meet the result of another.
    const QString host = QStringLiteral("h") + (i++ ? QString::number(i) : QString());
    auto t = resolveNow(host);
    ASSERT_TRUE(t.isFailed()) << c.name;
    std::string expected = c.expected;
    if (expected == "Adres çözülemedi: h") expected = "Adres çözülemedi: " + host.toStdString();
    EXPECT_EQ(errorOf(t), expected) << c.name;
    try {
      t.get();
    } catch (const resilient_dns::SocketError& e) {
      EXPECT_EQ(e.kind(), http::ErrorKind::Network);
    } catch (...) {
      ADD_FAILURE() << c.name << ": not a socket error";
    }
  }
}

TEST_F(ResilientDnsTest, SystemLookupIsBoundedByThreeSecondsAndDohByFive) {
  system->answer.reset();  // never answers
  first.hang = true;
  second.body = kAnswer127;
  auto t = dns.resolve("slow.example");
  // Shared while in flight.
  EXPECT_EQ(dns.resolve("slow.example"), t);
  EXPECT_EQ(system->asked.size(), 1);
  // One millisecond short of the system lookup's three seconds: DoH must not have started yet.
  clock.advance(2999);
  EXPECT_TRUE(dohLog.isEmpty());
  clock.advance(1);
  QCoreApplication::processEvents();
  ASSERT_EQ(dohLog.size(), 1);  // the first resolver hangs
  // The five seconds count from the start of the DoH phase: 4999 ms leaves the task open and one
  // more ends it.
  clock.advance(4999);
  QCoreApplication::processEvents();
  EXPECT_FALSE(t.isSettled());
  clock.advance(1);
  settle(t);
  ASSERT_TRUE(t.isFailed());
  EXPECT_EQ(errorOf(t), "DNS-over-HTTPS zaman aşımı: slow.example");
  EXPECT_EQ(dohLog.size(), 1);  // the deadline covers both resolvers
  // A new lookup starts after the failed one left the in-flight map.
  EXPECT_NE(dns.resolve("slow.example"), t);
}

// The system's lookup runs on the worker it is given and answers through the event loop:
// nothing arrives before the worker ran it, a name that does not resolve fails with the
// sentence, and an answer whose asker went meanwhile reaches no one.
TEST(GetaddrinfoResolver, AnswersThroughItsWorkerOnlyToAnAskerStillThere) {
  ManualWorker worker;
  auto system = resilient_dns::getaddrinfoResolver(worker);
  auto local = system->lookup(QStringLiteral("localhost"));
  // An empty name serves as the lookup that cannot resolve; its failure sentence therefore ends
  // right after the colon and blank.
  auto nameless = system->lookup(QString());
  QCoreApplication::processEvents();
  EXPECT_FALSE(local.isSettled());
  EXPECT_EQ(worker.pending(), 2);
  worker.run();
  EXPECT_FALSE(local.isSettled()) << "settled on the UI thread's next turn, as from a thread";
  settle(nameless);
  ASSERT_TRUE(local.isOk());
  const Addresses found = local.get();
  // Either family will do, since hosts differ in what localhost maps to.
  EXPECT_TRUE(found.contains(QHostAddress(QHostAddress::LocalHost)) ||
              found.contains(QHostAddress(QHostAddress::LocalHostIPv6)));
  ASSERT_TRUE(nameless.isFailed());
  try {
    nameless.get();
  } catch (const resilient_dns::SocketError& e) {
    EXPECT_STREQ(e.what(), "Adres çözülemedi: ");
  } catch (...) {
    ADD_FAILURE() << "not a SocketError";
  }

  // The resolver's owner goes before the lookup ran: nothing is handed to it, nor to its asker.
  ManualClock clock;
  auto dns = std::make_unique<ResilientDns>(system, clock, QList<QUrl>{});
  QObject asker;
  int answered = 0;
  dns->resolve(QStringLiteral("localhost")).then(&asker, [&answered](const Task<Addresses>&) { ++answered; });
  EXPECT_EQ(worker.pending(), 1);
  dns.reset();
  worker.run();
  // There is no event to wait for when nothing should arrive, so a few turns give a wrong delivery
  // the chance to show up.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(answered, 0);
}

// The run's lookups hold up one another in nothing: while one waits on a name service
// that does not answer, a lookup asked after it runs and answers through the event loop.
TEST(GetaddrinfoResolver, ALookupThatHangsHoldsUpNoOther) {
  // Held through a shared_ptr because the waiting job may still be using it after the test body
  // has returned.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
  };
  auto gate = std::make_shared<Gate>();
  // Opens the gate on every way out, including the early return of a failed ASSERT, so the waiting
  // job does not have to sit out its time limit.
  auto release = qScopeGuard([gate] {
    {
      const std::lock_guard<std::mutex> lock(gate->mutex);
      gate->open = true;
    }
    gate->opened.notify_all();
  });
  const Task<int> hanging = offThread(background::lookups(), [gate] {
    std::unique_lock<std::mutex> lock(gate->mutex);
    // Five seconds is longer than the two that settle() waits, so if lookups ran one after
    // another, next would still be open at its assertion. The predicate also covers a gate opened
    // before the wait begins.
    gate->opened.wait_for(lock, std::chrono::seconds(5), [&] { return gate->open; });
    return 1;
  });
  const Task<int> next = offThread(background::lookups(), [] { return 2; });
  settle(next);
  ASSERT_TRUE(next.isOk()) << "the second lookup waited for the first";
  EXPECT_EQ(next.get(), 2);
  EXPECT_FALSE(hanging.isSettled());
}

// Unusable entries are skipped one by one, so a bad address does not cost the good one after it.
// The type must be the number 1, not the text "1", and a wrong overall shape or broken JSON gives
// an empty list rather than an error.
TEST(ParseDohAnswer, Table) {
  struct Case {
    const char* text;
    Addresses expected;
  } cases[] = {
      {R"({"Answer":[{"type":5,"data":"x.example."},{"type":1,"data":"192.0.2.4"}]})", addrs({"192.0.2.4"})},
      {R"({"Answer":[{"type":1,"data":"192.0.2.4"},{"type":1,"data":"192.0.2.5","TTL":3}]})",
       addrs({"192.0.2.4", "192.0.2.5"})},
      {R"({"Answer":{"type":1,"data":"192.0.2.4"}})", {}},
      {R"({"Answer":[{"type":1,"data":"not-an-ip"},{"type":1,"data":"192.0.2.9"}]})", addrs({"192.0.2.9"})},
      {R"({"Answer":[{"type":"1","data":"192.0.2.4"},{"type":1,"data":42},"192.0.2.1",null]})", {}},
      {R"([{"type":1,"data":"192.0.2.4"}])", {}},
      {R"({"Status":3})", {}},
      {"", {}},
      {"{\"Answer\":[", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resilient_dns::parseDohAnswer(QByteArray(c.text)), c.expected) << c.text;
  }
}

TEST(ResilientDnsSettings, DohUrlsFromEnvironmentOrDefaults) {
  qunsetenv("VELMORA_DOH_URLS");
  const auto defaults = resilient_dns::configuredDohUrls();
  ASSERT_EQ(defaults.size(), 2);
  for (const QUrl& url : defaults) {
    EXPECT_EQ(url.scheme(), "https");
    // The default hosts must be address literals: a DoH server with a name would itself need the
    // lookup that has just failed.
    EXPECT_FALSE(QHostAddress(url.host()).isNull());
  }
  EXPECT_EQ(defaults[0].path(), "/dns-query");
  EXPECT_EQ(defaults[1].path(), "/resolve");
  // The blank after the comma is deliberate: the second URL must come out without it.
  qputenv("VELMORA_DOH_URLS", "http://127.0.0.1:9/dns-query, http://127.0.0.1:9/resolve");
  const auto local = resilient_dns::configuredDohUrls();
  // Cleared before the assertions, since a failed ASSERT would return early and leave the variable
  // set for later tests in the process.
  qunsetenv("VELMORA_DOH_URLS");
  ASSERT_EQ(local.size(), 2);
  EXPECT_EQ(local[1], QUrl("http://127.0.0.1:9/resolve"));
}

}  // namespace
