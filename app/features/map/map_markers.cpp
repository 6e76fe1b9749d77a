#include "features/map/map_markers.h"

#include "core/data.h"
#include "core/record_fields.h"
#include "core/record_changes.h"
#include "features/map/courier_appearance.h"
#include "domain/order_sheet.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <atomic>
#include <numeric>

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

// The reads of a list of orders' facts (OrderIds::reading, in the list's order) in one
// number (0: unknown), for the rules kept by it.
quint64 ordersKey(const std::vector<quint64>& readings) {
  quint64 h = 0x9E3779B97F4A7C15ULL ^ readings.size();
  for (const quint64 reading : readings) {
    if (!reading) return 0;
    h = (h ^ reading) * 0xff51afd7ed558ccdULL;
    h ^= h >> 32;
  }
  return h | 1;
}

// The input carries the change sets of its lists at its records revision.
bool follows(const MarkerInput& in) {
  return in.courierChanges && in.restaurantChanges && in.orderChanges && in.courierChanges->to == in.recordsRevision &&
         in.restaurantChanges->to == in.recordsRevision && in.orderChanges->to == in.recordsRevision;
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

// A name label's picture is drawn unlifted and the lift moves the marker instead: a label
// lifted over a neighbour, or let down, keeps its picture (a busy map's moving couriers
// lift and let down names all the time). The keys below tell a marker apart, lift
// included; the picture keys leave the lift out.
map_tokens::ImageKey courierNameKey(const CourierMapName& name) {
  return {1, qHashMulti(0, name.fullName, name.packageCount, name.capacity, int(name.metrics.detail), name.grown,
                        name.growth, name.opacity, name.lift)};
}

tilvex::MarkerOverlay courierNameMarker(const QString& id, const data::Point& p, const CourierMapName& name) {
  CourierMapName resting = name;
  resting.lift = 0;
  tilvex::MarkerOverlay m = labelMarker(id, p, courierNameKey(resting), resting);
  m.alignment = Qt::AlignBottom | Qt::AlignHCenter;
  m.offset = QPointF(0, -name.lift);
  return m;
}

map_tokens::ImageKey restaurantNameKey(const RestaurantMapName& view) {
  return {2, qHashMulti(0, view.name, view.scale, view.lift)};
}

tilvex::MarkerOverlay restaurantNameMarker(const QString& id, const data::Point& p, const RestaurantMapName& view) {
  RestaurantMapName resting = view;
  resting.lift = 0;
  tilvex::MarkerOverlay m = labelMarker(id, p, restaurantNameKey(resting), resting);
  m.offset = QPointF(0, -view.lift);
  return m;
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

// A restaurant's alert level at `now` (a valid time) from its orders, each read's alert
// facts taken from `known` (by the read of the order's facts) when there, else read from
// the order; `known` is left holding those of these orders. An order's facts stand for
// its content, so only orders new to the list are read: a busy restaurant's list changes
// at most refreshes, by an order or two. `read` counts the orders read.
int alertLevel(const std::vector<const Record*>& orders, const std::vector<quint64>& readings,
               std::vector<std::pair<quint64, map_presentation::OrderAlert>>& known, qint64 now, qint64& changes,
               long long& read) {
  using Alert = map_presentation::OrderAlert;
  std::vector<std::pair<quint64, Alert>> next;
  next.reserve(orders.size());
  int level = 0;
  for (size_t k = 0; k < orders.size(); ++k) {
    if (!orders[k]) continue;
    const quint64 reading = k < readings.size() ? readings[k] : 0;
    Alert alert;
    const auto at = std::lower_bound(known.begin(), known.end(), reading,
                                     [](const std::pair<quint64, Alert>& e, quint64 r) { return e.first < r; });
    if (reading && at != known.end() && at->first == reading) {
      alert = at->second;
    } else {
      alert = map_presentation::orderAlert(*orders[k]);
      ++read;
    }
    if (reading) next.emplace_back(reading, alert);
    level = std::max(level, map_presentation::alertLevelAt(alert, now, changes));
  }
  std::sort(next.begin(), next.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  known = std::move(next);
  return level;
}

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
    if (o && !data::sameId(text(*o, "activeCourierId"), *in.courierId)) extra.push_back(oid);
  }
  const Record* projection = nullptr;
  if (in.routeProjection && data::sameId(text(*in.routeProjection, "courierId"), *in.courierId))
    projection = in.routeProjection;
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

// Builds are numbered across builders, and so are the rounds of their id tables: a build
// told by its stamp, or members told by their id entries, are never another builder's.
quint64 nextStamp() {
  static std::atomic<quint64> builds{0};
  return ++builds;
}

quint64 nextIdRound() {
  static std::atomic<quint64> rounds{0};
  return ++rounds;
}

// An active order (neither delivered nor cancelled), by its row.
struct ActiveOrder {
  const Record* record;
  const order_sheet::OrderFacts* facts;
  const OrderIds* ids;
  size_t row;  // in the input's orders
};

// The records a build draws, with what their rules gave (read once).
struct DrawnCourier {
  const Record* record;
  const IdTexts* ids;
  data::Point point;
  long long packages;
  const std::vector<const Record*>* orders;
  const std::vector<quint64>* readings;  // of `orders` (ordersKey)
  const CourierName* name;
  size_t index;  // in the input
  bool focused, grown, half, finishing;
  const QString& id() const { return ids->id; }
  MapMarkerTier tier() const {
    if (grown) return MapMarkerTier::full;
    return half ? MapMarkerTier::half : MapMarkerTier::normal;
  }
};

struct DrawnRestaurant {
  const Record* record;
  const IdTexts* ids;
  data::Point point;
  const std::vector<const Record*>* orders;
  const std::vector<quint64>* readings;  // of `orders` (ordersKey)
  long long waiting;  // of its orders, those waiting for a courier
  QString shortName;
  bool focused, related, listed;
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

struct DrawnDestination {
  const Record* record;
  const IdTexts* ids;
  data::Point point;
  bool pinned;
  int layer;
  DeliveryPointMarker view;  // filled once the ranks are known
  long long dailyNumber = 0;
  bool selected = false, related = false, listed = false;
  quint64 reading = 0;                  // its order's facts' read (0: unknown)
  DrawnDestinationMemo::Source source;  // what its markers are made from
  bool beside = false;                  // it has a beside number
  size_t row = 0;                       // its order's, in the input's orders
  DrawnDestinationMemo* memo = nullptr;  // its id's memo, when it was read or made for it
  const QString& id() const { return ids->id; }
};

}  // namespace

struct MarkerBuilder::Draft {
  MarkerInput in;
  MarkerBuild out;
  Stage stage = Stage::facts;
  bool begun = false;
  bool live = false;  // the map shows live markers (else only its pin)
  QSet<QString> selected;
  // what the input points at besides the lists, copied (the build may run over turns in
  // which they change): `in` points at these
  Record center;
  QHash<QString, qint64> unread;
  std::optional<Record> routeProjection;
  bool showLive = false;
  quint64 stamp = 0;
  bool recordsKnown = false;  // the orders' facts are kept (by change sets or revisions)
  bool follows = false;       // the input carries change sets
  // 2. the active orders, each id's lists of them (slots in the builder's lists) and, beside
  // each restaurant's list, how many of its orders wait for a courier
  std::vector<ActiveOrder> activeOrders;
  size_t courierLists = 0, restaurantLists = 0;
  std::vector<long long> restaurantWaiting;
  // 3. relations
  QSet<QString> relatedCouriers, relatedRestaurants, relatedOrders;
  // 6.-10. what is drawn
  std::vector<DrawnCourier> couriers;
  std::vector<DrawnRestaurant> restaurants;
  std::vector<DrawnDestination> destinations;
  long long capacity = 0;
  CourierAppearance assignableLook, fullLook;  // the two looks of the centre, read once
  // 12.-13. names and labels
  bool namesShow = false;
  MapMetrics metrics;
  int firstDestination = 0;
  std::vector<int> destinationLabel;  // the label of each delivery point with a beside number (-1: none)
  // 14. the markers: the delivery points' and the kept ones' memos with where their markers
  // stand, and the markers taken from earlier builds
  struct Memoized {
    DrawnDestinationMemo* memo;
    TierAt disc, number;
  };
  std::vector<Memoized> memoized;
  std::vector<std::pair<KeptMarker*, TierAt>> keptAt;
  int kept = 0;
  long long madeUnits = 0;  // what the markers made anew cost over a unit each
  bool keepsMarkers = false;
  std::vector<TierAt> pinAt, labelAt;                     // each drawn courier's pin and each label's marker
  std::vector<DrawnDestination*> destinationOrder;        // by layer
  std::vector<const DrawnCourier*> courierOrder;          // the focused one last
  enum class MarkerStep { courierNames, restaurantNames, destinations, courierPins, restaurantPins, done };
  bool markersStarted = false;
  MarkerStep markerStep = MarkerStep::courierNames;
  size_t cursor = 0;  // in the stage's list (the marker step's)
  // what the build reads of the orders (the facts memo's lists, which stand while it runs)
  const std::vector<order_sheet::OrderFacts>* facts = nullptr;
  const std::vector<OrderIds>* orderIds = nullptr;

  bool listed(const IdTexts& t) const { return t.listed == stamp; }
  bool courierFocused(const QString& cid) const { return in.focusedCourierId && *in.focusedCourierId == cid; }
  bool restaurantFocused(const QString& rid) const { return in.focusedRestaurantId && *in.focusedRestaurantId == rid; }
  bool courierNamed(const DrawnCourier& c) const { return in.filter.courierName(c.packages, c.grown); }
  bool restaurantNamed(const DrawnRestaurant& r) const {
    return in.filter.restaurantName(r.hasPackages(), r.focused || r.related);
  }
  CourierAppearance appearanceOf(const DrawnCourier& courier) const {
    CourierAppearance a = courier.packages >= capacity ? fullLook : assignableLook;
    if (courier.finishing) a.color = map_appearance::kFinishingColor;
    return a;
  }
  double liftOf(int label) const { return label >= 0 ? out.lifts[size_t(label)] : 0.0; }
  template <class T>
  const std::vector<T>* ordersOf(const IdTexts& key, const std::vector<std::vector<T>>& lists) const {
    return key.stamp == stamp ? &lists[size_t(key.slot)] : nullptr;
  }
};

MarkerBuilder::MarkerBuilder()
    : courierIds_(MapSpotKind::courier, QLatin1StringView("courier-"), QLatin1StringView("courier-name-")),
      restaurantIds_(MapSpotKind::restaurant, QLatin1StringView("restaurant-"), QLatin1StringView("restaurant-name-")),
      orderIds_(MapSpotKind::destination, QLatin1StringView("destination-"), QLatin1StringView("destination-number-")),
      idRound_(nextIdRound()) {}

MarkerBuilder::~MarkerBuilder() = default;

void MarkerBuilder::prepare(const MarkerInput& in, int budget) {
  stop();
  if (in.standalone || !in.couriers || !in.restaurants || !in.orders || budget <= 0) return;
  const OrderFactsMemo::Source source = factsSource(in);
  if (!source.known()) return;
  size_t left = size_t(budget);
  facts_.readPart(source, {courierIds_, restaurantIds_, orderIds_}, left);
}

OrderFactsMemo::Source MarkerBuilder::factsSource(const MarkerInput& in) const {
  return {in.orders, in.orderRevisions, follows(in) ? in.orderChanges : nullptr, in.recordsRevision, in.centerId};
}

void MarkerBuilder::dropRemoved(const MarkerInput& in) {
  if (!follows(in)) {
    recordsAt_.reset();
    return;
  }
  // (the three change sets start at one records revision)
  if (record_changes::leadsFrom(*in.orderChanges, recordsAt_, in.recordsRevision)) {
    for (const QString& cid : in.courierChanges->removed) courierIds_.of(cid).kept.reset();
    for (const QString& rid : in.restaurantChanges->removed) restaurantIds_.of(rid).kept.reset();
    for (const QString& oid : in.orderChanges->removed) orderIds_.of(oid).drawn.reset();
  }
  recordsAt_ = in.recordsRevision;
}

MarkerBuild MarkerBuilder::build(const MarkerInput& in) {
  start(in);
  step(std::numeric_limits<int>::max());
  return take();
}

MarkerBuild build(const MarkerInput& in) { return MarkerBuilder().build(in); }

std::vector<char> takeShown(MarkerBuild& built, std::vector<tilvex::MarkerOverlay>& markers, const MarkerBuild* shown,
                            size_t onScreen) {
  std::vector<char> takes;
  if (!built.taken.empty() && built.taken.size() == markers.size() && built.repeats.size() == markers.size()) {
    takes.assign(markers.size(), 0);
    // (a build over another: none is taken)
    const bool over = shown && built.takenFrom && shown->stamp == built.takenFrom;
    std::vector<char> moved(over ? onScreen : 0, 0);
    for (size_t k : over ? shown->movedMarkers : std::vector<size_t>{}) {
      if (k < moved.size()) moved[k] = 1;
    }
    for (size_t i = 0; i < markers.size(); ++i) {
      const tilvex::MarkerOverlay* kept = built.taken[i];
      if (!kept) continue;
      const int j = built.repeats[i];
      if (j >= 0 && size_t(j) < moved.size() && !moved[size_t(j)]) {
        takes[i] = 1;
      } else {
        markers[i] = *kept;
      }
    }
  }
  built.taken = {};
  return takes;
}

void MarkerBuilder::start(const MarkerInput& in) {
  draft_ = std::make_unique<Draft>();
  Draft& d = *draft_;
  d.in = in;
  if (in.center) d.center = *in.center;
  d.in.center = &d.center;
  if (in.unread) {
    d.unread = *in.unread;
    d.in.unread = &d.unread;
  }
  if (in.routeProjection) {
    d.routeProjection = *in.routeProjection;
    d.in.routeProjection = &*d.routeProjection;
  }
}

void MarkerBuilder::stop() { draft_.reset(); }

MarkerBuild MarkerBuilder::take() {
  if (!draft_ || draft_->stage != Stage::done) return {};
  MarkerBuild out = std::move(draft_->out);
  draft_.reset();
  return out;
}

namespace {

// What an item of each part of a build costs, in eighths of a unit (a unit: about what a
// marker kept from the last build costs): filing an order or keying a member is a small
// part of one, moving a marker into the build's list half, gathering a delivery point or
// placing a member one, reading a courier's members three, and making a label's entries
// (fresh memory on a busy map) two.
enum Eighths : long long {
  kFiled = 1,
  kViewed = 4,
  kPlaced = 8,
  kLabelled = 16,
  kCourierRead = 24,
};

// Runs `body` on the items from `cursor` on, each costing `eighths` of a unit, until
// `count` are done or the budget is spent; gives true once all are done.
template <class Body>
bool slice(size_t& cursor, size_t count, long long& budget, long long eighths, Body&& body) {
  const size_t end = std::min(count, cursor + size_t(std::max(budget * 8 / eighths, 1LL)));
  budget -= (static_cast<long long>(end - cursor) * eighths + 7) / 8;
  for (; cursor < end; ++cursor) body(cursor);
  return cursor >= count;
}

}  // namespace

bool MarkerBuilder::step(int budget) {
  if (!draft_) return false;
  Draft& d = *draft_;
  // the units spent in this step; a stage that cannot stop halfway runs whole
  long long spent = 0;
  while (d.stage != Stage::done && spent < budget) {
    long long left = budget - spent;
    const long long given = left;
    bool complete = true;
    switch (d.stage) {
      case Stage::facts: {
        if (!d.begun) {
          d.begun = true;
          d.live = begin(d);
          if (!d.live) {
            finish(d);
            d.stage = Stage::done;
            return true;
          }
        }
        // the orders' facts a part at a time (those of orders that changed are read anew)
        if (d.recordsKnown) {
          size_t part = size_t(left);
          complete = facts_.readPart(factsSource(d.in), {courierIds_, restaurantIds_, orderIds_}, part);
          left = static_cast<long long>(part);
        }
        break;
      }
      case Stage::orders: complete = fileOrders(d, left); break;
      case Stage::relations:
        relate(d);
        markListed(d);
        left -= static_cast<long long>(d.activeOrders.size() / 8);
        break;
      case Stage::couriers: complete = gatherCouriers(d, left); break;
      case Stage::restaurants:
        gatherRestaurants(d);
        left -= static_cast<long long>(d.in.restaurants->size());
        break;
      case Stage::destinations: complete = gatherDestinations(d, left); break;
      case Stage::members: complete = placeMembers(d, left); break;
      case Stage::memberKeys:
        keyMembers(d);
        left -= static_cast<long long>(d.out.members.size() / 64);
        break;
      case Stage::groups:
        groupMembers(d);
        left -= static_cast<long long>(d.out.members.size() / 4);
        break;
      case Stage::views: complete = viewDestinations(d, left); break;
      case Stage::labels: complete = gatherLabels(d, left); break;
      case Stage::stacks:
        stackLabels(d);
        left -= static_cast<long long>(d.out.labels.size() / 4);
        break;
      case Stage::markers:
        left -= makeMarkers(d, static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max())));
        complete = d.markerStep == Draft::MarkerStep::done;
        break;
      case Stage::places:
        placeTiers(d);
        left -= static_cast<long long>(d.keptAt.size() + d.memoized.size() + d.out.labels.size()) / 8;
        break;
      case Stage::join: complete = joinTiers(d, left); break;
      case Stage::numbers:
        numberStops(d);
        finish(d);
        left -= static_cast<long long>(d.in.orders->size() / 8);
        break;
      case Stage::done: break;
    }
    spent += std::max(given - left, 1LL);
    if (complete) {
      d.stage = static_cast<Stage>(static_cast<int>(d.stage) + 1);
      d.cursor = 0;
    }
  }
  return d.stage == Stage::done;
}

