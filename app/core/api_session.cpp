// Session side of Api: sign-in, restore at start, the access token with its shared
// refresh, sign-out, the protected session entry and the account calls.

#include "core/api.h"

#include "core/background.h"
#include "core/data.h"

#include <QUrl>

namespace json = boost::json;

namespace {

// The comparison is exact and case-sensitive. It guards both ways into a session from outside:
// login() before anything is sent, and restore() for the stored entry.
bool allowedRole(const QString& role) {
  return role == QLatin1String("CENTER_STAFF") || role == QLatin1String("GLOBAL_ADMIN");
}

// Missing, empty or unreadable times give nullopt, which both callers treat as expired. An offset
// is converted: "2024-05-01T12:00:00+03:00" becomes 09:00 UTC.
std::optional<QDateTime> parseTime(const json::value& value) {
  const QString text = data::textOf(value).trimmed();
  if (text.isEmpty()) return std::nullopt;
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
  if (!t.isValid()) return std::nullopt;
  return t.toUTC();
}

// Reports malformed text through ec instead of throwing, so callers can treat a damaged session
// entry as absent. The view borrows from utf8, which has to outlive the parse call; the returned
// value owns its data.
json::value parseJson(const QString& text, boost::system::error_code& ec) {
  const QByteArray utf8 = text.toUtf8();
  return json::parse(json::string_view(utf8.constData(), size_t(utf8.size())), ec);
}

QString jsonText(const json::value& value) {
  return QString::fromStdString(json::serialize(value));
}

ApiException sessionChanged() { return ApiException(QStringLiteral("Oturum değişti."), 401); }

}  // namespace

std::unique_ptr<Api> Api::createDesktop(QObject* parent) {
  auto api = std::make_unique<Api>(http_client::createDesktopHttpClient(), std::make_shared<KeychainSecureVault>(),
                                   systemClock(), QString(), parent);
  api->setWorker(&background::worker());
  return api;
}

QString Api::desktopDeviceLabel() { return QStringLiteral("Windows · Operasyon"); }

Task<void> Api::login(const QString& email, const QString& password, const QString& role) {
  const ApiException noAccess(QStringLiteral("Bu hesabın operasyon erişimi yok."), 403);
  if (!allowedRole(role)) return Task<void>::failedWith(noAccess);
  // generation_ counts session changes. Code that waits remembers the number it started with and
  // gives up if it has moved, for example because of a sign-out in between.
  const int g = generation_;
  Object body;
  body["email"] = email.trimmed().toStdString();
  body["password"] = password.toStdString();
  body["role"] = role.toStdString();
  const http::Headers headers{
      {"X-Velmora-Device", QUrl::toPercentEncoding(desktopDeviceLabel())}};
  return raw(QStringLiteral("/auth/login"), body, QStringLiteral("POST"), headers)
      .next(this, [this, g, role, noAccess](const Task<Value>& t) {
        const Object reply = data::obj(t.get());
        const Object replyUser = data::obj(data::member(reply, "user"));
        // The account must come back with the very role that was asked for, not merely with an
        // allowed one.
        if (data::textOf(data::member(replyUser, "role")) != role) throw noAccess;
        if (generation_ != g) throw sessionChanged();
        // Raised before the write, so refreshes begun under the old number stop and _persist
        // accepts this one. With g = 4 the login becomes 5; a clear() during the write makes it 6,
        // and the check after the write fails. Of two logins started together, the first to reach
        // this point makes the other fail.
        const int mine = g + 1;
        generation_ = mine;
        return _persist(mine, jsonText(reply)).next(this, [this, mine, reply](const Task<void>& w) {
          // The session is set after the entry is stored, so a failed write ends the login with an
          // error and leaves session_ as it was.
          w.get();
          if (generation_ != mine) throw sessionChanged();
          session_ = reply;
          emit changed();
        });
      });
}

Task<void> Api::restore() {
  const int g = generation_;
  return vault_->read().next(this, [this, g](const Task<std::optional<QString>>& t) -> Task<void> {
    const std::optional<QString> text = t.get();
    if (!text) return resolvedTask();
    // A sign-in that finished meanwhile wins over the stored entry.
    if (generation_ != g || session_) return resolvedTask();
    boost::system::error_code ec;
    const json::value parsed = parseJson(*text, ec);
    auto dropEntry = [this] {
      // Deleting an unusable entry is best effort; the run goes on signed out.
      return _persist(generation_, std::nullopt).next(this, [](const Task<void>&) {});
    };
    if (ec) return dropEntry();
    const Object stored = data::obj(parsed);
    const Object storedUser = data::obj(data::member(stored, "user"));
    const Object storedTokens = data::obj(data::member(stored, "tokens"));
    const auto refreshExpires = parseTime(data::member(storedTokens, "refreshTokenExpiresAt"));
    // The access token's expiry is not looked at: a stale one is replaced by accessToken() on
    // first use, as long as the refresh token is present and unexpired.
    const bool usable = allowedRole(data::textOf(data::member(storedUser, "role"))) &&
                        refreshExpires && *refreshExpires > clock_.now() &&
                        !data::textOf(data::member(storedTokens, "refreshToken")).isEmpty();
    if (!usable) return dropEntry();
    session_ = stored;
    emit changed();
    return resolvedTask();
  });
}

