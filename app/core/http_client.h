#pragma once
// The one HTTP request client of the program (service, live stream, updater, map style).
// createDesktopHttpClient() gives the libcurl transport whose connections resolve names
// through ResilientDns; tests hand callers a fake Client.

#include "core/async.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <stdexcept>

namespace http {

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Response {
  int status = 0;
  Headers headers;  // names as sent by the server
  QByteArray body;  // empty when the request streamed its body through onData
  // The first header of that name (case-insensitive), or an empty array.
  QByteArray header(const QByteArray& name) const;
};

struct Request {
  QByteArray method = "GET";
  QUrl url;
  Headers headers;
  QByteArray body;
  // Limit for the whole exchange in milliseconds; 0 means none.
  qint64 timeoutMs = 0;
  // Limit for a body read whole (not streamed) in bytes; 0 means none. A longer body
  // ends the exchange as a network failure before more of it is kept.
  qint64 maxBodyBytes = 0;
  // Streaming: when set, onHeaders runs once the status line and headers are in and
  // every body chunk goes to onData as it arrives (Response::body then stays empty).
  std::function<void(const Response& head)> onHeaders;
  std::function<void(const QByteArray& chunk)> onData;
};

enum class ErrorKind { Network, Timeout, Cancelled };

// Transport failures (no HTTP status). HTTP error statuses are not failures here.
class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

// One exchange in flight: its outcome and a way to abandon it.
struct Call {
  Task<Response> result;
  std::function<void()> cancel;  // settles result with ErrorKind::Cancelled if still running
};

class Client {
 public:
  virtual ~Client() = default;
  virtual Call send(Request request) = 0;
  // Drops every connection; exchanges still running fail as cancelled.
  virtual void close() = 0;
  // Limit for opening one connection (TCP and TLS, per address tried), in milliseconds.
  // Clients without a connect phase of their own (fakes) ignore it.
  virtual void setConnectionTimeout(qint64 ms) { (void)ms; }
};

}  // namespace http

class ResilientDns;
class Clock;

namespace http_client {

// The desktop transport. Without a transport: a new libcurl client whose connections
// resolve host names through ResilientDns::instance() and try each address in turn
// (IPv4 first), each with connectionTimeoutMs as its connect limit. With a transport:
// that client, unchanged, with its connection time-out set to connectionTimeoutMs.
// The caller owns the result; dropping the last reference closes its connections.
std::shared_ptr<http::Client> createDesktopHttpClient(
    qint64 connectionTimeoutMs = 8000, std::shared_ptr<http::Client> transport = nullptr);

// The one client of the map style loader (10 s connect limit), made at first use and
// kept for the whole run.
std::shared_ptr<http::Client> mapHttpClient();

// A libcurl client that leaves name resolution to curl (used for the DNS-over-HTTPS
// resolvers, which are addressed by IP literal).
std::shared_ptr<http::Client> createPlainHttpClient(qint64 connectionTimeoutMs);

// A libcurl client resolving through the given ResilientDns (tests hand their own).
// dns == nullptr leaves resolution to curl. Whole-exchange deadlines run on clock
// (nullptr: the system clock).
std::shared_ptr<http::Client> createCurlClient(qint64 connectionTimeoutMs, ResilientDns* dns,
                                               Clock* clock = nullptr);

// An extra CA certificate file (PEM) trusted in addition to the system roots, e.g. the
// certificate of a local HTTPS test service. Peer and host-name verification stay on.
// The environment variable VELMORA_EXTRA_CA_FILE sets it at first use; an empty path
// trusts the system roots only. Applies to clients sending after the call.
void setExtraCaFile(const QString& path);
QString extraCaFile();

}  // namespace http_client
