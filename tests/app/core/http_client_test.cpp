/*
 * Runs the curl-based HTTP client against real loopback sockets: whole and streamed replies,
 * limits, cancelling, address fallback, DNS-over-HTTPS and TLS. TestServer lives on the test's own
 * thread, so both it and the client's results move on only while waitFor turns the event loop;
 * ThreadServer answers from its own thread, so a reply can arrive while that loop stands still.
 * FakeSystem decides which addresses a host name gets. Exchange deadlines in the fixtures with a
 * ManualClock pass only when the test advances it, while socket waits use real time.
 */
#include "core/http_client.h"
#include "core/resilient_dns.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using resilient_dns::Addresses;

// A small HTTP/1.1 server on the loopback interface. Each request is handed to `route`;
// the default answers 200 "hello" and closes the connection.
class TestServer : public QObject {
 public:
  // One request as it came in, with its headers in order of arrival and its body cut at the
  // announced length.
  struct Seen {
    QByteArray method;
    QByteArray target;
    http::Headers headers;
    QByteArray body;
    QHostAddress peer;
    // Borrows the lookup of http::Response, so that the tests can ask for "authorization" although
    // the client sent "Authorization".
    QByteArray header(const QByteArray& name) const {
      http::Response r;
      r.headers = headers;
      return r.header(name);
    }
  };
  using Route = std::function<void(const Seen&, QTcpSocket*)>;

  // A server passed in becomes a child of this object and is deleted with it, so the caller must
  // not delete it. TlsTest hands over a QSslServer this way, and the rest of the class treats it
  // like a plain one.
  explicit TestServer(QTcpServer* server = nullptr) : server_(server ? server : new QTcpServer(this)) {
    if (server) server->setParent(this);
    route = [](const Seen&, QTcpSocket* socket) { reply(socket, 200, {}, "hello"); };
    // This signal comes once a connection is in the pending queue. A QSslServer queues a
    // connection after its handshake is done, so over TLS the counter leaves out peers whose
    // handshake failed.
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
      while (QTcpSocket* socket = server_->nextPendingConnection()) {
        ++connections;
        sockets.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { ++disconnects; });
      }
    });
  }

  // No port is given, so the system picks a free one and parallel runs don't collide. port() is
  // meaningful only after this call has succeeded.
  bool listen(const QHostAddress& address = QHostAddress::LocalHost) { return server_->listen(address); }
  int port() const { return server_->serverPort(); }

  // Announces the length and the close, then disconnects. disconnectFromHost waits for unsent
  // bytes to go out, so the body isn't cut short. As the connection ends with the reply, each
  // further request needs a new one.
  static void reply(QTcpSocket* socket, int status, const http::Headers& headers, const QByteArray& body) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\n";
    for (const auto& [k, v] : headers) out += k + ": " + v + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    socket->write(out);
    socket->disconnectFromHost();
  }

  // Looked up anew for each request, so a test can swap the behaviour between two exchanges.
  Route route;
  QList<Seen> seen;
  // QPointer turns null when its socket is deleted, so an old entry doesn't dangle.
  QList<QPointer<QTcpSocket>> sockets;
  int connections = 0;
  int disconnects = 0;
  // Counts raw bytes even when they never form a request. That is how a TLS client hello sent to a
  // plain server is noticed.
  qint64 bytesIn = 0;

 private:
  // Runs on each readyRead, which may bring only part of a request, so bytes are gathered per
  // socket until the blank line and the whole body are there. Only then is the request recorded
  // and handed to the route. The buffer is emptied afterwards, so a connection kept open can carry
  // another request, but the peer must not send it before the reply.
  void read(QTcpSocket* socket) {
    const QByteArray data = socket->readAll();
    bytesIn += data.size();
    QByteArray& buffer = buffers_[socket];
    buffer += data;
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    Seen s;
    // Splitting at the line feed leaves a carriage return at the end of each line, which trimmed()
    // takes off.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    s.method = first.value(0);
    s.target = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      // Only the first colon separates name from value, so a Host value keeps the colon before its
      // port.
      const qsizetype colon = line.indexOf(':');
      if (colon > 0) s.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    // A missing header gives an empty text, which converts to 0, so a request without a body is
    // complete at the blank line.
    const qsizetype length = s.header("content-length").toLongLong();
    // The 4 is the length of the blank-line mark. With the mark at 100 and a body of 20 bytes, the
    // request is whole at 124 bytes.
    if (buffer.size() < end + 4 + length) return;
    s.body = buffer.mid(end + 4, length);
    s.peer = socket->peerAddress();
    buffer.clear();
    seen.append(s);
    route(s, socket);
  }

  QTcpServer* server_;
  QHash<QTcpSocket*, QByteArray> buffers_;
};