// The 30 seconds leave time for a request to arrive before the token runs out. At 12:00:00 a token
// expiring at 12:00:30 is already stale, one expiring at 12:00:31 is fresh. No readable expiry
// means stale.
bool Api::_accessTokenFresh(const Object& session) const {
  const Object t = data::obj(data::member(session, "tokens"));
  const auto expires = parseTime(data::member(t, "accessTokenExpiresAt"));
  return expires && *expires > clock_.now().addSecs(30);
}

Task<QString> Api::accessToken() {
  if (!session_) {
    return Task<QString>::failedWith(
        ApiException(QStringLiteral("Oturumunuz kapandı. Yeniden giriş yapın."), 401));
  }
  // Reads the session at the moment it is called, so after a refresh it returns the new token and
  // not the one that had expired.
  auto current = [this] { return data::textOf(data::member(tokens(), "accessToken")); };
  if (_accessTokenFresh(*session_)) return resolvedTask(current());
  return _refresh().next(this, [current](const Task<void>& t) {
    t.get();
    return current();
  });
}

// Callers that arrive while a refresh is running share its task, so one refresh token is not sent
// several times by parallel requests.
Task<void> Api::_refresh() {
  if (refreshing_.running()) return refreshing_.current();
  if (!session_) {
    return Task<void>::failedWith(
        ApiException(QStringLiteral("Oturum açmanız gerekiyor."), 401));
  }
  const int g = generation_;
  // One window owns the stored entry on the desktop, so no lock across windows is
  // needed around the refresh.
  return refreshing_.run([this, g] { return _refreshLocked(g); });
}

// Looks for a rotated session in the vault first, then asks the service. If the service refuses,
// it looks in the vault once more and signs out when nothing newer is there. After each wait the
// generation is checked again, so a late answer cannot revive a session that was closed or
// replaced.
Task<void> Api::_refreshLocked(int g) {
  if (!session_ || generation_ != g) return Task<void>::failedWith(sessionChanged());
  const Object current = *session_;
  return _newerStoredSession(current).next(
      this, [this, g, current](const Task<std::optional<Object>>& found) -> Task<void> {
        if (!session_ || generation_ != g) throw sessionChanged();
        Object base = current;
        if (const std::optional<Object> newer = found.get()) {
          // Another instance rotated the tokens: take its session as it stands.
          session_ = *newer;
          if (_accessTokenFresh(*newer)) return resolvedTask();
          // The stored session is newer but its access token is stale too, so its refresh token is
          // the one to send, not the one held at the start.
          base = *newer;
        }
        Object body;
        body["refreshToken"] =
            data::textOf(data::member(data::obj(data::member(base, "tokens")), "refreshToken"))
                .toStdString();
        return raw(QStringLiteral("/auth/refresh"), body, QStringLiteral("POST"))
            .next(this, [this, g, base](const Task<Value>& t) -> Task<void> {
              if (t.isOk()) {
                if (!session_ || generation_ != g) throw sessionChanged();
                // The reply supplies the tokens; the user and the other members are carried over
                // from base.
                Object next = base;
                next["tokens"] = data::obj(t.get());
                session_ = next;
                return _persist(g, jsonText(next));
              }
              try {
                t.get();
              } catch (const ApiException& e) {
                // Just 401 and 403 mean that the refresh token is refused. A time-out or a server
                // error is passed on and the session is kept, so a later call can try again.
                const bool refused = e.statusCode() == 401 || e.statusCode() == 403;
                if (!refused || !session_ || generation_ != g) throw;
              }
              const std::exception_ptr refusal = t.error();
              // Compared with base, whose token was just refused: another instance may have used
              // that token first and stored its successor in the meantime.
              return _newerStoredSession(base).next(
                  this, [this, g, refusal](const Task<std::optional<Object>>& again) -> Task<void> {
                    if (!session_ || generation_ != g) std::rethrow_exception(refusal);
                    if (const std::optional<Object> newer = again.get()) {
                      session_ = *newer;
                      return resolvedTask();
                    }
                    // The caller sees the service's refusal, whether or not deleting the stored
                    // entry succeeded.
                    return clear().next(this, [refusal](const Task<void>&) {
                      std::rethrow_exception(refusal);
                    });
                  });
            });
      });
}

