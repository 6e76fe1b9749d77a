/*
 * Drives a DesktopUpdates object from the feed check through download and signature check to the
 * installer start, with a fake HTTP client, a hand-moved clock and a launcher that only records.
 * Tests answer exchange 0 with a signed feed, play the installer into exchange 1, then read the
 * stage, message and release that result. Timers move only when a test advances the clock, but the
 * signature answer arrives in real time, so tests that need it poll through waitFor. Whether
 * finishStartup ran before initialize decides if a newer release installs by itself or waits for
 * install().
 */
#include "features/updates/desktop_updates.h"

#include "core/clock.h"
#include "support/fake_http_client.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QTemporaryDir>

namespace {

// An Ed25519 key pair made fresh for each fixture. SetUp hands the public half to the updater, so
// only signatures made by this same object can verify.
struct Signer {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  Signer() {
    (void)sodium_init();
    crypto_sign_keypair(pk, sk);
  }
  // 32 is the length of an Ed25519 public key, the same value as crypto_sign_PUBLICKEYBYTES.
  QString publicKey() const { return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), 32).toBase64()); }
  QString sign(const QByteArray& b) const {
    unsigned char sig[crypto_sign_BYTES];
    // A detached signature has a fixed length of 64 bytes, so the length output can be null.
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(b.constData()),
                         static_cast<unsigned long long>(b.size()), sk);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sig), crypto_sign_BYTES).toBase64());
  }
};

// The bytes supply only the announced length, and the signature is passed separately, so a test
// can announce one body and serve another. The last arg call fills %3 and %4 in a single pass, so
// a percent sign in the signature or the arguments is not taken for a marker.
QByteArray feed(const QString& version, const QByteArray& bytes, const QString& signature,
                const QString& arguments = QStringLiteral("/SILENT /NORESTART")) {
  return QStringLiteral(
             "<rss><channel><item><sparkle:version>%1</sparkle:version>"
             "<sparkle:shortVersionString>%1</sparkle:shortVersionString>"
             "<enclosure url=\"https://updates.example/files/VelmoraSetup-%1.exe\" length=\"%2\" "
             "sparkle:edSignature=\"%3\" sparkle:installerArguments=\"%4\"/></item></channel></rss>")
      .arg(version)
      .arg(bytes.size())
      .arg(signature, arguments)
      .toUtf8();
}

class UpdatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client = std::make_shared<FakeHttpClient>();
    launcher = std::make_shared<RecordingInstallerLauncher>();
    DesktopUpdatesOptions o;
    // The same client is returned each time, so feed and installer requests land in one list and
    // can be addressed by index.
    o.httpFactory = [this] { return client; };
    o.exitProcess = [this] { ++exits; };
    o.launcher = launcher;
    // Installed version 1.0.0 with no build number: a feed with 1.1.0 is newer, one with 1.0.0 is
    // not.
    o.platformVersion = [] { return std::optional<InstalledVersion>(InstalledVersion{QStringLiteral("1.0.0"), {}}); };
    // A folder of its own for each test, so the folder listings below see nothing but this test's
    // downloads.
    o.tempFolder = tmp.path();
    o.publicKey = signer.publicKey();
    updates = std::make_unique<DesktopUpdates>(clock, QStringLiteral("https://api.velmora.test/v1"), o);
    QObject::connect(updates.get(), &DesktopUpdates::changed, [this] { ++notifications; });
  }

  // Polls with a real deadline of 10 s, because the manual clock cannot move a background thread
  // forward. Events must be spun here, as the answer comes back through the event loop.
  void waitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10'000);
    while (!done() && !deadline.hasExpired()) {
      spinEvents(1);
      QThread::yieldCurrentThread();
    }
    ASSERT_TRUE(done());
  }

  // Answers the newest pending exchange with a streamed installer.
  void serveInstaller(const QByteArray& body) {
    const int i = client->firstPending();
    // A negative index must stop here, since the cast to size_t would turn it into a huge one.
    ASSERT_GE(i, 0);
    auto& ex = client->exchanges()[size_t(i)];
    http::Response head;
    head.status = 200;
    head.headers = {{"Content-Length", QByteArray::number(body.size())}};
    ex.request.onHeaders(head);
    // 4000 bytes go out as five pieces of 700 and one of 500; mid() shortens the last one by
    // itself.
    for (qsizetype at = 0; at < body.size(); at += 700) ex.request.onData(body.mid(at, 700));
    // The body is empty because its bytes were already streamed; this reply only ends the
    // exchange.
    client->reply(i, 200, {}, {});
  }

  QTemporaryDir tmp;
  Signer signer;
  ManualClock clock;
  std::shared_ptr<FakeHttpClient> client;
  std::shared_ptr<RecordingInstallerLauncher> launcher;
  // Declared after the clock, so it is destroyed before the clock it was built with.
  std::unique_ptr<DesktopUpdates> updates;
  int exits = 0;
  int notifications = 0;
  // At 4000 bytes one percent is exactly 40 bytes, which the progress test counts on.
  QByteArray installer = QByteArray(4000, 'v');
};

}  // namespace

