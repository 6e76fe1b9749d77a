/*
 * Turns borrowed order records into sorted, toned rows for the tabs, one restaurant or one
 * courier, and derives tab counts, bulk actions, courier groups and short row texts. The tab lists
 * first reduce each record to its facts, then copy order, id and sort key into small keyed
 * entries, sort those and turn them into rows. Overloads that take raw orders build the facts
 * themselves and pass pointers to them on, so the facts only have to live until that call returns.
 * Rows keep pointers to the orders, so the records must outlive the rows. The current time comes
 * in as an argument, which makes the same input give the same rows.
 */
#include "domain/sheet_rows.h"

#include "core/data.h"
#include "core/kurus.h"
#include "core/geodesy.h"
#include "core/record_fields.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace record_fields;
namespace json = boost::json;

// Tests for null, not for empty: an id that was read and found empty is returned as it is, without
// a second look at the record. With neither a known id nor an order the result is a null string.
QString SheetRow::id() const {
  if (!knownId.isNull()) return knownId;
  return order ? record_fields::id(*order) : QString();
}

namespace order_sheet {

namespace {

// One order with its sort keys, computed once.
struct Keyed {
  const Order* order;
  QString id;
  qint64 key = 0;
  // Filled only by rowsAroundAnchor, for orders of other restaurants; the other lists leave it at
  // 0 and do not sort by it.
  double distance = 0;
  // Also used only by rowsAroundAnchor, where late and on-time orders are mixed; plainWaitingRows
  // keeps them in two vectors instead.
  bool late = false;
};

// Uses the same fallback chain as OrderFacts::readyKey, for the lists that work on raw orders.
// Change both together, or the restaurant and courier lists will sort differently from the tabs.
qint64 readyKey(const Order& order) {
  if (auto t = timeOf(order, "readyAt")) return *t;
  if (auto t = timeOf(order, "createdAt")) return *t;
  return 0;
}

// The first time that can be read wins, so updatedAt counts only when neither end time is there.
// latestLess sorts downwards, so an order with no time at all (0) lands behind those with positive
// keys.
qint64 latestKey(const Order& order) {
  if (auto t = timeOf(order, "deliveredAt")) return *t;
  if (auto t = timeOf(order, "cancelledAt")) return *t;
  if (auto t = timeOf(order, "updatedAt")) return *t;
  return 0;
}

// Calls the key function once per order, so the comparators only compare stored numbers and never
// parse a time.
std::vector<Keyed> keyedBy(const OrderList& orders, qint64 (*key)(const Order&)) {
  std::vector<Keyed> out;
  out.reserve(orders.size());
  for (const Order* o : orders) out.push_back({o, id(*o), key(*o), 0});
  return out;
}

// The id settles equal keys: std::sort is not stable, so without it two orders ready at the same
// instant could swap places between calls.
bool readyLess(const Keyed& a, const Keyed& b) {
  if (a.key != b.key) return a.key < b.key;
  return a.id < b.id;
}

// Newest first, yet ties still go by ascending id, as in readyLess.
bool latestLess(const Keyed& a, const Keyed& b) {
  if (a.key != b.key) return a.key > b.key;
  return a.id < b.id;
}

// Hands the id already read on to the row, so SheetRow::id() need not search the record again.
std::vector<SheetRow> rowsOf(const std::vector<Keyed>& keyed, RowTone tone) {
  std::vector<SheetRow> rows;
  rows.reserve(keyed.size());
  for (const Keyed& k : keyed) rows.push_back({k.order, tone, std::nullopt, std::nullopt, k.id});
  return rows;
}

// The instant lateFrom itself already counts as late. sheetTabRows draws the same line with its <=
// when it computes the change interval, so the two comparisons must stay in step.
bool lateAt(const OrderFacts& f, qint64 nowMs) { return f.lateFrom && nowMs >= *f.lateFrom; }

// Puts every late order before every on-time one, whatever their keys: a late order with key 50
// comes before an on-time one with key 20. Within each part the smaller readyKey comes first.
std::vector<SheetRow> plainWaitingRows(const std::vector<const OrderFacts*>& orders, qint64 nowMs) {
  std::vector<Keyed> late, onTime;
  for (const OrderFacts* f : orders) (lateAt(*f, nowMs) ? late : onTime).push_back({f->order, f->id, f->readyKey, 0});
  std::sort(late.begin(), late.end(), readyLess);
  std::sort(onTime.begin(), onTime.end(), readyLess);
  std::vector<SheetRow> rows = rowsOf(late, RowTone::late);
  rows.reserve(late.size() + onTime.size());
  for (const Keyed& k : onTime) rows.push_back({k.order, RowTone::waiting, std::nullopt, std::nullopt, k.id});
  return rows;
}

std::vector<OrderFacts> factsOfAll(const OrderList& orders) {
  std::vector<OrderFacts> out;
  out.reserve(orders.size());
  for (const Order* o : orders) out.push_back(factsOf(*o));
  return out;
}

// The pointers lead into the given vector, which must neither grow nor be destroyed while they are
// in use.
std::vector<const OrderFacts*> pointersTo(const std::vector<OrderFacts>& facts) {
  std::vector<const OrderFacts*> out;
  out.reserve(facts.size());
  for (const OrderFacts& f : facts) out.push_back(&f);
  return out;
}

// The facts die with this call; the rows survive because they hold the order pointer and a copy of
// the id, nothing from the facts themselves.
std::vector<SheetRow> plainWaitingRows(const OrderList& orders, qint64 nowMs) {
  const std::vector<OrderFacts> facts = factsOfAll(orders);
  return plainWaitingRows(pointersTo(facts), nowMs);
}

// The result may be none; rowsAroundAnchor then treats the order as infinitely far away.
std::optional<data::Point> sidePoint(const Order& order, WaitingSort sort) {
  const Order& side = object(order, sort == WaitingSort::pickup ? "pickup" : "dropoff");
  return data::point(data::member(side, "point"));
}

// Lists the anchor first, then the other waiting orders of its restaurant by readyKey, then the
// remaining orders by distance from the anchor. The anchor need not be in the waiting list, since
// its row is built from its own facts. Late orders are only toned here, not moved to the front.
std::vector<SheetRow> rowsAroundAnchor(const OrderFacts& anchorFacts, const std::vector<const OrderFacts*>& waiting,
                                       qint64 nowMs, WaitingSort sort) {
  const Order& anchor = *anchorFacts.order;
  const QString& anchorId = anchorFacts.id;
  std::vector<Keyed> group, others;
  for (const OrderFacts* f : waiting) {
    if (sameStored(*f->order, anchor, "restaurantId")) {
      // The anchor gets its own first row below, so it is left out here to avoid listing it twice.
      if (f->id != anchorId) group.push_back({f->order, f->id, f->readyKey, 0, lateAt(*f, nowMs)});
    } else {
      others.push_back({f->order, f->id, f->readyKey, 0, lateAt(*f, nowMs)});
    }
  }
  std::sort(group.begin(), group.end(), readyLess);
  const auto reference = sidePoint(anchor, sort);
  for (Keyed& k : others) {
    const auto p = sidePoint(*k.order, sort);
    // A missing point on either side gives infinity, which sorts behind each measured distance and
    // still compares equal to itself. If the anchor has no point, all the others tie and the list
    // falls back to readyLess order.
    k.distance = reference && p ? double(geodesy::vincentyRoundedMeters(*reference, *p))
                                : std::numeric_limits<double>::infinity();
  }
  // Distances are rounded to whole metres, so ties do occur, for example between orders of one
  // restaurant when sorting by pick-up; the earlier ready time then decides.
  std::sort(others.begin(), others.end(), [](const Keyed& a, const Keyed& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    return readyLess(a, b);
  });

  std::vector<SheetRow> rows;
  rows.reserve(1 + group.size() + others.size());
  auto tone = [](bool late) { return late ? RowTone::late : RowTone::waiting; };
  rows.push_back({&anchor, tone(lateAt(anchorFacts, nowMs)), std::nullopt, std::nullopt, anchorId});
  for (const Keyed& k : group) rows.push_back({k.order, tone(k.late), std::nullopt, std::nullopt, k.id});
  // Must run before the other restaurants' orders are added, because rows.back() has to be the
  // last row of the group. An anchor with two companions becomes start, middle, end; with one,
  // start and end; an anchor alone gets no frame.
  if (rows.size() >= 2) {
    rows.front().group = RowGroup::start;
    for (size_t i = 1; i + 1 < rows.size(); ++i) rows[i].group = RowGroup::middle;
    rows.back().group = RowGroup::end;
  }
  for (const Keyed& k : others) rows.push_back({k.order, tone(k.late), std::nullopt, std::nullopt, k.id});
  return rows;
}

}  // namespace

// Takes the raw values rather than the order so that factsOf can pass the members it has already
// found; a null pointer stands for a missing member.
bool waitingForCourier(const json::value* c, const json::value* statusValue) {
  // any courier value but null and the empty text counts as a courier
  if (c) {
    const json::string* s = c->if_string();
    if (!c->is_null() && !(s && s->empty())) return false;
  }
  // A missing or non-text status becomes an empty view, which matches none of the three codes, so
  // the answer is false.
  const json::string* stored = statusValue ? statusValue->if_string() : nullptr;
  const std::string_view status = stored ? std::string_view(stored->data(), stored->size()) : std::string_view();
  return status == "CREATED" || status == "SCHEDULED" || status == "OFFERED";
}

// Collects the member pointers first and derives the facts afterwards, because the tab, the late
// time and the pool flag each combine several members that may come in any order in the record.
OrderFacts factsOf(const Order& order) {
  // One pass over the members picks out those the facts read (a record's keys are
  // unique), instead of a search for each.
  const json::value *idValue = nullptr, *status = nullptr, *fulfillment = nullptr, *pickedUpAt = nullptr,
                    *activeCourierId = nullptr, *readyAt = nullptr, *createdAt = nullptr, *preparedAt = nullptr,
                    *source = nullptr, *dropoff = nullptr, *dailyNumber = nullptr, *poolPublishedAt = nullptr;
  for (const json::key_value_pair& member : order) {
    const std::string_view key = member.key();
    const json::value* value = &member.value();
    // Sorting by key length first dismisses most unrelated members without comparing text. A new
    // key must go under the case of its exact length ("readyAt" under 7), or it will never be
    // matched.
    switch (key.size()) {
      case 2:
        if (key == "id") idValue = value;
        break;
      case 6:
        if (key == "status")
          status = value;
        else if (key == "source")
          source = value;
        break;
      case 7:
        if (key == "readyAt")
          readyAt = value;
        else if (key == "dropoff")
          dropoff = value;
        break;
      case 9:
        if (key == "createdAt") createdAt = value;
        break;
      case 10:
        if (key == "pickedUpAt")
          pickedUpAt = value;
        else if (key == "preparedAt")
          preparedAt = value;
        break;
      case 11:
        if (key == "dailyNumber") dailyNumber = value;
        break;
      case 15:
        if (key == "activeCourierId") activeCourierId = value;
        break;
      case 22:
        if (key == "marketplaceFulfillment")
          fulfillment = value;
        else if (key == "courierPoolPublishedAt")
          poolPublishedAt = value;
        break;
      default: break;
    }
  }
  OrderFacts f;
  f.order = &order;
  f.id = idValue ? data::textOf(*idValue) : QString();
  f.tab = sheetTabOf(status, fulfillment, pickedUpAt, activeCourierId);
  // A finished order is one on the delivered or cancelled tab.
  f.finished = f.tab == SheetTab::delivered || f.tab == SheetTab::cancelled;
  const auto ready = readyAt ? timeOf(*readyAt) : std::nullopt;
  // createdAt is parsed only when readyAt is missing or unreadable, so an order with a good
  // readyAt costs one time parse here.
  const auto created = !ready && createdAt ? timeOf(*createdAt) : std::nullopt;
  f.readyKey = ready ? *ready : created.value_or(0);
  // Outside the waiting tab lateFrom stays none, and lateAt is then false at any time.
  if (f.tab == SheetTab::waiting) f.lateFrom = waitingLateFrom(preparedAt, ready, source, createdAt);
  if (f.finished) f.finishedAt = terminalAt(order);
  const json::string* code = status ? status->if_string() : nullptr;
  // Goes by the status text alone, whereas finished goes by the tab; the two can differ.
  f.closed = code && (*code == "DELIVERED" || *code == "CANCELLED");
  f.inCourierPool =
      poolPublishedAt && presentValue(*poolPublishedAt) && !(activeCourierId && presentValue(*activeCourierId));
  // Closed orders leave here with the remaining fields at their defaults, which saves parsing
  // them. Whatever closed orders need too, such as inCourierPool, must be set above this line.
  if (f.closed) return f;
  // Stands in for a missing member. Being a const value like the members, it lets the conditionals
  // below yield a reference instead of copying a JSON value.
  static const json::value kNull;
  f.waitingForCourier = waitingForCourier(activeCourierId, status);
  f.dropoff = data::point(data::member(dropoff ? *dropoff : kNull, "point"));
  f.dailyNumber = data::integer(dailyNumber ? *dailyNumber : kNull);
  return f;
}

// Does not filter by tab: each order passed in gets a row, unless it is the anchor itself, so the
// caller must hand over waiting orders only.
std::vector<SheetRow> waitingRowsAroundAnchor(const Order& anchor, const OrderList& waiting, const QDateTime& now,
                                              WaitingSort sort) {
  const std::vector<OrderFacts> facts = factsOfAll(waiting);
  return rowsAroundAnchor(factsOf(anchor), pointersTo(facts), now.toMSecsSinceEpoch(), sort);
}

std::vector<SheetRow> sheetTabRows(SheetTab tab, const OrderList& orders, const QDateTime& now,
                                   const QStringList& anchorIds, WaitingSort sort) {
  const std::vector<OrderFacts> facts = factsOfAll(orders);
  return sheetTabRows(tab, pointersTo(facts), now.toMSecsSinceEpoch(), anchorIds, sort);
}

// Keeps the orders of the tab, then sorts by the tab's rule: finished tabs by latest time,
// assigned and on-the-way by readyKey, waiting around an anchor or late first. Only the waiting
// tab depends on nowMs.
std::vector<SheetRow> sheetTabRows(SheetTab tab, const std::vector<const OrderFacts*>& orders, qint64 nowMs,
                                   const QStringList& anchorIds, WaitingSort sort, std::pair<qint64, qint64>* changes) {
  // Starts with the widest interval, before the early returns below, because the rows of the other
  // tabs do not change as time passes.
  if (changes) *changes = {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
  std::vector<const OrderFacts*> kept;
  kept.reserve(orders.size());
  for (const OrderFacts* f : orders)
    if (f->tab == tab) kept.push_back(f);

  switch (tab) {
    case SheetTab::delivered:
    case SheetTab::cancelled: {
      std::vector<Keyed> keyed;
      keyed.reserve(kept.size());
      // The facts hold no such key, so the record is read again here, once per order and before
      // the sort.
      for (const OrderFacts* f : kept) keyed.push_back({f->order, f->id, latestKey(*f->order), 0});
      std::sort(keyed.begin(), keyed.end(), latestLess);
      return rowsOf(keyed, RowTone::assigned);
    }
    case SheetTab::assigned:
    case SheetTab::onTheWay: {
      std::vector<Keyed> keyed;
      keyed.reserve(kept.size());
      for (const OrderFacts* f : kept) keyed.push_back({f->order, f->id, f->readyKey, 0});
      std::sort(keyed.begin(), keyed.end(), readyLess);
      return rowsOf(keyed, RowTone::assigned);
    }
    case SheetTab::waiting: break;
  }
  // Narrows the interval to the last lateFrom already reached and the next one to come. With
  // lateFrom values 100, 300 and 500 and nowMs 350 it becomes 300 to 500: from 300 until just
  // before 500 the same orders are late. Orders without lateFrom never limit it.
  if (changes) {
    for (const OrderFacts* f : kept) {
      if (!f->lateFrom) continue;
      if (*f->lateFrom <= nowMs) {
        changes->first = std::max(changes->first, *f->lateFrom);
      } else {
        changes->second = std::min(changes->second, *f->lateFrom);
      }
    }
  }
  // The first id in the list that is found on this tab becomes the anchor; ids of orders that have
  // left the tab are passed over. If none is found, the plain late-first list follows.
  for (const QString& anchorId : anchorIds) {
    // The last order of that id, as an index by id would keep it.
    const auto anchor =
        std::find_if(kept.rbegin(), kept.rend(), [&anchorId](const OrderFacts* f) { return f->id == anchorId; });
    if (anchor != kept.rend()) return rowsAroundAnchor(**anchor, kept, nowMs, sort);
  }
  return plainWaitingRows(kept, nowMs);
}

// Needs only the tab, so it skips the full facts. The tab's number is the index into the five
// counters, so a further tab needs a larger array.
TabCounts sheetTabCounts(const OrderList& orders) {
  TabCounts counts;
  for (const Order* o : orders) ++counts[sheetTabOf(*o)];
  return counts;
}

// Shows the unfinished orders of one restaurant: the waiting ones first, late before on time, then
// those in any other tab by ready time.
std::vector<SheetRow> restaurantSheetRows(const QString& restaurantId, const OrderList& orders, const QDateTime& now) {
  // The view points into this byte array, which therefore has to stay alive through the loop.
  const QByteArray wanted = restaurantId.toUtf8();
  const std::string_view wantedView(wanted.constData(), size_t(wanted.size()));
  OrderList waiting, others;
  for (const Order* o : orders) {
    if (!is(*o, "restaurantId", wantedView) || orderFinished(*o)) continue;
    (sheetTabOf(*o) == SheetTab::waiting ? waiting : others).push_back(o);
  }
  std::vector<SheetRow> rows = plainWaitingRows(waiting, now.toMSecsSinceEpoch());
  auto keyed = keyedBy(others, readyKey);
  std::sort(keyed.begin(), keyed.end(), readyLess);
  for (const Keyed& k : keyed) rows.push_back({k.order, RowTone::assigned, std::nullopt, std::nullopt});
  return rows;
}

// Lists the courier's unfinished orders in the order of the planned stops. Orders without a stop
// position follow, sorted by ready time.
std::vector<SheetRow> courierSheetRows(const Courier& courier, const OrderList& orders,
                                       const QHash<QString, int>& stopPositions) {
  // Lies above any position below 2^30, so orders without a stop sort last; as they all share this
  // value, readyLess arranges them.
  constexpr qint64 kUnknown = qint64(1) << 30;
  const json::value* courierId = courier.if_contains("id");
  struct Positioned {
    Keyed keyed;
    qint64 position;
  };
  std::vector<Positioned> kept;
  for (const Order* o : orders) {
    if (!present(*o, "activeCourierId") || orderFinished(*o)) continue;
    const json::value* active = o->if_contains("activeCourierId");
    // Compares whole JSON values, so the number 7 and the text "7" are different couriers. A
    // courier record without an id gets no rows.
    if (!courierId || !(*active == *courierId)) continue;
    QString oid = id(*o);
    const auto it = stopPositions.constFind(oid);
    const qint64 position = it == stopPositions.cend() ? kUnknown : qint64(*it);
    kept.push_back({{o, std::move(oid), readyKey(*o), 0}, position});
  }
  std::sort(kept.begin(), kept.end(), [](const Positioned& a, const Positioned& b) {
    if (a.position != b.position) return a.position < b.position;
    return readyLess(a.keyed, b.keyed);
  });
  std::vector<SheetRow> rows;
  rows.reserve(kept.size());
  for (const Positioned& p : kept) rows.push_back({p.keyed.order, RowTone::own, std::nullopt, std::nullopt});
  return rows;
}

// The checks run from the most specific to the general and the first that holds for the whole
// selection decides; one order that does not fit rules a case out.
SelectionActions selectionActions(const OrderList& selected) {
  // std::all_of is true for an empty list, so without this exit an empty selection would be
  // offered assign and reopen.
  if (selected.empty()) return {};
  auto all = [&selected](auto predicate) {
    return std::all_of(selected.begin(), selected.end(), [&](const Order* o) { return predicate(*o); });
  };
  if (all(cancelledCanReopen)) return {.assign = true, .reopen = true};
  if (all(deliveredCanReopen)) return {.assign = true, .reopen = true, .delivered = true};
  if (all(selectableForCourierDispatch)) return {.assign = true};
  // From here on each order must be held by a courier and unfinished; otherwise the selection
  // allows nothing.
  if (!all([](const Order& o) { return present(o, "activeCourierId") && !orderFinished(o); })) return {};
  SelectionActions actions;
  // Changing the courier requires all orders to be on the assigned tab, while unassigning follows
  // its own rule, so either flag may be set without the other.
  actions.change = all([](const Order& o) { return sheetTabOf(o) == SheetTab::assigned; });
  actions.unassign = all(unassignAvailable);
  return actions;
}

// Returns the offline couriers first in the pair, the online ones second. The lists borrow the
// courier records.
std::pair<CourierList, CourierList> courierDirectoryGroups(const CourierList& couriers,
                                                           const std::function<int(const QString&)>& load) {
  struct Member {
    const Courier* courier;
    std::int64_t number;
    QString nameKey;
    QString id;
    int load = 0;
  };
  // The folded name only settles ties of the member number: it is made for those alone.
  QHash<std::int64_t, int> numbers;
  numbers.reserve(qsizetype(couriers.size()));
  for (const Courier* c : couriers) ++numbers[data::integer(data::member(*c, "memberNumber"))];
  std::vector<Member> online, offline;
  for (const Courier* c : couriers) {
    const std::int64_t number = data::integer(data::member(*c, "memberNumber"));
    // With member numbers 3, 7 and 7 only the two sevens get a folded name. That is enough,
    // because memberLess looks at names only when the numbers are equal.
    Member m{c, number, numbers.value(number) > 1 ? data::searchKey(text(*c, "fullName")) : QString(), id(*c), 0};
    if (is(*c, "availability", "ONLINE")) {
      // The load is asked only for online couriers, once each; with no callback it counts as 0 and
      // the member number decides.
      m.load = load ? load(m.id) : 0;
      online.push_back(std::move(m));
    } else {
      offline.push_back(std::move(m));
    }
  }
  auto memberLess = [](const Member& a, const Member& b) {
    if (a.number != b.number) return a.number < b.number;
    if (a.nameKey != b.nameKey) return a.nameKey < b.nameKey;
    return a.id < b.id;
  };
  std::sort(offline.begin(), offline.end(), memberLess);
  std::sort(online.begin(), online.end(), [&](const Member& a, const Member& b) {
    if (a.load != b.load) return a.load > b.load;
    return memberLess(a, b);
  });
  std::pair<CourierList, CourierList> out;
  out.first.reserve(offline.size());
  out.second.reserve(online.size());
  for (const Member& m : offline) out.first.push_back(m.courier);
  for (const Member& m : online) out.second.push_back(m.courier);
  return out;
}

// Joins the distinct drop-off areas in the order they first appear. Orders without a district are
// left out, and the result is empty if none remains.
QString courierPackageAreasLabel(const OrderList& orders) {
  std::vector<std::pair<QString, QString>> seenRaw;
  std::vector<std::pair<QString, QString>> pairs;
  for (const Order* o : orders) {
    const Order& area = object(*o, "dropoffArea");
    const Order& components = object(object(*o, "dropoff"), "components");
    // District and neighbourhood are taken from the same source, so one place's district is never
    // paired with another's neighbourhood.
    const Order& from = present(area, "district") ? area : components;
    const QString district = text(from, "district");
    const QString neighborhood = text(from, "neighborhood");
    if (district.trimmed().isEmpty()) continue;
    const std::pair<QString, QString> raw{district, neighborhood};
    if (std::find(seenRaw.begin(), seenRaw.end(), raw) != seenRaw.end()) continue;
    seenRaw.push_back(raw);
    pairs.emplace_back(district.trimmed(), neighborhood.trimmed());
  }
  if (pairs.empty()) return {};
  // If all areas share a district, its name is dropped and only the short neighbourhoods are
  // shown; with several districts each piece reads district/neighbourhood. An area without a
  // neighbourhood shows its district in both cases.
  const bool oneDistrict =
      std::all_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == pairs.front().first; });
  QStringList pieces;
  for (const auto& [district, neighborhood] : pairs) {
    if (neighborhood.isEmpty()) {
      pieces << district;
    } else if (oneDistrict) {
      pieces << data::shortNeighborhood(neighborhood);
    } else {
      pieces << district + QLatin1Char('/') + data::shortNeighborhood(neighborhood);
    }
  }
  return pieces.join(QStringLiteral(", "));
}

