/*
 * Checks how changes get their idempotency keys and how money entries pass through a per-user
 * outbox in the vault. An entry is stored, sent with its stored key and body, and removed once a
 * reply echoes its type and amount with an id. The tests drive one Api by scripted replies and
 * clock steps, then compare what was sent with what the vault still holds. Most of them sign in as
 * u1 with the FINANCE staff role, which may write payments.
 */
#include "api_fixture.h"

#include "core/data.h"

namespace json = boost::json;

namespace {

const QString kCourierPath = QStringLiteral("/couriers/c-1/balance-entries");

class ApiOutbox : public ApiFixture {
 protected:
  void SetUp() override {
    ApiFixture::SetUp();
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), "FINANCE"));
  }
  // The padded note and the extra member are there to be cleaned: the stored and sent body has the
  // note trimmed to "Nakit teslim" and no "extra". Two calls with the same arguments count as the
  // same entry, while another amount makes a different one.
  static json::object entry(std::int64_t amount = 15000, const char* note = "  Nakit teslim  ") {
    return json::object{{"type", "COURIER_CASH_HANDOVER"},
                        {"amountKurus", amount},
                        {"note", note},
                        {"extra", "dropped"}};
  }
  std::optional<QString> outboxText(const QString& user = QStringLiteral("u1")) const {
    return vault->peek(SecureVault::paymentsKey(user));
  }
  // Reads the vault directly, so it also works after sign-out and for a user who is not signed in.
  // An absent record counts as an empty list, whereas outboxText() keeps the difference.
  json::array outbox(const QString& user = QStringLiteral("u1")) const {
    const auto text = outboxText(user);
    return text ? parse(*text).as_array() : json::array();
  }
  // Asks the Api, and so covers the signed-in user and the outbox's own reading checks. On failure
  // it records a test failure and returns an empty list, so a size check after it fails as well.
  json::array pending() {
    auto t = api->pendingPayments();
    await(t);
    EXPECT_TRUE(t.isOk()) << errorOf(t).toStdString();
    return t.isOk() ? t.get() : json::array();
  }
  // The smallest reply that settles an entry: a non-empty id and the same type and amount as were
  // sent. Pass the amount of the entry under test, since a different one leaves the entry pending.
  static QByteArray echo(std::int64_t amount = 15000, const char* id = "e1") {
    return QStringLiteral(R"({"data":{"id":"%1","type":"COURIER_CASH_HANDOVER","amountKurus":%2}})")
        .arg(QLatin1String(id))
        .arg(amount)
        .toUtf8();
  }
};

