#pragma once
// The account dialogs' entry points: changing the password (ChangePasswordDialog),
// resetting a forgotten password with an e-mailed six-digit code (ForgotPasswordDialog),
// and asking for the account's deletion; and the password rules line they show.

#include "core/async.h"

#include <QString>

class Api;
class QWidget;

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
