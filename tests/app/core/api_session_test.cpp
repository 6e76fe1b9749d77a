/*
 * Checks how an Api signs in, restores, refreshes and drops its session, with HTTP replies fed in
 * by hand. A call on api adds an exchange to http, reply() answers it by index, and await() or
 * spinEvents() lets the result travel back to the task. The tests then compare the session in
 * memory with the entry in the vault, and watch the generation and the changed signal. Token
 * expiry is written as an offset from the test clock, so a stale token comes from its data and not
 * from waiting.
 */
#include "api_fixture.h"

#include "core/data.h"

#include <QSignalSpy>

namespace json = boost::json;

namespace {

class ApiSession : public ApiFixture {
 protected:
  // The role is the first parameter but fills %2, because the user id comes first in the JSON. The
  // access token runs out 900 s (15 minutes) after the clock's present time and the refresh token
  // after 86400 s (one day), so a session built from this needs no refresh at first.
  QByteArray loginReply(const char* role = "CENTER_STAFF", const char* userId = "u7") {
    return QStringLiteral(
               R"({"data":{"user":{"id":"%1","role":"%2","centerStaffRole":"OWNER"},"tokens":{"accessToken":"la","refreshToken":"lr","accessTokenExpiresAt":"%3","refreshTokenExpiresAt":"%4"}}})")
        .arg(QLatin1String(userId), QLatin1String(role), isoIn(clock, 900), isoIn(clock, 86400))
        .toUtf8();
  }
  // Unlike the sign-in reply, the tokens sit directly under data and there is no user, so a
  // refreshed session has to take its user from the session it replaces.
  QByteArray refreshReply(const char* access, const char* refresh) {
    return QStringLiteral(
               R"({"data":{"accessToken":"%1","refreshToken":"%2","accessTokenExpiresAt":"%3","refreshTokenExpiresAt":"%4"}})")
        .arg(QLatin1String(access), QLatin1String(refresh), isoIn(clock, 900),
             isoIn(clock, 86400))
        .toUtf8();
  }
};

TEST_F(ApiSession, LoginSendsDeviceHeaderStoresAndNotifies) {
  QSignalSpy changed(api.get(), &Api::changed);
  // The blanks around the address must be trimmed, while those in the password belong to it and
  // must reach the body unchanged.
  auto t = api->login(QStringLiteral("  ops@velmora.test "), QStringLiteral(" pw "),
                      QStringLiteral("CENTER_STAFF"));
  ASSERT_EQ(http->size(), 1);
  const auto& ex = http->at(0);
  EXPECT_EQ(ex.target(), QStringLiteral("/v1/auth/login"));
  // Header values have to stay ASCII, so the middle dot travels as its percent-encoded UTF-8
  // bytes, C2 B7.
  EXPECT_EQ(ex.header("X-Velmora-Device"), "Windows%20%C2%B7%20Operasyon");
  EXPECT_TRUE(ex.header("Authorization").isEmpty());
  EXPECT_TRUE(ex.header("Idempotency-Key").isEmpty());
  EXPECT_EQ(ex.bodyText(), QStringLiteral(
                               R"({"email":"ops@velmora.test","password":" pw ","role":"CENTER_STAFF"})"));
  // 19,000 ms is one second short of the deadline, so a shorter timeout would already have ended
  // the exchange here.
  clock.advance(19'000);
  EXPECT_TRUE(http->at(0).pending()) << "a sign-in has the 20 s deadline";
  reply(0, 200, loginReply());
  await(t);
  ASSERT_TRUE(t.isOk()) << errorOf(t).toStdString();
  EXPECT_EQ(api->generation(), 1);
  EXPECT_EQ(data::textOf(api->user().at("id")), QStringLiteral("u7"));
  EXPECT_EQ(changed.count(), 1);
  ASSERT_TRUE(storedSession());
  // Both sides are compared as JSON values, so spacing and member order in the stored text do not
  // matter.
  EXPECT_EQ(parse(*storedSession()), api->session().value());
}

TEST_F(ApiSession, LoginRefusesOtherRoles) {
  // This role is turned down locally: the 403 is made by the client and no request goes out.
  auto courier = api->login(QStringLiteral("a@b.c"), QStringLiteral("x"), QStringLiteral("COURIER"));
  await(courier);
  EXPECT_EQ(apiError(courier).statusCode(), 403);
  EXPECT_EQ(errorOf(courier), QStringLiteral("Bu hesabın operasyon erişimi yok."));
  EXPECT_EQ(http->size(), 0);

  // Here the requested role may sign in, but the reply names a different one. The mismatch gets
  // the same message, and neither the generation nor the vault is touched.
  auto other = api->login(QStringLiteral("a@b.c"), QStringLiteral("x"), QStringLiteral("GLOBAL_ADMIN"));
  reply(0, 200, loginReply("CENTER_STAFF"));
  await(other);
  EXPECT_EQ(errorOf(other), QStringLiteral("Bu hesabın operasyon erişimi yok."));
  EXPECT_EQ(api->generation(), 0);
  EXPECT_FALSE(api->session());
  EXPECT_FALSE(storedSession());
}

TEST_F(ApiSession, LoginWhoseStoreWriteFailsAdoptsNothing) {
  vault->failWrites = true;
  auto t = api->login(QStringLiteral("a@b.c"), QStringLiteral("x"), QStringLiteral("CENTER_STAFF"));
  reply(0, 200, loginReply());
  await(t);
  EXPECT_TRUE(t.isFailed());
  EXPECT_EQ(errorOf(t),
            QStringLiteral("Bilgisayarın şifre deposu kilitli ya da kullanılamıyor, bu yüzden oturum bilgileri okunamadı "
                           "veya saklanamadı. Şifre deposunun (anahtarlığın) kilidini açıp yeniden deneyin."))
      << "the locked store says what is wrong and what to do";
  // The generation has moved on although no session was adopted, so its value alone does not tell
  // whether somebody is signed in.
  EXPECT_EQ(api->generation(), 1);
  EXPECT_FALSE(api->session());
}

TEST_F(ApiSession, RestoreAdoptsOnlyUsableSessions) {
  struct Case {
    const char* name;
    QString stored;
    bool adopted;
  };
  // The two numbers are the seconds until the access and the refresh token expire: -120, -60 means
  // both are past. Only the refresh token's expiry decides, as the last row (-10, 600) is adopted
  // with a stale access token.
  const std::vector<Case> cases = {
      {"courier role", sessionJson(QStringLiteral("u1"), QStringLiteral("COURIER")), false},
      {"refresh expired a minute ago", sessionJson({}, QStringLiteral("CENTER_STAFF"), nullptr, -120, -60), false},
      {"no refresh token",
       sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), nullptr, 60, 600,
                   QStringLiteral("a"), QString()),
       false},
      {"not json", QStringLiteral("{nope"), false},
      {"not an object", QStringLiteral("[1]"), false},
      {"admin", sessionJson(QStringLiteral("u1"), QStringLiteral("GLOBAL_ADMIN")), true},
      {"access expired, refresh valid",
       sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), nullptr, -10, 600), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Api for each case keeps a session adopted by one row from showing up in the next.
    api = makeApi();
    vault->put(QString::fromLatin1(SecureVault::kSessionKey), c.stored);
    QSignalSpy changed(api.get(), &Api::changed);
    auto t = api->restore();
    await(t);
    // Unusable content is not an error: restore() succeeds without a session and removes the entry
    // from the vault. A vault that cannot be read, tested after the loop, does fail.
    EXPECT_TRUE(t.isOk());
    EXPECT_EQ(api->session().has_value(), c.adopted);
    EXPECT_EQ(storedSession().has_value(), c.adopted);
    EXPECT_EQ(changed.count(), c.adopted ? 1 : 0);
    // Restoring leaves the generation alone, whereas a sign-in raises it.
    EXPECT_EQ(api->generation(), 0);
  }

  api = makeApi();
  vault->failReads = true;
  auto locked = api->restore();
  await(locked);
  EXPECT_TRUE(locked.isFailed()) << "an unreadable store reaches the caller";
}

