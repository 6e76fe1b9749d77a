#include "features/map/map_markers.h"

#include "core/data.h"
#include "core/record_fields.h"
#include "features/map/courier_appearance.h"
#include "domain/order_sheet.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

namespace map_markers {

namespace {

using map_presentation::MapSpotKind;
using map_presentation::MapSpotMember;
using map_presentation::MapStackLabel;
using record_fields::code;
using record_fields::id;
using record_fields::text;

tilvex::LatLng latLng(const data::Point& p) { return {p.latitude, p.longitude}; }

std::optional<data::Point> pointAt(const Record& record, std::string_view a, std::string_view b = {}) {
  const json::value& first = data::member(record, a);
  return data::point(b.empty() ? first : data::member(first, b));
}

QString number(long long n) { return QString::number(n); }

// prefix + id in one allocation (thousands of marker ids per build)
QString joined(QLatin1StringView prefix, const QString& id) {
  QString s;
  s.reserve(prefix.size() + id.size());
  s.append(prefix).append(id);
  return s;
}

// A delivery point's markers as the last build that knew its order's revision drew them,
// with what they were drawn from, so that the next build takes them as they are when
// nothing of that changed.
struct DrawnDestinationMemo {
  struct Source {
    quint64 revision = 0;  // its order's content (its point and daily number)
    bool selected = false, related = false, half = false, named = false, routeNumbered = false;
    std::optional<int> stop;
    friend bool operator==(const Source&, const Source&) = default;
  };
  Source source;
  DeliveryPointMarker view;  // lift aside
  bool beside = false;       // it has a beside number
  tilvex::MarkerOverlay disc;
  tilvex::MarkerOverlay number;  // made with `lift` (none yet: no id)
  double lift = 0;
  quint64 build = 0;  // the build that drew them last, and where they stood in its list
  int discAt = -1, numberAt = -1;
};

// A courier's or restaurant's marker as the last build that drew it made it, with what it
// was made from (its picture's key and its position: the rest follows from its kind and
// id), and where it stood in that build's list; a build that would make the same takes it.
struct KeptMarker {
  map_tokens::ImageKey key;
  tilvex::LatLng position;
  tilvex::MarkerOverlay marker;  // none yet: no id
  quint64 build = 0;             // the build that drew it last (0: none)
  int at = -1;
};

// The texts one record id gives a build (its id, spot key and marker ids), made once per
// id and kept from build to build: a busy map would otherwise make thousands of them on
// every build. Looked up by the id's stored text; each build also notes here which of its
// lists (of the kind's orders) the id has.
struct IdTexts {
  std::string stored;  // the id's stored text (what the table looks it up by)
  QString id;
  QString spot;    // "courier:<id>"
  QString marker;  // "courier-<id>"
  QString second;  // "courier-name-<id>", "restaurant-name-<id>", "destination-number-<id>"
  mutable quint64 stamp = 0;  // the build that set slot
  mutable int slot = -1;
  mutable quint64 listed = 0;  // the build that found it listed
  // What the rules over the id's orders gave, by the revisions of those orders (ordersKey):
  // a restaurant's alert level, which holds from alertFrom until alertUntil (ms since the
  // epoch), and where a courier heads.
  mutable quint64 alertKey = 0;
  mutable qint64 alertFrom = 0, alertUntil = 0;
  mutable int alertLevel = 0;
  mutable quint64 headingKey = 0;
  mutable std::optional<data::Point> headingTarget;
  mutable std::unique_ptr<DrawnDestinationMemo> drawn;  // (an order's)
  mutable std::unique_ptr<KeptMarker[]> kept;           // (a courier's or restaurant's: pin, name)
  KeptMarker& keptMarker(int which) const {
    if (!kept) kept = std::make_unique<KeptMarker[]>(2);
    return kept[which];
  }
};

// The revisions of a list of orders in one number (0: unknown), for the rules kept by it.
quint64 ordersKey(const std::vector<const Record*>& orders, const MarkerInput& in) {
  if (!in.orderRevisions || in.orderRevisions->size() != in.orders->size()) return 0;
  quint64 h = 0x9E3779B97F4A7C15ULL ^ orders.size();
  for (const Record* o : orders) {
    h = (h ^ (*in.orderRevisions)[size_t(o - in.orders->data())]) * 0xff51afd7ed558ccdULL;
    h ^= h >> 32;
  }
  return h | 1;
}

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class IdTable {
 public:
  IdTable(MapSpotKind kind, QLatin1StringView marker, QLatin1StringView second)
      : kind_(kind), marker_(marker), second_(second) {}
  // Forgets what it knows between builds when it has grown large (records come and go).
  // Gives true when it did (what pointed at its texts is to be forgotten too).
  bool trim() {
    if (texts_.size() <= 60000) return false;
    texts_.clear();
    slots_.clear();
    return true;
  }
  const IdTexts& of(const json::value& idValue) {
    if (const json::string* s = idValue.if_string()) return of(std::string_view(s->data(), s->size()));
    const QByteArray utf8 = data::textOf(idValue).toUtf8();
    return of(std::string_view(utf8.constData(), size_t(utf8.size())));
  }
  const IdTexts& of(const QString& id) {
    const QByteArray utf8 = id.toUtf8();
    return of(std::string_view(utf8.constData(), size_t(utf8.size())));
  }
  // (an open-addressed index over stable storage: tens of thousands of look-ups a build)
  const IdTexts& of(std::string_view stored) {
    const size_t hash = std::hash<std::string_view>{}(stored);
    if (slots_.empty()) slots_.resize(1024);
    for (size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[i];
      if (!slot.texts) break;
      if (slot.hash == hash && slot.texts->stored == stored) return *slot.texts;
    }
    IdTexts& t = texts_.emplace_back();
    t.stored = std::string(stored);
    t.id = QString::fromUtf8(stored.data(), qsizetype(stored.size()));
    t.spot = map_presentation::spotKey(kind_, t.id);
    t.marker = joined(marker_, t.id);
    t.second = joined(second_, t.id);
    if (texts_.size() * 2 > slots_.size()) {
      std::vector<Slot> old(slots_.size() * 2);
      old.swap(slots_);
      for (const Slot& slot : old) {
        if (slot.texts) place(slot);
      }
    }
    place({hash, &t});
    return t;
  }

 private:
  struct Slot {
    size_t hash = 0;
    IdTexts* texts = nullptr;
  };
  void place(const Slot& entry) {
    size_t i = entry.hash & (slots_.size() - 1);
    while (slots_[i].texts) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = entry;
  }

  MapSpotKind kind_;
  QLatin1StringView marker_, second_;
  std::deque<IdTexts> texts_;  // stable: builds keep pointers to them
  std::vector<Slot> slots_;    // a power of two, at most half full
};

// The members of an order the build reads, found in one pass over it.
struct OrderMembers {
  const json::value* status = nullptr;
  const json::value* id = nullptr;
  const json::value* courier = nullptr;     // activeCourierId
  const json::value* restaurant = nullptr;  // restaurantId
  const json::value* dropoff = nullptr;
  const json::value* dailyNumber = nullptr;
};

OrderMembers orderMembers(const Record& order) {
  OrderMembers m;
  for (const auto& member : order) {
    const std::string_view key(member.key().data(), member.key().size());
    const json::value* v = &member.value();
    switch (key.size()) {
      case 2: if (key == "id") m.id = v; break;
      case 6: if (key == "status") m.status = v; break;
      case 7: if (key == "dropoff") m.dropoff = v; break;
      case 11: if (key == "dailyNumber") m.dailyNumber = v; break;
      case 12: if (key == "restaurantId") m.restaurant = v; break;
      case 15: if (key == "activeCourierId") m.courier = v; break;
      default: break;
    }
  }
  return m;
}

const json::value& orNull(const json::value* v) {
  static const json::value kNull;
  return v ? *v : kNull;
}

// A member's id text as the id tables read it.
const IdTexts& idOf(IdTable& table, const Record& record, std::string_view key) {
  static const json::value kNull;
  const json::value* v = record.if_contains(key);
  return table.of(v ? *v : kNull);
}

// What a build reads of one order, none of it pointing into the record: a refresh gives
// new records, and an order whose content revision is the same gives the same facts.
struct OrderFacts {
  const IdTexts* id = nullptr;
  const IdTexts* courier = nullptr;     // activeCourierId
  const IdTexts* restaurant = nullptr;  // restaurantId
  std::optional<data::Point> dropoff;
  long long dailyNumber = 0;
  bool active = false;   // neither delivered nor cancelled
  bool waiting = false;  // waits for a courier
  // whether the id is in the listed set of listedRound (see OrderFactsMemo::listed)
  mutable quint64 listedRound = 0;
  mutable bool isListed = false;
};

OrderFacts factsOf(const Record& o, IdTable& courierIds, IdTable& restaurantIds, IdTable& orderIds) {
  const OrderMembers members = orderMembers(o);
  OrderFacts f;
  f.id = &orderIds.of(orNull(members.id));
  f.courier = &courierIds.of(orNull(members.courier));
  f.restaurant = &restaurantIds.of(orNull(members.restaurant));
  const json::string* status = members.status ? members.status->if_string() : nullptr;
  f.active = !(status && (*status == "DELIVERED" || *status == "CANCELLED"));
  if (!f.active) return f;
  f.waiting = map_presentation::waitingForCourier(members.courier, members.status);
  f.dropoff = data::point(data::member(orNull(members.dropoff), "point"));
  f.dailyNumber = data::integer(orNull(members.dailyNumber));
  return f;
}

// The facts of the last build's orders by their revisions, so that the next build reads
// only the orders that changed; and whether each order is in the listed set, kept while
// the set is the same.
class OrderFactsMemo {
 public:
  // The facts of `orders` in their order (revisions: theirs, or none when unknown).
  const std::vector<OrderFacts>& read(const std::vector<Record>& orders, const std::vector<quint64>* revisions,
                                      IdTable& courierIds, IdTable& restaurantIds, IdTable& orderIds) {
    if (!revisions) {  // read afresh, the facts kept for builds that know them left alone
      unknown_.clear();
      unknown_.reserve(orders.size());
      for (const auto& o : orders) unknown_.push_back(factsOf(o, courierIds, restaurantIds, orderIds));
      return unknown_;
    }
    // the same orders again (facts read ahead of their build): the facts stand
    if (facts_.size() == orders.size() && revisions->size() == revisions_.size() &&
        std::equal(revisions->begin(), revisions->end(), revisions_.begin(),
                   [](quint64 a, quint64 b) { return a && a == b; }))
      return facts_;
    std::vector<OrderFacts>& next = spare_;
    next.clear();
    next.reserve(orders.size());
    bool indexed = false;  // the last facts' rows by revision, made at the first order not where it was
    for (size_t row = 0; row < orders.size(); ++row) {
      const quint64 revision = (*revisions)[row];
      const OrderFacts* known = nullptr;
      if (revision) {
        if (row < revisions_.size() && revisions_[row] == revision) {
          known = &facts_[row];
        } else {
          if (!indexed) {
            index();
            indexed = true;
          }
          if (const int at = rowOf(revision); at >= 0) known = &facts_[size_t(at)];
        }
      }
      next.push_back(known ? *known : factsOf(orders[row], courierIds, restaurantIds, orderIds));
    }
    facts_.swap(next);
    revisions_ = *revisions;
    return facts_;
  }
  // The listed set of this build (a set shared with the last one compares at once).
  void list(const QSet<QString>& listedIds) {
    if (listedIds == listedIds_) return;
    listedIds_ = listedIds;
    ++round_;
  }
  bool listed(const OrderFacts& f) const {
    if (f.listedRound != round_) {
      f.listedRound = round_;
      f.isListed = listedIds_.contains(f.id->id);
    }
    return f.isListed;
  }

