#pragma once
// The pure rules of manual dispatch: which orders an operator may assign by hand in a
// centre, which may be published to the courier pool, and how the service's fit
// estimates are keyed, checked, ordered and worded, with the short texts of a route
// distance and of a courier's arrival at a restaurant. No state; records are read with
// the tolerant readers.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

namespace dispatch {

// May this order be assigned by hand in this centre.
bool dispatchOrderEligible(const boost::json::object& order, const QString& centerId);
// May this order be published to the courier pool.
bool poolPublishable(const boost::json::object& order);

}  // namespace dispatch

namespace dispatch_fit {

// The courier id, ":" and the order ids sorted and joined by "," ("c1:o2,o7").
QString fitId(const QString& courierId, QStringList orderIds);
// AVAILABLE, with the three route numbers given as JSON numbers, finite, not negative.
bool validFit(const boost::json::object& fit);
// 0 in the main zone, 1 within the overflow, 2 outside the preference, 3 unknown.
int zoneRank(const boost::json::object& fit);
bool reliableFit(const boost::json::object& fit);
double fitDelivery(const boost::json::object& fit);
// `carried`: the number of orders the courier already carries.
double fitDuration(const boost::json::object& fit, int carried);
double fitDistance(const boost::json::object& fit, int carried);
// Negative, zero or positive, for an ascending sort.
int comparePackageFits(const boost::json::object& a, const boost::json::object& b, int carried);
// Two lines: the way to the restaurant, then the cost of the set and the zone.
QString fitLabel(const boost::json::object* fit, int carried);
// Metres rounded to 10 below 1000 m, else kilometres with one decimal.
QString routeDistance(double metres);
// "Tahmini varış mm:ss · 1,2 km" for a courier on the way to the restaurant.
QString arrivalLabel(const boost::json::object* arrival, const boost::json::object& order, const QDateTime& now);

}  // namespace dispatch_fit
