#include "core/http_client.h"

#include "core/clock.h"
#include "core/resilient_dns.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace http {

QByteArray Response::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

}  // namespace http

namespace {

void ensureCurlGlobal() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

QString& extraCaSetting() {
  static QString path = qEnvironmentVariable("VELMORA_EXTRA_CA_FILE");
  return path;
}

// The system roots followed by the extra certificate, as one PEM bundle for curl.
// Empty when no extra file is set (curl then uses the system roots alone).
const QByteArray& caBundle() {
  static QString builtFor;
  static QByteArray bundle;
  const QString& extra = extraCaSetting();
  if (extra == builtFor) return bundle;
  builtFor = extra;
  bundle.clear();
  if (extra.isEmpty()) return bundle;
  QByteArray pem;
  if (CURL* probe = curl_easy_init()) {
    char* systemFile = nullptr;
    if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &systemFile) == CURLE_OK && systemFile) {
      QFile f(QString::fromLocal8Bit(systemFile));
      if (f.open(QIODevice::ReadOnly)) pem = f.readAll();
    }
    curl_easy_cleanup(probe);
  }
  QFile f(extra);
  if (f.open(QIODevice::ReadOnly)) {
    if (!pem.isEmpty() && !pem.endsWith('\n')) pem.append('\n');
    pem.append(f.readAll());
  }
  bundle = pem;
  return bundle;
}

struct StoreRelease {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using StorePtr = std::unique_ptr<X509_STORE, StoreRelease>;

// The roots of caBundle() read once into one certificate store that every connection
// shares (each holds a reference): given as a blob, curl would read the whole bundle again
// at each TLS handshake, a hundred and more certificates each time. Null without a bundle
// or when it holds no certificate.
X509_STORE* sharedTrustStore(const QByteArray& bundle) {
  static std::mutex lock;
  static QByteArray builtFrom;
  static StorePtr store;
  // Stores replaced when the extra certificate changes stay: a transfer set up before may
  // still hand one to its connection.
  static std::vector<StorePtr> retired;
  const std::lock_guard<std::mutex> hold(lock);
  if (bundle.isEmpty()) return nullptr;
  // caBundle() makes a new bundle only when the setting changes: the same data is the
  // same bundle, told without comparing its hundreds of kilobytes at each transfer
  if (store && builtFrom.isSharedWith(bundle)) return store.get();
  builtFrom = bundle;
  if (store) retired.push_back(std::move(store));
  BIO* in = BIO_new_mem_buf(bundle.constData(), int(bundle.size()));
  if (!in) return nullptr;
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(in, nullptr, nullptr, nullptr);
  BIO_free(in);
  if (!infos) return nullptr;
  StorePtr made(X509_STORE_new());
  int roots = 0;
  for (int i = 0; made && i < sk_X509_INFO_num(infos); ++i) {
    const X509_INFO* info = sk_X509_INFO_value(infos, i);
    if (info->x509 && X509_STORE_add_cert(made.get(), info->x509) == 1) ++roots;
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  if (!made || roots == 0) return nullptr;
  // As curl sets up a store it reads: a certificate in the store is trusted even when it
  // is not a root (the extra certificate may be the service's own).
  X509_STORE_set_flags(made.get(), X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
  store = std::move(made);
  return store.get();
}

// What one read of a connection's socket may take. A reply of the order list is megabytes:
// read 16 KiB at a time (curl's and OpenSSL's defaults) it costs two or three system calls
// per TLS record (a poll, the record's header, its body) and as many turns through curl.
constexpr long kReceiveBufferBytes = 256 * 1024;

// curl's hook on each new TLS context. OpenSSL reads ahead of the record it decrypts, as much
// as its read buffer holds, so one read of the socket brings many records instead of two
// reads for each; the records read ahead are handed to curl by CurlLoop::drainTls(). With
// a shared store (`store` not null) the context takes it instead of reading roots of its own.
CURLcode useSharedTrustStore(CURL*, void* context, void* store) {
  auto* ssl = static_cast<SSL_CTX*>(context);
  SSL_CTX_set_read_ahead(ssl, 1);
  SSL_CTX_set_default_read_buffer_len(ssl, size_t(kReceiveBufferBytes));
  if (!store) return CURLE_OK;
  auto* roots = static_cast<X509_STORE*>(store);
  if (X509_STORE_up_ref(roots) != 1) return CURLE_SSL_CERTPROBLEM;
  SSL_CTX_set_cert_store(ssl, roots);
  return CURLE_OK;
}

// The TLS connection of a transfer when curl has one open for it through OpenSSL.
SSL* opensslOf(CURL* easy) {
  curl_tlssessioninfo* info = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info) return nullptr;
  if (info->backend != CURLSSLBACKEND_OPENSSL || !info->internals) return nullptr;
  return static_cast<SSL*>(info->internals);
}

// Whether the environment's proxy settings send this URL through a proxy (the same
// variables curl reads). Then curl connects to the proxy and no resolution of ours runs.
bool noProxyMatches(const QString& host, const QByteArray& list) {
  const QString h = host.toLower();
  for (QByteArray entry : list.split(',')) {
    entry = entry.trimmed();
    if (entry.isEmpty()) continue;
    if (entry == "*") return true;
    QString e = QString::fromLatin1(entry).toLower();
    if (e.startsWith('.')) e = e.mid(1);
    if (e.startsWith('[') && e.endsWith(']')) e = e.mid(1, e.size() - 2);
    if (h == e || h.endsWith(QLatin1Char('.') + e)) return true;
  }
  return false;
}

bool proxyApplies(const QUrl& url) {
  const bool secure = url.scheme() == QLatin1String("https");
  QByteArray proxy = secure ? qgetenv("https_proxy") : qgetenv("http_proxy");
  if (proxy.isEmpty() && secure) proxy = qgetenv("HTTPS_PROXY");
  if (proxy.isEmpty()) proxy = qgetenv("all_proxy");
  if (proxy.isEmpty()) proxy = qgetenv("ALL_PROXY");
  if (proxy.trimmed().isEmpty()) return false;
  QByteArray noProxy = qgetenv("no_proxy");
  if (noProxy.isEmpty()) noProxy = qgetenv("NO_PROXY");
  return !noProxyMatches(url.host(), noProxy);
}

bool isToken(const QByteArray& text) {
  if (text.isEmpty()) return false;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u >= 127 || std::strchr("()<>@,;:\\\"/[]?={}", c)) return false;
  }
  return true;
}

