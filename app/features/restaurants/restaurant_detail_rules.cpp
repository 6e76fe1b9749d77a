/*
 * Stateless rules that turn record fields and typed text into what the detail views show or send.
 * Phone text is reduced to its digits before it is judged or made into a link. The settings
 * parsers hand back an error or an accepted value instead of throwing a refusal of their own.
 * Group extra time is stored in seconds and read back as whole minutes, for the restaurant and the
 * centre alike, so the two figures can be compared. The lifecycle functions choose an action from
 * the status and supply the wording for its confirmation.
 */
#include "features/restaurants/restaurant_detail_rules.h"

#include "core/api.h"
#include "core/data.h"
#include "features/dispatch/h3_dispatch_settings.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace restaurant_detail {

QString _restaurantPath(const QString& id) { return QStringLiteral("/restaurants/") + api::segment(id); }

namespace {

// Compares with ASCII 0 to 9 instead of using QChar::isDigit, so digits of other scripts are
// dropped too and the result can go into a tel link as it is. "+90 212 555" gives "90212555".
QString digitsOf(const QString& text) {
  QString out;
  for (const QChar c : text)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out.append(c);
  return out;
}

}  // namespace

bool callable(const QString& phone) {
  const qsizetype n = digitsOf(phone).size();
  return n >= 7 && n <= 15;
}

std::optional<QUrl> telLink(const QString& phone) {
  if (!callable(phone)) return std::nullopt;
  const QString digits = digitsOf(phone);
  QUrl url;
  url.setScheme(QStringLiteral("tel"));
  // digitsOf has already dropped the plus, so it is looked for in the trimmed original and put
  // back: " +90 212 555" becomes tel:+90212555.
  url.setPath(phone.trimmed().startsWith(QLatin1Char('+')) ? QStringLiteral("+") + digits : digits);
  return url;
}

QString _daysLabel(const forms::DateRange& range) {
  // The locale is fixed, so month names stay Turkish whatever the system language is.
  const QLocale tr(QLocale::Turkish, QLocale::Turkey);
  if (range.start == range.end) return tr.toString(range.start, QStringLiteral("d MMMM yyyy"));
  // The year is written once, after the end day: 3 to 9 March 2025 reads "3 Mar – 9 Mart 2025".
  return tr.toString(range.start, QStringLiteral("d MMM")) + QStringLiteral(" – ") +
         tr.toString(range.end, QStringLiteral("d MMMM yyyy"));
}

QString _periodLabel(HistoryDate period, const std::optional<forms::DateRange>& range) {
  switch (period) {
    // A custom period without a range yet shows the prompt to pick one; the range is ignored for
    // the other periods.
    case HistoryDate::custom: return range ? _daysLabel(*range) : QStringLiteral("Gün veya Aralık Seç");
    case HistoryDate::all: return QStringLiteral("Tüm Tarihler");
    case HistoryDate::today: return QStringLiteral("Bugün");
    case HistoryDate::yesterday: return QStringLiteral("Dün");
    case HistoryDate::last7: return QStringLiteral("Son 7 Gün");
    case HistoryDate::last30: return QStringLiteral("Son 30 Gün");
    case HistoryDate::thisMonth: return QStringLiteral("Bu Ay");
    case HistoryDate::lastMonth: return QStringLiteral("Geçen Ay");
  }
  return {};
}

QString historyDateName(HistoryDate period) {
  switch (period) {
    case HistoryDate::all: return QStringLiteral("all");
    case HistoryDate::today: return QStringLiteral("today");
    case HistoryDate::yesterday: return QStringLiteral("yesterday");
    case HistoryDate::last7: return QStringLiteral("last7");
    case HistoryDate::last30: return QStringLiteral("last30");
    case HistoryDate::thisMonth: return QStringLiteral("thisMonth");
    case HistoryDate::lastMonth: return QStringLiteral("lastMonth");
    case HistoryDate::custom: return QStringLiteral("custom");
  }
  return {};
}

TextParse parseTextSetting(const QString& text) {
  const QString t = text.trimmed();
  // Both bounds are inclusive and apply after trimming, so " A " counts as 1 and is refused while
  // 160 characters pass.
  if (t.size() < 2 || t.size() > 160) return {QStringLiteral("En az 2 karakter yazın."), {}};
  return {std::nullopt, t};
}

TextParse parsePhoneSetting(const QString& text) {
  const QString t = text.trimmed();
  const qsizetype n = digitsOf(t).size();
  // Narrower than callable, which takes 7 to 15 digits: an already stored 7-digit number can be
  // called but not saved again here. The accepted value keeps its inner spaces and punctuation.
  if (n < 10 || n > 13) return {QStringLiteral("Telefon numarasını kontrol edin."), {}};
  return {std::nullopt, t};
}