// Stands in for the system's name lookup. Its tasks are already settled when returned, so a lookup
// adds no wait, and the recorded hosts show which names the client asked for.
class FakeSystem : public resilient_dns::SystemResolver {
 public:
  std::optional<Addresses> answer;  // nullopt: fails
  QStringList asked;
  Task<Addresses> lookup(const QString& host) override {
    asked.append(host);
    if (!answer) return Task<Addresses>::failedWith(std::runtime_error("no name service"));
    return resolvedTask(*answer);
  }
};

Addresses addrs(std::initializer_list<const char*> list) {
  Addresses out;
  for (const char* a : list) out.append(QHostAddress(QString::fromLatin1(a)));
  return out;
}

// Real sockets and real timers: the instrumented build's limits stretch as every other
// wait's do.
bool waitFor(const std::function<bool()>& condition, int ms = 5000) {
  // qWaitFor turns the event loop between checks, without which neither TestServer nor the
  // client's results would move. It returns false when the time runs out.
  return QTest::qWaitFor(condition, ms * velmora::test::kWaitScale);
}

// get() rethrows the stored failure, whose kind is returned. If get() returns normally, the test
// is marked as failed, and the value at the end is there only because something must be returned.
// Exceptions of another type pass through to the test framework.
http::ErrorKind kindOf(const Task<http::Response>& t) {
  try {
    t.get();
  } catch (const http::Error& e) {
    return e.kind();
  }
  ADD_FAILURE() << "not an http::Error";
  return http::ErrorKind::Network;
}

// Gives the reason to print beside a failed assertion, or an empty text when the task didn't fail.
std::string messageOf(const Task<http::Response>& t) {
  try {
    t.get();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.listen());
    system->answer = addrs({"127.0.0.1"});
  }

  // The path is filled in last on purpose. A path such as "/v1/orders?centerId=c%201" has a
  // percent sequence that a later arg() call would take for a place marker.
  QUrl url(const QString& path, const QString& host = "127.0.0.1", const QString& scheme = "http") const {
    return QUrl(QStringLiteral("%1://%2:%3%4").arg(scheme, host).arg(server.port()).arg(path));
  }

  // The outcome of the wait is not checked here: an exchange that never ends comes back unsettled,
  // and the caller's isOk or isFailed assertion then fails.
  Task<http::Response> run(http::Request request) {
    auto call = client->send(std::move(request));
    waitFor([&] { return call.result.isSettled(); });
    return call.result;
  }

  // The client holds plain pointers to the clock and to dns. Members are destroyed in reverse
  // order, so both must stay declared before the client to outlive it.
  ManualClock clock;
  TestServer server;
  std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
  ResilientDns dns{system, systemClock(), {}};
  std::shared_ptr<http::Client> client = http_client::createCurlClient(8000, &dns, &clock);
};

TEST_F(HttpClientTest, SendsTheRequestAndReadsTheReply) {
  server.route = [](const TestServer::Seen&, QTcpSocket* socket) {
    TestServer::reply(socket, 201, {{"X-Request-Id", "abc"}}, R"({"data":{"id":"7"}})");
  };
  http::Request request;
  request.method = "POST";
  request.url = url("/v1/orders?centerId=c%201");
  request.headers = {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}};
  // The body has non-ASCII letters, so the comparison below also shows that its bytes arrive
  // unchanged.
  request.body = R"({"note":"kapıda ödeme"})";
  auto t = run(request);
  ASSERT_TRUE(t.isOk()) << messageOf(t);
  EXPECT_EQ(t.get().status, 201);
  EXPECT_EQ(t.get().header("x-request-id"), "abc");
  EXPECT_EQ(t.get().body, R"({"data":{"id":"7"}})");
  ASSERT_EQ(server.seen.size(), 1);
  const auto& seen = server.seen[0];
  EXPECT_EQ(seen.method, "POST");
  // The target arrives still encoded; decoding "%20" would put a blank into the request line.
  EXPECT_EQ(seen.target, "/v1/orders?centerId=c%201");
  EXPECT_EQ(seen.header("authorization"), "Bearer t");
  EXPECT_EQ(seen.header("content-type"), "application/json");
  // curl can add an Expect header of its own to a request with a body, which makes it wait for an
  // interim answer first. None may be sent.
  EXPECT_EQ(seen.header("expect"), "");
  EXPECT_EQ(seen.body, request.body);

  // Error statuses are replies, not failures; a body-less DELETE sends no form type.
  server.route = [](const TestServer::Seen&, QTcpSocket* socket) {
    TestServer::reply(socket, 404, {}, R"({"message":"yok"})");
  };
  http::Request del;
  del.method = "DELETE";
  del.url = url("/v1/orders/7");
  auto d = run(del);
  ASSERT_TRUE(d.isOk()) << messageOf(d);
  EXPECT_EQ(d.get().status, 404);
  EXPECT_EQ(server.seen.last().method, "DELETE");
  EXPECT_EQ(server.seen.last().header("content-type"), "");
}

