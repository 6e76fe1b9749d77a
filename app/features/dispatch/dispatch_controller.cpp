/*
 * Runs one dispatch session: a chosen courier, a chosen restaurant and the selected package ids,
 * with the focus telling which side was picked first. Commands change that state and end in
 * notify(), which plans new fit estimates and a new ranking before changed() goes out. Replies for
 * fits, ranking and arrivals are compared with a generation counter, the API session and the
 * centre noted at the request, so late ones are dropped. Queries return pointers into the
 * workspace's lists or into fits_ and ranking_, so their results must not be kept across a change.
 * submit() holds busy_ until its last step, and the commands do nothing meanwhile.
 */
#include "features/dispatch/dispatch_controller.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/geodesy.h"
#include "core/record_fields.h"
#include "core/workspace.h"
#include "domain/dispatch_rules.h"
#include "features/dispatch/order_stamps.h"

#include <QSet>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace json = boost::json;
using namespace record_fields;

namespace {

const json::object kEmpty;

QString idText(const json::object& record) { return data::textOf(data::member(record, "id")); }

std::optional<data::Point> pickupPoint(const json::object& order) {
  return data::point(data::member(data::member(order, "pickup"), "point"));
}

json::array textArray(const QStringList& items) {
  json::array out;
  out.reserve(size_t(items.size()));
  for (const QString& s : items) out.emplace_back(s.toStdString());
  return out;
}

// Sorts a copy, so selectedIds_ keeps the order of picking. Selections {b, a} and {a, b} then give
// the same request and the same ranking key.
QStringList sortedIds(QStringList ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The same conditions unavailable() puts to the chosen courier, so the list offers couriers who
// can be assigned to. A courier who asked to finish the shift is left out although still online.
bool onlineCourier(const json::object& courier, const QString& centre) {
  return data::sameId(data::member(courier, "centerId"), centre) && is(courier, "status", "ACTIVE") &&
         is(courier, "availability", "ONLINE") && !present(courier, "finishShiftRequestedAt");
}

bool activeOrder(const json::object& order) { return data::activeOrder(json::value(order)); }

}  // namespace

// centerId_ remembers the centre the session belongs to; workspaceChanged() compares it with the
// workspace to notice a switch. The three repeating timers run on the workspace clock.
DispatchController::DispatchController(Workspace& workspace, QObject* parent)
    : QObject(parent), workspace_(workspace), centerId_(workspace.centerId()) {
  connect(&workspace_, &Workspace::changed, this, &DispatchController::workspaceChanged);
  Clock& clock = workspace_.clock();
  fitsTimer_ = new Timer(clock, this);
  fitsTimer_->setInterval(kFitsForceMs);
  // Forced, because with an unchanged signature scheduleFits() would return without asking again.
  // The known fits stay in place until newer ones arrive.
  connect(fitsTimer_, &Timer::timeout, this, [this] { scheduleFits(true); });
  fitsTimer_->start();
  arrivalsTimer_ = new Timer(clock, this);
  arrivalsTimer_->setInterval(kArrivalsMs);
  connect(arrivalsTimer_, &Timer::timeout, this, [this] { refreshArrivals(); });
  arrivalsTimer_->start();
  rankingTimer_ = new Timer(clock, this);
  rankingTimer_->setInterval(kRankingMs);
  connect(rankingTimer_, &Timer::timeout, this, [this] {
    // Skipped while a request is under way or no ranking is wanted, so the periodic reload does
    // not overtake a running one.
    if (!rankingKey_.isEmpty() && !rankingInFlight_) loadRanking();
  });
  rankingTimer_->start();
}

// dispose() returns at once when it has already run, so an earlier explicit call does no harm.
DispatchController::~DispatchController() { dispose(); }

// ---- queries ---------------------------------------------------------------------------

bool DispatchController::ownCentre(const Record& record) const {
  return data::sameId(data::member(record, "centerId"), workspace_.centerId());
}

// Looked up by id on each call. A courier who left the workspace gives null, which is how
// workspaceChanged() finds out that the choice has to be dropped.
const DispatchController::Record* DispatchController::courier() const {
  if (courierId_.isEmpty()) return nullptr;
  return workspace_.courier(courierId_);
}

const DispatchController::Record* DispatchController::restaurant() const {
  if (restaurantId_.isEmpty()) return nullptr;
  return workspace_.restaurant(restaurantId_);
}

DispatchController::Records DispatchController::courierOrders() const {
  Records out;
  if (courierId_.isEmpty()) return out;
  for (const auto& o : workspace_.orders())
    if (activeOrder(o) && data::sameId(text(o, "activeCourierId"), courierId_)) out.push_back(&o);
  return out;
}

DispatchController::Records DispatchController::restaurantOrders() const {
  Records out;
  if (restaurantId_.isEmpty()) return out;
  for (const auto& o : workspace_.orders())
    if (activeOrder(o) && data::sameId(text(o, "restaurantId"), restaurantId_)) out.push_back(&o);
  return out;
}

// The result follows the workspace's order, not the order of picking, and ids without an order are
// simply absent. unavailable() relies on that to detect vanished packages.
DispatchController::Records DispatchController::selectedOrders() const {
  Records out;
  if (selectedIds_.isEmpty()) return out;
  const QSet<QString> wanted(selectedIds_.begin(), selectedIds_.end());
  for (const auto& o : workspace_.orders())
    if (wanted.contains(idText(o))) out.push_back(&o);
  return out;
}

int DispatchController::activeLoad(const QString& courierId) const {
  int n = 0;
  // an order without a courier is nobody's load, also not that of a courier listed without an id
  if (courierId.isEmpty()) return n;
  for (const auto& o : workspace_.orders())
    if (activeOrder(o) && data::sameId(data::member(o, "activeCourierId"), courierId)) ++n;
  return n;
}

int DispatchController::automaticCapacity() const {
  return int(data::automaticCourierCapacity(json::value(workspace_.center())));
}

// The key names this one package with the chosen courier, so an estimate for a larger selection is
// not found here. Null means no accepted estimate yet.
const DispatchController::Record* DispatchController::orderFit(const Record& order) const {
  if (courierId_.isEmpty()) return nullptr;
  const auto it = fits_.constFind(dispatch_fit::fitId(courierId_, {idText(order)}));
  return it == fits_.constEnd() ? nullptr : &*it;
}

// Looks up the estimate for the whole selection. Estimates are requested for the chosen courier
// alone, so another courier's id finds nothing.
const DispatchController::Record* DispatchController::courierFit(const QString& courierId) const {
  const auto it = fits_.constFind(dispatch_fit::fitId(courierId, selectedIds_));
  return it == fits_.constEnd() ? nullptr : &*it;
}

// Eligible orders of the centre, narrowed to the chosen restaurant if there is one, best first.
// Orders with a fit lead, then comparePackageFits decides, then the nearer pickup, then the
// earlier time. With no fits yet and pickups 400 m and 900 m away, the 400 m one comes first even
// if it is ready later.
DispatchController::Records DispatchController::candidates() const {
  struct Entry {
    const Record* order;
    const Record* fit;
    std::optional<std::int64_t> distance;
    std::string_view ready;
  };
  std::vector<Entry> entries;
  const QString& centre = workspace_.centerId();
  const Record* chosen = courier();
  // Without a courier or a known location no distance is computed, and the comparison passes on to
  // the times.
  const std::optional<data::Point> from =
      chosen ? data::point(data::member(*chosen, "currentLocation")) : std::optional<data::Point>();
  const int carried = chosen ? int(courierOrders().size()) : 0;
  const bool byRestaurant = !restaurantId_.isEmpty();
  for (const auto& o : workspace_.orders()) {
    if (!dispatch::dispatchOrderEligible(o, centre)) continue;
    if (byRestaurant && !data::sameId(text(o, "restaurantId"), restaurantId_)) continue;
    Entry e{&o, orderFit(o), std::nullopt, {}};
    if (from) {
      if (const auto p = pickupPoint(o)) e.distance = geodesy::vincentyRoundedMeters(*from, *p);
    }
    // createdAt stands in for a missing or null readyAt. The times are compared as text, which
    // matches time order when they share one ISO format; an order with neither has an empty text
    // and sorts first. The view points into the order record, which outlives this call.
    const json::value* ready = o.if_contains("readyAt");
    if (!ready || ready->is_null()) ready = o.if_contains("createdAt");
    if (ready && ready->is_string()) e.ready = std::string_view(ready->as_string());
    entries.push_back(e);
  }
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if ((a.fit != nullptr) != (b.fit != nullptr)) return a.fit != nullptr;
    if (a.fit && b.fit) {
      const int c = dispatch_fit::comparePackageFits(*a.fit, *b.fit, carried);
      if (c != 0) return c < 0;
    }
    if (from && a.distance && b.distance && *a.distance != *b.distance) return *a.distance < *b.distance;
    // An order whose pickup has no point goes behind those with a distance.
    if (from && a.distance.has_value() != b.distance.has_value()) return a.distance.has_value();
    return a.ready < b.ready;
  });
  Records out;
  out.reserve(entries.size());
  for (const auto& e : entries) out.push_back(e.order);
  return out;
}

