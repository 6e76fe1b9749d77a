// The sign-in and update screens: behaviour without the service, and screenshots.
#include "core/api.h"
#include "core/clock.h"
#include "core/url_launcher.h"
#include "features/entry/change_password_dialog.h"
#include "features/entry/forgot_password_dialog.h"
#include "features/entry/password_field.h"
#include "features/entry/center_signup.h"
#include "features/entry/login.h"
#include "features/updates/desktop_updates.h"
#include "features/updates/update_startup_view.h"
#include "features/updates/update_banner.h"
#include "features/updates/update_dialog.h"
#include "features/updates/update_panel.h"
#include "features/updates/update_view.h"
#include "kit/inline_banner.h"
#include "kit/theme.h"
#include "support/press_check.h"
#include "support/fake_http_client.h"

#include <gtest/gtest.h>

#include <QTest>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using velmora::test::userClick;

namespace {

// Shows the widget and lets pending events run before grabbing, so that layout and queued updates
// are in the picture. The widget stays visible afterwards. The PNG is for people to look at;
// nothing here compares it.
void shoot(QWidget* w, const QString& name) {
  w->show();
  spinEvents();
  QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR));
  w->grab().save(QDir(QStringLiteral(VELMORA_TEST_OUTPUT_DIR)).filePath(name + QStringLiteral(".png")));
}

// Gives each test its own clock, client and Api, so request counts start at 0 and replies can be
// addressed by index. The Api is declared last and therefore destroyed before the clock and client
// it was built with.
class ScreensTest : public ::testing::Test {
 protected:
  // Runs once for the suite and needs an existing QApplication, because the theme is applied to
  // the application and not to a single screen.
  static void SetUpTestSuite() { theme::applyDesktopTheme(*qApp); }
  void SetUp() override {
    // The test shares this client with the Api, which lets it count requests and answer them by
    // hand.
    client = std::make_shared<FakeHttpClient>();
    api = std::make_unique<Api>(client, std::make_shared<MemorySecureVault>(), clock, QStringLiteral("https://api.velmora.test/v1"));
  }
  ManualClock clock;
  std::shared_ptr<FakeHttpClient> client;
  std::unique_ptr<Api> api;
};

}  // namespace

TEST_F(ScreensTest, LoginValidatesTogglesAndKeepsTyping) {
  // The second argument is a notice from before the screen opened; it appears in the same place as
  // a login error.
  LoginView login(*api, QStringLiteral("Kaydedilmiş oturum açılamadı. Yeniden giriş yapabilirsiniz."));
  login.resize(1100, 760);
  EXPECT_EQ(login.errorText(), QStringLiteral("Kaydedilmiş oturum açılamadı. Yeniden giriş yapabilirsiniz."));
  shoot(&login, QStringLiteral("entry_login"));
  login.emailField()->setText(QStringLiteral("sahip"));
  login.signIn();
  // "sahip" is not an address, and it gets the same prompt as a missing one.
  EXPECT_EQ(login.emailField()->errorText(), QStringLiteral("E-posta adresinizi girin."));
  EXPECT_EQ(login.passwordField()->errorText(), QStringLiteral("Şifrenizi girin."));
  EXPECT_EQ(client->size(), 0);
  // Switching the role clears the notice but must not cost the user the text already typed.
  login.toggleRole();
  EXPECT_EQ(login.title(), QStringLiteral("Yönetici Girişi"));
  EXPECT_TRUE(login.errorText().isEmpty());
  EXPECT_EQ(login.emailField()->text(), QStringLiteral("sahip"));
  login.emailField()->setText(QStringLiteral("sahip@velmora.test"));
  login.passwordField()->setText(QStringLiteral("x"));
  login.signIn();
  login.signIn();  // a second press while busy starts nothing
  EXPECT_TRUE(login.busy());
  EXPECT_EQ(client->size(), 1);
  shoot(&login, QStringLiteral("entry_login_busy"));
  client->reply(0, 401, R"({"message":"E-posta veya şifre hatalı.","code":"INVALID_CREDENTIALS"})");
  // The reply reaches the view through the event loop; without this the screen could still be busy
  // at the checks below.
  spinEvents();
  EXPECT_FALSE(login.busy());
  EXPECT_FALSE(login.errorText().isEmpty());
  EXPECT_EQ(login.passwordField()->text(), QStringLiteral("x"));
}

