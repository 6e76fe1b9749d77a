/*
 * Resolves host names for the rest of the program in steps, each tried only when the one before
 * gives nothing. resolve() answers literal addresses at once and joins callers to a lookup already
 * running; lookup() then walks through the fresh cache, the system resolver, the stale cache and
 * DNS-over-HTTPS. askSystem() and askDoh() each put a time limit around one source, while
 * remember() is the one place that stores an answer, whichever source it came from. The cache,
 * running lookups and recorded failures have no lock, so only the blocking getaddrinfo call leaves
 * the UI thread.
 */
#include "core/resilient_dns.h"

#include "core/background.h"

#include <QPointer>
#include <QUrlQuery>

#include <boost/json.hpp>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>
#endif

namespace resilient_dns {

namespace {

class GetaddrinfoResolver : public SystemResolver {
 public:
  explicit GetaddrinfoResolver(Worker& worker) : worker_(worker) {}

  Task<Addresses> lookup(const QString& host) override {
    // toAce gives an empty result for a name it can't encode; the plain UTF-8 is tried then. The
    // job captures this copy, since the host reference may be gone when the worker runs.
    const QByteArray name = QUrl::toAce(host).isEmpty() ? host.toUtf8() : QUrl::toAce(host);
    // On the worker, which answers through the event loop: the caller's time limit
    // answers first when the lookup hangs, and an answer whose asker is gone reaches no one.
    return offThread(worker_, [name]() -> Addresses {
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* result = nullptr;
      const int rc = getaddrinfo(name.constData(), nullptr, &hints, &result);
      Addresses list;
      if (rc == 0) {
        for (addrinfo* ai = result; ai; ai = ai->ai_next) {
          // The address is read below as IPv4 or IPv6, so other families are passed over.
          if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
          QHostAddress address(ai->ai_addr);
          if (!address.isNull() && !list.contains(address)) list.append(address);
        }
        // The list is freed only after a successful call, once its addresses have been copied out.
        freeaddrinfo(result);
      }
      // A failed call and a result without usable addresses end the same way, so the caller has
      // one kind of failure to handle.
      if (list.isEmpty()) throw SocketError("Adres çözülemedi: " + QString::fromUtf8(name));
      return list;
    });
  }

 private:
  // Held by reference: the worker must outlive the resolver.
  Worker& worker_;
};

// The parser stores a number by how it is written: 1 arrives as an integer and 1.0 as a double,
// and both match. The string "1" does not.
bool isOne(const boost::json::value& v) {
  if (v.is_int64()) return v.get_int64() == 1;
  if (v.is_uint64()) return v.get_uint64() == 1;
  if (v.is_double()) return v.get_double() == 1.0;
  return false;
}

}  // namespace

std::shared_ptr<SystemResolver> getaddrinfoResolver(Worker& worker) {
  return std::make_shared<GetaddrinfoResolver>(worker);
}

std::shared_ptr<SystemResolver> getaddrinfoResolver() { return getaddrinfoResolver(background::lookups()); }

Addresses parseDohAnswer(std::string_view text) {
  boost::system::error_code ec;
  boost::json::value doc = boost::json::parse(text, ec);
  if (ec || !doc.is_object()) return {};
  const boost::json::value* answer = doc.as_object().if_contains("Answer");
  if (!answer || !answer->is_array()) return {};
  Addresses out;
  for (const boost::json::value& record : answer->as_array()) {
    if (!record.is_object()) continue;
    const auto& object = record.as_object();
    const boost::json::value* type = object.if_contains("type");
    const boost::json::value* data = object.if_contains("data");
    // An answer may also list other record types, such as the aliases that lead to the address;
    // these are skipped without failing the rest.
    if (!type || !isOne(*type) || !data || !data->is_string()) continue;
    const auto& s = data->get_string();
    QHostAddress address;
    if (address.setAddress(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())))) {
      out.append(address);
    }
  }
  return out;
}

// The hosts are literal addresses, so reaching these resolvers doesn't need the name lookup that
// has just failed.
QList<QUrl> defaultDohUrls() {
  return {QUrl(QStringLiteral("https://1.1.1.1/dns-query")),
          QUrl(QStringLiteral("https://8.8.8.8/resolve"))};
}

QList<QUrl> configuredDohUrls() {
  const QString setting = qEnvironmentVariable("VELMORA_DOH_URLS").trimmed();
  if (setting.isEmpty()) return defaultDohUrls();
  QList<QUrl> urls;
  for (const QString& part : setting.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    QUrl url(part.trimmed());
    // Blank parts and parts without a host are dropped. A setting of " ,foo" leaves nothing, as
    // "foo" parses as a relative path, so the built-in list is used.
    if (url.isValid() && !url.host().isEmpty()) urls.append(url);
  }
  return urls.isEmpty() ? defaultDohUrls() : urls;
}

