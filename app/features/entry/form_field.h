#pragma once
// The labelled single-line input of the sign-in screens and the account dialogs: a leading
// icon, a validator and its error line under it.

#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

using FieldValidator = std::function<std::optional<QString>(const QString&)>;

// A labelled single-line input with a leading icon, a validator and its error line
// (up to three lines) under it.
class FormField : public QWidget {
  Q_OBJECT
 public:
  FormField(const QString& label, const QString& icon, FieldValidator validator = {}, QWidget* trailing = nullptr,
            QWidget* parent = nullptr);
  QLineEdit* edit() const { return edit_; }
  QString text() const { return edit_->text(); }
  void setText(const QString& text) { edit_->setText(text); }
  // Runs the validator and shows its message; true when valid.
  bool validate();
  void setError(const std::optional<QString>& error);
  QString errorText() const;
  void setValidator(FieldValidator validator) { validator_ = std::move(validator); }
  void setOnEnter(std::function<void()> onEnter) { onEnter_ = std::move(onEnter); }
  // Changes the caption above the input.
  void setLabel(const QString& label);

 protected:
  QLineEdit* edit_;
  QLabel* error_;
  QWidget* trailingSlot_ = nullptr;
  FieldValidator validator_;
  std::function<void()> onEnter_;
};
