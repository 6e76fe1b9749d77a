#include "features/livemap/live_rules.h"

#include "core/data.h"
#include "core/preferences.h"
#include "core/record_fields.h"
#include "features/map/map_presentation.h"
#include "features/orders/order_sheet.h"

#include <algorithm>
#include <cmath>

namespace live {

using record_fields::code;
using record_fields::text;

QString listSizeName(ListSize size) {
  switch (size) {
    case ListSize::hidden: return QStringLiteral("hidden");
    case ListSize::large: return QStringLiteral("large");
    case ListSize::normal: break;
  }
  return QStringLiteral("normal");
}

ListSize listSizeFrom(const QString& name) {
  if (name == QLatin1String("hidden")) return ListSize::hidden;
  if (name == QLatin1String("large")) return ListSize::large;
  return ListSize::normal;
}

double readPanelWidth(const Preferences& preferences) {
  bool ok = false;
  double w = preferences.value(QStringLiteral("live.panelWidth")).toDouble(&ok);
  if (!ok) w = kDefaultPanelWidth;
  return std::clamp(std::isfinite(w) ? w : kDefaultPanelWidth, 320.0, 520.0);
}

double listWidth(double pageWidth) { return pageWidth >= 1300 ? 420 : 380; }

bool listsShown(bool listOpen, const std::array<ListSize, 2>& sizes) {
  return listOpen && !(sizes[0] == ListSize::hidden && sizes[1] == ListSize::hidden);
}

double listsColumnWidth(double pageWidth, bool listOpen, const std::array<ListSize, 2>& sizes) {
  if (!listsShown(listOpen, sizes)) return 0;
  const double l = listWidth(pageWidth);
  return sizes[0] == ListSize::large && sizes[1] == ListSize::large ? 2 * l : l;
}

double panelDisplayWidth(double pageWidth, double listsWidth, double panelWidth) {
  const double room = std::clamp(pageWidth - listsWidth - 360, 300.0, 520.0);
  return std::max(300.0, std::min(panelWidth, room));
}

int mapSelectionList(bool listOpen, const std::array<ListSize, 2>& sizes, int activeList) {
  const int other = 1 - activeList;
  if (listOpen && sizes[size_t(activeList)] != ListSize::hidden) return activeList;
  if (listOpen && sizes[size_t(other)] != ListSize::hidden) return other;
  return 0;
}

std::optional<int> emphasisedList(bool listOpen, const std::array<ListSize, 2>& sizes, int activeList) {
  if (!listOpen) return std::nullopt;
  if (sizes[size_t(activeList)] != ListSize::hidden) return activeList;
  if (sizes[size_t(1 - activeList)] != ListSize::hidden) return 1 - activeList;
  return std::nullopt;
}

QString orderSearchText(const json::object& order, const QString& restaurantName,
                        const std::optional<QString>& courierName) {
  const json::value& full = data::member(data::member(order, "dropoff"), "fullText");
  const QString address = full.is_null() ? QStringLiteral("Adres bilgisi yok") : data::textOf(full);
  return QStringList{order_sheet::orderShortCode(order), data::orderLabel(json::value(order)), restaurantName, address,
                     order_sheet::dropoffAreaLabel(order), courierName.value_or(QString())}
      .join(u' ');
}

bool matches(const json::object& order, const QString& query, const QString& restaurantName,
             const std::optional<QString>& courierName) {
  const QString q = data::searchKey(query.trimmed());
  if (q.isEmpty()) return true;
  return data::searchKey(orderSearchText(order, restaurantName, courierName)).contains(q);
}

namespace {
QString digitsOf(const QString& s) {
  QString out;
  for (QChar c : s) {
    if (c >= u'0' && c <= u'9') out += c;
  }
  return out;
}
}  // namespace

std::vector<const json::object*> liveStripCouriers(const std::vector<json::object>& couriers,
                                                   const QHash<QString, int>& load, const QString& query) {
  const QString q = data::searchKey(query.trimmed());
  const QString digits = digitsOf(query);
  struct Entry {
    const json::object* courier;
    int load;
    int rank;
    QString name;
  };
  std::vector<Entry> kept;
  for (const auto& c : couriers) {
    if (code(c, "status") != "ACTIVE") continue;
    const int n = load.value(text(c, "id"), 0);
    const bool offline = code(c, "availability") == "OFFLINE";
    if (offline && n < 1) continue;
    const QString name = data::searchKey(text(c, "fullName"));
    if (!q.isEmpty()) {
      bool hit = name.contains(q);
      if (!hit && !digits.isEmpty()) {
        hit = digitsOf(text(c, "phone")).contains(digits) || text(c, "memberNumber") == digits;
      }
      if (!hit) continue;
    }
    const bool finishing = map_presentation::finishingShift(c);
    kept.push_back({&c, n, finishing ? 1 : (offline ? 2 : 0), name});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
    if (a.load != b.load) return a.load > b.load;
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.name < b.name;
  });
  std::vector<const json::object*> out;
  out.reserve(kept.size());
  for (const auto& e : kept) out.push_back(e.courier);
  return out;
}

QString stripStateText(const json::object& courier, int load, long long capacity) {
  if (map_presentation::finishingShift(courier)) return QStringLiteral("Vardiya bitiriyor");
  if (code(courier, "availability") == "OFFLINE") return QStringLiteral("Çevrimdışı");
  if (load == 0) return QStringLiteral("Boşta");
  if (load < capacity) return QStringLiteral("Paketli");
  return QStringLiteral("Dolu");
}

LocationAge locationAge(const json::object& courier, const QDateTime& now) {
  const json::value& at = data::member(data::member(courier, "currentLocation"), "recordedAt");
  if (!at.is_string()) return LocationAge::none;
  const QDateTime t = QDateTime::fromString(data::textOf(at), Qt::ISODateWithMs);
  if (!t.isValid()) return LocationAge::none;
  return t.msecsTo(now) > 300 * 1000 ? LocationAge::stale : LocationAge::fresh;
}

QString stripTooltip(const json::object& courier, int load, long long capacity, long long unread, const QDateTime& now) {
  QStringList lines;
  lines << text(courier, "fullName");
  lines << stripStateText(courier, load, capacity) + QStringLiteral(" · ") + QString::number(load) + u'/' +
               QString::number(capacity) + QStringLiteral(" paket");
  switch (locationAge(courier, now)) {
    case LocationAge::none: lines << QStringLiteral("Konum yok"); break;
    case LocationAge::stale: lines << QStringLiteral("Konum güncel değil"); break;
    case LocationAge::fresh: break;
  }
  if (unread >= 1) lines << QString::number(unread) + QStringLiteral(" okunmamış mesaj");
  return lines.join(u'\n');
}

}  // namespace live
