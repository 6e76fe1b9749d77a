#pragma once
// The sign-in screen, shown whenever the Api holds no session. A successful sign-in
// stores the session in the Api; the root view then replaces this screen.

#include <QPointer>
#include <QWidget>

#include <optional>

class Api;
class FormField;
class PasswordField;
class QLabel;
class QPushButton;
namespace components {
class BusyLabel;
class InlineBanner;
}  // namespace components

// The brand mark with the product name and a subtitle.
class BrandHeader : public QWidget {
  Q_OBJECT
 public:
  explicit BrandHeader(const QString& subtitle, QWidget* parent = nullptr);
};

class LoginView : public QWidget {
  Q_OBJECT
 public:
  LoginView(Api& api, std::optional<QString> firstError = std::nullopt, QWidget* parent = nullptr);

  void signIn();
  void toggleRole();
  void forgotPassword();
  void openSignUp();

  QString role() const { return role_; }
  bool busy() const { return busy_; }
  QString errorText() const { return error_.value_or(QString()); }
  QString noticeText() const { return notice_.value_or(QString()); }
  QString title() const;
  FormField* emailField() const { return email_; }
  PasswordField* passwordField() const { return password_; }

 private:
  void sync();

  Api& api_;
  QString role_ = QStringLiteral("CENTER_STAFF");
  bool busy_ = false;
  std::optional<QString> error_;
  std::optional<QString> notice_;
  QLabel* title_;
  FormField* email_;
  PasswordField* password_;
  QPushButton* forgot_;
  components::InlineBanner* noticeBanner_;
  components::InlineBanner* errorBanner_;
  QPushButton* submit_;
  components::BusyLabel* submitLabel_;
  QPushButton* roleToggle_;
  QPushButton* signUp_;
};
