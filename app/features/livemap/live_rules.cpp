/*
 * Holds the rules behind the live page: list and panel widths, which list a map selection goes to,
 * order search, and the filter, order and wording of the courier strip. The functions keep no
 * state of their own. The strip works in two steps: updateStripKeys() brings a caller's StripKeys
 * up to the workspace's revision, then liveStripCouriers() filters and sorts with them. The keys
 * are matched to couriers by position, so both steps have to see the same courier list.
 */
#include "features/livemap/live_rules.h"

#include "core/content_hash.h"
#include "core/data.h"
#include "core/preferences.h"
#include "core/record_fields.h"
#include "core/workspace.h"
#include "core/record_changes.h"
#include "features/map/map_presentation.h"
#include "domain/order_sheet.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <tuple>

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

// Reads back what listSizeName() writes. An empty or unknown name gives the normal size, so a list
// is never hidden by a bad value.
ListSize listSizeFrom(const QString& name) {
  if (name == QLatin1String("hidden")) return ListSize::hidden;
  if (name == QLatin1String("large")) return ListSize::large;
  return ListSize::normal;
}

double readPanelWidth(const Preferences& preferences) {
  bool ok = false;
  double w = preferences.value(QStringLiteral("live.panelWidth")).toDouble(&ok);
  if (!ok) w = kDefaultPanelWidth;
  // The finite check has to come first, because std::clamp hands a NaN straight through. A stored
  // 900 comes back as 520.
  return std::clamp(std::isfinite(w) ? w : kDefaultPanelWidth, 320.0, 520.0);
}

double listWidth(double pageWidth) { return pageWidth >= 1300 ? 420 : 380; }

bool listsShown(bool listOpen, const std::array<ListSize, 2>& sizes) {
  return listOpen && !(sizes[0] == ListSize::hidden && sizes[1] == ListSize::hidden);
}

// Only two large lists take a double column: on a page 1300 wide that is 840, while one large list
// beside a hidden or normal one gets 420.
double listsColumnWidth(double pageWidth, bool listOpen, const std::array<ListSize, 2>& sizes) {
  if (!listsShown(listOpen, sizes)) return 0;
  const double l = listWidth(pageWidth);
  return sizes[0] == ListSize::large && sizes[1] == ListSize::large ? 2 * l : l;
}

// Tries to leave 360 for the rest of the page. With a page of 1200 and lists of 380 the room is
// 460, so a panel set to 520 is shown at 460. On a page of 1000 the room would be 260, but the
// floor of 300 wins.
double panelDisplayWidth(double pageWidth, double listsWidth, double panelWidth) {
  const double room = std::clamp(pageWidth - listsWidth - 360, 300.0, 520.0);
  return std::max(300.0, std::min(panelWidth, room));
}

// Prefers the active list, then the other one, and falls back to the first when neither is
// visible. activeList has to be 0 or 1, since 1 - activeList is used as an index.
int mapSelectionList(bool listOpen, const std::array<ListSize, 2>& sizes, int activeList) {
  const int other = 1 - activeList;
  if (listOpen && sizes[size_t(activeList)] != ListSize::hidden) return activeList;
  if (listOpen && sizes[size_t(other)] != ListSize::hidden) return other;
  return 0;
}

// Makes the same choice as mapSelectionList(), but gives nothing when no list is visible, as there
// is none to emphasise.
std::optional<int> emphasisedList(bool listOpen, const std::array<ListSize, 2>& sizes, int activeList) {
  if (!listOpen) return std::nullopt;
  if (sizes[size_t(activeList)] != ListSize::hidden) return activeList;
  if (sizes[size_t(1 - activeList)] != ListSize::hidden) return 1 - activeList;
  return std::nullopt;
}

// An order without an address is searched by the placeholder text, so typing that text finds such
// orders. The id stands in for a missing display code. The spaces between the parts keep the end
// of one from running into the start of the next.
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
  // Query and order text go through the same folding, otherwise they could not be compared. A
  // blank query matches every order.
  const QString q = data::searchKey(query.trimmed());
  if (q.isEmpty()) return true;
  return data::searchKey(orderSearchText(order, restaurantName, courierName)).contains(q);
}

namespace {
// Keeps ASCII digits only, so "+90 532" becomes "90532" and spacing in phone numbers does not
// matter.
QString digitsOf(const QString& s) {
  QString out;
  for (QChar c : s) {
    if (c >= u'0' && c <= u'9') out += c;
  }
  return out;
}
}  // namespace