// The pointers lead into ranking_ and end with the next accepted reply or a new ranking key.
// Couriers with equal rank keep the order of the reply.
DispatchController::Records DispatchController::rankedCouriers() const {
  Records out;
  if (rankingKey_.isEmpty() || !ranking_) return out;
  if (const auto* list = ranking_->if_contains("couriers"); list && list->is_array())
    for (const auto& v : list->as_array())
      if (v.is_object()) out.push_back(&v.as_object());
  std::stable_sort(out.begin(), out.end(), [](const Record* a, const Record* b) {
    return data::integer(data::member(*a, "rank")) < data::integer(data::member(*b, "rank"));
  });
  return out;
}

DispatchController::Records DispatchController::rankingRejected() const {
  Records out;
  if (rankingKey_.isEmpty() || !ranking_) return out;
  if (const auto* list = ranking_->if_contains("rejected"); list && list->is_array())
    for (const auto& v : list->as_array())
      if (v.is_object()) out.push_back(&v.as_object());
  return out;
}

const DispatchController::Record* DispatchController::rankingEntry(const QString& courierId) const {
  for (const Record* r : rankedCouriers())
    if (data::sameId(data::member(*r, "courierId"), courierId)) return r;
  return nullptr;
}

const DispatchController::Record* DispatchController::rankingRejection(const QString& courierId) const {
  for (const Record* r : rankingRejected())
    if (data::sameId(data::member(*r, "courierId"), courierId)) return r;
  return nullptr;
}

// A rank below 1 counts as no rank.
std::optional<int> DispatchController::rankOf(const QString& courierId) const {
  const Record* e = rankingEntry(courierId);
  if (!e) return std::nullopt;
  const auto rank = data::integer(data::member(*e, "rank"));
  if (rank < 1) return std::nullopt;
  return int(rank);
}

QString DispatchController::rejectionReason(const QString& courierId) const {
  const Record* r = rankingRejection(courierId);
  return r ? text(*r, "reason") : QString();
}

