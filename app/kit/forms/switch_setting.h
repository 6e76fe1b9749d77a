#pragma once
// An on/off row of the settings lists, saved at once. The row sends nothing itself: it runs
// the screen's change action, shows that it is busy and shows its failure.

#include "core/async.h"

#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;

// An on/off setting saved at once. The switch always shows the value the screen passes.
class SwitchSetting : public QWidget {
  Q_OBJECT
 public:
  SwitchSetting(const QString& key, const QString& label, bool value, std::function<Task<void>(bool)> onChanged,
                QWidget* help = nullptr, QWidget* parent = nullptr);
  void setValue(bool value);
  bool value() const { return value_; }
  bool busy() const { return busy_; }
  QCheckBox* toggle() const { return switch_; }
  // The user flips the switch.
  void flip(bool on);

 private:
  bool value_;
  bool busy_ = false;
  std::function<Task<void>(bool)> onChanged_;
  QCheckBox* switch_;
};
