#include "features/map/marker_caches.h"
#include "core/record_changes.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace map_markers {

namespace json = boost::json;

namespace {

// prefix + id in one allocation (thousands of marker ids per build)
QString joined(QLatin1StringView prefix, const QString& id) {
  QString s;
  s.reserve(prefix.size() + id.size());
  s.append(prefix).append(id);
  return s;
}

// Reads of orders and rounds of the facts memos' rows are numbered across builders: a
// number is never another read's.
quint64 nextReading() {
  static std::atomic<quint64> readings{0};
  return ++readings;
}

quint64 nextRound() {
  static std::atomic<quint64> rounds{0};
  return ++rounds;
}

// What a build reads of one order, none of it pointing into the record: a refresh gives
// new records, and an order that reads the same gives the same facts. `numbered`: the
// read gets its number (OrderIds::reading).
std::pair<order_sheet::OrderFacts, OrderIds> readOrder(const json::object& order, const OrderFactsMemo::Tables& tables,
                                                       bool numbered) {
  order_sheet::OrderFacts facts = order_sheet::factsOf(order);
  facts.order = nullptr;
  return {std::move(facts),
          OrderIds{&tables.orders.ofMember(order, "id"), &tables.couriers.ofMember(order, "activeCourierId"),
                   &tables.restaurants.ofMember(order, "restaurantId"), numbered ? nextReading() : 0}};
}

}  // namespace

bool IdTable::trim() {
  if (texts_.size() <= 60000) return false;
  texts_.clear();
  slots_.clear();
  return true;
}

const IdTexts& IdTable::of(const json::value& idValue) {
  if (const json::string* s = idValue.if_string()) return of(std::string_view(s->data(), s->size()));
  const QByteArray utf8 = data::textOf(idValue).toUtf8();
  return of(std::string_view(utf8.constData(), size_t(utf8.size())));
}

const IdTexts& IdTable::ofMember(const json::object& record, std::string_view key) {
  static const json::value kNull;
  const json::value* v = record.if_contains(key);
  return of(v ? *v : kNull);
}

const IdTexts& IdTable::of(const QString& id) {
  const QByteArray utf8 = id.toUtf8();
  return of(std::string_view(utf8.constData(), size_t(utf8.size())));
}