TEST_F(HttpClientTest, RejectsUnsafeRequests) {
  // A blank in the method would break up the request line, and a line break inside a header value
  // would start a second header, here X-Injected.
  const std::pair<http::Request, const char*> cases[] = {
      {{"GET", QUrl("ftp://127.0.0.1/x")}, "scheme"},
      {{"GE T", url("/x")}, "method"},
      {{"GET", url("/x"), {{"X-A", "1\r\nX-Injected: 1"}}}, "header value"},
  };
  for (const auto& [request, name] : cases) {
    auto t = run(request);
    ASSERT_TRUE(t.isFailed()) << name;
    EXPECT_EQ(kindOf(t), http::ErrorKind::Network) << name;
  }
  // Failing isn't enough: the requests must be turned down before one of them reaches the server.
  EXPECT_TRUE(server.seen.isEmpty());
}

TEST_F(HttpClientTest, ABodyOverItsLimitEndsTheExchange) {
  // The body is 307200 bytes against a limit of 65536.
  const QByteArray big(300 * 1024, 'x');
  server.route = [&big](const TestServer::Seen&, QTcpSocket* socket) { TestServer::reply(socket, 200, {}, big); };
  http::Request request;
  request.url = url("/v1/orders");
  request.maxBodyBytes = 64 * 1024;
  auto t = run(request);
  ASSERT_TRUE(t.isFailed());
  EXPECT_EQ(kindOf(t), http::ErrorKind::Network);
  EXPECT_EQ(server.connections, 1) << "a body over the limit is not fetched from another address";
  // At the limit the body is read whole.
  request.maxBodyBytes = big.size();
  auto whole = run(request);
  ASSERT_TRUE(whole.isOk()) << messageOf(whole);
  EXPECT_EQ(whole.get().body.size(), big.size());
}

TEST_F(HttpClientTest, StreamsHeadersAndChunksAsTheyArrive) {
  QPointer<QTcpSocket> stream;
  server.route = [&](const TestServer::Seen&, QTcpSocket* socket) {
    stream = socket;
    // Each chunk starts with its length in hex: 6 covers "first" and its line feed, and the line
    // break after it isn't content. The zero-length end chunk is held back, so the reply stays
    // open.
    socket->write(
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n"
        "6\r\nfirst\n\r\n");
  };
  QList<QByteArray> events;
  int status = 0;
  http::Request request;
  request.url = url("/v1/events");
  request.onHeaders = [&](const http::Response& head) {
    status = head.status;
    events.append("head:" + head.header("content-type"));
  };
  request.onData = [&](const QByteArray& chunk) { events.append(chunk); };
  auto call = client->send(request);
  ASSERT_TRUE(waitFor([&] { return events.size() >= 2; }));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(events[0], "head:text/event-stream");
  EXPECT_EQ(events[1], "first\n");
  // The headers and the first chunk have been handed over while the exchange is still running.
  EXPECT_FALSE(call.result.isSettled());

  // The second chunk, followed by the empty one that ends the body.
  stream->write("7\r\nsecond\n\r\n0\r\n\r\n");
  ASSERT_TRUE(waitFor([&] { return call.result.isSettled(); }));
  ASSERT_TRUE(call.result.isOk()) << messageOf(call.result);
  // Joined before comparing, because the pieces given to onData need not match the chunks on the
  // wire.
  EXPECT_EQ(events.mid(1).join(), "first\nsecond\n");
  EXPECT_EQ(events.count("head:text/event-stream"), 1);
  // With onData set, the data goes to the callback and isn't gathered in the response a second
  // time.
  EXPECT_TRUE(call.result.get().body.isEmpty());
}

TEST_F(HttpClientTest, WholeExchangeDeadlineFailsAsTimeout) {
  server.route = [](const TestServer::Seen&, QTcpSocket*) {};  // never answers
  http::Request request;
  request.url = url("/v1/slow");
  request.timeoutMs = 15000;
  auto call = client->send(request);
  // Makes sure the exchange is under way, so that the deadline meets a request that is waiting for
  // its reply.
  ASSERT_TRUE(waitFor([&] { return server.seen.size() == 1; }));
  // At 14999 ms the deadline of 15000 is still one step off. The next millisecond settles the
  // result inside advance() itself, with no turn of the event loop.
  clock.advance(14999);
  EXPECT_FALSE(call.result.isSettled());
  clock.advance(1);
  ASSERT_TRUE(call.result.isFailed());
  EXPECT_EQ(kindOf(call.result), http::ErrorKind::Timeout);
  // Closing the connection goes through real sockets, so unlike the result it has to be waited
  // for.
  EXPECT_TRUE(waitFor([&] { return server.disconnects == 1; }));
}

