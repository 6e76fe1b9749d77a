/*
 * Opens the account dialogs and turns how each one closes into a task for the caller. The password
 * dialogs are classes of their own, opened through openModal, and their result code is mapped to a
 * notice or a bool. Account deletion is built here and runs as a chain: confirm, send the request,
 * show the outcome with messageDialog, then clear the Api. Windows may close while an answer is
 * pending, so these steps hold the caller through a QPointer and test it before using it.
 */
#include "features/entry/account_dialogs.h"

#include "core/api.h"
#include "core/async.h"
#include "core/data.h"
#include "features/entry/account_dialog_parts.h"
#include "features/entry/center_signup_rules.h"
#include "features/entry/change_password_dialog.h"
#include "features/entry/forgot_password_dialog.h"
#include "kit/buttons.h"
#include "kit/inline_banner.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/plain_text.h"
#include "kit/scrim_dialog.h"
#include "kit/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

using account_dialog_parts::cancelButton;
using account_dialog_parts::dialogFrame;
using account_dialog_parts::dialogTitle;
using components::InlineBanner;

namespace account_dialogs {

QString rulesLine() { return QStringLiteral("Yeni şifre: ") + center_signup::ruleListText() + QLatin1Char('.'); }

// The dialog is a child of the context, so either may be gone when the result arrives. The notice
// needs both: the caller to show it on and the dialog, which still holds the success sentence.
Task<void> showChangePassword(QWidget* context, Api& api) {
  auto* dialog = new ChangePasswordDialog(api, context);
  QPointer<QWidget> caller(context);
  QPointer<ChangePasswordDialog> guard(dialog);
  return components::openModal(dialog).next(nullptr, [guard, caller](const Task<int>& result) {
    if (result.get() == QDialog::Accepted && caller && guard) components::notice(caller, guard->resultText());
  });
}

// The dialog's result code becomes the answer: Accepted gives true, while cancelling or closing it
// in another way gives false.
Task<bool> showForgotPassword(QWidget* context, Api& api, const QString& email, const QString& role) {
  return components::openModal(new ForgotPasswordDialog(api, email, role, context))
      .next(nullptr, [](const Task<int>& result) { return result.get() == QDialog::Accepted; });
}

namespace {

// A message with a single "Tamam" button. The result code is dropped, so the task finishes the
// same way whether the user presses the button or closes the dialog with Escape.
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

// The returned task finishes when the whole chain is over, not when the confirmation closes. It
// carries no result: cancelling, a refused request and a successful one all resolve it, and the
// user learns the outcome from the message dialogs.
Task<void> requestAccountDeletion(QWidget* context, Api& api, bool mainAuthorisedPerson) {
  auto* dialog = dialogFrame(context, QStringLiteral("Hesabımı Sil"), 460);
  dialog->setObjectName(QStringLiteral("account-deletion-dialog"));
  // This dialog is shown with open() below and no pointer to it is kept, so it has to delete
  // itself once closed.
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
  // The extra warning is information only: the confirm button stays enabled, and a refusal by the
  // server reaches the user through the failure message below.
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

  // Each later step captures the promise by value, which keeps it alive after this function
  // returns. Every branch has to end by resolving it; one that did not would leave the caller's
  // task pending forever.
  Promise<void> done;
  QPointer<QWidget> caller(context);
  Api* apiPtr = &api;
  // The receiver is the Api and not the dialog, because the dialog deletes itself on closing while
  // the request and its messages still have to run.
  QObject::connect(dialog, &QDialog::finished, &api, [caller, apiPtr, done](int result) mutable {
    // Nothing is sent unless the user confirmed and the window that asked still exists.
    if (result != QDialog::Accepted || !caller) return done.resolve();
    apiPtr->requestAccountDeletion().then(apiPtr, [caller, apiPtr, done](const Task<Api::Object>& t) mutable {
      try {
        const Api::Object answer = t.get();
        // The request has already succeeded here, so the session is cleared even though no window
        // is left to show the message on.
        if (!caller) {
          apiPtr->clear();
          return done.resolve();
        }
        const QString label = data::dateLabel(data::member(answer, "dueAt"));
        // A dash as the label means there is no date to name, so the sentence falls back to
        // "Hesabınız 30 gün sonra". Otherwise the label is placed inside it, as in "Hesabınız
        // <label> tarihinde kalıcı olarak silinecek."
        const QString when = label == QStringLiteral("—") ? QStringLiteral("Hesabınız 30 gün sonra")
                                                           : QStringLiteral("Hesabınız ") + label +
                                                                 QStringLiteral(" tarihinde");
        // The session is cleared only after this message is closed, so the user can read the date
        // before being signed out.
        messageDialog(caller, QStringLiteral("Silme Talebiniz Alındı"),
                      QStringLiteral("Oturumunuz şimdi kapanacak. ") + when +
                          QStringLiteral(" kalıcı olarak silinecek."))
            .then(apiPtr, [apiPtr, done](const Task<void>&) mutable {
              apiPtr->clear();
              done.resolve();
            });
      } catch (...) {
        // A failed request leaves the session as it was: this branch shows the reason and never
        // calls clear(). The exception has to be turned into text here, as current_exception() is
        // only set inside the handler.
        const QString error = api::friendlyError(std::current_exception());
        if (!caller) return done.resolve();
        messageDialog(caller, QStringLiteral("Hesap Silinemedi"), error)
            .then(apiPtr, [done](const Task<void>&) mutable { done.resolve(); });
      }
    });
  });
  components::dimWindowBehind(dialog);
  // open() returns at once, so the task handed back below is still pending and is completed by the
  // finished handler above.
  dialog->open();
  return done.task();
}

}  // namespace account_dialogs
