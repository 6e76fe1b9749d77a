#pragma once
// The two small inputs of every shift form (the dialog that changes the hours and head
// count of one shift slot is ShiftHoursDialog).
//
// ShiftClockField takes only 0-9, ":" and "." (at most five characters) and
// ShiftNumberField only digits (at most three); neither validates on its own: the owner
// checks with the shift rules when the user saves. Both can be switched off (a form that
// is saving locks every input, so nothing typed during the save goes unchecked or lost).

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
  ShiftTextField(const QString& key, const QString& label, const QString& value, std::function<void(const QString&)> onChanged,
                 std::function<void()> onSubmitted, QWidget* parent);
  QLineEdit* input_;
};

class ShiftClockField : public ShiftTextField {
  Q_OBJECT
 public:
  ShiftClockField(const QString& key, const QString& label, const QString& value = QString(),
                  std::function<void(const QString&)> onChanged = {}, std::function<void()> onSubmitted = {},
                  bool enabled = true, QWidget* parent = nullptr);
};

class ShiftNumberField : public ShiftTextField {
  Q_OBJECT
 public:
  ShiftNumberField(const QString& key, const QString& label, const QString& value = QString(),
                   std::function<void(const QString&)> onChanged = {}, std::function<void()> onSubmitted = {},
                   bool enabled = true, QWidget* parent = nullptr);
};