// Ranks for the map, keyed by courier id, from the first five rows of the ranking. A row whose
// rank is unusable is left out but still takes up one of the five places, so the result can hold
// fewer.
QHash<QString, int> DispatchController::mapRanks() const {
  QHash<QString, int> out;
  const Records rows = rankedCouriers();
  for (size_t i = 0; i < rows.size() && i < 5; ++i) {
    const json::value& rank = data::member(*rows[i], "rank");
    std::optional<std::int64_t> value;
    // Takes the forms a JSON number can arrive in, and numeric text: 3, 3.0 and " 3 " all give 3.
    // Unsigned values are capped and doubles are checked for size before the cast, so no
    // conversion overflows.
    if (rank.is_int64()) value = rank.as_int64();
    else if (rank.is_uint64()) value = std::int64_t(std::min<std::uint64_t>(rank.as_uint64(), INT32_MAX));
    else if (rank.is_double() && std::isfinite(rank.as_double()) && std::abs(rank.as_double()) < 1e9)
      value = std::int64_t(rank.as_double());
    else if (rank.is_string()) {
      bool ok = false;
      const qint64 v = QString::fromUtf8(rank.as_string().data(), int(rank.as_string().size())).trimmed().toLongLong(&ok);
      if (ok) value = v;
    }
    if (value && *value >= 1 && *value <= INT32_MAX) out.insert(text(*rows[i], "courierId"), int(*value));
  }
  return out;
}

// Online couriers of the centre, each id once. In restaurant focus the ranked ones lead, then the
// rejected ones, then the rest by load and name; in other focus states all go by load and name.
// With B ranked, A rejected, C carrying 2 and D carrying none, the order is B, A, D, C.
DispatchController::Records DispatchController::candidateCouriers() const {
  const QString& centre = workspace_.centerId();
  std::vector<std::pair<QString, const Record*>> kept;
  QHash<QString, size_t> index;
  for (const auto& c : workspace_.couriers()) {
    if (!onlineCourier(c, centre)) continue;
    const QString id = idText(c);
    // The first record with an id wins. index points into kept, and taken uses the same positions,
    // so entries must not be removed or reordered after this loop.
    if (index.contains(id)) continue;
    index.insert(id, kept.size());
    kept.emplace_back(id, &c);
  }
  Records out;
  std::vector<bool> taken(kept.size(), false);
  if (focus_ == DispatchFocus::restaurant) {
    auto take = [&](const Records& rows) {
      for (const Record* r : rows) {
        const auto it = index.constFind(text(*r, "courierId"));
        // A ranking entry may name someone who has since gone offline, and a courier may stand in
        // both lists; the first case is skipped and the second keeps the earlier place.
        if (it == index.constEnd() || taken[*it]) continue;
        taken[*it] = true;
        out.push_back(kept[*it].second);
      }
    };
    take(rankedCouriers());
    take(rankingRejected());
  }
  // Loads of every courier in one walk over the orders.
  QHash<QString, int> loads;
  for (const auto& o : workspace_.orders())
    if (activeOrder(o)) {
      const json::value* c = o.if_contains("activeCourierId");
      if (c && !c->is_null()) ++loads[data::textOf(*c)];
    }
  struct Rest {
    const Record* courier;
    int load;
    QString name;
  };
  std::vector<Rest> rest;
  for (size_t i = 0; i < kept.size(); ++i)
    if (!taken[i]) rest.push_back({kept[i].second, loads.value(kept[i].first), text(*kept[i].second, "fullName")});
  std::stable_sort(rest.begin(), rest.end(), [](const Rest& a, const Rest& b) {
    if (a.load != b.load) return a.load < b.load;
    return a.name < b.name;
  });
  for (const auto& r : rest) out.push_back(r.courier);
  return out;
}

// ---- commands --------------------------------------------------------------------------

void DispatchController::notify() {
  // Fits and ranking are planned before the signal, so listeners already see outdated results
  // cleared and the loading flag set for the new state.
  if (disposed_) return;
  scheduleFits();
  scheduleRanking();
  emit changed();
}

// The side picked first keeps the focus. In courier focus another courier clears the packages
// chosen for the previous one; in restaurant focus the packages stay, since the courier is being
// picked for them.
void DispatchController::selectCourier(const Record& courier) {
  // A courier without an id cannot be dispatched to (nor its orders told): no session opens.
  if (disposed_ || busy_ || !ownCentre(courier) || idText(courier).isEmpty()) return;
  const QString id = idText(courier);
  if (focus_ == DispatchFocus::none) focus_ = DispatchFocus::courier;
  if (focus_ == DispatchFocus::courier && id != courierId_) selectedIds_.clear();
  courierId_ = id;
  error_.clear();
  notify();
}

// In courier focus the restaurant's packages are selected at once; in restaurant focus the session
// starts with none selected.
void DispatchController::selectRestaurant(const Record& restaurant) {
  // A restaurant without an id names no orders: no session opens (it would list every one).
  if (disposed_ || busy_ || !ownCentre(restaurant) || idText(restaurant).isEmpty()) return;
  if (focus_ == DispatchFocus::none) focus_ = DispatchFocus::restaurant;
  restaurantId_ = idText(restaurant);
  // The old rows belong to the previous restaurant. restaurantId_ has to be set before
  // refreshArrivals(), which notes it to recognise its own reply.
  arrivals_.clear();
  refreshArrivals();
  selectedIds_.clear();
  error_.clear();
  // Passing false leaves the announcement to the notify() below, so listeners hear of the
  // selection and the restaurant together.
  if (focus_ == DispatchFocus::courier) selectAll(false);
  notify();
}

