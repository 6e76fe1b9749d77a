#pragma once
// The "Filtre" button of the long settings tables' filters. It holds no state of its own:
// the page keeps the filter values and the open flag and passes them in (set updates the
// button in place).

#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>

class SettingsListFilterButton : public QPushButton {
  Q_OBJECT
 public:
  SettingsListFilterButton(const QString& keyPrefix, int activeCount, bool open, std::function<void()> onPressed,
                           QWidget* parent = nullptr);
  void set(int activeCount, bool open);
  bool highlighted() const { return highlighted_; }

 private:
  bool highlighted_ = false;
};