TEST_F(HttpClientTest, CancelAndCloseAbandonExchanges) {
  server.route = [](const TestServer::Seen&, QTcpSocket*) {};
  http::Request request;
  request.url = url("/v1/stall");
  auto a = client->send(request);
  auto b = client->send(request);
  auto c = client->send(request);
  ASSERT_TRUE(waitFor([&] { return server.seen.size() == 3; }));
  // Cancelling settles this call at once and leaves the other two running on the same client.
  a.cancel();
  ASSERT_TRUE(a.result.isFailed());
  EXPECT_EQ(kindOf(a.result), http::ErrorKind::Cancelled);
  EXPECT_FALSE(b.result.isSettled());
  EXPECT_TRUE(waitFor([&] { return server.disconnects == 1; }));

  // close() ends the running exchanges as cancelled but doesn't retire the client, as the request
  // further down shows.
  client->close();
  ASSERT_TRUE(b.result.isFailed() && c.result.isFailed());
  EXPECT_EQ(kindOf(b.result), http::ErrorKind::Cancelled);
  EXPECT_EQ(kindOf(c.result), http::ErrorKind::Cancelled);
  EXPECT_TRUE(waitFor([&] { return server.disconnects == 3; }));
  a.cancel();  // settled already: nothing happens

  // The client still works after close.
  server.route = [](const TestServer::Seen&, QTcpSocket* socket) { TestServer::reply(socket, 200, {}, "ok"); };
  auto again = run(request);
  ASSERT_TRUE(again.isOk()) << messageOf(again);
  EXPECT_EQ(again.get().body, "ok");

  // Dropping the client abandons what it still runs.
  server.route = [](const TestServer::Seen&, QTcpSocket*) {};
  auto last = client->send(request);
  // The fifth request: three that stalled, one answered "ok" and this one.
  ASSERT_TRUE(waitFor([&] { return server.seen.size() == 5; }));
  // Drops the reference held by the fixture. The call keeps its result, so it can still be
  // examined after the client is gone.
  client.reset();
  ASSERT_TRUE(last.result.isFailed());
  EXPECT_EQ(kindOf(last.result), http::ErrorKind::Cancelled);
}

TEST_F(HttpClientTest, AddressesAreTriedInTurnIpv4First) {
  // Nothing listens on 127.0.0.2 at this port: refused, then the next address.
  system->answer = addrs({"127.0.0.2", "127.0.0.1"});
  auto t = run({"GET", url("/hello", "ops.velmora.test")});
  ASSERT_TRUE(t.isOk()) << messageOf(t);
  EXPECT_EQ(t.get().body, "hello");
  // The Host header carries the name that was asked for and not the address in use, whichever
  // address took the connection.
  EXPECT_EQ(server.seen.last().header("host"), "ops.velmora.test:" + QByteArray::number(server.port()));

  // Every address refused: the last connection error is the failure.
  system->answer = addrs({"127.0.0.2", "127.0.0.3"});
  auto refused = run({"GET", url("/hello", "down.velmora.test")});
  ASSERT_TRUE(refused.isFailed());
  EXPECT_EQ(kindOf(refused), http::ErrorKind::Network);
  // Still the one request from the first half: neither refused address led back to the server.
  EXPECT_EQ(server.seen.size(), 1);
}

TEST(HttpClientDualStack, Ipv4IsTriedBeforeIpv6) {
  TestServer server;
  // Listens on both address families, so either address could connect and the choice is left to
  // the client.
  ASSERT_TRUE(server.listen(QHostAddress::Any));
  auto system = std::make_shared<FakeSystem>();
  // The IPv6 address comes first, so taking the list as it stands would fail the test.
  system->answer = addrs({"::1", "127.0.0.1"});
  ResilientDns dns(system, systemClock(), {});
  auto client = http_client::createCurlClient(8000, &dns);
  auto call = client->send({"GET", QUrl(QStringLiteral("http://dual.velmora.test:%1/hello").arg(server.port()))});
  ASSERT_TRUE(waitFor([&] { return call.result.isSettled(); }));
  ASSERT_TRUE(call.result.isOk()) << messageOf(call.result);
  ASSERT_EQ(server.seen.size(), 1);
  bool isV4 = false;
  // A socket that serves both families may report an IPv4 peer as an IPv4-mapped IPv6 address.
  // toIPv4Address accepts that form too, but not ::1.
  server.seen[0].peer.toIPv4Address(&isV4);
  EXPECT_TRUE(isV4) << server.seen[0].peer.toString().toStdString();
}