// 1. the build's stamp and the id tables (trimmed when grown large)
bool MarkerBuilder::begin(Draft& d) {
  const MarkerInput& in = d.in;
  MarkerBuild& out = d.out;
  out.detail = in.detail;
  out.rotation = in.rotation;
  if (in.standalone || !in.couriers || !in.restaurants || !in.orders) return false;
  d.showLive = !in.zonesOnly;
  d.selected = selectedIds(in);
  out.tooltipNow = std::make_shared<QDateTime>(in.now);
  out.alertsSteadyUntil = std::numeric_limits<qint64>::max();
  d.recordsKnown = factsSource(in).known();
  d.follows = follows(in);
  d.stamp = nextStamp();
  out.stamp = d.stamp;
  const bool idsCleared = courierIds_.trim() | restaurantIds_.trim() | orderIds_.trim();
  if (idsCleared) {
    idRound_ = nextIdRound();
    facts_ = {};
    recordsAt_.reset();
  }
  dropRemoved(in);
  return true;
}

// 2. active orders by courier and by restaurant
// what the build reads of each order, kept from build to build while the order reads the
// same (a refresh brings thousands of orders, most of them as they were)
bool MarkerBuilder::fileOrders(Draft& d, long long& budget) {
  const MarkerInput& in = d.in;
  if (d.cursor == 0) {
    d.facts = &facts_.read(factsSource(in), {courierIds_, restaurantIds_, orderIds_});
    d.orderIds = &facts_.ids();
    d.activeOrders.reserve(in.orders->size());
  }
  const std::vector<order_sheet::OrderFacts>& facts = *d.facts;
  const std::vector<OrderIds>& ids = *d.orderIds;
  const quint64 stamp = d.stamp;
  auto file = [stamp](const IdTexts& key, std::vector<std::vector<const Record*>>& lists,
                      std::vector<std::vector<quint64>>& readings, size_t& used, const Record* o, quint64 reading) {
    if (key.stamp != stamp) {
      key.stamp = stamp;
      key.slot = static_cast<int>(used++);
      if (lists.size() < used) {
        lists.emplace_back();
        readings.emplace_back();
      } else {
        lists[size_t(key.slot)].clear();
        readings[size_t(key.slot)].clear();
      }
    }
    lists[size_t(key.slot)].push_back(o);
    readings[size_t(key.slot)].push_back(reading);
    return size_t(key.slot);
  };
  return slice(d.cursor, in.orders->size(), budget, kFiled, [&](size_t row) {
    const order_sheet::OrderFacts& f = facts[row];
    if (f.closed) return;
    const Record* o = &(*in.orders)[row];
    d.activeOrders.push_back({o, &f, &ids[row], row});
    // an order without a courier or restaurant (an empty or missing id) is filed under
    // none: not under a record listed with an empty id
    if (!ids[row].courier->id.isEmpty())
      file(*ids[row].courier, courierOrders_, courierReadings_, d.courierLists, o, ids[row].reading);
    if (ids[row].restaurant->id.isEmpty()) return;
    const size_t slot =
        file(*ids[row].restaurant, restaurantOrders_, restaurantReadings_, d.restaurantLists, o, ids[row].reading);
    if (slot >= d.restaurantWaiting.size()) d.restaurantWaiting.resize(slot + 1, 0);
    if (f.waitingForCourier) ++d.restaurantWaiting[slot];
  });
}

