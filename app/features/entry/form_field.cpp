/*
 * Puts a caption, an input and an error line together and keeps the input's marking in step with
 * the message. validate() runs the stored validator on the current text and hands the result to
 * setError(), which updates message, visibility and mark in one go. setError() also takes a
 * message from outside, which stays until the next validate() or setError() call.
 */
#include "features/entry/form_field.h"

#include "kit/field_label.h"
#include "kit/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

FormField::FormField(const QString& label, const QString& icon, FieldValidator validator, QWidget* trailing,
                     QWidget* parent)
    : QWidget(parent), validator_(std::move(validator)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* box = new QWidget(this);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(0, 0, 0, 0);
  boxLayout->setSpacing(4);
  edit_ = new QLineEdit(box);
  edit_->setMinimumHeight(38);
  if (!icon.isEmpty()) edit_->addAction(theme::icon(icon, theme::color(theme::mutedInk)), QLineEdit::LeadingPosition);
  boxLayout->addWidget(edit_);
  error_ = new QLabel(box);
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  theme::applyTextStyle(error_, theme::TextStyle::small, theme::color(theme::danger));
  // Three text lines plus 2 pixels: a line spacing of 15 gives 47.
  error_->setMaximumHeight(QFontMetrics(error_->font()).lineSpacing() * 3 + 2);
  error_->hide();
  boxLayout->addWidget(error_);
  layout->addWidget(new components::FieldLabel(label, box, QString(), trailing, this));
  connect(edit_, &QLineEdit::returnPressed, this, [this] {
    if (onEnter_) onEnter_();
  });
}

void FormField::setLabel(const QString& label) {
  if (auto* caption = findChild<QLabel*>(QStringLiteral("fieldLabel"))) caption->setText(label);
}

bool FormField::validate() {
  // Without a validator any text is valid, and the call still clears an old error.
  const std::optional<QString> e = validator_ ? validator_(edit_->text()) : std::nullopt;
  setError(e);
  return !e;
}

void FormField::setError(const std::optional<QString>& error) {
  error_->setText(error.value_or(QString()));
  error_->setVisible(error.has_value());
  theme::markFieldError(edit_, error.has_value());
}

// isVisible() is false while a parent is hidden; isHidden() tells whether the label itself was
// hidden, so an error set before the window shows is still reported.
QString FormField::errorText() const { return error_->isVisible() || !error_->isHidden() ? error_->text() : QString(); }
