// The program as a user first meets it, against the stand-in service: the root view's
// routes, sign-in, restore, device activity, sign-up, password reset and the updater.
#include "core/api.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/memory_preferences.h"
#include "core/secure_vault.h"
#include "features/entry/forgot_password_dialog.h"
#include "features/entry/form_field.h"
#include "features/entry/password_field.h"
#include "features/entry/center_signup.h"
#include "features/entry/device_activity.h"
#include "features/entry/login.h"
#include "features/updates/desktop_updates.h"
#include "operations_app.h"
#include "support/dev_service.h"
#include "support/fake_http_client.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QThread>

using velmora::test::DevService;

namespace {

// Polls the condition while running the event loop, giving up the processor between rounds. The
// condition is asked once more after the deadline, so one that came true in the last round still
// counts. It is called many times and must bear repeating.
bool waitUntil(const std::function<bool()>& done, int ms = 15000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::yieldCurrentThread();
  }
  return done();
}

// Gives an empty string when the value is not an object, the key is missing or the field is not a
// string. A wrong request body then fails a comparison with a readable message and does not throw.
std::string str(const boost::json::value& v, std::string_view key) {
  if (!v.is_object()) return {};
  const auto* m = v.as_object().if_contains(key);
  return m && m->is_string() ? std::string(m->as_string()) : std::string();
}

// The events in the order the service received them, counted since its last reset, so they add up
// over several runs of the program within one test.
QStringList deviceEvents(DevService& svc) {
  QStringList out;
  for (const auto& e : svc.requestLog(QStringLiteral("/auth/device-activity")))
    out << QString::fromStdString(str(e.as_object().at("json"), "event"));
  return out;
}

// One service process serves the whole suite and is reset before each test. The vault is new for
// each test but outlives startRun(), which is how a second run finds the session of the first.
// Everything else that makes up a run is built anew by startRun().
class EntryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service = new DevService;
    // A failure here does not by itself stop the tests, so SetUp() checks again that the service
    // is running.
    ASSERT_TRUE(service->start());
  }
  static void TearDownTestSuite() {
    delete service;
    service = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(service && service->running());
    service->reset();
    vault = std::make_shared<MemorySecureVault>();
    feed = std::make_shared<FakeHttpClient>();
    // The updater gets a feed without any release, so it finds nothing to install and stays out of
    // the way of the entry screens.
    feed->autoRespond = [](const http::Request&) {
      return std::optional<http::Response>(FakeHttpClient::json(200, "<rss><channel></channel></rss>"));
    };
  }

  // A new run: Api, updater, root view inside a main window.
  void startRun() {
    // Takes the old run down from the outside in. The root view lives in the window and refers to
    // the Api and the updater, so the window goes before both of them.
    root.clear();
    window.reset();
    updates.reset();
    api.reset();
    api = std::make_unique<Api>(http_client::createDesktopHttpClient(), vault, systemClock(),
                                service->apiUrl().toString());
    DesktopUpdatesOptions o;
    o.httpFactory = [this] { return feed; };
    o.tempFolder = tmp.path();
    updates = std::make_unique<DesktopUpdates>(manual, QStringLiteral("https://127.0.0.1/v1"), o);
    window = std::make_unique<QMainWindow>();
    window->resize(1200, 800);
    // Belongs to the window, which deletes it. The QPointer turns null at that moment, and
    // waitRoute() relies on this when it tests root first.
    root = new OperationsApp(*api, *updates, prefs, manual, window.get());
    window->setCentralWidget(root);
    window->show();
  }

  bool waitRoute(OperationsApp::Route r) {
    return waitUntil([&] { return root && root->route() == r; });
  }

  void signIn(const QString& email, const QString& password) {
    LoginView* login = root->loginView();
    // A failure here returns only from this helper. The caller goes on and then fails at its own
    // wait for the route.
    ASSERT_TRUE(login);
    login->emailField()->setText(email);
    login->passwordField()->setText(password);
    // Only starts the sign-in. The answer comes through the event loop, so callers wait for a
    // route or for the view to stop being busy.
    login->signIn();
  }

  static DevService* service;
  QTemporaryDir tmp;
  ManualClock manual;
  MemoryPreferences prefs;
  std::shared_ptr<MemorySecureVault> vault;
  std::shared_ptr<FakeHttpClient> feed;
  // Members are destroyed in reverse order, so the window and its root view go first, then the
  // updater, then the Api. Keep this order when adding members.
  std::unique_ptr<Api> api;
  std::unique_ptr<DesktopUpdates> updates;
  std::unique_ptr<QMainWindow> window;
  QPointer<OperationsApp> root;
};

