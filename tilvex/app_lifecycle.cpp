#include "tilvex/app_lifecycle.h"

#include <QGuiApplication>

namespace tilvex {

AppLifecycle& AppLifecycle::instance() {
  static AppLifecycle* lifecycle = new AppLifecycle();  // lives as long as the process
  return *lifecycle;
}

void AppLifecycle::setState(AppState state) {
  const bool changed = !known_ || state_ != state;
  known_ = true;
  state_ = state;
  if (changed) emit stateChanged(state);
}

void AppLifecycle::watchApplication() {
  if (watching_ || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  watching_ = true;
  auto apply = [this](Qt::ApplicationState s) {
    switch (s) {
      case Qt::ApplicationActive: setState(AppState::resumed); break;
      // A desktop window that merely lost focus is still on screen and must keep
      // drawing, so it counts as in the foreground.
      case Qt::ApplicationInactive: setState(AppState::resumed); break;
      case Qt::ApplicationHidden: setState(AppState::hidden); break;
      case Qt::ApplicationSuspended: setState(AppState::paused); break;
    }
  };
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, apply);
}

void AppLifecycle::setWindowVisible(bool visible) {
  if (!visible) {
    setState(AppState::hidden);
  } else if (!known_ || state_ == AppState::hidden || state_ == AppState::paused) {
    setState(AppState::resumed);
  }
}

}  // namespace tilvex
