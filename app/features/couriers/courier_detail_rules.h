#pragma once
// The pure rules of the courier detail: the calling link of a phone text, the drop-off
// positions that order the package rows, the lists a work-settings change sends, the
// shown values of the work-settings switches and the ordering of overlapping loads.

#include "domain/route_stops.h"

#include <boost/json.hpp>

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace courier_detail {

// The "tel:" link of a phone text: its digits (7 to 15 of them), after a "+" when the
// trimmed text starts with one; none otherwise.
std::optional<QString> telLink(const QString& phone);

// For each stop that is not a pick-up, its order id at the stop's position (counted over
// the whole list, pick-ups included).
QHash<QString, int> dropoffPositions(const RouteStops& stops);

// The closed restaurants after switching one on (every occurrence removed) or off (each
// id kept once at its first place, the id added at the end when missing).
QStringList blockedAfter(const QStringList& fresh, const QString& restaurantId, bool on);
// The ids of the courier's sub-zones after switching one on or off (same list rules).
QStringList zonesAfter(const QStringList& present, const QString& zoneId, bool on);
// The ids (as text) of the zones of kind "SUBZONE" in a zones reply's list.
QStringList subzoneIds(const boost::json::array& zones);
QStringList subzoneNames(const boost::json::array& zones);
// The main-area flag of a zones reply: its boolean, else true when no sub-zone is listed.
bool mainAreaOf(const boost::json::object& reply);
// The same two, read from a fresh read that a change of the zones rewrites: a list of
// another kind, a member that is not a zone, a kind or a sub-zone's id that is not a text,
// or a flag that is not a boolean cannot be read and throw api::unreadableReply(), so no
// change is built from them. A missing list is the empty one, a missing flag is derived.
QStringList subzoneIdsToRewrite(const boost::json::object& fresh);
bool mainAreaToRewrite(const boost::json::object& fresh);
// "Merkez Geneli" first when the main area is on, then the zone names; "Bölge yok" when
// that is empty.
QString zoneSummary(bool mainArea, const QStringList& names);

// Numbers overlapping loads of one value: a reply lands only when no later-begun load has
// landed before it. A reload begun after a change therefore cannot be overwritten by a
// tick begun before the change that happens to answer last.
class LoadOrder {
 public:
  int begin() { return ++begun_; }
  // True when the reply of load `ticket` may be shown; it then becomes the shown one.
  bool land(int ticket) {
    if (ticket < shown_) return false;
    shown_ = ticket;
    return true;
  }
  int shown() const { return shown_; }

 private:
  int begun_ = 0;
  int shown_ = 0;
};

}  // namespace courier_detail