bool hasLineBreak(const QByteArray& text) {
  return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

// Failures of opening the connection to one address: the next address is tried.
bool isConnectFailure(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return true;
    default:
      return false;
  }
}

// ---- The transport thread ------------------------------------------------------------
// Every engine runs its curl multi handle, its sockets and curl's own wake-up timer on a
// thread of its own, with its own event loop: the bytes are read, decrypted and gathered
// there. Everything a caller sees (the exchange's result, its streaming callbacks, its
// deadline, its cancellation, the name lookups) stays on the UI thread, in CurlEngine.

// One attempt of an exchange as the UI thread hands it to the transport thread: everything
// curl is told, copied, so the two threads share nothing but the message.
struct AttemptSpec {
  quint64 id = 0;
  int attempt = 0;
  QByteArray url;
  QByteArray method;
  http::Headers headers;
  QByteArray body;
  QByteArray connectTo;  // "::address:port", or empty to leave resolution to curl
  qint64 connectTimeoutMs = 0;
  qint64 maxBodyBytes = 0;
  bool streams = false;
  QByteArray bundle;            // the CA bundle (empty: the system roots)
  X509_STORE* roots = nullptr;  // the shared store read from it, kept for the whole run
};

// How an attempt ended, handed back to the UI thread.
struct AttemptEnd {
  CURLcode code = CURLE_OK;
  http::Response response;
  bool connectPhase = false;  // failed while opening the connection: the next address may do
  QString message;
};

// An attempt on the transport thread.
struct Attempt {
  AttemptSpec spec;
  http::Response response;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  curl_slist* connectTo = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  bool statusSeen = false;
  bool headersDone = false;
  bool headPending = false;
  bool bodyTooLarge = false;
  qint64 received = 0;                     // bytes of head and body handed over by curl
  curl_socket_t socket = CURL_SOCKET_BAD;  // the connection curl watches for this attempt
  QByteArray pendingData;
};

