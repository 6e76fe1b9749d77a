/*
 * Tests how an installer is fetched, checked, named and started, and how old download folders are
 * swept. The download tests start a task, play headers and pieces by hand into the fake client's
 * exchange, then spin the event loop until the task settles; a failure surfaces as an exception
 * from get(). Time limits run on a manual clock, while the signature check runs on a background
 * thread or on a ManualWorker that the test runs itself. While a transfer is open its bytes sit in
 * a .part file, which gets its final name only after the signature has been accepted.
 */
#include "features/updates/update_installer.h"

#include "core/background.h"
#include "core/clock.h"
#include "support/fake_http_client.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A random Ed25519 key pair, so two instances in one test give a right key and a wrong one.
struct KeyPair {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  KeyPair() {
    (void)sodium_init();
    crypto_sign_keypair(pk, sk);
  }
  QString publicKey() const { return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), 32).toBase64()); }
  QString sign(const QByteArray& bytes) const {
    unsigned char sig[crypto_sign_BYTES];
    // Signs the whole byte array in one call and leaves the signature apart from the data, as the
    // release carries it in a field of its own.
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(bytes.constData()),
                         static_cast<unsigned long long>(bytes.size()), sk);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sig), crypto_sign_BYTES).toBase64());
  }
};

QByteArray installerBytes() {
  QByteArray b;
  // Since 7 is odd, the low byte of i * 7 runs through all 256 values, zero included, before it
  // repeats. The result is the same on each call, so tests can rebuild it and change single bytes.
  for (int i = 0; i < 5000; ++i) b.append(char(i * 7));
  return b;
}

http::Response head(int status, std::optional<qint64> length) {
  http::Response r;
  r.status = status;
  // Without a length the header is left out entirely, so a wrong size can show only in the count
  // of received bytes.
  if (length) r.headers.append({"Content-Length", QByteArray::number(*length)});
  return r;
}

// The members are public because the lambdas in the failure table reach them through a
// DownloadTest reference, which protected access would not allow from a derived test class.
class DownloadTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    folder = updates::createDownloadFolder(tmp.path());
    release.version = QStringLiteral("1.2.0");
    // The space in the name is deliberate input: the saved file has to be called
    // Velmora_Setup.exe.
    release.url = QStringLiteral("https://updates.example/files/Velmora Setup.exe");
    // Length and signature describe exactly these bytes, so each test departs from a valid release
    // in one chosen way.
    release.length = bytes.size();
    release.signature = keys.sign(bytes);
  }

  // Begins a download whose hooks read and write the fixture's own fields, so a test can set
  // cancelled in mid-transfer and look at progress and verifying afterwards. The fixture must
  // outlive the task for the same reason.
  Task<QString> start() {
    updates::DownloadHooks hooks;
    hooks.isCancelled = [this] { return cancelled; };
    hooks.onProgress = [this](qint64 r, qint64 e) { progress.append({r, e}); };
    hooks.onVerifying = [this] { ++verifying; };
    // The overload without a worker uses the default background thread; a test that wants to
    // decide when the check runs sets checker before it calls start().
    if (checker)
      return updates::downloadVerifiedRelease(client, folder, hooks, release, clock, keys.publicKey(), *checker);
    return updates::downloadVerifiedRelease(client, folder, hooks, release, clock, keys.publicKey());
  }

  // Runs the transfer until the task settles (the signature check answers on the event loop).
  void settle(const Task<QString>& task) {
    // A real deadline, since the manual clock does not drive the thread that checks the signature.
    QDeadlineTimer deadline(10'000);
    while (!task.isSettled() && !deadline.hasExpired()) {
      spinEvents(1);
      QThread::yieldCurrentThread();
    }
    ASSERT_TRUE(task.isSettled());
  }

  QStringList files() const { return QDir(folder).entryList(QDir::Files); }

  template <class Fn>
  void expectUpdateFailure(const Task<QString>& task, UpdateFailure failure, const QString& detail, Fn&&) {
    try {
      // get() rethrows the failure the task settled with; if it returns normally, FAIL records
      // that the expected failure did not come.
      task.get();
      FAIL() << "expected a failure";
    } catch (const UpdateException& e) {
      EXPECT_EQ(e.failure(), failure) << e.what();
      // An empty detail means the text is not compared, which the time-out cases use.
      if (!detail.isEmpty()) {
        EXPECT_EQ(e.detail(), detail);
      }
    }
  }

  QTemporaryDir tmp;
  QString folder;
  KeyPair keys;
  QByteArray bytes = installerBytes();
  UpdateRelease release;
  FakeHttpClient client;
  ManualClock clock;
  bool cancelled = false;
  QList<QPair<qint64, qint64>> progress;
  int verifying = 0;
  Worker* checker = nullptr;  // none: the run's background thread
};

}  // namespace

