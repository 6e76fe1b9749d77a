// Request side of Api: composing one exchange, deadlines, decoding, error sentences,
// the authenticated request with its retries, paging and rights.

#include "core/api.h"

#include "core/data.h"
#include "core/network_diagnostics.h"
#include "core/text_table.h"

#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace json = boost::json;

namespace api {

QString statusSentence(int status) {
  switch (status) {
    case 400:
    case 422:
      return QStringLiteral("Girilen bilgiler kabul edilmedi.");
    case 401:
      return QStringLiteral("Oturumunuz kapandı. Yeniden giriş yapın.");
    case 403:
      return QStringLiteral("Bu işlem için yetkiniz yok.");
    case 404:
      return QStringLiteral("Kayıt bulunamadı.");
    case 409:
      return QStringLiteral("Kayıt bu arada değişti. Sayfayı yenileyin.");
    case 413:
      return QStringLiteral("Gönderilen bilgi çok büyük.");
    case 429:
      return QStringLiteral("Çok fazla deneme yapıldı. Biraz bekleyin.");
    default:
      break;
  }
  if (status >= 500) return QStringLiteral("Sunucuda geçici bir sorun var.");
  return QStringLiteral("İşlem tamamlanamadı.");
}

bool _frameworkDefault(const QString& message) {
  static const QRegularExpression stock(
      QStringLiteral("^(Bad Request|Unauthorized|Forbidden|Not Found|Conflict|Payload Too Large|"
                     "Too Many Requests|Unprocessable Entity|Internal Server Error|Bad Gateway|"
                     "Service Unavailable|Gateway Timeout|ThrottlerException.*|"
                     "Cannot (GET|POST|PATCH|PUT|DELETE) .*)$"),
      QRegularExpression::CaseInsensitiveOption);
  return stock.match(message.trimmed()).hasMatch();
}

std::runtime_error failure(const QString& message) {
  return std::runtime_error(("Exception: " + message).toStdString());
}

QString friendlyError(const std::exception& error) {
  if (const auto* apiError = dynamic_cast<const ApiException*>(&error)) return apiError->message();
  // Only a plain general failure carries a sentence of its own; format errors, logic
  // errors and the like are never shown as they stand.
  if (typeid(error) == typeid(std::runtime_error)) {
    const QString text = QString::fromUtf8(error.what());
    static const QString prefix = QStringLiteral("Exception: ");
    if (text.startsWith(prefix)) return text.mid(prefix.size());
  }
  return QStringLiteral("Bir sorun oluştu.");
}

QString friendlyError(std::exception_ptr error) {
  if (!error) return QStringLiteral("Bir sorun oluştu.");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return friendlyError(e);
  } catch (...) {
  }
  return QStringLiteral("Bir sorun oluştu.");
}

namespace {
// What a refused segment is made of: a noncharacter, which no percent-encoded segment and
// no path text of the program holds, and which survives joining and QString::arg.
constexpr QChar kRefusedSegment(0xFFFF);
}  // namespace