 private:
  // an open-addressed table of the rows of revisions_ (a power of two, at most half full)
  void index() {
    size_t size = 16;
    while (size < revisions_.size() * 2) size *= 2;
    slots_.assign(size, {0, -1});
    for (size_t k = 0; k < revisions_.size(); ++k) {
      if (!revisions_[k]) continue;
      size_t i = hashed(revisions_[k]) & (size - 1);
      while (slots_[i].second >= 0) i = (i + 1) & (size - 1);
      slots_[i] = {revisions_[k], int(k)};
    }
  }
  int rowOf(quint64 revision) const {
    for (size_t i = hashed(revision) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].second < 0) return -1;
      if (slots_[i].first == revision) return slots_[i].second;
    }
  }
  static size_t hashed(quint64 v) { return size_t((v ^ (v >> 29)) * 0xbf58476d1ce4e5b9ULL >> 16); }

  std::vector<OrderFacts> facts_, spare_, unknown_;
  std::vector<quint64> revisions_;  // theirs
  std::vector<std::pair<quint64, int>> slots_;
  QSet<QString> listedIds_;
  quint64 round_ = 1;
};

// Texts kept by the stored text they come from (names, numbers): a build reads the same
// few hundred of them every time.
template <class Made>
class TextMemo {
 public:
  template <class Make>
  const Made& of(std::string_view stored, Make&& make) {
    if (auto it = known_.find(stored); it != known_.end()) return it->second;
    if (known_.size() > 20000) known_.clear();
    return known_.emplace(std::string(stored), make()).first->second;
  }

 private:
  std::unordered_map<std::string, Made, TextHash, std::equal_to<>> known_;
};

// The decimal text of a daily number, kept for the small ones every build shows.
QString numberText(long long n) {
  thread_local std::vector<QString> known;
  if (n < 0 || n >= 100000) return number(n);
  if (known.size() <= size_t(n)) known.resize(size_t(n) + 1);
  QString& t = known[size_t(n)];
  if (t.isNull()) t = number(n);
  return t;
}

constexpr double kRatio = 2;  // the pixel ratio the pictures are drawn at

// The markers a build makes, one function each where a move in place remakes them too.
// token.heading: rounded
map_tokens::ImageKey courierPinKey(const CourierMapToken& token) {
  return {5, qHashMulti(0, int(token.metrics.detail), token.appearance.color.rgba(), token.appearance.opacity,
                        token.packageCount, token.unreadCount, token.grown, token.growth,
                        token.heading ? *token.heading : -1000.0, token.rank.value_or(-1))};
}

tilvex::MarkerOverlay courierPinMarker(const QString& id, const data::Point& p, const CourierMapToken& token) {
  const map_tokens::ImageKey key = courierPinKey(token);
  tilvex::MarkerOverlay m;
  m.id = id;
  m.position = latLng(p);
  m.picture = map_tokens::cachedPicture(
      key, [&] { return map_tokens::canvasSize(map_tokens::kCourierBox, kRatio); },
      [token](double r) { return token.render(r); });
  m.offset = QPointF(0, -(map_tokens::kCourierTipY - map_tokens::kCourierBox.height() / 2));
  return m;
}

// A name label: its picture kept by key, drawn from the view (a courier's or restaurant's).
template <class View>
tilvex::MarkerOverlay labelMarker(const QString& id, const data::Point& p, const map_tokens::ImageKey& key,
                                  const View& view) {
  tilvex::MarkerOverlay m;
  m.id = id;
  m.position = latLng(p);
  m.picture = map_tokens::cachedLabelPicture(
      key, [&] { return map_tokens::canvasSize(view.box(), kRatio); }, [&] { return view.plate(); },
      [view](double r) { return view.render(r); });
  m.tappable = false;
  return m;
}

map_tokens::ImageKey courierNameKey(const CourierMapName& name) {
  return {1, qHashMulti(0, name.fullName, name.packageCount, name.capacity, int(name.metrics.detail), name.grown,
                        name.growth, name.opacity, name.lift)};
}

tilvex::MarkerOverlay courierNameMarker(const QString& id, const data::Point& p, const CourierMapName& name) {
  tilvex::MarkerOverlay m = labelMarker(id, p, courierNameKey(name), name);
  m.alignment = Qt::AlignBottom | Qt::AlignHCenter;
  return m;
}

map_tokens::ImageKey restaurantNameKey(const RestaurantMapName& view) {
  return {2, qHashMulti(0, view.name, view.scale, view.lift)};
}

tilvex::MarkerOverlay restaurantNameMarker(const QString& id, const data::Point& p, const RestaurantMapName& view) {
  return labelMarker(id, p, restaurantNameKey(view), view);
}

map_tokens::ImageKey restaurantPinKey(const RestaurantMapToken& token) {
  return {6, qHashMulti(0, token.waitingCount, token.alertLevel, token.focused, token.emphasized, token.half)};
}

tilvex::MarkerOverlay restaurantPinMarker(const QString& id, const data::Point& p, const RestaurantMapToken& token) {
  tilvex::MarkerOverlay m;
  m.id = id;
  m.position = latLng(p);
  m.picture = map_tokens::cachedPicture(
      restaurantPinKey(token), [&] { return map_tokens::canvasSize(QSizeF(32, 32), kRatio); },
      [token](double r) { return token.render(r); });
  m.offset = QPointF(5, 5);  // the 22 px box sits at the top left of a 32 px image
  return m;
}

// The number beside a delivery point (view.besideNumber() not empty).
tilvex::MarkerOverlay destinationNumberMarker(const QString& id, const data::Point& p, const DeliveryPointMarker& view) {
  const QString beside = view.besideNumber();
  tilvex::MarkerOverlay num;
  num.id = id;
  num.position = latLng(p);
  num.picture = map_tokens::cachedPicture(
      map_tokens::ImageKey{4, qHash(beside)}, [&] { return map_tokens::canvasSize(view.besideNumberBox(), kRatio); },
      [view](double r) { return view.renderBesideNumber(r); });
  num.alignment = Qt::AlignLeft | Qt::AlignVCenter;
  num.offset = QPointF(view.size() / 2 + 2, -view.lift);
  num.tappable = false;
  return num;
}

using RecordSlots = std::shared_ptr<std::vector<const Record*>>;

}  // namespace

QSet<QString> selectedIds(const MarkerInput& in) {
  QSet<QString> ids = in.selectedOrderIds;
  if (in.focusedOrder) ids.insert(id(*in.focusedOrder));
  return ids;
}

