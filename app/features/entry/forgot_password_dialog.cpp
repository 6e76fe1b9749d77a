#include "features/entry/forgot_password_dialog.h"

#include "core/api.h"
#include "core/async.h"
#include "core/data.h"
#include "features/entry/account_dialog_parts.h"
#include "features/entry/account_dialogs.h"
#include "features/entry/account_rules.h"
#include "features/entry/center_signup_rules.h"
#include "features/entry/form_field.h"
#include "features/entry/password_field.h"
#include "kit/buttons.h"
#include "kit/busy_label.h"
#include "kit/inline_banner.h"
#include "kit/modal.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

using account_dialog_parts::addFormFooter;
using account_dialog_parts::dialogTitle;
using account_dialog_parts::FormFooter;
using account_dialog_parts::smallMuted;

ForgotPasswordDialog::ForgotPasswordDialog(Api& api, const QString& email, const QString& role, QWidget* parent)
    : QDialog(parent), api_(api), role_(role) {
  setWindowTitle(QStringLiteral("Şifremi Unuttum"));
  setFixedWidth(420);
  components::fitHeightToContent(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(12);
  layout->addWidget(dialogTitle(QStringLiteral("Şifremi Unuttum"), this));
  auto* emailStep = new QWidget(this);
  emailStep_ = emailStep;
  auto* el = new QVBoxLayout(emailStep);
  el->setContentsMargins(0, 0, 0, 0);
  el->setSpacing(12);
  el->addWidget(smallMuted(QStringLiteral("E-postanıza 6 haneli bir kod göndereceğiz."), emailStep));
  email_ = new FormField(QStringLiteral("E-posta"), QStringLiteral("mail"), center_signup::validateEmail, nullptr,
                         emailStep);
  email_->setObjectName(QStringLiteral("reset-email"));
  email_->setText(email.trimmed());
  email_->setOnEnter([this] { sendCode(); });
  el->addWidget(email_);
  layout->addWidget(emailStep);

  auto* codeStep = new QWidget(this);
  codeStep_ = codeStep;
  auto* cl = new QVBoxLayout(codeStep);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->setSpacing(12);
  cl->addWidget(smallMuted(QStringLiteral("E-postanıza gelen 6 haneli kodu yazın."), codeStep));
  code_ = new FormField(QStringLiteral("Kod"), QString(), account::validateResetCode, nullptr, codeStep);
  code_->setObjectName(QStringLiteral("reset-code"));
  code_->edit()->setMaxLength(6);
  code_->edit()->setPlaceholderText(QStringLiteral("6 haneli kod"));
  code_->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
  cl->addWidget(code_);
  new_ = new PasswordField(QStringLiteral("Yeni Şifre"), account::validateNewPassword, false, {}, nullptr, codeStep);
  new_->setObjectName(QStringLiteral("reset-new-password"));
  repeat_ = new PasswordField(
      QStringLiteral("Yeni Şifre (Tekrar)"),
      [this](const QString& v) { return account::validateNewPasswordRepeat(v, new_->text()); }, false,
      [this] { reset(); }, nullptr, codeStep);
  repeat_->setObjectName(QStringLiteral("reset-new-password-repeat"));
  cl->addWidget(new_);
  cl->addWidget(repeat_);
  cl->addWidget(smallMuted(account_dialogs::rulesLine(), codeStep));
  resend_ = components::makeButton(QStringLiteral("Kodu yeniden gönder"), QStringLiteral("text"), codeStep);
  resend_->setObjectName(QStringLiteral("resend-reset-code"));
  cl->addWidget(resend_, 0, Qt::AlignLeft);
  layout->addWidget(codeStep);

  const FormFooter footer =
      addFormFooter(this, layout, QStringLiteral("Kod gönder"), mainLabel_, QStringLiteral("send-reset-code"));
  error_ = footer.error;
  cancel_ = footer.cancel;
  main_ = footer.main;
  connect(main_, &QPushButton::clicked, this, [this] { codeSent_ ? reset() : sendCode(); });
  connect(resend_, &QPushButton::clicked, this, [this] { backToEmail(); });
  sync();
}

QString ForgotPasswordDialog::errorText() const { return errorMessage_; }

void ForgotPasswordDialog::setError(const QString& error) {
  errorMessage_ = error;
  error_->setText(error);
  error_->setVisible(!error.isEmpty());
}

void ForgotPasswordDialog::sync() {
  emailStep_->setVisible(!codeSent_);
  codeStep_->setVisible(codeSent_);
  main_->setObjectName(codeSent_ ? QStringLiteral("confirm-reset") : QStringLiteral("send-reset-code"));
  mainLabel_->label()->setText(codeSent_ ? QStringLiteral("Şifreyi yenile") : QStringLiteral("Kod gönder"));
  main_->setMinimumWidth(mainLabel_->label()->sizeHint().width() + 40);
  if (codeSent_) {
    code_->edit()->setFocus();
  } else {
    email_->edit()->setFocus();
  }
  adjustSize();
}

void ForgotPasswordDialog::setBusy(bool busy) {
  busy_ = busy;
  for (QWidget* w : {static_cast<QWidget*>(email_), static_cast<QWidget*>(code_), static_cast<QWidget*>(new_),
                     static_cast<QWidget*>(repeat_), static_cast<QWidget*>(resend_), static_cast<QWidget*>(cancel_),
                     static_cast<QWidget*>(main_)})
    w->setEnabled(!busy);
  mainLabel_->setBusy(busy);
}

void ForgotPasswordDialog::backToEmail() {
  if (busy_) return;
  codeSent_ = false;
  setError(QString());
  // A new code is on its way: the old one must not stand in the full field.
  code_->setText(QString());
  code_->setError(std::nullopt);
  sync();
}

void ForgotPasswordDialog::sendCode() {
  if (busy_ || codeSent_) return;
  if (!email_->validate()) return;
  setBusy(true);
  setError(QString());
  QPointer<ForgotPasswordDialog> self(this);
  api_.requestPasswordReset(email_->text().trimmed(), role_).then(this, [self](const Task<Api::Value>& t) {
    if (!self) return;
    self->setBusy(false);
    try {
      t.get();
      self->codeSent_ = true;
      self->sync();
    } catch (...) {
      self->setError(api::friendlyError(std::current_exception()));
    }
  });
}

void ForgotPasswordDialog::reset() {
  if (busy_ || !codeSent_) return;
  const bool a = code_->validate(), b = new_->validate(), c = repeat_->validate();
  if (!a || !b || !c) return;
  setBusy(true);
  setError(QString());
  QPointer<ForgotPasswordDialog> self(this);
  api_.confirmPasswordReset(code_->text().trimmed(), email_->text().trimmed(), new_->text(), role_)
      .then(this, [self](const Task<Api::Value>& t) {
        if (!self) return;
        self->setBusy(false);
        try {
          t.get();
          self->accept();
        } catch (...) {
          self->setError(api::friendlyError(std::current_exception()));
        }
      });
}