QString segment(const QString& id) {
  // "." and ".." are unreserved and would move up the path, encoded or not; an empty
  // segment would fold into its neighbours.
  if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..")) return QString(kRefusedSegment);
  return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

bool refusedPath(const QString& path) { return path.contains(kRefusedSegment); }

ApiException invalidId() {
  return ApiException(QStringLiteral("Kayıt kimliği geçersiz."), 0, QStringLiteral("INVALID_ID"));
}

QString pathOf(std::initializer_list<QString> segments) {
  QString out;
  for (const QString& s : segments) {
    out += QLatin1Char('/');
    out += segment(s);
  }
  return out;
}

ApiException unreadableReply() {
  return ApiException(QStringLiteral("Sunucudan gelen yanıt okunamadı."), 0, QStringLiteral("BAD_REPLY"));
}

json::object recordOf(const json::value& reply) {
  // A text, a number or a list where the record belongs is no record: never an empty one.
  if (!reply.is_object()) throw unreadableReply();
  return reply.get_object();
}

const json::value& memberToRewrite(const json::object& record, std::string_view key, json::kind kind) {
  const json::value& v = data::member(record, key);
  if (!v.is_null() && v.kind() != kind) throw unreadableReply();
  return v;
}

const json::value& memberToRewrite(const json::value& record, std::string_view key, json::kind kind) {
  if (!record.is_object()) throw unreadableReply();
  return memberToRewrite(record.get_object(), key, kind);
}

QStringList idsToRewrite(const json::value& list) {
  QStringList out;
  if (list.is_null()) return out;
  const json::array* items = list.if_array();
  if (!items) throw unreadableReply();
  out.reserve(static_cast<qsizetype>(items->size()));
  for (const json::value& v : *items) {
    if (!v.is_string()) throw unreadableReply();
    out << data::textOf(v);
  }
  return out;
}

json::array idsToWrite(const QStringList& ids) {
  json::array out;
  out.reserve(static_cast<std::size_t>(ids.size()));
  for (const QString& id : ids) {
    if (refusedPath(segment(id))) throw invalidId();
    out.emplace_back(id.toStdString());
  }
  return out;
}

std::optional<json::object> changedRecord(const json::value& reply) {
  if (const json::object* o = reply.if_object()) return *o;
  return std::nullopt;
}

json::value stampAsRead(const json::value& stamp, Stamp kind, json::value missing) {
  if (stamp.is_null()) return missing;
  switch (kind) {
    case Stamp::version:
      if (stamp.is_int64() || stamp.is_uint64()) return stamp;
      if (stamp.is_double()) {
        const double d = stamp.get_double();
        if (std::isfinite(d) && d == std::trunc(d)) return stamp;
      }
      break;
    case Stamp::text:
      if (stamp.is_string()) return stamp;
      break;
  }
  throw unreadableReply();
}

Task<json::value> expectRecord(const Task<json::value>& read) {
  return read.next(nullptr, [](const Task<json::value>& t) {
    if (!t.get().is_object()) throw unreadableReply();
    return t.take();
  });
}

Task<json::value> expectList(const Task<json::value>& read) {
  return read.next(nullptr, [](const Task<json::value>& t) {
    if (!t.get().is_array()) throw unreadableReply();
    return t.take();
  });
}

json::array rowsOf(const json::value& reply) {
  if (!reply.is_array()) throw unreadableReply();
  return data::rows(reply);
}

bool transportAllowed(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return !url.host().isEmpty();
  if (scheme != QLatin1String("http")) return false;
  const QString host = url.host().toLower();
  if (host == QLatin1String("localhost") || host == QLatin1String("::1")) return true;
  // 127.0.0.0/8, written as four decimal parts.
  const QStringList parts = host.split(QLatin1Char('.'));
  if (parts.size() != 4 || parts[0] != QLatin1String("127")) return false;
  for (const QString& p : parts) {
    bool ok = false;
    const int n = p.toInt(&ok);
    if (!ok || n < 0 || n > 255 || p.size() > 3) return false;
  }
  return true;
}

namespace {

// The lower-case media type and the charset parameter (unquoted) of a Content-Type.
std::pair<QByteArray, QByteArray> mediaTypeAndCharset(const QByteArray& contentType) {
  const QList<QByteArray> parts = contentType.split(';');
  const QByteArray mediaType = parts.value(0).trimmed().toLower();
  QByteArray charset;
  for (int i = 1; i < parts.size(); ++i) {
    const QByteArray param = parts[i].trimmed();
    const int eq = param.indexOf('=');
    if (eq < 0) continue;
    if (param.left(eq).trimmed().toLower() != "charset") continue;
    charset = param.mid(eq + 1).trimmed();
    if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"')) {
      charset = charset.mid(1, charset.size() - 2);
    }
    break;
  }
  return {mediaType, charset};
}

}  // namespace