namespace {

// The places of the names: equal names share one.
void placeNames(StripKeys& keys) {
  const size_t n = keys.names.size();
  std::vector<int> byName(n);
  for (size_t k = 0; k < n; ++k) byName[k] = int(k);
  std::sort(byName.begin(), byName.end(), [&](int a, int b) { return keys.names[size_t(a)] < keys.names[size_t(b)]; });
  keys.nameOrder.assign(n, 0);
  // Sorting positions instead of names leaves the names aligned with the ids. For the names "c",
  // "a", "a" the sorted positions start with the two "a" entries, and nameOrder becomes 1, 0, 0.
  int place = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && keys.names[size_t(byName[i])] != keys.names[size_t(byName[i - 1])]) ++place;
    keys.nameOrder[size_t(byName[i])] = place;
  }
}

// The id (read: never null) and the folded name of a courier.
std::pair<QString, QString> keysOf(const json::object& courier) {
  QString id = text(courier, "id");
  if (id.isNull()) id = QLatin1String("");
  return {id, data::searchKey(text(courier, "fullName"))};
}

// The keys of the workspace's couriers brought from `last` by the courier changes; none
// when the changes do not lead from it or an id is listed twice.
std::optional<StripKeys> followed(const StripKeys& last, const Workspace& workspace, bool& moved) {
  const Workspace::RecordChanges& changes = workspace.courierChanges();
  const auto& couriers = workspace.couriers();
  const auto& revisions = workspace.courierRevisions();
  const size_t n = couriers.size();
  // Every test guards the copying below: the changes must start at the revision of the old keys,
  // the center must be the same, the parallel arrays must be equally long, and the counts must add
  // up. Ten old couriers, two removed and one added have to give nine.
  if (!record_changes::leadsFrom(changes, last.records, workspace.recordsRevision()) ||
      last.center != workspace.centerId() || revisions.size() != n || last.looks.size() != last.ids.size() ||
      last.revisions.size() != last.ids.size() ||
      qsizetype(last.ids.size()) - changes.removed.size() + changes.added.size() != qsizetype(n))
    return std::nullopt;
  StripKeys next;
  next.records = workspace.recordsRevision();
  next.center = workspace.centerId();
  next.ids.resize(n);
  next.names.resize(n);
  next.looks.resize(n);
  next.revisions.assign(revisions.begin(), revisions.end());
  std::vector<bool> filled(n, false);
  // the place of a courier of this id in the list, once
  auto place = [&](const QString& id) -> qsizetype {
    const json::object* c = workspace.courier(id);
    const qsizetype k = c ? qsizetype(c - couriers.data()) : -1;
    if (k < 0 || k >= qsizetype(n) || filled[size_t(k)]) return -1;
    filled[size_t(k)] = true;
    return k;
  };
  QSet<QString> removed;
  for (const QString& id : changes.removed) removed.insert(id);
  std::vector<int> places(n, -1);
  // the places of the names stay while no name comes, goes or reads otherwise
  bool renamed = !changes.added.isEmpty() || !changes.removed.isEmpty();
  bool relooked = false;
  for (size_t j = 0; j < last.ids.size(); ++j) {
    if (!removed.isEmpty() && removed.contains(last.ids[j])) continue;
    const qsizetype k = place(last.ids[j]);
    if (k < 0) return std::nullopt;
    // A courier that only shifts, say because one before it was removed, counts as a move, since
    // keys are found by position.
    moved = moved || k != qsizetype(j);
    next.ids[size_t(k)] = last.ids[j];
    // a record of the same revision reads the same; a changed one that reads the same but
    // for its location keeps its name too
    const quint64 look = revisions[size_t(k)] == last.revisions[j] ? last.looks[j] : stripLook(couriers[size_t(k)]);
    next.looks[size_t(k)] = look;
    if (look == last.looks[j]) {
      next.names[size_t(k)] = last.names[j];
      places[size_t(k)] = last.nameOrder[j];
      continue;
    }
    // Set even if the name turns out the same, because the strip also reads status, availability
    // and phone from the record.
    relooked = true;
    next.names[size_t(k)] = keysOf(couriers[size_t(k)]).second;
    if (next.names[size_t(k)] == last.names[j])
      places[size_t(k)] = last.nameOrder[j];
    else
      renamed = true;
  }
  // Any addition has already set renamed, so the name places are worked out anew below and the -1
  // left in places for these couriers is not used.
  for (const QString& id : changes.added) {
    const qsizetype k = place(id);
    if (k < 0) return std::nullopt;
    std::tie(next.ids[size_t(k)], next.names[size_t(k)]) = keysOf(couriers[size_t(k)]);
    next.looks[size_t(k)] = stripLook(couriers[size_t(k)]);
  }
  if (std::find(filled.begin(), filled.end(), false) != filled.end()) return std::nullopt;
  moved = moved || renamed || relooked;
  if (renamed) {
    placeNames(next);
  } else {
    // Reached only if nobody came, left or changed name, so every place was carried over and no -1
    // remains.
    next.nameOrder = std::move(places);
  }
  return next;
}

}  // namespace