// (an open-addressed index over stable storage: tens of thousands of look-ups a build)
const IdTexts& IdTable::of(std::string_view stored) {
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

void IdTable::place(const Slot& entry) {
  size_t i = entry.hash & (slots_.size() - 1);
  while (slots_[i].texts) i = (i + 1) & (slots_.size() - 1);
  slots_[i] = entry;
}

const std::vector<order_sheet::OrderFacts>& OrderFactsMemo::read(const Source& source, const Tables& tables) {
  if (!source.known()) {  // read afresh, the facts kept for builds that know them left alone
    unknown_.clear();
    unknownIds_.clear();
    unknown_.reserve(source.orders->size());
    unknownIds_.reserve(source.orders->size());
    for (const auto& o : *source.orders) {
      auto [facts, ids] = readOrder(o, tables, false);
      unknown_.push_back(std::move(facts));
      unknownIds_.push_back(ids);
    }
    current_ = &unknownIds_;
    return unknown_;
  }
  size_t budget = source.orders->size();
  readPart(source, tables, budget);
  return facts_;
}

bool OrderFactsMemo::readPart(const Source& source, const Tables& tables, size_t& budget) {
  current_ = &ids_;
  // By revision when every order has one: an order kept is then told by its revision
  // alone, its record not read (a change set names the changed ids, so each order's id
  // would be looked up in its record: thousands of records read at each build).
  if (source.revisions && source.revisions->size() == source.orders->size())
    return readPartByRevisions(*source.orders, *source.revisions, tables, budget);
  return readPartByChanges(source, tables, budget);
}

void OrderFactsMemo::startPart(const RecordList& orders) {
  partOrders_ = &orders;
  partRevisions_.clear();
  partRecords_.reset();
  partCentre_.clear();
  partCarries_ = false;
  partIndexed_ = false;
  spare_.clear();
  spareIds_.clear();
  spare_.reserve(orders.size());
  spareIds_.reserve(orders.size());
}

void OrderFactsMemo::endPart() {
  facts_.swap(spare_);
  ids_.swap(spareIds_);
  partOrders_ = nullptr;
  partRevisions_.clear();
  partRecords_.reset();
}

bool OrderFactsMemo::readPartByRevisions(const RecordList& orders, const std::vector<quint64>& revisions,
                                         const Tables& tables, size_t& budget) {
  // the same orders again (facts read ahead of their build): the facts stand
  if (!records_ && facts_.size() == orders.size() && revisions.size() == revisions_.size() &&
      std::equal(revisions.begin(), revisions.end(), revisions_.begin(),
                 [](quint64 a, quint64 b) { return a && a == b; }))
    return true;
  // a read of other orders starts over
  if (partOrders_ != &orders || partRecords_ || partRevisions_ != revisions) {
    startPart(orders);
    partRevisions_ = revisions;
  }
  for (size_t row = spare_.size(); row < orders.size() && budget > 0; ++row) {
    const quint64 revision = revisions[row];
    int known = -1;
    if (revision) {
      if (row < revisions_.size() && revisions_[row] == revision) {
        known = int(row);
      } else {
        // the last facts' rows by revision, made at the first order not where it was
        if (!partIndexed_) {
          index();
          partIndexed_ = true;
        }
        known = rowOf(revision);
      }
    }
    if (known >= 0) {
      spare_.push_back(facts_[size_t(known)]);
      spareIds_.push_back(ids_[size_t(known)]);
    } else {
      auto [facts, ids] = readOrder(orders[row], tables, true);
      spare_.push_back(std::move(facts));
      spareIds_.push_back(ids);
    }
    budget -= std::min(budget, known >= 0 ? size_t(row % 8 == 0) : kReadUnits);
  }
  if (spare_.size() < orders.size()) return false;
  endPart();
  revisions_ = revisions;
  records_.reset();
  return true;
}

bool OrderFactsMemo::readPartByChanges(const Source& source, const Tables& tables, size_t& budget) {
  const RecordList& orders = *source.orders;
  const Workspace::RecordChanges& changes = *source.changes;
  // the lists the facts were brought to: they stand
  if (records_ == source.records && centre_ == source.centre && facts_.size() == orders.size()) return true;
  if (partOrders_ != &orders || partRecords_ != source.records || partCentre_ != source.centre) {
    startPart(orders);
    partRecords_ = source.records;
    partCentre_ = source.centre;
    partRound_ = nextRound();
    // facts brought to where the change set starts are carried over but those of the ids
    // it changes (an added id has none there, a removed one is left behind); from anywhere
    // else every order is read anew
    partCarries_ = record_changes::leadsFrom(changes, records_, source.records) && centre_ == source.centre;
    if (partCarries_) {
      for (const QString& id : changes.changed) tables.orders.of(id).factsRound = 0;
    }
  }
  for (size_t row = spare_.size(); row < orders.size() && budget > 0; ++row) {
    const json::object& order = orders[row];
    // (a change set tells of the first record of each id: a later one, or one without a
    // text id, is read anew)
    const json::value* idValue = order.if_contains("id");
    const json::string* stored = idValue ? idValue->if_string() : nullptr;
    const IdTexts* key = stored ? &tables.orders.of(std::string_view(stored->data(), stored->size())) : nullptr;
    const bool first = key && key->factsRound != partRound_;
    const bool carried = first && partCarries_ && key->factsRound == rowsRound_;
    if (carried) {
      spare_.push_back(facts_[size_t(key->factsRow)]);
      spareIds_.push_back(ids_[size_t(key->factsRow)]);
    } else {
      auto [facts, ids] = readOrder(order, tables, true);
      spare_.push_back(std::move(facts));
      spareIds_.push_back(ids);
    }
    budget -= std::min(budget, carried ? size_t(row % 8 == 0) : kReadUnits);
    if (first) {
      key->factsRound = partRound_;
      key->factsRow = int(row);
    }
  }
  if (spare_.size() < orders.size()) return false;
  rowsRound_ = partRound_;
  endPart();
  revisions_.clear();
  records_ = source.records;
  centre_ = source.centre;
  return true;
}

void OrderFactsMemo::list(const QSet<QString>& listedIds) {
  if (listedIds == listedIds_) return;
  listedIds_ = listedIds;
  ++listedRound_;
}

bool OrderFactsMemo::listed(const OrderIds& ids) const {
  if (ids.listedRound != listedRound_) {
    ids.listedRound = listedRound_;
    ids.isListed = listedIds_.contains(ids.id->id);
  }
  return ids.isListed;
}

void OrderFactsMemo::index() {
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

int OrderFactsMemo::rowOf(quint64 revision) const {
  for (size_t i = hashed(revision) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
    if (slots_[i].second < 0) return -1;
    if (slots_[i].first == revision) return slots_[i].second;
  }
}

void NearGroups::reset(std::vector<data::Point> points, const std::vector<std::vector<int>>& groups) {
  points_ = std::move(points);
  lead_.assign(points_.size(), -1);
  for (const auto& group : groups)
    for (int k : group) lead_[size_t(k)] = group.front();
  marks_.assign(points_.size(), 0);
  index();
}

std::optional<NearGroups::Cell> NearGroups::cellOf(const data::Point& p) const {
  if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude)) return std::nullopt;
  const auto lat = static_cast<qint32>(std::floor(p.latitude / latCell_));
  const auto lng = static_cast<qint32>(std::floor(p.longitude / lngCell_));
  return (Cell(quint32(lat)) << 32) | quint32(lng);
}

