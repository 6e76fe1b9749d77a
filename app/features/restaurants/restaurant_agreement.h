#pragma once
// The restaurant agreement's fee change, sent alike by the restaurant account detail and
// the restaurant settings panel, and the check that takes a restaurant change's reply as
// the restaurant record.

#include "core/async.h"

#include <boost/json.hpp>

#include <QString>

#include <functional>
#include <optional>

class Api;

namespace restaurant_agreement {

// PATCH "/restaurants/{id}/agreement" through Api::mutate with `deliveryFeeKurus` = fee,
// `deliveryFeeDistanceBands` = the bands (null for a flat fee), the `reason` of the change and
// `expectedUpdatedAt` = the record's `updatedAt` as read (null when missing). An `updatedAt`
// that is not a text sends nothing: the task fails with api::unreadableReply() and
// `readAgain` reads the record again. Answers the reply's data.
Task<boost::json::value> saveFee(Api& api, const QString& restaurantId, const boost::json::object& record,
                                 const boost::json::value& fee, std::optional<boost::json::array> bands,
                                 const std::function<void()>& readAgain);

// A restaurant change's reply taken as the restaurant `restaurantId`: the object when it
// names that restaurant (data::sameId) and carries an `updatedAt` text; otherwise none, and
// the caller reads the record again.
std::optional<boost::json::object> changedRestaurant(const boost::json::value& reply, const QString& restaurantId);

}  // namespace restaurant_agreement