// Removing a package needs no check. Adding one has to pass three: still a candidate, room left in
// the selection, and no other package of the same split group. A refusal sets error_ and leaves
// the selection as it was.
void DispatchController::toggle(const Record& order) {
  if (disposed_ || busy_) return;
  const QString id = idText(order);
  error_.clear();
  if (selectedIds_.contains(id)) {
    selectedIds_.removeAll(id);
  } else {
    const Records all = candidates();
    const bool candidate =
        std::any_of(all.begin(), all.end(), [&](const Record* o) { return data::sameId(idText(*o), id); });
    const QString group = text(order, "splitGroupId");
    bool sameGroup = false;
    // An empty group id means the order was not split; without this test all unsplit packages
    // would count as one group.
    if (!group.isEmpty())
      for (const Record* o : selectedOrders())
        if (data::sameId(text(*o, "splitGroupId"), group)) sameGroup = true;
    if (!candidate) {
      error_ = QStringLiteral("Bu paket artık atanamıyor.");
    } else if (selectedIds_.size() >= kMaxSelection) {
      error_ = QStringLiteral("Tek işlemde en fazla 50 paket seçilebilir.");
    } else if (sameGroup) {
      error_ = QStringLiteral("Bölünmüş paketler farklı kuryelere atanmalı.");
    } else {
      selectedIds_.append(id);
    }
  }
  notify();
}

// Picks in the order of candidates(), so the size limit keeps the best ones, and from a split
// group just the first. With A and B of one group followed by C, it selects A and C.
void DispatchController::selectAll(bool notifyAfter) {
  if (disposed_ || busy_) return;
  selectedIds_.clear();
  QSet<QString> groups;
  for (const Record* o : candidates()) {
    if (selectedIds_.size() >= kMaxSelection) break;
    const QString group = text(*o, "splitGroupId");
    if (!group.isEmpty()) {
      if (groups.contains(group)) continue;
      groups.insert(group);
    }
    selectedIds_.append(idText(*o));
  }
  error_.clear();
  if (notifyAfter) notify();
}

void DispatchController::clearRestaurant() {
  if (disposed_ || busy_) return;
  restaurantId_.clear();
  selectedIds_.clear();
  // A courier still chosen takes over the focus, even when the restaurant had been picked first.
  focus_ = courierId_.isEmpty() ? DispatchFocus::none : DispatchFocus::courier;
  notify();
}

void DispatchController::clearSelection() {
  if (disposed_ || busy_) return;
  selectedIds_.clear();
  notify();
}

// Resets the state without announcing it; the callers notify. Raising the generation makes an
// arrivals reply still under way outdated, so it cannot refill the cleared rows.
void DispatchController::clearAll() {
  ++arrivalsGeneration_;
  arrivals_.clear();
  courierId_.clear();
  restaurantId_.clear();
  focus_ = DispatchFocus::none;
  selectedIds_.clear();
  error_.clear();
}

void DispatchController::close() {
  if (disposed_ || busy_) return;
  clearAll();
  notify();
}

// Brings the session in line with new workspace data: another centre clears it, a courier or
// restaurant that is gone is dropped, and packages that are no longer candidates leave the
// selection.
void DispatchController::workspaceChanged() {
  if (disposed_) return;
  // changed() announces the session's own changes only: views that also show the
  // workspace listen to it themselves, so re-announcing every workspace change would make
  // each notification reach them twice.
  const QString courierBefore = courierId_;
  const QString restaurantBefore = restaurantId_;
  const DispatchFocus focusBefore = focus_;
  const QStringList selectionBefore = selectedIds_;
  bool own = false;
  // Comes first because the ids held belong to the former centre. It applies during a submission
  // too, which notices the switch through movedOn().
  if (workspace_.centerId() != centerId_) {
    centerId_ = workspace_.centerId();
    clearAll();
    own = true;
  }
  if (!courierId_.isEmpty() && !courier()) courierId_.clear();
  if (!restaurantId_.isEmpty() && !restaurant()) restaurantId_.clear();
  if (courierId_.isEmpty() && restaurantId_.isEmpty()) focus_ = DispatchFocus::none;
  // The selection is left alone while busy: submit() compares it with the ids it started from, and
  // trimming it during the refresh would end the submission as stale instead of giving the reason.
  if (!busy_ && !selectedIds_.isEmpty()) {
    QSet<QString> still;
    for (const Record* o : candidates()) still.insert(idText(*o));
    QStringList kept;
    for (const QString& id : selectedIds_)
      if (still.contains(id)) kept.append(id);
    selectedIds_ = kept;
  }
  own = own || courierBefore != courierId_ || restaurantBefore != restaurantId_ || focusBefore != focus_ ||
        selectionBefore != selectedIds_;
  if (own) {
    notify();
  } else {
    // Order versions and courier revisions are part of the fit signature, so this asks again only
    // when data behind the estimates has changed.
    scheduleFits();
  }
  // Workspace data is not part of the ranking key, so notify() alone would keep the old ranking.
  // If notify() has just planned a load, this call finds the pending delay and does nothing.
  rankingWorkspaceChanged();
}

// deleteLater() allows a call from within the timer's own timeout, and the QPointer reads null if
// the timer is already gone.
void DispatchController::stopTimer(QPointer<Timer>& timer) {
  if (timer) {
    timer->stop();
    timer->deleteLater();
  }
  timer = nullptr;
}

// Raising the generations turns the replies still under way into outdated ones, and disconnecting
// ends the calls to workspaceChanged().
void DispatchController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  ++fitsGeneration_;
  ++arrivalsGeneration_;
  ++rankingGeneration_;
  stopTimer(rankingTimer_);
  stopTimer(rankingDelay_);
  stopTimer(fitsTimer_);
  stopTimer(fitsDebounce_);
  stopTimer(arrivalsTimer_);
  disconnect(&workspace_, nullptr, this, nullptr);
}

