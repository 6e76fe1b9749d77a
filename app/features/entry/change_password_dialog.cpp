#include "features/entry/change_password_dialog.h"

#include "core/api.h"
#include "core/async.h"
#include "features/entry/account_dialog_parts.h"
#include "features/entry/account_dialogs.h"
#include "features/entry/account_rules.h"
#include "features/entry/password_field.h"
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

ChangePasswordDialog::ChangePasswordDialog(Api& api, QWidget* parent) : QDialog(parent), api_(api) {
  setWindowTitle(QStringLiteral("Şifre Değiştir"));
  setFixedWidth(420);
  components::fitHeightToContent(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(12);
  layout->addWidget(dialogTitle(QStringLiteral("Şifre Değiştir"), this));
  current_ = new PasswordField(
      QStringLiteral("Mevcut Şifre"),
      [](const QString& v) -> std::optional<QString> {
        if (v.isEmpty()) return QStringLiteral("Mevcut şifrenizi yazın.");
        return std::nullopt;
      },
      true, {}, nullptr, this);
  current_->setObjectName(QStringLiteral("current-password"));
  new_ = new PasswordField(QStringLiteral("Yeni Şifre"), account::validateNewPassword, false, {}, nullptr, this);
  new_->setObjectName(QStringLiteral("new-password"));
  repeat_ = new PasswordField(
      QStringLiteral("Yeni Şifre (Tekrar)"),
      [this](const QString& v) { return account::validateNewPasswordRepeat(v, new_->text()); }, false,
      [this] { save(); }, nullptr, this);
  repeat_->setObjectName(QStringLiteral("new-password-repeat"));
  layout->addWidget(current_);
  layout->addWidget(new_);
  layout->addWidget(repeat_);
  layout->addWidget(smallMuted(account_dialogs::rulesLine(), this));
  const FormFooter footer =
      addFormFooter(this, layout, QStringLiteral("Şifreyi değiştir"), saveLabel_, QStringLiteral("save-password"));
  error_ = footer.error;
  cancel_ = footer.cancel;
  save_ = footer.main;
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
}

QString ChangePasswordDialog::errorText() const {
  return error_->isHidden() ? QString() : error_->property("text").toString();
}

void ChangePasswordDialog::setError(const QString& error) {
  error_->setText(error);
  error_->setProperty("text", error);
  error_->setVisible(!error.isEmpty());
}

void ChangePasswordDialog::setBusy(bool busy) {
  busy_ = busy;
  for (QWidget* w : {static_cast<QWidget*>(current_), static_cast<QWidget*>(new_), static_cast<QWidget*>(repeat_),
                     static_cast<QWidget*>(cancel_), static_cast<QWidget*>(save_)})
    w->setEnabled(!busy);
  saveLabel_->setBusy(busy);
}

void ChangePasswordDialog::save() {
  if (busy_) return;
  const bool a = current_->validate(), b = new_->validate(), c = repeat_->validate();
  if (!a || !b || !c) return;
  if (current_->text() == new_->text()) {
    setError(QStringLiteral("Yeni şifre mevcut şifrenizle aynı olamaz."));
    return;
  }
  setBusy(true);
  setError(QString());
  QPointer<ChangePasswordDialog> self(this);
  api_.changePassword(current_->text(), new_->text()).then(this, [self](const Task<QString>& t) {
    if (!self) return;
    self->setBusy(false);
    try {
      const QString& text = t.get();
      self->resultText_ = text.isEmpty() ? QStringLiteral("Şifreniz değişti.") : text;
      self->accept();
    } catch (...) {
      self->setError(api::friendlyError(std::current_exception()));
    }
  });
}