class CurlEngine;

// The multi handle and its sockets; lives on the transport thread, and every member runs
// there. What it learns goes to the engine on the UI thread through `deliver`.
class CurlLoop : public QObject {
 public:
  using Deliver = std::function<void(std::function<void(CurlEngine&)>)>;

  explicit CurlLoop(Deliver deliver) : deliver_(std::move(deliver)), curlTimer_(this) {
    // curl keeps its own time (connect limits, retries): this timer only wakes it when it
    // asks. The deadlines callers see run on the engine's clock on the UI thread.
    curlTimer_.setSingleShot(true);
    QObject::connect(&curlTimer_, &QTimer::timeout, this, [this] { drive(CURL_SOCKET_TIMEOUT, 0); });
  }

  ~CurlLoop() override { shutdownMulti(); }

  void start(const AttemptSpec& spec);
  // Abandons the attempt of this exchange, if it still runs; nothing more is told of it.
  void remove(quint64 id) {
    auto it = attempts_.find(id);
    if (it == attempts_.end()) return;
    auto a = it->second;
    attempts_.erase(it);
    release(*a);
  }
  // Drops every attempt and every connection.
  void reset() {
    auto running = std::move(attempts_);
    attempts_.clear();
    for (auto& [id, a] : running) release(*a);
    shutdownMulti();
  }

 private:
  struct Watch {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
  };

  bool ensureMulti() {
    if (multi_) return true;
    multi_ = curl_multi_init();
    if (!multi_) return false;
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlLoop::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlLoop::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    return true;
  }

  void shutdownMulti() {
    if (!multi_) return;
    curlTimer_.stop();
    curl_multi_cleanup(multi_);
    multi_ = nullptr;
    for (auto& [fd, w] : sockets_) dropWatch(w);
    sockets_.clear();
  }

  static void dropWatch(Watch& w) {
    for (QSocketNotifier* n : {w.read, w.write}) {
      if (!n) continue;
      n->setEnabled(false);
      n->deleteLater();
    }
    w = {};
  }

  static int onSocket(CURL* easy, curl_socket_t s, int what, void* userp, void*) {
    Attempt* a = nullptr;
    if (easy && curl_easy_getinfo(easy, CURLINFO_PRIVATE, &a) == CURLE_OK && a) {
      a->socket = what == CURL_POLL_REMOVE ? CURL_SOCKET_BAD : s;
    }
    static_cast<CurlLoop*>(userp)->watch(s, what);
    return 0;
  }

  static int onTimer(CURLM*, long timeoutMs, void* userp) {
    auto* self = static_cast<CurlLoop*>(userp);
    if (timeoutMs < 0) {
      self->curlTimer_.stop();
    } else {
      self->curlTimer_.start(int(std::min<long>(timeoutMs, std::numeric_limits<int>::max())));
    }
    return 0;
  }

