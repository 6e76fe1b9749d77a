/*
 * Checks the sign-up rules for a new center without opening a dialog. Field validators return a
 * sentence to show or an empty optional, the body builder turns the form into the JSON that is
 * sent, and the error mapper turns a failed request into one sentence. The limits are tested on
 * both sides where they matter, so a shifted comparison fails here.
 */
#include "features/entry/center_signup_rules.h"

#include "core/api.h"

#include <gtest/gtest.h>

using center_signup::validatePassword;

TEST(CenterSignup, PasswordRules) {
  EXPECT_EQ(center_signup::passwordRules().size(), 4u);
  // Exactly eight characters with a capital, small letters and a hyphen: the shortest password
  // that passes.
  EXPECT_FALSE(validatePassword("Abcdefg-"));
  EXPECT_EQ(validatePassword("Abcdefgh"), QStringLiteral("Parola şu kuralları karşılamıyor: en az bir özel karakter (ör. ! ? . * -)."));
  EXPECT_EQ(validatePassword("abc"),
            QStringLiteral("Parola şu kuralları karşılamıyor: en az 8 karakter, en az bir büyük harf (A–Z), "
                           "en az bir özel karakter (ör. ! ? . * -)."));
  // Empty and null strings get a prompt of their own instead of a list of all the broken rules.
  EXPECT_EQ(validatePassword(""), QStringLiteral("Bir parola belirleyin."));
  EXPECT_EQ(validatePassword(QString()), QStringLiteral("Bir parola belirleyin."));
  EXPECT_EQ(validatePassword(QString(129, QLatin1Char('a'))), QStringLiteral("Parola en fazla 128 karakter olabilir."));
  // 3 + 125 = 128 characters, exactly the upper limit, while the 129 above are refused.
  EXPECT_FALSE(validatePassword(QStringLiteral("Aa-") + QString(125, QLatin1Char('x'))));
  // Turkish letters count as letters of their case; a space is not special; digits are no letters.
  EXPECT_EQ(validatePassword(QStringLiteral("Çığöşüçı")), QStringLiteral("Parola şu kuralları karşılamıyor: en az bir özel karakter (ör. ! ? . * -)."));
  // Eight characters long, with İ as the capital; neither the space nor the digit stands in for
  // the special character.
  EXPECT_EQ(validatePassword(QStringLiteral("İyi gün1")), QStringLiteral("Parola şu kuralları karşılamıyor: en az bir özel karakter (ör. ! ? . * -)."));
  EXPECT_EQ(validatePassword(QStringLiteral("12345678!")),
            QStringLiteral("Parola şu kuralları karşılamıyor: en az bir büyük harf (A–Z), en az bir küçük harf (a–z)."));
  // Letters outside the basic plane are read as whole code points.
  EXPECT_TRUE(center_signup::passwordMeetsPolicy(QStringLiteral("ab-cdef") + QString::fromUcs4(U"\U0001D400", 1)));
  EXPECT_EQ(center_signup::lowerFirst(QStringLiteral("İlk")), QStringLiteral("ilk"));
  EXPECT_EQ(center_signup::lowerFirst(QStringLiteral("Işık")), QStringLiteral("ışık"));
  EXPECT_EQ(validatePassword("Abcdefg-").has_value(), false);
  EXPECT_EQ(center_signup::validatePasswordRepeat("", "x"), QStringLiteral("Parolayı yeniden yazın."));
  // The repeat is compared as typed: trimming would accept a password that differs from the one
  // sent, since the body keeps its spaces.
  EXPECT_EQ(center_signup::validatePasswordRepeat("x ", "x"), QStringLiteral("Parolalar aynı değil."));
  EXPECT_FALSE(center_signup::validatePasswordRepeat("x", "x"));
}

