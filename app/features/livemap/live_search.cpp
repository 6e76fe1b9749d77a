#include "features/livemap/live_search.h"

#include "core/data.h"
#include "core/record_fields.h"
#include "core/workspace.h"
#include "features/livemap/live_rules.h"
#include "features/orders/order_panel.h"

namespace live {

OrderSearchIndex::OrderSearchIndex(const Workspace& workspace, const OrderPanel& panel, Names names)
    : workspace_(workspace), panel_(panel), names_(std::move(names)) {}

quint64 OrderSearchIndex::revisionOf(const boost::json::object& order) const {
  const auto& orders = workspace_.orders();
  const auto& revisions = workspace_.orderRevisions();
  if (orders.empty() || revisions.size() != orders.size()) return 0;
  const boost::json::object* first = orders.data();
  if (&order < first || &order >= first + orders.size()) return 0;
  return revisions[size_t(&order - first)];
}

const QString& OrderSearchIndex::key(const boost::json::object& order) {
  if (!lease_ || !lease_()) {
    lease_ = panel_.recordsLease();
    byRecord_.clear();
    previous_ = std::move(byId_);
    byId_.clear();
  }
  if (auto it = byRecord_.constFind(&order); it != byRecord_.constEnd()) return *it;
  const QString id = record_fields::text(order, "id");
  const quint64 revision = revisionOf(order);
  OrderNames names = names_(order);
  auto same = [&](const Entry& e) { return revision != 0 && e.revision == revision && e.names == names; };
  auto at = byId_.find(id);
  if (at == byId_.end() || !same(at->second)) {
    auto before = previous_.find(id);
    Entry entry;
    if (before != previous_.end() && same(before->second)) {
      entry = std::move(before->second);
    } else {
      ++made_;
      entry.revision = revision;
      entry.key = data::searchKey(orderSearchText(order, names.restaurant, names.courier));
      entry.names = std::move(names);
    }
    at = byId_.insert_or_assign(id, std::move(entry)).first;
  }
  return *byRecord_.insert(&order, at->second.key);
}

}  // namespace live
