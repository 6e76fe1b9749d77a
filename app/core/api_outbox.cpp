// Changes with idempotency keys, and money entries through the protected outbox: each
// entry is stored before it is sent and removed once the service's reply echoes it.

#include "core/api.h"

#include "core/data.h"

#include <QRegularExpression>
#include <QUuid>

namespace json = boost::json;

namespace {

// The list decides which entry types the outbox can hold. validEntry checks it when an entry is
// stored and again on each read, so dropping a type from it would make an outbox that still holds
// such an entry unreadable for that user.
const QStringList& moneyTypes() {
  static const QStringList types{
      QStringLiteral("CENTER_RECEIVED_PAYMENT"), QStringLiteral("CENTER_SENT_PAYMENT"),
      QStringLiteral("COURIER_PAYOUT"), QStringLiteral("COURIER_CASH_HANDOVER")};
  return types;
}

QString newKey() {
  return QStringLiteral("desktop-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString jsonText(const json::value& value) {
  return QString::fromStdString(json::serialize(value));
}

// Boost.JSON parses 1500 as an integer but 1500.0 as a double, so an amount written with a decimal
// point does not pass, even if its fraction is zero.
bool isWholeNumber(const json::value& v) { return v.is_int64() || v.is_uint64(); }

// The checks every stored outbox entry must pass.
bool validEntry(const json::value& item) {
  const json::object entry = data::obj(item);
  // The stored path is later sent to as it stands, so it has to match the same pattern that routes
  // a change into the outbox.
  if (!Api::_financialPath(data::textOf(data::member(entry, "path")))) return false;
  const json::value& key = data::member(entry, "key");
  if (key.is_null() || data::textOf(key).isEmpty()) return false;
  const json::value& body = data::member(entry, "body");
  if (!body.is_object()) return false;
  const json::value& amount = data::member(body, "amountKurus");
  if (!isWholeNumber(amount) || data::integer(amount) < 1) return false;
  // The length is taken after trimming: " ab " counts as 2 and is refused, "abc" passes.
  if (data::textOf(data::member(body, "note")).trimmed().size() < 3) return false;
  const json::value& type = data::member(body, "type");
  return type.is_string() && moneyTypes().contains(data::textOf(type));
}

// Integers are compared as integers. If either side is a double both are compared as doubles, so a
// reply of 1500.0 still matches a sent 1500. A missing or textual amount matches nothing.
bool sameAmount(const json::value& a, const json::value& b) {
  if (!a.is_number() || !b.is_number()) return false;
  if (a.is_double() || b.is_double()) return a.to_number<double>() == b.to_number<double>();
  return data::integer(a) == data::integer(b);
}

}  // namespace

// The anchors and the single id segment keep the match narrow: "/couriers/7/balance-entries" is a
// money path, while "/couriers/7" and "/couriers/7/balance-entries/x" are not and go through the
// ordinary branch of mutate().
bool Api::_financialPath(const QString& path) {
  static const QRegularExpression money(QStringLiteral(
      "^/(restaurant-balances/[A-Za-z0-9_-]+/entries|couriers/[A-Za-z0-9_-]+/balance-entries)$"));
  return money.match(path).hasMatch();
}

QString Api::userId() const { return data::textOf(data::member(user(), "id")); }

Task<Api::Value> Api::mutate(const QString& path, const Object& body, const QString& method) {
  // Neither an idempotency key nor an outbox entry is kept for a change that cannot be sent.
  if (api::refusedPath(path)) return Task<Value>::failedWith(api::invalidId());
  if (method == QLatin1String("POST") && _financialPath(path)) {
    return _financialMutation(path, body);
  }
  // Two changes count as the same when method, path and serialized body agree. Boost.JSON writes
  // members in the order they were inserted, so the same fields built in another order give
  // another fingerprint and therefore another key.
  const QString fingerprint = method + path + jsonText(body);
  QString key = idempotencyKeys_.value(fingerprint);
  if (key.isEmpty()) {
    key = newKey();
    idempotencyKeys_.insert(fingerprint, key);
  }
  auto forget = [this, fingerprint, key] {
    // The key is compared before removal because clear() may have emptied the map while the
    // request was running, and an identical later change may have stored its own key there; that
    // newer key must stay.
    if (idempotencyKeys_.value(fingerprint) == key) idempotencyKeys_.remove(fingerprint);
  };
  return request(path, method, body, key).next(this, [forget](const Task<Value>& t) {
    try {
      Value v = t.get();
      forget();
      return v;
    } catch (const ApiException& e) {
      // The outcome is known below 500: a later identical change is a new change.
      // After a time-out, a network failure or a server error it is unknown, so the
      // same change asked for again keeps its key.
      if (e.statusCode() >= 1 && e.statusCode() <= 499) forget();
      throw;
    }
  });
}

// Runs money work one piece at a time, in call order. The whole read, store, send and drop
// sequence holds one turn, so two calls cannot both read the outbox and overwrite each other's
// entry. Work inside a turn must not wait for another _financialSerial call, since that one would
// be queued behind the turn itself.
template <class T, class Work>
Task<T> Api::_financialSerial(Work work) {
  Task<T> out = financialQueue_.next(this, [work](const Task<void>&) { return work(); });
  // The queue goes on behind this work whatever its outcome.
  financialQueue_ = out.next(this, [](const Task<T>&) {});
  return out;
}

// A user without a stored outbox gets an empty array. One bad entry fails the whole read rather
// than being skipped: a shortened list would be written back by the next change and the pending
// payment lost.
Task<Api::Array> Api::_readPayments(const QString& userId) {
  return vault_->readPayments(userId).next(this, [](const Task<std::optional<QString>>& t) {
    const std::optional<QString> text = t.get();
    if (!text) return Array();
    const QByteArray utf8 = text->toUtf8();
    // Text that is not JSON fails here with a format error.
    const json::value parsed = json::parse(json::string_view(utf8.constData(), size_t(utf8.size())));
    if (!parsed.is_array() || parsed.as_array().size() > size_t(kOutboxLimit)) {
      throw ApiException(QStringLiteral("Bekleyen para kayıtları okunamadı."), 0);
    }
    for (const auto& item : parsed.as_array()) {
      if (!validEntry(item)) {
        throw ApiException(
            QStringLiteral("Bekleyen para kayıtları okunamadı; yeni işlem durduruldu."), 0);
      }
    }
    return parsed.as_array();
  });
}

// Called from inside a turn of the financial queue and takes none of its own. Matching by path is
// enough because _financialMutation adds no second entry for a path that already has one.
Task<void> Api::_dropPayment(const QString& user, const QString& path) {
  return _readPayments(user).next(this, [this, user, path](const Task<Array>& t) {
    Array kept;
    for (const auto& entry : t.get()) {
      if (data::textOf(data::member(entry, "path")) != path) kept.push_back(entry);
    }
    return vault_->writePayments(user, jsonText(kept));
  });
}

Task<Api::Array> Api::pendingPayments() {
  return _financialSerial<Array>([this]() -> Task<Array> {
    if (!session_) return resolvedTask(Array());
    return _readPayments(userId());
  });
}

// The entry's own key goes along, so the resend keeps its idempotency key even if the entry has
// left the outbox since it was listed. If it is still stored, the stored key is used and the body
// must match the stored one.
Task<Api::Value> Api::retryPayment(const Object& entry) {
  return _financialMutation(data::textOf(data::member(entry, "path")),
                            data::obj(data::member(entry, "body")),
                            data::textOf(data::member(entry, "key")));
}

Task<Api::Value> Api::_financialMutation(const QString& path, const Object& body,
                                         const QString& givenKey) {
  // Taken at the call, not at the turn: the work may wait behind other payments, and a different
  // user signed in by then must not send or store this entry.
  const QString user = userId();
  return _financialSerial<Value>([this, path, body, givenKey, user]() -> Task<Value> {
    const auto sessionChanged = [] { return ApiException(QStringLiteral("Oturum değişti."), 401); };
    if (!session_ || userId() != user) return Task<Value>::failedWith(sessionChanged());
    if (!canWriteFinance()) {
      return Task<Value>::failedWith(
          ApiException(QStringLiteral("Bu hesap ödeme kaydı oluşturamaz."), 403));
    }
    // Fixed fields in a fixed order make the serialized text comparable with a stored body. Other
    // members of the body are dropped, and "  rent " and "rent" give the same note.
    Object normalized;
    normalized["type"] = data::member(body, "type");
    normalized["amountKurus"] = data::member(body, "amountKurus");
    normalized["note"] = data::textOf(data::member(body, "note")).trimmed().toStdString();

    return _readPayments(user).next(
        this, [=, this](const Task<Array>& read) -> Task<Value> {
          Array entries = read.get();
          QString key;
          Task<void> stored = resolvedTask();
          // Points into entries, so the array must not grow while it is in use; the push_back
          // below runs just in the branch where it is null.
          const json::value* existing = nullptr;
          for (const auto& entry : entries) {
            if (data::textOf(data::member(entry, "path")) == path) existing = &entry;
          }
          if (existing) {
            // One account holds one pending entry at a time. The same body resumes it under its
            // stored key; a different amount, type or note is refused with 409 until the pending
            // one is settled.
            if (jsonText(data::member(*existing, "body")) != jsonText(normalized)) {
              throw ApiException(
                  QStringLiteral("Önce bu hesaptaki bekleyen para hareketini kontrol edin."), 409,
                  QStringLiteral("FINANCIAL_OPERATION_UNCERTAIN"));
            }
            key = data::textOf(data::member(*existing, "key"));
          } else {
            // _readPayments accepts a list of exactly kOutboxLimit entries, so refusing to append
            // at that size keeps the written list readable.
            if (entries.size() >= size_t(kOutboxLimit)) {
              throw ApiException(QStringLiteral("Önce bekleyen işlemleri kontrol edin."), 0);
            }
            key = givenKey.isEmpty() ? newKey() : givenKey;
            Object entry;
            entry["path"] = path.toStdString();
            entry["body"] = normalized;
            entry["key"] = key.toStdString();
            entry["createdAt"] =
                clock_.now().toUTC().toString(Qt::ISODateWithMs).toStdString();
            // An entry the outbox could not read back would block every later entry.
            if (!validEntry(entry)) {
              throw ApiException(QStringLiteral("Girilen bilgiler kabul edilmedi."), 0);
            }
            entries.push_back(entry);
            // Stored before anything is sent; a failed write stops the entry here.
            stored = vault_->writePayments(user, jsonText(entries));
          }
          return stored.next(this, [=, this](const Task<void>& w) {
            w.get();
            // The session may have ended during the vault write. The entry then stays stored,
            // unsent, under the user it was made for.
            if (!session_ || userId() != user) throw sessionChanged();
            return request(path, QStringLiteral("POST"), normalized, key)
                .next(this, [=, this](const Task<Value>& sent) -> Task<Value> {
                  // Any failure, a refusal by the service included, keeps the entry: it
                  // leaves the outbox only when a reply echoes it, so the pending-payments
                  // banner keeps naming its account and amount beside the refusal.
                  if (sent.isFailed()) return Task<Value>::failed(sent.error());
                  const Value reply = sent.get();
                  const Object echo = data::obj(reply);
                  const json::value& id = data::member(echo, "id");
                  const bool echoed =
                      !id.is_null() && !data::textOf(id).isEmpty() &&
                      data::textOf(data::member(echo, "type")) ==
                          data::textOf(data::member(normalized, "type")) &&
                      data::member(echo, "type").is_string() &&
                      sameAmount(data::member(echo, "amountKurus"),
                                 data::member(normalized, "amountKurus"));
                  if (!echoed) {
                    throw ApiException(
                        QStringLiteral("Ödeme yanıtı doğrulanamadı. Önceki işlemi kontrol edin."),
                        0);
                  }
                  // The user captured at the start is used, so the right outbox is cleaned even if
                  // the session changed while the request ran. Should the removal fail, the caller
                  // gets that error and the entry remains, to be resent with the same key.
                  return _dropPayment(user, path).next(this, [reply](const Task<void>& d) {
                    d.get();
                    return reply;
                  });
                });
          });
        });
  });
}
