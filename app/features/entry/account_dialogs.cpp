#include "features/entry/account_dialogs.h"

#include "core/api.h"
#include "core/data.h"
#include "features/entry/account_rules.h"
#include "features/entry/center_signup_rules.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/field_label.h"
#include "kit/inline_banner.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/plain_text.h"
#include "kit/scrim_dialog.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QAction>
#include <QEvent>
#include <QStyle>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

using components::BusyLabel;
using components::InlineBanner;

namespace {

QPushButton* mainButton(const QString& text, BusyLabel*& label, const QString& key, QWidget* parent,
                        const QString& variant = QStringLiteral("filled")) {
  auto* button = components::makeButton(QString(), variant, parent);
  button->setObjectName(key);
  auto* layout = new QHBoxLayout(button);
  layout->setContentsMargins(16, 0, 16, 0);
  label = new BusyLabel(text, false, QColor(theme::white), 18, button);
  layout->addWidget(label, 0, Qt::AlignCenter);
  button->setMinimumWidth(label->sizeHint().width() + 40);
  return button;
}

QPushButton* cancelButton(QWidget* parent) {
  return components::makeButton(QStringLiteral("Vazgeç"), QStringLiteral("muted"), parent);
}

QLabel* smallMuted(const QString& text, QWidget* parent) {
  auto* label = components::makeLabel(text, theme::TextStyle::small, parent, theme::color(theme::mutedInk));
  label->setWordWrap(true);
  return label;
}

// The foot of a form dialog: the hidden error banner, then "Vazgeç" and the main button
// at the right. Cancelling rejects the dialog.
struct FormFooter {
  InlineBanner* error;
  QPushButton* cancel;
  QPushButton* main;
};

FormFooter addFormFooter(QDialog* dialog, QVBoxLayout* layout, const QString& mainText, BusyLabel*& mainLabel,
                         const QString& mainKey) {
  FormFooter footer;
  footer.error = new InlineBanner(QString(), Tone::danger, dialog);
  footer.error->hide();
  layout->addWidget(footer.error);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  footer.cancel = cancelButton(dialog);
  footer.main = mainButton(mainText, mainLabel, mainKey, dialog);
  buttons->addWidget(footer.cancel);
  buttons->addWidget(footer.main);
  layout->addLayout(buttons);
  QObject::connect(footer.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // Enter belongs to the fields (each says what it does); the dialog must not also press
  // whichever button the toolkit made the default ("Kodu yeniden gönder" in the code step).
  for (QPushButton* b : dialog->findChildren<QPushButton*>()) b->setAutoDefault(false);
  return footer;
}

QDialog* dialogFrame(QWidget* parent, const QString& title, int width) {
  auto* dialog = new QDialog(parent);
  dialog->setWindowTitle(title);
  dialog->setFixedWidth(width);
  components::fitHeightToContent(dialog);
  return dialog;
}

QLabel* dialogTitle(const QString& text, QWidget* parent) {
  return components::makeLabel(text, theme::TextStyle::sectionTitle, parent);
}

}  // namespace

// ---- FormField ------------------------------------------------------------------------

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
  const std::optional<QString> e = validator_ ? validator_(edit_->text()) : std::nullopt;
  setError(e);
  return !e;
}

void FormField::setError(const std::optional<QString>& error) {
  error_->setText(error.value_or(QString()));
  error_->setVisible(error.has_value());
  theme::markFieldError(edit_, error.has_value());
}

QString FormField::errorText() const { return error_->isVisible() || !error_->isHidden() ? error_->text() : QString(); }

// ---- PasswordField --------------------------------------------------------------------

PasswordField::PasswordField(const QString& label, FieldValidator validator, bool autofocus,
                             std::function<void()> onEnter, QWidget* trailing, QWidget* parent)
    : FormField(label, QStringLiteral("lock"), std::move(validator), trailing, parent), autofocus_(autofocus) {
  setOnEnter(std::move(onEnter));
  // The eye sits over the input but belongs to the field, so a screen that disables only
  // the input while it works (the login) keeps the eye usable.
  eye_ = new QToolButton(this);
  eye_->setObjectName(QStringLiteral("password-eye"));
  eye_->setCursor(Qt::PointingHandCursor);
  eye_->setAutoRaise(true);
  eye_->setFocusPolicy(Qt::NoFocus);
  theme::setRole(eye_, "bare");
  edit_->setTextMargins(0, 0, 30, 0);
  connect(eye_, &QToolButton::clicked, this, [this] {
    setPasswordShown(!passwordShown_);
    emit eyePressed();
  });
  edit_->installEventFilter(this);
  edit_->parentWidget()->installEventFilter(this);
  sync();
}