TEST_F(HttpClientTest, DnsOverHttpsFallbackReachesTheServer) {
  system->answer.reset();  // the system resolver fails
  // Plays both DNS-over-HTTPS services and the target host. The first service answers with an
  // alias only (type 5) and no address, so the client has to go on to the second, whose type 1
  // record gives 127.0.0.1.
  server.route = [](const TestServer::Seen& s, QTcpSocket* socket) {
    if (s.target.startsWith("/dns-query")) {
      TestServer::reply(socket, 200, {{"Content-Type", "application/dns-json"}},
                        R"({"Status":0,"Answer":[{"type":5,"data":"edge.velmora.test."}]})");
    } else if (s.target.startsWith("/resolve")) {
      TestServer::reply(socket, 200, {}, R"({"Status":0,"Answer":[{"type":1,"TTL":30,"data":"127.0.0.1"}]})");
    } else {
      TestServer::reply(socket, 200, {}, "reached");
    }
  };
  // The service addresses use a literal IP, so reaching them needs no name lookup of their own.
  dns.setDohUrls({url("/dns-query"), url("/resolve")});
  auto t = run({"GET", url("/v1/auth/me", "api.velmora.invalid")});
  ASSERT_TRUE(t.isOk()) << messageOf(t);
  EXPECT_EQ(t.get().body, "reached");
  // Two lookups and then the request itself, in this order.
  ASSERT_EQ(server.seen.size(), 3);
  EXPECT_EQ(server.seen[0].target, "/dns-query?name=api.velmora.invalid&type=A");
  EXPECT_EQ(server.seen[0].header("accept"), "application/dns-json");
  EXPECT_EQ(server.seen[1].target, "/resolve?name=api.velmora.invalid&type=A");
  EXPECT_EQ(server.seen[2].target, "/v1/auth/me");
  EXPECT_EQ(server.seen[2].header("host"), "api.velmora.invalid:" + QByteArray::number(server.port()));
  // The system resolver is asked first, and once, before the fallback starts.
  EXPECT_EQ(system->asked, QStringList{"api.velmora.invalid"});
}

TEST_F(HttpClientTest, NameThatDoesNotResolveFailsAsNetworkError) {
  system->answer.reset();
  // Both services answer 500. That status belongs to the lookup, so the caller gets a network
  // failure and not a reply with status 500.
  server.route = [](const TestServer::Seen&, QTcpSocket* socket) { TestServer::reply(socket, 500, {}, ""); };
  dns.setDohUrls({url("/dns-query"), url("/resolve")});
  auto t = run({"GET", url("/v1/auth/me", "nowhere.velmora.invalid")});
  ASSERT_TRUE(t.isFailed());
  EXPECT_EQ(kindOf(t), http::ErrorKind::Network);
  // The message names the step that failed and the status the service gave.
  EXPECT_EQ(messageOf(t), "DNS-over-HTTPS başarısız: DoH 500");
}

// A peer on a thread of its own: it answers each request at once, whatever the UI thread
// is doing, so a reply can be read whole on the transport thread before the UI thread looks.
class ThreadServer {
 public:
  // Port 0 lets the system choose, and getsockname then reads the choice back; if a step fails,
  // port_ stays 0. The thread starts last, when the socket already listens, so a client may
  // connect as soon as the constructor returns.
  explicit ThreadServer(QByteArray body) : body_(std::move(body)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(listener_, 64) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~ThreadServer() {
    ::shutdown(listener_, SHUT_RDWR);  // wakes accept()
    // Joined before the socket is closed: otherwise the descriptor number could be given out again
    // while the thread still uses it.
    thread_.join();
    ::close(listener_);
  }

  int port() const { return port_; }
  // Replies written in full.
  int answered() const { return answered_.load(); }
  // Waits, without turning the UI thread's event loop, until `count` replies are written.
  bool waitAnswered(int count) const {
    // Sleeps in steps of 1 ms, 5000 at most, stretched by the build's scale.
    for (int i = 0; i < 5000 * velmora::test::kWaitScale && answered() < count; ++i) QThread::msleep(1);
    return answered() >= count;
  }

 private:
  // Serves one connection after the other; further clients wait in the listen queue.
  void serve() {
    for (;;) {
      const int peer = ::accept(listener_, nullptr, nullptr);
      // accept fails once the destructor has shut the listener down, and that is how the thread
      // ends.
      if (peer < 0) return;
      QByteArray request;
      char buffer[4096];
      // Reads up to the blank line only, which is enough for requests without a body.
      while (!request.contains("\r\n\r\n")) {
        const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, qsizetype(n));
      }
      const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body_.size()) +
                               "\r\nConnection: close\r\n\r\n" + body_;
      qsizetype sent = 0;
      while (sent < reply.size()) {
        // send may take only part of the data, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a client that has hung up, as in the cancel tests, into an error
        // instead of a signal that would end the process.
        const ssize_t n = ::send(peer, reply.constData() + sent, size_t(reply.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
      }
      ::close(peer);
      // Counted when the last byte is given to the system, which can be before the client has read
      // it. The tests therefore sleep a little after waitAnswered.
      if (sent == reply.size()) ++answered_;
    }
  }

  QByteArray body_;
  int listener_ = -1;
  int port_ = 0;
  // Written by the serving thread and read by the test's thread, hence atomic.
  std::atomic<int> answered_{0};
  std::thread thread_;
};

// The transport reads on a thread of its own; results, deadlines and cancellation stay on
// the UI thread. These run with the UI thread held still while the reply arrives.
class HttpThreadingTest : public ::testing::Test {
 protected:
  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/v1/orders").arg(peer.port())); }