  void watch(curl_socket_t s, int what) {
    if (what == CURL_POLL_REMOVE) {
      auto it = sockets_.find(s);
      if (it != sockets_.end()) {
        dropWatch(it->second);
        sockets_.erase(it);
      }
      return;
    }
    Watch& w = sockets_[s];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !w.read) {
      w.read = new QSocketNotifier(static_cast<qintptr>(s), QSocketNotifier::Read, this);
      QObject::connect(w.read, &QSocketNotifier::activated, this, [this, s] { drive(s, CURL_CSELECT_IN); });
    }
    if (wantWrite && !w.write) {
      w.write = new QSocketNotifier(static_cast<qintptr>(s), QSocketNotifier::Write, this);
      QObject::connect(w.write, &QSocketNotifier::activated, this, [this, s] { drive(s, CURL_CSELECT_OUT); });
    }
    if (w.read) w.read->setEnabled(wantRead);
    if (w.write) w.write->setEnabled(wantWrite);
  }

  // Lets curl do its work, then hands what arrived to the UI thread: first what the
  // streaming callbacks get, then the ends, in that order.
  void drive(curl_socket_t s, int events) {
    if (!multi_) return;
    int running = 0;
    curl_multi_socket_action(multi_, s, events, &running);
    drainTls();

    std::vector<std::pair<std::shared_ptr<Attempt>, CURLcode>> done;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Attempt* raw = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
      if (!raw) continue;
      auto it = attempts_.find(raw->spec.id);
      if (it != attempts_.end()) done.emplace_back(it->second, msg->data.result);
    }
    for (auto& [id, a] : attempts_) {
      if (a->headPending || !a->pendingData.isEmpty()) hand(*a);
    }
    for (auto& [a, code] : done) end(a, code);
  }

  // curl asks OpenSSL only for the record it is decrypting, then polls the socket: records
  // OpenSSL read ahead would wait there until more bytes arrive. They are handed on here,
  // for as long as curl takes them.
  void drainTls() {
    std::vector<quint64> stalled;  // a record still partly on its way: the socket wakes us
    for (int round = 0; round < 256 && multi_; ++round) {
      std::shared_ptr<Attempt> ready;
      curl_socket_t socket = CURL_SOCKET_BAD;
      for (auto& [id, a] : attempts_) {
        if (!a->easy || std::find(stalled.begin(), stalled.end(), id) != stalled.end()) continue;
        if (a->socket == CURL_SOCKET_BAD) continue;
        SSL* ssl = opensslOf(a->easy);
        if (!ssl || SSL_has_pending(ssl) != 1) continue;
        socket = a->socket;
        ready = a;
        break;
      }
      if (!ready) return;
      const qint64 before = ready->received;
      int running = 0;
      curl_multi_socket_action(multi_, socket, CURL_CSELECT_IN, &running);
      if (ready->received == before) stalled.push_back(ready->spec.id);
    }
  }

  // Hands the head and the chunk gathered so far to the UI thread.
  void hand(Attempt& a);

  void end(const std::shared_ptr<Attempt>& a, CURLcode code) {
    AttemptEnd out;
    out.code = code;
    if (code == CURLE_OK) {
      if (!a->statusSeen) {
        long status = 0;
        curl_easy_getinfo(a->easy, CURLINFO_RESPONSE_CODE, &status);
        a->response.status = int(status);
      }
      out.response = std::move(a->response);
    } else {
      curl_off_t pretransfer = 0;
      curl_easy_getinfo(a->easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
      out.message = QString::fromUtf8(curl_easy_strerror(code));
      if (a->errorBuffer[0]) out.message += QStringLiteral(": ") + QString::fromUtf8(a->errorBuffer);
      if (a->bodyTooLarge) out.message = QStringLiteral("reply body over the size limit");
      out.connectPhase = !a->statusSeen && pretransfer == 0 && isConnectFailure(code);
    }
    attempts_.erase(a->spec.id);
    release(*a);
    post(a->spec.id, a->spec.attempt, std::move(out));
  }

  void post(quint64 id, int attempt, AttemptEnd out);

  void fail(const std::shared_ptr<Attempt>& a, const QString& message) {
    attempts_.erase(a->spec.id);
    release(*a);
    AttemptEnd out;
    out.code = CURLE_FAILED_INIT;
    out.message = message;
    post(a->spec.id, a->spec.attempt, std::move(out));
  }

  void release(Attempt& a) {
    if (a.easy) {
      if (multi_) curl_multi_remove_handle(multi_, a.easy);
      curl_easy_cleanup(a.easy);
      a.easy = nullptr;
    }
    if (a.headerList) curl_slist_free_all(a.headerList);
    if (a.connectTo) curl_slist_free_all(a.connectTo);
    a.headerList = nullptr;
    a.connectTo = nullptr;
  }

  static size_t onHeaderLine(char* data, size_t size, size_t count, void* userp) {
    auto* a = static_cast<Attempt*>(userp);
    const size_t len = size * count;
    a->received += qint64(len);
    QByteArray line(data, static_cast<qsizetype>(len));
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line.startsWith("HTTP/")) {
      const QList<QByteArray> parts = line.split(' ');
      a->response.status = parts.size() > 1 ? parts[1].toInt() : 0;
      a->response.headers.clear();
      a->statusSeen = true;
      a->headersDone = false;
      return len;
    }
    if (a->headersDone) return len;  // trailers
    if (line.isEmpty()) {
      if (a->statusSeen && (a->response.status >= 200 || a->response.status < 100)) {
        a->headersDone = true;
        a->headPending = true;
      }
      return len;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) a->response.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    return len;
  }

  static constexpr qint64 kMaxReserve = 32 * 1024 * 1024;

  static size_t onBody(char* data, size_t size, size_t count, void* userp) {
    auto* a = static_cast<Attempt*>(userp);
    const size_t len = size * count;
    a->received += qint64(len);
    if (a->spec.streams) {
      a->pendingData.append(data, static_cast<qsizetype>(len));
    } else {
      const qint64 limit = a->spec.maxBodyBytes;
      QByteArray& body = a->response.body;
      if (limit > 0 && qint64(body.size()) + qint64(len) > limit) {
        a->bodyTooLarge = true;
        return 0;  // curl ends the transfer with a write error
      }
      if (body.isEmpty()) {
        // a page of a busy centre's orders is megabytes: made once at its told length
        // (within the limit, and never more than kMaxReserve for a length a peer claims)
        curl_off_t told = -1;
        if (curl_easy_getinfo(a->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &told) == CURLE_OK && told > 0) {
          const qint64 cap = limit > 0 ? std::min(limit, kMaxReserve) : kMaxReserve;
          body.reserve(qsizetype(std::min<qint64>(told, cap)));
        }
      }
      body.append(data, static_cast<qsizetype>(len));
    }
    return len;
  }

  Deliver deliver_;
  QTimer curlTimer_;
  CURLM* multi_ = nullptr;
  std::map<curl_socket_t, Watch> sockets_;
  std::map<quint64, std::shared_ptr<Attempt>> attempts_;
};