// The request to finish the shift is checked first, so it is shown even while the courier's
// availability is still ONLINE.
QString courierListStatusLabel(const Courier& courier, int packages) {
  if (present(courier, "finishShiftRequestedAt")) return QStringLiteral("Çevrimdışı · Mevcut paketlerini tamamlıyor");
  if (!is(courier, "availability", "ONLINE")) return QStringLiteral("Çevrimdışı");
  if (packages < 1) return QStringLiteral("Çevrimiçi");
  return QString::number(packages) + QStringLiteral(" paket taşıyor");
}

QString dispatchDistance(double metres) {
  // NaN fails each comparison, so it needs its own test to reach this branch. The limit applies
  // before rounding: 999 gives "1000 m", 1000 gives "1,0 km".
  if (std::isnan(metres) || metres >= 1000) {
    if (std::isnan(metres)) return QStringLiteral("NaN km");
    if (std::isinf(metres)) return QStringLiteral("∞ km");
    // Tenths of a kilometre, in floating point so that no distance overflows.
    const double tenths = std::round(metres / 100.0);
    // 1250 m gives 12.5, rounded to 13 tenths: whole is 1 and the remaining digit 3, hence "1,3
    // km". 9960 m gives 100 tenths and so "10,0 km", as the carry is already in the tenths.
    const double whole = std::floor(tenths / 10.0);
    return QString::number(whole, 'f', 0) + QLatin1Char(',') + QString::number(tenths - whole * 10.0, 'f', 0) +
           QStringLiteral(" km");
  }
  // 3 m rounds to 0 and is raised to "10 m"; 996 m becomes "1000 m".
  const double rounded = std::round(metres / 10.0) * 10.0;
  return QString::number(static_cast<long long>(std::max(10.0, rounded))) + QStringLiteral(" m");
}