TEST_F(ScreensTest, TabMovesFromTheEmailToThePassword) {
  LoginView login(*api, QString());
  login.resize(1100, 760);
  login.show();
  // Qt reports a focus widget only for the active window, so activation is forced and awaited
  // before any check on focus.
  QApplication::setActiveWindow(&login);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
  login.emailField()->edit()->setFocus();
  QTest::keyClick(login.emailField()->edit(), Qt::Key_Tab);
  // The password input must be the very next stop, with no other control between the two. The
  // message copes with a null focus widget.
  EXPECT_EQ(QApplication::focusWidget(), login.passwordField()->edit())
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
}

TEST_F(ScreensTest, SignUpShowsEveryErrorAndOpensDocuments) {
  RecordingUrlLauncher launcher;
  // The launcher lives on this test's stack while the global pointer refers to it, so the pointer
  // is reset at the end, before the launcher is destroyed.
  url_launcher::setCurrent(&launcher);
  CenterSignUpDialog dialog(*api);
  // An empty form marks all its faults in one go, rather than stopping at the first, and sends
  // nothing. The phone stays unmarked because it is optional.
  dialog.submit();
  EXPECT_FALSE(dialog.centerName()->errorText().isEmpty());
  EXPECT_FALSE(dialog.fullName()->errorText().isEmpty());
  EXPECT_TRUE(dialog.phone()->errorText().isEmpty());
  EXPECT_FALSE(dialog.email()->errorText().isEmpty());
  EXPECT_FALSE(dialog.password()->errorText().isEmpty());
  EXPECT_TRUE(dialog.privacyMissing() && dialog.termsMissing());
  EXPECT_EQ(client->size(), 0);
  // Ticking one box clears its own warning and leaves the other standing.
  dialog.privacyBox()->setChecked(true);
  EXPECT_FALSE(dialog.privacyMissing());
  EXPECT_TRUE(dialog.termsMissing());
  dialog.password()->setText(QStringLiteral("abc"));
  // The list of rules appears while the password breaks one, and goes away as soon as the text
  // meets them all.
  EXPECT_TRUE(dialog.rulesShown());
  shoot(&dialog, QStringLiteral("entry_signup"));
  dialog.password()->setText(QStringLiteral("Abcdefg-"));
  EXPECT_FALSE(dialog.rulesShown());

  dialog.openTerms();
  ASSERT_EQ(launcher.opened.size(), 1);
  EXPECT_EQ(launcher.opened[0].path(), QStringLiteral("/kullanim-sartlari/takip-merkezi"));
  // From here on the launcher reports failure, so the dialog must give the address in words for
  // the user to open by hand.
  launcher.result = false;
  dialog.openPrivacy();
  EXPECT_EQ(dialog.errorText(), QStringLiteral("Aydınlatma metni açılamadı. Tarayıcıda ") + CenterSignUpDialog::siteAddress() +
                                    QStringLiteral("/gizlilik/takip-merkezi adresini açabilirsiniz."));
  url_launcher::setCurrent(nullptr);
}

TEST_F(ScreensTest, ForgotPasswordGoesBackWithoutARequest) {
  ForgotPasswordDialog dialog(*api, QStringLiteral("  a@b.co "), QStringLiteral("CENTER_STAFF"));
  // The address carried over from the login screen is trimmed on its way in.
  EXPECT_EQ(dialog.email()->text(), QStringLiteral("a@b.co"));
  dialog.sendCode();
  ASSERT_EQ(client->size(), 1);
  client->reply(0, 200, R"({"data":{"ok":true}})");
  spinEvents();
  ASSERT_TRUE(dialog.codeSent());
  dialog.code()->setText(QStringLiteral("12345"));
  dialog.reset();
  EXPECT_EQ(dialog.code()->errorText(), QStringLiteral("Kod 6 haneli olmalı."));
  dialog.code()->setText(QStringLiteral("1234567"));
  // The input holds six characters, so the seventh digit is cut off: 1234567 becomes 123456.
  EXPECT_EQ(dialog.code()->text(), QStringLiteral("123456"));
  shoot(&dialog, QStringLiteral("entry_forgot_password"));
  dialog.backToEmail();
  EXPECT_FALSE(dialog.codeSent());
  EXPECT_EQ(dialog.email()->text(), QStringLiteral("a@b.co"));
  // Still the one request that asked for the code: neither the refused reset nor going back sent
  // another.
  EXPECT_EQ(client->size(), 1);

  // The new code's step starts empty: the old code would fill the six places.
  dialog.sendCode();
  ASSERT_EQ(client->size(), 2);
  client->reply(1, 200, R"({"data":{"ok":true}})");
  spinEvents();
  ASSERT_TRUE(dialog.codeSent());
  EXPECT_TRUE(dialog.code()->text().isEmpty());
  EXPECT_TRUE(dialog.code()->errorText().isEmpty());
  // Real key presses meet the input's six-character limit, so digits left from the old code would
  // block these and the text would differ.
  QTest::keyClicks(dialog.code()->edit(), QStringLiteral("654321"));
  EXPECT_EQ(dialog.code()->text(), QStringLiteral("654321"));
}

