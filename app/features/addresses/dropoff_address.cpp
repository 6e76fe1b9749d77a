/*
 * Decides from an order's state whether its drop-off address may change, and words a change for
 * the user. Both wordings get their amounts through dropoffPriceChanges(), the one place that
 * checks the right to see money. It gives no value without that right and an empty list when
 * nothing moved, and either way the callers add no price line.
 */
#include "features/addresses/dropoff_address.h"

#include "core/data.h"
#include "core/kurus.h"

namespace dropoff_address {

namespace json = boost::json;

namespace {

// The key is built from a prefix and a suffix: with next as "new" the first row compares
// previousDeliveryFeeKurus with newDeliveryFeeKurus. Amounts are compared as numbers, so an
// unchanged one gives no line.
QStringList priceLines(const json::value& record, const QString& next) {
  QStringList lines;
  const std::pair<const char*, const char*> rows[] = {{"Hizmet bedeli", "DeliveryFeeKurus"},
                                                      {"Hak ediş", "CourierEarningKurus"}};
  for (const auto& [label, suffix] : rows) {
    // (data::money writes a price beyond the 64-bit range as "—")
    const json::value& before = data::member(record, ("previous" + QString::fromLatin1(suffix)).toStdString());
    const json::value& after = data::member(record, (next + QString::fromLatin1(suffix)).toStdString());
    if (kurus::of(before) == kurus::of(after)) continue;
    lines << QString::fromUtf8(label) + " " + data::money(before) + " → " + data::money(after);
  }
  return lines;
}

}  // namespace

bool dropoffAddressChangeable(const json::value& order) {
  if (!data::activeOrder(order) || data::marketplaceFulfilled(order)) return false;
  const QString status = data::textOf(data::member(data::member(order, "returnFlow"), "status"));
  // An empty status means no return was started; the other two are returns that have ended.
  return status.isEmpty() || status == "RETURNED_TO_RESTAURANT" || status == "CLOSED_WITHOUT_RETURN";
}

std::optional<QStringList> dropoffPriceChanges(const json::value& record, bool showMoney, const QString& next) {
  if (!showMoney) return std::nullopt;
  return priceLines(record, next);
}

QString dropoffChangeNotice(const json::value& change, bool showMoney) {
  QStringList parts{QStringLiteral("Adres güncellendi")};
  if (const auto lines = dropoffPriceChanges(change, showMoney)) parts += *lines;
  return parts.join(" · ");
}

QStringList dropoffActivityDetails(const json::value& activity, bool showMoney) {
  const QString role = data::textOf(data::member(activity, "changedByRole"));
  QString who = role == "COURIER" ? QStringLiteral("Kurye") : role == "ADMIN" ? QStringLiteral("Yönetici")
                                                                                : QStringLiteral("Operasyon");
  QStringList lines{who + " değiştirdi"};
  const QString address = data::textOf(data::member(activity, "newAddress")).trimmed();
  if (!address.isEmpty()) lines << "Yeni adres: " + address;
  if (const auto prices = dropoffPriceChanges(activity, showMoney, QStringLiteral("new"))) lines += *prices;
  return lines;
}

}  // namespace dropoff_address
