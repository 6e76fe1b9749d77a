/*
 * Keeps tallies of unfinished orders in step with the workspace. follow() compares the records
 * revision and the centre with those last counted, then either replays the order change lists
 * through place() or rebuilds the maps in countAll(). Both paths must leave the same shape behind,
 * as follow() tells whether anything moved by comparing whole maps. ordersOf() uses the ids
 * gathered there but checks each order against the workspace's present list, so ids that have
 * since gone or finished drop out.
 */
#include "features/directory/directory_loads.h"

#include "core/data.h"
#include "core/record_fields.h"
#include "core/workspace.h"
#include "core/record_changes.h"

#include <algorithm>

namespace json = boost::json;

namespace {

bool finished(const json::object& order) {
  const std::string_view status = record_fields::code(order, "status");
  return status == "DELIVERED" || status == "CANCELLED";
}

}  // namespace

bool DirectoryLoads::follow(const Workspace& workspace) {
  const quint64 now = workspace.recordsRevision();
  if (records_ == now && center_ == workspace.centerId()) return false;
  const Workspace::RecordChanges& changes = workspace.orderChanges();
  const auto& orders = workspace.orders();
  // Replaying is allowed only from exactly the records counted: same centre, no id seen twice, and
  // sizes that add up. With 40 orders counted, 3 removed and 5 added, the workspace must now list
  // 42; otherwise the orders are counted afresh.
  const bool follows = record_changes::leadsFrom(changes, records_, now) && center_ == workspace.centerId() &&
                       duplicates_ == 0 && !twice_ &&
                       orders_ - changes.removed.size() + changes.added.size() == qsizetype(orders.size());
  if (follows) {
    // Each order is placed as it reads now; an order the lists name that is not listed
    // (a list not made the way the changes tell) has the orders counted afresh.
    const QHash<QString, int> countsBefore = count_;
    const qsizetype activeBefore = active();
    bool found = true;
    for (const QString& id : changes.removed) place(id, nullptr);
    for (const QStringList* ids : {&changes.changed, &changes.added}) {
      for (const QString& id : *ids) {
        const json::object* order = workspace.order(id);
        if (!order) {
          found = false;
          break;
        }
        place(id, order);
      }
      if (!found) break;
    }
    // The revision moves on only once every named order was found. Otherwise control falls through
    // to countAll(), which clears whatever was placed halfway.
    if (found) {
      records_ = now;
      orders_ = qsizetype(orders.size());
      return active() != activeBefore || count_ != countsBefore;
    }
  }
  const QHash<QString, int> countsBefore = count_;
  const qsizetype activeBefore = active();
  countAll(workspace);
  return active() != activeBefore || count_ != countsBefore;
}

void DirectoryLoads::countAll(const Workspace& workspace) {
  const auto& orders = workspace.orders();
  const auto& revisions = workspace.orderRevisions();
  // Revisions are paired with orders by index, so they are used only when both lists have the same
  // length. Without them each order is read and nothing is remembered for the next count.
  const bool byRevision = revisions.size() == orders.size();
  records_ = workspace.recordsRevision();
  center_ = workspace.centerId();
  orders_ = qsizetype(orders.size());
  duplicates_ = 0;
  twice_ = false;
  keyOf_.clear();
  count_.clear();
  ordersOf_.clear();
  std::unordered_map<quint64, Read> readNow;
  if (byRevision) readNow.reserve(orders.size());
  for (qsizetype k = 0; k < orders_; ++k) {
    const auto known = byRevision ? readAt_.find(revisions[size_t(k)]) : readAt_.end();
    Read read;
    if (known != readAt_.end()) {
      read = known->second;
    } else {
      const json::object& order = orders[size_t(k)];
      read.id = data::textOf(data::member(order, "id"));
      read.active = !finished(order);
      if (read.active)
        read.key = data::textOf(data::member(order, key_ == Key::courier ? "activeCourierId" : "restaurantId"));
    }
    if (byRevision) readNow.emplace(revisions[size_t(k)], read);
    const QString& id = read.id;
    // Checked before finished orders are skipped, so a repeated id counts whatever its status. If
    // an id stands at 3 and 7, orderAt gives 3 and the pass at 7 sets the flag.
    twice_ = twice_ || workspace.orderAt(id) != k;
    if (!read.active) continue;
    const QString& key = read.key;
    if (!key.isEmpty()) ++count_[key];
    // A repeated active id adds to count_ each time but enters keyOf_ once; duplicates_ makes up
    // the difference in active(). Two such orders give 1 + 1 = 2.
    if (keyOf_.contains(id)) {
      ++duplicates_;
      continue;
    }
    keyOf_.insert(id, key);
    if (key_ == Key::courier && !key.isEmpty()) ordersOf_[key].append(id);
  }
  // Replacing the old map, rather than adding to it, drops the revisions of orders no longer
  // listed.
  readAt_ = std::move(readNow);
}

bool DirectoryLoads::place(const QString& orderId, const json::object* order) {
  const bool active = order && !finished(*order);
  const QString key =
      active ? data::textOf(data::member(*order, key_ == Key::courier ? "activeCourierId" : "restaurantId"))
             : QString();
  const auto was = keyOf_.find(orderId);
  if (was != keyOf_.end()) {
    if (active && *was == key) return false;
    if (!was->isEmpty()) {
      // A count that reaches zero is erased, as a fresh count has no zero entries and an extra one
      // would read as a change.
      if (const auto c = count_.find(*was); c != count_.end() && --*c == 0) count_.erase(c);
    }
    if (key_ == Key::courier) {
      if (const auto mine = ordersOf_.find(*was); mine != ordersOf_.end()) {
        mine->removeOne(orderId);
        if (mine->isEmpty()) ordersOf_.erase(mine);
      }
    }
    keyOf_.erase(was);
  }
  if (!active) return was != keyOf_.end();
  keyOf_.insert(orderId, key);
  if (key_ == Key::courier && !key.isEmpty()) ordersOf_[key].append(orderId);
  if (!key.isEmpty()) ++count_[key];
  return true;
}

std::vector<const json::object*> DirectoryLoads::ordersOf(const Workspace& workspace, const QString& id) const {
  std::vector<const json::object*> out;
  // An order without a courier names none: the empty id is nobody's.
  if (id.isEmpty()) return out;
  const auto& orders = workspace.orders();
  if (duplicates_ > 0 || twice_) {
    // an id listed twice: the orders themselves, as a lookup by id finds only the first
    for (const auto& order : orders) {
      if (!finished(order) && data::sameId(data::member(order, "activeCourierId"), id)) out.push_back(&order);
    }
    return out;
  }
  const auto mine = ordersOf_.constFind(id);
  if (mine == ordersOf_.cend()) return out;
  std::vector<qsizetype> at;
  at.reserve(size_t(mine->size()));
  for (const QString& orderId : *mine) {
    const qsizetype k = workspace.orderAt(orderId);
    if (k >= 0) at.push_back(k);
  }
  // The ids were kept in the order they were placed, so sorting their positions restores the
  // workspace's order.
  std::sort(at.begin(), at.end());
  for (const qsizetype k : at) {
    // (read before the counts followed the records: only what the order says now)
    const json::object& order = orders[size_t(k)];
    if (!finished(order) && data::sameId(data::member(order, "activeCourierId"), id)) out.push_back(&order);
  }
  return out;
}