TEST_F(ScreensTest, ARefusedSignInGivesTheKeyboardBackToThePassword) {
  LoginView login(*api, QString());
  login.resize(1100, 760);
  login.show();
  QApplication::setActiveWindow(&login);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
  login.emailField()->setText(QStringLiteral("sahip@velmora.test"));
  login.passwordField()->setText(QStringLiteral("yanlis"));
  // The inputs are disabled during a sign-in, which takes the focus away; this test starts in the
  // password so that it can check the focus returns there.
  login.passwordField()->edit()->setFocus();
  QTest::keyClick(login.passwordField()->edit(), Qt::Key_Return);
  ASSERT_EQ(client->size(), 1);
  client->reply(0, 401, R"({"message":"E-posta veya şifre hatalı.","code":"INVALID_CREDENTIALS"})");
  spinEvents();
  ASSERT_FALSE(login.busy());
  EXPECT_EQ(login.errorText(), QStringLiteral("E-posta veya şifre hatalı."));
  ASSERT_EQ(QApplication::focusWidget(), login.passwordField()->edit());
  // The refused password stays in the field, as the first login test shows, so typing can replace
  // it only if it is selected when the focus returns. Otherwise the text would read "yanlisdogru"
  // or similar.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("dogru"));
  EXPECT_EQ(login.passwordField()->text(), QStringLiteral("dogru")) << "the typed password replaces the refused one";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(client->size(), 2) << "Enter signs in again";
}

TEST_F(ScreensTest, AccountDialogsGrowForTheirErrorBoxInsteadOfSqueezingTheFields) {
  ChangePasswordDialog dialog(*api);
  // Heights mean something only once the dialog has been shown and laid out.
  dialog.show();
  spinEvents();
  dialog.current()->setText(QStringLiteral("Abcdefg-1"));
  dialog.newPassword()->setText(QStringLiteral("Abcdefg-1"));
  dialog.repeat()->setText(QStringLiteral("Abcdefg-1"));
  // Measured with the fields filled but before the error, so the difference comes from the error
  // box alone.
  const int before = dialog.height();
  dialog.save();  // the same password: the error box, no request
  spinEvents();
  EXPECT_EQ(client->size(), 0);
  ASSERT_FALSE(dialog.errorText().isEmpty());
  EXPECT_GT(dialog.height(), before) << "the dialog makes room for the error box";
  // A layout short of room would press the fields below their size hint; growing the dialog must
  // prevent that.
  for (PasswordField* field : {dialog.current(), dialog.newPassword(), dialog.repeat()})
    EXPECT_GE(field->height(), field->sizeHint().height()) << field->objectName().toStdString();
  auto* box = dialog.findChild<components::InlineBanner*>();
  ASSERT_TRUE(box && box->isVisible());
  // The banner's text wraps, so the height it needs depends on its width. Comparing at the real
  // width shows that no line is cut off.
  EXPECT_GE(box->height(), box->heightForWidth(box->width()));
}

TEST_F(ScreensTest, EnterInTheRepeatedPasswordResetsAndErrorsStayUnderTheirFields) {
  ForgotPasswordDialog dialog(*api, QStringLiteral("a@b.co"), QStringLiteral("CENTER_STAFF"));
  dialog.show();
  dialog.sendCode();
  ASSERT_EQ(client->size(), 1);
  client->reply(0, 200, R"({"data":{"ok":true}})");
  spinEvents();
  ASSERT_TRUE(dialog.codeSent());
  dialog.code()->setText(QStringLiteral("123456"));
  dialog.newPassword()->setText(QStringLiteral("Abcdefg-1"));
  dialog.repeat()->setText(QStringLiteral("Abcdefg-2"));
  // In a QDialog, Enter can press an auto-default button when nothing else handles it. The repeats
  // differ in their last character, so a correct Enter ends in a field error and the request count
  // stays at 1.
  QTest::keyClick(dialog.repeat()->edit(), Qt::Key_Return);
  spinEvents();
  EXPECT_TRUE(dialog.codeSent()) << "Enter must not press \"Kodu yeniden gönder\"";
  EXPECT_EQ(dialog.repeat()->errorText(), QStringLiteral("Şifreler aynı değil."));
  EXPECT_TRUE(dialog.errorText().isEmpty()) << "a validation error shows under its field only";
  EXPECT_EQ(client->size(), 1);
  shoot(&dialog, QStringLiteral("entry_forgot_password_code_step_error"));

  dialog.repeat()->setText(QStringLiteral("Abcdefg-1"));
  QTest::keyClick(dialog.repeat()->edit(), Qt::Key_Return);
  ASSERT_EQ(client->size(), 2) << "Enter in the repeated password resets";
  // Checks the target as well as the count, since asking for another code would also make it two
  // requests.
  EXPECT_TRUE(client->at(1).target().endsWith(QStringLiteral("/auth/password-reset/confirm")));
  // The confirmation has not been answered yet, so the dialog must stay on the code step.
  EXPECT_TRUE(dialog.codeSent());
}