TEST_F(DownloadTest, StreamsVerifiesAndRenamesTheInstaller) {
  const Task<QString> task = start();
  ASSERT_EQ(client.size(), 1);
  auto& ex = client.exchanges()[0];
  EXPECT_EQ(ex.request.url.toString(), release.url);
  ex.request.onHeaders(head(200, bytes.size()));
  // Two pieces of 2000 and 3000 bytes, so the comparison below also proves that they were joined
  // in order.
  ex.request.onData(bytes.left(2000));
  ex.request.onData(bytes.mid(2000));
  client.reply(0, 200, QByteArray(), QByteArray());
  settle(task);
  const QString file = task.get();
  EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("Velmora_Setup.exe"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bytes);
  // The exact list shows that the .part file was renamed and not copied.
  EXPECT_EQ(files(), QStringList{QStringLiteral("Velmora_Setup.exe")});
  // Progress begins with a report of 0 of 5000 and ends at 5000 of 5000.
  EXPECT_EQ(progress.first(), (QPair<qint64, qint64>(0, bytes.size())));
  EXPECT_EQ(progress.last(), (QPair<qint64, qint64>(bytes.size(), bytes.size())));
  EXPECT_EQ(verifying, 1);
}

TEST_F(DownloadTest, FailuresLeaveNoPartialFile) {
  // One way for a transfer to go wrong: drive plays the server's part on the open exchange, and
  // the other fields say which failure must come out.
  struct Case {
    const char* name;
    std::function<void(FakeHttpClient::Exchange&, DownloadTest&)> drive;
    UpdateFailure failure;
    QString detail;
  };
  QByteArray flipped = installerBytes();
  // Flipping one bit keeps the length at 5000, so every size check passes and only the signature
  // can catch it.
  flipped[1234] = char(flipped[1234] ^ 0x01);
  // A Content-Length of 5001 or a status of 404 must end the transfer on the headers alone, as
  // neither case sends a body. The 30 s wait for headers is a limit separate from the 60 s allowed
  // between pieces.
  const Case cases[] = {
      {"one flipped byte",
       [flipped](FakeHttpClient::Exchange& ex, DownloadTest& t) {
         ex.request.onHeaders(head(200, flipped.size()));
         ex.request.onData(flipped);
         t.client.reply(0, 200, {}, {});
       },
       UpdateFailure::signature, QStringLiteral("Ed25519")},
      {"declared length one larger",
       [](FakeHttpClient::Exchange& ex, DownloadTest& t) { ex.request.onHeaders(head(200, t.bytes.size() + 1)); },
       UpdateFailure::size, QStringLiteral("Content-Length 5001")},
      {"one byte too many",
       [](FakeHttpClient::Exchange& ex, DownloadTest& t) {
         ex.request.onHeaders(head(200, std::nullopt));
         // Byte 5001 has to fail the transfer as it arrives; no closing reply is sent in this
         // case.
         ex.request.onData(t.bytes + "x");
       },
       UpdateFailure::size, QStringLiteral("Too many bytes")},
      {"one byte short",
       [](FakeHttpClient::Exchange& ex, DownloadTest& t) {
         ex.request.onHeaders(head(200, std::nullopt));
         ex.request.onData(t.bytes.chopped(1));
         // A shortfall is known only when the response ends, so this reply is what brings out
         // 4999/5000.
         t.client.reply(0, 200, {}, {});
       },
       UpdateFailure::size, QStringLiteral("4999/5000")},
      {"status 404",
       [](FakeHttpClient::Exchange& ex, DownloadTest&) { ex.request.onHeaders(head(404, 9)); }, UpdateFailure::network,
       QStringLiteral("HTTP 404")},
      {"stall of 60 s",
       [](FakeHttpClient::Exchange& ex, DownloadTest& t) {
         ex.request.onHeaders(head(200, t.bytes.size()));
         ex.request.onData(t.bytes.left(100));
         t.clock.advance(59'000);
         // This piece restarts the 60 s wait. The next 59,999 ms bring the total to almost 119 s
         // without a failure, so the limit applies to silence and not to the whole transfer; one
         // more millisecond then ends it.
         ex.request.onData(t.bytes.mid(100, 100));
         t.clock.advance(59'999);
         // One millisecond before the limit the partial file must still be there, or the stall
         // would have fired too early.
         EXPECT_FALSE(QDir(t.folder).entryList(QDir::Files).isEmpty());
         t.clock.advance(1);
       },
       UpdateFailure::network, QString()},
      {"no headers within 30 s", [](FakeHttpClient::Exchange&, DownloadTest& t) { t.clock.advance(30'000); },
       UpdateFailure::network, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case addresses its request as exchange 0, so the previous one has to go first. Folder
    // and clock carry over: a file left behind by one case would show up in the next, and limits
    // count from each case's own start.
    client.exchanges().clear();
    progress.clear();
    const Task<QString> task = start();
    c.drive(client.exchanges()[0], *this);
    settle(task);
    expectUpdateFailure(task, c.failure, c.detail, 0);
    // One more turn of the event loop, so that anything still queued when the task settled has run
    // before the folder is listed.
    spinEvents();
    EXPECT_TRUE(files().isEmpty()) << files().join(QLatin1Char(',')).toStdString();
  }
}

TEST_F(DownloadTest, CancelEndsAtTheNextPieceAndRemovesThePartialFile) {
  const Task<QString> task = start();
  auto& ex = client.exchanges()[0];
  ex.request.onHeaders(head(200, bytes.size()));
  ex.request.onData(bytes.left(1000));
  EXPECT_EQ(files(), QStringList{QStringLiteral("Velmora_Setup.exe.part")});
  // The download learns of this only by asking the isCancelled hook, so the next piece gives it
  // the occasion to ask.
  cancelled = true;
  ex.request.onData(bytes.mid(1000, 1000));
  settle(task);
  EXPECT_THROW(task.get(), UpdateCancelled);
  EXPECT_TRUE(files().isEmpty());
}

TEST_F(DownloadTest, PlainHttpAddressIsRefused) {
  release.url = QStringLiteral("http://updates.example/setup.exe");
  const Task<QString> task = start();
  // The refusal arrives through the task and is not thrown by start(), and it comes before any
  // request is sent.
  settle(task);
  EXPECT_EQ(client.size(), 0);
  EXPECT_THROW(task.get(), UpdateException);
}

// The signature is checked on the worker the download is given, and the installer is
// kept only once that answer is in.
TEST_F(DownloadTest, TheSignatureIsCheckedOnTheGivenWorker) {
  // Runs its jobs only when run() is called, which holds the download at the point between the
  // last byte and the verdict.
  ManualWorker worker;
  checker = &worker;
  const Task<QString> task = start();
  auto& ex = client.exchanges()[0];
  ex.request.onHeaders(head(200, bytes.size()));
  ex.request.onData(bytes);
  client.reply(0, 200, QByteArray(), QByteArray());
  // Gives the download a chance to settle too early; it must still be waiting after this.
  spinEvents();
  // The verifying hook fires when the check is handed over, not when its answer is in.
  EXPECT_EQ(verifying, 1);
  EXPECT_FALSE(task.isSettled());
  EXPECT_EQ(files(), QStringList{QStringLiteral("Velmora_Setup.exe.part")}) << "not kept before the answer";
  EXPECT_EQ(worker.run(), 1);
  settle(task);
  ASSERT_TRUE(task.isOk());
  EXPECT_EQ(files(), QStringList{QStringLiteral("Velmora_Setup.exe")});
}

// The check's answer arrives on the event loop after its worker ran it, and reaches only
// a continuation whose owner is still there: one that went meanwhile is never called.
TEST(UpdateSignature, TheCheckOffTheUiThreadAnswersOnlyAnOwnerStillThere) {
  KeyPair keys;
  const QByteArray bytes = installerBytes();
  QByteArray flipped = bytes;
  flipped[10] = char(flipped[10] ^ 0x01);
  ManualWorker worker;
  const Task<bool> good = updates::_verifyOffThread(worker, bytes, keys.sign(bytes), keys.publicKey());
  // The signature belongs to the unflipped bytes, so this check must answer false.
  const Task<bool> bad = updates::_verifyOffThread(worker, flipped, keys.sign(bytes), keys.publicKey());
  auto owner = std::make_unique<QObject>();
  QObject stays;
  QStringList heard;
  good.then(owner.get(), [&heard](const Task<bool>&) { heard << QStringLiteral("gone"); });
  bad.then(&stays,
           [&heard](const Task<bool>& t) { heard << (t.get() ? QStringLiteral("true") : QStringLiteral("false")); });
  spinEvents();
  EXPECT_FALSE(good.isSettled()) << "nothing is checked before the worker runs";
  // The owner goes while both checks are still queued, before either answer exists.
  owner.reset();
  EXPECT_EQ(worker.run(), 2);
  spinEvents();
  // Losing its listener does not stop the task: it still settles with its result, and only the
  // call to the continuation is dropped.
  ASSERT_TRUE(good.isOk());
  EXPECT_TRUE(good.get());
  EXPECT_EQ(heard, QStringList{QStringLiteral("false")});
}

TEST(UpdateSignature, AcceptsOnlyTheExactKeyAndBytes) {
  KeyPair keys, other;
  const QByteArray bytes = installerBytes();
  EXPECT_TRUE(updates::verifyUpdateSignature(bytes, keys.sign(bytes), keys.publicKey()));
  // White space around the signature is ignored, as a feed may carry it.
  EXPECT_TRUE(updates::verifyUpdateSignature(bytes, QStringLiteral("  ") + keys.sign(bytes) + QStringLiteral("\n"),
                                             keys.publicKey()));
  EXPECT_FALSE(updates::verifyUpdateSignature(bytes, other.sign(bytes), keys.publicKey()));
  const QByteArray sig = QByteArray::fromBase64(keys.sign(bytes).toLatin1());
  // 63 bytes of a genuine signature, one short of the 64 required, must be refused rather than
  // read past the end.
  EXPECT_FALSE(updates::verifyUpdateSignature(bytes, QString::fromLatin1(sig.left(63).toBase64()), keys.publicKey()));
  EXPECT_FALSE(updates::verifyUpdateSignature(bytes, QStringLiteral("not*base64"), keys.publicKey()));
  // Four base64 characters give three bytes, far from a 32-byte key, and the answer is false
  // instead of an exception.
  EXPECT_FALSE(updates::verifyUpdateSignature(bytes, keys.sign(bytes), QStringLiteral("AAAA")));
}

TEST(UpdateInstaller, InstallerFileNames) {
  // The name is the last part of the path, decoded before it is cleaned: %20 and the two-byte
  // %C4%B1 each become a single underscore. A missing .exe is added, an existing one is recognised
  // in any case, a trailing slash is skipped, and an address without a path gives setup.exe.
  const std::pair<const char*, const char*> cases[] = {
      {"https://a.example/files/VelmoraSetup", "VelmoraSetup.exe"},
      {"https://a.example/files/SETUP.EXE", "SETUP.EXE"},
      {"https://a.example/files/Velmora%20Kurulum%C4%B1.exe", "Velmora_Kurulum_.exe"},
      {"https://a.example", "setup.exe"},
      {"https://a.example/files/../x.exe/", "x.exe"},
  };
  for (const auto& [url, name] : cases) EXPECT_EQ(updates::_installerFileName(QString::fromUtf8(url)), QString::fromUtf8(name)) << url;
}

TEST(UpdateInstaller, SweepRemovesOnlyDownloadFolders) {
  QTemporaryDir root;
  QTemporaryDir outside;
  QDir dir(root.path());
  // A folder with contents two levels deep, so the sweep must delete recursively and not just
  // remove empty folders.
  dir.mkpath(QStringLiteral("velmora-operasyon-update-aaa/inner"));
  QFile(dir.filePath(QStringLiteral("velmora-operasyon-update-aaa/inner/setup.exe"))).open(QIODevice::WriteOnly);
  dir.mkpath(QStringLiteral("velmora-operasyon-update-bbb"));
  // The capital V does not match: the prefix is compared with case.
  dir.mkpath(QStringLiteral("Velmora-operasyon-update-ccc"));
  dir.mkpath(QStringLiteral("other"));
  // A plain file with the right prefix stays, since only real folders are swept.
  QFile file(dir.filePath(QStringLiteral("velmora-operasyon-update-file")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // A link into another folder must never lead the sweep there.
  QFile keep(QDir(outside.path()).filePath(QStringLiteral("keep.txt")));
  ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
  keep.close();
  ASSERT_TRUE(QFile::link(outside.path(), dir.filePath(QStringLiteral("velmora-operasyon-update-link"))));

  updates::removeOldDownloads(root.path());
  QStringList left = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
  // The sort goes by character code, which puts the capital V ahead of the lower-case names in the
  // expected list.
  left.sort();
  EXPECT_EQ(left, (QStringList{QStringLiteral("Velmora-operasyon-update-ccc"), QStringLiteral("other"),
                               QStringLiteral("velmora-operasyon-update-file"),
                               QStringLiteral("velmora-operasyon-update-link")}));
  EXPECT_TRUE(QFile::exists(keep.fileName()));
}

TEST(UpdateInstaller, ProcessLauncherStartsOnlyExecutableFiles) {
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(QStringLiteral("setup.exe"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A small script that exits at once, so the successful start below leaves nothing running.
  f.write("#!/bin/sh\nexit 0\n");
  // The file must be closed before it is started, because Linux refuses to execute a file that is
  // open for writing.
  f.close();
  ProcessInstallerLauncher launcher;
  // A newly created file has no execute permission, so the start must throw and not fail silently.
  EXPECT_THROW(launcher.start(path, {}), std::exception);
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_NO_THROW(launcher.start(path, {QStringLiteral("/SILENT")}));
}
