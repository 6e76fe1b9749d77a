/*
 * Turns a centre's credit record and its history reply into display texts: two cards, detail lines
 * and history rows. A view passes isPackageCreditView before the card functions read it, and none
 * stands for a missing or malformed view. History goes through packageCreditHistoryEntries, which
 * filters and sorts, then packageCreditHistoryRow for each entry. Every count is written by
 * packageCountText and every time is read by istanbul. No state is kept between calls.
 */
#include "domain/package_credits.h"

#include "core/api.h"
#include "core/data.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace json = boost::json;

namespace package_credits {
namespace {

// Boost.JSON stores a number as one of three kinds, so each is tried; a number written as text
// gives none.
std::optional<double> numberOf(const json::value& value) {
  if (value.is_int64()) return static_cast<double>(value.as_int64());
  if (value.is_uint64()) return static_cast<double>(value.as_uint64());
  if (value.is_double()) return value.as_double();
  return std::nullopt;
}

// A missing key reads as a shared null, so callers can test the kind without a lookup check. A
// found value is a reference into the object and must not outlive it.
const json::value& at(const json::object& object, std::string_view key) {
  static const json::value none;
  const auto it = object.find(key);
  return it == object.end() ? none : it->value();
}

}  // namespace

// Fractions are cut toward zero, so -0.5 gives "0" without a sign.
QString packageCountText(double number) {
  if (!std::isfinite(number)) return QStringLiteral("—");
  const double whole = std::trunc(number);
  const QString digits = QString::number(std::fabs(whole), 'f', 0);
  QString grouped;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // Digits are counted from the right: of the seven in 1234567, a dot goes in where 6 and 3
    // remain, giving "1.234.567". The sign is added later so that it does not shift the count.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += '.';
    grouped += digits.at(i);
  }
  return whole < 0 ? QStringLiteral("−") + grouped : grouped;
}

QString packageCountText(const json::value& value) {
  const auto number = numberOf(value);
  return packageCountText(number ? *number : std::nan(""));
}

QString signedPackageCount(double number) {
  const QString text = packageCountText(number);
  // The truncated number is tested, as in the count text, so -0.4 gives "+0".
  return std::trunc(number) < 0 ? text : QStringLiteral("+") + text;
}

// The card functions call as_bool on "unlimited" and "exhausted", which throws for any other kind,
// so a view must pass here first. "unlimitedUntil" is not checked.
bool isPackageCreditView(const json::value& value) {
  if (!value.is_object()) return false;
  const auto& o = value.as_object();
  return numberOf(at(o, "balance")) && numberOf(at(o, "unlimitedDaysLeft")) && numberOf(at(o, "thisMonthDelivered")) &&
         at(o, "unlimited").is_bool() && at(o, "exhausted").is_bool();
}

std::optional<json::object> packageCreditViewOfCenter(const json::object& center) {
  const json::value& view = at(center, "packageCreditView");
  if (!isPackageCreditView(view)) return std::nullopt;
  return view.as_object();
}

PackageCreditCard packageCreditBalanceCard(const std::optional<json::object>& view) {
  PackageCreditCard card{QStringLiteral("Kontör"), QStringLiteral("—"), QStringLiteral("kalan kontör"), std::nullopt,
                         PackageCreditTone::unknown};
  if (!view) return card;
  const double balance = numberOf(at(*view, "balance")).value_or(0);
  // Unlimited comes before the balance tests, so a balance of 0 does not turn the card to danger
  // while unlimited days run.
  if (at(*view, "unlimited").as_bool()) {
    const double left = numberOf(at(*view, "unlimitedDaysLeft")).value_or(0);
    // A started day counts as a whole one and the least shown is 1: 2.1 gives 3, 0 gives 1.
    const auto days = std::max<long long>(1, static_cast<long long>(std::ceil(left)));
    card.value = QStringLiteral("Sınırsız");
    card.caption = QStringLiteral("%1 gün kaldı").arg(days);
    card.detail = packageCountText(balance) + QStringLiteral(" kontör");
    card.tone = PackageCreditTone::unlimited;
    return card;
  }
  card.value = packageCountText(balance);
  if (at(*view, "exhausted").as_bool() || balance <= 0) {
    card.caption = QStringLiteral("Kontör bitti");
    card.tone = PackageCreditTone::danger;
  } else {
    // A balance of 100 still warns; 101 is normal.
    card.tone = balance <= 100 ? PackageCreditTone::warning : PackageCreditTone::normal;
  }
  return card;
}

PackageCreditCard packageCreditMonthCard(const std::optional<json::object>& view) {
  if (!view)
    return {QStringLiteral("Bu Ay"), QStringLiteral("—"), QStringLiteral("başarılı paket"), std::nullopt,
            PackageCreditTone::unknown};
  return {QStringLiteral("Bu Ay"), packageCountText(at(*view, "thisMonthDelivered")), QStringLiteral("başarılı paket"),
          std::nullopt, PackageCreditTone::normal};
}

