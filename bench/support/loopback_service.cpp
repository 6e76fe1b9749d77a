/*
 * Serves HTTP/1.1 over TLS on a free local port, with a certificate made at start, so a client's
 * real network path can be measured. Sockets are read and written on the service's thread. A
 * parsed request is queued to the thread of answers_, where answer() runs the responder, and the
 * result is queued back to Server::reply(). Connections are named by id on that round trip,
 * because a socket may be gone when its answer comes. A request for the live events that gets no
 * reply becomes a chunked stream, which publish() then feeds.
 */
#include "support/loopback_service.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QMetaObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <pthread.h>

#include <unordered_map>
#include <utility>

namespace bench {

namespace {

// The HTTP/1.1 head of a reply: its status line and headers, the body's length told.
QByteArray replyHead(const http::Response& reply) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + (reply.status == 200 ? " OK" : " Status") + "\r\n";
  for (const auto& [name, value] : reply.headers) {
    // A length given by the responder is dropped, so the head carries a single one that matches
    // the body really sent.
    if (name.compare("content-length", Qt::CaseInsensitive) == 0) continue;
    head += name + ": " + value + "\r\n";
  }
  head += "content-length: " + QByteArray::number(reply.body.size()) + "\r\nconnection: keep-alive\r\n\r\n";
  return head;
}

}  // namespace

// Lives on the service's thread: accepts the connections, reads their requests, hands them
// to the responder's thread and writes what it answers.
class LoopbackService::Server : public QObject {
 public:
  // The listener is a child of this object, so moveToThread() takes it along to the service's
  // thread.
  Server(LoopbackService& owner, const QSslConfiguration& tls) : owner_(owner), listener_(new QSslServer(this)) {
    listener_->setSslConfiguration(tls);
    connect(listener_, &QTcpServer::pendingConnectionAvailable, this, [this] {
      while (QTcpSocket* socket = listener_->nextPendingConnection()) accept(static_cast<QSslSocket*>(socket));
    });
  }

  // Port 0 lets the system choose a free port, and a result of 0 means that listening failed.
  int listen() { return listener_->listen(QHostAddress::LocalHost, 0) ? int(listener_->serverPort()) : 0; }

  void reply(quint64 id, const std::optional<http::Response>& reply, bool stream) {
    // The client may have disconnected while the responder worked; its answer is then dropped.
    const auto it = connections_.find(id);
    if (it == connections_.end()) return;
    QSslSocket* socket = it->second.socket;
    if (reply) {
      socket->write(replyHead(*reply) + reply->body);
      return;
    }
    if (!stream) return;  // held open, as a service that has not answered yet
    // From here on publish() includes this connection. The byte count starts again with the newest
    // stream, and it is reset before the greeting, so the greeting's events are counted too.
    it->second.stream = true;
    latestStream_ = id;
    owner_.streamBytes_ = 0;
    socket->write(
        "HTTP/1.1 200 OK\r\ncontent-type: text/event-stream; charset=utf-8\r\ncache-control: no-cache\r\n"
        "connection: keep-alive\r\nx-accel-buffering: no\r\ntransfer-encoding: chunked\r\n\r\n");
    socket->flush();
    writeEvent(id, socket, ": velmora live stream\n\n");
    const QByteArray at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8();
    writeEvent(id, socket, "event: connected\ndata: {\"type\":\"connected\",\"at\":\"" + at + "\"}\n\n");
  }

  // The events of one publish reach the socket together, each a chunk of its own: the
  // stand-in's service writes its events one by one in one turn of its loop, and its
  // runtime holds the socket's writes of a turn and hands them to TLS as one.
  void publish(const QList<QByteArray>& events) {
    // `payload` adds up the events' own bytes, without the chunk framing that goes over the wire
    // with them.
    QByteArray chunks;
    qint64 payload = 0;
    for (const QByteArray& event : events) {
      chunks += chunk(event);
      payload += event.size();
    }
    for (auto& [id, connection] : connections_) {
      if (!connection.stream) continue;
      send(id, connection.socket, chunks, payload);
    }
  }

 private:
  // `in` keeps the bytes received but not yet used, which may end in the middle of a request.
  struct Connection {
    QSslSocket* socket = nullptr;
    QByteArray in;
    bool stream = false;
  };

  void accept(QSslSocket* socket) {
    const quint64 id = ++lastId_;
    connections_[id].socket = socket;
    connect(socket, &QIODevice::readyRead, this, [this, id] { read(id); });
    connect(socket, &QAbstractSocket::disconnected, this, [this, id] {
      const auto it = connections_.find(id);
      if (it == connections_.end()) return;
      // The signal comes from this very socket, so it is deleted later from the event loop and not
      // inside its own handler.
      it->second.socket->deleteLater();
      connections_.erase(it);
    });
    // Bytes may have arrived before readyRead was connected, and no signal would come for those,
    // so they are read at once.
    read(id);
  }

