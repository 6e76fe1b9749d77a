#pragma once
// The version stamps the order commands send back, and the force-assignment that both the
// order panel and the dispatch controller post. A stamp goes back exactly as it was read:
// a missing one as null, one of another kind (a version that is not a whole number) is
// never turned into 0; it fails with api::unreadableReply() before anything is sent, and
// the caller reads the orders again.

#include <boost/json.hpp>

#include <QString>

#include <vector>

namespace order_stamps {

// The order's `version` as read (null when missing), for `expectedVersion` and
// `expectedOrderVersion`; throws api::unreadableReply() for a version that is no whole number.
boost::json::value versionOf(const boost::json::object& order);

// A force-assignment request: where it goes and what it carries.
struct ForceAssignment {
  QString path;
  boost::json::object body;
};

// One order: POST "/orders/{id}/force-assign" with `courierId` and `expectedOrderVersion`;
// several: POST "/orders/bundle-force-assign" with `orderIds` (in the given order),
// `courierId` and `orderVersions` (each id to its version); both with
// `overrideCollectionMethodRestriction` true when `overrideCollection`. Every version is
// read before the request is built, so one unreadable version throws
// api::unreadableReply() and nothing is sent.
ForceAssignment forceAssignment(const QString& courierId, const std::vector<boost::json::object>& orders,
                                bool overrideCollection);

}  // namespace order_stamps
