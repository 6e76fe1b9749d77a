#pragma once
// The one client of the service for the whole run: request composition, deadlines,
// retries and error sentences; the signed-in session with its tokens, refresh and
// protected storage; idempotent changes and the protected payment outbox.
//
// Every failure of this layer is an ApiException carrying one Turkish sentence.
// Everything runs on the UI thread; asynchronous results are Tasks (core/async.h).

#include "core/async.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/secure_vault.h"

#include <boost/json.hpp>

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>

// The one error type of the service layer.
class ApiException : public std::exception {
 public:
  ApiException(QString message, int statusCode = 0, QString code = {}, bool fromService = false)
      : message_(std::move(message)),
        statusCode_(statusCode),
        code_(std::move(code)),
        fromService_(fromService),
        what_(message_.toStdString()) {}

  // A Turkish sentence, shown to the user unchanged.
  const QString& message() const { return message_; }
  // The HTTP status; 0 for a time-out, a network failure and local refusals.
  int statusCode() const { return statusCode_; }
  // The service's error code, "TIMEOUT", "NETWORK" or empty.
  const QString& code() const { return code_; }
  // True when the status came from a reply of the service (not a local refusal).
  bool fromService() const { return fromService_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  QString message_;
  int statusCode_;
  QString code_;
  bool fromService_;
  std::string what_;
};

namespace api {

namespace json = boost::json;

// The one Turkish sentence for any failure.
QString friendlyError(std::exception_ptr error);
QString friendlyError(const std::exception& error);
// A general failure with a message of its own (shown by friendlyError as it stands).
std::runtime_error failure(const QString& message);
// True when the service's message is one of its framework's stock texts.
bool _frameworkDefault(const QString& message);
// An identifier percent-encoded as one path segment ("/" and "?" can never escape it).
// An empty identifier, "." and ".." can be no segment (servers turn "%2E%2E" back into
// "..", so no encoding keeps them from moving up the path): they give a refused segment
// instead. Building a path never throws; a path that holds a refused segment is never
// sent: every request on it (raw, request, get, mutate) returns a task failed with
// invalidId(), so a record with such an id fails where that request's errors are shown.
QString segment(const QString& id);
// A service path from its segments, each encoded by segment():
// path("centers", id, "operation-zones") gives "/centers/<id>/operation-zones".
QString pathOf(std::initializer_list<QString> segments);
template <class... Segments>
QString path(const Segments&... segments) {
  return pathOf({QString(segments)...});
}
// True when the path (or any text joined from it) holds a refused segment.
bool refusedPath(const QString& path);
// The failure of a request on a refused path: "Kayıt kimliği geçersiz.".
ApiException invalidId();
// The failure of a 2xx reply that does not hold what was asked for (truncated JSON, a
// record where a list belongs, ...): a failed read, never an empty result.
ApiException unreadableReply();
// The record of a reply; a reply that is not an object (read as null from a truncated,
// empty or non-JSON 2xx body, or a text, number or list) fails with unreadableReply()
// instead, so the data on screen stays and nothing is built from an empty record.
boost::json::object recordOf(const boost::json::value& reply);
// ---- What a change is built from -----------------------------------------------
// Every write built from a read goes through these, so that a member of the wrong kind is
// never sent back as an empty or made-up value (docs/writers.md lists the writers).
//
// The member `key` of a fresh read that a change rewrites: null when missing or null; one
// of another kind than `kind` (or a record that is not an object) cannot be read and fails
// with unreadableReply(), so no change is built from it.
const boost::json::value& memberToRewrite(const boost::json::value& record, std::string_view key,
                                          boost::json::kind kind);
const boost::json::value& memberToRewrite(const boost::json::object& record, std::string_view key,
                                          boost::json::kind kind);
// A list of ids a change rewrites: null is the empty list; a list whose members are all
// texts is those texts; anything else (a text, an object, a member that is a number,
// null or an object) fails with unreadableReply().
QStringList idsToRewrite(const boost::json::value& list);
// Ids to write: refused with invalidId() when one of them is empty, "." or "..".
boost::json::array idsToWrite(const QStringList& ids);
// A change's reply taken as the changed record: the object, or nothing when the reply is
// not one (the caller then reads the record again, never takes an empty one).
std::optional<boost::json::object> changedRecord(const boost::json::value& reply);
// The kinds of stamp the service gives a record: a version (a whole number) or an
// `updatedAt` text.
enum class Stamp { version, text };
// A stamp sent back exactly as read: `missing` when it is null or missing; a stamp of
// another kind (a version that is not a whole number, an `updatedAt` that is not a text)
// fails with unreadableReply(), never turned into 0 or "".
boost::json::value stampAsRead(const boost::json::value& stamp, Stamp kind, boost::json::value missing = nullptr);

// A read whose 2xx reply must hold a record (expectRecord: an object) or a list
// (expectList): any other reply (a text, an object where a list belongs) fails the
// returned task with unreadableReply().
Task<boost::json::value> expectRecord(const Task<boost::json::value>& read);
Task<boost::json::value> expectList(const Task<boost::json::value>& read);
// The object rows of a reply (as data::rows reads them); a reply that is not a list fails
// with unreadableReply().
boost::json::array rowsOf(const boost::json::value& reply);
// Whether the program may talk to this service address: https for any host, plain
// http only for a loopback host (passwords and tokens never travel in the clear).
bool transportAllowed(const QUrl& url);
// The body of a reply decoded by the charset of its Content-Type.
QString decodeBody(const QByteArray& body, const QByteArray& contentType);
// True when decodeBody reads a body of this Content-Type as UTF-8.
bool decodesAsUtf8(const QByteArray& contentType);
// The sentence for a status whose reply carries no usable message.
QString statusSentence(int status);
// The value of a reply body as the service layer reads it (charset by the Content-Type):
// null when it is empty or not JSON.
boost::json::value parseBody(const QByteArray& body, const QByteArray& contentType,
                             const boost::json::storage_ptr& storage = {});

// The service address: VELMORA_API_URL when set, else the maker's host, with "/v1".
QString defaultBaseUrl();

}  // namespace api

class Api : public QObject {
  Q_OBJECT
 public:
  using Value = boost::json::value;
  using Object = boost::json::object;
  using Array = boost::json::array;