// True when decodeBody reads a body of this Content-Type as UTF-8.
bool decodesAsUtf8(const QByteArray& contentType) {
  const auto [mediaType, charset] = mediaTypeAndCharset(contentType);
  if (charset.isEmpty()) return mediaType == "application/json" || mediaType.endsWith("+json");
  return charset.compare("utf-8", Qt::CaseInsensitive) == 0;
}

QString decodeBody(const QByteArray& body, const QByteArray& contentType) {
  const auto [mediaType, charset] = mediaTypeAndCharset(contentType);
  if (charset.isEmpty()) {
    // JSON media types are UTF-8 by definition, whether plain or suffixed.
    if (mediaType == "application/json" || mediaType.endsWith("+json")) {
      return QString::fromUtf8(body);
    }
    return QString::fromLatin1(body);
  }
  QStringDecoder decoder(charset.constData());
  if (!decoder.isValid()) return QString::fromLatin1(body);
  return decoder.decode(body);
}

QString defaultBaseUrl() {
  const QString fromEnv = qEnvironmentVariable("VELMORA_API_URL").trimmed();
  QString base = fromEnv.isEmpty() ? QStringLiteral("https://api.velmora.com.tr") : fromEnv;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  if (!base.endsWith(QLatin1String("/v1"))) base += QLatin1String("/v1");
  return base;
}

}  // namespace api

namespace {

json::value parseOrNull(const QString& text, const json::storage_ptr& storage) {
  if (text.isEmpty()) return nullptr;
  boost::system::error_code ec;
  const QByteArray utf8 = text.toUtf8();
  json::value v = json::parse(json::string_view(utf8.constData(), size_t(utf8.size())), ec, storage);
  if (ec) return nullptr;
  return v;
}

// The object elements of a list that is no longer needed, others dropped (as data::rows
// reads them), moved out instead of copied.
json::array takeRows(json::value& list) {
  json::array out(list.storage());  // the same resource: the rows move, never copied
  if (json::array* items = list.if_array()) {
    out.reserve(items->size());
    for (json::value& item : *items) {
      if (item.is_object()) out.push_back(std::move(item));
    }
  }
  return out;
}

QString messageOf(const json::value& message) {
  if (message.is_array()) {
    QStringList lines;
    for (const auto& item : message.as_array()) lines << data::textOf(item);
    return lines.join(QLatin1Char('\n'));
  }
  return data::textOf(message);
}

}  // namespace

json::value api::parseBody(const QByteArray& body, const QByteArray& contentType, const json::storage_ptr& storage) {
  if (api::decodesAsUtf8(contentType)) {
    // Bytes that parse as they stand are valid UTF-8 without a byte order mark, so
    // decoding them to text and encoding that text again would give the same bytes:
    // they are parsed directly. Anything else takes the decoding path below.
    boost::system::error_code ec;
    json::value v = json::parse(json::string_view(body.constData(), size_t(body.size())), ec, storage);
    if (!ec) return v;
  }
  return parseOrNull(api::decodeBody(body, contentType), storage);
}

Api::Api(std::shared_ptr<http::Client> client, std::shared_ptr<SecureVault> vault, Clock& clock,
         QString baseUrl, QObject* parent)
    : QObject(parent),
      client_(std::move(client)),
      vault_(std::move(vault)),
      clock_(clock),
      baseUrl_(baseUrl.isEmpty() ? api::defaultBaseUrl() : std::move(baseUrl)),
      persistQueue_(resolvedTask()),
      financialQueue_(resolvedTask()) {
  while (baseUrl_.endsWith(QLatin1Char('/'))) baseUrl_.chop(1);
}

Api::~Api() = default;

void Api::dispose() {
  if (client_) client_->close();
}

namespace {

// What a request whose body reader threw fails with: a reader that fails ends its request
// like a reply that cannot be read (its own ApiException as it stands, anything else as
// api::unreadableReply()), so the caller gets one sentence and whatever waits on the
// request (a refresh) goes on.
std::exception_ptr readFailure(std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const ApiException&) {
    return thrown;
  } catch (...) {
    return std::make_exception_ptr(api::unreadableReply());
  }
}

}  // namespace

