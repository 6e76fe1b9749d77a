/*
 * Runs a Node service as a child process and drives it over loopback HTTP, blocking the caller
 * until each answer or time-out. start() has to succeed first: it reads the port, and with TLS the
 * certificate path, from the child's standard output, and every URL is built from those two
 * values. Test API calls go through control(), which adds the path prefix and reports failures on
 * stderr, then through http(), which waits in a local event loop. login() calls http() directly,
 * since its path lies outside that prefix.
 */
#include "support/dev_service.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace velmora::test {
namespace {

// The error-code overload reports bad syntax through ec instead of throwing. An empty body is an
// error too and gives null, the same result as a body holding the JSON literal null.
boost::json::value parseOrNull(const QByteArray& bytes) {
  boost::system::error_code ec;
  auto value = boost::json::parse(std::string_view(bytes.constData(), size_t(bytes.size())), ec);
  return ec ? boost::json::value(nullptr) : value;
}

QByteArray toBytes(const boost::json::value& v) {
  return QByteArray::fromStdString(boost::json::serialize(v));
}

// The returned view points into keep, so keep must outlive it and stay unchanged while the view is
// in use.
boost::json::string_view sv(const QString& s, std::string& keep) {
  keep = s.toStdString();
  return keep;
}

}  // namespace

DevService::DevService() = default;

// Pending client traffic is dropped before the process is killed. Waiting up to 5 s lets the child
// end before its QProcess is destroyed.
DevService::~DevService() {
  network_.reset();
  if (process_ && process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished(5000);
  }
}

// A second call while the service runs returns true at once and ignores extraArgs. On success
// port_ is set; on failure running() stays false.
bool DevService::start(const QStringList& extraArgs) {
  if (running()) return true;
  QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
  if (node.isEmpty()) node = QStandardPaths::findExecutable(QStringLiteral("nodejs"));
  if (node.isEmpty()) {
    std::fprintf(stderr, "DevService: node not found\n");
    return false;
  }
  process_ = std::make_unique<QProcess>();
  // The child's stderr goes straight to the test's own stderr, so only stdout is left to be
  // searched for the start-up lines.
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList args{QStringLiteral(VELMORA_DEVSERVICE_DIR "/server.js"), QStringLiteral("--port"), QStringLiteral("0"),
                   QStringLiteral("--test-api"), QStringLiteral("--exit-with-stdin")};
  args += extraArgs;
  process_->start(node, args);
  if (!process_->waitForStarted(5000)) {
    std::fprintf(stderr, "DevService: could not start node\n");
    return false;
  }

  // Output may arrive in pieces, so it is gathered here and searched again as a whole on every
  // read.
  QByteArray out;
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  static const QRegularExpression listening(QStringLiteral("LISTENING (\\d+)"));
  static const QRegularExpression certificate(QStringLiteral("CERTIFICATE ([^\\r\\n]+)"));
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  // A child that exits early ends the wait at once instead of using up the deadline.
  QObject::connect(process_.get(), &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(process_.get(), &QProcess::readyReadStandardOutput, &loop, [&] {
    out += process_->readAllStandardOutput();
    // LISTENING ends the wait, so the certificate line has to arrive before it or in the same
    // read. For example, "LISTENING 40123" sets port_ to 40123.
    const auto c = certificate.match(QString::fromUtf8(out));
    if (c.hasMatch()) certificate_ = c.captured(1).trimmed();
    const auto m = listening.match(QString::fromUtf8(out));
    if (m.hasMatch()) {
      port_ = m.captured(1).toInt();
      loop.quit();
    }
  });
  deadline.start(15000);
  if (port_ == 0) loop.exec();
  // The process outlives this call while the handler refers to locals of it, so later output must
  // no longer reach the handler.
  QObject::disconnect(process_.get(), nullptr, &loop, nullptr);
  if (port_ == 0) {
    std::fprintf(stderr, "DevService: no LISTENING line within 15 s: %s\n", out.constData());
    process_->kill();
    process_->waitForFinished(3000);
    return false;
  }
  return true;
}

// A live process is not enough: until its port has been read, there is no address to send requests
// to.
bool DevService::running() const { return process_ && process_->state() == QProcess::Running && port_ != 0; }

QUrl DevService::baseUrl() const {
  return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(tls() ? QStringLiteral("https") : QStringLiteral("http")).arg(port_));
}

QUrl DevService::apiUrl() const { return QUrl(baseUrl().toString() + QStringLiteral("/v1")); }

// Other events of the test, such as timers and queued slots, also run while this waits, so state
// may change across the call. A time-out leaves the result at its defaults: status 0, empty body,
// null json.
HttpResult DevService::http(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                            const QList<QPair<QByteArray, QByteArray>>& headers, int timeoutMs) {
  if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest request(QUrl(baseUrl().toString() + pathAndQuery));
  request.setRawHeader("Accept", "application/json");
  request.setRawHeader("Content-Type", "application/json");
  // Setting a raw header replaces an earlier one of the same name, so callers can override the two
  // defaults above.
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  // Redirects are not followed; the caller sees the 3xx answer itself.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (tls()) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // The certificate is added to the default authorities for this request alone; the
    // application's default configuration stays as it was.
    ssl.addCaCertificates(QSslCertificate::fromPath(certificate_));
    request.setSslConfiguration(ssl);
  }

  QNetworkReply* reply = network_->sendCustomRequest(request, method, body);
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(timeoutMs);
  // A reply that has already finished sends no further signal, and the loop would then run until
  // the deadline.
  if (!reply->isFinished()) loop.exec();

  HttpResult result;
  if (reply->isFinished()) {
    // A finished reply may still have failed to connect. The attribute is then unset and converts
    // to 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.json = parseOrNull(result.body);
  } else {
    reply->abort();
  }
  // Deletion waits for an event loop, so the reply is not destroyed while its own signals may
  // still be in progress.
  reply->deleteLater();
  return result;
}

