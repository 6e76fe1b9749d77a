/*
 * Builds the labelled line edit that the shift forms' small inputs share, passes typing and Enter
 * on to the owner's callbacks, and forwards reading, writing and locking to the inner QLineEdit.
 */
#include "features/shifts/shift_text_field.h"

#include "kit/field_label.h"

#include <QLineEdit>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

ShiftTextField::ShiftTextField(const QString& key, const QString& label, const QString& value,
                               std::function<void(const QString&)> onChanged, std::function<void()> onSubmitted,
                               QWidget* parent)
    : QWidget(parent) {
  setObjectName(key);
  input_ = new QLineEdit(value);
  input_->setObjectName(key + QStringLiteral("-input"));
  input_->setMinimumHeight(34);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new components::FieldLabel(label, input_));
  // textEdited fires for the user's typing but not for setText(), so an owner can write a value
  // back without being called again. An empty callback is not connected.
  if (onChanged) connect(input_, &QLineEdit::textEdited, this, [onChanged](const QString& t) { onChanged(t); });
  if (onSubmitted) connect(input_, &QLineEdit::returnPressed, this, [onSubmitted] { onSubmitted(); });
}

QString ShiftTextField::text() const { return input_->text(); }
void ShiftTextField::setText(const QString& text) { input_->setText(text); }
void ShiftTextField::setFieldEnabled(bool enabled) { input_->setEnabled(enabled); }
bool ShiftTextField::fieldEnabled() const { return input_->isEnabled(); }