RouteStops numberedCourierStops(const MarkerInput& in) {
  if (!in.courierId || in.restaurantId || in.focusedOrder || !in.couriers || !in.orders) return {};
  const Record* courier = nullptr;
  for (const auto& c : *in.couriers) {
    if (id(c) == *in.courierId) {
      courier = &c;
      break;
    }
  }
  if (!courier) return {};
  QHash<QString, const Record*> byId;
  order_sheet::OrderList all;
  all.reserve(in.orders->size());
  for (const auto& o : *in.orders) {
    all.push_back(&o);
    byId.insert(id(o), &o);
  }
  // the extra orders are numbered in the order they were selected
  QStringList wanted;
  QSet<QString> taken;
  for (const QString& oid : in.selectionOrder) {
    if (in.selectedOrderIds.contains(oid) && !taken.contains(oid)) {
      wanted.push_back(oid);
      taken.insert(oid);
    }
  }
  QStringList unordered;
  for (const QString& oid : in.selectedOrderIds) {
    if (!taken.contains(oid)) unordered.push_back(oid);
  }
  unordered.sort();
  wanted += unordered;
  QStringList extra;
  for (const QString& oid : wanted) {
    const Record* o = byId.value(oid);
    if (o && text(*o, "activeCourierId") != *in.courierId) extra.push_back(oid);
  }
  const Record* projection = nullptr;
  if (in.routeProjection && text(*in.routeProjection, "courierId") == *in.courierId) projection = in.routeProjection;
  RouteStops stops = order_sheet::courierMapStops(*courier, all, extra, projection);
  if (stops.size() < 2) return {};
  return stops;
}

QHash<QString, int> destinationRanks(const RouteStops& stops) {
  QHash<QString, int> ranks;
  for (size_t i = 0; i < stops.size(); ++i) {
    if (!stops[i].isPickup()) ranks.insert(stops[i].orderId, static_cast<int>(i) + 1);
  }
  return ranks;
}

bool locationStale(const Record& courier, const QDateTime& now) {
  const json::value& at = data::member(data::member(courier, "currentLocation"), "recordedAt");
  if (!at.is_string()) return true;
  const QDateTime t = QDateTime::fromString(data::textOf(at), Qt::ISODateWithMs);
  if (!t.isValid()) return true;
  return t.msecsTo(now) > 300 * 1000;
}

QString alertText(int level) {
  switch (level) {
    case 1: return QStringLiteral("Paket hazır, kurye bekleniyor");
    case 2: return QStringLiteral("Kurye ataması gecikiyor");
    case 3: return QStringLiteral("Kurye ataması 15 dakikadan fazla gecikti");
    default: return {};
  }
}

QString courierTooltip(const Record& courier, std::optional<int> rank, long long packageCount, long long capacity,
                       long long unread, bool hasHeading, const QDateTime& now) {
  QString t;
  if (rank) t += number(*rank) + QStringLiteral(". ");
  t += text(courier, "fullName");
  t += QStringLiteral(" · ") + number(packageCount) + u'/' + number(capacity) + QStringLiteral(" paket");
  if (map_presentation::finishingShift(courier)) t += QStringLiteral(" · Vardiya bitiriyor");
  if (locationStale(courier, now)) t += QStringLiteral("\nKonum güncel değil");
  if (unread >= 1) t += u'\n' + number(unread) + QStringLiteral(" okunmamış mesaj");
  if (hasHeading) t += QStringLiteral("\nYön: son teslimat noktası");
  return t;
}

QString restaurantTooltip(const Record& restaurant, long long waiting, int alertLevel) {
  QString t = text(restaurant, "name") + QStringLiteral(" · ") + number(waiting) + QStringLiteral(" atama bekleyen paket");
  const QString alert = alertText(alertLevel);
  if (!alert.isEmpty()) t += u'\n' + alert;
  return t;
}

QString destinationTooltip(const Record& order) {
  const json::value& full = data::member(data::member(order, "dropoff"), "fullText");
  const QString address = full.is_null() ? QStringLiteral("Adres bilgisi yok") : data::textOf(full);
  return order_sheet::orderShortCode(order) + QStringLiteral(" · ") + data::label(text(order, "status")) + u'\n' +
         address;
}

namespace {

// What builds keep from one to the next on their thread: the id texts of every kind, the
// number of builds (each build's stamp), the round of the id tables (a table that forgets
// its entries starts a new one) and the orders' facts.
struct BuildTables {
  IdTable courierIds{MapSpotKind::courier, QLatin1StringView("courier-"), QLatin1StringView("courier-name-")};
  IdTable restaurantIds{MapSpotKind::restaurant, QLatin1StringView("restaurant-"), QLatin1StringView("restaurant-name-")};
  IdTable orderIds{MapSpotKind::destination, QLatin1StringView("destination-"), QLatin1StringView("destination-number-")};
  quint64 builds = 0;
  quint64 idRound = 1;
  OrderFactsMemo factsMemo;
};

BuildTables& buildTables() {
  thread_local BuildTables tables;
  return tables;
}

}  // namespace

void prepare(const MarkerInput& in) {
  if (in.standalone || !in.couriers || !in.restaurants || !in.orders || !in.orderRevisions ||
      in.orderRevisions->size() != in.orders->size())
    return;
  BuildTables& tables = buildTables();
  tables.factsMemo.read(*in.orders, in.orderRevisions, tables.courierIds, tables.restaurantIds, tables.orderIds);
}

