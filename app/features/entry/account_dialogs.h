#pragma once
// The account dialogs: changing the password, resetting a forgotten password with an
// e-mailed six-digit code, and asking for the account's deletion. Also the labelled
// input fields the sign-in screens share.

#include "core/async.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Api;
class QLabel;
class QPushButton;
class QToolButton;

namespace components {
class BusyLabel;
class InlineBanner;
}  // namespace components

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

// "Şifre Değiştir": closes with the service's sentence on success.
class ChangePasswordDialog : public QDialog {
  Q_OBJECT
 public:
  ChangePasswordDialog(Api& api, QWidget* parent = nullptr);
  void save();
  QString resultText() const { return resultText_; }
  QString errorText() const;
  bool busy() const { return busy_; }
  PasswordField* current() const { return current_; }
  PasswordField* newPassword() const { return new_; }
  PasswordField* repeat() const { return repeat_; }

 private:
  void setBusy(bool busy);
  void setError(const QString& error);
  Api& api_;
  PasswordField* current_;
  PasswordField* new_;
  PasswordField* repeat_;
  components::InlineBanner* error_;
  QPushButton* cancel_;
  QPushButton* save_;
  components::BusyLabel* saveLabel_;
  bool busy_ = false;
  QString resultText_;
};

// "Şifremi Unuttum": the e-mail step, then the code step. Accepted only after a reset.
class ForgotPasswordDialog : public QDialog {
  Q_OBJECT
 public:
  ForgotPasswordDialog(Api& api, const QString& email, const QString& role, QWidget* parent = nullptr);
  void sendCode();
  void reset();
  void backToEmail();
  bool codeSent() const { return codeSent_; }
  bool busy() const { return busy_; }
  QString errorText() const;
  FormField* email() const { return email_; }
  FormField* code() const { return code_; }
  PasswordField* newPassword() const { return new_; }
  PasswordField* repeat() const { return repeat_; }

 private:
  void sync();
  void setBusy(bool busy);
  void setError(const QString& error);
  Api& api_;
  QString role_;
  // One step shows at a time; the dialog is as high as the step that shows.
  QWidget* emailStep_;
  QWidget* codeStep_;
  FormField* email_;
  FormField* code_;
  PasswordField* new_;
  PasswordField* repeat_;
  QPushButton* resend_;
  components::InlineBanner* error_;
  QPushButton* cancel_;
  QPushButton* main_;
  components::BusyLabel* mainLabel_;
  bool busy_ = false;
  bool codeSent_ = false;
  QString errorMessage_;
};

namespace account_dialogs {

// Opens the change-password dialog; a success sentence is shown as a notice.
Task<void> showChangePassword(QWidget* context, Api& api);
// Opens the forgotten-password dialog; true only when the password was reset.
Task<bool> showForgotPassword(QWidget* context, Api& api, const QString& email, const QString& role);
// Asks, sends the deletion request and signs out locally on success.
Task<void> requestAccountDeletion(QWidget* context, Api& api, bool mainAuthorisedPerson);

// The rules line: "Yeni şifre: " and the policy's labels.
QString rulesLine();

}  // namespace account_dialogs
