#pragma once
// "Şifre Değiştir": the current password and the new one twice, checked against the
// password rules; it closes with the service's sentence on success.

#include <QDialog>
#include <QString>

class Api;
class PasswordField;
class QPushButton;
namespace components {
class BusyLabel;
class InlineBanner;
}  // namespace components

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
