/*
 * Checks the sentences the account forms show: how a failed login is worded, and how new
 * passwords, their repeat and reset codes are judged. A validator returns a sentence when it
 * refuses and an empty optional when it accepts.
 */
#include "features/entry/account_rules.h"

#include "core/api.h"

#include <gtest/gtest.h>

TEST(Account, LoginErrorText) {
  const QString rejected =
      QStringLiteral("Başvurunuz merkez tarafından reddedildi. Ayrıntılar e-posta adresinize gönderildi.");
  // An empty message, a blank one and the generic sentence for 403 tell the user nothing, so all
  // three give way to the fixed rejection text. A real message wins and is trimmed.
  EXPECT_EQ(account::loginErrorText(ApiException("", 403, "MEMBERSHIP_REJECTED", true)), rejected);
  EXPECT_EQ(account::loginErrorText(ApiException("   ", 403, "MEMBERSHIP_REJECTED", true)), rejected);
  EXPECT_EQ(account::loginErrorText(ApiException(api::statusSentence(403), 403, "MEMBERSHIP_REJECTED", true)), rejected);
  EXPECT_EQ(account::loginErrorText(ApiException("  Kayıt eksik.  ", 403, "MEMBERSHIP_REJECTED", true)),
            QStringLiteral("Kayıt eksik."));
  const ApiException timeout(QStringLiteral("Sunucu yanıt vermedi."), 0, "TIMEOUT");
  // Passed as an exception_ptr, and with another code, the error falls through to the general
  // wording.
  EXPECT_EQ(account::loginErrorText(std::make_exception_ptr(timeout)), api::friendlyError(timeout));
}

TEST(Account, NewPasswordRules) {
  EXPECT_EQ(account::validateNewPassword(""), QStringLiteral("Yeni şifrenizi yazın."));
  // 129 capitals also lack a small letter and a special character, yet the length limit is
  // reported alone, so it comes before the rules.
  EXPECT_EQ(account::validateNewPassword(QString(129, QLatin1Char('A'))), QStringLiteral("Şifre en fazla 128 karakter olabilir."));
  EXPECT_EQ(account::validateNewPassword("Abcde-f"), QStringLiteral("Şifre şu kuralları karşılamıyor: en az 8 karakter."));
  // Each rule is named as its label with only the first letter lower-cased.
  EXPECT_EQ(account::validateNewPassword("abc"),
            QStringLiteral("Şifre şu kuralları karşılamıyor: en az 8 karakter, en az bir büyük harf (A–Z), "
                           "en az bir özel karakter (ör. ! ? . * -)."));
  // Eight spaces satisfy the length rule and nothing else, as a space is not a special character.
  EXPECT_EQ(account::validateNewPassword("        "),
            QStringLiteral("Şifre şu kuralları karşılamıyor: en az bir büyük harf (A–Z), en az bir küçük harf (a–z), "
                           "en az bir özel karakter (ör. ! ? . * -)."));
  EXPECT_FALSE(account::validateNewPassword(QStringLiteral("Güçlü.Şifre")));

  EXPECT_EQ(account::validateNewPasswordRepeat("", "x"), QStringLiteral("Yeni şifrenizi yeniden yazın."));
  EXPECT_EQ(account::validateNewPasswordRepeat("x ", "x"), QStringLiteral("Şifreler aynı değil."));
  EXPECT_FALSE(account::validateNewPasswordRepeat("x", "x"));
}

TEST(Account, ResetCode) {
  EXPECT_EQ(account::validateResetCode("   "), QStringLiteral("E-postanıza gelen kodu yazın."));
  EXPECT_FALSE(account::validateResetCode(" 123456 "));
  // Outer spaces are trimmed but an inner one is refused, and the Arabic-Indic digits show that
  // only 0 to 9 count.
  for (const char* bad : {"12345", "1234567", "123 456", "12345a", "١٢٣٤٥٦"})
    EXPECT_EQ(account::validateResetCode(QString::fromUtf8(bad)), QStringLiteral("Kod 6 haneli olmalı.")) << bad;
}
