// The application frame as applicationMain builds it: the process preparation (embedded
// assets, the toolkit's Turkish texts) and the window made by the program's own frame
// factory, with nothing wired in by the test that the program must wire itself.
#include "app/shell/shell_fixture.h"

#include "core/assets.h"
#include "core/contracts.h"
#include "core/notification_audio.h"
#include "features/messages/content_reports.h"
#include "features/updates/desktop_updates.h"
#include "features/updates/update_banner.h"
#include "app_frame.h"
#include "operations_app.h"
#include "shell/licences.h"
#include "shell/pending_payments.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "shell/desktop_shell.h"
#include "shell/top_bar.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFontDatabase>
#include <QTemporaryDir>

namespace {

// The words of a menu as the user reads them, without the shortcut after the tab or the mnemonic
// marks: "&Kopyala\tCtrl+C" gives "Kopyala". Without this the exact comparisons in the tests would
// miss.
QStringList menuWords(QMenu* menu) {
  QStringList words;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    QString text = action->text();
    text = text.left(text.indexOf(QLatin1Char('\t')) < 0 ? text.size() : text.indexOf(QLatin1Char('\t')));
    text.remove(QLatin1Char('&'));
    words << text;
  }
  return words;
}

TEST(ApplicationStart, AssetsComeFromTheProgramItself) {
  // Run from a folder with no source tree or assets folder around it.
  QTemporaryDir elsewhere;
  const QString before = QDir::currentPath();
  QDir::setCurrent(elsewhere.path());
  EXPECT_TRUE(assets::unreadable().isEmpty()) << assets::unreadable().join(", ").toStdString();
  QStringList missing;
  ASSERT_TRUE(app_frame::prepareApplication(*qApp, &missing)) << missing.join(", ").toStdString();
  // The ":/" prefix is Qt's resource system, so the contracts are read from the program and not
  // from a file on disk.
  EXPECT_TRUE(Contracts::assetPath().startsWith(QStringLiteral(":/"))) << Contracts::assetPath().toStdString();
  EXPECT_FALSE(Contracts::document().empty());
  EXPECT_TRUE(QFontDatabase::hasFamily(QStringLiteral("Manrope")));
  // The map's labels use a family the program carries itself, not one the system may lack.
  for (const char* face : {"fonts/NotoSans-Regular.ttf", "fonts/NotoSans-Bold.ttf", "fonts/NotoSans-Italic.ttf"}) {
    // The id ties the family check to this very file, so a Noto Sans installed on the system
    // cannot satisfy it. A font that fails to load gives -1.
    const int id = QFontDatabase::addApplicationFont(assets::path(QString::fromLatin1(face)));
    ASSERT_GE(id, 0) << face;
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("Noto Sans"))) << face;
  }

  const QByteArray sound = NotificationAudio::notificationSound();
  // A plain PCM WAV header takes 44 bytes, so anything longer carries samples. "RIFF" opens it,
  // four bytes of size follow, and "WAVE" stands at offset 8.
  ASSERT_GT(sound.size(), 44);
  EXPECT_TRUE(sound.startsWith("RIFF"));
  EXPECT_EQ(sound.mid(8, 4), QByteArray("WAVE"));

  // The licence page: the three entries in order, each with its text, and the toolkit's own.
  LicencesDialog dialog;
  auto* list = dialog.findChild<QListWidget*>(QStringLiteral("licences-list"));
  auto* text = dialog.findChild<QPlainTextEdit*>(QStringLiteral("licences-text"));
  ASSERT_TRUE(list && text);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("Sparkle, WinSparkle"));
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("Manrope"));
  EXPECT_EQ(list->item(2)->text(), QStringLiteral("Noto Sans"));
  for (int row = 0; row < list->count(); ++row) {
    // Selecting the row is what brings its text into the view; the dialog is not shown for this.
    list->setCurrentRow(row);
    EXPECT_GT(text->toPlainText().size(), 200) << row;
  }
  // The texts as paragraphs the view wraps at its own width: the lines a paragraph was
  // broken into for a fixed width are one line; headings, fields and notices keep theirs.
  const struct {
    int row;
    // Adjacent literals join without a line break, so a paragraph split here for the code's width
    // matches only if the view holds it as one line. A written \n has to be a real break in the
    // text. The view's own wrapping adds none to toPlainText().
    const char* shown;
  } paragraphs[] = {
      {0,
       "Permission is hereby granted, free of charge, to any person obtaining a copy of this software and "
       "associated documentation files"},
      {0, "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING"},
      {0, "Copyright (c) 2006-2013 Andy Matuschak.\nCopyright (c) 2009-2013 Elgato Systems GmbH.\n"},
      {1,
       "The goals of the Open Font License (OFL) are to stimulate worldwide development of collaborative "
       "font projects"},
      {1, " PREAMBLE\n The goals"},
      {1, "Files: *\nCopyright: 2018-2020 Mikhail Sharanda\n"},
  };
  for (const auto& p : paragraphs) {
    list->setCurrentRow(p.row);
    EXPECT_TRUE(text->toPlainText().contains(QString::fromUtf8(p.shown))) << p.shown;
  }
  EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("licences-toolkit")));
  // The current folder belongs to the whole process, so it goes back before `elsewhere` removes
  // its folder at the end of the scope.
  QDir::setCurrent(before);
}

