#include "features/map/marker_caches.h"

#include <algorithm>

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

// What a build reads of one order, none of it pointing into the record: a refresh gives
// new records, and an order whose content revision is the same gives the same facts.
std::pair<order_sheet::OrderFacts, OrderIds> readOrder(const json::object& order,
                                                       const OrderFactsMemo::Tables& tables) {
  order_sheet::OrderFacts facts = order_sheet::factsOf(order);
  facts.order = nullptr;
  return {std::move(facts),
          OrderIds{&tables.orders.ofMember(order, "id"), &tables.couriers.ofMember(order, "activeCourierId"),
                   &tables.restaurants.ofMember(order, "restaurantId")}};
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

const std::vector<order_sheet::OrderFacts>& OrderFactsMemo::read(const std::vector<json::object>& orders,
                                                                 const std::vector<quint64>* revisions,
                                                                 const Tables& tables) {
  if (!revisions) {  // read afresh, the facts kept for builds that know them left alone
    unknown_.clear();
    unknownIds_.clear();
    unknown_.reserve(orders.size());
    unknownIds_.reserve(orders.size());
    for (const auto& o : orders) {
      auto [facts, ids] = readOrder(o, tables);
      unknown_.push_back(std::move(facts));
      unknownIds_.push_back(ids);
    }
    current_ = &unknownIds_;
    return unknown_;
  }
  size_t budget = orders.size();
  readPart(orders, *revisions, tables, budget);
  return facts_;
}

bool OrderFactsMemo::readPart(const std::vector<json::object>& orders, const std::vector<quint64>& revisions,
                              const Tables& tables, size_t& budget) {
  current_ = &ids_;
  // the same orders again (facts read ahead of their build): the facts stand
  if (facts_.size() == orders.size() && revisions.size() == revisions_.size() &&
      std::equal(revisions.begin(), revisions.end(), revisions_.begin(),
                 [](quint64 a, quint64 b) { return a && a == b; }))
    return true;
  // a read of other orders starts over
  if (partOrders_ != &orders || partRevisions_ != revisions) {
    partOrders_ = &orders;
    partRevisions_ = revisions;
    partIndexed_ = false;
    spare_.clear();
    spareIds_.clear();
    spare_.reserve(orders.size());
    spareIds_.reserve(orders.size());
  }
  const size_t end = std::min(orders.size(), spare_.size() + budget);
  budget -= end - spare_.size();
  for (size_t row = spare_.size(); row < end; ++row) {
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
      auto [facts, ids] = readOrder(orders[row], tables);
      spare_.push_back(std::move(facts));
      spareIds_.push_back(ids);
    }
  }
  if (spare_.size() < orders.size()) return false;
  facts_.swap(spare_);
  ids_.swap(spareIds_);
  revisions_ = revisions;
  partOrders_ = nullptr;
  partRevisions_.clear();
  return true;
}

void OrderFactsMemo::list(const QSet<QString>& listedIds) {
  if (listedIds == listedIds_) return;
  listedIds_ = listedIds;
  ++round_;
}

bool OrderFactsMemo::listed(const OrderIds& ids) const {
  if (ids.listedRound != round_) {
    ids.listedRound = round_;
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

QString NumberTexts::of(long long n) {
  if (n < 0 || n >= 100000) return QString::number(n);
  if (known_.size() <= size_t(n)) known_.resize(size_t(n) + 1);
  QString& t = known_[size_t(n)];
  if (t.isNull()) t = QString::number(n);
  return t;
}

}  // namespace map_markers
