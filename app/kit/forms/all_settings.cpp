/*
 * Turns typed settings text into a number or a refusal, and reads and builds the return pricing
 * object. The parsers trim the text, check its form, then its range, and answer through refused or
 * accepted, which each fill one side of SettingParse. Nothing is kept between calls except the
 * compiled patterns.
 */
#include "kit/forms/all_settings.h"

#include "core/data.h"

#include <QRegularExpression>

namespace all_settings {

namespace {

SettingParse refused(const char* text) { return {QString::fromUtf8(text), std::nullopt}; }
SettingParse accepted(std::int64_t value) { return {std::nullopt, value}; }

}  // namespace

SettingParse parseMinutesSetting(const QString& text) {
  static const QRegularExpression digits(QStringLiteral("^\\d{1,3}$"));
  QString t = text.trimmed();
  if (t.isEmpty()) t = QStringLiteral("0");
  // Three digits at most, so toInt cannot overflow: "180" is accepted, "181" gets the limit's
  // refusal, "-5" and "1000" this one.
  if (!digits.match(t).hasMatch()) return refused("Dakikayı kontrol edin.");
  const int minutes = t.toInt();
  if (minutes > 180) return refused("En fazla 180 dakika.");
  return accepted(minutes);
}

SettingParse parseMoneySetting(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) t = QStringLiteral("0");
  const std::optional<std::int64_t> kurus = data::parseMoney(t);
  if (!kurus || *kurus < 0) return refused("Tutarı kontrol edin.");
  return accepted(*kurus);
}

SettingParse parseCapacitySetting(const QString& text) {
  static const QRegularExpression digits(QStringLiteral("^\\d{1,2}$"));
  const QString t = text.trimmed();
  // Empty text is refused here, unlike in the other two parsers; "0" and "51" match the pattern
  // and fail the range below.
  if (!digits.match(t).hasMatch()) return refused("Paket sayısını kontrol edin.");
  const int count = t.toInt();
  if (count < 1 || count > 50) return refused("1–50 arası yazın.");
  return accepted(count);
}

QString unreadableAmountNote() { return QStringLiteral("Kayıtlı tutar okunamadı; yeni tutarı girin."); }

kurus::Amount returnServiceExtraKurus(const boost::json::value& pricing) {
  const boost::json::value& withReturn = data::member(pricing, "withReturn");
  if (data::textOf(data::member(withReturn, "mode")) != QLatin1String("ORDER_FEE")) return 0;
  return kurus::of(data::member(withReturn, "extraKurus"));
}

boost::json::object returnPricingWithExtra(std::int64_t extraKurus) {
  return {{"withoutReturn", {{"mode", "ORDER_FEE"}, {"multiplier", 1}}},
          {"withReturn", {{"mode", "ORDER_FEE"}, {"multiplier", 1}, {"extraKurus", extraKurus}}}};
}

}  // namespace all_settings
