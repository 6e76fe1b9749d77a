/*
 * Turns a courier's phone text, route stops and zone replies into the plain values the courier
 * screens show and send back. The functions keep no state and work only on their arguments. Zone
 * replies are read in two ways: a lenient one that falls back on odd data, and a strict one, for
 * lists about to be written back, that throws instead.
 */
#include "features/couriers/courier_detail_rules.h"

#include "core/api.h"
#include "core/data.h"


namespace json = boost::json;

namespace courier_detail {

std::optional<QString> telLink(const QString& phone) {
  QString digits;
  // Only ASCII digits are kept, so spaces, dashes and brackets drop out: "+1 (234) 567-89" has
  // nine digits and gives "tel:+123456789".
  for (const QChar c : phone)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
  if (digits.size() < 7 || digits.size() > 15) return std::nullopt;
  const bool plus = phone.trimmed().startsWith(QLatin1Char('+'));
  return QStringLiteral("tel:") + (plus ? QStringLiteral("+") : QString()) + digits;
}

QHash<QString, int> dropoffPositions(const RouteStops& stops) {
  QHash<QString, int> out;
  // An order id that occurs at two drop-offs keeps the later position, because insert() replaces
  // the earlier value.
  for (int i = 0; i < static_cast<int>(stops.size()); ++i)
    if (!stops[i].isPickup()) out.insert(stops[i].orderId, i);
  return out;
}

namespace {
// Removing leaves other duplicates alone, while adding also drops repeats: from [A, B, A],
// removing B gives [A, A] and adding C gives [A, B, C].
QStringList listAfter(const QStringList& list, const QString& id, bool add) {
  QStringList out;
  if (!add) {
    for (const QString& x : list)
      if (x != id) out << x;
    return out;
  }
  for (const QString& x : list)
    if (!out.contains(x)) out << x;
  if (!out.contains(id)) out << id;
  return out;
}
}  // namespace

// Switching a restaurant on removes it from the closed list.
QStringList blockedAfter(const QStringList& fresh, const QString& restaurantId, bool on) {
  return listAfter(fresh, restaurantId, !on);
}

QStringList zonesAfter(const QStringList& present, const QString& zoneId, bool on) {
  return listAfter(present, zoneId, on);
}

QStringList subzoneIds(const json::array& zones) {
  QStringList out;
  for (const json::value& z : zones)
    if (data::textOf(data::member(z, "kind")) == QLatin1String("SUBZONE")) out << data::textOf(data::member(z, "id"));
  return out;
}

QStringList subzoneNames(const json::array& zones) {
  QStringList out;
  for (const json::value& z : zones)
    if (data::textOf(data::member(z, "kind")) == QLatin1String("SUBZONE"))
      out << data::textOf(data::member(z, "name"));
  return out;
}

bool mainAreaOf(const json::object& reply) {
  // A flag of another kind is ignored here and the answer comes from the zones;
  // mainAreaToRewrite() is the strict counterpart.
  if (const json::value* flag = reply.if_contains("mainServiceAreaEnabled"); flag && flag->is_bool())
    return flag->as_bool();
  return subzoneIds(data::rows(data::member(reply, "zones"))).isEmpty();
}

QStringList subzoneIdsToRewrite(const json::object& fresh) {
  const json::value& zones = api::memberToRewrite(fresh, "zones", json::kind::array);
  QStringList out;
  if (zones.is_null()) return out;
  for (const json::value& zone : zones.get_array()) {
    if (!zone.is_object()) throw api::unreadableReply();
    const json::value& kind = data::member(zone, "kind");
    // A null kind passes this check and the zone is then skipped, while a number or an object
    // stops the whole read. The id is checked only after the kind, so an odd id on another sort of
    // zone does not block a change.
    if (!kind.is_null() && !kind.is_string()) throw api::unreadableReply();
    if (data::textOf(kind) != QLatin1String("SUBZONE")) continue;
    const json::value& id = data::member(zone, "id");
    if (!id.is_string()) throw api::unreadableReply();
    out << data::textOf(id);
  }
  return out;
}

bool mainAreaToRewrite(const json::object& fresh) {
  const json::value& flag = api::memberToRewrite(fresh, "mainServiceAreaEnabled", json::kind::bool_);
  // Without a flag the zones are read strictly too, so a malformed zone can make this throw as
  // well.
  return flag.is_bool() ? flag.as_bool() : subzoneIdsToRewrite(fresh).isEmpty();
}

QString zoneSummary(bool mainArea, const QStringList& names) {
  QStringList parts;
  if (mainArea) parts << QStringLiteral("Merkez Geneli");
  parts << names;
  return parts.isEmpty() ? QStringLiteral("Bölge yok") : parts.join(QStringLiteral(", "));
}

}  // namespace courier_detail