// Two passes keep the order within each group: v6a, v4a, v6b, v4b becomes v4a, v4b, v6a, v6b.
Addresses ipv4First(const Addresses& addresses) {
  Addresses out;
  for (const auto& a : addresses) {
    if (a.protocol() == QAbstractSocket::IPv4Protocol) out.append(a);
  }
  for (const auto& a : addresses) {
    if (a.protocol() != QAbstractSocket::IPv4Protocol) out.append(a);
  }
  return out;
}

}  // namespace resilient_dns

using resilient_dns::Addresses;
using resilient_dns::SocketError;

ResilientDns::ResilientDns(std::shared_ptr<resilient_dns::SystemResolver> system, Clock& clock,
                           QList<QUrl> dohUrls, QObject* parent)
    : QObject(parent),
      system_(std::move(system)),
      clock_(clock),
      dohUrls_(std::move(dohUrls)),
      dohFactory_([](qint64 ms) { return http_client::createPlainHttpClient(ms); }) {}

ResilientDns::~ResilientDns() = default;

ResilientDns& ResilientDns::instance() {
  // Kept for the whole run (never destroyed: lookups may still answer at exit).
  static ResilientDns* dns = new ResilientDns(resilient_dns::getaddrinfoResolver(), systemClock(),
                                              resilient_dns::configuredDohUrls());
  return *dns;
}

Task<Addresses> ResilientDns::resolve(const QString& hostIn) {
  QString host = hostIn;
  if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
    host = host.mid(1, host.size() - 2);
  }
  QHostAddress literal;
  if (literal.setAddress(host)) return resolvedTask(Addresses{literal});
  // The lower-case key is also what the cache and failure table use, so spellings that differ in
  // case share one entry.
  const QString key = host.toLower();
  if (auto it = inFlight_.constFind(key); it != inFlight_.constEnd()) return *it;
  Task<Addresses> task = lookup(key);
  // A lookup answered at once, as from the cache, has nothing to share and is never entered in the
  // table.
  if (task.isSettled()) return task;
  inFlight_.insert(key, task);
  task.then(this, [this, key, task](const Task<Addresses>&) {
    auto it = inFlight_.find(key);
    // Compares the task too, so that only this lookup's own entry is removed.
    if (it != inFlight_.end() && *it == task) inFlight_.erase(it);
  });
  return task;
}

std::optional<Addresses> ResilientDns::cached(const QString& host, qint64 maxAgeMs) const {
  auto it = cache_.constFind(host);
  if (it == cache_.constEnd()) return std::nullopt;
  // The age limit is exclusive: with kFreshMs an entry is used at 299,999 ms and refused at
  // 300,000. It stays in the table, because the same entry may still serve as a stale answer.
  if (clock_.monotonicMs() - it->storedAtMs >= maxAgeMs) return std::nullopt;
  return it->addresses;
}

Addresses ResilientDns::remember(const QString& host, const Addresses& list) {
  Entry entry{resilient_dns::ipv4First(list), clock_.monotonicMs()};
  cache_.insert(host, entry);
  return entry.addresses;
}

Task<Addresses> ResilientDns::lookup(const QString& host) {
  if (auto fresh = cached(host, kFreshMs)) return resolvedTask(*fresh);

  Promise<Addresses> out;
  auto fallback = [this, host, out]() mutable {
    // Serving a stale answer doesn't renew its time, so it keeps ageing towards kStaleMs.
    if (auto stale = cached(host, kStaleMs)) {
      out.resolve(*stale);
      return;
    }
    askDoh(host).then(this, [this, host, out](const Task<Addresses>& doh) mutable {
      try {
        const Addresses list = doh.get();
        if (list.isEmpty()) {
          out.rejectWith(SocketError("Adres çözülemedi: " + host));
        } else {
          out.resolve(remember(host, list));
        }
      } catch (...) {
        out.reject(std::current_exception());
      }
    });
  };

  // After a failure the system resolver is left alone for kFailureHoldMs, so later lookups don't
  // each wait out its time limit. A failure at minute 0 sends a lookup at minute 9 straight to the
  // fallback; one at minute 10 asks the system again.
  auto failure = systemFailures_.constFind(host);
  const bool askSystemNow = failure == systemFailures_.constEnd() ||
                            clock_.monotonicMs() - *failure >= kFailureHoldMs;
  if (!askSystemNow) {
    fallback();
    return out.task();
  }
  askSystem(host).then(this, [this, host, out, fallback](const Task<Addresses>& sys) mutable {
    Addresses list;
    try {
      list = sys.get();
    } catch (...) {
      list.clear();
    }
    if (!list.isEmpty()) {
      systemFailures_.remove(host);
      out.resolve(remember(host, list));
      return;
    }
    systemFailures_.insert(host, clock_.monotonicMs());
    fallback();
  });
  return out.task();
}

