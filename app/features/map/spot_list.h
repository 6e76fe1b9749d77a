#pragma once
// "Bu Noktada": the list of everything drawn at one spot of the map, opened when a tapped
// marker shares its spot with others. Choosing an entry closes the list with its key.

#include "core/async.h"
#include "features/map/map_presentation.h"

#include <QIcon>
#include <QString>

#include <optional>
#include <vector>

class QWidget;
class Workspace;

namespace map {

struct SpotEntry {
  QString icon;  // icon name of the program's set
  QString text;
};
// The icon and text of one entry, from the workspace's current records.
SpotEntry describe(const Workspace& workspace, const map_presentation::MapSpotMember& member);

// Completes with the chosen member's key, or none when the list closes without a choice.
Task<std::optional<QString>> openSpotList(QWidget* context, Workspace& workspace,
                                          const std::vector<map_presentation::MapSpotMember>& members);

}  // namespace map