  // Large enough that the reply takes more than one read on either side of the connection.
  ThreadServer peer{QByteArray(200 * 1024, 'o')};
  ManualClock clock;
  // No name lookup of ours: the attempt goes to the transport thread at send().
  std::shared_ptr<http::Client> client = http_client::createCurlClient(8000, nullptr, &clock);
};

TEST_F(HttpThreadingTest, AReplyReadWhileTheUiThreadIsBusySettlesOnItsNextTurn) {
  auto call = client->send({"GET", url()});
  ASSERT_TRUE(peer.waitAnswered(1));
  // Gives the transport thread time to read the reply. A sleep doesn't turn the event loop, so the
  // result must still be unsettled on the next line.
  QThread::msleep(50);
  EXPECT_FALSE(call.result.isSettled()) << "settled on the UI thread only";
  ASSERT_TRUE(waitFor([&] { return call.result.isSettled(); }));
  ASSERT_TRUE(call.result.isOk()) << messageOf(call.result);
  EXPECT_EQ(call.result.get().body, QByteArray(200 * 1024, 'o'));
}

TEST_F(HttpThreadingTest, CancelAndDeadlineWinOverAReplyNotYetHandedOver) {
  // Each reply is read whole on the transport thread (its end on its way to the UI thread)
  // when the caller cancels or the deadline passes: the exchange fails as the caller asked,
  // and the reply that follows changes nothing.
  for (const http::ErrorKind kind : {http::ErrorKind::Cancelled, http::ErrorKind::Timeout}) {
    // The sleep grows from 0 to 9 ms over the rounds, to meet the reply at different stages of its
    // arrival. Odd rounds stream through onData, even ones gather the body.
    for (int round = 0; round < 10; ++round) {
      http::Request request{"GET", url()};
      request.timeoutMs = 5000;
      int chunks = 0;
      if (round % 2) request.onData = [&chunks](const QByteArray&) { ++chunks; };
      const int answeredBefore = peer.answered();  // the peer may answer before send() returns
      auto call = client->send(request);
      ASSERT_TRUE(peer.waitAnswered(answeredBefore + 1));
      QThread::msleep(round);  // from just written to read whole
      if (kind == http::ErrorKind::Cancelled) {
        call.cancel();
      } else {
        clock.advance(5000);
      }
      ASSERT_TRUE(call.result.isFailed());
      EXPECT_EQ(kindOf(call.result), kind);
      // Turns the loop so that anything still on its way from the transport thread is delivered;
      // neither the result nor the chunk count may change.
      QTest::qWait(20);
      EXPECT_EQ(kindOf(call.result), kind);
      EXPECT_EQ(chunks, 0) << "nothing of the reply reaches the caller after it ended";
    }
  }
  // A deadline that did not pass is dropped with its exchange.
  http::Request request{"GET", url()};
  request.timeoutMs = 5000;
  auto call = client->send(request);
  ASSERT_TRUE(waitFor([&] { return call.result.isSettled(); }));
  ASSERT_TRUE(call.result.isOk()) << messageOf(call.result);
  clock.advance(5000);
  EXPECT_TRUE(call.result.isOk());
}

TEST_F(HttpThreadingTest, DroppingTheClientWithExchangesInFlightEndsThemAll) {
  // Some read whole and not yet handed over, one streaming from a peer that never ends it.
  TestServer stalling;
  ASSERT_TRUE(stalling.listen());
  QPointer<QTcpSocket> stream;
  stalling.route = [&](const TestServer::Seen&, QTcpSocket* socket) {
    stream = socket;
    socket->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nfirst\r\n");
  };
  int chunks = 0;
  http::Request streamed{"GET", QUrl(QStringLiteral("http://127.0.0.1:%1/v1/events").arg(stalling.port()))};
  streamed.onData = [&chunks](const QByteArray&) { ++chunks; };
  auto live = client->send(streamed);
  // One chunk must have reached the callback, which proves that the stream is live before the
  // client is dropped.
  ASSERT_TRUE(waitFor([&] { return chunks == 1; }));
  std::vector<http::Call> calls;
  for (int i = 0; i < 4; ++i) calls.push_back(client->send({"GET", url()}));
  ASSERT_TRUE(peer.waitAnswered(4));
  // Written and flushed without turning the loop, so the chunk can reach the transport thread but
  // not yet the callback.
  stream->write("6\r\nsecond\r\n");
  stream->flush();
  QThread::msleep(50);
  client.reset();
  // Added after the drop so that the checks below cover the streaming call too.
  calls.push_back(live);
  for (const http::Call& call : calls) {
    ASSERT_TRUE(call.result.isFailed());
    EXPECT_EQ(kindOf(call.result), http::ErrorKind::Cancelled);
  }
  QTest::qWait(50);
  // The count stays at the first chunk, although a second one was sent before the client went.
  EXPECT_EQ(chunks, 1) << "no callback runs once the client is gone";
  for (const http::Call& call : calls) EXPECT_EQ(kindOf(call.result), http::ErrorKind::Cancelled);
  live.cancel();  // the client is gone: nothing happens
}

// HTTPS against a silent peer: the TLS handshake never completes.
class SilentTlsTest : public HttpClientTest {
 protected:
  void SetUp() override {
    HttpClientTest::SetUp();
    server.route = [](const TestServer::Seen&, QTcpSocket*) {};
    // The same address twice: a second attempt would come back to this server and show up as a
    // second connection.
    system->answer = addrs({"127.0.0.1", "127.0.0.1"});
  }
};

TEST_F(SilentTlsTest, CancelDuringHandshakeTriesNoFurtherAddress) {
  auto call = client->send({"GET", url("/", "tls.velmora.test", "https")});
  // Raw bytes are watched instead of requests, since an encrypted hello never forms a request the
  // plain server could read.
  ASSERT_TRUE(waitFor([&] { return server.bytesIn > 0; }));  // the client hello arrived
  call.cancel();
  EXPECT_EQ(kindOf(call.result), http::ErrorKind::Cancelled);
  EXPECT_TRUE(waitFor([&] { return server.disconnects == 1; }));
  // Leaves time for a wrongly started second attempt to appear before the connections are counted.
  QTest::qWait(50);
  EXPECT_EQ(server.connections, 1);
}

TEST_F(SilentTlsTest, EachAddressGetsTheConnectLimit) {
  // The limit applies to each address by itself: two addresses that stay silent give two
  // connections before the call fails. It runs in real time, as the manual clock isn't moved here.
  client->setConnectionTimeout(250);
  auto call = client->send({"GET", url("/", "tls.velmora.test", "https")});
  ASSERT_TRUE(waitFor([&] { return call.result.isSettled(); }));
  EXPECT_EQ(kindOf(call.result), http::ErrorKind::Network);
  EXPECT_EQ(server.connections, 2);
}

// A real TLS peer with a certificate made for this test and trusted only through the
// explicit extra-CA setting.
class TlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder per test and run: the extra certificate's roots are read again only when its
    // path changes, each test makes a certificate of its own, and two runs at once never
    // share one.
    const QString dir = QString::fromUtf8(VELMORA_TEST_OUTPUT_DIR) + "/http_tls/" +
                        QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()) + '-' +
                        QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(dir);
    certPath = dir + "/cert.pem";
    keyPath = dir + "/key.pem";
    const QString openssl = QStandardPaths::findExecutable("openssl");
    // The skip ends the set-up, and the test body doesn't run.
    if (openssl.isEmpty()) GTEST_SKIP() << "openssl not installed";
    QProcess make;
    make.setStandardOutputFile(QProcess::nullDevice());
    make.setStandardErrorFile(QProcess::nullDevice());
    // Makes a self-signed certificate, so the same file can serve as its own root. The host name
    // goes into subjectAltName, which is what host verification looks at, and the key has no
    // passphrase because it is read without one below.
    make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyPath, "-out", certPath,
                         "-days", "2", "-subj", "/CN=secure.velmora.test", "-addext",
                         "subjectAltName=DNS:secure.velmora.test"});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0);
    QFile c(certPath), k(keyPath);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly) && k.open(QIODevice::ReadOnly));
    // Handed to TestServer, which takes ownership of it.
    auto* ssl = new QSslServer;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(c.readAll()));
    config.setPrivateKey(QSslKey(k.readAll(), QSsl::Rsa));
    ssl->setSslConfiguration(config);
    server = std::make_unique<TestServer>(ssl);
    ASSERT_TRUE(server->listen());
    system->answer = addrs({"127.0.0.1"});
  }
  // The setting belongs to the whole process and not to one client, so it must be cleared or the
  // next test would start with this one's certificate.
  void TearDown() override { http_client::setExtraCaFile({}); }

  Task<http::Response> get(const QString& host) {
    // A new client for each call, so no connection kept from an earlier one can hide a change of
    // the trusted roots.
    auto client = http_client::createCurlClient(8000, &dns);
    auto call = client->send({"GET", QUrl(QStringLiteral("https://%1:%2/v1/updates").arg(host).arg(server->port()))});
    waitFor([&] { return call.result.isSettled(); });
    return call.result;
  }

  QString certPath, keyPath;
  std::unique_ptr<TestServer> server;
  std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
  ResilientDns dns{system, systemClock(), {}};
};