TEST_F(ApiSession, ExpiredAccessTokenIsRefreshedBeforeTheFirstRequest) {
  signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), nullptr, -10, 600));
  auto t = api->get(QStringLiteral("/auth/me"));
  spinEvents();
  // The one exchange is the refresh; the GET is held back until new tokens arrive.
  ASSERT_EQ(http->size(), 1);
  EXPECT_EQ(http->at(0).target(), QStringLiteral("/v1/auth/refresh"));
  reply(0, 200, refreshReply("a2", "r2"));
  ASSERT_EQ(http->size(), 2);
  EXPECT_EQ(http->at(1).header("Authorization"), "Bearer a2");
}

TEST_F(ApiSession, ThreeRequestsNearExpiryShareOneRefresh) {
  // With 20 s left the token is still valid, but close enough to its end to be renewed first.
  signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), nullptr, 20));
  auto a = api->get(QStringLiteral("/a"));
  auto b = api->get(QStringLiteral("/b"));
  auto c = api->request(QStringLiteral("/c"), QStringLiteral("POST"), json::object{});
  spinEvents();
  ASSERT_EQ(http->size(), 1);
  EXPECT_EQ(http->matching("POST", QStringLiteral("/auth/refresh")).size(), 1u);
  reply(0, 200, refreshReply("a2", "r2"));
  // One refresh plus the three held requests, which go out at indexes 1 to 3.
  ASSERT_EQ(http->size(), 4);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(http->at(i).header("Authorization"), "Bearer a2");
    reply(i, 200, R"({"data":{}})");
  }
  await(c);
  EXPECT_TRUE(a.isOk() && b.isOk() && c.isOk());
  EXPECT_EQ(http->matching("POST", QStringLiteral("/auth/refresh")).size(), 1u);
  // The session keeps its user and carries the new tokens, stored as well.
  EXPECT_EQ(data::textOf(api->user().at("id")), QStringLiteral("u1"));
  EXPECT_EQ(data::textOf(api->tokens().at("refreshToken")), QStringLiteral("r2"));
  EXPECT_EQ(parse(*storedSession()), api->session().value());
  EXPECT_EQ(api->generation(), 0);
}