void CurlLoop::start(const AttemptSpec& spec) {
  auto a = std::make_shared<Attempt>();
  a->spec = spec;
  attempts_[spec.id] = a;
  CURL* easy = ensureMulti() ? curl_easy_init() : nullptr;
  if (!easy) {
    fail(a, QStringLiteral("curl başlatılamadı"));
    return;
  }
  a->easy = easy;
  curl_easy_setopt(easy, CURLOPT_URL, spec.url.constData());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, a.get());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, a->errorBuffer);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (spec.connectTimeoutMs > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(spec.connectTimeoutMs));
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  const bool hooked = curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &useSharedTrustStore) == CURLE_OK;
  if (hooked) curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, spec.roots);
  if (hooked && spec.roots) {
    // curl reads no file of its own; the hook hands each connection the shared roots.
    curl_easy_setopt(easy, CURLOPT_CAINFO, static_cast<char*>(nullptr));
    curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr));
  } else if (!spec.bundle.isEmpty()) {
    curl_blob blob{const_cast<char*>(spec.bundle.constData()), static_cast<size_t>(spec.bundle.size()), CURL_BLOB_COPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
  }
  if (!spec.connectTo.isEmpty()) {
    a->connectTo = curl_slist_append(nullptr, spec.connectTo.constData());
    curl_easy_setopt(easy, CURLOPT_CONNECT_TO, a->connectTo);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  }
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlLoop::onHeaderLine);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, a.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlLoop::onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, a.get());

  const QByteArray& method = spec.method;
  bool sendsBody = !spec.body.isEmpty();
  if (method == "GET" && !sendsBody) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    if (method == "POST" || method == "PUT" || method == "PATCH") sendsBody = true;
    if (sendsBody) {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(spec.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, a->spec.body.constData());
    }
  }

  bool hasContentType = false;
  bool hasExpect = false;
  curl_slist* list = nullptr;
  for (const auto& [name, value] : spec.headers) {
    if (name.compare("content-type", Qt::CaseInsensitive) == 0) hasContentType = true;
    if (name.compare("expect", Qt::CaseInsensitive) == 0) hasExpect = true;
    const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
    list = curl_slist_append(list, line.constData());
  }
  // Send only what the caller asked for: no form content type, no 100-continue wait.
  if (sendsBody && !hasContentType) list = curl_slist_append(list, "Content-Type:");
  if (!hasExpect) list = curl_slist_append(list, "Expect:");
  a->headerList = list;
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

  if (curl_multi_add_handle(multi_, easy) != CURLM_OK) fail(a, QStringLiteral("curl isteği başlatılamadı"));
}

