#pragma once
// The clock input of the shift forms: it takes only 0-9, ":" and "." (at most five
// characters).

#include "features/shifts/shift_text_field.h"

#include <QString>
#include <QWidget>

#include <functional>

class ShiftClockField : public ShiftTextField {
  Q_OBJECT
 public:
  ShiftClockField(const QString& key, const QString& label, const QString& value = QString(),
                  std::function<void(const QString&)> onChanged = {}, std::function<void()> onSubmitted = {},
                  bool enabled = true, QWidget* parent = nullptr);
};