MarkerBuild build(const MarkerInput& in) {
  MarkerBuild out;
  const double ratio = kRatio;
  out.detail = in.detail;
  out.rotation = in.rotation;
  auto pinMarker = [&] {
    if (!in.pin) return;
    tilvex::MarkerOverlay pin;
    pin.id = QStringLiteral("pin");
    pin.position = latLng(*in.pin);
    pin.picture = map_tokens::cachedPicture(
        map_tokens::ImageKey{8, 0}, [&] { return map_tokens::canvasSize(QSizeF(140, 60), ratio); },
        [](double r) { return map_tokens::selectedPointPin(r); });
    pin.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    pin.keepUpright = false;
    pin.tappable = false;
    out.markers.push_back(std::move(pin));
    out.pinTarget = true;
  };
  if (in.standalone || !in.couriers || !in.restaurants || !in.orders) {
    pinMarker();
    return out;
  }
  const bool showLive = !in.zonesOnly;
  const QSet<QString> selected = selectedIds(in);
  out.tooltipNow = std::make_shared<QDateTime>(in.now);
  out.alertsSteadyUntil = std::numeric_limits<qint64>::max();
  static const Record kEmpty;
  const Record& center = in.center ? *in.center : kEmpty;

  // the id texts of every kind, kept across builds; this build's stamp marks the lists
  // of orders it files under an id
  BuildTables& tables = buildTables();
  IdTable& courierIds = tables.courierIds;
  IdTable& restaurantIds = tables.restaurantIds;
  IdTable& orderIds = tables.orderIds;
  const quint64 stamp = ++tables.builds;
  out.stamp = stamp;
  const bool idsCleared = courierIds.trim() | restaurantIds.trim() | orderIds.trim();
  if (idsCleared) ++tables.idRound;
  const quint64 idRound = tables.idRound;

  // 2. active orders by courier and by restaurant
  // what the build reads of each order, kept by the order's content revision from build
  // to build (a refresh brings thousands of orders, most of them as they were)
  const bool revisionsKnown = in.orderRevisions && in.orderRevisions->size() == in.orders->size();
  OrderFactsMemo& factsMemo = tables.factsMemo;
  if (idsCleared) factsMemo = {};
  const std::vector<OrderFacts>& facts =
      factsMemo.read(*in.orders, revisionsKnown ? in.orderRevisions : nullptr, courierIds, restaurantIds, orderIds);
  struct ActiveOrder {
    const Record* record;
    const OrderFacts* facts;
  };
  std::vector<ActiveOrder> activeOrders;
  activeOrders.reserve(in.orders->size());
  // an id's orders: the list at its slot when its stamp is this build's (the lists are
  // kept from build to build, emptied as they are taken again)
  thread_local std::vector<std::vector<const Record*>> courierOrders, restaurantOrders;
  size_t courierLists = 0, restaurantLists = 0;
  // and, beside each restaurant's list, how many of its orders wait for a courier
  std::vector<long long> restaurantWaiting;
  auto file = [stamp](const IdTexts& key, std::vector<std::vector<const Record*>>& lists, size_t& used,
                      const Record* o) {
    if (key.stamp != stamp) {
      key.stamp = stamp;
      key.slot = static_cast<int>(used++);
      if (lists.size() < used) lists.emplace_back();
      else lists[size_t(key.slot)].clear();
    }
    lists[size_t(key.slot)].push_back(o);
    return size_t(key.slot);
  };
  auto ordersOf = [stamp](const IdTexts& key, const std::vector<std::vector<const Record*>>& lists)
      -> const std::vector<const Record*>* { return key.stamp == stamp ? &lists[size_t(key.slot)] : nullptr; };
  for (size_t row = 0; row < in.orders->size(); ++row) {
    const OrderFacts& f = facts[row];
    if (!f.active) continue;
    const Record* o = &(*in.orders)[row];
    activeOrders.push_back({o, &f});
    file(*f.courier, courierOrders, courierLists, o);
    const size_t slot = file(*f.restaurant, restaurantOrders, restaurantLists, o);
    if (slot >= restaurantWaiting.size()) restaurantWaiting.resize(slot + 1, 0);
    if (f.waiting) ++restaurantWaiting[slot];
  }

  // 3. relations: a selection wins over any focus, a courier over a restaurant
  const std::optional<QString> gatedCourier = selected.isEmpty() ? in.focusedCourierId : std::nullopt;
  const std::optional<QString> gatedRestaurant = selected.isEmpty() ? in.focusedRestaurantId : std::nullopt;
  QSet<QString> relatedCouriers, relatedRestaurants, relatedOrders;
  for (const ActiveOrder& a : activeOrders) {
    const Record* o = a.record;
    const QString& c = a.facts->courier->id;
    const QString& oid = a.facts->id->id;
    const QString& rid = a.facts->restaurant->id;
    if (!selected.isEmpty()) {
      if (selected.contains(oid)) {
        relatedRestaurants.insert(rid);
        if (!c.isEmpty()) relatedCouriers.insert(c);
      }
    } else if (gatedCourier) {
      if (c == *gatedCourier) {
        relatedOrders.insert(oid);
        const auto status = code(*o, "status");
        if (status == "ASSIGNED" || status == "EN_ROUTE_TO_PICKUP" || status == "AT_PICKUP") relatedRestaurants.insert(rid);
      }
    } else if (gatedRestaurant) {
      if (rid == *gatedRestaurant) {
        relatedOrders.insert(oid);
        if (!c.isEmpty()) relatedCouriers.insert(c);
      }
    }
  }

  // 4. listed records (every fetched order)
  // (marked on the id texts: this build's stamp)
  if (!in.listedOrderIds.isEmpty()) {
    factsMemo.list(in.listedOrderIds);
    for (const OrderFacts& f : facts) {
      if (!factsMemo.listed(f)) continue;
      f.id->listed = stamp;
      f.restaurant->listed = stamp;
      if (!f.courier->id.isEmpty()) f.courier->listed = stamp;
    }
  }
  auto listed = [stamp](const IdTexts& t) { return t.listed == stamp; };

  // 5. record rules
  auto courierFocused = [&](const QString& cid) { return in.focusedCourierId && *in.focusedCourierId == cid; };
  auto restaurantFocused = [&](const QString& rid) { return in.focusedRestaurantId && *in.focusedRestaurantId == rid; };

  // the names every build shows, kept by their stored text
  struct CourierName {
    QString fullName;
    QString label;
  };
  thread_local TextMemo<CourierName> courierNames;
  thread_local TextMemo<QString> restaurantNames;

  // 6. couriers
  struct DrawnCourier {
    const Record* record;
    const IdTexts* ids;
    data::Point point;
    long long packages;
    const std::vector<const Record*>* orders;
    const CourierName* name;
    size_t index;  // in the input
    bool focused, grown, half, finishing;  // the record rules, read once
    const QString& id() const { return ids->id; }
  };
  auto courierTierOf = [](const DrawnCourier& c) {
    if (c.grown) return MapMarkerTier::full;
    return c.half ? MapMarkerTier::half : MapMarkerTier::normal;
  };
  std::vector<DrawnCourier> couriers;
  out.courierPlaces.resize(in.couriers->size());
  for (size_t i = 0; i < in.couriers->size(); ++i) out.courierPlaces[i].point = pointAt((*in.couriers)[i], "currentLocation");
  if (showLive) {
    couriers.reserve(in.couriers->size());
    for (size_t index = 0; index < in.couriers->size(); ++index) {
      const Record& c = (*in.couriers)[index];
      const IdTexts& ids = idOf(courierIds, c, "id");
      const QString& cid = ids.id;
      const auto* orders = ordersOf(ids, courierOrders);
      const long long packages = orders ? static_cast<long long>(orders->size()) : 0;
      if (!map_presentation::courierOnMap(c, packages)) continue;
      const bool focused = courierFocused(cid);
      const bool grown = focused || relatedCouriers.contains(cid);
      const bool pinned = grown || in.courierRanks.contains(cid);
      if (!in.filter.courier(packages, pinned)) continue;
      const auto& p = out.courierPlaces[index].point;
      if (!p) continue;
      const json::value& fullName = data::member(c, "fullName");
      const CourierName* name = nullptr;
      if (const json::string* stored = fullName.if_string()) {
        name = &courierNames.of(std::string_view(stored->data(), stored->size()), [&] {
          const QString full = data::textOf(fullName);
          return CourierName{full, map_presentation::courierMapLabel(full)};
        });
      } else {
        const QByteArray utf8 = data::textOf(fullName).toUtf8();
        name = &courierNames.of(std::string_view(utf8.constData(), size_t(utf8.size())), [&] {
          const QString full = data::textOf(fullName);
          return CourierName{full, map_presentation::courierMapLabel(full)};
        });
      }
      couriers.push_back({&c, &ids, *p, packages, orders, name, index, focused, grown,
                          !grown && listed(ids), map_presentation::finishingShift(c)});
    }
  }
  // 7. the capacity every courier look and text uses
  const long long capacity = data::automaticCourierCapacity(json::value(center));
  out.capacity = capacity;
  // the two looks of the centre, read once per build
  const Record plainCourier;
  const CourierAppearance assignableLook = CourierAppearance::from(center, plainCourier, 0);
  const CourierAppearance fullLook = CourierAppearance::from(center, plainCourier, capacity);
  auto appearanceOf = [&](const DrawnCourier& courier) {
    CourierAppearance a = courier.packages >= capacity ? fullLook : assignableLook;
    if (courier.finishing) a.color = map_appearance::kFinishingColor;
    return a;
  };

  // 8. restaurants, the focused one last
  struct DrawnRestaurant {
    const Record* record;
    const IdTexts* ids;
    data::Point point;
    const std::vector<const Record*>* orders;
    long long waiting;  // of its orders, those waiting for a courier
    QString shortName;
    bool focused, related, listed;  // the record rules, read once
    bool hasPackages() const { return orders != nullptr; }
    bool emphasized() const { return !focused && related; }
    bool half() const { return !focused && !related && listed; }
    double scale() const { return focused ? 1.8 : emphasized() ? 1.6 : half() ? restaurantHalfScale : 1.0; }
    MapMarkerTier tier() const {
      if (focused || emphasized()) return MapMarkerTier::full;
      return half() ? MapMarkerTier::half : MapMarkerTier::normal;
    }
    const QString& id() const { return ids->id; }
  };
  std::vector<DrawnRestaurant> restaurants;
  if (showLive) {
    restaurants.reserve(in.restaurants->size());
    for (const auto& r : *in.restaurants) {
      const IdTexts& ids = idOf(restaurantIds, r, "id");
      const QString& rid = ids.id;
      const auto* orders = ordersOf(ids, restaurantOrders);
      const bool has = orders != nullptr;
      if (!has && code(r, "status") != "ACTIVE") continue;
      const auto p = pointAt(r, "pickupAddress", "point");
      if (!p) continue;
      const bool focused = restaurantFocused(rid), related = relatedRestaurants.contains(rid);
      const bool pinned = focused || related;
      if (!in.filter.restaurant(has, pinned)) continue;
      const json::value& name = data::member(r, "name");
      QString shortName;
      if (const json::string* stored = name.if_string()) {
        shortName = restaurantNames.of(std::string_view(stored->data(), stored->size()),
                                       [&] { return order_sheet::restaurantMapName(data::textOf(name)); });
      } else {
        shortName = order_sheet::restaurantMapName(data::textOf(name));
      }
      restaurants.push_back({&r, &ids, *p, orders, has ? restaurantWaiting[size_t(ids.slot)] : 0, std::move(shortName), focused, related, listed(ids)});
    }
    std::stable_partition(restaurants.begin(), restaurants.end(),
                          [&](const DrawnRestaurant& r) { return !r.focused; });
  }

  // 9. numbered stops
  out.numberedStops = numberedCourierStops(in);
  out.destinationRanks = destinationRanks(out.numberedStops);
  const QHash<QString, int>& ranks = out.destinationRanks;

  // 10. delivery points
  struct DrawnDestination {
    const Record* record;
    const IdTexts* ids;
    data::Point point;
    bool pinned;
    int layer;
    DeliveryPointMarker view;  // filled once the ranks are known
    long long dailyNumber = 0;
    bool selected = false, related = false, listed = false;
    quint64 revision = 0;  // its order's (0: unknown)
    DrawnDestinationMemo::Source source;  // what its markers are made from
    bool beside = false;                   // it has a beside number
    const QString& id() const { return ids->id; }
  };
  std::vector<DrawnDestination> destinations;
  if (showLive) {
    destinations.reserve(activeOrders.size());
    for (const ActiveOrder& a : activeOrders) {
      const Record* o = a.record;
      const OrderFacts& f = *a.facts;
      if (!f.dropoff) continue;
      const QString& oid = f.id->id;
      const bool isSelected = selected.contains(oid);
      const bool isRelated = relatedOrders.contains(oid);
      const bool isRanked = ranks.contains(oid);
      const bool carried = in.focusedCourierId && f.courier->id == *in.focusedCourierId;
      const bool pinned = isSelected || isRelated || isRanked || carried;
      if (!in.filter.destination(pinned)) continue;
      const quint64 revision = revisionsKnown ? (*in.orderRevisions)[size_t(o - in.orders->data())] : 0;
      destinations.push_back({o, f.id, *f.dropoff, pinned, isSelected ? 3 : isRelated ? 2 : isRanked ? 1 : 0, {},
                              f.dailyNumber, isSelected, isRelated, listed(*f.id), revision, {}, false});
    }
  }

  // 11. spot members
  const size_t drawn = couriers.size() + restaurants.size() + destinations.size();
  out.members.reserve(drawn);
  std::vector<const Record*>& memberRecords = *out.memberRecords;
  memberRecords.reserve(drawn);
  out.memberRows.reserve(drawn);
  out.memberIds.reserve(drawn);
  out.idRound = idRound;
  auto addMember = [&](MapSpotKind kind, const IdTexts& ids, const data::Point& point, const Record* record, size_t row) {
    out.memberIds.push_back(&ids);
    out.members.push_back({kind, ids.id, point, ids.spot});
    memberRecords.push_back(record);
    out.memberRows.push_back(static_cast<quint32>(row));
  };
  for (const auto& c : couriers) {
    MarkerBuild::CourierPlace& place = out.courierPlaces[c.index];
    place.drawn = true;
    place.member = static_cast<int>(out.members.size());
    addMember(MapSpotKind::courier, *c.ids, c.point, c.record, c.index);
  }
  for (const auto& r : restaurants) addMember(MapSpotKind::restaurant, *r.ids, r.point, r.record, size_t(r.record - in.restaurants->data()));
  for (const auto& d : destinations)
    addMember(MapSpotKind::destination, *d.ids, d.point, d.record, size_t(d.record - in.orders->data()));
  // the same members as the shown build's (a refresh that moved or changed some but
  // brought or took none) find theirs by the same keys
  if (in.shown && in.shown->idRound == idRound && in.shown->memberIds == out.memberIds) {
    out.memberAt = in.shown->memberAt;
    out.markerMember = in.shown->markerMember;
    if (in.shown->source && in.shown->source->input.hasOrderOpen == in.hasOrderOpen) out.openable = in.shown->openable;
  }
  if (out.memberAt.isEmpty() && !out.members.empty()) {
    out.memberAt.reserve(qsizetype(drawn));
    out.markerMember.reserve(qsizetype(drawn));
    for (size_t k = 0; k < out.memberIds.size(); ++k) {
      const IdTexts* ids = static_cast<const IdTexts*>(out.memberIds[k]);
      out.memberAt.insert(ids->spot, static_cast<int>(k));
      out.markerMember.insert(ids->marker, static_cast<int>(k));
    }
  }
  out.targetFacts.assign(drawn, {});
  if (in.hasOrderOpen && out.openable.isEmpty() && !destinations.empty()) {
    out.openable.reserve(qsizetype(destinations.size()));
    for (const auto& d : destinations) out.openable.insert(d.ids->spot);
  }
  std::vector<data::Point> memberPoints;
  memberPoints.reserve(out.members.size());
  for (const auto& m : out.members) memberPoints.push_back(m.point);
  out.memberGroups = map_presentation::nearnessGroups(memberPoints);
  const std::vector<std::vector<int>>& memberGroups = out.memberGroups;
  out.spotGroups.assign(out.members.size(), nullptr);
  map_presentation::placeSpotGroups(out.members, memberGroups, out.spotGroups);

  // 12. names and numbers
  const bool namesShow = in.detail != MapDetail::overview;
  const MapMetrics metrics{in.detail};
  auto courierNamed = [&](const DrawnCourier& c) { return in.filter.courierName(c.packages, c.grown); };
  auto restaurantNamed = [&](const DrawnRestaurant& r) {
    return in.filter.restaurantName(r.hasPackages(), r.focused || r.related);
  };
  for (auto& d : destinations) {
    DrawnDestinationMemo::Source& source = d.source;
    source.revision = d.revision;
    source.selected = d.selected;
    source.related = d.related;
    source.half = d.listed;
    source.named = d.dailyNumber > 0 && in.filter.destinationName(d.pinned);
    if (auto it = ranks.constFind(d.id()); it != ranks.constEnd()) {
      source.stop = *it;
      source.routeNumbered = true;
    }
    // drawn as the last build drew it: its view and markers are taken from there
    if (const DrawnDestinationMemo* memo = d.ids->drawn.get(); d.revision && memo && memo->source == source) {
      d.view = memo->view;
      d.beside = memo->beside;
      continue;
    }
    DeliveryPointMarker& m = d.view;
    m.id = d.id();
    if (source.named) m.numberText = numberText(d.dailyNumber);
    m.stopNumber = source.stop;
    m.routeNumbered = source.routeNumbered;
    m.selected = d.selected;
    m.related = d.related;
    m.half = d.listed;
    d.beside = !m.besideNumber().isEmpty();
    if (d.revision) {
      std::unique_ptr<DrawnDestinationMemo>& memo = d.ids->drawn;
      if (!memo) memo = std::make_unique<DrawnDestinationMemo>();
      *memo = DrawnDestinationMemo{};
      memo->source = source;
      memo->view = m;
      memo->beside = d.beside;
    }
  }

  // 13. labels to stack (kept in the build: a move in place stacks them again)
  std::vector<MapStackLabel>& labels = out.labels;
  labels.reserve(couriers.size() + restaurants.size() + destinations.size());
  for (const auto& c : couriers) {
    const bool grown = c.grown || c.half;
    const double growth = c.half ? 0.5 : 1;
    const double bottom = CourierMapName::bottomAbove(metrics, grown, growth);
    labels.push_back({MapSpotKind::courier, c.id(), c.point, namesShow && courierNamed(c), bottom, bottom, c.name->label, 0});
  }
  for (const auto& r : restaurants) {
    const QString& name = r.shortName;
    const double bottom = r.scale() * 13.4 / 2 + 2;
    labels.push_back({MapSpotKind::restaurant, r.id(), r.point, namesShow && !name.isEmpty() && restaurantNamed(r), bottom,
                      bottom, name, 0});
  }
  const int firstDestination = static_cast<int>(couriers.size() + restaurants.size());
  out.labelMembers.clear();
  for (int k = 0; k < firstDestination; ++k) out.labelMembers.push_back(k);
  // the label of each delivery point with a beside number (-1: none)
  std::vector<int> destinationLabel(destinations.size(), -1);
  for (size_t k = 0; k < destinations.size(); ++k) {
    const DrawnDestination& d = destinations[k];
    if (!d.beside) continue;
    destinationLabel[k] = static_cast<int>(labels.size());
    labels.push_back({MapSpotKind::destination, d.id(), d.point, true, -5.5, std::nullopt, QString(), d.dailyNumber});
    out.labelMembers.push_back(firstDestination + static_cast<int>(k));
  }
  // labels at every member's point (every delivery point has its number beside it) stack
  // by the members' groups
  if (labels.size() != out.members.size()) {
    std::vector<data::Point> labelPoints;
    labelPoints.reserve(labels.size());
    for (const auto& l : labels) labelPoints.push_back(l.point);
    out.labelGroups = map_presentation::nearnessGroups(labelPoints);
  }
  out.lifts = map_presentation::stackMapLabelLifts(labels, labels.size() == out.members.size() ? memberGroups : out.labelGroups);
  const std::vector<double>& lifts = out.lifts;
  auto liftOf = [&](int label) { return label >= 0 ? lifts[size_t(label)] : 0.0; };
  out.labelPlaces.resize(labels.size());

  // 14. the markers by tier
  // kept from build to build: thousands of markers each time would otherwise be fresh
  // memory every time (emptied again below)
  thread_local std::vector<tilvex::MarkerOverlay> tiers[3];
  for (auto& tier : tiers) tier.clear();
  // beside each, the index in the shown build's list of the marker it repeats (-1: none)
  thread_local std::vector<int> tierRepeats[3];
  for (auto& tier : tierRepeats) tier.clear();
  auto add = [&](MapMarkerTier tier, tilvex::MarkerOverlay&& m, int repeats = -1) {
    tiers[static_cast<int>(tier)].push_back(std::move(m));
    tierRepeats[static_cast<int>(tier)].push_back(repeats);
    return std::pair<int, int>(static_cast<int>(tier), static_cast<int>(tiers[static_cast<int>(tier)].size()) - 1);
  };
  // the delivery points' markers kept for the next build, and where they stand in their tiers
  struct Memoized {
    DrawnDestinationMemo* memo;
    std::pair<int, int> disc, number;
  };
  std::vector<Memoized> memoized;
  memoized.reserve(destinations.size());
  int kept = 0;  // markers taken from earlier builds
  // a courier's or restaurant's marker: the one its last build drew when that was made
  // from the same, else made anew (and kept for the next); noted with where it stands
  const bool keepsMarkers = revisionsKnown && in.courierRevisions && in.restaurantRevisions;
  std::vector<std::pair<KeptMarker*, std::pair<int, int>>> keptAt;
  keptAt.reserve(2 * (couriers.size() + restaurants.size()));
  auto addKept = [&](MapMarkerTier tier, KeptMarker& memo, const map_tokens::ImageKey& key, const data::Point& p,
                     auto&& make) {
    // (a build that knows no revisions makes every marker afresh and keeps none)
    if (!keepsMarkers) return add(tier, make());
    const tilvex::LatLng position = latLng(p);
    std::pair<int, int> at;
    if (memo.build && memo.key == key && memo.position == position) {
      at = add(tier, tilvex::MarkerOverlay(memo.marker), in.shown && memo.build == in.shown->stamp ? memo.at : -1);
      ++kept;
    } else {
      memo.key = key;
      memo.position = position;
      memo.marker = make();
      at = add(tier, tilvex::MarkerOverlay(memo.marker));
    }
    keptAt.emplace_back(&memo, at);
    return at;
  };
  // where each drawn courier's pin and each label's marker stand in their tiers (made
  // indexes below)
  std::vector<std::pair<int, int>> pinAt(couriers.size(), {-1, -1}), labelAt(labels.size(), {-1, -1});
  for (size_t k = 0; k < couriers.size(); ++k) {
    const DrawnCourier& c = couriers[k];
    MarkerBuild::CourierPlace& place = out.courierPlaces[c.index];
    out.labelPlaces[k].courier = static_cast<int>(c.index);
    place.pinId = c.ids->marker;
    place.nameId = c.ids->second;
    const bool grown = c.grown || c.half;
    CourierMapName& name = place.nameView;
    name.fullName = c.name->fullName;
    name.packageCount = c.packages;
    name.capacity = capacity;
    name.metrics = metrics;
    name.grown = grown;
    name.growth = c.half ? 0.5 : 1;
    name.opacity = appearanceOf(c).opacity;
    if (!namesShow || !courierNamed(c)) continue;
    name.lift = liftOf(int(k));
    out.labelPlaces[k].markerId = c.ids->second;
    labelAt[k] = addKept(courierTierOf(c), c.ids->keptMarker(1), courierNameKey(name), c.point,
                         [&] { return courierNameMarker(c.ids->second, c.point, name); });
  }
  for (size_t k = 0; k < restaurants.size(); ++k) {
    const DrawnRestaurant& r = restaurants[k];
    const QString& name = r.shortName;
    if (!namesShow || name.isEmpty() || !restaurantNamed(r)) continue;
    MarkerBuild::LabelPlace& place = out.labelPlaces[couriers.size() + k];
    place.restaurant = RestaurantMapName{name, r.scale(), liftOf(int(couriers.size() + k))};
    place.markerId = r.ids->second;
    labelAt[couriers.size() + k] =
        addKept(r.tier(), r.ids->keptMarker(1), restaurantNameKey(*place.restaurant), r.point,
                [&] { return restaurantNameMarker(r.ids->second, r.point, *place.restaurant); });
  }
  {
    std::vector<const DrawnDestination*> sorted;
    sorted.reserve(destinations.size());
    for (const auto& d : destinations) sorted.push_back(&d);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DrawnDestination* a, const DrawnDestination* b) { return a->layer < b->layer; });
    for (const DrawnDestination* d : sorted) {
      // (a copy with its lift only for a delivery point with a beside number)
      const DeliveryPointMarker& view = d->view;
      const int label = destinationLabel[size_t(d - destinations.data())];
      const MapMarkerTier tier = d->layer > 0 ? MapMarkerTier::full
                                 : d->listed ? MapMarkerTier::half
                                                                  : MapMarkerTier::normal;
      // its markers as the last build drew them, when they were drawn from the same
      DrawnDestinationMemo* memo = d->revision ? d->ids->drawn.get() : nullptr;
      if (memo && !(memo->source == d->source)) memo = nullptr;  // (another order of the same id)
      const bool shown = memo && memo->build && in.shown && memo->build == in.shown->stamp;
      std::pair<int, int> discAt, numberAt{-1, -1};
      if (memo && memo->build) {
        tilvex::MarkerOverlay disc = memo->disc;
        discAt = add(tier, std::move(disc), shown ? memo->discAt : -1);
        ++kept;
      } else {
        tilvex::MarkerOverlay disc;
        disc.id = d->ids->marker;
        disc.position = latLng(d->point);
        const QString inside = view.insideNumber();
        const double size = view.size();
        disc.picture = map_tokens::cachedPicture(
            map_tokens::ImageKey{3, qHashMulti(0, size, view.selected, inside)},
            [&] { return map_tokens::canvasSize(QSizeF(size + 8, size + 8), ratio); },
            [token = DestinationMapToken{size, view.selected, inside}](double r) { return token.render(r); });
        if (memo) memo->disc = disc;
        discAt = add(tier, std::move(disc));
      }
      const int member = firstDestination + static_cast<int>(d - destinations.data());
      out.targetFacts[size_t(member)].selected = view.selected;
      if (label >= 0) {
        MarkerBuild::LabelPlace& place = out.labelPlaces[size_t(label)];
        place.markerId = d->ids->second;
        DeliveryPointMarker lifted = view;
        lifted.lift = liftOf(label);
        if (memo && memo->build && !memo->number.id.isNull() && memo->lift == lifted.lift) {
          tilvex::MarkerOverlay number = memo->number;
          numberAt = add(tier, std::move(number), shown ? memo->numberAt : -1);
          ++kept;
        } else {
          tilvex::MarkerOverlay number = destinationNumberMarker(d->ids->second, d->point, lifted);
          if (memo) {
            memo->number = number;
            memo->lift = lifted.lift;
          }
          numberAt = add(tier, std::move(number));
        }
        labelAt[size_t(label)] = numberAt;
        place.destination = std::move(lifted);
      }
      if (memo) memoized.push_back({memo, discAt, numberAt});
    }
  }
  {
    std::vector<const DrawnCourier*> sorted;
    sorted.reserve(couriers.size());
    for (const auto& c : couriers) sorted.push_back(&c);
    std::stable_partition(sorted.begin(), sorted.end(), [&](const DrawnCourier* c) { return !c->focused; });
    for (const DrawnCourier* c : sorted) {
      const bool grown = c->grown || c->half;
      MarkerBuild::CourierPlace& place = out.courierPlaces[c->index];
      CourierMapToken& token = place.token;
      token.metrics = metrics;
      token.appearance = appearanceOf(*c);
      token.packageCount = c->packages;
      token.unreadCount = in.unread ? in.unread->value(c->id(), 0) : 0;
      token.grown = grown;
      token.growth = c->half ? 0.5 : 1;
      if (c->orders) {
        // where it heads is read again only when its orders changed
        const quint64 key = ordersKey(*c->orders, in);
        if (!key || key != c->ids->headingKey) {
          c->ids->headingTarget = map_presentation::courierHeadingTarget(*c->record, *c->orders);
          c->ids->headingKey = key;
        }
        place.headingTarget = c->ids->headingTarget;
        if (place.headingTarget) {
          if (auto heading = map_presentation::headingTo(c->point, *place.headingTarget))
            token.heading = std::round(*heading + in.rotation);
        }
      }
      if (!c->focused) {
        if (auto it = in.courierRanks.constFind(c->id()); it != in.courierRanks.constEnd()) token.rank = *it;
      }
      const QString& markerId = c->ids->marker;
      if (token.rank && *token.rank > 0) out.badges.insert(QStringLiteral("courier-map-rank-") + number(*token.rank), markerId);
      place.rank = token.rank;
      MarkerBuild::TargetFacts& target = out.targetFacts[size_t(place.member)];
      target.selected = grown;
      target.heading = token.heading.has_value();
      target.rank = token.rank;
      target.count = c->packages;
      target.unread = token.unreadCount;
      place.heading = token.heading;
      pinAt[size_t(c - couriers.data())] = addKept(courierTierOf(*c), c->ids->keptMarker(0), courierPinKey(token), c->point,
                                                   [&] { return courierPinMarker(markerId, c->point, token); });
    }
  }
  for (const auto& r : restaurants) {
    const int member = static_cast<int>(couriers.size() + size_t(&r - restaurants.data()));
    long long waiting = 0;
    int level = 0;
    if (r.orders) {
      waiting = r.waiting;
      if (waiting > 0) {
        // worked out again only when its orders changed or the level may have
        const quint64 key = in.now.isValid() ? ordersKey(*r.orders, in) : 0;
        const qint64 now = in.now.isValid() ? in.now.toMSecsSinceEpoch() : 0;
        const IdTexts& memo = *r.ids;
        if (key && key == memo.alertKey && now >= memo.alertFrom && now < memo.alertUntil) {
          level = memo.alertLevel;
          out.alertsSteadyUntil = std::min(out.alertsSteadyUntil, memo.alertUntil);
        } else {
          qint64 until = std::numeric_limits<qint64>::max();
          level = map_presentation::restaurantAlertLevel(*r.orders, in.now, until);
          out.alertsSteadyUntil = std::min(out.alertsSteadyUntil, until);
          memo.alertKey = key;
          memo.alertFrom = now;
          memo.alertUntil = until;
          memo.alertLevel = level;
        }
      }
    }
    const RestaurantMapToken token{waiting, level, r.focused, r.emphasized(), r.half()};
    MarkerBuild::TargetFacts& target = out.targetFacts[size_t(member)];
    target.selected = token.focused;
    target.count = waiting;
    target.level = level;
    addKept(r.tier(), r.ids->keptMarker(0), restaurantPinKey(token), r.point,
            [&] { return restaurantPinMarker(r.ids->marker, r.point, token); });
  }
  if (in.recycled) {
    in.recycled->clear();
    out.markers.swap(*in.recycled);
  }
  out.markers.reserve(tiers[0].size() + tiers[1].size() + tiers[2].size() + 8);
  {
    const int offsets[3] = {0, static_cast<int>(tiers[0].size()), static_cast<int>(tiers[0].size() + tiers[1].size())};
    auto indexOf = [&](std::pair<int, int> at) { return at.first < 0 ? -1 : offsets[at.first] + at.second; };
    for (size_t k = 0; k < couriers.size(); ++k) {
      MarkerBuild::CourierPlace& place = out.courierPlaces[couriers[k].index];
      place.marker = indexOf(pinAt[k]);
      place.name = indexOf(labelAt[k]);
    }
    for (size_t k = 0; k < labels.size(); ++k) out.labelPlaces[k].marker = indexOf(labelAt[k]);
    for (const auto& [memo, at] : keptAt) {
      memo->build = stamp;
      memo->at = indexOf(at);
    }
    for (const Memoized& m : memoized) {
      m.memo->build = stamp;
      m.memo->discAt = indexOf(m.disc);
      m.memo->numberAt = indexOf(m.number);
    }
  }
  for (auto& tier : tiers) {
    for (auto& m : tier) out.markers.push_back(std::move(m));
    tier.clear();
  }
  if (in.shown) {
    out.repeats.reserve(out.markers.size() + 8);
    for (const auto& tier : tierRepeats) out.repeats.insert(out.repeats.end(), tier.begin(), tier.end());
  }

  // C. stop numbers
  if (!out.numberedStops.empty()) {
    QHash<QString, const Record*> byId;
    for (const auto& o : *in.orders) byId.insert(id(o), &o);
    QHash<QString, data::Point> drawnRestaurants;
    for (const auto& r : restaurants) drawnRestaurants.insert(r.id(), r.point);
    QSet<QString> drawnDestinations;
    for (const auto& d : destinations) drawnDestinations.insert(d.id());
    std::vector<map_presentation::RouteStopEntry> entries;
    for (size_t i = 0; i < out.numberedStops.size(); ++i) {
      const RouteStop& stop = out.numberedStops[i];
      const Record* order = byId.value(stop.orderId);
      if (!order) continue;
      std::optional<data::Point> p;
      if (stop.isPickup()) {
        const QString rid = text(*order, "restaurantId");
        if (drawnRestaurants.contains(rid)) {
          p = drawnRestaurants.value(rid);
        } else {
          p = pointAt(*order, "pickup", "point");
        }
      } else if (drawnDestinations.contains(stop.orderId)) {
        p = pointAt(*order, "dropoff", "point");
      }
      if (!p) continue;
      entries.push_back({static_cast<int>(i) + 1, stop.isPickup(), *p});
    }
    for (const auto& group : map_presentation::mapStopNumberGroups(entries)) {
      StopNumberStack stack{group.numbers, group.pickup};
      QStringList parts;
      for (int n : group.numbers) parts << number(n);
      tilvex::MarkerOverlay m;
      m.id = QStringLiteral("stop-numbers-") + (group.pickup ? QStringLiteral("pickup") : QStringLiteral("dropoff")) +
             u'-' + number(group.numbers.front());
      m.position = latLng(group.point);
      m.picture = map_tokens::cachedPicture(
          map_tokens::ImageKey{7, qHashMulti(0, group.pickup, parts.join(u','))},
          [&] { return map_tokens::canvasSize(stack.box(), ratio); }, [stack](double r) { return stack.render(r); });
      for (int n : group.numbers) out.badges.insert(QStringLiteral("stop-number-") + number(n), m.id);
      m.tappable = false;
      out.markers.push_back(std::move(m));
    }
  }
  out.movable = showLive && out.numberedStops.empty();
  pinMarker();
  if (in.shown) out.repeats.resize(out.markers.size(), -1);  // the stop numbers and the pin: made anew
  out.remade = static_cast<int>(out.markers.size()) - kept;
  {
    auto source = std::make_shared<MarkerBuild::Source>();
    source->input = in;
    source->input.couriers = source->input.restaurants = source->input.orders = nullptr;
    source->input.center = nullptr;
    source->input.unread = nullptr;
    source->input.courierRevisions = source->input.restaurantRevisions = source->input.orderRevisions = nullptr;
    source->input.routeProjection = nullptr;
    source->input.recycled = nullptr;
    source->input.shown = nullptr;
    source->known = in.courierRevisions && in.restaurantRevisions && in.orderRevisions &&
                    in.courierRevisions->size() == in.couriers->size() &&
                    in.restaurantRevisions->size() == in.restaurants->size() && in.orderRevisions->size() == in.orders->size();
    if (source->known) {
      source->couriers = *in.courierRevisions;
      source->restaurants = *in.restaurantRevisions;
      source->orders = *in.orderRevisions;
    }
    source->center = center;
    if (in.unread) source->unread = *in.unread;
    if (in.routeProjection) source->routeProjection = *in.routeProjection;
    out.source = std::move(source);
  }
  return out;
}