// 3. relations: a selection wins over any focus, a courier over a restaurant
void MarkerBuilder::relate(Draft& d) {
  const MarkerInput& in = d.in;
  const QSet<QString>& selected = d.selected;
  const std::optional<QString> gatedCourier = selected.isEmpty() ? in.focusedCourierId : std::nullopt;
  const std::optional<QString> gatedRestaurant = selected.isEmpty() ? in.focusedRestaurantId : std::nullopt;
  for (const ActiveOrder& a : d.activeOrders) {
    const Record* o = a.record;
    const QString& c = a.ids->courier->id;
    const QString& oid = a.ids->id->id;
    const QString& rid = a.ids->restaurant->id;
    // (an empty id relates no record: it names none)
    if (!selected.isEmpty()) {
      if (!oid.isEmpty() && selected.contains(oid)) {
        if (!rid.isEmpty()) d.relatedRestaurants.insert(rid);
        if (!c.isEmpty()) d.relatedCouriers.insert(c);
      }
    } else if (gatedCourier) {
      if (!c.isEmpty() && c == *gatedCourier) {
        d.relatedOrders.insert(oid);
        const auto status = code(*o, "status");
        if (!rid.isEmpty() && (status == "ASSIGNED" || status == "EN_ROUTE_TO_PICKUP" || status == "AT_PICKUP"))
          d.relatedRestaurants.insert(rid);
      }
    } else if (gatedRestaurant) {
      if (!rid.isEmpty() && rid == *gatedRestaurant) {
        d.relatedOrders.insert(oid);
        if (!c.isEmpty()) d.relatedCouriers.insert(c);
      }
    }
  }
}

// 4. listed records (every fetched order), marked on the id texts with the build's stamp
void MarkerBuilder::markListed(Draft& d) {
  if (d.in.listedOrderIds.isEmpty()) return;
  facts_.list(d.in.listedOrderIds);
  for (const OrderIds& ids : facts_.ids()) {
    if (!facts_.listed(ids)) continue;
    ids.id->listed = d.stamp;
    if (!ids.restaurant->id.isEmpty()) ids.restaurant->listed = d.stamp;
    if (!ids.courier->id.isEmpty()) ids.courier->listed = d.stamp;
  }
}

// 6. couriers, with the names every build shows kept by their stored text
bool MarkerBuilder::gatherCouriers(Draft& d, long long& budget) {
  const MarkerInput& in = d.in;
  MarkerBuild& out = d.out;
  if (d.cursor == 0) {
    out.courierPlaces.resize(in.couriers->size());
    if (d.showLive) d.couriers.reserve(in.couriers->size());
  }
  const std::vector<quint64>* revisions =
      in.courierRevisions && in.courierRevisions->size() == in.couriers->size() ? in.courierRevisions : nullptr;
  if (d.cursor == 0 && revisions) courierReads_.resize(in.couriers->size());
  const bool complete = slice(d.cursor, in.couriers->size(), budget, kCourierRead, [&](size_t index) {
    static const json::value kNull, kActive("ACTIVE"), kOnline("ONLINE"), kFinishing(true);
    const Record& c = (*in.couriers)[index];
    CourierRead* read = revisions && (*revisions)[index] ? &courierReads_[index] : nullptr;
    const bool known = read && read->revision == (*revisions)[index] && read->idRound == idRound_ &&
                       read->names == courierNames_.round();
    map_presentation::CourierMembers members;
    if (known) {
      // (what a courier of the same revision reads as, but its fix)
      members.currentLocation = c.if_contains("currentLocation");
      members.status = read->active ? &kActive : nullptr;
      members.availability = read->online ? &kOnline : nullptr;
      members.finishShiftRequestedAt = read->finishing ? &kFinishing : nullptr;
    } else {
      members = map_presentation::courierMembers(c);
    }
    const auto& p = out.courierPlaces[index].point =
        data::point(members.currentLocation ? *members.currentLocation : kNull);
    if (!d.showLive) return;
    const IdTexts& ids = known ? *read->ids : courierIds_.of(members.id ? *members.id : kNull);
    if (read && !known) {
      auto codeIs = [](const json::value* v, std::string_view code) {
        const json::string* s = v ? v->if_string() : nullptr;
        return s && std::string_view(s->data(), s->size()) == code;
      };
      *read = CourierRead{(*revisions)[index],
                          idRound_,
                          courierNames_.round(),
                          &ids,
                          nullptr,
                          codeIs(members.status, "ACTIVE"),
                          codeIs(members.availability, "ONLINE"),
                          map_presentation::finishingShift(members)};
    }
    const QString& cid = ids.id;
    const auto* orders = d.ordersOf(ids, courierOrders_);
    const long long packages = orders ? static_cast<long long>(orders->size()) : 0;
    if (!map_presentation::courierOnMap(members, packages)) return;
    const bool focused = d.courierFocused(cid);
    const bool grown = focused || d.relatedCouriers.contains(cid);
    const bool pinned = grown || in.courierRanks.contains(cid);
    if (!in.filter.courier(packages, pinned)) return;
    if (!p) return;
    const CourierName* name = known && read->name && read->names == courierNames_.round() ? read->name : nullptr;
    if (!name) {
      if (known) members = map_presentation::courierMembers(c);  // (its name not read yet)
      const json::value& fullName = members.fullName ? *members.fullName : kNull;
      auto makeName = [&] {
        const QString full = data::textOf(fullName);
        return CourierName{full, map_presentation::courierMapLabel(full)};
      };
      if (const json::string* stored = fullName.if_string()) {
        name = &courierNames_.of(std::string_view(stored->data(), stored->size()), makeName);
      } else {
        const QByteArray utf8 = data::textOf(fullName).toUtf8();
        name = &courierNames_.of(std::string_view(utf8.constData(), size_t(utf8.size())), makeName);
      }
      if (read) {
        read->name = name;
        read->names = courierNames_.round();
      }
    }
    d.couriers.push_back({&c, &ids, *p, packages, orders, d.ordersOf(ids, courierReadings_), name, index, focused,
                          grown, !grown && d.listed(ids), map_presentation::finishingShift(members)});
  });
  if (!complete) return false;
  // 7. the capacity every courier look and text uses, and the two looks of the centre
  d.capacity = data::automaticCourierCapacity(json::value(d.center));
  out.capacity = d.capacity;
  const Record plainCourier;
  d.assignableLook = CourierAppearance::from(d.center, plainCourier, 0);
  d.fullLook = CourierAppearance::from(d.center, plainCourier, d.capacity);
  return true;
}

