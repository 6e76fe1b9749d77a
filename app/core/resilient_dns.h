#pragma once
// Name resolution that survives a broken local name service. The system resolver is
// asked first; answers are remembered (fresh for 5 minutes, served stale for up to
// 24 hours when the system resolver fails); only when nothing usable is remembered are
// two DNS-over-HTTPS resolvers asked for IPv4 addresses. Everything runs on the UI
// thread; concurrent lookups of one host share one lookup.

#include "core/async.h"
#include "core/clock.h"
#include "core/http_client.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace resilient_dns {

using Addresses = QList<QHostAddress>;

// A failure to resolve a host or to open a connection. It is an http::Error of kind
// Network, so it reaches callers of http::Client like any other connection failure.
class SocketError : public http::Error {
 public:
  explicit SocketError(const QString& message, std::optional<int> port = std::nullopt)
      : http::Error(http::ErrorKind::Network, message.toStdString()), port_(port) {}
  std::optional<int> port() const { return port_; }

 private:
  std::optional<int> port_;
};

// The operating system's resolver (any address family). The answer may take any time;
// ResilientDns bounds it. An empty list or a failed task is a failed lookup.
class SystemResolver {
 public:
  virtual ~SystemResolver() = default;
  virtual Task<Addresses> lookup(const QString& host) = 0;
};

// getaddrinfo through offThread on `worker`; the answer comes back on the UI thread.
std::shared_ptr<SystemResolver> getaddrinfoResolver(Worker& worker);
// The same with a thread of its own for each lookup (background::lookups()).
std::shared_ptr<SystemResolver> getaddrinfoResolver();

// The IPv4 addresses (A records) of a JSON DNS answer, in order. Anything that is not
// such an answer gives an empty list.
Addresses parseDohAnswer(std::string_view text);
inline Addresses parseDohAnswer(const QByteArray& text) {
  return parseDohAnswer(std::string_view(text.constData(), static_cast<size_t>(text.size())));
}

// The built-in DNS-over-HTTPS resolvers, in the order they are asked.
QList<QUrl> defaultDohUrls();
// The resolvers of this run: VELMORA_DOH_URLS (comma-separated; plain http allowed there,
// it is meant for tests against a local server) or the built-in ones.
QList<QUrl> configuredDohUrls();

// IPv4 first (in the order given), then every other address (in the order given).
Addresses ipv4First(const Addresses& addresses);

}  // namespace resilient_dns

class ResilientDns : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kSystemTimeoutMs = 3000;
  static constexpr qint64 kDohTimeoutMs = 5000;
  static constexpr qint64 kDohConnectTimeoutMs = 4000;
  static constexpr qint64 kFreshMs = 5 * 60 * 1000;
  static constexpr qint64 kStaleMs = 24 * 60 * 60 * 1000;
  static constexpr qint64 kFailureHoldMs = 10 * 60 * 1000;

  // Makes the client of one DNS-over-HTTPS resolver, given its connection time-out.
  using DohClientFactory = std::function<std::shared_ptr<http::Client>(qint64 connectTimeoutMs)>;

  ResilientDns(std::shared_ptr<resilient_dns::SystemResolver> system, Clock& clock,
               QList<QUrl> dohUrls, QObject* parent = nullptr);
  ~ResilientDns() override;

  // The process-wide instance (getaddrinfo, the system clock, configuredDohUrls()),
  // made at first use and kept for the whole run.
  static ResilientDns& instance();

  // The host's addresses, IPv4 first. Fails with resilient_dns::SocketError (or the
  // fallback's own error) when nothing resolves.
  Task<resilient_dns::Addresses> resolve(const QString& host);

  void setDohUrls(QList<QUrl> urls) { dohUrls_ = std::move(urls); }
  QList<QUrl> dohUrls() const { return dohUrls_; }
  // Default: http_client::createPlainHttpClient.
  void setDohClientFactory(DohClientFactory factory) { dohFactory_ = std::move(factory); }

 private:
  struct Entry {
    resilient_dns::Addresses addresses;
    qint64 storedAtMs = 0;
  };

  Task<resilient_dns::Addresses> lookup(const QString& host);
  Task<resilient_dns::Addresses> askSystem(const QString& host);
  Task<resilient_dns::Addresses> askDoh(const QString& host);
  resilient_dns::Addresses remember(const QString& host, const resilient_dns::Addresses& list);
  std::optional<resilient_dns::Addresses> cached(const QString& host, qint64 maxAgeMs) const;

  std::shared_ptr<resilient_dns::SystemResolver> system_;
  Clock& clock_;
  QList<QUrl> dohUrls_;
  DohClientFactory dohFactory_;
  QHash<QString, Entry> cache_;
  QHash<QString, Task<resilient_dns::Addresses>> inFlight_;
  QHash<QString, qint64> systemFailures_;
};