// ---- fit estimates ---------------------------------------------------------------------

std::vector<DispatchController::FitSet> DispatchController::fitCandidates() const {
  // Courier focus asks about each eligible package alone, plus the whole selection when it has
  // more than one; a single selected package is covered already. Restaurant focus asks about the
  // whole selection only. With a, b, c eligible and a, b selected, courier focus yields {a, b},
  // {a}, {b} and {c}. A courier without a location yields none.
  std::vector<FitSet> sets;
  if (focus_ == DispatchFocus::none || courierId_.isEmpty()) return sets;
  const Record* chosen = courier();
  if (!chosen || !data::point(data::member(*chosen, "currentLocation"))) return sets;
  auto whole = [&] {
    const QStringList ids = sortedIds(selectedIds_);
    sets.push_back({dispatch_fit::fitId(courierId_, ids), courierId_, ids});
  };
  if (focus_ == DispatchFocus::courier) {
    if (selectedIds_.size() > 1) whole();
    // The sets are sorted by id below, so the candidates need no ordering here.
    const QString& centre = workspace_.centerId();
    for (const auto& order : workspace_.orders()) {
      if (!dispatch::dispatchOrderEligible(order, centre)) continue;
      if (!restaurantId_.isEmpty() && !data::sameId(text(order, "restaurantId"), restaurantId_)) continue;
      const Record* o = &order;
      const QString id = idText(*o);
      sets.push_back({dispatch_fit::fitId(courierId_, {id}), courierId_, {id}});
    }
  } else if (!selectedIds_.isEmpty()) {
    whole();
  }
  // The signature serialises the sets in this order, so a fixed order keeps a mere reshuffle of
  // the workspace's orders from looking like a change.
  std::stable_sort(sets.begin(), sets.end(), [](const FitSet& a, const FitSet& b) { return a.id < b.id; });
  return sets;
}