// Fills just the ids, names and name places, which is enough for sorting. Looks and revisions stay
// empty, and updateStripKeys() adds them when the keys are to be followed later.
void readStripKeys(StripKeys& keys, const std::vector<json::object>& couriers) {
  keys = {};
  keys.ids.reserve(couriers.size());
  keys.names.reserve(couriers.size());
  for (const auto& c : couriers) {
    auto [id, name] = keysOf(c);
    keys.ids.push_back(std::move(id));
    keys.names.push_back(std::move(name));
  }
  placeNames(keys);
}

// Hashes all members but the location, so a courier that merely moved on the map keeps its look
// and does not cause the strip to be sorted again.
quint64 stripLook(const json::object& courier) {
  quint64 h = 10;
  for (const auto& m : courier) {
    if (m.key() == "currentLocation") continue;
    h = content_hash::of(m.value(), content_hash::mixed(h, content_hash::bytes(m.key())));
  }
  return h;
}

// Tells whether the strip has to be built again. It is false when the revision and center are the
// same, and also when the records changed in nothing but locations; the keys then still take on
// the new revision. If the changes cannot be followed, everything is read again and the answer is
// true.
bool updateStripKeys(StripKeys& keys, const Workspace& workspace) {
  if (keys.records == workspace.recordsRevision() && keys.center == workspace.centerId()) return false;
  bool moved = false;
  if (auto next = followed(keys, workspace, moved)) {
    keys = std::move(*next);
    return moved;
  }
  const auto& couriers = workspace.couriers();
  readStripKeys(keys, couriers);
  keys.looks.reserve(couriers.size());
  for (const json::object& c : couriers) keys.looks.push_back(stripLook(c));
  keys.revisions.assign(workspace.courierRevisions().begin(), workspace.courierRevisions().end());
  // Keeps the revisions as long as the ids, which followed() requires on the next call.
  keys.revisions.resize(couriers.size());
  keys.records = workspace.recordsRevision();
  keys.center = workspace.centerId();
  return true;
}

std::vector<const json::object*> liveStripCouriers(const std::vector<json::object>& couriers,
                                                   const QHash<QString, int>& load, const QString& query) {
  StripKeys keys;
  readStripKeys(keys, couriers);
  return liveStripCouriers(couriers, keys, load, query);
}

// The keys must have been read from this very list, as ids, names and name places are taken by
// index. The result points into couriers and is valid only as long as that vector is left
// unchanged.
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
    // An offline courier still carrying a package stays in the strip; one without any is left out.
    if (offline && n < 1) continue;
    if (!q.isEmpty()) {
      bool hit = keys.names[k].contains(q);
      if (!hit && !digits.isEmpty()) {
        // Part of a phone number is enough, however it is spaced: "532 11" finds any phone whose
        // digits contain 53211. A member number has to match as a whole.
        hit = digitsOf(text(c, "phone")).contains(digits) || text(c, "memberNumber") == digits;
      }
      if (!hit) continue;
    }
    const bool finishing = map_presentation::finishingShift(c);
    kept.push_back({&c, n, finishing ? 1 : (offline ? 2 : 0), keys.nameOrder[k]});
  }
  // The heaviest load comes first. At equal load, couriers on normal duty (0) precede those
  // finishing their shift (1) and offline ones (2), then the name decides. The stable sort leaves
  // couriers with equal names in list order.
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

// The order of the tests matters: finishing a shift outranks being offline, and both outrank the
// load. With a capacity of 3, a load of 2 reads "Paketli" and 3 reads "Dolu". A load of 0 reads
// "Boşta" even if the capacity is 0.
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
  // A location turns stale after more than five minutes; at exactly 300000 ms it is still fresh. A
  // time ahead of now gives a negative age and counts as fresh.
  return now.toMSecsSinceEpoch() - *t > 300 * 1000 ? LocationAge::stale : LocationAge::fresh;
}

// For two packages of three the second line reads "Paketli · 2/3 paket". The location is mentioned
// only when missing or stale, and unread messages only from one upwards.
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
