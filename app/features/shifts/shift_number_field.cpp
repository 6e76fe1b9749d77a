/*
 * Narrows the shared text field to zero to three ASCII digits with a validator and a length limit;
 * empty text and "0" pass here, so the allowed range is checked when the form is saved.
 */
#include "features/shifts/shift_number_field.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

ShiftNumberField::ShiftNumberField(const QString& key, const QString& label, const QString& value,
                                   std::function<void(const QString&)> onChanged, std::function<void()> onSubmitted,
                                   bool enabled, QWidget* parent)
    : ShiftTextField(key, label, value, std::move(onChanged), std::move(onSubmitted), parent) {
  static const QRegularExpression allowed(QStringLiteral("[0-9]{0,3}"));
  input_->setValidator(new QRegularExpressionValidator(allowed, input_));
  input_->setMaxLength(3);
  input_->setInputMethodHints(Qt::ImhDigitsOnly);
  setFieldEnabled(enabled);
}
