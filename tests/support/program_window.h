#pragma once
// The program's own window against the running stand-in with its day running: the frame
// built as the program builds it (the update feed answered here, never from outside),
// shown, and signed in the way a user signs in (the two fields and Enter).

#include "app_frame.h"
#include "core/api.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/memory_preferences.h"
#include "core/secure_vault.h"
#include "features/entry/form_field.h"
#include "features/entry/login.h"
#include "features/entry/password_field.h"
#include "features/updates/desktop_updates.h"
#include "operations_app.h"
#include "shell/desktop_shell.h"
#include "support/dev_service.h"
#include "support/fake_http_client.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace velmora::test {

struct ProgramWindow {
  DevService service;
  QTemporaryDir tmp;
  MemoryPreferences prefs;
  std::shared_ptr<FakeHttpClient> feed;
  std::unique_ptr<DesktopUpdates> updates;
  std::unique_ptr<Api> api;
  std::unique_ptr<QMainWindow> window;
  QPointer<OperationsApp> root;

  // Starts the stand-in with a turn of its day every `tickMs` and shows the window at `size`.
  void start(int tickMs, QSize size) {
    ASSERT_TRUE(service.start({QStringLiteral("--simulate"), QStringLiteral("--tick-ms"), QString::number(tickMs)}));
    qputenv("VELMORA_MAP_HOST", (service.baseUrl().toString() + QStringLiteral("/maps")).toUtf8());
    ASSERT_TRUE(app_frame::prepareApplication(*qApp));
    feed = std::make_shared<FakeHttpClient>();
    feed->autoRespond = [](const http::Request&) {
      return std::optional<http::Response>(FakeHttpClient::json(200, "<rss><channel></channel></rss>"));
    };
    DesktopUpdatesOptions o;
    o.httpFactory = [this] { return feed; };
    o.tempFolder = tmp.path();
    updates = std::make_unique<DesktopUpdates>(systemClock(), service.apiUrl().toString(), o);
    api = std::make_unique<Api>(http_client::createDesktopHttpClient(), std::make_shared<MemorySecureVault>(),
                                systemClock(), service.apiUrl().toString());
    window = std::make_unique<QMainWindow>();
    window->resize(size);
    root = app_frame::buildFrame(window.get(), *api, *updates, prefs, systemClock());
    window->show();
  }

  void stop() {
    window.reset();
    api.reset();
    updates.reset();
    qunsetenv("VELMORA_MAP_HOST");
  }

  // Signs in the way a user does, the two fields and Enter: as the demo centre's owner unless
  // another account is named.
  void signIn(const char* email = DevService::kOwnerEmail, const char* password = DevService::kOwnerPassword) {
    ASSERT_TRUE(
        waitUntil([&] { return root && root->route() == OperationsApp::Route::login && root->loginView(); }, 60000));
    LoginView* login = root->loginView();
    login->emailField()->edit()->clear();
    QTest::keyClicks(login->emailField()->edit(), QString::fromLatin1(email));
    login->passwordField()->edit()->clear();
    QTest::keyClicks(login->passwordField()->edit(), QString::fromLatin1(password));
    QTest::keyClick(login->passwordField()->edit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return root->route() == OperationsApp::Route::signedIn && shell(); }, 60000))
        << "the sign-in did not reach the signed-in window";
  }

  DesktopShell* shell() const { return root ? root->findChild<DesktopShell*>() : nullptr; }
};

}  // namespace velmora::test