// 8. restaurants, the focused one last
void MarkerBuilder::gatherRestaurants(Draft& d) {
  const MarkerInput& in = d.in;
  if (!d.showLive) return;
  d.restaurants.reserve(in.restaurants->size());
  for (const auto& r : *in.restaurants) {
    const IdTexts& ids = restaurantIds_.ofMember(r, "id");
    const QString& rid = ids.id;
    const auto* orders = d.ordersOf(ids, restaurantOrders_);
    const bool has = orders != nullptr;
    if (!has && code(r, "status") != "ACTIVE") continue;
    const auto p = pointAt(r, "pickupAddress", "point");
    if (!p) continue;
    const bool focused = d.restaurantFocused(rid), related = d.relatedRestaurants.contains(rid);
    const bool pinned = focused || related;
    if (!in.filter.restaurant(has, pinned)) continue;
    const json::value& name = data::member(r, "name");
    QString shortName;
    if (const json::string* stored = name.if_string()) {
      shortName = restaurantNames_.of(std::string_view(stored->data(), stored->size()),
                                      [&] { return order_sheet::restaurantMapName(data::textOf(name)); });
    } else {
      shortName = order_sheet::restaurantMapName(data::textOf(name));
    }
    d.restaurants.push_back({&r, &ids, *p, orders, d.ordersOf(ids, restaurantReadings_),
                             has ? d.restaurantWaiting[size_t(ids.slot)] : 0, std::move(shortName), focused, related,
                             d.listed(ids)});
  }
  std::stable_partition(d.restaurants.begin(), d.restaurants.end(),
                        [&](const DrawnRestaurant& r) { return !r.focused; });
}

// 9. numbered stops, 10. delivery points
bool MarkerBuilder::gatherDestinations(Draft& d, long long& budget) {
  const MarkerInput& in = d.in;
  MarkerBuild& out = d.out;
  if (d.cursor == 0) {
    out.numberedStops = numberedCourierStops(in);
    out.destinationRanks = destinationRanks(out.numberedStops);
    if (!d.showLive) return true;
    d.destinations.reserve(d.activeOrders.size());
  }
  const QHash<QString, int>& ranks = out.destinationRanks;
  return slice(d.cursor, d.activeOrders.size(), budget, kPlaced, [&](size_t k) {
    const ActiveOrder& a = d.activeOrders[k];
    const Record* o = a.record;
    const order_sheet::OrderFacts& f = *a.facts;
    if (!f.dropoff) return;
    const QString& oid = a.ids->id->id;
    const bool isSelected = d.selected.contains(oid);
    const bool isRelated = d.relatedOrders.contains(oid);
    const bool isRanked = ranks.contains(oid);
    const bool carried = in.focusedCourierId && a.ids->courier->id == *in.focusedCourierId;
    const bool pinned = isSelected || isRelated || isRanked || carried;
    if (!in.filter.destination(pinned)) return;
    d.destinations.push_back({o,
                              a.ids->id,
                              *f.dropoff,
                              pinned,
                              isSelected  ? 3
                              : isRelated ? 2
                              : isRanked  ? 1
                                          : 0,
                              {},
                              f.dailyNumber,
                              isSelected,
                              isRelated,
                              d.listed(*a.ids->id),
                              a.ids->reading,
                              {},
                              false,
                              a.row});
  });
}

// 11. spot members
bool MarkerBuilder::placeMembers(Draft& d, long long& budget) {
  const MarkerInput& in = d.in;
  MarkerBuild& out = d.out;
  const size_t drawn = d.couriers.size() + d.restaurants.size() + d.destinations.size();
  if (d.cursor == 0) {
    out.members.reserve(drawn);
    out.memberIds.reserve(drawn);
    out.idRound = idRound_;
  }
  auto addMember = [&](MapSpotKind kind, const IdTexts& ids, const data::Point& point) {
    out.memberIds.push_back(&ids);
    out.members.push_back({kind, ids.id, point, ids.spot});
  };
  return slice(d.cursor, drawn, budget, kPlaced, [&](size_t k) {
    if (k < d.couriers.size()) {
      const DrawnCourier& c = d.couriers[k];
      MarkerBuild::CourierPlace& place = out.courierPlaces[c.index];
      place.drawn = true;
      place.member = static_cast<int>(out.members.size());
      addMember(MapSpotKind::courier, *c.ids, c.point);
      return;
    }
    k -= d.couriers.size();
    if (k < d.restaurants.size()) {
      const DrawnRestaurant& r = d.restaurants[k];
      addMember(MapSpotKind::restaurant, *r.ids, r.point);
      return;
    }
    const DrawnDestination& dest = d.destinations[k - d.restaurants.size()];
    addMember(MapSpotKind::destination, *dest.ids, dest.point);
  });
}

// the members' keys and the delivery points' open actions: shared with the shown build
// when the members are the same (a refresh that moved or changed some but brought or took
// none), else made when first asked
void MarkerBuilder::keyMembers(Draft& d) {
  const MarkerInput& in = d.in;
  MarkerBuild& out = d.out;
  out.hasOrderOpen = in.hasOrderOpen;
  out.firstDestination = static_cast<int>(d.couriers.size() + d.restaurants.size());
  out.targetFacts.assign(out.members.size(), {});
  if (out.members.empty()) return;
  if (in.shown && in.shown->keys && in.shown->idRound == out.idRound && in.shown->hasOrderOpen == in.hasOrderOpen &&
      in.shown->firstDestination == out.firstDestination && in.shown->memberIds == out.memberIds) {
    out.keys = in.shown->keys;
  } else {
    out.keys = std::make_shared<MarkerBuild::Keys>();
  }
}

// the members' spots
void MarkerBuilder::groupMembers(Draft& d) {
  MarkerBuild& out = d.out;
  std::vector<data::Point> memberPoints;
  memberPoints.reserve(out.members.size());
  for (const auto& m : out.members) memberPoints.push_back(m.point);
  out.memberGroups = map_presentation::nearnessGroups(memberPoints);
  out.spotGroups.assign(out.members.size(), nullptr);
  map_presentation::placeSpotGroups(out.members, out.memberGroups, out.spotGroups);
}

// 12. names and numbers of the delivery points
bool MarkerBuilder::viewDestinations(Draft& d, long long& budget) {
  const MarkerInput& in = d.in;
  d.namesShow = in.detail != MapDetail::overview;
  d.metrics = MapMetrics{in.detail};
  const QHash<QString, int>& ranks = d.out.destinationRanks;
  return slice(d.cursor, d.destinations.size(), budget, kViewed, [&](size_t k) {
    DrawnDestination& dest = d.destinations[k];
    DrawnDestinationMemo::Source& source = dest.source;
    source.reading = dest.reading;
    source.selected = dest.selected;
    source.related = dest.related;
    source.half = dest.listed;
    source.named = dest.dailyNumber > 0 && in.filter.destinationName(dest.pinned);
    if (auto it = ranks.constFind(dest.id()); it != ranks.constEnd()) {
      source.stop = *it;
      source.routeNumbered = true;
    }
    // drawn as the last build drew it: its view and markers are taken from there
    if (DrawnDestinationMemo* memo = dest.ids->drawn.get(); dest.reading && memo && memo->source == source) {
      dest.view = memo->view;
      dest.beside = memo->beside;
      dest.memo = memo;
      return;
    }
    DeliveryPointMarker& m = dest.view;
    m.id = dest.id();
    if (source.named) m.numberText = numbers_.of(dest.dailyNumber);
    m.stopNumber = source.stop;
    m.routeNumbered = source.routeNumbered;
    m.selected = dest.selected;
    m.related = dest.related;
    m.half = dest.listed;
    dest.beside = !m.besideNumber().isEmpty();
    if (dest.reading) {
      std::unique_ptr<DrawnDestinationMemo>& memo = dest.ids->drawn;
      if (!memo) memo = std::make_unique<DrawnDestinationMemo>();
      *memo = DrawnDestinationMemo{};
      dest.memo = memo.get();
      memo->source = source;
      memo->view = m;
      memo->beside = dest.beside;
    }
  });
}

