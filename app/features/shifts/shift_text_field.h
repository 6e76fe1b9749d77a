#pragma once
// What the two small inputs of every shift form share (ShiftClockField, ShiftNumberField;
// the dialog that changes the hours and head count of one shift slot is ShiftHoursDialog):
// neither validates on its own, the owner checks with the shift rules when the user saves.
// Both can be switched off (a form that is saving locks every input, so nothing typed
// during the save goes unchecked or lost).

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;

class ShiftTextField : public QWidget {
  Q_OBJECT
 public:
  QLineEdit* input() const { return input_; }
  QString text() const;
  void setText(const QString& text);
  void setFieldEnabled(bool enabled);
  bool fieldEnabled() const;

 protected:
  ShiftTextField(const QString& key, const QString& label, const QString& value,
                 std::function<void(const QString&)> onChanged, std::function<void()> onSubmitted, QWidget* parent);
  QLineEdit* input_;
};