// The tooltips read their member's record from the build's slots when shown (a kept
// build points the slots at each refresh's records).
MapMarkerTarget MarkerBuild::target(const QString& markerId) const {
  if (pinTarget && markerId == QLatin1String("pin"))
    return MapMarkerTarget{[] { return QStringLiteral("Seçilen konum"); }, {}, {}, false, {}};
  const int member = markerMember.value(markerId, -1);
  if (member < 0 || size_t(member) >= members.size() || size_t(member) >= targetFacts.size()) return {};
  const TargetFacts& f = targetFacts[size_t(member)];
  const RecordSlots records = memberRecords;
  std::function<QString()> labelOf;
  switch (members[size_t(member)].kind) {
    case MapSpotKind::courier:
      labelOf = [records, member, f, capacity = capacity, now = tooltipNow] {
        return courierTooltip(*(*records)[size_t(member)], f.rank, f.count, capacity, f.unread, f.heading,
                              now ? *now : QDateTime());
      };
      break;
    case MapSpotKind::restaurant:
      labelOf = [records, member, f] { return restaurantTooltip(*(*records)[size_t(member)], f.count, f.level); };
      break;
    case MapSpotKind::destination:
      labelOf = [records, member] { return destinationTooltip(*(*records)[size_t(member)]); };
      break;
  }
  return MapMarkerTarget{std::move(labelOf), {}, {}, f.selected, members[size_t(member)].key()};
}

