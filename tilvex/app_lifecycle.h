#pragma once
// The application's lifecycle as the map engine sees it: in the foreground (resumed),
// inactive, hidden, paused or detached. One process-wide instance follows the
// application state and the visibility of map windows; tests set states directly.

#include <QObject>

namespace tilvex {

enum class AppState { resumed, inactive, hidden, paused, detached };

class AppLifecycle : public QObject {
  Q_OBJECT
 public:
  explicit AppLifecycle(QObject* parent = nullptr) : QObject(parent) {}

  // The process-wide instance; it starts following the application once a
  // QGuiApplication exists (see watchApplication).
  static AppLifecycle& instance();

  // None until the first state is known.
  bool isKnown() const { return known_; }
  AppState state() const { return state_; }
  void setState(AppState state);

  // Follows QGuiApplication's application state (active, inactive, hidden, suspended).
  void watchApplication();
  // A map window was shown or hidden (minimised); the last visible window counts.
  void setWindowVisible(bool visible);

 signals:
  void stateChanged(tilvex::AppState state);

 private:
  bool known_ = false;
  AppState state_ = AppState::resumed;
  bool watching_ = false;
};

}  // namespace tilvex