TEST_F(ScreensTest, EnterInTheEmailStepSendsTheCodeOnce) {
  ForgotPasswordDialog dialog(*api, QStringLiteral("a@b.co"), QStringLiteral("CENTER_STAFF"));
  dialog.show();
  shoot(&dialog, QStringLiteral("entry_forgot_password_email_step"));
  QTest::keyClick(dialog.email()->edit(), Qt::Key_Return);
  spinEvents();
  // Enter could be handled both by the input and by the dialog's button; a count of 1 shows that
  // just one of them acted.
  EXPECT_EQ(client->size(), 1);
}

TEST_F(ScreensTest, TheLoginEyeStaysUsableWhileSigningIn) {
  LoginView login(*api, QString());
  login.resize(1100, 760);
  login.show();
  login.emailField()->setText(QStringLiteral("sahip@velmora.test"));
  login.passwordField()->setText(QStringLiteral("gizli"));
  login.signIn();
  ASSERT_TRUE(login.busy());
  // The input is locked while the request runs, but the eye changes only how the text is displayed
  // and so stays enabled.
  EXPECT_FALSE(login.passwordField()->edit()->isEnabled());
  QToolButton* eye = login.passwordField()->eyeButton();
  EXPECT_TRUE(eye->isEnabled());
  EXPECT_TRUE(eye->isVisible());
  // The eye sits over the end of the input.
  const QRect field(login.passwordField()->edit()->mapTo(&login, QPoint(0, 0)), login.passwordField()->edit()->size());
  // Both rectangles are mapped to the login view first, because positions taken from different
  // parents cannot be compared.
  EXPECT_TRUE(field.contains(QRect(eye->mapTo(&login, QPoint(0, 0)), eye->size()))) << "eye inside the input";
  ASSERT_TRUE(userClick(eye));
  EXPECT_TRUE(login.passwordField()->passwordShown());
  // Looks at the input itself, so a flag that flips without revealing the text would fail.
  EXPECT_EQ(login.passwordField()->edit()->echoMode(), QLineEdit::Normal);
}

TEST_F(ScreensTest, SignUpAfterAFailedSubmitKeepsItsRowsLevelAndItsMainButtonWhite) {
  CenterSignUpDialog dialog(*api);
  dialog.show();
  // An error under the name and none under the optional phone is the case that could push two
  // neighbours out of line.
  dialog.fullName()->setText(QString());
  dialog.submit();
  spinEvents();
  ASSERT_FALSE(dialog.fullName()->errorText().isEmpty());
  ASSERT_TRUE(dialog.phone()->errorText().isEmpty());
  // The first check compares the tops of the whole fields, the second the inputs inside them, so
  // an error line may take room below but must not shift either.
  EXPECT_EQ(dialog.fullName()->mapTo(&dialog, QPoint(0, 0)).y(), dialog.phone()->mapTo(&dialog, QPoint(0, 0)).y());
  EXPECT_EQ(dialog.fullName()->edit()->mapTo(&dialog, QPoint(0, 0)).y(),
            dialog.phone()->edit()->mapTo(&dialog, QPoint(0, 0)).y());
  auto* submit = dialog.findChild<QPushButton*>(QStringLiteral("center-signup-submit"));
  ASSERT_TRUE(submit);
  QLabel* label = submit->findChild<QLabel*>();
  ASSERT_TRUE(label);
  // The button's text is drawn by a child label with a palette of its own, so the colour is read
  // there and not from the button.
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white)) << "white text on the green button";
  shoot(&dialog, QStringLiteral("entry_signup_failed_submit"));
}