map_presentation::SpotGroup MarkerBuild::group(const QString& spotKey) const {
  const int member = memberAt.value(spotKey, -1);
  return member >= 0 && size_t(member) < spotGroups.size() ? spotGroups[size_t(member)] : nullptr;
}

bool MarkerBuild::hasTarget(const QString& markerId) const {
  if (pinTarget && markerId == QLatin1String("pin")) return true;
  const int member = markerMember.value(markerId, -1);
  return member >= 0 && size_t(member) < targetFacts.size();
}

QString MarkerBuild::memberKey(const QString& markerId) const {
  const int member = markerMember.value(markerId, -1);
  if (member < 0 || size_t(member) >= members.size() || size_t(member) >= targetFacts.size()) return {};
  return members[size_t(member)].key();
}

const Record* MarkerBuild::record(const QString& spotKey) const {
  const auto at = memberAt.constFind(spotKey);
  return at == memberAt.cend() ? nullptr : (*memberRecords)[size_t(*at)];
}

namespace {

// The parameters two inputs give a build (their values, not the lists they point at).
bool sameParameters(const MarkerInput& a, const MarkerInput& b) {
  return a.centerId == b.centerId && a.standalone == b.standalone && a.zonesOnly == b.zonesOnly && a.pin == b.pin &&
         a.focusedOrder == b.focusedOrder && a.selectedOrderIds == b.selectedOrderIds &&
         a.selectionOrder == b.selectionOrder && a.listedOrderIds == b.listedOrderIds && a.courierId == b.courierId &&
         a.restaurantId == b.restaurantId && a.focusedCourierId == b.focusedCourierId &&
         a.focusedRestaurantId == b.focusedRestaurantId && a.courierRanks == b.courierRanks && a.filter == b.filter &&
         a.detail == b.detail && a.rotation == b.rotation && a.hasOrderOpen == b.hasOrderOpen;
}

}  // namespace