// A null body sends no payload, while an empty object is sent as "{}". A status other than 200 is
// only printed, not thrown, and whatever JSON came back is returned, so callers must check the
// value.
boost::json::value DevService::control(const QByteArray& method, const QString& path, const boost::json::value& body) {
  const QByteArray payload = body.is_null() ? QByteArray() : toBytes(body);
  const HttpResult r = http(method, QStringLiteral("/__test/") + path, payload);
  if (r.status != 200) {
    std::fprintf(stderr, "DevService: %s /__test/%s answered %d %s\n", method.constData(), qPrintable(path), r.status,
                 r.body.constData());
  }
  return r.json;
}

void DevService::reset() { control("POST", QStringLiteral("reset")); }

boost::json::array DevService::requestLog(const QString& pathContains) {
  QString path = QStringLiteral("requests");
  // Encoding keeps characters such as & and ? inside the one parameter: "/v1/orders" becomes
  // "?path=%2Fv1%2Forders".
  if (!pathContains.isEmpty()) path += QStringLiteral("?path=") + QString::fromUtf8(QUrl::toPercentEncoding(pathContains));
  auto v = control("GET", path);
  // An answer that is not an array, including a failed call, gives an empty log.
  return v.is_array() ? v.as_array() : boost::json::array{};
}

void DevService::clearRequestLog() { control("DELETE", QStringLiteral("requests")); }

boost::json::value DevService::fault(const boost::json::object& spec) {
  return control("POST", QStringLiteral("faults"), spec);
}

// Apart from path, members are written only when set. The optional ones are tested for presence,
// not value, so times = 0 is sent, whereas delayMs = 0 is left out.
boost::json::value DevService::fault(const FaultSpec& f) {
  boost::json::object o;
  std::string keep;
  o["path"] = sv(f.path, keep);
  if (!f.method.isEmpty()) o["method"] = f.method.toStdString();
  if (f.times) o["times"] = *f.times;
  if (f.delayMs > 0) o["delayMs"] = f.delayMs;
  if (f.stall) o["stall"] = true;
  if (f.stallBody) o["stallBody"] = true;
  if (f.drop) o["drop"] = true;
  if (f.status) o["status"] = *f.status;
  if (f.body) o["body"] = *f.body;
  if (f.rawBody) o["rawBody"] = f.rawBody->toStdString();
  if (!f.contentType.isEmpty()) o["contentType"] = f.contentType.toStdString();
  if (f.badUtf8) o["badUtf8"] = true;
  if (f.wrongContentLength) o["wrongContentLength"] = *f.wrongContentLength;
  // The argument is a JSON object, so this selects the other overload, which posts it.
  return fault(o);
}

void DevService::clearFaults() { control("DELETE", QStringLiteral("faults")); }

// Lifetimes left unset are omitted from the request, as is the flag when false.
void DevService::setTokenExpiry(std::optional<double> accessSeconds, std::optional<double> refreshSeconds,
                                bool expireIssuedAccessTokens) {
  boost::json::object o;
  if (accessSeconds) o["accessTokenSeconds"] = *accessSeconds;
  if (refreshSeconds) o["refreshTokenSeconds"] = *refreshSeconds;
  if (expireIssuedAccessTokens) o["expireAccessTokens"] = true;
  control("POST", QStringLiteral("token-expiry"), o);
}

boost::json::value DevService::emitEvent(const QString& type, const boost::json::value& payload,
                                         const QString& organizationId) {
  boost::json::object o;
  o["type"] = type.toStdString();
  o["payload"] = payload;
  if (!organizationId.isEmpty()) o["organizationId"] = organizationId.toStdString();
  return control("POST", QStringLiteral("events"), o);
}

void DevService::freeze(bool frozen) {
  control("POST", QStringLiteral("simulation"), boost::json::object{{"frozen", frozen}});
}

void DevService::step(int ticks) {
  control("POST", QStringLiteral("simulation/step"), boost::json::object{{"ticks", ticks}});
}

boost::json::value DevService::state() { return control("GET", QStringLiteral("state")); }

// Every failure gives null: another status, a reply that is not an object, or one without "data".
// Nothing is printed.
boost::json::value DevService::login(const QString& email, const QString& password, const QString& role) {
  const boost::json::object body{{"email", email.toStdString()}, {"password", password.toStdString()},
                                 {"role", role.toStdString()}};
  const HttpResult r = http("POST", QStringLiteral("/v1/auth/login"), toBytes(body),
                            {{"X-Velmora-Device", "Windows%20%C2%B7%20Operasyon"}});
  if (r.status != 200 || !r.json.is_object()) return nullptr;
  const auto* data = r.json.as_object().if_contains("data");
  // The pointer refers into r, so the value is copied out before r goes away.
  return data ? *data : boost::json::value(nullptr);
}

}  // namespace velmora::test