TEST_F(UpdatesTest, StartupInstallsANewerSignedReleaseAndEndsTheProcess) {
  // Stands in for a folder left by an earlier run; initialize() has to remove it before it
  // returns.
  QDir(tmp.path()).mkpath(QStringLiteral("velmora-operasyon-update-old"));
  updates->initialize();
  EXPECT_FALSE(QDir(tmp.path()).exists(QStringLiteral("velmora-operasyon-update-old")));
  ASSERT_EQ(client->size(), 1);
  // The feed address keeps the host of the API base but replaces its /v1 path.
  EXPECT_EQ(client->at(0).request.url.toString(),
            QStringLiteral("https://api.velmora.test/desktop-updates/windows/appcast.xml"));
  EXPECT_EQ(client->at(0).header("Cache-Control"), QByteArray("no-cache"));
  client->reply(0, 200, feed(QStringLiteral("1.1.0"), installer, signer.sign(installer)), "application/xml");
  EXPECT_EQ(updates->stage(), UpdateStage::downloading);
  // During start-up the download begins without a call to install(), and start-up stays pending
  // while it runs.
  EXPECT_TRUE(updates->startupPending());
  serveInstaller(installer);
  waitFor([&] { return updates->stage() == UpdateStage::installing; });
  EXPECT_EQ(updates->message(), QStringLiteral("Kuruluyor… Uygulama birazdan yeniden açılacak."));
  ASSERT_EQ(launcher->starts.size(), 1);
  EXPECT_EQ(launcher->starts[0].bytes, installer);
  EXPECT_EQ(launcher->starts[0].arguments, (QStringList{QStringLiteral("/SILENT"), QStringLiteral("/NORESTART")}));
  // The process ends 600 ms after the installer starts: not yet at 599, once at 600.
  clock.advance(599);
  EXPECT_EQ(exits, 0);
  clock.advance(1);
  EXPECT_EQ(exits, 1);
}

TEST_F(UpdatesTest, BadSignatureFailsAndDeletesTheFolder) {
  // With start-up already finished, the check only offers the release and stops at available until
  // install() is called.
  updates->finishStartup();
  updates->initialize();
  QByteArray flipped = installer;
  // The length stays 4000, so the size checks pass and only the signature can fail.
  flipped[10] = 'w';
  client->reply(0, 200, feed(QStringLiteral("1.1.0"), installer, signer.sign(installer)), "application/xml");
  EXPECT_EQ(updates->stage(), UpdateStage::available);
  updates->install();
  serveInstaller(flipped);
  waitFor([&] { return updates->stage() == UpdateStage::failed; });
  EXPECT_EQ(updates->failure(), UpdateFailure::signature);
  EXPECT_EQ(updates->message(), QStringLiteral("Güncelleme doğrulanamadı."));
  EXPECT_TRUE(launcher->starts.isEmpty());
  EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
  // The failed download does not discard the release that was found.
  EXPECT_TRUE(updates->release().has_value());
}

