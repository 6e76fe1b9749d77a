#pragma once
// The centre sign-up dialog: a delivery centre without an account applies for one from
// the login screen. The rules behind it are in features/entry/center_signup_rules.h.

#include "core/async.h"

#include <QDialog>

class Api;
class FormField;
class PasswordField;
class QCheckBox;
class QLabel;
class QPushButton;
namespace components {
class BusyLabel;
class InlineBanner;
}  // namespace components

class CenterSignUpDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CenterSignUpDialog(Api& api, QWidget* parent = nullptr);

  // The maker's public site and the two documents under it.
  static QString siteAddress();
  static constexpr const char* kPrivacyPath = "/gizlilik/takip-merkezi";
  static constexpr const char* kTermsPath = "/kullanim-sartlari/takip-merkezi";

  void submit();
  void openDocument(const QString& address, const QString& title);
  void openPrivacy();
  void openTerms();

  bool submitting() const { return submitting_; }
  bool submitted() const { return submitted_; }
  QString errorText() const { return error_.value_or(QString()); }
  bool privacyMissing() const { return privacyMissing_; }
  bool termsMissing() const { return termsMissing_; }
  bool rulesShown() const;

  FormField* centerName() const { return centerName_; }
  FormField* fullName() const { return fullName_; }
  FormField* phone() const { return phone_; }
  FormField* email() const { return email_; }
  PasswordField* password() const { return password_; }
  PasswordField* passwordRepeat() const { return repeat_; }
  QCheckBox* privacyBox() const { return privacy_; }
  QCheckBox* termsBox() const { return terms_; }

 private:
  void sync();
  void syncRules();
  QWidget* buildForm();
  QWidget* buildSuccess();

  Api& api_;
  // The form (scrolling) until the application is accepted, then the success view: one
  // shows at a time, and the dialog is as high as the one that shows.
  QWidget* formPage_;
  QWidget* successPage_;
  QLabel* title_;
  FormField* centerName_;
  FormField* fullName_;
  FormField* phone_;
  FormField* email_;
  PasswordField* password_;
  PasswordField* repeat_;
  QWidget* rules_;
  QList<QLabel*> ruleMarks_;
  QCheckBox* privacy_;
  QCheckBox* terms_;
  QLabel* privacyError_;
  QLabel* termsError_;
  components::InlineBanner* errorBanner_;
  QPushButton* cancel_;
  QPushButton* submit_;
  components::BusyLabel* submitLabel_;
  QPushButton* back_;
  QLabel* successName_;
  QWidget* successEmail_;
  bool submitting_ = false;
  bool submitted_ = false;
  bool showPasswords_ = false;
  bool privacyMissing_ = false;
  bool termsMissing_ = false;
  std::optional<QString> error_;
};

namespace center_signup {
// Opens the dialog (modal; a click outside does not close it); completes when closed.
Task<void> showCenterSignUp(QWidget* context, Api& api);
}  // namespace center_signup