void PasswordField::setPasswordShown(bool shown) {
  passwordShown_ = shown;
  sync();
}

void PasswordField::setEyeTooltips(const QString& whileHidden, const QString& whileShown) {
  tipHidden_ = whileHidden;
  tipShown_ = whileShown;
  sync();
}

void PasswordField::sync() {
  edit_->setEchoMode(passwordShown_ ? QLineEdit::Normal : QLineEdit::Password);
  eye_->setIcon(theme::icon(passwordShown_ ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                            theme::color(theme::mutedInk)));
  eye_->setToolTip(passwordShown_ ? tipShown_ : tipHidden_);
  eye_->setFixedSize(26, 26);
  placeEye();
}

void PasswordField::placeEye() {
  const QPoint origin = edit_->mapTo(this, QPoint(0, 0));
  eye_->move(origin.x() + edit_->width() - 32, origin.y() + (edit_->height() - 26) / 2);
  eye_->raise();
}

void PasswordField::resizeEvent(QResizeEvent* event) {
  FormField::resizeEvent(event);
  placeEye();
}

bool PasswordField::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == edit_ || watched == edit_->parentWidget()) &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Move))
    placeEye();
  return FormField::eventFilter(watched, event);
}

void PasswordField::showEvent(QShowEvent* event) {
  FormField::showEvent(event);
  sync();
  if (autofocus_) edit_->setFocus();
}

// ---- Change password ------------------------------------------------------------------

ChangePasswordDialog::ChangePasswordDialog(Api& api, QWidget* parent) : QDialog(parent), api_(api) {
  setWindowTitle(QStringLiteral("Şifre Değiştir"));
  setFixedWidth(420);
  components::fitHeightToContent(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(12);
  layout->addWidget(dialogTitle(QStringLiteral("Şifre Değiştir"), this));
  current_ = new PasswordField(QStringLiteral("Mevcut Şifre"), [](const QString& v) -> std::optional<QString> {
    if (v.isEmpty()) return QStringLiteral("Mevcut şifrenizi yazın.");
    return std::nullopt;
  }, true, {}, nullptr, this);
  current_->setObjectName(QStringLiteral("current-password"));
  new_ = new PasswordField(QStringLiteral("Yeni Şifre"), account::validateNewPassword, false, {}, nullptr, this);
  new_->setObjectName(QStringLiteral("new-password"));
  repeat_ = new PasswordField(QStringLiteral("Yeni Şifre (Tekrar)"), [this](const QString& v) {
    return account::validateNewPasswordRepeat(v, new_->text());
  }, false, [this] { save(); }, nullptr, this);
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

QString ChangePasswordDialog::errorText() const { return error_->isHidden() ? QString() : error_->property("text").toString(); }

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
      const QString text = t.get();
      self->resultText_ = text.isEmpty() ? QStringLiteral("Şifreniz değişti.") : text;
      self->accept();
    } catch (...) {
      self->setError(api::friendlyError(std::current_exception()));
    }
  });
}

// ---- Forgotten password ---------------------------------------------------------------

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
  repeat_ = new PasswordField(QStringLiteral("Yeni Şifre (Tekrar)"), [this](const QString& v) {
    return account::validateNewPasswordRepeat(v, new_->text());
  }, false, [this] { reset(); }, nullptr, codeStep);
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

// ---- Entry points ---------------------------------------------------------------------