Task<Api::Value> Api::raw(const QString& path, const std::optional<Object>& body, const QString& method,
                          const http::Headers& headers, const QString& token, const QString& key,
                          json::storage_ptr storage, BodyReader reader) {
  if (api::refusedPath(path)) return Task<Value>::failedWith(api::invalidId());
  auto trace = std::make_shared<NetworkTrace>(method, path, &clock_);

  http::Request request;
  request.method = method.toLatin1();
  request.url = QUrl(baseUrl_ + path, QUrl::TolerantMode);
  if (!api::transportAllowed(request.url)) {
    // Nothing is sent: the password or token would travel in the clear.
    trace->mark(QStringLiteral("network-error"));
    return Task<Value>::failedWith(ApiException(
        QStringLiteral("Sunucu adresi güvenli değil; bağlantı kurulmadı."), 0, QStringLiteral("INSECURE")));
  }
  request.maxBodyBytes = kMaxReplyBytes;
  http::Headers composed;
  auto setHeader = [&composed](const QByteArray& name, const QByteArray& value) {
    for (auto& [k, v] : composed) {
      if (k.compare(name, Qt::CaseInsensitive) == 0) {
        v = value;
        return;
      }
    }
    composed.append({name, value});
  };
  setHeader("Accept", "application/json");
  setHeader("Content-Type", "application/json");
  if (!token.isEmpty()) setHeader("Authorization", "Bearer " + token.toUtf8());
  if (!key.isEmpty()) setHeader("Idempotency-Key", key.toUtf8());
  for (const auto& [name, value] : headers) setHeader(name, value);
  request.headers = composed;
  if (body) {
    const std::string text = json::serialize(*body);
    request.body = QByteArray(text.data(), qsizetype(text.size()));
  }
  // The deadline is kept by our own clock so it covers the whole exchange.
  request.timeoutMs = 0;
  // The trace times the headers when they arrive, not once the body is in.
  auto headersMarked = std::make_shared<bool>(false);
  request.onHeaders = [trace, headersMarked](const http::Response& head) {
    *headersMarked = true;
    trace->mark(QStringLiteral("headers"), head.status);
  };
  const qint64 deadline = method == QLatin1String("GET") ? kGetDeadlineMs : kOtherDeadlineMs;

  http::Call call = client_->send(std::move(request));
  auto timedOut = std::make_shared<bool>(false);
  auto cancel = call.cancel;
  QPointer<Timer> timer = clock_.singleShot(deadline, this, [timedOut, cancel] {
    *timedOut = true;
    if (cancel) cancel();
  });

  Promise<Value> promise;
  call.result.then(this, [this, promise, trace, timedOut, timer, storage, headersMarked,
                          reader = std::move(reader)](const Task<http::Response>& t) mutable {
    if (timer) {
      timer->stop();
      timer->deleteLater();
    }
    http::Response response;
    try {
      response = t.get();
    } catch (const http::Error& e) {
      if (*timedOut || e.kind() == http::ErrorKind::Timeout) {
        trace->mark(QStringLiteral("timeout"));
        promise.rejectWith(ApiException(
            QStringLiteral("Sunucu geç yanıt verdi. İşlem durumunu kontrol edin."), 0,
            QStringLiteral("TIMEOUT")));
      } else if (e.kind() == http::ErrorKind::Network) {
        trace->mark(QStringLiteral("network-error"));
        promise.rejectWith(
            ApiException(QStringLiteral("Bağlantı kurulamadı."), 0, QStringLiteral("NETWORK")));
      } else {
        promise.reject(std::current_exception());
      }
      return;
    } catch (...) {
      promise.reject(std::current_exception());
      return;
    }
    if (*timedOut) {
      // The deadline passed even though the transport still handed over a reply.
      trace->mark(QStringLiteral("timeout"));
      promise.rejectWith(
          ApiException(QStringLiteral("Sunucu geç yanıt verdi. İşlem durumunu kontrol edin."), 0,
                       QStringLiteral("TIMEOUT")));
      return;
    }
    if (!*headersMarked) trace->mark(QStringLiteral("headers"), response.status);
    if (response.body.size() > kMaxReplyBytes) {
      // A transport that does not keep the limit itself: the reply is not read.
      trace->mark(QStringLiteral("network-error"));
      promise.rejectWith(ApiException(QStringLiteral("Bağlantı kurulamadı."), 0, QStringLiteral("NETWORK")));
      return;
    }
    trace->mark(QStringLiteral("body"), response.status);
    const int status = response.status;
    const BodyReader read = reader && status >= 200 && status <= 299 ? reader : BodyReader(api::parseBody);
    // Settles with the value produce() gives, or with its read failure when it throws.
    auto settleRead = [](Promise<Value>& promise, int status, auto produce) {
      Value value;
      try {
        value = produce();
      } catch (...) {
        promise.reject(readFailure(std::current_exception()));
        return;
      }
      settleReply(promise, status, std::move(value));
    };
    if (!worker_) {
      settleRead(promise, status, [&] { return read(response.body, response.header("Content-Type"), storage); });
      return;
    }
    offThread(*worker_, [read, body = response.body, type = response.header("Content-Type"), storage] {
      return read(body, type, storage);
    }).then(this, [promise, status, settleRead](const Task<json::value>& parsed) mutable {
      settleRead(promise, status, [&] { return parsed.take(); });
    });
  });
  return promise.task();
}

