#pragma once
// "Saat ve Kişi Sayısı": the dialog that changes the start, the end and the head count of
// one shift slot, and the hours it answers with.

#include "core/async.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QString>

#include <optional>

class ShiftClockField;
class ShiftNumberField;
namespace components {
class ErrorLine;
}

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