const NearGroups::CellEntry* NearGroups::findCell(Cell cell) const {
  if (cells_.empty()) return nullptr;
  const size_t mask = cells_.size() - 1;
  for (size_t i = cellHash(cell) & mask;; i = (i + 1) & mask) {
    const CellEntry& e = cells_[i];
    if (!e.used) return nullptr;
    if (e.cell == cell) return &e;
  }
}

NearGroups::CellEntry& NearGroups::entryOf(Cell cell) {
  const size_t mask = cells_.size() - 1;
  size_t i = cellHash(cell) & mask;
  for (; cells_[i].used; i = (i + 1) & mask) {
    if (cells_[i].cell == cell) return cells_[i];
  }
  ++cellsUsed_;
  cells_[i] = {cell, -1, true};
  return cells_[i];
}

// The table made anew, at most a quarter full, with every point placed where it is.
void NearGroups::placeAll() {
  size_t size = 64;
  while (size < std::max(points_.size(), cellsUsed_ + 1) * 4) size *= 2;
  cells_.assign(size, {});
  cellsUsed_ = 0;
  nextInCell_.assign(points_.size(), -1);
  for (size_t k = 0; k < points_.size(); ++k) place(int(k));
}

void NearGroups::place(int index) {
  const auto cell = cellOf(points_[size_t(index)]);
  if (!cell) return;
  if ((cellsUsed_ + 1) * 2 > cells_.size()) {
    placeAll();  // (grown; this point placed with the others)
    return;
  }
  CellEntry& e = entryOf(*cell);
  nextInCell_[size_t(index)] = e.first;
  e.first = index;
}

void NearGroups::lift(int index) {
  const auto cell = cellOf(points_[size_t(index)]);
  if (!cell) return;
  CellEntry* e = const_cast<CellEntry*>(findCell(*cell));
  if (!e) return;
  for (int* at = &e->first; *at >= 0; at = &nextInCell_[size_t(*at)]) {
    if (*at == index) {
      *at = nextInCell_[size_t(index)];
      nextInCell_[size_t(index)] = -1;
      return;
    }
  }
}

// The cells: a degree of latitude is never shorter than 110.5 km, and one of longitude
// never shorter than its length at the latitude farthest from the equator, with a degree
// to spare for the points that move; near a pole or the date line none are made (a move
// groups every point again).
void NearGroups::index() {
  cells_.clear();
  cellsUsed_ = 0;
  nextInCell_.assign(points_.size(), -1);
  double farthest = 0, widest = 0;
  for (const data::Point& p : points_) {
    if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude)) continue;
    farthest = std::max(farthest, std::abs(p.latitude));
    widest = std::max(widest, std::abs(p.longitude));
  }
  bound_ = farthest + 1;
  if (bound_ > 85 || widest > 179) {
    bound_ = 0;
    return;
  }
  constexpr double kPi = 3.14159265358979323846;
  latCell_ = 20.0 / 110000.0;
  lngCell_ = 30.0 / (111000.0 * std::cos(bound_ * kPi / 180));
  placeAll();
}