void Api::settleReply(Promise<Value>& promise, int status, Value value) {
  if (status >= 200 && status <= 299) {
    // The reply is this exchange's alone: its value is moved on, never copied.
    if (value.is_object()) {
      if (json::value* data = value.as_object().if_contains("data")) {
        promise.resolve(std::move(*data));
        return;
      }
    }
    promise.resolve(std::move(value));
    return;
  }
  const json::object error = data::obj(value);
  QString message = messageOf(data::member(error, "message"));
  if (message.trimmed().isEmpty() || api::_frameworkDefault(message)) message = api::statusSentence(status);
  promise.rejectWith(ApiException(message, status, data::textOf(data::member(error, "code")), true));
}

Task<Api::Value> Api::send(const QString& path, const QString& method, const std::optional<Object>& body,
                           const QString& token, const QString& key, const json::storage_ptr& storage,
                           const BodyReader& reader) {
  Task<Value> first = raw(path, body, method, {}, token, key, storage, reader);
  if (method != QLatin1String("GET")) return first;
  // A GET is sent once more after a time-out or a network failure; never other methods.
  return first.next(this, [this, path, method, body, token, key, storage, reader](const Task<Value>& t) {
    try {
      return resolvedTask(t.take());
    } catch (const ApiException& e) {
      if (e.code() == QLatin1String("TIMEOUT") || e.code() == QLatin1String("NETWORK")) {
        return raw(path, body, method, {}, token, key, storage, reader);
      }
      throw;
    }
  });
}

Task<Api::Value> Api::request(const QString& path, const QString& method, const std::optional<Object>& body,
                              const QString& key, json::storage_ptr storage, BodyReader reader) {
  // Refused before a token is asked for: nothing of it reaches the service.
  if (api::refusedPath(path)) return Task<Value>::failedWith(api::invalidId());
  const int g = generation_;
  auto sessionChanged = [] { return ApiException(QStringLiteral("Oturum değişti."), 401); };
  return accessToken().next(this, [=, this](const Task<QString>& tokenTask) {
    const QString token = tokenTask.get();
    return send(path, method, body, token, key, storage, reader)
        .next(this, [=, this](const Task<Value>& t) -> Task<Value> {
          try {
            Value v = t.take();
            if (generation_ != g) throw sessionChanged();
            return resolvedTask(std::move(v));
          } catch (const ApiException& e) {
            if (e.statusCode() != 401 || !e.fromService() || !session_ || generation_ != g) throw;
          }
          // One token refresh, shared by every caller, then one more try.
          return _refresh()
              .next(this, [=, this](const Task<void>& r) {
                r.get();
                const QString fresh = data::textOf(data::member(tokens(), "accessToken"));
                return send(path, method, body, fresh, key, storage, reader);
              })
              .next(this, [=, this](const Task<Value>& second) -> Value {
                try {
                  Value v = second.take();
                  if (generation_ != g) throw sessionChanged();
                  return v;
                } catch (const ApiException& e) {
                  if (e.statusCode() == 401 && e.fromService() && session_ && generation_ == g) {
                    clear();
                  }
                  throw;
                }
              });
        });
  });
}

