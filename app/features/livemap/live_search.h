#pragma once
// The work lists' search: each order's folded search text (its code, label, restaurant,
// address, area and courier), made once for an order and the names it shows and kept
// while they read the same, so that a keystroke only reads the texts. A live order's
// text is kept through refreshes that the workspace's order changes lead through and
// that leave the order as it was; a gap between records revisions drops every one.

#include <boost/json.hpp>

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <unordered_map>
#include <vector>

class OrderPanel;
struct SheetRow;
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
  // Makes the texts of these rows' orders ahead of a search, as many as `budget` allows
  // (each order read takes one from it); true once every row has its text.
  bool readAhead(const std::vector<SheetRow>& rows, qsizetype& budget);
  // How many texts were made until now (each one an order read afresh).
  quint64 made() const { return made_; }

 private:
  struct Entry {
    bool live = false;  // made for the workspace's record of the id (else: a record of its own)
    OrderNames names;
    QString key;
  };
  // Whether the order is the workspace's record of its id (the first one listed).
  bool live(const boost::json::object& order, const QString& id) const;
  // Drops the live texts the workspace's order changes tell are stale.
  void followRecords();

  const Workspace& workspace_;
  const OrderPanel& panel_;
  Names names_;
  // While neither the workspace's orders nor the panel's history were replaced (these
  // revisions stay) the records are the same objects, found by address; after that the
  // texts carry over by id for the orders the changes leave and whose names stay.
  std::optional<std::pair<quint64, quint64>> keyedAt_;
  std::optional<quint64> records_;  // the records revision the live texts were made at
  QString center_;
  QHash<const boost::json::object*, QString> byRecord_;
  std::unordered_map<QString, Entry> byId_, previous_;
  quint64 made_ = 0;
};

}  // namespace live
