#pragma once
// The password input of the sign-in screens and the account dialogs: a form field with an
// eye button that shows or hides the text.

#include "features/entry/form_field.h"

#include <QString>

#include <functional>

class QToolButton;

// A password input with an eye button that shows or hides the text.
class PasswordField : public FormField {
  Q_OBJECT
 public:
  PasswordField(const QString& label, FieldValidator validator = {}, bool autofocus = false,
                std::function<void()> onEnter = {}, QWidget* trailing = nullptr, QWidget* parent = nullptr);
  bool passwordShown() const { return passwordShown_; }
  void setPasswordShown(bool shown);
  QToolButton* eyeButton() const { return eye_; }
  // Tooltips of the eye button while the text is hidden / shown.
  void setEyeTooltips(const QString& whileHidden, const QString& whileShown);

 signals:
  void eyePressed();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sync();
  void placeEye();
  QToolButton* eye_;
  bool passwordShown_ = false;
  bool autofocus_;
  QString tipHidden_ = QStringLiteral("Şifreyi göster");
  QString tipShown_ = QStringLiteral("Şifreyi gizle");
};