TextParse parseNoteSetting(const QString& text) {
  const QString t = text.trimmed();
  // There is no lower bound, so an empty text is accepted and a note can be cleared.
  if (t.size() > 500) return {QStringLiteral("En fazla 500 karakter."), {}};
  return {std::nullopt, t};
}

namespace {

const H3DispatchField& groupExtraField() {
  // Static because the function returns a reference, which must outlive the call when fieldOf has
  // no entry for the key.
  static const H3DispatchField fallback{QStringLiteral("groupMaxExtraSeconds"), QStringLiteral("Paket Birleştirme Ek Süre"),
                                        true, QStringLiteral("dk"), 0, 30};
  const H3DispatchField* field = h3_dispatch_settings::fieldOf(QStringLiteral("groupMaxExtraSeconds"));
  return field ? *field : fallback;
}

}  // namespace

GroupExtraParse parseRestaurantGroupExtra(const QString& text) {
  // Must come before the field parser, since blank is a valid answer here. Both members are then
  // empty, so callers have to test error to tell this from a refusal.
  if (text.trimmed().isEmpty()) return {std::nullopt, std::nullopt};
  const all_settings::SettingParse parsed = h3_dispatch_settings::parseH3DispatchField(groupExtraField(), text);
  if (parsed.error) return {parsed.error, std::nullopt};
  return {std::nullopt, parsed.value};
}

std::optional<std::int64_t> ownGroupExtraMinutes(const boost::json::object& restaurant) {
  const boost::json::value& v = data::member(restaurant, "h3GroupMaxExtraSeconds");
  // An absent or null value yields none, which keeps "no own value" apart from a stored 0, which
  // yields 0 minutes.
  if (!v.is_number()) return std::nullopt;
  // Rounds to a whole second first, then the integer division drops the rest: 150 s gives 2
  // minutes.
  return static_cast<std::int64_t>(std::llround(data::number(v))) / 60;
}

std::int64_t centerGroupExtraMinutes(const boost::json::object& center) {
  const boost::json::object settings = h3_dispatch_settings::h3DispatchSettingsOf(center);
  // The default is in seconds like the stored value, so it comes out as 4 minutes.
  return data::integer(data::member(settings, "groupMaxExtraSeconds"), 240) / 60;
}

MarketState marketState(const boost::json::value& connection) {
  // The status decides first; storeOpen is not looked at unless the connection is ACTIVE.
  if (data::textOf(data::member(connection, "status")) != QStringLiteral("ACTIVE")) return MarketState::notConnected;
  const boost::json::value& open = data::member(connection, "storeOpen");
  // Only an explicit false means closed. A missing or non-boolean storeOpen counts as open.
  return open.is_bool() && !open.get_bool() ? MarketState::closed : MarketState::open;
}

// The reason is not shown in the dialog: RestaurantLifecycleActions::run sends it in the request
// body. Any action other than the first two gets the removal wording, so a new action needs its
// own branch before the last return.
LifecycleEntry lifecycleEntry(const QString& action) {
  if (action == QStringLiteral("activate"))
    return {QStringLiteral("Aktife Al"), QStringLiteral("Restoran yeniden paket alır ve pazaryeri bağlantıları açılır."),
            QStringLiteral("Aktife Al"), QStringLiteral("Takip merkezi restoranı yeniden aktife aldı."), false};
  if (action == QStringLiteral("suspend"))
    return {QStringLiteral("Pasife Al"),
            QStringLiteral("Restorana yeni paket gelmez ve pazaryeri bağlantıları durdurulur. Restoran bu durumu kendi "
                           "hesabında görür."),
            QStringLiteral("Pasife Al"), QStringLiteral("Takip merkezi restoranı pasife aldı."), true};
  return {QStringLiteral("Restoranı Sil"),
          QStringLiteral("Restoran takip merkezinden çıkarılır ve yeni paket gelmez. Pazaryeri bağlantıları durdurulur. "
                         "Restoran kendi hesabına girip bu durumu görebilir."),
          QStringLiteral("Sil"), QStringLiteral("Takip merkezi restoranı sildi."), true};
}

QString toggleAction(const QString& status) {
  // The result is both the key for lifecycleEntry and the last segment of the request path in
  // RestaurantLifecycleActions::run, so its spelling matters to both.
  return status == QStringLiteral("SUSPENDED") ? QStringLiteral("activate") : QStringLiteral("suspend");
}

}  // namespace restaurant_detail