// An exchange as the UI thread keeps it: the caller's request with its callbacks, its
// promise, its deadline and the addresses still to try.
struct Exchange {
  quint64 id = 0;
  http::Request request;
  Promise<http::Response> promise;
  QString host;
  int port = 0;
  bool useAddresses = false;
  resilient_dns::Addresses addresses;
  int nextAddress = 0;
  std::exception_ptr lastError;
  int attempt = 0;       // the attempt the transport thread runs or last ran
  bool running = false;  // an attempt is on the transport thread
  bool finished = false;
  QPointer<Timer> deadline;
};

// The engine on the UI thread: every exchange's state, its promise, deadline and callbacks.
// The bytes are moved by its CurlLoop on the transport thread, started at the first send.
class CurlEngine : public QObject, public std::enable_shared_from_this<CurlEngine> {
 public:
  CurlEngine(qint64 connectTimeoutMs, ResilientDns* dns) : connectTimeoutMs_(connectTimeoutMs), dns_(dns) {
    ensureCurlGlobal();
  }

  ~CurlEngine() override {
    shutdown();
    stopLoop();
  }

  void setConnectTimeout(qint64 ms) { connectTimeoutMs_ = ms; }
  void setClock(Clock* clock) { clock_ = clock; }

  http::Call send(http::Request request) {
    auto t = std::make_shared<Exchange>();
    t->id = ++lastId_;
    t->request = std::move(request);
    http::Call call;
    call.result = t->promise.task();
    std::weak_ptr<CurlEngine> weakSelf = weak_from_this();
    const quint64 id = t->id;
    call.cancel = [weakSelf, id] {
      if (auto self = weakSelf.lock()) self->cancel(id, http::ErrorKind::Cancelled, "İstek iptal edildi");
    };

    const QUrl& url = t->request.url;
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
      t->promise.rejectWith(
          http::Error(http::ErrorKind::Network, "Desteklenmeyen adres: " + url.toString().toStdString()));
      return call;
    }
    if (!isToken(t->request.method)) {
      t->promise.rejectWith(http::Error(http::ErrorKind::Network, "Geçersiz istek yöntemi"));
      return call;
    }
    for (const auto& [name, value] : t->request.headers) {
      if (!isToken(name) || hasLineBreak(value)) {
        t->promise.rejectWith(http::Error(http::ErrorKind::Network, "Geçersiz istek başlığı"));
        return call;
      }
    }
    t->host = url.host(QUrl::FullyEncoded);
    t->port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    transfers_[t->id] = t;

    if (t->request.timeoutMs > 0) {
      t->deadline = clock_->singleShot(t->request.timeoutMs, this, [this, id] {
        cancel(id, http::ErrorKind::Timeout, "İstek zaman aşımına uğradı");
      });
    }

