/*
 * Builds the path and body of a force-assignment and leaves the posting to the caller.
 * forceAssignment() reads each stamp through versionOf(), and one order gets a different request
 * shape from a bundle.
 */
#include "features/dispatch/order_stamps.h"

#include "core/api.h"
#include "core/data.h"

namespace json = boost::json;

namespace order_stamps {

json::value versionOf(const json::object& order) {
  return api::stampAsRead(data::member(order, "version"), api::Stamp::version);
}

ForceAssignment forceAssignment(const QString& courierId, const std::vector<json::object>& orders,
                                bool overrideCollection) {
  ForceAssignment out;
  out.body["courierId"] = courierId.toStdString();
  // Any count other than one takes the bundle form, so an empty list gives empty `orderIds` and
  // `orderVersions`.
  if (orders.size() == 1) {
    const json::object& order = orders.front();
    out.body["expectedOrderVersion"] = versionOf(order);
    out.path = QStringLiteral("/orders/") + api::segment(data::textOf(data::member(order, "id"))) +
               QStringLiteral("/force-assign");
  } else {
    json::array ids;
    json::object versions;
    for (const json::object& order : orders) {
      const std::string id = data::textOf(data::member(order, "id")).toStdString();
      ids.emplace_back(id);
      // Keyed by the same id text that goes into `orderIds`, so each listed order finds its
      // version.
      versions[id] = versionOf(order);
    }
    out.body["orderIds"] = std::move(ids);
    out.body["orderVersions"] = std::move(versions);
    out.path = QStringLiteral("/orders/bundle-force-assign");
  }
  if (overrideCollection) out.body["overrideCollectionMethodRestriction"] = true;
  return out;
}

}  // namespace order_stamps