TEST_F(TlsTest, PeerIsVerifiedAgainstTheHostName) {
  // No extra file is set yet, so the self-signed certificate leads to no known root.
  auto untrusted = get("secure.velmora.test");
  ASSERT_TRUE(untrusted.isFailed());
  EXPECT_EQ(kindOf(untrusted), http::ErrorKind::Network);

  http_client::setExtraCaFile(certPath);
  auto trusted = get("secure.velmora.test");
  ASSERT_TRUE(trusted.isOk()) << messageOf(trusted);
  EXPECT_EQ(trusted.get().body, "hello");

  // The certificate is trusted by now, and both names lead to the same address, so the host name
  // is the only reason left to refuse.
  auto wrongName = get("other.velmora.test");
  ASSERT_TRUE(wrongName.isFailed());
  EXPECT_EQ(kindOf(wrongName), http::ErrorKind::Network);

  // The roots read once are read again when the setting changes: without the extra file
  // the peer is no longer trusted, and with it again it is, on every new connection.
  http_client::setExtraCaFile({});
  EXPECT_TRUE(get("secure.velmora.test").isFailed());
  http_client::setExtraCaFile(certPath);
  for (int i = 0; i < 3; ++i) {
    auto again = get("secure.velmora.test");
    ASSERT_TRUE(again.isOk()) << messageOf(again);
  }
}