TEST_F(ApiSession, RefusedRefreshAdoptsANewerStoredSessionOrSignsOut) {
  // Ten seconds left forces a refresh before /a is sent, which gives the test a moment to change
  // the vault while that refresh is open.
  signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), nullptr, 10));
  QSignalSpy changed(api.get(), &Api::changed);
  auto t = api->get(QStringLiteral("/a"));
  spinEvents();
  ASSERT_EQ(http->size(), 1);
  // Another instance rotated the tokens meanwhile; its access token is already stale.
  vault->put(QString::fromLatin1(SecureVault::kSessionKey),
             sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), nullptr, 10, 86400,
                         QStringLiteral("other-a"), QStringLiteral("other-r")));
  reply(0, 401, R"({"message":"Unauthorized"})");
  await(t);
  EXPECT_TRUE(api->session());
  EXPECT_EQ(data::textOf(api->tokens().at("refreshToken")), QStringLiteral("other-r"));
  // Taking over the stored tokens is silent: no signal and the same generation, since the user is
  // still u1.
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(api->generation(), 0);
  ASSERT_EQ(http->size(), 2);
  // The adopted token also has just 10 s left, yet the held request uses it as it is instead of
  // starting a second refresh.
  EXPECT_EQ(http->at(1).header("Authorization"), "Bearer other-a");

  // The same refusal with nothing newer stored drops the session and its entry.
  api = makeApi();
  signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), nullptr, 10));
  auto dropped = api->get(QStringLiteral("/a"));
  spinEvents();
  // Counting from the end keeps the index right whatever number of exchanges the first half left
  // behind.
  reply(http->size() - 1, 403, R"({"message":"Forbidden"})");
  await(dropped);
  EXPECT_EQ(errorOf(dropped), QStringLiteral("Bu işlem için yetkiniz yok."));
  EXPECT_FALSE(api->session());
  EXPECT_FALSE(storedSession());
  EXPECT_EQ(api->generation(), 1);
}

