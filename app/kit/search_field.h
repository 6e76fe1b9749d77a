#pragma once

#include <QLineEdit>
#include <QWidget>

#include <functional>

class Clock;
class Timer;

namespace components {

// A single-line search box. onChanged runs after every edit; a screen that wants a pause
// before searching sets one with setPause().
class SearchField : public QLineEdit {
  Q_OBJECT
 public:
  SearchField(const QString& hint, std::function<void(const QString&)> onChanged, bool autofocus = false,
              QWidget* parent = nullptr);
  // Calls fn with the text once `ms` pass without another edit.
  void setPause(Clock& clock, int ms, std::function<void(const QString&)> fn);

 protected:
  void showEvent(QShowEvent*) override;

 private:
  std::function<void(const QString&)> onChanged_;
  std::function<void(const QString&)> paused_;
  Timer* pause_ = nullptr;
  bool autofocus_;
};

}  // namespace components
