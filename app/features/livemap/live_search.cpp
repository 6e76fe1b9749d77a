/*
 * Builds and caches the folded search text of orders, so repeated queries skip the work. A lookup
 * goes first by record address, then by order id, and builds the text only when both miss. When
 * the workspace's records or the panel's history move to another revision, the address map is
 * emptied and the id map becomes the previous generation, from which live texts with unchanged
 * names are taken over.
 */
#include "features/livemap/live_search.h"

#include "core/data.h"
#include "core/record_fields.h"
#include "core/workspace.h"
#include "core/record_changes.h"
#include "features/livemap/live_rules.h"
#include "features/orders/order_panel.h"

namespace live {

OrderSearchIndex::OrderSearchIndex(const Workspace& workspace, const OrderPanel& panel, Names names)
    : workspace_(workspace), panel_(panel), names_(std::move(names)) {}

bool OrderSearchIndex::live(const boost::json::object& order, const QString& id) const {
  return workspace_.order(id) == &order;
}

void OrderSearchIndex::followRecords() {
  const quint64 now = workspace_.recordsRevision();
  if (records_ == now) return;
  const Workspace::RecordChanges& changes = workspace_.orderChanges();
  // Another center drops the live texts even when the changes lead from the old revision.
  const bool follows = record_changes::leadsFrom(changes, records_, now) && center_ == workspace_.centerId();
  records_ = now;
  center_ = workspace_.centerId();
  for (auto* texts : {&byId_, &previous_}) {
    if (!follows) {
      std::erase_if(*texts, [](const auto& entry) { return entry.second.live; });
      continue;
    }
    for (const QStringList* ids : {&changes.removed, &changes.changed, &changes.added}) {
      for (const QString& id : *ids) {
        // a text made for a record of its own (the history's copy) is no live text to drop
        if (auto at = texts->find(id); at != texts->end() && at->second.live) texts->erase(at);
      }
    }
  }
}

bool OrderSearchIndex::readAhead(const std::vector<SheetRow>& rows, qsizetype& budget) {
  const std::pair now{workspace_.recordsRevision(), panel_.historyRevision()};
  for (const SheetRow& row : rows) {
    // Addresses count only at the present revisions; before that they may belong to replaced
    // records.
    if (keyedAt_ == now && byRecord_.contains(row.order)) continue;
    // With a budget of 2 and three unread rows, two are made and the third returns false; the next
    // call skips those two.
    if (budget <= 0) return false;
    --budget;
    key(*row.order);
  }
  return true;
}

const QString& OrderSearchIndex::key(const boost::json::object& order) {
  if (const std::pair now{workspace_.recordsRevision(), panel_.historyRevision()}; keyedAt_ != now) {
    keyedAt_ = now;
    byRecord_.clear();
    followRecords();
    previous_ = std::move(byId_);
    byId_.clear();
  }
  if (auto it = byRecord_.constFind(&order); it != byRecord_.constEnd()) return *it;
  const QString id = record_fields::text(order, "id");
  const bool isLive = live(order, id);
  OrderNames names = names_(order);
  // A copy that is not the workspace's record never reuses a text by id, only by address.
  auto same = [&](const Entry& e) { return isLive && e.live && e.names == names; };
  auto at = byId_.find(id);
  if (at == byId_.end() || !same(at->second)) {
    auto before = previous_.find(id);
    Entry entry;
    if (before != previous_.end() && same(before->second)) {
      entry = std::move(before->second);
    } else {
      ++made_;
      entry.live = isLive;
      entry.key = data::searchKey(orderSearchText(order, names.restaurant, names.courier));
      entry.names = std::move(names);
    }
    at = byId_.insert_or_assign(id, std::move(entry)).first;
  }
  // The reference points into byRecord_, which a later call may clear or grow.
  return *byRecord_.insert(&order, at->second.key);
}

}  // namespace live