QStringList packageCreditSummaryDetails(const std::optional<json::object>& view) {
  if (!view || !at(*view, "unlimited").as_bool()) return {};
  QStringList out;
  const json::value& until = at(*view, "unlimitedUntil");
  // An absent end date leaves the line out; one that cannot be read shows as "—".
  if (!until.is_null()) out << QStringLiteral("Bitiş: ") + packageCreditDate(until);
  out << packageCountText(at(*view, "balance")) + QStringLiteral(" kontör");
  return out;
}

std::optional<QDateTime> istanbul(const json::value& value) {
  if (!value.is_string()) return std::nullopt;
  const QDateTime time = QDateTime::fromString(data::textOf(value), Qt::ISODateWithMs);
  if (!time.isValid()) return std::nullopt;
  const QTimeZone zone("Europe/Istanbul");
  if (zone.isValid()) return time.toTimeZone(zone);
  // Used when the system has no data for the zone. The clock is moved three hours but the value
  // stays marked UTC, so only its date and time fields are meaningful, not its instant.
  return time.toUTC().addSecs(3 * 3600);
}

// The day is the one in Istanbul: "2024-03-05T22:30:00Z" gives "6 Mar 2024". The month names come
// from the table, whatever the system locale.
QString packageCreditDate(const json::value& value) {
  static const char* kMonths[] = {"Oca", "Şub", "Mar", "Nis", "May", "Haz", "Tem", "Ağu", "Eyl", "Eki", "Kas", "Ara"};
  const auto time = istanbul(value);
  if (!time) return QStringLiteral("—");
  const QDate d = time->date();
  return QStringLiteral("%1 %2 %3")
      .arg(d.day())
      .arg(QString::fromUtf8(kMonths[d.month() - 1]))
      .arg(d.year(), 4, 10, QChar('0'));
}

QString packageCreditDateTime(const json::value& value) {
  const auto time = istanbul(value);
  if (!time) return QStringLiteral("—");
  return packageCreditDate(value) + QStringLiteral(" · ") + time->toString(QStringLiteral("HH:mm"));
}

std::vector<json::object> packageCreditHistoryEntries(const json::value& reply) {
  std::vector<json::object> out;
  if (!reply.is_object()) return out;
  const json::value& entries = at(reply.as_object(), "entries");
  if (!entries.is_array()) return out;
  for (const json::value& item : entries.as_array()) {
    if (!item.is_object()) continue;
    const auto& o = item.as_object();
    const json::value& kind = at(o, "kind");
    // The time only has to be a string here; an unreadable one keeps its entry and shows as "—".
    if (!at(o, "at").is_string() || !kind.is_string() || !numberOf(at(o, "balanceAfter"))) continue;
    if (kind != "LOAD" && kind != "UNLIMITED_DAYS" && kind != "LAUNCH") continue;
    out.push_back(o);
  }
  // An unreadable time counts as 0, the epoch, which puts it behind later entries. The stable sort
  // keeps entries of the same instant in reply order.
  auto instant = [](const json::object& o) {
    const QDateTime t = QDateTime::fromString(data::textOf(at(o, "at")), Qt::ISODateWithMs);
    return t.isValid() ? t.toMSecsSinceEpoch() : 0;
  };
  std::stable_sort(out.begin(), out.end(),
                   [&](const json::object& a, const json::object& b) { return instant(a) > instant(b); });
  return out;
}

PackageCreditHistoryRow packageCreditHistoryRow(const json::object& entry) {
  PackageCreditHistoryRow row;
  row.kind = data::textOf(at(entry, "kind"));
  row.time = packageCreditDateTime(at(entry, "at"));
  row.balanceText = QStringLiteral("Kalan: ") + packageCountText(at(entry, "balanceAfter"));
  // A launch entry carries its days in the title and leaves changeText empty.
  if (row.kind == QLatin1String("LAUNCH")) {
    row.title =
        QStringLiteral("Başlangıç: %1 gün sınırsız").arg(packageCountText(numberOf(at(entry, "days")).value_or(0)));
    row.change = PackageCreditChange::neutral;
    return row;
  }
  const bool load = row.kind == QLatin1String("LOAD");
  row.title = load ? QStringLiteral("Kontör yüklendi") : QStringLiteral("Sınırsız gün");
  // Loads are counted in "packages", unlimited days in "days"; a missing amount counts as 0 and
  // shows "+0".
  const double amount = numberOf(at(entry, load ? "packages" : "days")).value_or(0);
  row.changeText = signedPackageCount(amount);
  row.change = amount < 0 ? PackageCreditChange::negative : PackageCreditChange::positive;
  return row;
}

std::vector<PackageCreditHistoryRow> packageCreditHistoryRows(const json::value& reply) {
  std::vector<PackageCreditHistoryRow> out;
  for (const auto& entry : packageCreditHistoryEntries(reply)) out.push_back(packageCreditHistoryRow(entry));
  return out;
}

QString packageCreditsPath(const QString& centreId) {
  return api::path(QStringLiteral("centers"), centreId, QStringLiteral("package-credits"));
}

QString packageCreditHistoryPath(const QString& centreId) {
  return packageCreditsPath(centreId) + QStringLiteral("/history");
}

}  // namespace package_credits
