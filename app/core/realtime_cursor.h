#pragma once
// The live stream's resume cursor.

#include <boost/json.hpp>

#include <QString>

#include <optional>
#include <string_view>

namespace realtime_cursor {

// The cursor after an event: dropped by "realtime.snapshot-required"; kept by heartbeats,
// "connected", "session.ended" and events without a text type or id; else the event's id.
std::optional<QString> nextRealtimeCursor(const std::optional<QString>& current,
                                          const boost::json::object& event);

// Whether an event type (UTF-8) is a heartbeat: its lower case holds "heartbeat".
bool isHeartbeat(std::string_view type);

}  // namespace realtime_cursor