// 13. labels to stack (kept in the build: a move in place stacks them again)
bool MarkerBuilder::gatherLabels(Draft& d, long long& budget) {
  MarkerBuild& out = d.out;
  std::vector<MapStackLabel>& labels = out.labels;
  if (d.cursor == 0) {
    labels.reserve(d.couriers.size() + d.restaurants.size() + d.destinations.size());
    // (their places are made beside them: a busy map's are megabytes of fresh memory)
    out.labelPlaces.reserve(labels.capacity());
    d.firstDestination = static_cast<int>(d.couriers.size() + d.restaurants.size());
    out.labelMembers.clear();
    out.labelMembers.reserve(labels.capacity());
    for (int k = 0; k < d.firstDestination; ++k) out.labelMembers.push_back(k);
    d.destinationLabel.assign(d.destinations.size(), -1);
  }
  const size_t count = d.couriers.size() + d.restaurants.size() + d.destinations.size();
  const bool complete = slice(d.cursor, count, budget, kLabelled, [&](size_t k) {
    if (k < d.couriers.size()) {
      const DrawnCourier& c = d.couriers[k];
      const bool grown = c.grown || c.half;
      const double growth = c.half ? 0.5 : 1;
      const double bottom = CourierMapName::bottomAbove(d.metrics, grown, growth);
      labels.push_back(
          {MapSpotKind::courier, c.id(), c.point, d.namesShow && d.courierNamed(c), bottom, bottom, c.name->label, 0});
      return;
    }
    k -= d.couriers.size();
    if (k < d.restaurants.size()) {
      const DrawnRestaurant& r = d.restaurants[k];
      const QString& name = r.shortName;
      const double bottom = r.scale() * 13.4 / 2 + 2;
      labels.push_back({MapSpotKind::restaurant, r.id(), r.point,
                        d.namesShow && !name.isEmpty() && d.restaurantNamed(r), bottom, bottom, name, 0});
      return;
    }
    k -= d.restaurants.size();
    const DrawnDestination& dest = d.destinations[k];
    if (!dest.beside) return;
    d.destinationLabel[k] = static_cast<int>(labels.size());
    labels.push_back(
        {MapSpotKind::destination, dest.id(), dest.point, true, -5.5, std::nullopt, QString(), dest.dailyNumber});
    out.labelMembers.push_back(d.firstDestination + static_cast<int>(k));
  });
  out.labelPlaces.resize(labels.size());
  return complete;
}

void MarkerBuilder::stackLabels(Draft& d) {
  MarkerBuild& out = d.out;
  const std::vector<MapStackLabel>& labels = out.labels;
  // labels at every member's point (every delivery point has its number beside it) stack
  // by the members' groups
  if (labels.size() != out.members.size()) {
    std::vector<data::Point> labelPoints;
    labelPoints.reserve(labels.size());
    for (const auto& l : labels) labelPoints.push_back(l.point);
    out.labelGroups = map_presentation::nearnessGroups(labelPoints);
  }
  out.lifts = map_presentation::stackMapLabelLifts(
      labels, labels.size() == out.members.size() ? out.memberGroups : out.labelGroups);
  out.labelPlaces.resize(labels.size());
}

// A marker added to its tier, with the index in the shown build's list of the one it
// repeats (-1: none); gives where it stands.
MarkerBuilder::TierAt MarkerBuilder::addMarker(MapMarkerTier tier, tilvex::MarkerOverlay&& m, int repeated) {
  const int t = static_cast<int>(tier);
  tiers_[t].push_back(std::move(m));
  tierRepeats_[t].push_back(repeated);
  tierTaken_[t].push_back(nullptr);
  return {t, static_cast<int>(tiers_[t].size()) - 1};
}

MarkerBuilder::TierAt MarkerBuilder::addRepeated(const Draft& d, MapMarkerTier tier, const tilvex::MarkerOverlay& kept,
                                                 int repeated) {
  if (!d.in.takeShown || repeated < 0) return addMarker(tier, tilvex::MarkerOverlay(kept), repeated);
  // (what a copy would cost is writing the counts of its texts and picture, which lie
  // apart in memory on a busy map: thousands of misses a build)
  const TierAt at = addMarker(tier, tilvex::MarkerOverlay(), repeated);
  tierTaken_[at.first].back() = &kept;
  return at;
}

// A courier's or restaurant's marker: the one its last build drew when that was made
// from the same, else made anew (and kept for the next); noted with where it stands.
template <class Make>
MarkerBuilder::TierAt MarkerBuilder::addKept(Draft& d, MapMarkerTier tier, KeptMarker& memo,
                                             const map_tokens::ImageKey& key, const data::Point& p, Make&& make) {
  // (a build that knows neither revisions nor change sets makes every marker afresh and
  // keeps none)
  if (!d.keepsMarkers) {
    d.madeUnits += kMadeUnits - 1;
    return addMarker(tier, make());
  }
  // (two records of one id, two couriers whose id is empty: the first keeps the memo, and
  // the others' markers are made anew; a marker this build left empty to be taken from the
  // screen points at the memo, which must stand as it is until the build is taken)
  if (memo.claimed == d.stamp) {
    d.madeUnits += kMadeUnits - 1;
    return addMarker(tier, make());
  }
  memo.claimed = d.stamp;
  const tilvex::LatLng position = latLng(p);
  TierAt at;
  if (memo.build && memo.key == key && memo.position == position) {
    at = addRepeated(d, tier, memo.marker, d.in.shown && memo.build == d.in.shown->stamp ? memo.at : -1);
    ++d.kept;
  } else if (memo.build && memo.key == key) {
    // the same picture at another place (a courier that moved, its pin not turned): the
    // marker as made there but for its position, which is all that tells the two apart
    memo.position = position;
    memo.marker.position = position;
    memo.at = -1;
    at = addMarker(tier, tilvex::MarkerOverlay(memo.marker));
  } else {
    memo.key = key;
    memo.position = position;
    memo.marker = make();
    d.madeUnits += kMadeUnits - 1;
    memo.at = -1;  // (not in any list until the build is complete)
    at = addMarker(tier, tilvex::MarkerOverlay(memo.marker));
  }
  d.keptAt.emplace_back(&memo, at);
  return at;
}

// 14. the markers by tier, made a slice at a time: the couriers' and restaurants' names,
// the delivery points by layer, the couriers' pins (the focused one last), the
// restaurants' pins
int MarkerBuilder::makeMarkers(Draft& d, int budget) {
  using Step = Draft::MarkerStep;
  if (!d.markersStarted) {
    d.markersStarted = true;
    // (the tiers' storage is kept from build to build: thousands of markers each time
    // would otherwise be fresh memory every time)
    for (auto& tier : tiers_) tier.clear();
    for (auto& tier : tierRepeats_) tier.clear();
    for (auto& tier : tierTaken_) tier.clear();
    d.memoized.reserve(d.destinations.size());
    d.keepsMarkers = d.follows || (d.recordsKnown && d.in.courierRevisions && d.in.restaurantRevisions);
    d.keptAt.reserve(2 * (d.couriers.size() + d.restaurants.size()));
    d.pinAt.assign(d.couriers.size(), {-1, -1});
    d.labelAt.assign(d.out.labels.size(), {-1, -1});
    d.destinationOrder.reserve(d.destinations.size());
    for (auto& dest : d.destinations) d.destinationOrder.push_back(&dest);
    std::stable_sort(d.destinationOrder.begin(), d.destinationOrder.end(),
                     [](const DrawnDestination* a, const DrawnDestination* b) { return a->layer < b->layer; });
    d.courierOrder.reserve(d.couriers.size());
    for (const auto& c : d.couriers) d.courierOrder.push_back(&c);
    std::stable_partition(d.courierOrder.begin(), d.courierOrder.end(),
                          [](const DrawnCourier* c) { return !c->focused; });
  }
  long long spent = 0;
  const long long made = d.madeUnits;
  while (d.markerStep != Step::done && spent + d.madeUnits - made < budget) {
    const size_t count = d.markerStep == Step::courierNames || d.markerStep == Step::courierPins ? d.couriers.size()
                         : d.markerStep == Step::destinations                                    ? d.destinations.size()
                                                                                                 : d.restaurants.size();
    if (d.cursor >= count) {
      d.markerStep = static_cast<Step>(static_cast<int>(d.markerStep) + 1);
      d.cursor = 0;
      continue;
    }
    const size_t k = d.cursor++;
    switch (d.markerStep) {
      case Step::courierNames: makeCourierName(d, k); break;
      case Step::restaurantNames: makeRestaurantName(d, k); break;
      case Step::destinations: makeDestination(d, k); break;
      case Step::courierPins: makeCourierPin(d, k); break;
      case Step::restaurantPins: makeRestaurantPin(d, k); break;
      case Step::done: break;
    }
    ++spent;
  }
  return static_cast<int>(spent + d.madeUnits - made);
}

