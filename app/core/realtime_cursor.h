#pragma once
// The live stream's resume cursor.

#include <boost/json.hpp>

#include <QString>

#include <optional>

namespace realtime_cursor {

// The cursor after an event: dropped by "realtime.snapshot-required"; kept by heartbeats,
// "connected", "session.ended" and events without a text type or id; else the event's id.
std::optional<QString> nextRealtimeCursor(const std::optional<QString>& current,
                                          const boost::json::object& event);

}  // namespace realtime_cursor