namespace {

// The ids of the orders listed so far, as the texts data::textOf reads (a string id's
// bytes as they stand), so a refresh of thousands of orders makes no text object nor
// allocation per id.
struct NoValue {};
using SeenIds = TextTable<NoValue>;

// What one page of the order list gave, read where its body is read.
struct PageRead {
  bool readable = false;        // a list, or an object with an "items" list
  bool whole = false;           // a bare list: the whole collection, the last page
  json::array orders;           // the page's orders not listed before, in order
  qint64 rows = 0;              // the rows the page holds (at most the limit): how far the next starts
  std::optional<qint64> total;  // the collection's size as the page tells it
};

// The total a page tells ("total", else "totalEntries"), when it reads as a number.
std::optional<qint64> totalOf(const json::value& page) {
  const json::value* member = &data::member(page, "total");
  if (member->is_null()) member = &data::member(page, "totalEntries");
  const json::value& total = *member;
  if (total.is_int64()) return total.as_int64();
  if (total.is_uint64()) return qint64(qMin<quint64>(total.as_uint64(), quint64(LLONG_MAX)));
  if (total.is_double()) return qint64(total.as_double());
  if (total.is_string()) {
    bool ok = false;
    const qint64 parsed = data::textOf(total).trimmed().toLongLong(&ok);
    if (ok) return parsed;
  }
  return std::nullopt;
}

// Reads one page's value as the service layer hands it on (its "data" member when it has
// one), moving its orders out; an order whose id was listed before is dropped (an order
// created between two pages shifts the later pages by one: it is listed once only).
PageRead readPage(json::value& reply, SeenIds& seen) {
  PageRead out;
  json::value* data = reply.is_object() ? reply.get_object().if_contains("data") : nullptr;
  json::value& page = data ? *data : reply;
  if (page.is_array()) {
    out.readable = out.whole = true;
    out.orders = takeRows(page);
    return out;
  }
  json::value* list = page.is_object() ? page.get_object().if_contains("items") : nullptr;
  // Truncated or ill-typed: not readable.
  if (!list || !list->is_array()) return out;
  out.readable = true;
  json::array items = takeRows(*list);  // made, not assigned: the rows stay in their memory
  // A page never holds more orders than it was asked for.
  if (items.size() > size_t(Api::kPageLimit)) items.resize(size_t(Api::kPageLimit));
  out.rows = qint64(items.size());
  out.orders = json::array(items.storage());
  out.orders.reserve(items.size());
  std::string idText;
  for (auto& item : items) {
    const json::value& id = data::member(item, "id");
    if (!id.is_null()) {
      const json::string* s = id.if_string();
      if (!s) idText = data::textOf(id).toStdString();
      if (!seen.insert(s ? std::string_view(s->data(), s->size()) : std::string_view(idText))) continue;
    }
    out.orders.push_back(std::move(item));
  }
  out.total = totalOf(page);
  return out;
}

}  // namespace

struct PagedState {
  // Where the pages are read: one arena shared by every page (paged()), or none, each page
  // then read into an arena of its own that goes with its rows (pages()).
  std::optional<json::storage_ptr> arena;
  // Takes each page's new orders, in order.
  std::function<void(json::array)> take;
  Api::BodyReader reader;  // reads each page's body, when given
  // The ids listed so far and what the last page read gave: written where the pages'
  // bodies are read (on the worker when the Api has one), one page after another; the page
  // is taken on the UI thread once its request settles.
  SeenIds seen;
  std::optional<PageRead> read;
  qint64 offset = 0;
  Promise<void> done;
};