// Walks one ordinary PATCH through its outcomes. A time-out and a 503 leave the result unknown, so
// the next identical change repeats the key and the service can recognise it. A 200 or a 409
// settles the matter, and the same change then starts with a new key.
TEST_F(ApiOutbox, SameChangeKeepsItsKeyUntilItsOutcomeIsKnown) {
  const json::object body{{"name", "Kadıköy"}};
  auto first = api->mutate(QStringLiteral("/zones/z1"), body, QStringLiteral("PATCH"));
  spinEvents();
  // Changes other than GET have a deadline of 20 s, so this step makes the first one time out with
  // no reply given.
  clock.advance(20'000);
  await(first);
  EXPECT_EQ(apiError(first).code(), QStringLiteral("TIMEOUT"));
  auto second = api->mutate(QStringLiteral("/zones/z1"), body, QStringLiteral("PATCH"));
  spinEvents();
  ASSERT_EQ(http->size(), 2);
  const QByteArray key = http->at(0).header("Idempotency-Key");
  EXPECT_TRUE(key.startsWith("desktop-"));
  // Eight characters of the "desktop-" prefix and 36 after it.
  EXPECT_EQ(key.size(), 8 + 36);
  EXPECT_EQ(http->at(1).header("Idempotency-Key"), key);
  reply(1, 503, "");
  await(second);
  auto third = api->mutate(QStringLiteral("/zones/z1"), body, QStringLiteral("PATCH"));
  spinEvents();
  EXPECT_EQ(http->at(2).header("Idempotency-Key"), key) << "a 503 keeps the key";
  reply(2, 200, R"({"data":{"id":"z1"}})");
  await(third);
  ASSERT_TRUE(third.isOk());

  auto fourth = api->mutate(QStringLiteral("/zones/z1"), body, QStringLiteral("PATCH"));
  spinEvents();
  const QByteArray next = http->at(3).header("Idempotency-Key");
  EXPECT_NE(next, key) << "after success a new change gets a new key";
  // The message "Conflict" is a stock phrase and is replaced by the sentence for status 409.
  reply(3, 409, R"({"message":"Conflict","code":"ZONE_VERSION_CONFLICT"})");
  await(fourth);
  EXPECT_EQ(errorOf(fourth), QStringLiteral("Kayıt bu arada değişti. Sayfayı yenileyin."));
  auto fifth = api->mutate(QStringLiteral("/zones/z1"), body, QStringLiteral("PATCH"));
  spinEvents();
  EXPECT_NE(http->at(4).header("Idempotency-Key"), next) << "a refusal below 500 drops the key";

  // Another body, or the same members in another order, is another change.
  auto other = api->mutate(QStringLiteral("/zones/z1"), json::object{{"name", "Üsküdar"}},
                           QStringLiteral("PATCH"));
  spinEvents();
  EXPECT_NE(http->at(5).header("Idempotency-Key"), http->at(4).header("Idempotency-Key"));
}

TEST_F(ApiOutbox, MoneyEntryIsStoredBeforeItLeavesAndRemovedOnEcho) {
  auto t = api->mutate(kCourierPath, entry());
  spinEvents();
  ASSERT_EQ(http->size(), 1);
  // Already in the vault while the request is in flight.
  const json::array stored = outbox();
  // Checked before any reply is given. Were the entry stored only after the answer, a crash in
  // between would lose all trace of the payment and its key.
  ASSERT_EQ(stored.size(), 1u);
  const json::object& e = stored[0].as_object();
  EXPECT_EQ(data::textOf(e.at("path")), kCourierPath);
  EXPECT_EQ(json::serialize(e.at("body")),
            R"({"type":"COURIER_CASH_HANDOVER","amountKurus":15000,"note":"Nakit teslim"})");
  EXPECT_EQ(data::textOf(e.at("key")), QString::fromLatin1(http->at(0).header("Idempotency-Key")));
  EXPECT_EQ(data::textOf(e.at("createdAt")), QStringLiteral("2026-03-10T09:00:00.000Z"));
  // The request carries the very text that is stored, so a later retry from the outbox repeats the
  // same body under the same key.
  EXPECT_EQ(http->at(0).bodyText(), QString::fromStdString(json::serialize(e.at("body"))));
  // The last vault action so far is the write of this user's payments.
  EXPECT_EQ(vault->log.last(), QStringLiteral("write velmora.operasyon.payments.u1"));

  reply(0, 201, echo());
  await(t);
  ASSERT_TRUE(t.isOk()) << errorOf(t).toStdString();
  EXPECT_TRUE(outbox().empty());
  EXPECT_TRUE(pending().empty());
}

TEST_F(ApiOutbox, ReplyThatDoesNotEchoKeepsTheEntry) {
  // Each reply has status 200 but fails one part of the echo: no id, an empty id, another type,
  // 1500 in place of 15000, or no record. A successful status alone does not prove that this
  // payment was booked.
  const QByteArray replies[] = {
      R"({"data":{"type":"COURIER_CASH_HANDOVER","amountKurus":15000}})",
      R"({"data":{"id":"","type":"COURIER_CASH_HANDOVER","amountKurus":15000}})",
      R"({"data":{"id":"e1","type":"COURIER_PAYOUT","amountKurus":15000}})",
      R"({"data":{"id":"e1","type":"COURIER_CASH_HANDOVER","amountKurus":1500}})",
      R"({"data":null})",
  };
  for (const auto& body : replies) {
    SCOPED_TRACE(body.toStdString());
    auto t = api->mutate(kCourierPath, entry());
    spinEvents();
    reply(http->size() - 1, 200, body);
    await(t);
    EXPECT_EQ(errorOf(t), QStringLiteral("Ödeme yanıtı doğrulanamadı. Önceki işlemi kontrol edin."));
    // Still one entry after each round: sending the same body again takes up the stored entry
    // instead of adding a second.
    EXPECT_EQ(pending().size(), 1u);
  }
  // Every try was the same entry with its one key.
  for (int i = 1; i < http->size(); ++i) {
    EXPECT_EQ(http->at(i).header("Idempotency-Key"), http->at(0).header("Idempotency-Key"));
  }
}

TEST_F(ApiOutbox, UncertainEntryBlocksOtherBodiesOnTheSameAccountOnly) {
  auto t = api->mutate(kCourierPath, entry());
  spinEvents();
  clock.advance(20'000);
  await(t);
  EXPECT_EQ(apiError(t).code(), QStringLiteral("TIMEOUT"));
  EXPECT_EQ(http->size(), 1) << "a money entry is never re-sent automatically";
  ASSERT_EQ(pending().size(), 1u);

  // Same account, but 20000 in place of the pending 15000. It is refused on the client with a 409
  // of its own, and the request count stays at 1. A second movement must not go out while the
  // first may already be booked.
  auto other = api->mutate(kCourierPath, entry(20000));
  await(other);
  const ApiException e = apiError(other);
  EXPECT_EQ(e.message(), QStringLiteral("Önce bu hesaptaki bekleyen para hareketini kontrol edin."));
  EXPECT_EQ(e.statusCode(), 409);
  EXPECT_EQ(e.code(), QStringLiteral("FINANCIAL_OPERATION_UNCERTAIN"));
  EXPECT_EQ(http->size(), 1);

  // The identical entry is let through the block, because its stored key lets the service tell a
  // repeat from a new payment.
  auto again = api->mutate(kCourierPath, entry());
  spinEvents();
  ASSERT_EQ(http->size(), 2);
  EXPECT_EQ(http->at(1).header("Idempotency-Key"), http->at(0).header("Idempotency-Key"));

  auto elsewhere = api->mutate(QStringLiteral("/couriers/c-2/balance-entries"), entry(20000));
  spinEvents();
  ASSERT_EQ(http->size(), 2) << "money entries run one after another";
  reply(1, 200, echo());
  // The echo for the second request frees the queue, and the third request leaves while reply()
  // turns the event loop.
  ASSERT_EQ(http->size(), 3);
  EXPECT_NE(http->at(2).header("Idempotency-Key"), http->at(0).header("Idempotency-Key"));
  reply(2, 200, echo(20000, "e2"));
  await(elsewhere);
  EXPECT_TRUE(again.isOk());
  EXPECT_TRUE(elsewhere.isOk());
  EXPECT_TRUE(outbox().empty());
}

// An entry leaves the outbox only when a reply echoes it: a refusal by the service keeps it
// as a time-out does, with the failure's one sentence, so the pending-payments banner
// still names its account and amount.
TEST_F(ApiOutbox, EveryFailureKeepsTheEntryARefusalToo) {
  // One failure: the status and body of the reply, and the sentence expected from it. A message of
  // the service's own is shown as it is, as in the 400 case. A stock phrase such as "Forbidden",
  // or an empty body, gives the sentence for the status.
  struct Case {
    int status;
    QByteArray body;
    const char* sentence;
  };
  const std::vector<Case> cases = {
      {400, R"({"message":"Not miktarı geçersiz."})", "Not miktarı geçersiz."},
      {403, R"({"message":"Forbidden"})", "Bu işlem için yetkiniz yok."},
      {404, "", "Kayıt bulunamadı."},
      {422, R"({"message":"Unprocessable Entity"})", "Girilen bilgiler kabul edilmedi."},
      {408, "", "İşlem tamamlanamadı."},
      // The key may still be in process at the service: the outcome is unknown.
      {409, R"({"message":"Conflict","code":"IDEMPOTENCY_KEY_IN_PROGRESS"})",
       "Kayıt bu arada değişti. Sayfayı yenileyin."},
      {429, "", "Çok fazla deneme yapıldı. Biraz bekleyin."},
      {500, "", "Sunucuda geçici bir sorun var."},
      {503, "", "Sunucuda geçici bir sorun var."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // Empties the outbox between cases. Otherwise the identical entry left by the case before
    // would be taken up again, and the key check would no longer concern this case alone.
    vault->put(SecureVault::paymentsKey(QStringLiteral("u1")), std::nullopt);
    auto t = api->mutate(kCourierPath, entry());
    spinEvents();
    reply(http->size() - 1, c.status, c.body);
    await(t);
    EXPECT_EQ(errorOf(t).toStdString(), c.sentence);
    ASSERT_EQ(pending().size(), 1u);
    // sent again from the banner and refused again: still there, with its key
    const QByteArray key = http->at(http->size() - 1).header("Idempotency-Key");
    // retryPayment() takes the entry as pendingPayments() lists it, and both its path and its key
    // come from there.
    auto again = api->retryPayment(pending()[0].as_object());
    spinEvents();
    EXPECT_EQ(http->at(http->size() - 1).header("Idempotency-Key"), key);
    reply(http->size() - 1, c.status, c.body);
    await(again);
    EXPECT_EQ(errorOf(again).toStdString(), c.sentence);
    EXPECT_EQ(pending().size(), 1u);
  }

  // A network failure keeps it too.
  vault->put(SecureVault::paymentsKey(QStringLiteral("u1")), std::nullopt);
  auto t = api->mutate(kCourierPath, entry());
  spinEvents();
  http->fail(http->size() - 1, http::ErrorKind::Network);
  await(t);
  EXPECT_EQ(pending().size(), 1u);
}

// Replaces the Api in mid-request while the vault lives on, which is what a restart looks like.
// The session written by signIn() is still stored, so restore() is enough to get back to the same
// user's outbox.
TEST_F(ApiOutbox, EntryIsStillPendingAfterTheProgramDiedMidSend) {
  auto t = api->mutate(QStringLiteral("/restaurant-balances/r_9/entries"),
                       json::object{{"type", "CENTER_RECEIVED_PAYMENT"},
                                    {"amountKurus", 250000},
                                    {"note", "Havale"}});
  spinEvents();
  ASSERT_EQ(http->size(), 1);
  const QByteArray key = http->at(0).header("Idempotency-Key");
  // The program ends here: no reply ever reaches this Api.
  api.reset();

  api = makeApi();
  auto restored = api->restore();
  await(restored);
  const json::array list = pending();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(data::textOf(list[0].as_object().at("key")), QString::fromLatin1(key));

  auto retry = api->retryPayment(list[0].as_object());
  spinEvents();
  ASSERT_EQ(http->size(), 2);
  EXPECT_EQ(http->at(1).header("Idempotency-Key"), key);
  // The target is rebuilt from the stored path with the base URL's /v1 in front.
  EXPECT_EQ(http->at(1).target(), QStringLiteral("/v1/restaurant-balances/r_9/entries"));
  reply(1, 200,
        R"({"data":{"id":"e7","type":"CENTER_RECEIVED_PAYMENT","amountKurus":250000}})");
  await(retry);
  ASSERT_TRUE(retry.isOk()) << errorOf(retry).toStdString();
  EXPECT_TRUE(pending().empty());
}

// The reply is a valid echo, yet it comes after clear(). The task fails because the session
// changed, and the entry stays for u1's next sign-in. Retrying it then uses the same key.
TEST_F(ApiOutbox, ReplyAfterSignOutKeepsTheEntry) {
  auto t = api->mutate(kCourierPath, entry());
  spinEvents();
  auto out = api->clear();
  reply(0, 201, echo());
  await(t);
  EXPECT_EQ(errorOf(t), QStringLiteral("Oturum değişti."));
  EXPECT_EQ(outbox().size(), 1u) << "the outcome is known only to the service";
}

// The first entry is in flight and the second waits behind it when the user signs out. Failing the
// first lets the queue move on, and the second must then notice the changed session before it
// stores or sends anything.
TEST_F(ApiOutbox, SignOutWhileQueuedAndMissingRightWriteNothing) {
  auto first = api->mutate(kCourierPath, entry());
  auto queued = api->mutate(QStringLiteral("/couriers/c-2/balance-entries"), entry());
  spinEvents();
  ASSERT_EQ(http->size(), 1);
  auto out = api->clear();
  http->fail(0, http::ErrorKind::Network);
  await(queued);
  EXPECT_EQ(errorOf(queued), QStringLiteral("Oturum değişti."));
  EXPECT_EQ(apiError(queued).statusCode(), 401);
  // The one entry left is the first; the queued one was not written.
  EXPECT_EQ(outbox().size(), 1u) << "the old user's outbox stays untouched";
  EXPECT_EQ(http->size(), 1);

  api = makeApi();
  signIn(sessionJson(QStringLiteral("u2"), QStringLiteral("CENTER_STAFF"), "OPERATIONS"));
  // Counted after the sign-in, which itself goes through the vault, so the comparison below covers
  // the refused payment alone.
  const int writes = vault->log.size();
  auto refused = api->mutate(kCourierPath, entry());
  await(refused);
  EXPECT_EQ(errorOf(refused), QStringLiteral("Bu hesap ödeme kaydı oluşturamaz."));
  EXPECT_EQ(apiError(refused).statusCode(), 403);
  EXPECT_EQ(vault->log.size(), writes);
  EXPECT_TRUE(pending().empty()) << "each user sees only their own outbox";
}

TEST_F(ApiOutbox, FullOrUnreadableOutboxStopsNewEntries) {
  // Fills the outbox to its limit of 200 with accounts k0 to k199. None of them is c-1, so the
  // refusal comes from the count and not from a pending entry on the same account.
  json::array full;
  for (int i = 0; i < 200; ++i) {
    full.push_back(json::object{
        {"path", QStringLiteral("/couriers/k%1/balance-entries").arg(i).toStdString()},
        {"body", json::object{{"type", "COURIER_PAYOUT"}, {"amountKurus", 100}, {"note", "Ödeme"}}},
        {"key", "desktop-x"},
        {"createdAt", "2026-03-10T08:00:00.000Z"}});
  }
  const QString key = SecureVault::paymentsKey(QStringLiteral("u1"));
  vault->put(key, QString::fromStdString(json::serialize(full)));
  auto t = api->mutate(kCourierPath, entry());
  await(t);
  EXPECT_EQ(errorOf(t), QStringLiteral("Önce bekleyen işlemleri kontrol edin."));
  EXPECT_EQ(pending().size(), 200u);

  struct Case {
    const char* name;
    QString stored;
    const char* sentence;
  };
  // Three entries, of which the middle one has amount 0. One bad entry makes the whole outbox
  // unreadable; it is not skipped, because that could hide a payment with an unknown outcome.
  json::array zero = full;
  zero.resize(3);
  zero[1].as_object()["body"].as_object()["amountKurus"] = 0;
  // 201 entries, one above the limit that is still readable.
  json::array over = full;
  over.push_back(full[0]);
  const std::vector<Case> cases = {
      {"amount 0", QString::fromStdString(json::serialize(zero)),
       "Bekleyen para kayıtları okunamadı; yeni işlem durduruldu."},
      {"not a list", QStringLiteral("{}"), "Bekleyen para kayıtları okunamadı."},
      {"over 200", QString::fromStdString(json::serialize(over)),
       "Bekleyen para kayıtları okunamadı."},
      {"item not an object", QStringLiteral("[1]"),
       "Bekleyen para kayıtları okunamadı; yeni işlem durduruldu."},
      {"not json", QStringLiteral("[{"), "Bir sorun oluştu."},
  };
  // Both a new payment and the listing must fail with the same sentence. Nothing is sent, and the
  // stored text stays byte for byte as it was, since overwriting it would destroy the keys of
  // payments in doubt.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vault->put(key, c.stored);
    const int sent = http->size();
    auto m = api->mutate(kCourierPath, entry());
    await(m);
    EXPECT_EQ(errorOf(m).toStdString(), c.sentence);
    auto p = api->pendingPayments();
    await(p);
    EXPECT_EQ(errorOf(p).toStdString(), c.sentence);
    EXPECT_EQ(http->size(), sent);
    EXPECT_EQ(vault->peek(key), c.stored);
  }
}

TEST_F(ApiOutbox, EntryTheOutboxCouldNotReadBackIsRefused) {
  // A note of two letters would poison the outbox for every later entry.
  auto t = api->mutate(kCourierPath, entry(100, " ab "));
  // " ab " is trimmed to two letters before the check, so the spaces do not help it pass. The
  // refusal comes before storing and sending.
  await(t);
  EXPECT_EQ(errorOf(t), QStringLiteral("Girilen bilgiler kabul edilmedi."));
  EXPECT_EQ(http->size(), 0);
  EXPECT_FALSE(outboxText());

  // From here the vault refuses writes. An entry that cannot be kept must not leave, or a lost
  // reply would leave nothing to retry with.
  vault->failWrites = true;
  auto unstored = api->mutate(kCourierPath, entry());
  await(unstored);
  EXPECT_TRUE(unstored.isFailed());
  EXPECT_EQ(http->size(), 0) << "nothing is sent when the entry could not be stored";
}

// The path decides whether a POST goes through the outbox. It has to match exactly: letter case
// counts, a trailing slash or an empty id does not match, and neither does an id with a percent
// escape.
TEST_F(ApiOutbox, MoneyPaths) {
  EXPECT_TRUE(Api::_financialPath(QStringLiteral("/restaurant-balances/aB_9-x/entries")));
  EXPECT_TRUE(Api::_financialPath(QStringLiteral("/couriers/c1/balance-entries")));
  EXPECT_FALSE(Api::_financialPath(QStringLiteral("/couriers/c%2F1/balance-entries")));
  EXPECT_FALSE(Api::_financialPath(QStringLiteral("/couriers/c1/balance-entries/")));
  EXPECT_FALSE(Api::_financialPath(QStringLiteral("/Couriers/c1/balance-entries")));
  EXPECT_FALSE(Api::_financialPath(QStringLiteral("/couriers//balance-entries")));
  // Other methods on a money path are ordinary changes.
  auto t = api->mutate(kCourierPath, entry(), QStringLiteral("PUT"));
  spinEvents();
  // The PUT is sent at once and leaves no entry behind.
  EXPECT_FALSE(outboxText());
  EXPECT_EQ(http->size(), 1);
}

}  // namespace
