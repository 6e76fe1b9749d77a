#pragma once
// The work lists' search: each order's folded search text (its code, label, restaurant,
// address, area and courier), made once for an order and the names it shows and kept
// while they read the same, so that a keystroke only reads the texts.

#include <boost/json.hpp>

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <unordered_map>

class OrderPanel;
class Workspace;

namespace live {

// The restaurant name and courier name a row of the order shows.
struct OrderNames {
  QString restaurant;
  std::optional<QString> courier;
  friend bool operator==(const OrderNames&, const OrderNames&) = default;
};

class OrderSearchIndex {
 public:
  using Names = std::function<OrderNames(const boost::json::object&)>;
  // The rows searched are the panel's; `names` reads an order's names as its row shows them.
  OrderSearchIndex(const Workspace& workspace, const OrderPanel& panel, Names names);

  // The order's folded search text, as searchKey(orderSearchText(...)) gives it.
  const QString& key(const boost::json::object& order);
  // Whether the order's row stays under a folded query (searchKey of the trimmed text).
  bool matches(const boost::json::object& order, const QString& foldedQuery) {
    return foldedQuery.isEmpty() || key(order).contains(foldedQuery);
  }
  // How many texts were made until now (each one an order read afresh).
  quint64 made() const { return made_; }

 private:
  struct Entry {
    quint64 revision = 0;  // the workspace's revision of the record (0: a record of its own)
    OrderNames names;
    QString key;
  };
  quint64 revisionOf(const boost::json::object& order) const;

  const Workspace& workspace_;
  const OrderPanel& panel_;
  Names names_;
  // While the lease holds the records are the same objects, found by address; a new lease
  // carries the texts over by id for the orders whose revision and names stay.
  std::function<bool()> lease_;
  QHash<const boost::json::object*, QString> byRecord_;
  std::unordered_map<QString, Entry> byId_, previous_;
  quint64 made_ = 0;
};

}  // namespace live
