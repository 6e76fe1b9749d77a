#pragma once
// The distance text of an order row: the service's route distance, or a great-circle
// estimate marked "~". Metres round to 10 and switch to kilometres on the rounded value,
// whole kilometres from 10 km (unlike the dispatch distance of sheet_rows.h).

#include <QString>

#include <boost/json.hpp>

namespace order_distance {

// "" when nothing is known.
QString orderDistanceLabel(const boost::json::object& order);
// Great-circle metres on a sphere of radius 6,371 km.
double haversineMeters(double latitude1, double longitude1, double latitude2, double longitude2);
// "" for a value that is not a finite, non-negative number.
QString formatOrderDistance(double metres);

}  // namespace order_distance