    if (!dns_ || proxyApplies(url)) {
      startAttempt(t);
      return call;
    }
    t->useAddresses = true;
    std::weak_ptr<Exchange> weakT = t;
    Task<resilient_dns::Addresses> lookup = dns_->resolve(url.host());
    lookup.then(this, [this, weakT](const Task<resilient_dns::Addresses>& done) {
      auto t = weakT.lock();
      if (!t || t->finished) return;
      try {
        t->addresses = done.get();
      } catch (const http::Error&) {
        fail(t, std::current_exception());
        return;
      } catch (const std::exception& e) {
        fail(t, std::make_exception_ptr(http::Error(http::ErrorKind::Network, e.what())));
        return;
      }
      startAttempt(t);
    });
    return call;
  }

  // Every exchange fails as cancelled and every connection is dropped.
  void closeAll() {
    failAll();
    if (loop_) toLoop([](CurlLoop& loop) { loop.reset(); });
  }

  void shutdown() { failAll(); }

  // From the transport thread, in the order it found them: an attempt's head and body chunk
  // for the streaming callbacks, then its end.
  void handed(quint64 id, int attempt, std::optional<http::Response> head, const QByteArray& chunk) {
    auto t = current(id, attempt);
    if (!t) return;
    if (head && t->request.onHeaders) t->request.onHeaders(*head);
    if (t->finished) return;
    if (!chunk.isEmpty() && t->request.onData) t->request.onData(chunk);
  }

  void ended(quint64 id, int attempt, AttemptEnd end) {
    auto t = current(id, attempt);
    if (!t) return;
    t->running = false;
    if (end.code == CURLE_OK) {
      t->finished = true;
      transfers_.erase(t->id);
      stopDeadline(t);
      t->promise.resolve(std::move(end.response));
      return;
    }
    auto error = std::make_exception_ptr(http::Error(http::ErrorKind::Network, end.message.toStdString()));
    if (t->useAddresses && end.connectPhase) {
      t->lastError = error;
      startAttempt(t);
      return;
    }
    fail(t, error);
  }

 private:
  std::shared_ptr<Exchange> current(quint64 id, int attempt) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return nullptr;
    auto t = it->second;
    if (t->finished || !t->running || t->attempt != attempt) return nullptr;
    return t;
  }

  void failAll() {
    auto running = transfers_;
    for (auto& [id, t] : running) {
      fail(t, std::make_exception_ptr(http::Error(http::ErrorKind::Cancelled, "Bağlantı kapatıldı")));
    }
  }

  // Runs job on the transport thread, in the order asked; starts the thread at first use.
  void toLoop(std::function<void(CurlLoop&)> job) {
    if (!loop_) {
      if (!thread_) {
        thread_ = std::make_unique<QThread>();
        thread_->setObjectName(QStringLiteral("http"));
        std::weak_ptr<CurlEngine> weakSelf = weak_from_this();
        loop_ = new CurlLoop([weakSelf](std::function<void(CurlEngine&)> step) {
          async_detail::toUiThread([weakSelf, step = std::move(step)] {
            if (auto self = weakSelf.lock()) step(*self);
          });
        });
        loop_->moveToThread(thread_.get());
        QObject::connect(thread_.get(), &QThread::finished, loop_, &QObject::deleteLater);
        thread_->start();
      } else {
        return;  // stopped
      }
    }
    CurlLoop* loop = loop_;
    QMetaObject::invokeMethod(
        loop, [loop, job = std::move(job)] { job(*loop); }, Qt::QueuedConnection);
  }

  // Ends the transport thread: its connections are dropped there, and it is waited for.
  void stopLoop() {
    if (!thread_) return;
    if (loop_) {
      CurlLoop* loop = loop_;
      loop_ = nullptr;
      QMetaObject::invokeMethod(
          loop,
          [loop] {
            loop->reset();
            QThread::currentThread()->quit();
          },
          Qt::QueuedConnection);
    }
    thread_->wait();
  }

  void startAttempt(const std::shared_ptr<Exchange>& t) {
    if (t->finished) return;
    AttemptSpec spec;
    if (t->useAddresses) {
      if (t->nextAddress >= t->addresses.size()) {
        if (t->lastError) {
          fail(t, t->lastError);
        } else {
          fail(t, std::make_exception_ptr(resilient_dns::SocketError("Bağlantı kurulamadı: " + t->host, t->port)));
        }
        return;
      }
      const QHostAddress address = t->addresses[t->nextAddress++];
      QString literal = address.toString();
      if (address.protocol() == QAbstractSocket::IPv6Protocol) literal = '[' + literal + ']';
      // Any host and port of this exchange go to this address; TLS still checks the host name.
      spec.connectTo = "::" + literal.toLatin1() + ':' + QByteArray::number(t->port);
    }
    const http::Request& r = t->request;
    spec.id = t->id;
    spec.attempt = ++t->attempt;
    spec.url = r.url.toEncoded();
    spec.method = r.method;
    spec.headers = r.headers;
    spec.body = r.body;
    spec.connectTimeoutMs = connectTimeoutMs_;
    spec.maxBodyBytes = r.maxBodyBytes;
    spec.streams = bool(r.onData);
    spec.bundle = caBundle();
    spec.roots = sharedTrustStore(spec.bundle);
    t->running = true;
    toLoop([spec = std::move(spec)](CurlLoop& loop) { loop.start(spec); });
  }

  void stopDeadline(const std::shared_ptr<Exchange>& t) {
    if (t->deadline) {
      t->deadline->stop();
      t->deadline->deleteLater();
    }
    t->deadline = nullptr;
  }

  void fail(const std::shared_ptr<Exchange>& t, std::exception_ptr error) {
    if (t->finished) return;
    t->finished = true;
    if (t->running) {
      t->running = false;
      toLoop([id = t->id](CurlLoop& loop) { loop.remove(id); });
    }
    transfers_.erase(t->id);
    stopDeadline(t);
    t->promise.reject(std::move(error));
  }

  void cancel(quint64 id, http::ErrorKind kind, const char* message) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    auto t = it->second;
    fail(t, std::make_exception_ptr(http::Error(kind, message)));
  }

  qint64 connectTimeoutMs_;
  ResilientDns* dns_;
  Clock* clock_ = &systemClock();
  std::unique_ptr<QThread> thread_;
  CurlLoop* loop_ = nullptr;  // lives on thread_, deleted there when it ends
  std::map<quint64, std::shared_ptr<Exchange>> transfers_;
  quint64 lastId_ = 0;
};