// Puts into one text what an estimate is taken to depend on: centre, API session, the sets, the
// version of each order, and each courier's route revision, update time and load. Two equal
// signatures mean there is nothing new to ask.
QString DispatchController::signatureOf(const std::vector<FitSet>& sets) const {
  json::array setList;
  QStringList orderIds, courierIds;
  for (const auto& s : sets) {
    setList.push_back(json::object{{"id", s.id.toStdString()},
                                   {"courierId", s.courierId.toStdString()},
                                   {"orderIds", textArray(s.orderIds)}});
    orderIds << s.orderIds;
    courierIds << s.courierId;
  }
  // The records the sets name, found by id (no pass over every order and courier).
  auto distinct = [](QStringList& ids) {
    // std::unique drops equal neighbours only, so the ids must be sorted first.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  };
  distinct(orderIds);
  distinct(courierIds);
  json::array versions;
  for (const QString& id : std::as_const(orderIds))
    if (const Record* o = workspace_.order(id)) versions.push_back(json::array{json::value(id.toStdString()), data::member(*o, "version")});
  json::array couriers;
  for (const QString& id : std::as_const(courierIds))
    if (const Record* c = workspace_.courier(id))
      couriers.push_back(json::array{json::value(id.toStdString()), data::member(*c, "routePlanRevision"),
                                     data::member(*c, "updatedAt"), json::value(activeLoad(id))});
  const json::array all{json::value(workspace_.centerId().toStdString()),
                        json::value(workspace_.api().generation()), std::move(setList), std::move(versions),
                        std::move(couriers)};
  return QString::fromStdString(json::serialize(all));
}

QString DispatchController::fitsSignature() const { return signatureOf(fitCandidates()); }

// Plans a load when the signature has changed or when forced. The delay starts over with each
// accepted call, so several quick clicks lead to one load for the final state.
void DispatchController::scheduleFits(bool force) {
  if (disposed_) return;
  std::vector<FitSet> sets = fitCandidates();
  const QString signature = signatureOf(sets);
  const bool changedSignature = signature != fitsSignature_;
  if (!force && !changedSignature) return;
  fitsSignature_ = signature;
  // Raised before the empty check below, so that a running load is also dropped when there is
  // nothing left to estimate.
  const int generation = ++fitsGeneration_;
  stopTimer(fitsDebounce_);
  // Fits of another signature no longer apply and go at once; a forced repeat keeps them on show
  // while it loads.
  if (changedSignature) fits_.clear();
  fitsLoading_ = !sets.empty();
  if (sets.empty()) return;
  fitsDebounce_ = workspace_.clock().singleShot(kDebounceMs, this, [this, sets = std::move(sets), generation]() mutable {
    // The timer has fired, so it is forgotten before loading; otherwise a later stopTimer() would
    // act on it.
    fitsDebounce_ = nullptr;
    loadFits(std::move(sets), generation);
  });
}

// The chunks share one list that lives until the last reply. Session and centre are noted once for
// the whole run, so a change between two chunks ends it.
void DispatchController::loadFits(std::vector<FitSet> sets, int generation) {
  auto shared = std::make_shared<std::vector<FitSet>>(std::move(sets));
  loadFitChunk(shared, 0, generation, workspace_.api().generation(), workspace_.centerId());
}

// Sends the sets from "from" up to "to" and calls itself with "to" once the reply is in, so chunks
// go one after another. If kFitChunk were 20, 45 sets would go as 0 to 20, 20 to 40 and 40 to 45,
// and the call with 45 would end the run.
void DispatchController::loadFitChunk(std::shared_ptr<std::vector<FitSet>> sets, size_t from, int generation,
                                      int session, QString centre) {
  auto current = [this, generation, session, centre] {
    return !disposed_ && fitsGeneration_ == generation && workspace_.api().generation() == session &&
           workspace_.centerId() == centre;
  };
  if (!current()) return fitsEnded(generation, session, centre);
  if (from >= sets->size()) return fitsEnded(generation, session, centre);
  const size_t to = std::min(sets->size(), from + size_t(kFitChunk));
  json::array body;
  for (size_t i = from; i < to; ++i) {
    const auto& s = (*sets)[i];
    body.push_back(json::object{{"id", s.id.toStdString()},
                                {"courierId", s.courierId.toStdString()},
                                {"orderIds", textArray(s.orderIds)}});
  }
  workspace_.api()
      .request(QStringLiteral("/dispatch/fit-estimates"), QStringLiteral("POST"),
               json::object{{"candidates", std::move(body)}})
      .then(this, [this, sets, from, to, generation, session, centre, current](const Task<json::value>& t) {
        if (!current()) return fitsEnded(generation, session, centre);
        // A failed chunk adds nothing and the run goes on with the next one.
        if (!t.isFailed()) {
          const json::value reply = t.get();
          QHash<QString, const FitSet*> byId;
          for (size_t i = from; i < to; ++i) byId.insert((*sets)[i].id, &(*sets)[i]);
          const json::object map = reply.is_object() ? reply.as_object() : json::object();
          if (const auto* list = map.if_contains("estimates"); list && list->is_array()) {
            for (const auto& v : list->as_array()) {
              if (!v.is_object()) continue;
              const auto& e = v.as_object();
              const QString id = text(e, "id");
              const FitSet* set = byId.value(id);
              // An estimate counts only if this chunk asked for its id and it names the same
              // courier and the same packages. The packages are compared as sets, so their order
              // in the reply does not matter.
              if (!set || !data::sameId(text(e, "courierId"), set->courierId)) continue;
              QSet<QString> got;
              if (const auto* ids = e.if_contains("orderIds"); ids && ids->is_array())
                for (const auto& x : ids->as_array()) got.insert(data::textOf(x));
              const QSet<QString> want(set->orderIds.begin(), set->orderIds.end());
              if (got != want) continue;
              // Removed first, so that an estimate that no longer passes validFit clears the
              // earlier one instead of leaving it on show.
              fits_.remove(id);
              if (dispatch_fit::validFit(e)) fits_.insert(id, e);
            }
          }
        }
        loadFitChunk(sets, to, generation, session, centre);
      });
}

// Ends the loading state for the run that is still current. An outdated run changes nothing here,
// as the flag then belongs to its successor. Listeners hear of the new fits here, once for all
// chunks.
void DispatchController::fitsEnded(int generation, int session, const QString& centre) {
  if (disposed_ || fitsGeneration_ != generation || workspace_.api().generation() != session ||
      workspace_.centerId() != centre)
    return;
  fitsLoading_ = false;
  emit changed();
}

// ---- ranking ---------------------------------------------------------------------------

QString DispatchController::currentRankingKey() const {
  // An empty key means no ranking is wanted. The chosen courier is not part of the key, so trying
  // different couriers for a restaurant keeps the ranking.
  if (focus_ != DispatchFocus::restaurant || restaurantId_.isEmpty()) return {};
  const json::array key{json::value(workspace_.centerId().toStdString()),
                        json::value(workspace_.api().generation()), json::value(restaurantId_.toStdString()),
                        textArray(sortedIds(selectedIds_))};
  return QString::fromStdString(json::serialize(key));
}

// With an unchanged key the ranking, its request and its timers are left alone. A new key drops
// the old answer at once, so it is not shown for another restaurant or selection.
void DispatchController::scheduleRanking() {
  const QString key = currentRankingKey();
  if (key == rankingKey_) return;
  rankingKey_ = key;
  ranking_.reset();
  ++rankingGeneration_;
  // Cleared so that the old request no longer blocks new loads. Its reply will find a different
  // generation and be ignored.
  rankingInFlight_.reset();
  rankingAgain_ = false;
  stopTimer(rankingDelay_);
  if (key.isEmpty()) return;
  rankingDelay_ = workspace_.clock().singleShot(kDebounceMs, this, [this] {
    rankingDelay_ = nullptr;
    loadRanking();
  });
}

// Reloads the ranking after a data change without flooding the server. A delay already pending
// covers this change as well, and a request under way is followed by one more load, however many
// changes arrive meanwhile.
void DispatchController::rankingWorkspaceChanged() {
  if (disposed_ || rankingKey_.isEmpty() || rankingDelay_) return;
  if (rankingInFlight_) {
    rankingAgain_ = true;
    return;
  }
  qint64 wait = 0;
  // Keeps starts at least kRankingSpacingMs apart. If that were 5000, with the last start at 12000
  // and the clock at 13500, the wait would be 3500; past 17000 it is 0.
  if (rankingStartedAt_)
    wait = std::max<qint64>(0, *rankingStartedAt_ + kRankingSpacingMs - workspace_.clock().monotonicMs());
  rankingDelay_ = workspace_.clock().singleShot(wait, this, [this] {
    rankingDelay_ = nullptr;
    loadRanking();
  });
}

// Reached after a key change, after a data change and from the periodic timer. ranking_ stays in
// place until a good reply replaces it, so a reload does not blank the list.
void DispatchController::loadRanking() {
  if (disposed_ || rankingKey_.isEmpty() || restaurantId_.isEmpty()) return;
  const int generation = ++rankingGeneration_;
  const QString key = rankingKey_;
  const int session = workspace_.api().generation();
  const QString centre = workspace_.centerId();
  const QString restaurant = restaurantId_;
  rankingStartedAt_ = workspace_.clock().monotonicMs();
  rankingInFlight_ = generation;
  json::object body{{"restaurantId", restaurant.toStdString()}};
  // Sorted as in the key; with nothing selected the request names the restaurant alone.
  if (!selectedIds_.isEmpty()) body["orderIds"] = textArray(sortedIds(selectedIds_));
  workspace_.api()
      .request(QStringLiteral("/dispatch/h3-ranking"), QStringLiteral("POST"), body)
      .then(this, [this, generation, key, session, centre, restaurant](const Task<json::value>& t) {
        if (!t.isFailed()) {
          const json::value reply = t.get();
          const bool current = !disposed_ && rankingGeneration_ == generation && rankingKey_ == key &&
                               workspace_.api().generation() == session && workspace_.centerId() == centre;
          if (current && reply.is_object()) {
            const auto& map = reply.as_object();
            const json::value* couriers = map.if_contains("couriers");
            // The reply has to name the restaurant asked about and carry a couriers list;
            // otherwise the earlier ranking stays.
            if (data::sameId(text(map, "restaurantId"), restaurant) && couriers && couriers->is_array()) {
              ranking_ = map;
              emit changed();
            }
          }
        }
        // Also runs after a failed request, because a mark left behind would stop the periodic
        // reload. Comparing generations protects the mark of a newer request.
        if (rankingInFlight_ == generation) {
          rankingInFlight_.reset();
          if (rankingAgain_ && !disposed_) {
            rankingAgain_ = false;
            // Goes through the spacing rule again instead of loading straight away.
            rankingWorkspaceChanged();
          }
        }
      });
}

// ---- arrivals --------------------------------------------------------------------------

Task<void> DispatchController::refreshArrivals() {
  // Without a restaurant this returns a finished task and sends nothing. Raising the generation
  // means that of several overlapping requests only the latest may write arrivals_.
  if (disposed_ || restaurantId_.isEmpty()) return resolvedTask();
  const int generation = ++arrivalsGeneration_;
  const QString restaurant = restaurantId_;
  const QString centre = workspace_.centerId();
  const int session = workspace_.api().generation();
  return workspace_.api()
      .request(workspace_.scope(QStringLiteral("/orders/courier-arrivals")))
      .next(this, [this, generation, restaurant, centre, session](const Task<json::value>& t) {
        // After a failure the rows already known stay on show.
        if (t.isFailed()) return;
        if (disposed_ || arrivalsGeneration_ != generation || restaurantId_ != restaurant ||
            workspace_.centerId() != centre || workspace_.api().generation() != session)
          return;
        QSet<QString> ids;
        // The reply is filtered by the restaurant's active orders as they stand now, not as they
        // stood at the request. The new rows then replace the old ones as a whole, so finished
        // orders disappear.
        for (const Record* o : restaurantOrders()) ids.insert(idText(*o));
        QHash<QString, Record> rows;
        for (const auto& v : api::rowsOf(t.get())) {
          if (!v.is_object()) continue;
          const QString id = text(v.as_object(), "orderId");
          if (ids.contains(id)) rows.insert(id, v.as_object());
        }
        arrivals_ = std::move(rows);
        emit changed();
      });
}

// ---- refusal rules and submit ------------------------------------------------------------

bool DispatchController::enabled(DispatchAction action) const {
  // Assigning has no switch. The pool needs a boolean true in the centre's settings, and a missing
  // value counts as off.
  if (action == DispatchAction::assign) return true;
  const json::value& settings = data::member(workspace_.center(), "manualDispatchActionSettings");
  const json::value& on = data::member(settings, "courierPoolEnabled");
  return on.is_bool() && on.as_bool();
}

// Gives the first reason against the action, or nullopt when it may go ahead. submit() asks twice,
// before and after its refresh. The courier is examined for an assignment only.
std::optional<QString> DispatchController::unavailable(DispatchAction action) const {
  if (!enabled(action)) return QStringLiteral("Bu işlem merkez ayarlarında kapalı.");
  if (selectedIds_.isEmpty()) return QStringLiteral("Paket seçin.");
  const Records orders = selectedOrders();
  const QString changedText = QStringLiteral("Paketlerin durumu değişti. Seçimi yenileyin.");
  // selectedOrders() leaves out ids the workspace no longer has, so three distinct ids with two
  // records means that a package is gone.
  if (int(orders.size()) != QSet<QString>(selectedIds_.begin(), selectedIds_.end()).size()) return changedText;
  for (const Record* o : orders)
    if (!dispatch::dispatchOrderEligible(*o, workspace_.centerId())) return changedText;
  if (selectedIds_.size() > kMaxSelection) return QStringLiteral("Tek işlemde en fazla 50 paket seçilebilir.");
  if (action == DispatchAction::pool) {
    bool any = false;
    for (const Record* o : orders) {
      // Each package must be in the pool already or be publishable, and at least one must be
      // publishable. One of each kind passes, and submit() then sends just the publishable one.
      const bool publishable = dispatch::poolPublishable(*o);
      if (!present(*o, "courierPoolPublishedAt") && !publishable)
        return QStringLiteral("Seçilen paketlerden biri havuza bırakılamıyor.");
      any = any || publishable;
    }
    if (!any) return QStringLiteral("Paketler zaten havuzda.");
    return std::nullopt;
  }
  const Record* chosen = courier();
  if (!chosen) return QStringLiteral("Kurye seçin.");
  if (!ownCentre(*chosen) || !is(*chosen, "status", "ACTIVE") || !is(*chosen, "availability", "ONLINE"))
    return QStringLiteral("Kurye çevrimiçi değil.");
  if (present(*chosen, "finishShiftRequestedAt")) return QStringLiteral("Kurye vardiyasını bitiriyor.");
  return std::nullopt;
}

// Lists the collection methods used in the selection that the chosen courier may not handle. The
// courier's own setting comes before the centre's default, and without either the method is
// allowed. With cashOrdersEnabled false for the courier and true for the centre, a selected cash
// package yields CASH.
QStringList DispatchController::collectionRestrictions() const {
  QStringList out;
  const Record* chosen = courier();
  if (!chosen) return out;
  const Records orders = selectedOrders();
  const json::value& own = data::member(*chosen, "dispatchSettingsOverride");
  const json::value& defaults = data::member(workspace_.center(), "courierDispatchDefaults");
  auto allowed = [&](std::string_view key) {
    for (const json::value* source : {&own, &defaults}) {
      if (!source->is_object()) continue;
      const json::value* v = source->as_object().if_contains(key);
      // Only a boolean decides; a null or another type passes the question on to the next source.
      if (v && v->is_bool()) return v->as_bool();
    }
    return true;
  };
  const std::pair<const char*, const char*> methods[] = {{"CASH", "cashOrdersEnabled"}, {"POS", "posOrdersEnabled"}};
  for (const auto& entry : methods) {
    const char* method = entry.first;
    const char* key = entry.second;
    const bool used = std::any_of(orders.begin(), orders.end(),
                                  [&](const Record* o) { return is(*o, "collectionMethod", method); });
    if (used && !allowed(key)) out.append(QString::fromLatin1(method));
  }
  return out;
}

// Checks the session, refreshes the workspace, checks again on the fresh data, sends the change
// and refreshes once more. The task yields true only after the change went through; a refusal or
// failure yields false, with the reason in error_ while the session still applies.
Task<bool> DispatchController::submit(DispatchAction action, bool overrideCollection) {
  if (busy_ || disposed_) return resolvedTask(false);
  if (const auto reason = unavailable(action)) {
    error_ = *reason;
    notify();
    return resolvedTask(false);
  }
  error_.clear();
  const QStringList ids = selectedIds_;
  const QString courierId = courierId_;
  const QString centre = workspace_.centerId();
  const int session = workspace_.api().generation();
  // Set before notify(), so listeners already see the lock that keeps commands from changing the
  // session meanwhile.
  busy_ = true;
  notify();

  // Shared by the steps below. stale means the session changed during the first refresh and
  // nothing was sent; reread means the orders have to be loaded again after the error.
  struct Run {
    bool stale = false;
    bool reread = false;
  };
  auto run = std::make_shared<Run>();
  auto movedOn = [this, centre, session] {
    return disposed_ || workspace_.centerId() != centre || workspace_.api().generation() != session;
  };
  // Called on each path of the last step, so the lock is released after success, refusal and
  // failure alike.
  auto finish = [this](bool result) {
    busy_ = false;
    notify();
    return result;
  };

  return workspace_.refresh()
      .next(this,
            [this, action, overrideCollection, ids, courierId, movedOn, run](const Task<void>&) -> Task<json::value> {
              // The user confirmed this courier and these packages. If either changed, the
              // submission ends quietly instead of sending something else.
              if (movedOn() || courierId_ != courierId || selectedIds_ != ids) {
                run->stale = true;
                return resolvedTask(json::value());
              }
              // The step does not look at the refresh task, so a failed refresh is picked up here
              // from the workspace's own error before anything is sent.
              if (workspace_.error()) throw ApiException(*workspace_.error());
              if (const auto reason = unavailable(action)) throw ApiException(*reason);
              // The caller has to accept a collection restriction explicitly through
              // overrideCollection.
              if (action == DispatchAction::assign && !collectionRestrictions().isEmpty() && !overrideCollection)
                throw ApiException(QStringLiteral("Kuryenin tahsilat ayarı kapalı."));
              const Records orders = selectedOrders();
              Api& api = workspace_.api();
              if (action == DispatchAction::pool) {
                QStringList publish;
                for (const Record* o : orders)
                  if (dispatch::poolPublishable(*o)) publish.append(idText(*o));
                return api.mutate(QStringLiteral("/orders/courier-pool"),
                                  json::object{{"orderIds", textArray(publish)}, {"enabled", true}});
              }
              order_stamps::ForceAssignment request;
              try {
                // copies of the selected orders, read now: the request keeps none of the lists
                std::vector<json::object> chosen;
                chosen.reserve(orders.size());
                for (const Record* o : orders) chosen.push_back(*o);
                request = order_stamps::forceAssignment(courierId, chosen, overrideCollection);
              } catch (...) {
                // A version that cannot go back as read: nothing is sent and the orders are read again.
                run->reread = true;
                throw;
              }
              return api.mutate(request.path, request.body);
            })
      .next(this,
            [this, movedOn, run](const Task<json::value>& t) -> Task<bool> {
              // Tested before the result is used, because the stale path delivers an empty value
              // as if it had succeeded.
              if (run->stale) return resolvedTask(false);
              // Throws again if the request failed, which skips the lines below and keeps the
              // selection for another try.
              t.get();
              if (movedOn()) return resolvedTask(false);
              selectedIds_.clear();
              // The change has already gone through, so the answer is true whatever this refresh
              // brings.
              return workspace_.refresh().next(this, [](const Task<void>&) { return true; });
            })
      .next(this, [this, movedOn, finish, run](const Task<bool>& t) {
        if (t.isFailed()) {
          // An error from a former centre or API session is not shown in the present one.
          if (!movedOn()) {
            error_ = api::friendlyError(t.error());
            if (run->reread) workspace_.refresh();
          }
          return finish(false);
        }
        return finish(t.get());
      });
}