TEST_F(ApiSession, RefreshFailingOtherwiseKeepsTheSession) {
  signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), nullptr, 10));
  auto t = api->get(QStringLiteral("/a"));
  spinEvents();
  // A 503 says nothing about the tokens, so unlike 401 and 403 it must not cost the user the
  // session.
  reply(0, 503, "");
  await(t);
  EXPECT_EQ(errorOf(t), QStringLiteral("Sunucuda geçici bir sorun var."));
  EXPECT_TRUE(api->session());
  EXPECT_TRUE(storedSession());
}

TEST_F(ApiSession, SignOutDuringRefreshIsNeverUndone) {
  signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), nullptr, 10));
  auto t = api->get(QStringLiteral("/a"));
  spinEvents();
  ASSERT_EQ(http->size(), 1);
  auto out = api->logout();
  spinEvents();
  EXPECT_FALSE(api->session());
  ASSERT_EQ(http->size(), 2);
  EXPECT_EQ(http->at(1).target(), QStringLiteral("/v1/auth/logout"));
  // Sign-out sends the old token although it is close to expiry, and does not wait for the open
  // refresh.
  EXPECT_EQ(http->at(1).header("Authorization"), "Bearer a1");
  EXPECT_EQ(http->at(1).bodyText(), QStringLiteral(R"({"refreshToken":"r1"})"));
  // The refresh succeeds after the sign-out. Its tokens must be thrown away and the held /a must
  // fail unsent, which is why the count stays at 2.
  reply(0, 200, refreshReply("a2", "r2"));
  await(t);
  EXPECT_EQ(errorOf(t), QStringLiteral("Oturum değişti."));
  EXPECT_FALSE(api->session());
  EXPECT_FALSE(storedSession()) << "the deleted entry is not written again";
  EXPECT_EQ(http->size(), 2);
}

TEST_F(ApiSession, SignOutCompletesAtOnceWithTheServiceUnreachable) {
  signIn();
  QSignalSpy changed(api.get(), &Api::changed);
  auto out = api->logout();
  // Nothing has answered the logout request yet, so the task cannot depend on its outcome; the
  // later network failure changes nothing either.
  await(out);
  EXPECT_TRUE(out.isOk());
  EXPECT_FALSE(api->session());
  EXPECT_FALSE(storedSession());
  EXPECT_EQ(changed.count(), 1);
  http->fail(0, http::ErrorKind::Network);
  spinEvents();
  EXPECT_FALSE(api->session());

  auto refresh = api->accessToken();
  await(refresh);
  EXPECT_EQ(errorOf(refresh), QStringLiteral("Oturumunuz kapandı. Yeniden giriş yapın."));
}

TEST_F(ApiSession, AccountCalls) {
  signIn();
  auto pw = api->changePassword(QStringLiteral("old"), QStringLiteral("new"));
  spinEvents();
  EXPECT_EQ(http->at(0).target(), QStringLiteral("/v1/auth/password"));
  EXPECT_EQ(http->at(0).header("Authorization"), "Bearer a1");
  EXPECT_TRUE(http->at(0).header("Idempotency-Key").isEmpty());
  reply(0, 200, R"({"data":{}})");
  await(pw);
  EXPECT_EQ(pw.get(), QStringLiteral("Şifreniz değişti."));

  auto reset = api->confirmPasswordReset(QStringLiteral(" 123456 "), QStringLiteral(" a@b.c "),
                                         QStringLiteral("Yeni1234"), QStringLiteral("CENTER_STAFF"));
  // No spinEvents() is needed before this check, as the call carries no token and its request is
  // sent at once.
  EXPECT_EQ(http->at(1).bodyText(),
            QStringLiteral(
                R"({"email":"a@b.c","role":"CENTER_STAFF","code":"123456","newPassword":"Yeni1234"})"));
  EXPECT_TRUE(http->at(1).header("Authorization").isEmpty());

  auto del = api->requestAccountDeletion();
  spinEvents();
  EXPECT_EQ(http->at(2).bodyText(), QStringLiteral(R"({"confirmed":true})"));
  // The data is a text where an object is expected, and it is read as an empty object.
  reply(2, 200, R"({"data":"ok"})");
  await(del);
  EXPECT_TRUE(del.get().empty());
}

}  // namespace