  // Reads the whole requests that arrived and hands each to the responder's thread.
  void read(quint64 id) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) return;
    Connection& c = it->second;
    c.in += c.socket->readAll();
    // One read may bring several requests, or part of one. The loop takes out the complete ones
    // and leaves the rest in `in` for the next readyRead.
    for (;;) {
      const qsizetype end = c.in.indexOf("\r\n\r\n");
      if (end < 0) return;
      const QList<QByteArray> lines = c.in.left(end).split('\n');
      const QList<QByteArray> first = lines.front().trimmed().split(' ');
      if (first.size() < 2) {
        // abort() can emit disconnected at once, and that handler erases this entry, so `c` must
        // not be touched afterwards.
        c.socket->abort();
        return;
      }
      http::Request request;
      request.method = first[0];
      request.url = QUrl(owner_.origin() + QString::fromLatin1(first[1]));
      qsizetype length = 0;
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
        request.headers.append({name, value});
      }
      // The 4 is the blank line's "\r\n\r\n". With the head ending at 120 and a length of 30, 154
      // bytes are needed; until then nothing is removed, and the head is parsed again on the next
      // read.
      if (c.in.size() < end + 4 + length) return;
      request.body = c.in.mid(end + 4, length);
      c.in.remove(0, end + 4 + length);
      LoopbackService* owner = &owner_;
      QMetaObject::invokeMethod(
          &owner_.answers_, [owner, id, request = std::move(request)] { owner->answer(id, request); },
          Qt::QueuedConnection);
    }
  }

  // An event as a chunk of the stream's body.
  static QByteArray chunk(const QByteArray& event) {
    // The size is written in hexadecimal and covers the event alone: an event of 26 bytes goes out
    // as "1a\r\n", the event and "\r\n", 32 bytes in all.
    return QByteArray::number(event.size(), 16) + "\r\n" + event + "\r\n";
  }
  // One event as a chunk of the stream's body, written and flushed on its own.
  void writeEvent(quint64 id, QSslSocket* socket, const QByteArray& event) {
    send(id, socket, chunk(event), event.size());
  }
  // Writes and flushes a stream's chunks, counting their events' `payload` bytes.
  void send(quint64 id, QSslSocket* socket, const QByteArray& chunks, qint64 payload) {
    socket->write(chunks);
    socket->flush();
    // Older streams still get the events, but their bytes are left out of the count.
    if (id == latestStream_) owner_.streamBytes_ += payload;
  }

  LoopbackService& owner_;
  QSslServer* listener_;
  std::unordered_map<quint64, Connection> connections_;
  quint64 lastId_ = 0, latestStream_ = 0;
};

LoopbackService::LoopbackService(Responder responder) : responder_(std::move(responder)) {
  const QString key = dir_.filePath(QStringLiteral("key.pem"));
  const QString cert = caFile();
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                 QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
  // This also fails when openssl cannot be started. The early returns leave before server_ is
  // created, which publish() and the destructor check for, and before there is a port.
  if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) return;
  QFile certFile(cert), keyFile(key);
  if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) return;
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
  tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);

  // The server gets no parent, because Qt does not move an object that has one to another thread.
  server_ = new Server(*this, tls);
  server_->moveToThread(&thread_);
  thread_.start();
  // The call blocks until it has run on the service's thread, so the port is known when the
  // constructor returns and pthread_self() names that thread, not the caller's.
  QMetaObject::invokeMethod(
      server_,
      [this] {
        pthread_getcpuclockid(pthread_self(), &threadClock_);
        port_ = server_->listen();
      },
      Qt::BlockingQueuedConnection);
}

LoopbackService::~LoopbackService() {
  if (server_) {
    // The server is deleted on the thread its sockets belong to. The thread must still be running
    // its event loop for this blocking call, so it is stopped only afterwards.
    QMetaObject::invokeMethod(
        server_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
}

QString LoopbackService::origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(port_); }

QString LoopbackService::caFile() const { return dir_.filePath(QStringLiteral("cert.pem")); }

void LoopbackService::publish(const QList<QByteArray>& events) {
  if (!server_) return;
  Server* server = server_;
  QMetaObject::invokeMethod(
      server_, [server, events] { server->publish(events); }, Qt::QueuedConnection);
}

// Gives the processor time the service's thread has used, not elapsed time, so a bench can tell it
// apart from the client's. For instance 1 s and 250,000,000 ns give 1250. It is 0 when the service
// is not listening.
double LoopbackService::threadMs() const {
  if (!port_) return 0;
  timespec ts{};
  clock_gettime(threadClock_, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void LoopbackService::answer(quint64 id, const http::Request& request) {
  std::optional<http::Response> reply = responder_(request);
  // A request without a reply becomes a stream only on this path; on others it stays unanswered
  // with its connection open. If the responder does answer this path, the answer goes out as an
  // ordinary reply.
  const bool stream = !reply && request.url.path().endsWith(QLatin1String("/realtime/events"));
  Server* server = server_;
  QMetaObject::invokeMethod(
      server_, [server, id, reply = std::move(reply), stream] { server->reply(id, reply, stream); },
      Qt::QueuedConnection);
}

}  // namespace bench
