#pragma once
// Rules behind the centre sign-up dialog: the password policy (shared with the
// account dialogs), the field validators, the application request body and the
// sentence shown when an application fails. Lengths are UTF-16 code units.

#include <QString>

#include <boost/json.hpp>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

struct PasswordRule {
  QString label;
  std::function<bool(const QString&)> test;
};

namespace center_signup {

// The policy, four rules in a fixed order. Passwords are tested as typed.
const std::vector<PasswordRule>& passwordRules();
bool passwordMeetsPolicy(const QString& password);
// The labels of the rules the password fails, each starting with a lower-case
// letter, in policy order.
QStringList failedRuleLabels(const QString& password);
// "en az 8 karakter, …": every rule label in lower-case-first form, joined by ", ".
QString ruleListText();
// A label with its first letter lower-cased (Turkish case mapping).
QString lowerFirst(const QString& label);

// Validators: an error sentence, or none when the value is acceptable. A null
// QString counts as empty.
std::optional<QString> validatePassword(const QString& value);
std::optional<QString> validatePasswordRepeat(const QString& value, const QString& password);
std::optional<QString> validateEmail(const QString& value);
std::optional<QString> validatePhone(const QString& value);
std::optional<QString> validateFullName(const QString& value);
std::optional<QString> validateCenterName(const QString& value);

// The version of the terms and privacy notice the applicant accepts.
inline constexpr const char* kConsentVersion = "2026-09-09";

// What the sign-up form holds; the consent goes into the body only when both boxes are ticked.
struct CenterApplication {
  QString centerName;
  QString fullName;
  QString phone;
  QString email;
  QString password;
  bool privacyNoticeAcknowledged = false;
  bool termsAccepted = false;
};

boost::json::object centerApplicationBody(const CenterApplication& application);

QString centerApplicationError(std::exception_ptr error);
QString centerApplicationError(const std::exception& error);

}  // namespace center_signup
