#pragma once
// Sign-in failure text and the validators of the password-change and
// password-reset forms. Each validator gives none (valid) or one sentence.

#include <QString>

#include <exception>
#include <optional>

namespace account {

QString loginErrorText(std::exception_ptr error);
QString loginErrorText(const std::exception& error);

std::optional<QString> validateNewPassword(const QString& value);
std::optional<QString> validateNewPasswordRepeat(const QString& value, const QString& newPassword);
std::optional<QString> validateResetCode(const QString& value);

}  // namespace account