TEST(ApplicationStart, StartFailureNamesWhatIsMissingInTurkish) {
  const QString message = assets::startFailureMessage({QStringLiteral("contracts.json")});
  EXPECT_TRUE(message.startsWith(QStringLiteral("Velmora Operasyon başlatılamadı"))) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("contracts.json")));
}

TEST(ApplicationStart, TheToolkitsOwnControlsSpeakTurkish) {
  ASSERT_TRUE(app_frame::prepareApplication(*qApp));
  QLineEdit field;
  field.setText(QStringLiteral("metin"));
  // The caller owns the menu that createStandardContextMenu() returns. Its words come from Qt's
  // own translations, not from the program's texts.
  std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
  const QStringList words = menuWords(menu.get());
  EXPECT_TRUE(words.contains(QStringLiteral("Geri al"))) << words.join(" | ").toStdString();
  EXPECT_TRUE(words.contains(QStringLiteral("Kopyala"))) << words.join(" | ").toStdString();
  EXPECT_TRUE(words.contains(QStringLiteral("Yapıştır"))) << words.join(" | ").toStdString();
  EXPECT_FALSE(words.contains(QStringLiteral("Copy")));
}

// The window built by the frame factory of applicationMain over scripted services.
class ApplicationFrame : public ShellFixture {
 protected:
  // Builds and shows the frame, then answers the start-up update check so that a test begins with
  // nothing pending there. The session has to be in the vault before the frame is built, since the
  // frame chooses between login and shell from it. A failed assertion in here leaves only build(),
  // not the test that called it.
  void build(bool signedIn = true) {
    ASSERT_TRUE(app_frame::prepareApplication(*qApp));
    if (signedIn) vault->put(QString::fromLatin1(SecureVault::kSessionKey), sessionJson(QStringLiteral("CENTER_STAFF"), "OWNER"));
    feed = std::make_shared<FakeHttpClient>();
    DesktopUpdatesOptions o;
    // Each client the updater asks for is this same fake, so all its requests line up in one list
    // that the test can answer by index.
    o.httpFactory = [this] { return feed; };
    o.tempFolder = tmp.path();
    // The installed version the feed is compared with: 1.0.0 makes the 1.2.0 of the banner test an
    // update.
    o.platformVersion = [] { return std::optional<InstalledVersion>(InstalledVersion{QStringLiteral("1.0.0"), {}}); };
    updates = std::make_unique<DesktopUpdates>(clock, QStringLiteral("https://svc.test/v1"), o);
    window = std::make_unique<QMainWindow>();
    window->resize(1400, 860);
    DesktopShellOptions shellOptions;
    shellOptions.clock = &clock;
    shellOptions.streamClient = [this] { return stream; };
    root = app_frame::buildFrame(window.get(), *api, *updates, prefs, clock, shellOptions);
    window->show();
    // Lets the start-up request reach `feed`; the loop below can answer only what is already
    // there.
    settle();
    // The start-up update check finds nothing new.
    for (int i = 0; i < feed->size(); ++i)
      if (feed->at(i).pending()) feed->reply(i, 200, "<rss><channel></channel></rss>", "application/xml");
    settle();
  }

