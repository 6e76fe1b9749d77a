/*
 * Gives callers of a transport one way to see failure, a failed future, whether the URL was
 * unusable, the client threw or the body was too large. A process-wide slot holds the factory for
 * default clients. Two text helpers prepare URLs and errors for log lines.
 */
#include "tilvex/sources/http.h"

#include <QRegularExpression>

namespace tilvex {

namespace {
std::function<HttpClientPtr()>& factorySlot() {
  static std::function<HttpClientPtr()> factory;
  return factory;
}
}  // namespace

void setDefaultHttpClientFactory(std::function<HttpClientPtr()> factory) { factorySlot() = std::move(factory); }

HttpClientPtr makeDefaultHttpClient(const HttpClientPtr& fallback) {
  // No factory and a factory that returns null both lead to the fallback.
  if (auto& f = factorySlot()) {
    if (auto made = f()) return made;
  }
  return fallback;
}

namespace url_mask {
QString redact(const QString& text) {
  // "?key=abc&v=2" becomes "?key=***&v=2". A match runs on across spaces, so text joined behind a
  // URL can be masked with it.
  static const QRegularExpression pattern(QStringLiteral("(key|api_key|access_token)=[^&]+"));
  QString out = text;
  out.replace(pattern, QStringLiteral("\\1=***"));
  return out;
}
}  // namespace url_mask

QString errorText(const std::exception_ptr& error) {
  // Rethrowing a null pointer is undefined, so it is answered first.
  if (!error) return QStringLiteral("unknown error");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

Future<HttpResponse> checkedGet(HttpClient& client, const HttpRequest& request) {
  Future<HttpResponse> sent;
  try {
    if (!request.url.isValid() || request.url.scheme().isEmpty() || request.url.host().isEmpty()) {
      throw HttpTransportError("invalid URL " + request.url.toString().toStdString());
    }
    sent = client.get(request);
  } catch (...) {
    return Future<HttpResponse>::failed(std::current_exception());
  }
  Promise<HttpResponse> out;
  // Copied because the request may be gone when the answer arrives.
  const std::int64_t limit = request.maxBodyBytes;
  const QString url = request.url.toString();
  sent.then(nullptr, [out, limit, url](const Future<HttpResponse>& f) mutable {
    if (f.hasError()) {
      out.setError(f.error());
      return;
    }
    const HttpResponse& r = f.get();
    // A limit of zero or less turns the check off; a body of exactly the limit passes.
    if (limit > 0 && r.body.size() > limit) {
      out.setError(std::make_exception_ptr(HttpTransportError(
          "response body of " + std::to_string(r.body.size()) + " bytes is over the limit of " +
          std::to_string(limit) + " for " + url.toStdString())));
      return;
    }
    out.setValue(r);
  });
  return out.future();
}

}  // namespace tilvex
