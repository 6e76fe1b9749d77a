#pragma once
// Membership requests of couriers and restaurants that applied to the centre: the list of
// pending ones with approve and reject, and their two dialogs. The list is the body of the
// messages desk's "Üyelik Talepleri".

#include "core/async.h"

#include <boost/json.hpp>

#include <QStringList>
#include <QWidget>

#include <optional>

class Workspace;

namespace invite {
// The request's name: restaurantName for a restaurant, displayName otherwise; then
// fullName; then "Katılım talebi".
QString membershipTitle(const boost::json::object& request);
// "Kurye"/"Restoran" (when more than one kind is listed) · fullName (not for a courier) ·
// email or phone · pickup address (not for a courier); empty parts left out.
QString membershipDetail(const boost::json::object& request, bool manyKinds);
// The approve body: {deliveryFeeKurus} for a restaurant (when a fee is given), {} else.
boost::json::object approveMembershipBody(const boost::json::object& request, std::optional<std::int64_t> feeKurus);
// The fee typed in the approve dialog in kuruş, or none when it is not an amount of zero
// or more.
std::optional<std::int64_t> parseFee(const QString& text);
Task<std::vector<boost::json::object>> pendingMemberships(Workspace& workspace);
// The list of pending requests of the given kinds.
QWidget* makeMembershipRequests(Workspace& workspace, QStringList kinds, QWidget* parent = nullptr);
// The two dialogs; true when the service accepted the decision.
Task<bool> approveMembership(QWidget* context, Workspace& workspace, const boost::json::object& request);
Task<bool> rejectMembership(QWidget* context, Workspace& workspace, const boost::json::object& request);
}  // namespace invite
