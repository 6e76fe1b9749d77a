#include "main.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/contracts.h"
#include "core/preferences.h"
#include "features/entry/window_placement.h"
#include "features/updates/desktop_updates.h"
#include "kit/theme.h"
#include "operations_app.h"
#include "shell/licences.h"
#include "shell/shell.h"

#include <QApplication>
#include <QLocale>
#include <QTimeZone>

#include <cstdio>

bool applicationMain(const HostServices& host) {
  if (!host.window) return false;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return false;
  theme::applyDesktopTheme(*app);
  licences::registerDefaultEntries();
  QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
  if (!QTimeZone("Europe/Istanbul").isValid()) std::fprintf(stderr, "velmora: time zone Europe/Istanbul unavailable\n");

  bool contractsFailed = false;
  try {
    Contracts::load().then(nullptr, [&contractsFailed](const Task<void>& t) {
      if (t.isFailed()) contractsFailed = true;
    });
  } catch (...) {
    contractsFailed = true;
  }
  if (contractsFailed) {
    std::fprintf(stderr, "velmora: the input schemas could not be loaded\n");
    return false;
  }

  auto* preferences = new QSettingsPreferences(QString(), host.window);
  window_placement::ScreenWorkArea workArea;
  window_placement::showMainWindow(host.window, *preferences, workArea);

  Api* api = Api::createDesktop(host.window).release();
  auto* updates = new DesktopUpdates(systemClock(), api->baseUrl(), {}, host.window);
  OperationsApp::setShellFactory([](Api& a, DesktopUpdates& u, Preferences& p, QWidget* parent) {
    return createDesktopShell(a, &u, p, parent);
  });
  auto* root = new OperationsApp(*api, *updates, *preferences, systemClock(), host.window);
  root->setFrameWindow(host.window);
  host.window->setCentralWidget(root);
  return true;
}