TEST(CenterSignup, EmailPhoneAndNames) {
  const QString refusal = QStringLiteral("Geçerli bir e-posta adresi yazın. Örnek: ornek@example.com");
  EXPECT_EQ(center_signup::validateEmail("  "), QStringLiteral("E-posta adresinizi yazın."));
  EXPECT_FALSE(center_signup::validateEmail(" ayse@merkez.com.tr"));
  // In turn: no dot in the domain, a doubled @, a second @, an inner space, nothing before the @,
  // an empty part on either side of the dot, and no @ at all.
  for (const char* bad : {"ayse@merkez", "a@@b.com", "a@b@c.com", "ay se@b.com", "@b.com", "a@.com", "a@b.", "ab.com"})
    EXPECT_EQ(center_signup::validateEmail(bad), refusal) << bad;
  // 242 letters plus the 12 characters of "@example.com" make 254, the longest address accepted;
  // one more letter gives 255 and the refusal.
  const QString local254 = QString(242, QLatin1Char('a')) + QStringLiteral("@example.com");
  ASSERT_EQ(local254.size(), 254);
  EXPECT_FALSE(center_signup::validateEmail(local254));
  EXPECT_EQ(center_signup::validateEmail(QLatin1Char('a') + local254), refusal);

  const QString phoneError = QStringLiteral("Telefon numarası 10 ile 15 rakam olmalı. Örnek: 0532 123 45 67");
  // The phone is optional, so empty is accepted; once something is written, its digits must number
  // 10 to 15.
  EXPECT_FALSE(center_signup::validatePhone(""));
  // Spaces, brackets and hyphens are not counted, which leaves 11 digits.
  EXPECT_FALSE(center_signup::validatePhone(" (0532) 123-45 67 "));
  // Nine digits, one below the minimum.
  EXPECT_EQ(center_signup::validatePhone("532 123 456"), phoneError);
  // The digit count alone would pass, so this refusal comes from a separate limit on the length of
  // the text.
  EXPECT_EQ(center_signup::validatePhone("1 2 3 4 5 6 7 8 9 0 1 2 3"), phoneError);  // 25 long, 13 digits
  // Sixteen digits, one above the maximum.
  EXPECT_EQ(center_signup::validatePhone("1234567890123456"), phoneError);

  // Length is measured after trimming: " A " counts as one letter.
  EXPECT_EQ(center_signup::validateFullName(" A "), QStringLiteral("Ad soyad en az 2 harf olmalı."));
  EXPECT_EQ(center_signup::validateFullName(QString(121, QLatin1Char('a'))), QStringLiteral("Ad soyad en fazla 120 karakter olabilir."));
  EXPECT_EQ(center_signup::validateFullName(""), QStringLiteral("Adınızı ve soyadınızı yazın."));
  EXPECT_FALSE(center_signup::validateFullName(QStringLiteral("Ayşe Yılmaz")));
  EXPECT_EQ(center_signup::validateCenterName(""), QStringLiteral("Merkezinizin adını yazın."));
  EXPECT_EQ(center_signup::validateCenterName("x"), QStringLiteral("Merkez adı en az 2 harf olmalı."));
  // The center name may be longer than a person's name: 160 characters against 120.
  EXPECT_EQ(center_signup::validateCenterName(QString(161, QLatin1Char('a'))), QStringLiteral("Merkez adı en fazla 160 karakter olabilir."));
}

TEST(CenterSignup, ApplicationBodyOrder) {
  // Each text field but the password is given outer spaces that must go; the password's spaces
  // belong to it and must reach the service unchanged.
  auto body = center_signup::centerApplicationBody({.centerName = " Kadıköy Kurye ",
                                                    .fullName = " Ayşe ",
                                                    .phone = " 0532 123 45 67 ",
                                                    .email = " a@b.com ",
                                                    .password = " Pa-ss1 ",
                                                    .privacyNoticeAcknowledged = true,
                                                    .termsAccepted = true});
  // boost::json objects keep insertion order, so comparing the serialized text also pins the order
  // of the members, not just their values.
  EXPECT_EQ(boost::json::serialize(body),
            R"({"centerName":"Kadıköy Kurye","fullName":"Ayşe","phone":"0532 123 45 67","email":"a@b.com",)"
            R"("password":" Pa-ss1 ","acknowledgement":{"version":"2026-09-09","privacyNoticeAcknowledged":true,"termsAccepted":true}})");
  // A blank phone drops its key rather than sending an empty string. With the terms not accepted
  // the whole acknowledgement is left out, even though the privacy notice was acknowledged.
  auto noPhone = center_signup::centerApplicationBody({.centerName = "M",
                                                       .fullName = "F",
                                                       .phone = "  ",
                                                       .email = "e",
                                                       .password = "p",
                                                       .privacyNoticeAcknowledged = true});
  EXPECT_EQ(boost::json::serialize(noPhone), R"({"centerName":"M","fullName":"F","email":"e","password":"p"})");
}

TEST(CenterSignup, ApplicationError) {
  struct Case { ApiException error; const char* expected; };
  // The message "x" must never reach the user; the 409 row alone shows the service's own text. The
  // two rows with status 0 are told apart by their code, and 404 stands for statuses without a
  // sentence of their own.
  const Case cases[] = {
      {ApiException("x", 0, "NETWORK"), "Bağlantı kurulamadı."},
      {ApiException("x", 0, "TIMEOUT"), "Sunucu geç yanıt verdi. Yeniden gönderebilirsiniz."},
      {ApiException("x", 400), "Bilgilerden biri kabul edilmedi. Alanları ve parola kurallarını kontrol edin."},
      {ApiException("x", 422), "Bilgilerden biri kabul edilmedi. Alanları ve parola kurallarını kontrol edin."},
      {ApiException("Bu e-posta ile başvuru var.", 409, "CONFLICT", true), "Bu e-posta ile başvuru var."},
      {ApiException("x", 429), "Çok fazla deneme yapıldı. Birkaç dakika bekleyin."},
      {ApiException("x", 503), "Başvurunuz şu anda alınamadı."},
      {ApiException("x", 404), "Başvurunuz gönderilemedi."},
  };
  for (const Case& c : cases) EXPECT_EQ(center_signup::centerApplicationError(c.error), QString::fromUtf8(c.expected)) << c.expected;
  // An exception that is not an ApiException gets the general sentence, and its "boom" stays
  // hidden.
  EXPECT_EQ(center_signup::centerApplicationError(std::make_exception_ptr(std::runtime_error("boom"))),
            QStringLiteral("Başvurunuz gönderilemedi."));
  // An ApiException inside the pointer is unwrapped and worded as if it had been passed directly.
  EXPECT_EQ(center_signup::centerApplicationError(std::make_exception_ptr(ApiException("x", 0, "TIMEOUT"))),
            QStringLiteral("Sunucu geç yanıt verdi. Yeniden gönderebilirsiniz."));
}
