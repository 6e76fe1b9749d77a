/*
 * Turns day keys, report totals and a SalesFilters value into the texts, option lists and request
 * parameters of the sales report. Label tables and code lists go through _labels and _list, which
 * look in the "sales" schema on every call and fall back to a built-in table. salesQuery and
 * salesExportBody write the same selection in two forms, a query string and a JSON object, so a
 * new filter has to be added to both. The functions keep no state between calls beyond constant
 * tables.
 */
#include "features/accounts/sales_words.h"

#include "core/contracts.h"
#include "core/data.h"
#include "core/kurus.h"
#include "domain/statement_words.h"

#include <QDateTime>
#include <QSet>
#include <QUrl>

namespace json = boost::json;

namespace sales {

namespace {

// Monday comes first because QDate::dayOfWeek counts from 1 for Monday; salesDayLabel subtracts 1
// to index here. 5 March 2024 gives 2, so index 1, "Salı".
const QStringList kWeekdays{QStringLiteral("Pazartesi"), QStringLiteral("Salı"),     QStringLiteral("Çarşamba"),
                            QStringLiteral("Perşembe"),  QStringLiteral("Cuma"),     QStringLiteral("Cumartesi"),
                            QStringLiteral("Pazar")};

// The key followed by "T00:00:00Z" read as a UTC date-time.
std::optional<QDate> utcDay(const QString& key) {
  // The parse doubles as the validity check: a day that does not exist, such as "2024-02-30",
  // yields nullopt. The "Z" and toUTC keep the date from shifting with the machine's time zone.
  const QDateTime t = QDateTime::fromString(key + QStringLiteral("T00:00:00Z"), Qt::ISODate);
  if (!t.isValid()) return std::nullopt;
  return t.toUTC().date();
}

// The five listed characters stay unencoded, but a comma becomes %2C, so it cannot be mistaken for
// the separator salesQuery puts between codes. The encoded result is pure ASCII, so fromLatin1
// loses nothing.
QString component(const QString& text) {
  return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!'()*")));
}

}  // namespace

QString _isoDay(QDate date) {
  return QStringLiteral("%1-%2-%3")
      .arg(date.year())
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Works on the text alone and checks no date; callers that need a real day test it with utcDay
// first.
QString dottedDay(const QString& dayKey) {
  QStringList parts = dayKey.split(QLatin1Char('-'));
  std::reverse(parts.begin(), parts.end());
  return parts.join(QLatin1Char('.'));
}

QString salesDayLabel(const QString& dayKey) {
  const auto day = utcDay(dayKey);
  if (!day) return dayKey;
  return dottedDay(dayKey) + QLatin1Char(' ') + kWeekdays.at(day->dayOfWeek() - 1);
}

QString salesRangeText(const QString& firstDay, const QString& lastDay) {
  const auto last = utcDay(lastDay);
  // lastDay is inclusive, so the end moves one calendar day on, across months and years too:
  // "2024-12-31" ends at "01.01.2025 04:00". An unreadable key is passed on without the shift.
  const QString end = last ? _isoDay(last->addDays(1)) : lastDay;
  return salesDayLabel(firstDay) + QStringLiteral(" 04:00 – ") + dottedDay(end) + QStringLiteral(" 04:00");
}

QString salesExtraLine(const json::value& totals) {
  const auto count = [&](std::string_view key) { return data::integer(data::member(totals, key)); };
  QStringList parts;
  // The amount is read only when the count is above 0, so cancelled money without cancelled orders
  // does not appear.
  if (const auto n = count("cancelledCount"); n > 0) {
    parts << QStringLiteral("İptal: %1 sipariş · %2")
                 .arg(n)
                 .arg(statement_words::statementMoney(kurus::of(data::member(totals, "cancelledKurus"))));
  }
  if (const auto n = count("rejectedCount"); n > 0) parts << QStringLiteral("Reddedilen: %1").arg(n);
  if (const auto n = count("returnedCount"); n > 0) parts << QStringLiteral("İade: %1").arg(n);
  if (const auto n = count("pendingCount"); n > 0) parts << QStringLiteral("Onay bekleyen: %1").arg(n);
  return parts.join(QStringLiteral(" · "));
}

Labels _labels(const char* member, const Labels& builtIn) {
  const json::object table = Contracts::schema("sales");
  const json::object map = data::obj(data::member(table, member));
  // The two tables are never merged: if the document's map holds only MANUAL, every other code
  // loses its built-in label and salesSourceLabel answers "Diğer" for it.
  if (map.empty()) return builtIn;
  Labels out;
  for (const auto& entry : map) {
    out.insert(QString::fromUtf8(entry.key().data(), int(entry.key().size())), data::textOf(entry.value()));
  }
  return out;
}

QStringList _list(const char* member, const QStringList& builtIn) {
  const json::object table = Contracts::schema("sales");
  // list may refer into table, so table has to stay a named local until the loop is done.
  const json::value& list = data::member(table, member);
  // Unlike in _labels, an empty list counts as an answer: an empty SALES_SOURCE_ORDER leaves
  // salesSourceOptions in order of arrival.
  if (!list.is_array()) return builtIn;
  QStringList out;
  for (const auto& element : list.as_array()) out << data::textOf(element);
  return out;
}

Labels sourceLabels() {
  // The built-in table is created once, while the schema lookup below runs on each call. A QHash
  // has no order, so display order comes from SALES_SOURCE_ORDER instead.
  static const Labels builtIn{{QStringLiteral("MANUAL"), QStringLiteral("Telefon (Manuel)")},
                              {QStringLiteral("ORDER_SITE"), QStringLiteral("Sipariş Sitesi")},
                              {QStringLiteral("YEMEKSEPETI"), QStringLiteral("Yemeksepeti")},
                              {QStringLiteral("UBER_EATS"), QStringLiteral("Trendyol Go")},
                              {QStringLiteral("GETIR_YEMEK"), QStringLiteral("Getir Yemek")},
                              {QStringLiteral("MIGROS_YEMEK"), QStringLiteral("Migros Yemek")}};
  return _labels("SALES_SOURCE_LABELS", builtIn);
}

Labels paymentLabels() {
  static const Labels builtIn{{QStringLiteral("ONLINE"), QStringLiteral("Online")},
                              {QStringLiteral("CASH"), QStringLiteral("Kapıda Nakit")},
                              {QStringLiteral("POS"), QStringLiteral("Kapıda Kart")},
                              {QStringLiteral("NONE"), QStringLiteral("Tahsilatsız")}};
  return _labels("SALES_PAYMENT_LABELS", builtIn);
}

Labels fulfillmentLabels() {
  static const Labels builtIn{{QStringLiteral("COURIER"), QStringLiteral("Kurye")},
                              {QStringLiteral("MARKETPLACE_COURIER"), QStringLiteral("Pazaryeri kuryesi")},
                              {QStringLiteral("CUSTOMER_PICKUP"), QStringLiteral("Gel-al")},
                              {QStringLiteral("RESTAURANT_SELF"), QStringLiteral("Kendim")}};
  return _labels("SALES_FULFILLMENT_LABELS", builtIn);
}

Labels outcomeLabels() {
  static const Labels builtIn{{QStringLiteral("OPEN"), QStringLiteral("Devam ediyor")},
                              {QStringLiteral("DELIVERED"), QStringLiteral("Teslim edildi")},
                              {QStringLiteral("CANCELLED"), QStringLiteral("İptal")},
                              {QStringLiteral("RETURNED"), QStringLiteral("İade")},
                              {QStringLiteral("REJECTED"), QStringLiteral("Reddedildi")},
                              {QStringLiteral("PENDING"), QStringLiteral("Onay bekliyor")}};
  return _labels("SALES_OUTCOME_LABELS", builtIn);
}

// Each call fetches the whole table for one code.
QString salesSourceLabel(const QString& code) { return sourceLabels().value(code, QStringLiteral("Diğer")); }
QString salesPaymentLabel(const QString& code) { return paymentLabels().value(code, QStringLiteral("Diğer")); }

QStringList salesPaymentKinds() {
  return _list("SALES_PAYMENT_KINDS",
               {QStringLiteral("ONLINE"), QStringLiteral("CASH"), QStringLiteral("POS"), QStringLiteral("NONE")});
}

// Collects the codes without repeats, then sorts them by the order list. With the built-in order,
// available {MIGROS_YEMEK, X, MANUAL} and selected {YEMEKSEPETI} give MANUAL, YEMEKSEPETI,
// MIGROS_YEMEK, X.
QStringList salesSourceOptions(const std::optional<QStringList>& available, const QStringList& selected) {
  QStringList set;
  QSet<QString> seen;
  const auto add = [&](const QString& code) {
    if (seen.contains(code)) return;
    seen.insert(code);
    set << code;
  };
  // MANUAL stands in only while available is nullopt; a list that is present but empty adds
  // nothing.
  for (const auto& code : available ? *available : QStringList{QStringLiteral("MANUAL")}) add(code);
  // Selected codes join even when they are not available, so an active choice stays in the list
  // and can be taken back.
  for (const auto& code : selected) add(code);
  const QStringList order =
      _list("SALES_SOURCE_ORDER", {QStringLiteral("MANUAL"), QStringLiteral("ORDER_SITE"), QStringLiteral("YEMEKSEPETI"),
                                   QStringLiteral("UBER_EATS"), QStringLiteral("GETIR_YEMEK"), QStringLiteral("MIGROS_YEMEK")});
  QStringList out;
  // Guards against a code repeated in the document's order list and tells the last loop which
  // codes are still missing.
  QSet<QString> placed;
  for (const auto& code : order) {
    if (seen.contains(code) && !placed.contains(code)) {
      out << code;
      placed.insert(code);
    }
  }
  // Codes the order list does not know go to the end rather than disappear.
  for (const auto& code : set) {
    if (!placed.contains(code)) out << code;
  }
  return out;
}

QString salesChipLabel(const QString& title, const QStringList& selected,
                       const std::function<QString(const QString&)>& label) {
  if (selected.isEmpty()) return title + QStringLiteral(": Tümü");
  if (selected.size() == 1) return title + QStringLiteral(": ") + label(selected.first());
  // arg applies to the literal before the title is joined on, so a "%1" inside a title would stay
  // untouched.
  return title + QStringLiteral(": %1 seçili").arg(selected.size());
}

kurus::Amount paymentAmount(const json::value& breakdown, const QString& kind) {
  for (const auto& row : data::rows(breakdown)) {
    if (data::textOf(data::member(row, "kind")) == kind) return kurus::of(data::member(row, "amountKurus"));
  }
  return 0;
}

QString salesQuery(const SalesFilters& f, qint64 offset) {
  QStringList parts{QStringLiteral("period=") + f.period};
  // A range left in the filters is ignored under any other period, and CUSTOM without a range
  // sends the period alone.
  if (f.period == QLatin1String("CUSTOM") && f.range) {
    parts << QStringLiteral("from=") + _isoDay(f.range->start) << QStringLiteral("to=") + _isoDay(f.range->end);
  }
  if (f.restaurantId) parts << QStringLiteral("restaurantId=") + component(*f.restaurantId);
  if (!f.sources.isEmpty()) {
    QStringList codes;
    for (const auto& code : f.sources) codes << component(code);
    parts << QStringLiteral("sources=") + codes.join(QLatin1Char(','));
  }
  if (!f.payments.isEmpty()) parts << QStringLiteral("payments=") + f.payments.join(QLatin1Char(','));
  // offset counts rows, not pages: the second page starts at 100.
  parts << QStringLiteral("limit=%1").arg(kSalesPageSize) << QStringLiteral("offset=%1").arg(offset);
  return parts.join(QLatin1Char('&'));
}

// Carries no limit or offset, since the export covers the whole selection. The restaurant goes
// under "id" here, not "restaurantId", and values need no percent-encoding in JSON.
json::object salesExportBody(const SalesFilters& f) {
  json::object body;
  body["kind"] = "SALES";
  body["period"] = f.period.toStdString();
  if (f.period == QLatin1String("CUSTOM") && f.range) {
    body["from"] = _isoDay(f.range->start).toStdString();
    body["to"] = _isoDay(f.range->end).toStdString();
  }
  if (f.restaurantId) body["id"] = f.restaurantId->toStdString();
  const auto list = [](const QStringList& codes) {
    json::array out;
    for (const auto& code : codes) out.emplace_back(code.toStdString());
    return out;
  };
  if (!f.sources.isEmpty()) body["sources"] = list(f.sources);
  if (!f.payments.isEmpty()) body["payments"] = list(f.payments);
  return body;
}

std::optional<QString> salesRangeError(const QString& period, const std::optional<forms::DateRange>& range) {
  if (period != QLatin1String("CUSTOM") || !range) return std::nullopt;
  // daysTo leaves out the start day, so up to 366 calendar days pass: 2024-01-01 to 2024-12-31 is
  // 365 and accepted, to 2025-01-01 is 366 and refused.
  if (range->start.daysTo(range->end) > 365) return QStringLiteral("En fazla 1 yıl seçebilirsiniz.");
  return std::nullopt;
}

}  // namespace sales
