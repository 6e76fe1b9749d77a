#pragma once
// A switch row of a courier's work settings (CourierWorkSettings) and of a restaurant's
// courier blocks.

#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;

namespace courier_detail {

// One switch row of the work settings: a bold label and "Açık" / "Kapalı" under it.
class SettingSwitch : public QWidget {
  Q_OBJECT
 public:
  SettingSwitch(const QString& key, const QString& label, std::function<void(bool)> onFlip, QWidget* parent = nullptr);
  void set(bool on, bool enabled);
  // No value to show: the switch off and disabled, and under the label, in place of
  // "Açık" / "Kapalı", the sentence of the read that failed.
  void showFailure(const QString& sentence);
  bool on() const;
  QCheckBox* box() const { return box_; }
  // The user flips it.
  void flip();

 private:
  QCheckBox* box_;
  QLabel* state_;
  std::function<void(bool)> onFlip_;
};

}  // namespace courier_detail
