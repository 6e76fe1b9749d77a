#pragma once
// The active orders (neither delivered nor cancelled) of the workspace counted per courier
// (by "activeCourierId") or per restaurant (by "restaurantId"), with each courier's active
// orders: kept current through a refresh by the workspace's order change lists alone, and
// counted afresh over every order when those lists do not lead from the counted records
// to the present ones (the first count, a centre switch, a missed refresh, an id listed
// twice); a count afresh reads again only the orders whose content revision it has not
// read.

#include <boost/json.hpp>

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <unordered_map>
#include <vector>

class Workspace;

class DirectoryLoads {
 public:
  enum class Key { courier, restaurant };
  explicit DirectoryLoads(Key key) : key_(key) {}

  // Brings the counts to the workspace's present records; true when a count, or the
  // number of active orders, moved.
  bool follow(const Workspace& workspace);
  // The counts as last followed.
  int of(const QString& id) const { return count_.value(id); }
  const QHash<QString, int>& counts() const { return count_; }
  qsizetype active() const { return qsizetype(keyOf_.size()) + duplicates_; }
  // The courier's active orders in the workspace's present list, in its order.
  std::vector<const boost::json::object*> ordersOf(const Workspace& workspace, const QString& id) const;

 private:
  void countAll(const Workspace& workspace);
  // Takes the order out of the counts, and puts it back as it reads now (none: gone).
  bool place(const QString& orderId, const boost::json::object* order);

  Key key_;
  std::optional<quint64> records_;  // the recordsRevision counted
  QString center_;
  qsizetype orders_ = 0;                  // the orders listed then
  qsizetype duplicates_ = 0;              // active orders whose id an earlier order of the list has
  bool twice_ = false;                    // some id is listed twice
  QHash<QString, QString> keyOf_;         // active order id -> its courier or restaurant ("": none)
  QHash<QString, int> count_;             // courier or restaurant id -> active orders
  QHash<QString, QStringList> ordersOf_;  // courier id -> its active orders' ids (couriers only)
  // What each order read as at the last count, by its content revision: a count after a gap
  // (a page that was away through some refreshes) reads only the orders that changed since,
  // as an order that keeps its revision reads the same.
  struct Read {
    QString id;
    QString key;  // "" when none or when finished
    bool active = false;
  };
  std::unordered_map<quint64, Read> readAt_;
};
