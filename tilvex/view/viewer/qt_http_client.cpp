/*
 * Sends HTTP GET requests through Qt's network manager and settles the returned future when the
 * reply finishes, so the caller gets that future at once.
 */
#include "qt_http_client.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace tilvex_viewer {

tilvex::Future<tilvex::HttpResponse> QtHttpClient::get(const tilvex::HttpRequest& request) {
  tilvex::Promise<tilvex::HttpResponse> promise;
  QNetworkRequest r(request.url);
  for (const auto& [name, value] : request.headers) r.setRawHeader(name, value);
  // At least 1, because Qt takes a transfer timeout of 0 as no timeout; the upper bound keeps the
  // cast to int from overflowing.
  r.setTransferTimeout(int(std::clamp<std::int64_t>(request.timeoutMs, 1, INT32_MAX)));
  r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = manager_.get(r);
  const std::int64_t limit = request.maxBodyBytes;
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise, limit]() mutable {
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status code no HTTP answer arrived, which is a transport error; a 404 has one and
    // goes to the caller as a normal response.
    if (!status.isValid()) {
      promise.setError(std::make_exception_ptr(tilvex::HttpTransportError(reply->errorString().toStdString())));
      return;
    }
    tilvex::HttpResponse response;
    response.status = status.toInt();
    response.body = reply->readAll();
    if (response.body.size() > limit) {
      promise.setError(std::make_exception_ptr(tilvex::HttpTransportError("body over its limit")));
      return;
    }
    promise.setValue(std::move(response));
  });
  return promise.future();
}

}  // namespace tilvex_viewer
