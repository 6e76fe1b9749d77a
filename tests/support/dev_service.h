#pragma once
// Test fixture around the local stand-in service (devservice/server.js): starts it on a
// free loopback port with its test API and drives that API synchronously.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <boost/json.hpp>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace velmora::test {

/** One injected fault. Unset members leave the normal behaviour in place. */
struct FaultSpec {
  QString path;                          // "/v1/auth/me", "/v1/orders*" or "re:<regex>"
  QString method;                        // empty: any method
  std::optional<int> times;              // how many requests it applies to; unset: all
  int delayMs = 0;                       // wait before answering (or before the other effects)
  bool stall = false;                    // never answer, keep the connection open
  bool stallBody = false;                // send the headers and half the body, then stall
  bool drop = false;                     // close the connection without answering
  std::optional<int> status;             // answer with this status ...
  std::optional<boost::json::value> body;  // ... and this JSON body (default: empty message)
  std::optional<QString> rawBody;        // ... or this text body
  QString contentType;                   // Content-Type of the injected answer
  bool badUtf8 = false;                  // body with malformed UTF-8
  std::optional<int> wrongContentLength; // declared length = real length + this
};

struct HttpResult {
  int status = 0;  // 0: no answer (connection failure or time-out)
  QByteArray body;
  boost::json::value json;  // null when the body is not JSON
};

class DevService {
 public:
  DevService();
  ~DevService();
  DevService(const DevService&) = delete;
  DevService& operator=(const DevService&) = delete;

  /** Launches the service and waits (at most 15 s) for it to listen. Extra switches are appended. */
  bool start(const QStringList& extraArgs = {});
  bool running() const;
  int port() const { return port_; }
  /** With "--tls": the service's test certificate (PEM), trusted by http() and by clients
   *  given http_client::setExtraCaFile(); empty otherwise. */
  QString certificateFile() const { return certificate_; }
  bool tls() const { return !certificate_.isEmpty(); }
  /** http://127.0.0.1:PORT (https:// with "--tls") */
  QUrl baseUrl() const;
  /** BASE/v1, the service client's base URL */
  QUrl apiUrl() const;

  // Test API.
  void reset();
  boost::json::array requestLog(const QString& pathContains = {});
  void clearRequestLog();
  boost::json::value fault(const FaultSpec& spec);
  boost::json::value fault(const boost::json::object& spec);
  void clearFaults();
  /** Lifetimes of tokens issued from now on; optionally expires the access tokens already issued. */
  void setTokenExpiry(std::optional<double> accessSeconds, std::optional<double> refreshSeconds = {},
                      bool expireIssuedAccessTokens = false);
  /** Sends one live event to the connected streams; returns the event with its id. */
  boost::json::value emitEvent(const QString& type, const boost::json::value& payload = boost::json::object{},
                               const QString& organizationId = {});
  void freeze(bool frozen);
  void step(int ticks = 1);
  boost::json::value state();
  /** Any test API call: method, path below "/__test/", JSON body. */
  boost::json::value control(const QByteArray& method, const QString& path,
                             const boost::json::value& body = nullptr);

  // Plain HTTP, synchronous (local event loop), bounded by timeoutMs.
  HttpResult http(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                  const QList<QPair<QByteArray, QByteArray>>& headers = {}, int timeoutMs = 15000);
  /** POST /v1/auth/login; returns the session (`data` of the reply), null on failure. */
  boost::json::value login(const QString& email, const QString& password,
                           const QString& role = QStringLiteral("CENTER_STAFF"));

  // Demo accounts of devservice/seed/users.json.
  static constexpr const char* kOwnerEmail = "sahip@velmora.test";
  static constexpr const char* kOwnerPassword = "Kadikoy.2026";
  static constexpr const char* kFinanceEmail = "finans@velmora.test";
  static constexpr const char* kFinancePassword = "Finans.2026";
  static constexpr const char* kOperationsEmail = "operasyon@velmora.test";
  static constexpr const char* kOperationsPassword = "Operasyon.2026";
  static constexpr const char* kViewerEmail = "izleyici@velmora.test";
  static constexpr const char* kViewerPassword = "Izleyici.2026";
  static constexpr const char* kAdminEmail = "yonetici@velmora.test";
  static constexpr const char* kAdminPassword = "Yonetici.2026";

 private:
  std::unique_ptr<QProcess> process_;
  std::unique_ptr<QNetworkAccessManager> network_;
  int port_ = 0;
  QString certificate_;
};

}  // namespace velmora::test
