#pragma once
// The one HTTP request client of the program (service, live stream, updater, map style).
// createDesktopHttpClient() gives the libcurl transport whose connections resolve names
// through ResilientDns; tests hand callers a fake Client.

#include "core/async.h"

#include <QByteArray>
#include <QList>
#include <QPair>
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
};

}  // namespace http
