#include "features/livemap/live_rules.h"

#include "core/data.h"
#include "core/preferences.h"
#include "core/record_fields.h"
#include "features/map/map_presentation.h"
#include "domain/order_sheet.h"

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
  const json::value* code = order.if_contains("displayCode");
  const QString label = code && !code->is_null() ? data::textOf(*code) : text(order, "id");
  return QStringList{
      order_sheet::orderShortCode(order), label, restaurantName, address, order_sheet::dropoffAreaLabel(order),
      courierName.value_or(QString())}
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

namespace {

// The stored text of a member, as it is held (none for a missing or other value).
std::optional<std::string_view> storedText(const json::object& record, std::string_view key) {
  const json::value* v = record.if_contains(key);
  const json::string* s = v ? v->if_string() : nullptr;
  if (!s) return std::nullopt;
  return std::string_view(s->data(), s->size());
}

}  // namespace

void updateStripKeys(StripKeys& keys, const std::vector<json::object>& couriers, const std::vector<quint64>& revisions) {
  const size_t n = couriers.size();
  const bool byRevision = revisions.size() == n && keys.revisions.size() == n;
  bool namesMoved = keys.names.size() != n;
  keys.storedIds.resize(n);
  keys.storedNames.resize(n);
  keys.ids.resize(n);
  keys.names.resize(n);
  for (size_t k = 0; k < n; ++k) {
    if (byRevision && keys.revisions[k] == revisions[k] && !keys.ids[k].isNull()) continue;
    const json::object& c = couriers[k];
    // only stored texts are known by their bytes: anything else is read each time
    const auto id = storedText(c, "id"), name = storedText(c, "fullName");
    const bool texts = id && name;
    if (texts && !keys.ids[k].isNull() && keys.storedIds[k] == *id && keys.storedNames[k] == *name) continue;
    keys.storedIds[k] = texts ? std::optional<std::string>(*id) : std::nullopt;
    keys.storedNames[k] = texts ? std::optional<std::string>(*name) : std::nullopt;
    keys.ids[k] = text(c, "id");
    if (keys.ids[k].isNull()) keys.ids[k] = QLatin1String("");  // read: not null
    QString folded = data::searchKey(text(c, "fullName"));
    if (folded != keys.names[k]) namesMoved = true;
    keys.names[k] = std::move(folded);
  }
  keys.revisions = revisions.size() == n ? revisions : std::vector<quint64>();
  if (!namesMoved && keys.nameOrder.size() == n) return;
  std::vector<int> byName(n);
  for (size_t k = 0; k < n; ++k) byName[k] = int(k);
  std::sort(byName.begin(), byName.end(), [&](int a, int b) { return keys.names[size_t(a)] < keys.names[size_t(b)]; });
  keys.nameOrder.assign(n, 0);
  int place = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && keys.names[size_t(byName[i])] != keys.names[size_t(byName[i - 1])]) ++place;
    keys.nameOrder[size_t(byName[i])] = place;
  }
}

std::vector<const json::object*> liveStripCouriers(const std::vector<json::object>& couriers,
                                                   const QHash<QString, int>& load, const QString& query) {
  StripKeys keys;
  updateStripKeys(keys, couriers, {});
  return liveStripCouriers(couriers, keys, load, query);
}

std::vector<const json::object*> liveStripCouriers(const std::vector<json::object>& couriers, const StripKeys& keys,
                                                   const QHash<QString, int>& load, const QString& query) {
  const QString q = data::searchKey(query.trimmed());
  const QString digits = digitsOf(query);
  struct Entry {
    const json::object* courier;
    int load;
    int rank;
    int name;
  };
  std::vector<Entry> kept;
  kept.reserve(couriers.size());
  for (size_t k = 0; k < couriers.size(); ++k) {
    const json::object& c = couriers[k];
    if (code(c, "status") != "ACTIVE") continue;
    const int n = load.isEmpty() ? 0 : load.value(keys.ids[k], 0);
    const bool offline = code(c, "availability") == "OFFLINE";
    if (offline && n < 1) continue;
    if (!q.isEmpty()) {
      bool hit = keys.names[k].contains(q);
      if (!hit && !digits.isEmpty()) {
        hit = digitsOf(text(c, "phone")).contains(digits) || text(c, "memberNumber") == digits;
      }
      if (!hit) continue;
    }
    const bool finishing = map_presentation::finishingShift(c);
    kept.push_back({&c, n, finishing ? 1 : (offline ? 2 : 0), keys.nameOrder[k]});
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
  const auto t = data::isoInstantMs(at);
  if (!t) return LocationAge::none;
  return now.toMSecsSinceEpoch() - *t > 300 * 1000 ? LocationAge::stale : LocationAge::fresh;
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
