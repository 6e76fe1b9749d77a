// An HTTPS service on 127.0.0.1 for the benches whose client must be the program's own
// transport (libcurl and TLS over real sockets): the sockets, TLS and HTTP/1.1 framing run
// on a thread of the service's own, whose processor time is told apart (threadMs), while
// the answers are made by a responder on the thread that made the service, through its
// event loop (the bench counts that work apart too). A responder with no answer for a
// request keeps the exchange open; for the live stream's path it opens the stream, to which
// publish() writes events, each a chunk of its own and the chunks of one publish in one write,
// as the stand-in's service hands a turn's events to TLS.
// The certificate is a throw-away self-signed one made with openssl at start, trusted by
// the program's clients through http_client::setExtraCaFile(caFile()).
#pragma once

#include "core/http_client.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

namespace bench {

class LoopbackService {
 public:
  using Responder = std::function<std::optional<http::Response>(const http::Request&)>;

  // Listens on a free port of 127.0.0.1; isListening() tells whether it does.
  explicit LoopbackService(Responder responder);
  ~LoopbackService();
  LoopbackService(const LoopbackService&) = delete;
  LoopbackService& operator=(const LoopbackService&) = delete;

  bool isListening() const { return port_ > 0; }
  // "https://127.0.0.1:<port>"
  QString origin() const;
  // The certificate (PEM) the clients are to trust.
  QString caFile() const;
  // Writes the events' bytes to every open live stream, a chunk each, in one write.
  void publish(const QList<QByteArray>& events);
  // The payload bytes written to the live stream opened last (its preamble included): what
  // its reader is handed once they all arrived.
  qint64 streamBytes() const { return streamBytes_.load(); }
  // The processor time of the service's thread, in milliseconds.
  double threadMs() const;

 private:
  class Server;
  // Runs the responder for a request of connection `id` and hands its answer back.
  void answer(quint64 id, const http::Request& request);

  Responder responder_;
  QTemporaryDir dir_;
  QThread thread_;
  QObject answers_;  // lives on the making thread: the responder runs in its turns
  Server* server_ = nullptr;
  int port_ = 0;
  clockid_t threadClock_{};
  std::atomic<qint64> streamBytes_{0};
};

}  // namespace bench