namespace account_dialogs {

QString rulesLine() { return QStringLiteral("Yeni şifre: ") + center_signup::ruleListText() + QLatin1Char('.'); }

Task<void> showChangePassword(QWidget* context, Api& api) {
  auto* dialog = new ChangePasswordDialog(api, context);
  QPointer<QWidget> caller(context);
  QPointer<ChangePasswordDialog> guard(dialog);
  return components::openModal(dialog).next(nullptr, [guard, caller](const Task<int>& result) {
    if (result.get() == QDialog::Accepted && caller && guard) components::notice(caller, guard->resultText());
  });
}

Task<bool> showForgotPassword(QWidget* context, Api& api, const QString& email, const QString& role) {
  return components::openModal(new ForgotPasswordDialog(api, email, role, context))
      .next(nullptr, [](const Task<int>& result) { return result.get() == QDialog::Accepted; });
}

namespace {

Task<void> messageDialog(QWidget* context, const QString& title, const QString& text) {
  auto* dialog = dialogFrame(context, title, 440);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(12);
  layout->addWidget(dialogTitle(title, dialog));
  auto* body = components::makeLabel(text, theme::TextStyle::body, dialog);
  body->setWordWrap(true);
  layout->addWidget(body);
  auto* ok = components::makeButton(QStringLiteral("Tamam"), QStringLiteral("filled"), dialog);
  layout->addWidget(ok, 0, Qt::AlignRight);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  return components::openModal(dialog).next(nullptr, [](const Task<int>&) {});
}

}  // namespace

Task<void> requestAccountDeletion(QWidget* context, Api& api, bool mainAuthorisedPerson) {
  auto* dialog = dialogFrame(context, QStringLiteral("Hesabımı Sil"), 460);
  dialog->setObjectName(QStringLiteral("account-deletion-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(12);
  layout->addWidget(dialogTitle(QStringLiteral("Hesabımı Sil"), dialog));
  auto* text = components::makeLabel(
      QStringLiteral("Talep oluşturulunca bu hesapla bütün cihazlardaki oturumlar hemen kapanır. Kalıcı silme talepten "
                     "tam 30 gün sonra yapılır. Silme bitince kayıtlı e-posta adresinize kısa bir bilgi gelir. Kanunen "
                     "saklanması gereken kayıtlar yalnız zorunlu süre boyunca tutulur."),
      theme::TextStyle::body, dialog);
  text->setWordWrap(true);
  layout->addWidget(text);
  if (mainAuthorisedPerson) {
    layout->addWidget(new InlineBanner(
        QStringLiteral("Ana yetkili hesabısınız. Merkezin tek ana yetkilisiyseniz hesabınız silinemez; önce Ayarlar > "
                       "Alt Hesaplar bölümünden başka birini ana yetkili yapın. Merkezin kuryeleri, restoranları ve "
                       "kayıtları bu işlemle silinmez."),
        Tone::warning, dialog));
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = cancelButton(dialog);
  auto* confirm = components::makeButton(QStringLiteral("Silme talebi oluştur"), QStringLiteral("danger"), dialog);
  confirm->setObjectName(QStringLiteral("confirm-account-deletion"));
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  layout->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);

  Promise<void> done;
  QPointer<QWidget> caller(context);
  Api* apiPtr = &api;
  QObject::connect(dialog, &QDialog::finished, &api, [caller, apiPtr, done](int result) mutable {
    if (result != QDialog::Accepted || !caller) return done.resolve();
    apiPtr->requestAccountDeletion().then(apiPtr, [caller, apiPtr, done](const Task<Api::Object>& t) mutable {
      try {
        const Api::Object answer = t.get();
        if (!caller) {
          apiPtr->clear();
          return done.resolve();
        }
        const QString label = data::dateLabel(data::member(answer, "dueAt"));
        const QString when = label == QStringLiteral("—") ? QStringLiteral("Hesabınız 30 gün sonra")
                                                           : QStringLiteral("Hesabınız ") + label +
                                                                 QStringLiteral(" tarihinde");
        messageDialog(caller, QStringLiteral("Silme Talebiniz Alındı"),
                      QStringLiteral("Oturumunuz şimdi kapanacak. ") + when +
                          QStringLiteral(" kalıcı olarak silinecek."))
            .then(apiPtr, [apiPtr, done](const Task<void>&) mutable {
              apiPtr->clear();
              done.resolve();
            });
      } catch (...) {
        const QString error = api::friendlyError(std::current_exception());
        if (!caller) return done.resolve();
        messageDialog(caller, QStringLiteral("Hesap Silinemedi"), error)
            .then(apiPtr, [done](const Task<void>&) mutable { done.resolve(); });
      }
    });
  });
  components::dimWindowBehind(dialog);
  dialog->open();
  return done.task();
}

}  // namespace account_dialogs