void MarkerBuilder::makeCourierName(Draft& d, size_t k) {
  const DrawnCourier& c = d.couriers[k];
  MarkerBuild::CourierPlace& place = d.out.courierPlaces[c.index];
  d.out.labelPlaces[k].courier = static_cast<int>(c.index);
  place.pinId = c.ids->marker;
  place.nameId = c.ids->second;
  const bool grown = c.grown || c.half;
  CourierMapName& name = place.nameView;
  name.fullName = c.name->fullName;
  name.packageCount = c.packages;
  name.capacity = d.capacity;
  name.metrics = d.metrics;
  name.grown = grown;
  name.growth = c.half ? 0.5 : 1;
  name.opacity = d.appearanceOf(c).opacity;
  if (!d.namesShow || !d.courierNamed(c)) return;
  name.lift = d.liftOf(int(k));
  d.out.labelPlaces[k].markerId = c.ids->second;
  d.labelAt[k] = addKept(d, c.tier(), c.ids->keptMarker(1), courierNameKey(name), c.point,
                         [&] { return courierNameMarker(c.ids->second, c.point, name); });
}

void MarkerBuilder::makeRestaurantName(Draft& d, size_t k) {
  const DrawnRestaurant& r = d.restaurants[k];
  const QString& name = r.shortName;
  if (!d.namesShow || name.isEmpty() || !d.restaurantNamed(r)) return;
  const size_t label = d.couriers.size() + k;
  MarkerBuild::LabelPlace& place = d.out.labelPlaces[label];
  place.restaurant = RestaurantMapName{name, r.scale(), d.liftOf(int(label))};
  place.markerId = r.ids->second;
  d.labelAt[label] = addKept(d, r.tier(), r.ids->keptMarker(1), restaurantNameKey(*place.restaurant), r.point,
                             [&] { return restaurantNameMarker(r.ids->second, r.point, *place.restaurant); });
}

// (the k-th delivery point by layer)
void MarkerBuilder::makeDestination(Draft& d, size_t k) {
  DrawnDestination* dest = d.destinationOrder[k];
  const MarkerInput& in = d.in;
  // (a copy with its lift only for a delivery point with a beside number)
  const DeliveryPointMarker& view = dest->view;
  const int label = d.destinationLabel[size_t(dest - d.destinations.data())];
  const MapMarkerTier tier = dest->layer > 0 ? MapMarkerTier::full
                             : dest->listed  ? MapMarkerTier::half
                                             : MapMarkerTier::normal;
  // its markers as the last build drew them, when they were drawn from the same
  DrawnDestinationMemo* memo = dest->memo;
  if (memo && !(memo->source == dest->source)) memo = nullptr;  // (another order of the same id)
  // (an order listed twice that reads the same: the first keeps the memo, as in addKept)
  if (memo && memo->claimed == d.stamp) memo = nullptr;
  if (memo) memo->claimed = d.stamp;
  const bool shown = memo && memo->build && in.shown && memo->build == in.shown->stamp;
  TierAt discAt, numberAt{-1, -1};
  if (memo && memo->build) {
    discAt = addRepeated(d, tier, memo->disc, shown ? memo->discAt : -1);
    ++d.kept;
  } else {
    d.madeUnits += kMadeUnits - 1;
    tilvex::MarkerOverlay disc;
    disc.id = dest->ids->marker;
    disc.position = latLng(dest->point);
    const QString inside = view.insideNumber();
    const double size = view.size();
    disc.picture = map_tokens::cachedPicture(
        map_tokens::ImageKey{3, qHashMulti(0, size, view.selected, inside)},
        [&] { return map_tokens::canvasSize(QSizeF(size + 8, size + 8), kRatio); },
        [token = DestinationMapToken{size, view.selected, inside}](double r) { return token.render(r); });
    if (memo) memo->disc = disc;
    discAt = addMarker(tier, std::move(disc));
  }
  const int member = d.firstDestination + static_cast<int>(dest - d.destinations.data());
  d.out.targetFacts[size_t(member)].selected = view.selected;
  if (label >= 0) {
    MarkerBuild::LabelPlace& place = d.out.labelPlaces[size_t(label)];
    place.markerId = dest->ids->second;
    // (the view is read here last: taken, not copied)
    DeliveryPointMarker lifted = std::move(dest->view);
    lifted.lift = d.liftOf(label);
    if (memo && memo->build && memo->numbered && memo->lift == lifted.lift) {
      numberAt = addRepeated(d, tier, memo->number, shown ? memo->numberAt : -1);
      ++d.kept;
    } else if (memo && memo->build && memo->numbered) {
      // the same number lifted otherwise (a label of its spot came or went): its picture
      // stands, the lift is the marker's offset
      tilvex::MarkerOverlay number = memo->number;
      number.offset = QPointF(lifted.size() / 2 + 2, -lifted.lift);
      memo->number = number;
      memo->lift = lifted.lift;
      memo->numberAt = -1;
      numberAt = addMarker(tier, std::move(number));
    } else {
      d.madeUnits += kMadeUnits - 1;
      tilvex::MarkerOverlay number = destinationNumberMarker(dest->ids->second, dest->point, lifted);
      if (memo) {
        memo->number = number;
        memo->numbered = !number.id.isNull();
        memo->lift = lifted.lift;
        memo->numberAt = -1;  // (not in any list until the build is complete)
      }
      numberAt = addMarker(tier, std::move(number));
    }
    d.labelAt[size_t(label)] = numberAt;
    place.destination = std::move(lifted);
  }
  if (memo) d.memoized.push_back({memo, discAt, numberAt});
}