NearGroups::Regrouped NearGroups::move(const std::vector<std::pair<int, data::Point>>& moves,
                                       std::vector<std::vector<int>>& groups) {
  Regrouped out;
  bool indexed = bound_ > 0;
  for (const auto& [k, to] : moves) {
    if (indexed) lift(k);
    points_[size_t(k)] = to;
    if (std::isfinite(to.latitude) && std::isfinite(to.longitude) &&
        (std::abs(to.latitude) > bound_ || std::abs(to.longitude) > 179))
      indexed = false;
    if (indexed) place(k);
  }
  if (!indexed) {  // (every point grouped again, and the cells made for where they are now)
    groups = map_presentation::nearnessGroups(points_);
    reset(std::move(points_), groups);
    out.all = true;
    return out;
  }
  // the whole groups of the moved points and of the points near where they are now: no
  // other point was or is near any of them, so the other groups stand
  std::vector<int>& taken = out.touched;
  auto take = [&](int k) {
    if (marks_[size_t(k)]) return;
    const int lead = lead_[size_t(k)];
    if (lead < 0) {
      marks_[size_t(k)] = 1;
      taken.push_back(k);
      return;
    }
    const auto group = std::lower_bound(groups.begin(), groups.end(), lead,
                                        [](const std::vector<int>& g, int first) { return g.front() < first; });
    for (int member : *group) {
      marks_[size_t(member)] = 1;
      taken.push_back(member);
    }
  };
  for (const auto& [k, to] : moves) {
    take(k);
    const auto cell = cellOf(to);
    if (!cell) continue;
    const auto lat = qint32(quint32(*cell >> 32)), lng = qint32(quint32(*cell));
    for (qint32 a = lat - 1; a <= lat + 1; ++a) {
      for (qint32 b = lng - 1; b <= lng + 1; ++b) {
        const CellEntry* e = findCell((Cell(quint32(a)) << 32) | quint32(b));
        if (!e) continue;
        for (int q = e->first; q >= 0; q = nextInCell_[size_t(q)]) {
          const data::Point& p = points_[size_t(q)];
          if (std::abs(p.latitude - to.latitude) <= latCell_ && std::abs(p.longitude - to.longitude) <= lngCell_)
            take(q);
        }
      }
    }
  }
  std::sort(taken.begin(), taken.end());
  std::vector<data::Point> near;
  near.reserve(taken.size());
  for (int k : taken) near.push_back(points_[size_t(k)]);
  out.made = map_presentation::nearnessGroups(near);
  for (auto& group : out.made)
    for (int& k : group) k = taken[size_t(k)];
  // the groups in their order: those left alone and those made again, by their first point
  std::vector<std::vector<int>> merged;
  merged.reserve(groups.size() + out.made.size());
  auto made = out.made.begin();
  for (auto& group : groups) {
    if (marks_[size_t(group.front())]) continue;
    for (; made != out.made.end() && made->front() < group.front(); ++made) merged.push_back(*made);
    merged.push_back(std::move(group));
  }
  for (; made != out.made.end(); ++made) merged.push_back(*made);
  groups = std::move(merged);
  for (int k : taken) {
    marks_[size_t(k)] = 0;
    lead_[size_t(k)] = -1;
  }
  for (const auto& group : out.made)
    for (int k : group) lead_[size_t(k)] = group.front();
  return out;
}

QString NumberTexts::of(long long n) {
  if (n < 0 || n >= 100000) return QString::number(n);
  if (known_.size() <= size_t(n)) known_.resize(size_t(n) + 1);
  QString& t = known_[size_t(n)];
  if (t.isNull()) t = QString::number(n);
  return t;
}

}  // namespace map_markers