// "Newer" means the same user with a different, non-empty refresh token; no times are compared.
// With token A in memory, a stored B is returned and a stored A is not. A failed vault read or
// damaged text also gives nullopt, so the refresh goes on with the session at hand.
Task<std::optional<Api::Object>> Api::_newerStoredSession(const Object& current) {
  const QString userId = data::textOf(data::member(data::obj(data::member(current, "user")), "id"));
  const QString refreshToken =
      data::textOf(data::member(data::obj(data::member(current, "tokens")), "refreshToken"));
  return vault_->read().next(
      this, [userId, refreshToken](const Task<std::optional<QString>>& t) -> std::optional<Object> {
        try {
          const std::optional<QString> text = t.get();
          if (!text) return std::nullopt;
          boost::system::error_code ec;
          const json::value parsed = parseJson(*text, ec);
          if (ec) return std::nullopt;
          const Object stored = data::obj(parsed);
          const QString storedUser =
              data::textOf(data::member(data::obj(data::member(stored, "user")), "id"));
          const QString storedRefresh = data::textOf(
              data::member(data::obj(data::member(stored, "tokens")), "refreshToken"));
          if (storedUser != userId || storedRefresh.isEmpty() || storedRefresh == refreshToken) {
            return std::nullopt;
          }
          return stored;
        } catch (...) {
          return std::nullopt;
        }
      });
}

// The number is raised first, so waiting logins, refreshes and queued writes of the old session
// see that they are outdated. The idempotency keys go with the session; the stored payments stay
// in the vault.
Task<void> Api::clear() {
  ++generation_;
  session_.reset();
  idempotencyKeys_.clear();
  emit changed();
  return _persist(generation_, std::nullopt);
}

Task<void> Api::logout() {
  // Copied before clear() empties session_; the service still needs both old tokens, which is why
  // the access token is handed to raw() explicitly.
  const std::optional<Object> old = session_;
  Task<void> cleared = clear();
  if (old) {
    const Object oldTokens = data::obj(data::member(*old, "tokens"));
    Object body;
    body["refreshToken"] = data::textOf(data::member(oldTokens, "refreshToken")).toStdString();
    // The local sign-out has already happened; the service's answer does not matter.
    raw(QStringLiteral("/auth/logout"), body, QStringLiteral("POST"), {},
        data::textOf(data::member(oldTokens, "accessToken")))
        .then(this, [](const Task<Value>&) {});
  }
  return cleared;
}

// Writes run one after another in call order, and a failed one does not stop the next. The
// generation is compared when the turn comes, not when the write is requested: a sign-out queued
// behind a running login write deletes what that write stored. A skipped write still counts as
// success, so a caller that needs to know must check generation_ itself, as login() does.
Task<void> Api::_persist(int generation, std::optional<QString> text) {
  Task<void> write = persistQueue_.next(this, [this, generation, text](const Task<void>&) {
    // A write asked for under an older session must never undo a later sign-out.
    if (generation_ != generation) return resolvedTask();
    return vault_->write(text);
  });
  persistQueue_ = write;
  return write;
}

// ---- Account calls ----------------------------------------------------------

Task<QString> Api::changePassword(const QString& currentPassword, const QString& newPassword) {
  Object body;
  body["currentPassword"] = currentPassword.toStdString();
  body["newPassword"] = newPassword.toStdString();
  return request(QStringLiteral("/auth/password"), QStringLiteral("POST"), body)
      .next(this, [](const Task<Value>& t) {
        const json::value& message = data::member(t.get(), "message");
        // A reply without a message still counts as success and gets the fixed text; a failure is
        // rethrown by t.get().
        return message.is_null() ? QStringLiteral("Şifreniz değişti.") : data::textOf(message);
      });
}

Task<Api::Value> Api::requestPasswordReset(const QString& email, const QString& role) {
  Object body;
  body["email"] = email.trimmed().toStdString();
  body["role"] = role.toStdString();
  return raw(QStringLiteral("/auth/password-reset/request"), body, QStringLiteral("POST"));
}

Task<Api::Value> Api::confirmPasswordReset(const QString& code, const QString& email,
                                           const QString& newPassword, const QString& role) {
  Object body;
  // Email and code are trimmed because stray spaces come easily with typing or pasting. The
  // password is sent exactly as entered, since spaces may belong to it; login() treats it the same
  // way.
  body["email"] = email.trimmed().toStdString();
  body["role"] = role.toStdString();
  body["code"] = code.trimmed().toStdString();
  body["newPassword"] = newPassword.toStdString();
  return raw(QStringLiteral("/auth/password-reset/confirm"), body, QStringLiteral("POST"));
}

Task<Api::Object> Api::requestAccountDeletion() {
  Object body;
  // Sent unconditionally, so the user has to be asked before this is called.
  body["confirmed"] = true;
  return request(QStringLiteral("/account/deletion-requests"), QStringLiteral("POST"), body)
      .next(this, [](const Task<Value>& t) { return data::obj(t.get()); });
}

Task<Api::Object> Api::registerCenter(const Object& body) {
  return raw(QStringLiteral("/registration/centers"), body, QStringLiteral("POST"))
      .next(this, [](const Task<Value>& t) { return data::obj(t.get()); });
}