QString deliveredRowText(const Order& order) {
  const json::value* v = nullptr;
  QString text;
  if (centerSelfDelivered(order)) {
    v = order.if_contains("selfDeliveryStartedAt");
    text = QStringLiteral("KG ");
  } else {
    v = order.if_contains("deliveredAt");
    text = QStringLiteral("Teslim edildi ");
  }
  // Both prefixes end in a space, which the trim removes if there is no clock text to follow. A
  // missing time is passed on as a JSON null.
  return (text + istanbulClock(v ? *v : json::value())).trimmed();
}

// Any status not listed falls through to the "courier assigned" text, so this suits only orders
// that have a courier.
QString courierPackageStateLabel(const Order& order) {
  const std::string_view s = code(order, "status");
  if (s == "EN_ROUTE_TO_PICKUP") return QStringLiteral("Restorana gidiyor");
  if (s == "AT_PICKUP") return QStringLiteral("Restoranda");
  if (s == "PICKED_UP") return QStringLiteral("Paket alındı");
  if (s == "EN_ROUTE_TO_DROPOFF") return QStringLiteral("Müşteriye gidiyor");
  return QStringLiteral("Kurye atandı");
}

// One applied entry is enough; entries that are not objects are skipped, and a missing or
// non-array list counts as no return.
bool cashReturned(const Order& order) {
  const json::value* list = order.if_contains("cashReturns");
  if (!list || !list->is_array()) return false;
  for (const json::value& entry : list->get_array())
    if (const Order* o = entry.if_object(); o && is(*o, "status", "APPLIED")) return true;
  return false;
}

kurus::Amount rowCashKurus(const Order& order) {
  if (!is(order, "collectionMethod", "CASH")) return 0;
  const kurus::Amount amount = kurus::of(data::member(order, "collectionAmountKurus"));
  // An amount of -500 becomes 0, but none is passed on unchanged, so that an unreadable amount
  // does not look like nothing to collect.
  return amount ? std::max<std::int64_t>(0, *amount) : amount;
}

QString restaurantMapSelectLabel(const QString& name) { return QStringLiteral("Restoranı haritada seç: ") + name; }
QString courierMapSelectLabel(const QString& name) { return QStringLiteral("Kuryeyi haritada seç: ") + name; }

}  // namespace order_sheet
