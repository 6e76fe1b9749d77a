#pragma once
// "Şifremi Unuttum": the e-mail step sends a six-digit code, the code step sets the new
// password with it. Accepted only after a reset.

#include <QDialog>
#include <QString>

class Api;
class FormField;
class PasswordField;
class QPushButton;
namespace components {
class BusyLabel;
class InlineBanner;
}  // namespace components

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
