#pragma once
// The restaurants closed to a courier (overrides.blockedRestaurantIds of its dispatch
// settings) as a change rebuilds them from a fresh read. The courier's work settings and a
// restaurant's courier card write that one list; both build it here, so neither sends a
// member it could not read (a text, a number, null or an object turned into an id).

#include <boost/json.hpp>

#include <QString>
#include <QStringList>

#include <functional>

namespace courier_lists {

// Where the fresh read holds no stored list (its overrides miss the member, or there are
// no overrides): the list the change starts from instead.
using Fallback = std::function<QStringList()>;

// The stored list of a fresh dispatch-settings read: `overrides` an object (null or
// missing: no list), its `blockedRestaurantIds` a list of texts (null: the empty list).
// With no such member, `whenMissing` (none: the empty list). Overrides or a list of
// another kind, or a member that is not a text, fail with api::unreadableReply().
QStringList storedBlocks(const boost::json::value& settings, const Fallback& whenMissing = {});

// The list a courier record of the Workspace holds (dispatchSettingsOverride), read as
// strictly as a fresh read: the copy a change falls back on.
QStringList recordBlocks(const boost::json::object& courier);

// The body member `blockedRestaurantIds` after opening (`open`: every occurrence of the
// restaurant removed) or closing the restaurant for the courier (each id kept once, the
// restaurant added at the end), built from the stored list. An id that can be no record
// ("", ".", "..") fails with api::invalidId().
boost::json::array blocksAfter(const boost::json::value& settings, const QString& restaurantId, bool open,
                               const Fallback& whenMissing = {});

}  // namespace courier_lists