TEST_F(UpdatesTest, CancelDuringDownloadOffersTheReleaseAgain) {
  updates->finishStartup();
  updates->initialize();
  client->reply(0, 200, feed(QStringLiteral("1.1.0"), installer, signer.sign(installer)), "application/xml");
  updates->install();
  auto& ex = client->exchanges()[1];
  http::Response head;
  head.status = 200;
  ex.request.onHeaders(head);
  ex.request.onData(installer.left(100));
  updates->cancelDownload();
  // A piece that arrives after the cancel must neither revive the download nor bring its folder
  // back.
  ex.request.onData(installer.mid(100, 100));
  EXPECT_EQ(updates->stage(), UpdateStage::available);
  EXPECT_EQ(updates->message(), QStringLiteral("İndirme durduruldu."));
  EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(UpdatesTest, ReleaseNotNewerIsNeverInstalled) {
  updates->initialize();
  // The feed is correctly signed, so the equal version number is the only reason not to install.
  client->reply(0, 200, feed(QStringLiteral("1.0.0"), installer, signer.sign(installer)), "application/xml");
  EXPECT_EQ(updates->stage(), UpdateStage::upToDate);
  EXPECT_FALSE(updates->release());
  EXPECT_FALSE(updates->startupPending());
  // Without a release install() sends nothing, so the feed request stays the only one.
  updates->install();
  EXPECT_EQ(client->size(), 1);
}

TEST_F(UpdatesTest, FailedChecksFollowTheRetryLadder) {
  updates->initialize();
  client->reply(0, 503, "{}");
  EXPECT_EQ(updates->stage(), UpdateStage::failed);
  // A failed check does not end start-up by itself; the retries after 3 s and then 6 s still
  // belong to it.
  EXPECT_TRUE(updates->startupPending());
  clock.advance(3000);
  ASSERT_EQ(client->size(), 2);
  client->reply(1, 503, "{}");
  clock.advance(6000);
  ASSERT_EQ(client->size(), 3);
  // The third check never answers: it ends at the 8 s start-up limit.
  clock.advance(8000);
  spinEvents();
  EXPECT_FALSE(updates->startupPending());
  EXPECT_EQ(updates->failedChecks(), 3);
  // The next retry comes 300 s after the third failure: nothing at 299,999 ms, a fourth request
  // one millisecond later.
  clock.advance(299'999);
  EXPECT_EQ(client->size(), 3);
  clock.advance(1);
  ASSERT_EQ(client->size(), 4);
  // A feed without items counts as a successful check, so it also resets the failure count.
  client->reply(3, 200, "<rss></rss>");
  EXPECT_EQ(updates->stage(), UpdateStage::upToDate);
  EXPECT_EQ(updates->failedChecks(), 0);
}

TEST_F(UpdatesTest, ProgressNotifiesOncePerWholePercent) {
  updates->finishStartup();
  updates->initialize();
  client->reply(0, 200, feed(QStringLiteral("1.1.0"), installer, signer.sign(installer)), "application/xml");
  updates->install();
  auto& ex = client->exchanges()[1];
  http::Response head;
  head.status = 200;
  ex.request.onHeaders(head);
  ex.request.onData(installer.left(400));  // 10 %
  const int before = notifications;
  // 436 of 4000 bytes is 10.9 %, still 10 in whole percent, so no signal is sent; four more bytes
  // make 440, exactly 11 %.
  ex.request.onData(installer.mid(400, 36));  // 10.9 %
  EXPECT_EQ(notifications, before);
  ex.request.onData(installer.mid(436, 4));  // 11 %
  EXPECT_EQ(notifications, before + 1);
  EXPECT_EQ(updates->message(), QStringLiteral("İndiriliyor… %11"));
}

TEST(UpdatesPlain, PlainHttpFeedIsNotUsed) {
  ManualClock clock;
  auto client = std::make_shared<FakeHttpClient>();
  DesktopUpdatesOptions o;
  o.httpFactory = [client] { return client; };
  o.platformVersion = [] { return std::optional<InstalledVersion>(InstalledVersion{QStringLiteral("1.0.0"), {}}); };
  DesktopUpdates updates(clock, QStringLiteral("http://127.0.0.1:8080/v1"), o);
  // The base address is plain http, yet the feed address must come out as https.
  EXPECT_EQ(updates.feedUri().scheme(), QStringLiteral("https"));
  DesktopUpdates broken(clock, QStringLiteral("not a url"), o);
  // An unusable base address fails at once, without a request, and must not keep start-up waiting.
  broken.initialize();
  EXPECT_EQ(broken.stage(), UpdateStage::failed);
  EXPECT_FALSE(broken.startupPending());
  EXPECT_EQ(client->size(), 0);
}
