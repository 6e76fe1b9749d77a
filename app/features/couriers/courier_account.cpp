/*
 * Edits a courier's login account in a modal dialog. The constructor builds the inputs and load()
 * reads the account; until that read succeeds the inputs stay hidden and nothing can be saved.
 * save() sends the inputs together with the stamps of the account last read, then refreshes the
 * workspace and accepts the dialog. The widgets follow account_, busy_ and error_ through sync(),
 * so a change to one of these needs a sync() after it.
 */
#include "features/couriers/courier_account.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/entry/password_field.h"
#include "features/entry/center_signup_rules.h"
#include "kit/buttons.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace json = boost::json;

namespace courier_account {

bool accountReady(const QString& name, const QString& phone, const QString& email, const QString& password,
                  bool hasUser) {
  if (name.trimmed().size() < 2) return false;
  // Only the digits 0 to 9 count, so "0532 123 45 67" passes with 11 while spaces, brackets and a
  // plus sign are neither counted nor refused.
  int digits = 0;
  for (const QChar c : phone)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ++digits;
  if (digits < 10) return false;
  static const QRegularExpression mail(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
  if (!mail.match(email.trimmed()).hasMatch()) return false;
  if (password.isEmpty()) return hasUser;
  return center_signup::passwordMeetsPolicy(password);
}

namespace {
QLabel* fieldLabel(const QString& text, QWidget* parent) {
  return components::makeLabel(text, theme::TextStyle::label, parent, QColor(theme::mutedInk));
}
}  // namespace

CourierAccountDialog::CourierAccountDialog(Workspace& workspace, const QString& courierId, QWidget* parent)
    : QDialog(parent), workspace_(workspace), id_(courierId) {
  setObjectName(QStringLiteral("courier-account"));
  setWindowTitle(QStringLiteral("Detay"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 20, 24, 16);
  // The title in the card dialogs' own style.
  auto* title = components::makeLabel(QStringLiteral("Detay"), theme::TextStyle::sectionTitle, this);
  title->setObjectName(QStringLiteral("courier-account-title"));
  col->addWidget(title);
  fields_ = new QWidget(this);
  fields_->setFixedWidth(420);
  auto* fc = new QVBoxLayout(fields_);
  fc->setContentsMargins(0, 8, 0, 0);
  fc->setSpacing(4);
  auto field = [&](const QString& label, const QString& key) {
    fc->addWidget(fieldLabel(label, fields_));
    auto* e = new QLineEdit(fields_);
    e->setObjectName(key);
    fc->addWidget(e);
    fc->addSpacing(12);
    connect(e, &QLineEdit::textChanged, this, [this] { sync(); });
    return e;
  };
  name_ = field(QStringLiteral("Ad Soyad"), QStringLiteral("courier-account-name"));
  phone_ = field(QStringLiteral("Telefon"), QStringLiteral("courier-account-phone"));
  phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  email_ = field(QStringLiteral("Giriş E-postası"), QStringLiteral("courier-account-email"));
  email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  // The shared password input: the lock icon and the eye that shows or hides the text.
  password_ = new PasswordField(QStringLiteral("Yeni Şifre"), {}, false, {}, nullptr, fields_);
  password_->edit()->setObjectName(QStringLiteral("courier-account-password"));
  fc->addWidget(password_);
  connect(password_->edit(), &QLineEdit::textChanged, this, [this] { sync(); });
  col->addWidget(fields_);
  error_label_ = components::makeLabel(QString(), theme::TextStyle::small, this, QColor(theme::danger));
  error_label_->setObjectName(QStringLiteral("courier-account-error"));
  error_label_->setWordWrap(true);
  error_label_->setMaximumWidth(420);
  col->addWidget(error_label_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = components::makeCancelButton(this);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel_);
  save_ = components::makeButton(QStringLiteral("Kaydet"), QStringLiteral("filled"), this);
  save_->setObjectName(QStringLiteral("courier-account-save"));
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  buttons->addWidget(save_);
  col->addLayout(buttons);
  // account_ is still empty here, so this hides the inputs and disables "Kaydet" before the read
  // starts.
  sync();
  load(true);
}

void CourierAccountDialog::load(bool fillInputs) {
  // Becomes null if the dialog is deleted before the reply comes; the handler then touches
  // nothing.
  QPointer<CourierAccountDialog> self(this);
  workspace_.api()
      .get(api::path(QStringLiteral("center"), QStringLiteral("accounts"), QStringLiteral("couriers"), id_))
      .then(this, [self, fillInputs](const Task<json::value>& t) {
        if (!self) return;
        try {
          json::object account = api::recordOf(t.get());
          // Both records are copied out before the account is moved into account_, because the
          // inputs are filled from them afterwards.
          const json::object courier = data::obj(data::member(account, "courier"));
          const json::object user = data::obj(data::member(account, "user"));
          self->account_ = std::move(account);
          // a second read keeps what was typed
          if (!fillInputs) {
            // error_ is left as it is, so the reason for the refused save stays on screen after
            // the new stamps have arrived.
            self->sync();
            return;
          }
          self->name_->setText(data::textOf(data::member(user, "fullName"), data::textOf(data::member(courier, "fullName"))));
          self->phone_->setText(data::textOf(data::member(courier, "phone")));
          self->email_->setText(data::textOf(data::member(user, "email")));
        } catch (...) {
          // When the read fails, account_ keeps its earlier value: empty after a first read, so
          // the inputs stay hidden, or the previous account after a second one.
          self->error_ = api::friendlyError(std::current_exception());
        }
        self->sync();
      });
}

void CourierAccountDialog::reject() {
  // Escape or a press beside it never leaves while the change is on its way.
  if (!busy_) QDialog::reject();
}

bool CourierAccountDialog::hasUser() const {
  // An empty user record counts as no login user. That makes a password compulsory in ready() and
  // changes the label of its input in sync().
  return account_ && !data::obj(data::member(*account_, "user")).empty();
}

bool CourierAccountDialog::ready() const {
  return account_ && accountReady(name_->text(), phone_->text(), email_->text(), password_->text(), hasUser());
}

void CourierAccountDialog::save() {
  // save() is public, so it checks for itself: without an account, with inputs that are not ready
  // or with a save under way, nothing is sent.
  if (!account_ || !ready() || busy_) return;
  busy_ = true;
  error_.reset();
  sync();
  const json::object courier = data::obj(data::member(*account_, "courier"));
  const json::object user = data::obj(data::member(*account_, "user"));
  json::object body{{"fullName", name_->text().trimmed().toStdString()},
                    {"phone", phone_->text().trimmed().toStdString()},
                    {"email", email_->text().trimmed().toStdString()}};
  // Sent as typed, without the trimming the other inputs get, and left out of the body when empty.
  if (!password_->text().isEmpty()) body["password"] = password_->text().toStdString();
  body["reason"] = "Takip merkezi giriş hesabını güncelledi.";
  // The stamps go back exactly as read; one of another kind refuses the save and the
  // account is read again.
  try {
    const json::value userStamp = api::stampAsRead(data::member(user, "updatedAt"), api::Stamp::text);
    // A null user stamp is left out of the body; the courier's stamp below goes in even when it is
    // null.
    if (!userStamp.is_null()) body["expectedUserUpdatedAt"] = userStamp;
    body["expectedUpdatedAt"] = api::stampAsRead(data::member(courier, "updatedAt"), api::Stamp::text);
  } catch (...) {
    // Nothing has been sent yet, so the dialog is unlocked at once. load(false) then replaces the
    // account and its stamps, and a new press of "Kaydet" uses those.
    busy_ = false;
    error_ = api::friendlyError(std::current_exception());
    sync();
    load(false);
    return;
  }
  QPointer<CourierAccountDialog> self(this);
  // A reference of its own lets the refresh step below run without reading a member of the dialog;
  // the workspace must outlive the request.
  Workspace& ws = workspace_;
  workspace_.api()
      .mutate(api::path(QStringLiteral("center"), QStringLiteral("accounts"), QStringLiteral("couriers"), id_), body,
              QStringLiteral("PATCH"))
      .next(this,
            [&ws](const Task<json::value>& t) {
              // Throws when the PATCH failed, so the refresh is skipped and the last handler
              // receives the error.
              t.get();
              // A failed refresh does not fail the save.
              return ws.refresh().next(nullptr, [](const Task<void>&) {});
            })
      .then(this, [self](const Task<void>& t) {
        if (!self) return;
        self->busy_ = false;
        if (t.isOk()) {
          self->accept();
          return;
        }
        // The dialog stays open with the typed text, and as busy_ is already false the save can be
        // tried again.
        self->error_ = api::friendlyError(t.error());
        self->sync();
      });
}

// Runs on each keystroke as well as after a read or a save, which is how "Kaydet" follows the
// inputs while typing. It only reads state and sets widgets, so repeated calls do no harm.
void CourierAccountDialog::sync() {
  fields_->setVisible(account_.has_value());
  password_->setLabel(hasUser() ? QStringLiteral("Yeni Şifre") : QStringLiteral("Şifre"));
  for (QLineEdit* e : {name_, phone_, email_, password_->edit()}) e->setEnabled(!busy_);
  error_label_->setText(error_.value_or(QString()));
  error_label_->setVisible(error_.has_value());
  cancel_->setEnabled(!busy_);
  save_->setEnabled(ready() && !busy_);
}

Task<bool> showCourierAccount(QWidget* context, Workspace& workspace, const QString& courierId) {
  auto* dialog = new CourierAccountDialog(workspace, courierId, context ? context->window() : nullptr);
  // Any result other than Accepted, such as cancel or Escape, gives false. save() is where the
  // dialog is accepted, so true means the change was stored.
  return components::openModal(dialog).next(nullptr, [](const Task<int>& t) { return t.get() == QDialog::Accepted; });
}

}  // namespace courier_account