bool keep(const MarkerBuild& built, const MarkerInput& in) {
  const MarkerBuild::Source* source = built.source.get();
  if (!source || !source->known || !built.tooltipNow || !in.couriers || !in.restaurants || !in.orders ||
      !in.courierRevisions || !in.restaurantRevisions || !in.orderRevisions)
    return false;
  // an alert level due (or a time the rules cannot read)
  if (!in.now.isValid() || in.now.toMSecsSinceEpoch() >= built.alertsSteadyUntil) return false;
  // the same records in the same places (equal revisions are equal contents)
  if (in.couriers->size() != source->couriers.size() || in.restaurants->size() != source->restaurants.size() ||
      in.orders->size() != source->orders.size() || *in.courierRevisions != source->couriers ||
      *in.restaurantRevisions != source->restaurants || *in.orderRevisions != source->orders)
    return false;
  if (!sameParameters(source->input, in)) return false;
  static const Record kEmpty;
  if ((in.center ? *in.center : kEmpty) != source->center) return false;
  if (in.unread ? *in.unread != source->unread : !source->unread.isEmpty()) return false;
  if (in.routeProjection ? source->routeProjection != *in.routeProjection : source->routeProjection.has_value())
    return false;
  // live fixes patch couriers between refreshes: the build must have followed them
  if (built.courierPlaces.size() != in.couriers->size()) return false;
  for (size_t i = 0; i < in.couriers->size(); ++i) {
    if (pointAt((*in.couriers)[i], "currentLocation") != built.courierPlaces[i].point) return false;
  }
  std::vector<const Record*>& records = *built.memberRecords;
  for (size_t k = 0; k < built.members.size(); ++k) {
    const std::vector<Record>* list = built.members[k].kind == MapSpotKind::courier      ? in.couriers
                                      : built.members[k].kind == MapSpotKind::restaurant ? in.restaurants
                                                                                         : in.orders;
    records[k] = &(*list)[built.memberRows[k]];
  }
  *built.tooltipNow = in.now;
  return true;
}