TEST_F(ScreensTest, UpdateScreensFollowTheUpdater) {
  auto feed = std::make_shared<FakeHttpClient>();
  DesktopUpdatesOptions o;
  // The factory hands out the same client each time, so the first check, the retry and the
  // download all land in one list of exchanges.
  o.httpFactory = [feed] { return feed; };
  // The installed version is 1.0.0, which makes the 1.2.0 in the feed an update.
  o.platformVersion = [] { return std::optional<InstalledVersion>(InstalledVersion{QStringLiteral("1.0.0"), {}}); };
  DesktopUpdates updates(clock, QStringLiteral("https://api.velmora.test/v1"), o);

  // Created before initialize() so that the screen follows the updater from its first stage.
  UpdateStartupView startup(updates, clock);
  startup.resize(900, 600);
  updates.initialize();
  EXPECT_TRUE(startup.continueButton()->isHidden());
  // Time moves only through advance(). The way past the start-up screen must be hidden at first
  // and offered by the time 10 seconds have gone.
  clock.advance(10'000);
  EXPECT_FALSE(startup.continueButton()->isHidden());
  shoot(&startup, QStringLiteral("entry_update_startup"));

  // The first check ended at its 8 s limit; the retry comes 3 s later and finds a release.
  clock.advance(1000);
  // 8 + 3 = 11 seconds, and the clock stands at 10 + 1. Exchange 0 is the check that timed out and
  // exchange 1 the retry, which is the one answered.
  ASSERT_EQ(feed->size(), 2);
  feed->reply(1, 200,
              "<rss><channel><item><sparkle:version>1.2.0</sparkle:version>"
              "<sparkle:shortVersionString>1.2.0</sparkle:shortVersionString>"
              "<description><![CDATA[<ul><li>Harita daha hızlı açılıyor</li><li>Sipariş listesi yenilendi</li></ul>]]>"
              "</description><enclosure url=\"https://u.example/VelmoraSetup.exe\" length=\"10\" "
              "sparkle:edSignature=\"c2ln\"/></item></channel></rss>");
  spinEvents();
  // The start-up installation began; its progress shows on the start-up screen.
  EXPECT_EQ(updates.stage(), UpdateStage::downloading);
  // Once the download is under way the button is hidden again, although the wait had already
  // brought it out.
  EXPECT_TRUE(startup.continueButton()->isHidden());
  EXPECT_FALSE(startup.statusText().isEmpty());
  clock.advance(UpdateStartupView::kStatusFadeMs);  // the new status has faded in
  shoot(&startup, QStringLiteral("entry_update_startup_downloading"));
  updates.cancelDownload();
  auto& ex = feed->exchanges()[size_t(feed->firstPending())];
  http::Response head;
  head.status = 200;
  // The headers and five bytes are delivered after the cancel; they must not put the updater back
  // into the downloading stage.
  ex.request.onHeaders(head);
  ex.request.onData("12345");
  EXPECT_EQ(updates.stage(), UpdateStage::available);
  updates.finishStartup();

  // Owns the banner and panel as their parent. Declared after the updater, it is destroyed first,
  // so they go before the object they were built on.
  QWidget page;
  page.resize(820, 260);
  auto* banner = new UpdateBanner(updates, &page);
  banner->setGeometry(0, 0, 820, 56);
  auto* panel = new UpdatePanel(updates, &page);
  panel->setGeometry(20, 80, 780, 110);
  // Banner and panel read the same updater, so they must announce the release in the same words.
  EXPECT_EQ(banner->text(), QStringLiteral("Yeni sürüm hazır: 1.2.0"));
  EXPECT_EQ(panel->statusText(), QStringLiteral("Yeni sürüm hazır: 1.2.0"));
  shoot(&page, QStringLiteral("entry_update_banner_panel"));

  UpdateDialog dialog(updates);
  EXPECT_EQ(dialog.titleText(), QStringLiteral("Yeni Sürüm Hazır"));
  EXPECT_EQ(dialog.mainButton()->text(), QStringLiteral("Şimdi güncelle"));
  shoot(&dialog, QStringLiteral("entry_update_dialog"));
  ASSERT_TRUE(userClick(dialog.closeButton()));
  // Closing the dialog also takes the banner away; the answer given in one place counts in the
  // other.
  EXPECT_TRUE(banner->isHidden());

  // Opened over the page as a card, the dialog's first line is its own heading, with no
  // second title above it.
  update_view::showUpdateDialog(&page, updates);
  // The dialog is found as a child of the page. The earlier one was created without a parent, so
  // this search cannot return it by mistake.
  auto* opened = page.findChild<UpdateDialog*>();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->findChild<QLabel*>(QStringLiteral("dialogTitle")), nullptr);
  EXPECT_EQ(opened->titleText(), QStringLiteral("Yeni Sürüm Hazır"));
  ASSERT_TRUE(userClick(opened->closeButton()));
}
