#pragma once
// The number input of the shift forms: it takes only digits (at most three).

#include "features/shifts/shift_text_field.h"

#include <QString>
#include <QWidget>

#include <functional>

class ShiftNumberField : public ShiftTextField {
  Q_OBJECT
 public:
  ShiftNumberField(const QString& key, const QString& label, const QString& value = QString(),
                   std::function<void(const QString&)> onChanged = {}, std::function<void()> onSubmitted = {},
                   bool enabled = true, QWidget* parent = nullptr);
};