Task<Addresses> ResilientDns::askSystem(const QString& host) {
  Promise<Addresses> result;
  // The timer and the answer settle the same promise, and whichever comes first must count. The
  // timer doesn't stop the lookup itself.
  QPointer<Timer> limit = clock_.singleShot(kSystemTimeoutMs, this, [result, host]() mutable {
    result.rejectWith(SocketError("Sistem çözümleyicisi yanıt vermedi: " + host));
  });
  Task<Addresses> answer;
  try {
    answer = system_ ? system_->lookup(host) : Task<Addresses>();
  } catch (...) {
    answer = Task<Addresses>::failed(std::current_exception());
  }
  // Without a system resolver the task is invalid; it becomes an ordinary failure, which leads to
  // the fallback.
  if (!answer.isValid()) answer = Task<Addresses>::failedWith(SocketError("Adres çözülemedi: " + host));
  answer.then(this, [result, limit](const Task<Addresses>& done) mutable {
    if (limit) {
      limit->stop();
      limit->deleteLater();
    }
    result.settleFrom(done);
  });
  return result.task();
}

namespace {

// State of one DNS-over-HTTPS query, shared by the timer, the chain of requests and their replies.
// Once done is set, none of them may act on it again.
struct DohRun {
  Promise<Addresses> out;
  QString host;
  QList<QUrl> urls;
  int index = 0;
  QString lastError;
  std::shared_ptr<http::Client> client;
  http::Call call;
  bool done = false;
  QPointer<Timer> limit;

  void finish() {
    done = true;
    if (limit) {
      limit->stop();
      limit->deleteLater();
    }
    if (client) client->close();
    client.reset();
  }
};

}  // namespace

Task<Addresses> ResilientDns::askDoh(const QString& host) {
  auto run = std::make_shared<DohRun>();
  run->host = host;
  run->urls = dohUrls_;
  // One limit covers all resolvers together: if the first spends its full 4000 ms connecting,
  // about 1000 ms remain for the next.
  run->limit = clock_.singleShot(kDohTimeoutMs, this, [run] {
    if (run->done) return;
    auto call = run->call;
    // Sets done before the cancel, so a reply settled by cancelling doesn't start the next
    // resolver.
    run->finish();
    if (call.cancel) call.cancel();
    run->out.rejectWith(SocketError("DNS-over-HTTPS zaman aşımı: " + run->host));
  });

  auto next = std::make_shared<std::function<void()>>();
  *next = [this, run, weakNext = std::weak_ptr<std::function<void()>>(next)]() {
    if (run->done) return;
    if (run->index >= run->urls.size()) {
      run->finish();
      // No recorded error means that every resolver asked replied properly but without addresses.
      // The empty list leaves it to lookup() to report the failure.
      if (run->lastError.isEmpty()) {
        run->out.resolve(Addresses{});
      } else {
        run->out.rejectWith(SocketError("DNS-over-HTTPS başarısız: " + run->lastError));
      }
      return;
    }
    // The index moves on before the request is sent, so calling the function again after a reply
    // asks the next resolver.
    QUrl url = run->urls[run->index++];
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("name"), run->host);
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("A"));
    url.setQuery(query);
    run->client = dohFactory_(kDohConnectTimeoutMs);
    http::Request request;
    request.url = url;
    request.headers = {{"accept", "application/dns-json"}};
    run->call = run->client->send(request);
    // The function holds only a weak pointer to itself, as a strong one would form a cycle. The
    // reply's handler takes a strong one to keep it alive until the answer comes.
    auto self = weakNext.lock();
    run->call.result.then(this, [run, self](const Task<http::Response>& reply) {
      if (run->done) return;
      Addresses list;
      QString error;
      try {
        const http::Response& response = reply.get();
        if (response.status != 200) {
          error = QStringLiteral("DoH %1").arg(response.status);
        } else {
          const QByteArray body = response.body;
          boost::system::error_code ec;
          // Parsed here only to tell a malformed body, which is an error, from valid JSON without
          // addresses; parseDohAnswer gives an empty list for both.
          boost::json::parse(std::string_view(body.constData(), size_t(body.size())), ec);
          if (ec) {
            error = QStringLiteral("DoH yanıtı JSON değil");
          } else {
            list = resilient_dns::parseDohAnswer(body);
          }
        }
      } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
      }
      if (!list.isEmpty()) {
        run->finish();
        run->out.resolve(list);
        return;
      }
      if (!error.isEmpty()) run->lastError = error;
      if (run->client) run->client->close();
      run->client.reset();
      if (self) (*self)();
    });
  };
  (*next)();
  // The chain holds itself until the run is over.
  run->out.task().then(this, [next](const Task<Addresses>&) mutable { next.reset(); });
  return run->out.task();
}
