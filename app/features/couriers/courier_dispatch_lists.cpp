/*
 * Rebuilds a courier's closed-restaurant list for writing: the stored list is read strictly,
 * changed by blockedAfter() and converted by idsToWrite().
 */
#include "features/couriers/courier_dispatch_lists.h"

#include "core/api.h"
#include "core/data.h"
#include "features/couriers/courier_detail_rules.h"

namespace json = boost::json;

namespace courier_lists {

QStringList storedBlocks(const json::value& settings, const Fallback& whenMissing) {
  const json::value& overrides = api::memberToRewrite(settings, "overrides", json::kind::object);
  const json::object* own = overrides.if_object();
  const json::value* stored = own ? own->if_contains("blockedRestaurantIds") : nullptr;
  // The fallback runs only when the member is absent; a stored null goes on to idsToRewrite().
  if (!stored) return whenMissing ? whenMissing() : QStringList();
  return api::idsToRewrite(*stored);
}

QStringList recordBlocks(const json::object& courier) {
  // Wrapping the override in the shape of a settings reply lets storedBlocks() apply the same
  // checks.
  return storedBlocks(json::object{{"overrides", data::member(courier, "dispatchSettingsOverride")}});
}

json::array blocksAfter(const json::value& settings, const QString& restaurantId, bool open,
                        const Fallback& whenMissing) {
  return api::idsToWrite(courier_detail::blockedAfter(storedBlocks(settings, whenMissing), restaurantId, open));
}

}  // namespace courier_lists