  // baseUrl: the API host with the path "/v1"; empty means api::defaultBaseUrl().
  Api(std::shared_ptr<http::Client> client, std::shared_ptr<SecureVault> vault, Clock& clock,
      QString baseUrl = {}, QObject* parent = nullptr);
  ~Api() override;
  // The run's client: the desktop HTTP transport, the system secret store, the system
  // clock and the configured service address.
  static std::unique_ptr<Api> createDesktop(QObject* parent = nullptr);

  static constexpr qint64 kGetDeadlineMs = 10'000;
  static constexpr qint64 kOtherDeadlineMs = 20'000;
  static constexpr int kOutboxLimit = 200;
  // The longest reply body read; a longer one fails as a broken connection.
  static constexpr qint64 kMaxReplyBytes = 64 * 1024 * 1024;
  // The most rows taken from one page of the order list (the limit it asks for).
  static constexpr int kPageLimit = 200;

  // ---- Requests ---------------------------------------------------------------
  // Reads the body of a 2xx reply in place of api::parseBody, where that would run (on the
  // worker when there is one): answers what parseBody would, into `storage`. Other replies
  // are always read by parseBody.
  using BodyReader = std::function<Value(const QByteArray& body, const QByteArray& contentType,
                                         const boost::json::storage_ptr& storage)>;
  // One exchange, with no token handling. Result: the unwrapped reply value, its
  // records allocated from `storage` (the default memory resource when none is given;
  // with a worker, the body is parsed into it there, so nothing else may allocate from
  // it until the task settles), read by `reader` when one is given.
  Task<Value> raw(const QString& path, const std::optional<Object>& body, const QString& method,
                  const http::Headers& headers = {}, const QString& token = {}, const QString& key = {},
                  boost::json::storage_ptr storage = {}, BodyReader reader = {});
  // The authenticated request: fresh token, GET re-sent once after a time-out or a
  // network failure, one refresh and retry after a 401.
  Task<Value> request(const QString& path, const QString& method = QStringLiteral("GET"),
                      const std::optional<Object>& body = std::nullopt, const QString& key = {},
                      boost::json::storage_ptr storage = {}, BodyReader reader = {});
  Task<Value> get(const QString& path) { return request(path); }
  // Every active order, read page by page. The pages are read into one arena shared by
  // their orders (freed when the last of them goes), so a refresh of thousands of
  // orders makes no allocation per string and frees them all at once.
  Task<Array> paged();
  // The same orders, handed to `take` page by page as each page arrives (on the UI
  // thread, in order), each page read into an arena of its own that goes with its rows:
  // a reader that keeps what it needs of a page and drops the rest frees the page at once.
  // Settles after the last page, or fails as paged() does (pages already taken stay taken).
  // Each page's body is read by `reader` when one is given (in the order the pages came).
  Task<void> pages(std::function<void(Array rows)> take, BodyReader reader = {});

