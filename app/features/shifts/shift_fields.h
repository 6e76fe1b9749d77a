#pragma once
// The two small inputs of every shift form, and the dialog that changes the hours and
// head count of one shift slot.
//
// ShiftClockField takes only 0-9, ":" and "." (at most five characters) and
// ShiftNumberField only digits (at most three); neither validates on its own: the owner
// checks with the shift rules when the user saves. Both can be switched off (a form that
// is saving locks every input, so nothing typed during the save goes unchecked or lost).

#include "core/async.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
namespace components {
class ErrorLine;
}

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

// What the hours dialog answers: both clocks normalised, the head count read.
struct ShiftHours {
  qint64 capacity = 0;
  QString end;
  QString start;
  friend bool operator==(const ShiftHours&, const ShiftHours&) = default;
};

// "Saat ve Kişi Sayısı": start, end (both locked once the shift has started) and head
// count of one slot. It sends nothing; the caller compares the answer with the slot.
class ShiftHoursDialog : public QDialog {
  Q_OBJECT
 public:
  ShiftHoursDialog(const boost::json::value& slot, bool started, QWidget* parent = nullptr);
  ShiftClockField* startField() const { return start_; }
  ShiftClockField* endField() const { return end_; }
  ShiftNumberField* capacityField() const { return capacity_; }
  components::ErrorLine* errorLine() const { return error_; }
  const std::optional<ShiftHours>& result() const { return result_; }
  // "Kaydet": checks the three texts; closes with the result or shows the refusal.
  void save();

  // Shows the dialog modally over the context and completes with its answer.
  static Task<std::optional<ShiftHours>> ask(QWidget* context, const boost::json::value& slot, bool started);

 private:
  ShiftClockField* start_;
  ShiftClockField* end_;
  ShiftNumberField* capacity_;
  components::ErrorLine* error_;
  std::optional<ShiftHours> result_;
};