std::optional<MarkerChanges> courierMoves(MarkerBuild& built, const MarkerInput& in) {
  if (!built.movable || !in.couriers || !in.orders || !built.tooltipNow) return std::nullopt;
  if (in.couriers->size() != built.courierPlaces.size()) return std::nullopt;
  if (in.detail != built.detail || in.rotation != built.rotation) return std::nullopt;
  // an alert level due (or a time the rules cannot read) needs the restaurants drawn anew
  if (!in.now.isValid() || in.now.toMSecsSinceEpoch() >= built.alertsSteadyUntil) return std::nullopt;
  struct Moved {
    size_t index;
    data::Point to;
  };
  std::vector<Moved> moved;
  for (size_t i = 0; i < in.couriers->size(); ++i) {
    const MarkerBuild::CourierPlace& place = built.courierPlaces[i];
    const auto now = pointAt((*in.couriers)[i], "currentLocation");
    if (now.has_value() != place.point.has_value()) return std::nullopt;  // appears or disappears
    if (!now || (now->latitude == place.point->latitude && now->longitude == place.point->longitude)) continue;
    moved.push_back({i, *now});
  }
  *built.tooltipNow = in.now;
  MarkerChanges changes;
  bool anyDrawn = false;
  for (const Moved& m : moved) {
    MarkerBuild::CourierPlace& place = built.courierPlaces[m.index];
    place.point = m.to;
    if (!place.drawn) continue;  // left out for what it is, not where it is
    anyDrawn = true;
    built.members[size_t(place.member)].point = m.to;
    built.labels[size_t(place.member)].point = m.to;  // the members' labels come first, in their order
  }
  if (!anyDrawn) return changes;

  // 1. the spots: grouped again when the moves change them, else the moved members' lists
  // show them where they are now
  std::vector<data::Point> points;
  points.reserve(built.members.size());
  for (const auto& member : built.members) points.push_back(member.point);
  std::vector<std::vector<int>> memberGroups = map_presentation::nearnessGroups(points);
  // the labels in a group before or after the moves: only they may be lifted
  std::vector<char> grouped(built.labels.size(), 0);
  auto noteGrouped = [&](const std::vector<std::vector<int>>& groups) {
    for (const auto& group : groups)
      for (int k : group) grouped[size_t(k)] = 1;
  };
  if (built.labels.size() != built.members.size()) noteGrouped(built.labelGroups);
  if (memberGroups != built.memberGroups) {
    // the groups that are no more lose their spot lists, the new ones get theirs; the
    // others keep them (their moved members' points are brought up to date below)
    // a member is in one group at most: a group is known by its first member
    auto byFirst = [&](const std::vector<std::vector<int>>& groups) {
      std::vector<int> firstOf(built.members.size(), -1);
      for (size_t g = 0; g < groups.size(); ++g) firstOf[size_t(groups[g].front())] = int(g);
      return firstOf;
    };
    const std::vector<int> before = byFirst(built.memberGroups), after = byFirst(memberGroups);
    auto kept = [](const std::vector<int>& group, const std::vector<int>& firstOf, const std::vector<std::vector<int>>& in) {
      const int slot = firstOf[size_t(group.front())];
      return slot >= 0 && in[size_t(slot)] == group;
    };
    for (const auto& group : built.memberGroups) {
      if (kept(group, after, memberGroups)) continue;
      for (int k : group) built.spotGroups[size_t(k)] = nullptr;
    }
    std::vector<std::vector<int>> added;
    for (const auto& group : memberGroups) {
      if (!kept(group, before, built.memberGroups)) added.push_back(group);
    }
    map_presentation::placeSpotGroups(built.members, added, built.spotGroups);
    if (built.labels.size() == built.members.size()) noteGrouped(built.memberGroups);
    built.memberGroups = std::move(memberGroups);
  } else if (built.labels.size() == built.members.size()) {
    noteGrouped(built.memberGroups);
  }
  {
    // each member's group, by index into memberGroups
    std::vector<int> groupOf(built.members.size(), -1);
    for (size_t g = 0; g < built.memberGroups.size(); ++g)
      for (int k : built.memberGroups[g]) groupOf[size_t(k)] = int(g);
    for (const Moved& m : moved) {
      const MarkerBuild::CourierPlace& place = built.courierPlaces[m.index];
      if (!place.drawn) continue;
      const int g = groupOf[size_t(place.member)];
      if (g < 0) continue;
      const auto& group = built.spotGroups[size_t(place.member)];
      const map_presentation::MapSpotMember& member = built.members[size_t(place.member)];
      auto list = std::make_shared<std::vector<MapSpotMember>>(*group);
      for (auto& entry : *list) {
        if (entry.kind == member.kind && entry.id == member.id) entry.point = m.to;
      }
      const map_presentation::SpotGroup shared = std::move(list);
      for (int k : built.memberGroups[size_t(g)]) built.spotGroups[size_t(k)] = shared;
    }
  }
  // 2. the labels stacked again
  if (built.labels.size() != built.members.size()) {
    std::vector<data::Point> labelPoints;
    labelPoints.reserve(built.labels.size());
    for (const auto& l : built.labels) labelPoints.push_back(l.point);
    built.labelGroups = map_presentation::nearnessGroups(labelPoints);
  }
  const auto& labelGroups = built.labels.size() == built.members.size() ? built.memberGroups : built.labelGroups;
  noteGrouped(labelGroups);
  std::vector<double> lifts = map_presentation::stackMapLabelLifts(built.labels, labelGroups);
  // the labels whose lift changes are made again, with their new lift
  std::vector<char> relabel(built.labels.size(), 0);
  for (size_t k = 0; k < built.labels.size(); ++k) {
    if (grouped[k] && built.labelPlaces[k].marker >= 0 && lifts[k] != built.lifts[k]) relabel[k] = 1;
  }
  built.lifts = std::move(lifts);
  auto liftOf = [&](size_t k) { return built.lifts[k]; };
  // 3. the moved couriers: a turned pin is a new picture
  for (const Moved& m : moved) {
    MarkerBuild::CourierPlace& place = built.courierPlaces[m.index];
    if (!place.drawn) continue;
    std::optional<double> heading;
    if (place.headingTarget) {
      if (auto d = map_presentation::headingTo(m.to, *place.headingTarget)) heading = std::round(*d + in.rotation);
    }
    if (place.marker >= 0) {
      if (heading != place.heading) {
        place.heading = heading;
        place.token.heading = heading;
        changes.replaced.emplace_back(size_t(place.marker), courierPinMarker(place.pinId, m.to, place.token));
        built.targetFacts[size_t(place.member)].heading = heading.has_value();
      } else {
        changes.moves.push_back({size_t(place.marker), latLng(m.to)});
      }
    }
    if (place.name >= 0 && !relabel[size_t(place.member)]) changes.moves.push_back({size_t(place.name), latLng(m.to)});
  }
  // 4. the labels lifted or let down
  for (size_t k = 0; k < built.labels.size(); ++k) {
    if (!relabel[k]) continue;
    MarkerBuild::LabelPlace& place = built.labelPlaces[k];
    const data::Point& at = built.labels[k].point;
    const double lift = liftOf(k);
    if (place.courier >= 0) {
      MarkerBuild::CourierPlace& courier = built.courierPlaces[size_t(place.courier)];
      courier.nameView.lift = lift;
      changes.replaced.emplace_back(size_t(place.marker), courierNameMarker(courier.nameId, at, courier.nameView));
    } else if (place.restaurant) {
      place.restaurant->lift = lift;
      changes.replaced.emplace_back(size_t(place.marker), restaurantNameMarker(place.markerId, at, *place.restaurant));
    } else if (place.destination) {
      place.destination->lift = lift;
      changes.replaced.emplace_back(size_t(place.marker), destinationNumberMarker(place.markerId, at, *place.destination));
    }
  }
  return changes;
}

}  // namespace map_markers