  // Where reply bodies are parsed: none (the default), on the UI thread as each reply
  // arrives; else on the worker, one after another in the order they arrived, and each
  // request's task settles on the UI thread once its body is read. The desktop client
  // uses background::worker().
  void setWorker(Worker* worker) { worker_ = worker; }
  Worker* worker() const { return worker_; }

  // ---- Session ----------------------------------------------------------------
  const QString& baseUrl() const { return baseUrl_; }
  const std::optional<Object>& session() const { return session_; }
  int generation() const { return generation_; }
  Object user() const;
  Object tokens() const;
  bool canManageStaff() const;
  bool canWriteFinance() const;
  SecureVault& vault() const { return *vault_; }
  http::Client& client() const { return *client_; }
  Clock& clock() const { return clock_; }

  Task<void> login(const QString& email, const QString& password, const QString& role);
  // Once at start: adopts a usable stored session.
  Task<void> restore();
  Task<QString> accessToken();
  // Drops the session locally (the service is not told).
  Task<void> clear();
  // Drops the session and tells the service.
  Task<void> logout();
  static QString desktopDeviceLabel();

  Task<QString> changePassword(const QString& currentPassword, const QString& newPassword);
  Task<Value> requestPasswordReset(const QString& email, const QString& role);
  Task<Value> confirmPasswordReset(const QString& code, const QString& email,
                                   const QString& newPassword, const QString& role);
  Task<Object> requestAccountDeletion();
  Task<Object> registerCenter(const Object& body);

  // ---- Changes and the payment outbox -------------------------------------------
  // Every change to a service record, with an Idempotency-Key per distinct change.
  Task<Value> mutate(const QString& path, const Object& body,
                     const QString& method = QStringLiteral("POST"));
  // The outbox entries of the signed-in user (empty when signed out).
  Task<Array> pendingPayments();
  // Sends one outbox entry again with its stored key.
  Task<Value> retryPayment(const Object& entry);

  static bool _financialPath(const QString& path);
  // Closes the HTTP client.
  void dispose();

 signals:
  // A session began (sign-in, restore) or ended.
  void changed();

 private:
  Task<Value> send(const QString& path, const QString& method, const std::optional<Object>& body, const QString& token,
                   const QString& key, const boost::json::storage_ptr& storage, const BodyReader& reader);
  // Settles an exchange's task from its reply: the unwrapped value of a 2xx reply, else
  // the failure the reply describes.
  static void settleReply(Promise<Value>& promise, int status, Value value);
  Task<void> _refresh();
  Task<void> _refreshLocked(int g);
  Task<std::optional<Object>> _newerStoredSession(const Object& current);
  bool _accessTokenFresh(const Object& session) const;
  Task<void> _persist(int generation, std::optional<QString> text);
  void pagedStep(std::shared_ptr<struct PagedState> state);

  template <class T, class Work>
  Task<T> _financialSerial(Work work);
  Task<Value> _financialMutation(const QString& path, const Object& body,
                                 const QString& key = {});
  Task<Array> _readPayments(const QString& userId);
  Task<void> _dropPayment(const QString& userId, const QString& path);
  QString userId() const;

  std::shared_ptr<http::Client> client_;
  std::shared_ptr<SecureVault> vault_;
  Clock& clock_;
  Worker* worker_ = nullptr;
  QString baseUrl_;
  std::optional<Object> session_;
  int generation_ = 0;
  SingleFlight<void> refreshing_;
  Task<void> persistQueue_;
  Task<void> financialQueue_;
  QHash<QString, QString> idempotencyKeys_;
};