// (the k-th courier, the focused one last)
void MarkerBuilder::makeCourierPin(Draft& d, size_t k) {
  const DrawnCourier* c = d.courierOrder[k];
  const MarkerInput& in = d.in;
  MarkerBuild& out = d.out;
  const bool grown = c->grown || c->half;
  MarkerBuild::CourierPlace& place = out.courierPlaces[c->index];
  CourierMapToken& token = place.token;
  token.metrics = d.metrics;
  token.appearance = d.appearanceOf(*c);
  token.packageCount = c->packages;
  token.unreadCount = in.unread ? in.unread->value(c->id(), 0) : 0;
  token.grown = grown;
  token.growth = c->half ? 0.5 : 1;
  if (c->orders) {
    // where it heads is read again only when its orders changed
    const quint64 key = ordersKey(*c->readings);
    if (!key || key != c->ids->headingKey) {
      c->ids->headingTarget = map_presentation::courierHeadingTarget(*c->record, *c->orders);
      c->ids->headingKey = key;
      d.madeUnits += (static_cast<long long>(c->orders->size()) + 1) / kOrdersPerUnit;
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
  if (token.rank && *token.rank > 0)
    out.badges.insert(QStringLiteral("courier-map-rank-") + number(*token.rank), markerId);
  place.rank = token.rank;
  MarkerBuild::TargetFacts& target = out.targetFacts[size_t(place.member)];
  target.selected = grown;
  target.heading = token.heading.has_value();
  target.rank = token.rank;
  target.count = c->packages;
  target.unread = token.unreadCount;
  place.heading = token.heading;
  d.pinAt[size_t(c - d.couriers.data())] = addKept(d, c->tier(), c->ids->keptMarker(0), courierPinKey(token), c->point,
                                                   [&] { return courierPinMarker(markerId, c->point, token); });
}

void MarkerBuilder::makeRestaurantPin(Draft& d, size_t k) {
  const DrawnRestaurant& r = d.restaurants[k];
  const MarkerInput& in = d.in;
  MarkerBuild& out = d.out;
  const int member = static_cast<int>(d.couriers.size() + k);
  long long waiting = 0;
  int level = 0;
  if (r.orders) {
    waiting = r.waiting;
    if (waiting > 0) {
      // worked out again only when its orders changed or the level may have
      const quint64 key = in.now.isValid() ? ordersKey(*r.readings) : 0;
      const qint64 now = in.now.isValid() ? in.now.toMSecsSinceEpoch() : 0;
      const IdTexts& memo = *r.ids;
      if (key && key == memo.alertKey && now >= memo.alertFrom && now < memo.alertUntil) {
        level = memo.alertLevel;
        out.alertsSteadyUntil = std::min(out.alertsSteadyUntil, memo.alertUntil);
      } else {
        qint64 until = std::numeric_limits<qint64>::max();
        long long read = 0;
        if (in.now.isValid()) {
          level = alertLevel(*r.orders, *r.readings, memo.alerts, now, until, read);
        } else {
          level = map_presentation::restaurantAlertLevel(*r.orders, in.now, until);
          read = static_cast<long long>(r.orders->size());
        }
        // (a busy restaurant's orders read anew cost more than the pin: a slice counts them)
        d.madeUnits += read * kAlertReadUnits;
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
  addKept(d, r.tier(), r.ids->keptMarker(0), restaurantPinKey(token), r.point,
          [&] { return restaurantPinMarker(r.ids->marker, r.point, token); });
}

// Where each kept marker will stand in the build's list (the tiers one after another).
void MarkerBuilder::placeTiers(Draft& d) {
  MarkerBuild& out = d.out;
  const int offsets[3] = {0, static_cast<int>(tiers_[0].size()), static_cast<int>(tiers_[0].size() + tiers_[1].size())};
  auto indexOf = [&](TierAt at) { return at.first < 0 ? -1 : offsets[at.first] + at.second; };
  for (size_t k = 0; k < d.couriers.size(); ++k) {
    MarkerBuild::CourierPlace& place = out.courierPlaces[d.couriers[k].index];
    place.marker = indexOf(d.pinAt[k]);
    place.name = indexOf(d.labelAt[k]);
  }
  for (size_t k = 0; k < out.labels.size(); ++k) out.labelPlaces[k].marker = indexOf(d.labelAt[k]);
  for (const auto& [memo, at] : d.keptAt) {
    memo->build = d.stamp;
    memo->at = indexOf(at);
  }
  for (const Draft::Memoized& m : d.memoized) {
    m.memo->build = d.stamp;
    m.memo->discAt = indexOf(m.disc);
    m.memo->numberAt = indexOf(m.number);
  }
}

// The tiers joined into the build's list (in the storage of a spent one when given).
bool MarkerBuilder::joinTiers(Draft& d, long long& budget) {
  const MarkerInput& in = d.in;
  MarkerBuild& out = d.out;
  const size_t total = tiers_[0].size() + tiers_[1].size() + tiers_[2].size();
  if (d.cursor == 0) {
    if (in.recycled) {
      in.recycled->clear();
      out.markers.swap(*in.recycled);
    }
    out.markers.reserve(total + 8);
  }
  const bool complete = slice(d.cursor, total, budget, kViewed, [&](size_t k) {
    int t = 0;
    for (; k >= tiers_[t].size(); ++t) k -= tiers_[t].size();
    out.markers.push_back(std::move(tiers_[t][k]));
  });
  if (!complete) return false;
  for (auto& tier : tiers_) tier.clear();
  if (in.shown) {
    out.repeats.reserve(out.markers.size() + 8);
    for (const auto& tier : tierRepeats_) out.repeats.insert(out.repeats.end(), tier.begin(), tier.end());
  }
  if (in.takeShown && in.shown) {
    out.taken.reserve(out.markers.size() + 8);
    for (const auto& tier : tierTaken_) out.taken.insert(out.taken.end(), tier.begin(), tier.end());
    out.takenFrom = in.shown->stamp;
  }
  for (auto& tier : tierTaken_) tier.clear();
  return true;
}

// C. stop numbers
void MarkerBuilder::numberStops(Draft& d) {
  const MarkerInput& in = d.in;
  MarkerBuild& out = d.out;
  if (out.numberedStops.empty()) return;
  QHash<QString, const Record*> byId;
  for (const auto& o : *in.orders) byId.insert(id(o), &o);
  QHash<QString, data::Point> drawnRestaurants;
  for (const auto& r : d.restaurants) drawnRestaurants.insert(r.id(), r.point);
  QSet<QString> drawnDestinations;
  for (const auto& dest : d.destinations) drawnDestinations.insert(dest.id());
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
        [&] { return map_tokens::canvasSize(stack.box(), kRatio); }, [stack](double r) { return stack.render(r); });
    for (int n : group.numbers) out.badges.insert(QStringLiteral("stop-number-") + number(n), m.id);
    m.tappable = false;
    out.markers.push_back(std::move(m));
  }
}

// The picked point's pin, and what the build was made from (keep() compares it).
void MarkerBuilder::finish(Draft& d) {
  const MarkerInput& in = d.in;
  MarkerBuild& out = d.out;
  if (d.live) out.movable = d.showLive && out.numberedStops.empty();
  if (in.pin) {
    tilvex::MarkerOverlay pin;
    pin.id = QStringLiteral("pin");
    pin.position = latLng(*in.pin);
    pin.picture = map_tokens::cachedPicture(
        map_tokens::ImageKey{8, 0}, [&] { return map_tokens::canvasSize(QSizeF(140, 60), kRatio); },
        [](double r) { return map_tokens::selectedPointPin(r); });
    pin.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    pin.keepUpright = false;
    pin.tappable = false;
    out.markers.push_back(std::move(pin));
    out.pinTarget = true;
  }
  if (!d.live) return;
  if (in.shown) out.repeats.resize(out.markers.size(), -1);  // the stop numbers and the pin: made anew
  if (!out.taken.empty()) out.taken.resize(out.markers.size(), nullptr);
  out.remade = static_cast<int>(out.markers.size()) - d.kept;
  auto source = std::make_shared<MarkerBuild::Source>();
  source->input = in;
  source->input.couriers = source->input.restaurants = nullptr;
  source->input.orders = nullptr;
  source->input.center = nullptr;
  source->input.unread = nullptr;
  source->input.courierRevisions = source->input.restaurantRevisions = source->input.orderRevisions = nullptr;
  source->input.courierChanges = source->input.restaurantChanges = source->input.orderChanges = nullptr;
  source->input.routeProjection = nullptr;
  source->input.recycled = nullptr;
  source->input.shown = nullptr;
  source->known = in.courierRevisions && in.restaurantRevisions && in.orderRevisions &&
                  in.courierRevisions->size() == in.couriers->size() &&
                  in.restaurantRevisions->size() == in.restaurants->size() &&
                  in.orderRevisions->size() == in.orders->size();
  if (source->known) {
    source->couriers = *in.courierRevisions;
    source->restaurants = *in.restaurantRevisions;
    source->orders = *in.orderRevisions;
  }
  source->follows = d.follows;
  source->center = std::move(d.center);
  if (in.unread) source->unread = *in.unread;
  if (in.routeProjection) source->routeProjection = *in.routeProjection;
  out.source = std::move(source);
}

RecordFinder finderOf(const Workspace& workspace) {
  return [w = &workspace](MapSpotKind kind, const QString& id) -> const Record* {
    switch (kind) {
      case MapSpotKind::courier: return w->courier(id);
      case MapSpotKind::restaurant: return w->restaurant(id);
      case MapSpotKind::destination: return w->order(id);
    }
    return nullptr;
  };
}

namespace {

// A member's tappable marker id (as the id tables make it).
QString markerIdOf(const MapSpotMember& m) {
  switch (m.kind) {
    case MapSpotKind::courier: return QLatin1String("courier-") + m.id;
    case MapSpotKind::restaurant: return QLatin1String("restaurant-") + m.id;
    case MapSpotKind::destination: return QLatin1String("destination-") + m.id;
  }
  return {};
}

}  // namespace

const QHash<QString, int>& MarkerBuild::markerMember() const {
  static const QHash<QString, int> kNone;
  if (!keys) return kNone;
  if (!keys->made) {
    // (a key of two members names the last)
    keys->markerMember.reserve(qsizetype(members.size()));
    keys->memberAt.reserve(qsizetype(members.size()));
    if (hasOrderOpen && size_t(firstDestination) < members.size())
      keys->openable.reserve(qsizetype(members.size()) - firstDestination);
    for (size_t k = 0; k < members.size(); ++k) {
      const MapSpotMember& m = members[k];
      const QString spot = m.key();
      keys->memberAt.insert(spot, static_cast<int>(k));
      keys->markerMember.insert(markerIdOf(m), static_cast<int>(k));
      if (hasOrderOpen && static_cast<int>(k) >= firstDestination) keys->openable.insert(spot);
    }
    keys->made = true;
  }
  return keys->markerMember;
}

const QHash<QString, int>& MarkerBuild::memberAt() const {
  static const QHash<QString, int> kNone;
  if (!keys) return kNone;
  markerMember();
  return keys->memberAt;
}

const QSet<QString>& MarkerBuild::openable() const {
  static const QSet<QString> kNone;
  if (!keys) return kNone;
  markerMember();
  return keys->openable;
}

MapMarkerTarget MarkerBuild::target(const QString& markerId, RecordFinder find) const {
  if (pinTarget && markerId == QLatin1String("pin"))
    return MapMarkerTarget{[] { return QStringLiteral("Seçilen konum"); }, {}, {}, false, {}};
  const int member = markerMember().value(markerId, -1);
  if (member < 0 || size_t(member) >= members.size() || size_t(member) >= targetFacts.size()) return {};
  const TargetFacts& f = targetFacts[size_t(member)];
  const MapSpotMember& m = members[size_t(member)];
  auto read = [find = std::move(find), kind = m.kind, id = m.id] { return find ? find(kind, id) : nullptr; };
  std::function<QString()> labelOf;
  switch (m.kind) {
    case MapSpotKind::courier:
      labelOf = [read, f, capacity = capacity, at = tooltipNow] {
        const Record* r = read();
        return r ? courierTooltip(*r, f.rank, f.count, capacity, f.unread, f.heading, at ? *at : QDateTime())
                 : QString();
      };
      break;
    case MapSpotKind::restaurant:
      labelOf = [read, f] {
        const Record* r = read();
        return r ? restaurantTooltip(*r, f.count, f.level) : QString();
      };
      break;
    case MapSpotKind::destination:
      labelOf = [read] {
        const Record* r = read();
        return r ? destinationTooltip(*r) : QString();
      };
      break;
  }
  return MapMarkerTarget{std::move(labelOf), {}, {}, f.selected, m.key()};
}

map_presentation::SpotGroup MarkerBuild::group(const QString& spotKey) const {
  const int member = memberAt().value(spotKey, -1);
  return member >= 0 && size_t(member) < spotGroups.size() ? spotGroups[size_t(member)] : nullptr;
}

bool MarkerBuild::hasTarget(const QString& markerId) const {
  if (pinTarget && markerId == QLatin1String("pin")) return true;
  const int member = markerMember().value(markerId, -1);
  return member >= 0 && size_t(member) < targetFacts.size();
}

QString MarkerBuild::memberKey(const QString& markerId) const {
  const int member = markerMember().value(markerId, -1);
  if (member < 0 || size_t(member) >= members.size() || size_t(member) >= targetFacts.size()) return {};
  return members[size_t(member)].key();
}

const Record* MarkerBuild::record(const QString& spotKey, const RecordFinder& find) const {
  const QHash<QString, int>& keyed = memberAt();
  const auto at = keyed.constFind(spotKey);
  if (at == keyed.cend() || size_t(*at) >= members.size() || !find) return nullptr;
  const MapSpotMember& m = members[size_t(*at)];
  return find(m.kind, m.id);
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

bool MarkerBuilder::building(const MarkerInput& in) const {
  if (!draft_ || draft_->stage == Stage::done) return false;
  const MarkerInput& was = draft_->in;
  auto sameList = [](const auto* a, const auto* b) { return a == b && (!a || a->size() == b->size()); };
  auto sameRevisions = [](const std::vector<quint64>* a, const std::vector<quint64>* b) { return a && b && *a == *b; };
  const Draft& d = *draft_;
  // (the draft's change sets are not read: their lists may have been replaced since)
  const bool sameRecords = (d.follows && follows(in) && was.recordsRevision == in.recordsRevision) ||
                           (sameRevisions(was.courierRevisions, in.courierRevisions) &&
                            sameRevisions(was.restaurantRevisions, in.restaurantRevisions) &&
                            sameRevisions(was.orderRevisions, in.orderRevisions));
  return sameList(was.couriers, in.couriers) && sameList(was.restaurants, in.restaurants) &&
         sameList(was.orders, in.orders) && sameRecords && sameParameters(was, in) &&
         (in.center ? *in.center == d.center : d.center.empty()) &&
         (in.unread ? *in.unread == d.unread : d.unread.isEmpty()) &&
         (in.routeProjection ? d.routeProjection == *in.routeProjection : !d.routeProjection);
}

namespace {

// keep() but for the couriers' fixes.
bool sameButFixes(const MarkerBuild& built, const MarkerInput& in) {
  const MarkerBuild::Source* source = built.source.get();
  if (!source || !built.tooltipNow || !in.couriers || !in.restaurants || !in.orders) return false;
  // an alert level due (or a time the rules cannot read)
  if (!in.now.isValid() || in.now.toMSecsSinceEpoch() >= built.alertsSteadyUntil) return false;
  // the same records in the same places: the lists not replaced since (the same records
  // revision), or equal revisions (equal contents)
  const bool sameLists = source->follows && follows(in) && in.recordsRevision == source->input.recordsRevision;
  if (!sameLists) {
    if (!source->known || !in.courierRevisions || !in.restaurantRevisions || !in.orderRevisions) return false;
    if (in.couriers->size() != source->couriers.size() || in.restaurants->size() != source->restaurants.size() ||
        in.orders->size() != source->orders.size() || *in.courierRevisions != source->couriers ||
        *in.restaurantRevisions != source->restaurants || *in.orderRevisions != source->orders)
      return false;
  }
  if (!sameParameters(source->input, in)) return false;
  static const Record kEmpty;
  if ((in.center ? *in.center : kEmpty) != source->center) return false;
  if (in.unread ? *in.unread != source->unread : !source->unread.isEmpty()) return false;
  if (in.routeProjection ? source->routeProjection != *in.routeProjection : source->routeProjection.has_value())
    return false;
  return built.courierPlaces.size() == in.couriers->size();
}

}  // namespace

bool keepButMoves(const MarkerBuild& built, const MarkerInput& in) {
  return built.movable && in.detail == built.detail && in.rotation == built.rotation && sameButFixes(built, in);
}

bool keep(const MarkerBuild& built, const MarkerInput& in) {
  if (!sameButFixes(built, in)) return false;
  // live fixes patch couriers between refreshes: the build must have followed them
  for (size_t i = 0; i < in.couriers->size(); ++i) {
    if (pointAt((*in.couriers)[i], "currentLocation") != built.courierPlaces[i].point) return false;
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
  // (the moved members by index; a courier's label has its member's index)
  std::vector<std::pair<int, data::Point>> memberMoves;
  for (const Moved& m : moved) {
    const MarkerBuild::CourierPlace& place = built.courierPlaces[m.index];
    if (place.drawn) memberMoves.emplace_back(place.member, m.to);  // (else left out for what it is)
  }
  for (const Moved& m : moved) built.courierPlaces[m.index].point = m.to;
  if (memberMoves.empty()) return changes;
  const bool labelsAreMembers = built.labels.size() == built.members.size();
  // the groups as the build made them, kept from here on as its couriers move
  if (!built.nearby || built.nearby->members.size() != built.members.size()) {
    auto nearby = std::make_shared<MarkerBuild::Nearby>();
    std::vector<data::Point> points;
    points.reserve(built.members.size());
    for (const auto& member : built.members) points.push_back(member.point);
    nearby->members.reset(std::move(points), built.memberGroups);
    if (!labelsAreMembers) {
      std::vector<data::Point> labelPoints;
      labelPoints.reserve(built.labels.size());
      for (const auto& l : built.labels) labelPoints.push_back(l.point);
      nearby->labels.reset(std::move(labelPoints), built.labelGroups);
    }
    built.nearby = std::move(nearby);
  } else if (built.nearby.use_count() > 1) {
    built.nearby = std::make_shared<MarkerBuild::Nearby>(*built.nearby);  // (a copy's own)
  }
  for (const auto& [member, to] : memberMoves) {
    built.members[size_t(member)].point = to;
    built.labels[size_t(member)].point = to;  // the members' labels come first, in their order
  }

  // 1. the spots: those the moves leave or come near grouped again, each such member given
  // its group's list as it is now
  const NearGroups::Regrouped spots = built.nearby->members.move(memberMoves, built.memberGroups);
  if (spots.all) {
    built.spotGroups.assign(built.members.size(), nullptr);
    map_presentation::placeSpotGroups(built.members, built.memberGroups, built.spotGroups);
  } else {
    for (int k : spots.touched) built.spotGroups[size_t(k)] = nullptr;
    map_presentation::placeSpotGroups(built.members, spots.made, built.spotGroups);
  }
  // 2. the labels of the groups made again stacked again (the others keep their lifts)
  const NearGroups::Regrouped labelSpots =
      labelsAreMembers ? NearGroups::Regrouped{} : built.nearby->labels.move(memberMoves, built.labelGroups);
  const NearGroups::Regrouped& stacked = labelsAreMembers ? spots : labelSpots;
  std::vector<double> lifts;
  std::vector<int> restacked;  // the labels whose lift may have changed
  if (stacked.all) {
    lifts =
        map_presentation::stackMapLabelLifts(built.labels, labelsAreMembers ? built.memberGroups : built.labelGroups);
    restacked.resize(built.labels.size());
    std::iota(restacked.begin(), restacked.end(), 0);
  } else {
    lifts = built.lifts;
    for (int k : stacked.touched) lifts[size_t(k)] = 0;
    for (const auto& group : stacked.made) map_presentation::stackGroupLifts(built.labels, group, lifts);
    restacked = stacked.touched;
  }
  // the labels whose lift changes are made again, with their new lift
  std::vector<char> relabel(built.labels.size(), 0);
  for (int k : restacked) {
    if (built.labelPlaces[size_t(k)].marker >= 0 && lifts[size_t(k)] != built.lifts[size_t(k)]) relabel[size_t(k)] = 1;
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
  for (const MarkerMove& m : changes.moves) built.movedMarkers.push_back(m.index);
  for (const auto& r : changes.replaced) built.movedMarkers.push_back(r.first);
  return changes;
}

}  // namespace map_markers