TEST_F(TlsTest, ALargeReplyArrivesWholeOnAConnectionKeptOpen) {
  // Some two hundred TLS records, and the connection stays open after the reply: the records
  // read from the socket ahead of the one being decrypted are handed on without waiting for
  // bytes that will not come.
  QByteArray big;
  // Counting numbers rather than one repeated letter, so a lost, doubled or swapped block changes
  // the text. A TLS record holds at most 16 KiB, so 3 MiB takes at least 192 of them.
  for (int i = 0; big.size() < 3 * 1024 * 1024; ++i) big += QByteArray::number(i) + ',';
  server->route = [&big](const TestServer::Seen&, QTcpSocket* socket) {
    // Says nothing of closing and doesn't disconnect, so the client can find the end of the body
    // only through Content-Length.
    socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(big.size()) + "\r\n\r\n" + big);
  };
  http_client::setExtraCaFile(certPath);
  auto client = http_client::createCurlClient(8000, &dns);
  const QUrl url(QStringLiteral("https://secure.velmora.test:%1/v1/orders").arg(server->port()));
  // Two gathered replies and then a streamed one, all through the same client so that the
  // connection can be used again.
  for (const bool streams : {false, false, true}) {
    QByteArray streamed;
    http::Request request{"GET", url};
    if (streams) request.onData = [&streamed](const QByteArray& chunk) { streamed += chunk; };
    auto call = client->send(request);
    ASSERT_TRUE(waitFor([&] { return call.result.isSettled(); })) << (streams ? "streamed" : "whole");
    ASSERT_TRUE(call.result.isOk()) << messageOf(call.result);
    // Compared inside EXPECT_TRUE, so a mismatch doesn't print megabytes of text.
    EXPECT_TRUE(streams ? streamed == big : call.result.get().body == big) << (streams ? "streamed" : "whole");
  }
  EXPECT_EQ(server->connections, 1) << "the connection is kept between the replies";
}

TEST(DesktopHttpClient, GivenTransportIsUsedWithItsConnectLimitSet) {
  // A transport that does nothing but remember the limit it is given; the test sends no request
  // through it.
  class Recording : public http::Client {
   public:
    http::Call send(http::Request) override { return {}; }
    void close() override {}
    void setConnectionTimeout(qint64 ms) override { limit = ms; }
    qint64 limit = 0;
  };
  auto transport = std::make_shared<Recording>();
  auto client = http_client::createDesktopHttpClient(8000, transport);
  // The given transport comes back itself, with no wrapper around it.
  EXPECT_EQ(client.get(), transport.get());
  EXPECT_EQ(transport->limit, 8000);
  // Two calls give one and the same client, so its users share it.
  EXPECT_EQ(http_client::mapHttpClient(), http_client::mapHttpClient());
}

}  // namespace