Task<Api::Array> Api::paged() {
  auto state = std::make_shared<PagedState>();
  state->arena = json::make_shared_resource<json::monotonic_resource>();
  auto orders = std::make_shared<Array>(*state->arena);
  // Moved, never copied: every page is in the list's arena.
  state->take = [orders](Array rows) {
    if (orders->empty()) {
      *orders = std::move(rows);
      return;
    }
    for (auto& row : rows) orders->push_back(std::move(row));
  };
  Task<Array> out = state->done.task().next(this, [orders](const Task<void>& t) {
    t.get();
    return std::move(*orders);
  });
  pagedStep(state);
  return out;
}

Task<void> Api::pages(std::function<void(Array rows)> take, BodyReader reader) {
  auto state = std::make_shared<PagedState>();
  state->take = std::move(take);
  state->reader = std::move(reader);
  Task<void> out = state->done.task();
  pagedStep(state);
  return out;
}

void Api::pagedStep(std::shared_ptr<PagedState> state) {
  const QString path =
      QStringLiteral("/orders?scope=ACTIVE&limit=") + QString::number(kPageLimit) + QStringLiteral("&offset=") +
      QString::number(state->offset);
  const json::storage_ptr arena = state->arena ? *state->arena : json::make_shared_resource<json::monotonic_resource>();
  // The page is read, its ids checked and its orders moved out where its body is parsed,
  // so the UI thread only hands the orders on. What is left of the reply is dropped there.
  state->read.reset();
  BodyReader reader = [state](const QByteArray& body, const QByteArray& contentType, const json::storage_ptr& storage) {
    Value reply =
        state->reader ? state->reader(body, contentType, storage) : api::parseBody(body, contentType, storage);
    state->read = readPage(reply, state->seen);
    return Value();
  };
  const Task<Value> page = request(path, QStringLiteral("GET"), std::nullopt, {}, arena, std::move(reader));
  page.then(this, [this, state](const Task<Value>& t) {
    if (t.isFailed()) {
      state->done.reject(t.error());
      return;
    }
    // (A 2xx reply is always read by the reader above; any other fails the request.)
    PageRead read = state->read ? std::move(*state->read) : PageRead();
    state->read.reset();
    if (!read.readable) {
      // Truncated or ill-typed: the read fails and the orders already shown stay.
      state->done.rejectWith(api::unreadableReply());
      return;
    }
    // The page is read once: its orders are moved into the list, not copied.
    state->take(std::move(read.orders));
    if (read.whole) {
      state->done.resolve();
      return;
    }
    state->offset += read.rows;
    const qint64 total = read.total.value_or(state->offset);
    if (read.rows > 0 && state->offset < total) {
      pagedStep(state);
    } else {
      state->done.resolve();
    }
  });
}

Api::Object Api::user() const {
  return session_ ? data::obj(data::member(*session_, "user")) : Object();
}

Api::Object Api::tokens() const {
  return session_ ? data::obj(data::member(*session_, "tokens")) : Object();
}

bool Api::canManageStaff() const {
  const Object u = user();
  const QString role = data::textOf(data::member(u, "role"));
  if (role == QLatin1String("GLOBAL_ADMIN")) return true;
  if (role != QLatin1String("CENTER_STAFF")) return false;
  const json::value& staffRole = data::member(u, "centerStaffRole");
  return staffRole.is_null() || data::textOf(staffRole) == QLatin1String("OWNER");
}

bool Api::canWriteFinance() const {
  if (canManageStaff()) return true;
  const Object u = user();
  return data::textOf(data::member(u, "role")) == QLatin1String("CENTER_STAFF") &&
         data::textOf(data::member(u, "centerStaffRole")) == QLatin1String("FINANCE");
}
