/*
 * Sends a changed delivery fee for one restaurant and checks whether a reply can stand in for the
 * record held. The updatedAt stamp ties the two together: saveFee() sends it back as it was read,
 * and changedRestaurant() takes only a reply that carries one as text, so that the next change has
 * a stamp to send.
 */
#include "features/restaurants/restaurant_agreement.h"

#include "core/api.h"
#include "core/data.h"
#include "features/restaurants/all_restaurants.h"

namespace json = boost::json;

namespace restaurant_agreement {

Task<json::value> saveFee(Api& api, const QString& restaurantId, const json::object& record, const json::value& fee,
                          std::optional<json::array> bands, const std::function<void()>& readAgain) {
  json::value stamp;
  try {
    stamp = api::stampAsRead(data::member(record, "updatedAt"), api::Stamp::text);
  } catch (...) {
    if (readAgain) readAgain();
    return Task<json::value>::failed(std::current_exception());
  }
  // An empty array still counts as having bands; only an absent one is sent as null.
  const bool withBands = bands.has_value();
  json::object body;
  body["deliveryFeeKurus"] = fee;
  body["deliveryFeeDistanceBands"] = bands ? json::value(std::move(*bands)) : json::value(nullptr);
  body["reason"] = all_restaurants::agreementReason(fee, withBands).toStdString();
  body["expectedUpdatedAt"] = std::move(stamp);
  return api.mutate(api::path(QStringLiteral("restaurants"), restaurantId, QStringLiteral("agreement")), body,
                    QStringLiteral("PATCH"));
}

std::optional<json::object> changedRestaurant(const json::value& reply, const QString& restaurantId) {
  std::optional<json::object> record = api::changedRecord(reply);
  if (!record || !data::sameId(data::member(*record, "id"), restaurantId)) return std::nullopt;
  if (!data::member(*record, "updatedAt").is_string()) return std::nullopt;
  return record;
}

}  // namespace restaurant_agreement
