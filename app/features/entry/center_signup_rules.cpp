#include "features/entry/center_signup_rules.h"

#include "core/api.h"

#include <QLocale>
#include <QStringList>

namespace center_signup {

namespace {

template <typename Pred>
bool anyCodePoint(const QString& text, Pred pred) {
  for (char32_t cp : text.toUcs4())
    if (pred(cp)) return true;
  return false;
}

bool isLetter(char32_t cp) {
  switch (QChar::category(cp)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
      return true;
    default:
      return false;
  }
}

bool isNumber(char32_t cp) {
  switch (QChar::category(cp)) {
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
      return true;
    default:
      return false;
  }
}

const QString kExampleEmail = QStringLiteral("ornek@example.com");

}  // namespace

const std::vector<PasswordRule>& passwordRules() {
  static const std::vector<PasswordRule> kRules = {
      {QStringLiteral("En az 8 karakter"),
       [](const QString& p) { return p.size() >= 8 && p.size() <= 128; }},
      {QStringLiteral("En az bir büyük harf (A–Z)"),
       [](const QString& p) {
         return anyCodePoint(p, [](char32_t c) { return QChar::category(c) == QChar::Letter_Uppercase; });
       }},
      {QStringLiteral("En az bir küçük harf (a–z)"),
       [](const QString& p) {
         return anyCodePoint(p, [](char32_t c) { return QChar::category(c) == QChar::Letter_Lowercase; });
       }},
      {QStringLiteral("En az bir özel karakter (ör. ! ? . * -)"),
       [](const QString& p) {
         return anyCodePoint(p, [](char32_t c) { return !isLetter(c) && !isNumber(c) && !QChar::isSpace(c); });
       }},
  };
  return kRules;
}

QString lowerFirst(const QString& label) {
  if (label.isEmpty()) return label;
  static const QLocale kTurkish(QLocale::Turkish, QLocale::Turkey);
  const int first = label.at(0).isHighSurrogate() && label.size() > 1 ? 2 : 1;
  return kTurkish.toLower(label.left(first)) + label.mid(first);
}

bool passwordMeetsPolicy(const QString& password) {
  for (const PasswordRule& rule : passwordRules())
    if (!rule.test(password)) return false;
  return true;
}

QStringList failedRuleLabels(const QString& password) {
  QStringList out;
  for (const PasswordRule& rule : passwordRules())
    if (!rule.test(password)) out << lowerFirst(rule.label);
  return out;
}

QString ruleListText() {
  QStringList out;
  for (const PasswordRule& rule : passwordRules()) out << lowerFirst(rule.label);
  return out.join(QStringLiteral(", "));
}

std::optional<QString> validatePassword(const QString& value) {
  if (value.isEmpty()) return QStringLiteral("Bir parola belirleyin.");
  if (value.size() > 128) return QStringLiteral("Parola en fazla 128 karakter olabilir.");
  const QStringList failed = failedRuleLabels(value);
  if (failed.isEmpty()) return std::nullopt;
  return QStringLiteral("Parola şu kuralları karşılamıyor: ") + failed.join(QStringLiteral(", ")) + QLatin1Char('.');
}

std::optional<QString> validatePasswordRepeat(const QString& value, const QString& password) {
  if (value.isEmpty()) return QStringLiteral("Parolayı yeniden yazın.");
  if (value != password) return QStringLiteral("Parolalar aynı değil.");
  return std::nullopt;
}

std::optional<QString> validateEmail(const QString& raw) {
  const QString value = raw.trimmed();
  if (value.isEmpty()) return QStringLiteral("E-posta adresinizi yazın.");
  const QString refusal = QStringLiteral("Geçerli bir e-posta adresi yazın. Örnek: ") + kExampleEmail;
  if (value.size() > 254) return refusal;
  if (value.count(QLatin1Char('@')) != 1) return refusal;
  for (QChar c : value)
    if (c.isSpace()) return refusal;
  const int at = value.indexOf(QLatin1Char('@'));
  const QString local = value.left(at);
  const QString domain = value.mid(at + 1);
  if (local.isEmpty()) return refusal;
  // The domain must hold a dot with at least one character on each side.
  const int dot = domain.indexOf(QLatin1Char('.'), 1);
  if (dot < 0 || dot >= domain.size() - 1) return refusal;
  return std::nullopt;
}

std::optional<QString> validatePhone(const QString& raw) {
  const QString value = raw.trimmed();
  if (value.isEmpty()) return std::nullopt;
  int digits = 0;
  for (QChar c : value)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ++digits;
  if (value.size() >= 7 && value.size() <= 24 && digits >= 10 && digits <= 15) return std::nullopt;
  return QStringLiteral("Telefon numarası 10 ile 15 rakam olmalı. Örnek: 0532 123 45 67");
}

std::optional<QString> validateFullName(const QString& raw) {
  const QString value = raw.trimmed();
  if (value.isEmpty()) return QStringLiteral("Adınızı ve soyadınızı yazın.");
  if (value.size() < 2) return QStringLiteral("Ad soyad en az 2 harf olmalı.");
  if (value.size() > 120) return QStringLiteral("Ad soyad en fazla 120 karakter olabilir.");
  return std::nullopt;
}

std::optional<QString> validateCenterName(const QString& raw) {
  const QString value = raw.trimmed();
  if (value.isEmpty()) return QStringLiteral("Merkezinizin adını yazın.");
  if (value.size() < 2) return QStringLiteral("Merkez adı en az 2 harf olmalı.");
  if (value.size() > 160) return QStringLiteral("Merkez adı en fazla 160 karakter olabilir.");
  return std::nullopt;
}

boost::json::object centerApplicationBody(const CenterApplication& application) {
  const auto& [centerName, fullName, phone, email, password, privacyNoticeAcknowledged, termsAccepted] = application;
  auto str = [](const QString& s) { return boost::json::string(s.toStdString()); };
  boost::json::object body;
  body["centerName"] = str(centerName.trimmed());
  body["fullName"] = str(fullName.trimmed());
  const QString trimmedPhone = phone.trimmed();
  if (!trimmedPhone.isEmpty()) body["phone"] = str(trimmedPhone);
  body["email"] = str(email.trimmed());
  body["password"] = str(password);
  if (privacyNoticeAcknowledged && termsAccepted) {
    boost::json::object ack;
    ack["version"] = kConsentVersion;
    ack["privacyNoticeAcknowledged"] = true;
    ack["termsAccepted"] = true;
    body["acknowledgement"] = std::move(ack);
  }
  return body;
}

QString centerApplicationError(const std::exception& error) {
  const auto* e = dynamic_cast<const ApiException*>(&error);
  if (!e) return QStringLiteral("Başvurunuz gönderilemedi.");
  if (e->code() == QLatin1String("NETWORK")) return QStringLiteral("Bağlantı kurulamadı.");
  if (e->code() == QLatin1String("TIMEOUT")) return QStringLiteral("Sunucu geç yanıt verdi. Yeniden gönderebilirsiniz.");
  const int status = e->statusCode();
  if (status == 400 || status == 422)
    return QStringLiteral("Bilgilerden biri kabul edilmedi. Alanları ve parola kurallarını kontrol edin.");
  if (status == 409) return e->message();
  if (status == 429) return QStringLiteral("Çok fazla deneme yapıldı. Birkaç dakika bekleyin.");
  if (status >= 500) return QStringLiteral("Başvurunuz şu anda alınamadı.");
  return QStringLiteral("Başvurunuz gönderilemedi.");
}

QString centerApplicationError(std::exception_ptr error) {
  if (!error) return QStringLiteral("Başvurunuz gönderilemedi.");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return centerApplicationError(e);
  } catch (...) {
  }
  return QStringLiteral("Başvurunuz gönderilemedi.");
}

}  // namespace center_signup
