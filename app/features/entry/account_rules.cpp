/*
 * Turns sign-in failures into a sentence for the user and checks the fields of the password forms.
 * A rejected membership gets its own wording, while other failures go to api::friendlyError. The
 * validators test in a fixed order and return the first problem, so a field shows one sentence at
 * a time. They keep no state, and the password rules come from center_signup, which the sign-up
 * form uses too.
 */
#include "features/entry/account_rules.h"

#include "core/api.h"
#include "features/entry/center_signup_rules.h"

#include <QStringList>

namespace account {

namespace {
// Shown when a rejection arrives without a sentence of its own.
const QString kRejected =
    QStringLiteral("Başvurunuz merkez tarafından reddedildi. Ayrıntılar e-posta adresinize gönderildi.");
}

QString loginErrorText(const std::exception& error) {
  if (const auto* e = dynamic_cast<const ApiException*>(&error)) {
    if (e->code() == QLatin1String("MEMBERSHIP_REJECTED")) {
      const QString message = e->message().trimmed();
      // A message equal to the general sentence for the status code says nothing about the
      // application, so it counts as missing. A message the server wrote for this case is shown as
      // it is, trimmed.
      if (message.isEmpty() || message == api::statusSentence(e->statusCode())) return kRejected;
      return message;
    }
  }
  return api::friendlyError(error);
}

// Rethrowing is the way to reach the object behind an exception_ptr and so its type. A null
// pointer, or something thrown that is not a std::exception, falls through to friendlyError at the
// end.
QString loginErrorText(std::exception_ptr error) {
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return loginErrorText(e);
    } catch (...) {
    }
  }
  return api::friendlyError(error);
}

// The value is not trimmed, so spaces count as characters. The length is tested before the rules:
// 129 characters give the length sentence even if rules fail too, and 128 still pass this step.
std::optional<QString> validateNewPassword(const QString& value) {
  if (value.isEmpty()) return QStringLiteral("Yeni şifrenizi yazın.");
  if (value.size() > 128) return QStringLiteral("Şifre en fazla 128 karakter olabilir.");
  const QStringList failed = center_signup::failedRuleLabels(value);
  if (failed.isEmpty()) return std::nullopt;
  return QStringLiteral("Şifre şu kuralları karşılamıyor: ") + failed.join(QStringLiteral(", ")) + QLatin1Char('.');
}

// The comparison is exact, including case and spaces. An empty repeat is reported as missing and
// not as different.
std::optional<QString> validateNewPasswordRepeat(const QString& value, const QString& newPassword) {
  if (value.isEmpty()) return QStringLiteral("Yeni şifrenizi yeniden yazın.");
  if (value != newPassword) return QStringLiteral("Şifreler aynı değil.");
  return std::nullopt;
}

// Spaces around a pasted code are ignored, so " 123456 " is valid. Only the verdict is returned,
// not the trimmed code.
std::optional<QString> validateResetCode(const QString& raw) {
  const QString value = raw.trimmed();
  if (value.isEmpty()) return QStringLiteral("E-postanıza gelen kodu yazın.");
  bool ok = value.size() == 6;
  // Comparing with '0' and '9' accepts ASCII digits only; QChar::isDigit would also let digits of
  // other scripts through. "12345a" has the right length but fails here.
  for (QChar c : value)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) ok = false;
  if (!ok) return QStringLiteral("Kod 6 haneli olmalı.");
  return std::nullopt;
}

}  // namespace account
