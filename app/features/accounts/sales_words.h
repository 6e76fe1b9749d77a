#pragma once
// Turkish wording of the sales and income views: ISO and dotted days, the day label with
// its weekday, the money period that runs from 04:00 to 04:00, the extra line of orders
// that did not end in a sale, the label tables of sources, payment kinds, fulfilment kinds
// and outcomes (the input-schema document's "sales" table may replace each), the platform
// options of the sales filter, the caption of a filter button, the amount of one payment
// kind, and the query, export body and range check of the sales report.
// Pure functions; they never fail.

#include "core/kurus.h"
#include "kit/forms/pickers.h"

#include <boost/json.hpp>

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace sales {

using Labels = QHash<QString, QString>;

// "2024-03-05" for 5 March 2024: the date's own fields, no conversion.
QString _isoDay(QDate date);
// "2024-03-05" -> "05.03.2024"; a text without "-" comes back unchanged.
QString dottedDay(const QString& dayKey);
// "05.03.2024 Salı", or the key unchanged when it is not a day.
QString salesDayLabel(const QString& dayKey);
// "05.03.2024 Salı 04:00 – 06.03.2024 04:00": the period ends at the 04:00 after its last day.
QString salesRangeText(const QString& firstDay, const QString& lastDay);
// "İptal: 3 sipariş · 245,00 ₺ · Reddedilen: 1 · İade: 2 · Onay bekleyen: 4", parts with a
// count of 0 or less left out; "" when none is left. A cancelled amount beyond the 64-bit
// range reads "—".
QString salesExtraLine(const boost::json::value& totals);

// One label table: the document's map when it has at least one entry (replacing the
// built-in table whole), else the built-in table.
Labels _labels(const char* member, const Labels& builtIn);
// One code list: the document's list when it is a list (even empty), else the built-in one.
QStringList _list(const char* member, const QStringList& builtIn);

Labels sourceLabels();
Labels paymentLabels();
Labels fulfillmentLabels();
Labels outcomeLabels();

// The label of a source or payment code, "Diğer" when the table has none.
QString salesSourceLabel(const QString& code);
QString salesPaymentLabel(const QString& code);
// The payment kinds of the payment filter, in order.
QStringList salesPaymentKinds();
// The platform options of the platform filter, in display order.
QStringList salesSourceOptions(const std::optional<QStringList>& available, const QStringList& selected);
// "Platform: Tümü", "Ödeme: Online", "Platform: 2 seçili".
QString salesChipLabel(const QString& title, const QStringList& selected,
                       const std::function<QString(const QString&)>& label);
// The amountKurus of the first record of the breakdown with this kind (kurus::of: none
// beyond the 64-bit range), else 0.
kurus::Amount paymentAmount(const boost::json::value& breakdown, const QString& kind);

// The filters of the sales report.
struct SalesFilters {
  QString period = QStringLiteral("TODAY");
  std::optional<forms::DateRange> range;
  std::optional<QString> restaurantId;
  QStringList sources;
  QStringList payments;
};

// "period=…[&from=…&to=…][&restaurantId=…][&sources=…][&payments=…]&limit=100&offset=N".
QString salesQuery(const SalesFilters& filters, qint64 offset);
// {"kind": "SALES", "period", ["from", "to"], ["id"], ["sources"], ["payments"]}.
boost::json::object salesExportBody(const SalesFilters& filters);
// "En fazla 1 yıl seçebilirsiniz." for a custom range whose end lies more than 365 days
// after its start.
std::optional<QString> salesRangeError(const QString& period, const std::optional<forms::DateRange>& range);

inline constexpr int kSalesPageSize = 100;

}  // namespace sales
