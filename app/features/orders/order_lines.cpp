/*
 * Turns the JSON of an order line into the texts shown for it. The options are split by their
 * removed flag into two comma-joined lists, and the note follows as a detail of its own; blank
 * parts produce no detail.
 */
#include "features/orders/order_lines.h"

#include "core/data.h"

#include <QStringList>

namespace json = boost::json;

namespace order_lines {

namespace {
QString text(const json::object& record, std::string_view key) { return data::textOf(data::member(record, key)); }
}  // namespace

QString orderLineTitle(const json::object& line) {
  const QString product = text(line, "productName").trimmed();
  if (!product.isEmpty()) return product;
  return text(line, "name");
}

std::vector<OrderLineDetail> orderLineDetails(const json::object& line) {
  QStringList chosen, removed;
  for (const json::value& v : data::rows(data::member(line, "options"))) {
    const json::object& option = v.get_object();
    const QString name = text(option, "name").trimmed();
    if (name.isEmpty()) continue;
    const std::int64_t quantity = data::integer(data::member(option, "quantity"));
    // The count is written only above one: quantity 2 gives "2 × Ayran", while 1 or less gives
    // "Ayran".
    const QString shown = quantity > 1 ? QString::number(quantity) + QStringLiteral(" × ") + name : name;
    // Only a JSON boolean true marks a removal; a missing flag or the text "true" leaves the
    // option among the chosen ones.
    const json::value& flag = data::member(option, "removed");
    (flag.is_bool() && flag.get_bool() ? removed : chosen) << shown;
  }
  std::vector<OrderLineDetail> details;
  if (!chosen.isEmpty()) details.push_back({OrderLineDetailKind::options, chosen.join(QStringLiteral(", "))});
  if (!removed.isEmpty())
    details.push_back({OrderLineDetailKind::removed, QStringLiteral("Çıkar: ") + removed.join(QStringLiteral(", "))});
  const QString note = text(line, "note").trimmed();
  if (!note.isEmpty()) details.push_back({OrderLineDetailKind::note, QStringLiteral("Not: ") + note});
  return details;
}

std::int64_t lineQuantity(const json::object& line) { return data::integer(data::member(line, "quantity"), 1); }

}  // namespace order_lines