DevService* EntryTest::service = nullptr;

}  // namespace

TEST_F(EntryTest, SignInRestoreAndDeviceActivity) {
  startRun();
  ASSERT_TRUE(waitRoute(OperationsApp::Route::login));
  EXPECT_TRUE(root->loginView()->errorText().isEmpty());
  // Before sign-in there is no session to report for, so the list must still be empty.
  EXPECT_TRUE(deviceEvents(*service).isEmpty());

  signIn(QString::fromLatin1(DevService::kOwnerEmail), QString::fromLatin1(DevService::kOwnerPassword));
  ASSERT_TRUE(waitRoute(OperationsApp::Route::signedIn));
  ASSERT_TRUE(root->scope());
  EXPECT_TRUE(root->scope()->findChild<QWidget*>(QStringLiteral("desktop-shell-placeholder")));
  ASSERT_TRUE(waitUntil([&] { return deviceEvents(*service).size() == 1; }));
  EXPECT_EQ(deviceEvents(*service), QStringList{QStringLiteral("OPEN")});

  // Minimise and restore.
  window->setWindowState(Qt::WindowMinimized);
  // Minimising a window that is already minimised must not report a second CLOSE. The list below
  // would have four entries if it did.
  window->setWindowState(Qt::WindowMinimized);
  ASSERT_TRUE(waitUntil([&] { return deviceEvents(*service).size() == 2; }));
  window->setWindowState(Qt::WindowNoState);
  ASSERT_TRUE(waitUntil([&] { return deviceEvents(*service).size() == 3; }));
  EXPECT_EQ(deviceEvents(*service),
            (QStringList{QStringLiteral("OPEN"), QStringLiteral("CLOSE"), QStringLiteral("OPEN")}));

  // A new run over the same vault restores the session without a login screen.
  startRun();
  ASSERT_TRUE(waitRoute(OperationsApp::Route::signedIn));
  EXPECT_TRUE(api->session().has_value());
  // The service was not reset between the runs, so the restored session's report is the fourth in
  // all.
  ASSERT_TRUE(waitUntil([&] { return deviceEvents(*service).size() == 4; }));

  // Sign-out shows the login screen and reports nothing.
  bool done = false;
  api->logout().then(nullptr, [&](const Task<void>&) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  ASSERT_TRUE(waitRoute(OperationsApp::Route::login));
  // The condition is never true, so this simply runs the event loop for 300 ms. A report wrongly
  // sent at sign-out gets time to arrive before the count is checked.
  waitUntil([] { return false; }, 300);
  EXPECT_EQ(deviceEvents(*service).size(), 4);
}

TEST_F(EntryTest, UnreadableStoreShowsTheSentenceOnEveryLoginScreen) {
  // Set before the run starts, because the stored session is read while the program starts up.
  vault->failReads = true;
  startRun();
  ASSERT_TRUE(waitRoute(OperationsApp::Route::login));
  EXPECT_EQ(root->loginView()->errorText(), OperationsApp::kRestoreError);
  // The store works again from here, yet the sentence is expected once more below: it tells how
  // this run's restore went, not what state the store is in now.
  vault->failReads = false;
  signIn(QString::fromLatin1(DevService::kOwnerEmail), QString::fromLatin1(DevService::kOwnerPassword));
  ASSERT_TRUE(waitRoute(OperationsApp::Route::signedIn));
  // Drops the session locally, without the sign-out request, and the root view has to return to
  // the login screen by itself.
  api->clear();
  ASSERT_TRUE(waitRoute(OperationsApp::Route::login));
  EXPECT_EQ(root->loginView()->errorText(), OperationsApp::kRestoreError);
}

TEST_F(EntryTest, StoredEntryThatIsNotJsonIsDeletedQuietly) {
  vault->put(QString::fromLatin1(SecureVault::kSessionKey), QStringLiteral("{not json"));
  startRun();
  ASSERT_TRUE(waitRoute(OperationsApp::Route::login));
  // Broken content differs from a store that can't be read: the entry is useless, so it is removed
  // and the user sees a plain login screen.
  EXPECT_TRUE(root->loginView()->errorText().isEmpty());
  // Waited for separately, since the deletion may finish after the login screen is already up.
  EXPECT_TRUE(waitUntil([&] { return !vault->peek(QString::fromLatin1(SecureVault::kSessionKey)).has_value(); }));
}

TEST_F(EntryTest, RoleOtherThanTheToggleIsRefused) {
  startRun();
  ASSERT_TRUE(waitRoute(OperationsApp::Route::login));
  LoginView* login = root->loginView();
  login->toggleRole();
  EXPECT_EQ(login->title(), QStringLiteral("Yönetici Girişi"));
  signIn(QString::fromLatin1(DevService::kOwnerEmail), QString::fromLatin1(DevService::kOwnerPassword));
  // This wait works only if signIn() marks the view busy before it returns; otherwise it would end
  // at once and the error text would not be there yet.
  ASSERT_TRUE(waitUntil([&] { return !login->busy(); }));
  EXPECT_EQ(login->errorText(), QStringLiteral("Bu hesabın operasyon erişimi yok."));
  EXPECT_EQ(root->route(), OperationsApp::Route::login);
  const auto log = service->requestLog(QStringLiteral("/auth/login"));
  ASSERT_FALSE(log.empty());
  // The role chosen by the toggle goes out with the request. The owner's account does not have
  // that role, and the login stays on its screen.
  EXPECT_EQ(str(log.back().as_object().at("json"), "role"), "GLOBAL_ADMIN");
}

TEST_F(EntryTest, SignUpAndPasswordResetReachTheService) {
  startRun();
  ASSERT_TRUE(waitRoute(OperationsApp::Route::login));
  CenterSignUpDialog signUp(*api);
  // The extra spaces here and in the e-mail are deliberate: the request further down must carry
  // both values trimmed.
  signUp.centerName()->setText(QStringLiteral("  Moda Kurye Merkezi "));
  signUp.fullName()->setText(QStringLiteral("Ayşe Yılmaz"));
  signUp.email()->setText(QStringLiteral(" moda@ornek.test"));
  signUp.password()->setText(QStringLiteral("Gizli.Parola1"));
  signUp.passwordRepeat()->setText(QStringLiteral("Gizli.Parola1"));
  // The first attempt has every field filled but neither box ticked, so only the missing consent
  // can hold it back. The log must stay empty after it.
  signUp.submit();
  EXPECT_TRUE(signUp.privacyMissing());
  EXPECT_TRUE(service->requestLog(QStringLiteral("/registration/centers")).empty());
  signUp.privacyBox()->setChecked(true);
  signUp.termsBox()->setChecked(true);
  signUp.submit();
  // Success and failure both end the wait, so a refusal is reported with its text and not as a
  // timeout.
  ASSERT_TRUE(waitUntil([&] { return signUp.submitted() || !signUp.errorText().isEmpty(); }));
  EXPECT_TRUE(signUp.submitted()) << signUp.errorText().toStdString();
  const auto reg = service->requestLog(QStringLiteral("/registration/centers"));
  ASSERT_EQ(reg.size(), 1u);
  const auto& body = reg[0].as_object().at("json").as_object();
  EXPECT_EQ(str(body, "centerName"), "Moda Kurye Merkezi");
  EXPECT_EQ(str(body, "email"), "moda@ornek.test");
  // No phone number was entered, so the key is left out altogether and not sent as an empty
  // string.
  EXPECT_FALSE(body.contains("phone"));
  EXPECT_EQ(str(body.at("acknowledgement"), "version"), "2026-09-09");
  // Signing up happens without a session, so no credentials may go along.
  EXPECT_FALSE(reg[0].as_object().at("headers").as_object().contains("authorization"));

  ForgotPasswordDialog reset(*api, QStringLiteral("  ") + QString::fromLatin1(DevService::kOwnerEmail) + QStringLiteral(" "),
                             QStringLiteral("CENTER_STAFF"));
  EXPECT_EQ(reset.email()->text(), QString::fromLatin1(DevService::kOwnerEmail));
  reset.sendCode();
  ASSERT_TRUE(waitUntil([&] { return !reset.busy(); }));
  ASSERT_TRUE(reset.codeSent()) << reset.errorText().toStdString();
  const auto state = service->state();
  const auto& codes = state.as_object().at("passwordResetCodes").as_object();
  ASSERT_FALSE(codes.empty());
  const std::string code(codes.begin()->value().as_string());
  reset.code()->setText(QString::fromStdString(code));
  reset.newPassword()->setText(QStringLiteral("Yeni.Sifre2026"));
  reset.repeat()->setText(QStringLiteral("Yeni.Sifre2026"));
  reset.reset();
  // A dialog that has not finished has the result Rejected, so Accepted can only come from a
  // completed reset.
  ASSERT_TRUE(waitUntil([&] { return reset.result() == QDialog::Accepted || !reset.errorText().isEmpty(); }));
  EXPECT_EQ(reset.result(), QDialog::Accepted) << reset.errorText().toStdString();
  const auto req = service->requestLog(QStringLiteral("/auth/password-reset/request"));
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(str(req[0].as_object().at("json"), "email"), DevService::kOwnerEmail);
  EXPECT_EQ(str(req[0].as_object().at("json"), "role"), "CENTER_STAFF");
  const auto confirm = service->requestLog(QStringLiteral("/auth/password-reset/confirm"));
  ASSERT_EQ(confirm.size(), 1u);
  EXPECT_EQ(str(confirm[0].as_object().at("json"), "code"), code);
  EXPECT_EQ(str(confirm[0].as_object().at("json"), "newPassword"), "Yeni.Sifre2026");
}

// Stands outside the fixture because it needs a service of its own that speaks TLS. The test
// publishes a signed release there and follows the updater from the feed to the start of the
// installer.
TEST(EntryUpdater, DownloadsVerifiesAndStartsTheInstallerOverTls) {
  DevService svc;
  ASSERT_TRUE(svc.start({QStringLiteral("--tls")}));
  ASSERT_TRUE(svc.tls());
  // The service's certificate is not one the system knows, so the client is told of it before the
  // updater is built. The setting holds for the whole process; the last line of the test empties
  // it again.
  http_client::setExtraCaFile(svc.certificateFile());

  // sodium_init() returns 0 the first time, 1 if the library is already set up and -1 on failure,
  // so anything from 0 up will do.
  ASSERT_GE(sodium_init(), 0);
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  // A new key pair for each run: the secret half signs the installer here and the updater is given
  // only the public half.
  crypto_sign_keypair(pk, sk);
  QByteArray installer(300'000, '\0');
  // Fills the file with a pattern that runs through all 256 byte values, since 31 is odd; byte 9,
  // for example, is 279 & 255 = 23. Lost, shifted or converted bytes in the download would show up
  // in the comparison below.
  for (int i = 0; i < installer.size(); ++i) installer[i] = char((i * 31) & 0xFF);
  unsigned char sig[crypto_sign_BYTES];
  // The signature is kept apart from the file and travels in the release entry. Its length is
  // fixed at 64 bytes, so the length output is not asked for.
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(installer.constData()),
                       static_cast<unsigned long long>(installer.size()), sk);
  boost::json::object release{{"version", "1.1.0"},
                              {"shortVersion", "1.1.0"},
                              {"fileName", "VelmoraSetup-1.1.0.exe"},
                              {"base64", installer.toBase64().toStdString()},
                              {"signature", QByteArray(reinterpret_cast<const char*>(sig), 64).toBase64().toStdString()},
                              {"installerArguments", "/SILENT /NORESTART"}};
  svc.control("POST", QStringLiteral("updates"), boost::json::object{{"releases", boost::json::array{release}}});

  QTemporaryDir tmp;
  ManualClock clock;
  auto launcher = std::make_shared<RecordingInstallerLauncher>();
  int exits = 0;
  DesktopUpdatesOptions o;
  o.launcher = launcher;
  // Counts the call in place of ending the process, which would take the test program down with
  // it.
  o.exitProcess = [&] { ++exits; };
  o.tempFolder = tmp.path();
  o.publicKey = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), 32).toBase64());
  // The installed version lies below the offered 1.1.0, so the updater has a reason to download.
  o.platformVersion = [] { return std::optional<InstalledVersion>(InstalledVersion{QStringLiteral("1.0.0"), {}}); };
  DesktopUpdates updates(clock, svc.apiUrl().toString(), o);
  updates.initialize();
  // A failed stage ends the wait too, and the next assertion then prints the updater's message.
  ASSERT_TRUE(waitUntil([&] { return updates.stage() == UpdateStage::installing || updates.stage() == UpdateStage::failed; }, 30000));
  ASSERT_EQ(updates.stage(), UpdateStage::installing) << updates.message().toStdString();
  ASSERT_EQ(launcher->starts.size(), 1);
  EXPECT_EQ(launcher->starts[0].bytes, installer);
  EXPECT_EQ(QFileInfo(launcher->starts[0].file).fileName(), QStringLiteral("VelmoraSetup-1.1.0.exe"));
  // The release gives the arguments as one string, and the launcher must receive them split at the
  // space.
  EXPECT_EQ(launcher->starts[0].arguments, (QStringList{QStringLiteral("/SILENT"), QStringLiteral("/NORESTART")}));
  // The exit is timed on the ManualClock, so it comes due when the test moves the clock and no
  // real time has to pass.
  clock.advance(600);
  EXPECT_EQ(exits, 1);
  const auto log = svc.requestLog(QStringLiteral("/desktop-updates/"));
  ASSERT_GE(log.size(), 2u);
  http_client::setExtraCaFile(QString());
}
