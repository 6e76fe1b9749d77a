/*
 * Starts the application inside the host's window. applicationMain prepares the process, shows the
 * window, then creates the api and the updater and hands them to buildFrame, which installs the
 * root view. Unreadable assets or contracts stop the start with a message, while missing
 * translations or time zone data only leave a line on stderr.
 */
#include "main.h"

#include "app_frame.h"

#include "core/api.h"
#include "core/assets.h"
#include "core/clock.h"
#include "core/contracts.h"
#include "core/preferences.h"
#include "core/qsettings_preferences.h"
#include "features/entry/window_placement.h"
#include "features/map/map_point_picker.h"
#include "features/settings/settings_groups.h"
#include "kit/forms/pickers.h"
#include "features/updates/desktop_updates.h"
#include "kit/notice_host.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "operations_app.h"
#include "shell/licences.h"
#include "shell/desktop_shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimeZone>
#include <QTranslator>

#include <cstdio>

namespace app_frame {

bool installToolkitTranslations(QApplication& app) {
  // Set only after success, so a repeated call installs nothing twice and a failed one can be
  // tried again.
  static QTranslator* installed = nullptr;
  if (installed) return true;
  auto* translator = new QTranslator(&app);
  // "qt_tr" gathers the toolkit's modules (base widgets, multimedia, ...).
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QLocale(QLocale::Turkish, QLocale::Turkey), QStringLiteral("qt"), QStringLiteral("_"),
                        folder) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  installed = translator;
  return true;
}

bool prepareApplication(QApplication& app, QStringList* missing) {
  // Checked before anything else is set up, so a failure here leaves the theme and translations
  // untouched. The caller's list is overwritten in either case, and is empty when all assets can
  // be read.
  const QStringList unreadable = assets::unreadable();
  if (missing) *missing = unreadable;
  if (!unreadable.isEmpty()) return false;
  theme::applyDesktopTheme(app);
  components::installPlainTextGuard(app);
  if (!installToolkitTranslations(app)) {
    std::fprintf(stderr, "velmora: the toolkit's Turkish translations are not installed\n");
  }
  licences::registerDefaultEntries();
  settings::setLicencePageOpener([](QWidget* context) { licences::showLicences(context); });
  // From here on a default-constructed QLocale is Turkish, whatever the system's language.
  QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
  if (!QTimeZone("Europe/Istanbul").isValid()) std::fprintf(stderr, "velmora: time zone Europe/Istanbul unavailable\n");
  // The asset is embedded, so the load settles before it returns.
  const Task<void> contracts = Contracts::load();
  // Nothing here waits for the task, so one that has not settled counts as failed too.
  if (!contracts.isSettled() || contracts.isFailed()) {
    if (missing) *missing = QStringList{QStringLiteral("contracts.json")};
    return false;
  }
  return true;
}

OperationsApp* buildFrame(QMainWindow* window, Api& api, DesktopUpdates& updates, Preferences& preferences,
                          Clock& clock, DesktopShellOptions shellOptions) {
  // Notices of every screen (and of the account dialogs' results) float over this window.
  new components::NoticeHost(window, clock);
  // The forms' point fields open the map's own picker.
  forms::setMapPointPicker([](QWidget* context, Workspace& workspace, std::optional<data::Point> start,
                              const QString& title) { return map::pickMapPoint(context, workspace, start, title); });
  // Must be set before OperationsApp is built: its constructor starts the session restore, and a
  // signed-in session without a factory gets the blank placeholder. The options are captured by
  // value because the factory runs again for each new sign-in, long after this function has
  // returned.
  OperationsApp::setShellFactory([shellOptions](Api& a, DesktopUpdates& u, Preferences& p, QWidget* parent) {
    return new DesktopShell(a, &u, p, shellOptions, parent);
  });
  auto* root = new OperationsApp(api, updates, preferences, clock, window);
  root->setFrameWindow(window);
  window->setCentralWidget(root);
  return root;
}

void reportStartFailure(const QString& message) {
  std::fprintf(stderr, "velmora: %s\n", message.toUtf8().constData());
  const QString platform = QGuiApplication::platformName();
  // Nobody can see a message box on these platforms; the line above is all there is.
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Velmora Operasyon"), message, QMessageBox::Ok);
  box.button(QMessageBox::Ok)->setText(QStringLiteral("Kapat"));
  // Runs its own event loop, so the caller goes on only after the user has closed the box.
  box.exec();
}

}  // namespace app_frame

bool applicationMain(const HostServices& host) {
  if (!host.window) return false;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return false;
  QStringList missing;
  // Comes before the window is shown, so a failed start leaves it hidden and the user sees just
  // the message.
  if (!app_frame::prepareApplication(*app, &missing)) {
    app_frame::reportStartFailure(assets::startFailureMessage(missing));
    return false;
  }

  // Created first because showMainWindow reads it to place the window; the root view later saves
  // the window's frame to the same object.
  auto* preferences = new QSettingsPreferences(QString(), host.window);
  window_placement::ScreenWorkArea workArea;
  window_placement::showMainWindow(host.window, *preferences, workArea);

  // The updater below takes its base address from this object, so the api has to exist first.
  Api* api = Api::createDesktop(host.window).release();
  auto* updates = new DesktopUpdates(systemClock(), api->baseUrl(), {}, host.window);
  app_frame::buildFrame(host.window, *api, *updates, *preferences, systemClock());
  return true;
}
