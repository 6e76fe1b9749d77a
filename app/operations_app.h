#pragma once
// The root view: restores the stored session once, then shows the brand loader, the
// start-up update screen, the login screen or the signed-in frame, decided again at
// every notification of the Api and the updater. It also saves the main window's frame
// 700 ms after the last move or resize.

#include "features/entry/device_activity.h"
#include "features/entry/login.h"
#include "features/updates/update_startup_view.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Api;
class Clock;
class DesktopUpdates;
class DeviceActivityScope;
class LoginView;
class Preferences;
class QStackedLayout;
class Timer;
class UpdateStartupView;

class OperationsApp : public QWidget {
  Q_OBJECT
 public:
  // Makes the view shown inside the device-activity scope of a signed-in session.
  using ShellFactory = std::function<QWidget*(Api&, DesktopUpdates&, Preferences&, QWidget* parent)>;
  static constexpr qint64 kFrameSaveDelayMs = 700;
  static inline const QString kRestoreError =
      QStringLiteral("Kaydedilmiş oturum açılamadı. Yeniden giriş yapabilirsiniz.");

  OperationsApp(Api& api, DesktopUpdates& updates, Preferences& preferences, Clock& clock, QWidget* parent = nullptr);
  ~OperationsApp() override;

  // The process-wide shell factory (none: an empty frame "desktop-shell-placeholder").
  static void setShellFactory(ShellFactory factory);

  enum class Route { loading, startupUpdate, login, signedIn };
  Route route() const { return route_; }
  bool ready() const { return ready_; }
  LoginView* loginView() const { return login_; }
  DeviceActivityScope* scope() const { return scope_; }
  // The window whose frame is remembered (the top-level window unless set).
  void setFrameWindow(QWidget* window);
  void rememberFrame();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void boot();
  // Shows the view of the current route; the shown one is kept while the route and the
  // session stay.
  void sync();
  void endSessionOverlays();

  Api& api_;
  DesktopUpdates& updates_;
  Preferences& preferences_;
  Clock& clock_;
  bool ready_ = false;
  std::optional<QString> restoreError_;
  Timer* frameTimer_;
  QPointer<QWidget> frameWindow_;
  Route route_ = Route::loading;
  QStackedLayout* stack_;
  QWidget* loading_;
  QPointer<UpdateStartupView> startup_;
  QPointer<LoginView> login_;
  QPointer<DeviceActivityScope> scope_;
  int scopeGeneration_ = -1;
};