void CurlLoop::hand(Attempt& a) {
  std::optional<http::Response> head;
  if (a.headPending) {
    a.headPending = false;
    head = a.response;
  }
  QByteArray chunk = std::move(a.pendingData);
  a.pendingData = QByteArray();
  deliver_([id = a.spec.id, attempt = a.spec.attempt, head = std::move(head), chunk = std::move(chunk)](
               CurlEngine& engine) mutable { engine.handed(id, attempt, std::move(head), chunk); });
}

void CurlLoop::post(quint64 id, int attempt, AttemptEnd out) {
  deliver_(
      [id, attempt, out = std::move(out)](CurlEngine& engine) mutable { engine.ended(id, attempt, std::move(out)); });
}

class CurlClient : public http::Client {
 public:
  CurlClient(qint64 connectTimeoutMs, ResilientDns* dns, Clock* clock)
      : engine_(new CurlEngine(connectTimeoutMs, dns), [](CurlEngine* e) {
          // The engine may be released while one of its own notifiers is signalling.
          e->shutdown();
          e->deleteLater();
        }) {
    if (clock) engine_->setClock(clock);
  }
  ~CurlClient() override { engine_->closeAll(); }

  http::Call send(http::Request request) override { return engine_->send(std::move(request)); }
  void close() override { engine_->closeAll(); }
  void setConnectionTimeout(qint64 ms) override { engine_->setConnectTimeout(ms); }

 private:
  std::shared_ptr<CurlEngine> engine_;
};

}  // namespace

namespace http_client {

std::shared_ptr<http::Client> createCurlClient(qint64 connectionTimeoutMs, ResilientDns* dns,
                                               Clock* clock) {
  return std::make_shared<CurlClient>(connectionTimeoutMs, dns, clock);
}

std::shared_ptr<http::Client> createPlainHttpClient(qint64 connectionTimeoutMs) {
  return createCurlClient(connectionTimeoutMs, nullptr);
}

std::shared_ptr<http::Client> createDesktopHttpClient(qint64 connectionTimeoutMs,
                                                      std::shared_ptr<http::Client> transport) {
  if (transport) {
    transport->setConnectionTimeout(connectionTimeoutMs);
    return transport;
  }
  return createCurlClient(connectionTimeoutMs, &ResilientDns::instance());
}

std::shared_ptr<http::Client> mapHttpClient() {
  static std::shared_ptr<http::Client> client = createDesktopHttpClient(10000);
  return client;
}

void setExtraCaFile(const QString& path) { extraCaSetting() = path; }

QString extraCaFile() { return extraCaSetting(); }

}  // namespace http_client