  // The window goes first because its frame was built with references to the updater, the API and
  // the clock. The updater goes next, and the fixture's services last. Leaving this to the
  // members' destructors would be too late, as they run after the fixture's TearDown().
  void TearDown() override {
    window.reset();
    updates.reset();
    ShellFixture::TearDown();
  }

  // Looks the shell up by type, since the frame makes it and the test holds no pointer to it.
  // Gives null when there is no frame or the frame has no shell, so callers assert the result
  // first.
  DesktopShell* frameShell() const {
    return root ? root->findChild<DesktopShell*>() : nullptr;
  }

  QTemporaryDir tmp;
  std::shared_ptr<FakeHttpClient> feed;
  std::unique_ptr<DesktopUpdates> updates;
  std::unique_ptr<QMainWindow> window;
  // The window owns the frame; the QPointer turns null when the window deletes it.
  QPointer<OperationsApp> root;
};

TEST_F(ApplicationFrame, ANewMessageNoticeAppearsInTheWindow) {
  build();
  ASSERT_EQ(root->route(), OperationsApp::Route::signedIn);
  DesktopShell* s = frameShell();
  ASSERT_TRUE(s) << "the frame's own shell factory made the shell";
  auto* host = components::NoticeHost::of(s);
  ASSERT_TRUE(host) << "the frame gives its window a message host";
  EXPECT_EQ(host->current(), nullptr);

  // The notice has to come from the refresh: the window opened without one, as checked just above.
  orderUnread = 1;
  s->workspace().refresh(true);
  settle();
  ASSERT_NE(host->current(), nullptr);
  // The notice is a child of the window and not of the shell, so it does not vanish merely because
  // the shell is deleted.
  EXPECT_EQ(host->current()->parentWidget(), window.get());
  EXPECT_TRUE(host->current()->isVisible());
  QStringList texts;
  for (auto* l : host->current()->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Yeni mesaj var"))) << texts.join(" | ").toStdString();
  // The picture is for a person to look at; nothing is compared with it.
  window->grab().save(testOutput(QStringLiteral("frame-new-message-notice.png")));
}

TEST_F(ApplicationFrame, NothingOfTheSessionStaysOverTheWindowAfterSignOut) {
  build();
  DesktopShell* s = frameShell();
  ASSERT_TRUE(s);
  auto* host = components::NoticeHost::of(s);
  ASSERT_TRUE(host);
  QPointer<QMainWindow> frame(window.get());
  // Counts only dialogs parented straight to the window, where those of the session are expected
  // to lie.
  auto visibleDialogs = [frame] {
    int n = 0;
    for (QDialog* d : frame->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) n += d->isVisible() ? 1 : 0;
    return n;
  };
  // Counts widgets by name because host->current() does not cover a notice that is on its way out:
  // that one is named "notice-leaving" and can still be visible over the login screen.
  auto visibleNotices = [frame] {
    int n = 0;
    for (QWidget* w : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      const QString name = w->objectName();
      if ((name == QLatin1String("notice") || name == QLatin1String("notice-leaving")) && w->isVisible()) ++n;
    }
    return n;
  };

  // The new-message notice waits for its "Aç"; an earlier notice is still leaving.
  components::notice(s, QStringLiteral("Kaydedildi."));
  orderUnread = 2;
  s->workspace().refresh(true);
  settle();
  ASSERT_NE(host->current(), nullptr);
  // One or two may be visible here, depending on how far the earlier notice has faded.
  ASSERT_GE(visibleNotices(), 1);
  // A report dialog of the messages area (it works on the session's workspace) and a question.
  Task<bool> report = content_reports::reportMessage(
      s, s->workspace(), QStringLiteral("COURIER_SUPPORT_MESSAGE"),
      json::object{{"id", "m1"}, {"body", "Merhaba"}, {"senderRole", "COURIER"}});
  Task<bool> question = components::confirm(s, QStringLiteral("Başlık"), QStringLiteral("Soru"));
  settle();
  // Both dialogs must really be up, or finding none after the sign-out would prove nothing.
  ASSERT_EQ(visibleDialogs(), 2);

  // Signs out through the API alone, so the frame itself has to notice it, change the route and
  // clear the window.
  api->logout();
  settle();
  ASSERT_EQ(root->route(), OperationsApp::Route::login);
  EXPECT_EQ(host->current(), nullptr);
  EXPECT_EQ(visibleNotices(), 0) << "no notice of the session over the login screen";
  EXPECT_EQ(visibleDialogs(), 0) << "no dialog of the session over the login screen";
  // Closing a dialog with the session has to settle its task as well, with false as for a refusal,
  // or code awaiting the answer would hang. isSettled() comes first so that get() has a result to
  // read.
  ASSERT_TRUE(report.isSettled());
  EXPECT_FALSE(report.get());
  ASSERT_TRUE(question.isSettled());
  EXPECT_FALSE(question.get());
  // The login screen's own notices still show.
  components::notice(root->loginView(), QStringLiteral("Şifre sıfırlama bağlantısı gönderildi."));
  // This is the host found through the shell before the sign-out; it outlives the session because
  // it serves the window.
  EXPECT_NE(host->current(), nullptr);
  window->grab().save(testOutput(QStringLiteral("frame-after-sign-out.png")));
}

TEST_F(ApplicationFrame, TheShellPlacesTheUpdateBannerUnderTheTopBar) {
  build();
  DesktopShell* s = frameShell();
  ASSERT_TRUE(s);
  // The shell hands out a plain widget; the cast gives null if it is not the update banner.
  auto* banner = qobject_cast<UpdateBanner*>(s->updateBanner());
  ASSERT_TRUE(banner);
  EXPECT_FALSE(banner->isVisible()) << "nothing offered: no banner and no space";

  // The hourly check finds a release.
  updates->check();
  settle();
  // Keeps the last request still pending. build() answered the earlier ones, so -1 means that
  // check() sent nothing.
  int pending = -1;
  for (int i = 0; i < feed->size(); ++i)
    if (feed->at(i).pending()) pending = i;
  ASSERT_GE(pending, 0);
  feed->reply(pending,
              200,
              "<rss><channel><item><sparkle:version>1.2.0</sparkle:version>"
              "<sparkle:shortVersionString>1.2.0</sparkle:shortVersionString>"
              "<enclosure url=\"https://updates.example/files/VelmoraSetup-1.2.0.exe\" length=\"10\" "
              "sparkle:edSignature=\"c2lnbmF0dXJl\"/></item></channel></rss>",
              "application/xml");
  settle();
  // The updater's decision is asserted before the widget, which tells a rejected release apart
  // from a banner that failed to show.
  ASSERT_TRUE(updates->showBanner());
  EXPECT_TRUE(banner->isVisible());
  EXPECT_EQ(banner->text(), QStringLiteral("Yeni sürüm hazır: 1.2.0"));
  // Top edge against bottom edge: with a bar at y 0 and 56 high, the banner has to start at 56 or
  // lower. Touching is allowed, overlapping is not.
  EXPECT_GE(banner->y(), s->topBar()->y() + s->topBar()->height());
  EXPECT_GT(banner->height(), 0);
  window->grab().save(testOutput(QStringLiteral("frame-update-banner.png")));
}

}  // namespace
